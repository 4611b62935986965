// The application side of the library's run time: posting messages to the application's
// ports, the application objects that the library holds (tokens), callback calls that wait
// for the application's answer, and the shutdown of the application's messaging.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quillon/bridge_host.h"

namespace quillon::bridge {

// A message that owns everything it holds, turned into a QuillonMessage only for the post.
class OutMessage {
 public:
  static OutMessage null();
  static OutMessage boolean(bool v);
  static OutMessage int64(int64_t v);
  static OutMessage real(double v);
  static OutMessage text(std::string v);
  static OutMessage external_bytes(std::vector<uint8_t> v);
  static OutMessage host_object(int64_t token);
  static OutMessage array(std::vector<OutMessage> items);

  int32_t kind() const { return kind_; }

 private:
  friend class MessageView;
  OutMessage() = default;

  int32_t kind_ = QUILLON_MESSAGE_NULL;
  bool bool_ = false;
  int64_t int_ = 0;
  double real_ = 0.0;
  std::string text_;
  std::unique_ptr<std::vector<uint8_t>> external_;
  std::vector<OutMessage> items_;
};

// Posts through the stored post function. Answers whether the host accepted the message;
// a message that it did not accept (or that no post function could take) is dropped here,
// its external bytes freed. After the messaging shut down, every post is dropped and
// reported as accepted.
bool post_message(QuillonPort port, OutMessage message);

// Posts an encoded result frame to a reply port as one external byte array.
void post_frame(QuillonPort port, std::vector<uint8_t> frame);

void store_post_function(QuillonPostFunction post);
intptr_t init_host_api(const QuillonHostApi* api);

// The shutdown counter.
QuillonShutdownCallback create_shutdown_callback();

// Tokens of application objects (bridge_host_handle_encode / decode / drop).
int64_t host_handle_encode(QuillonHostObject object, QuillonPort port);
QuillonHostObject host_handle_decode(int64_t token);
void host_handle_drop(int64_t token);

// An application callable that a call took over: the token, its object and its port. When
// it goes, the library posts (0, token) to the port and drops the token.
class HeldCallable {
 public:
  // Takes over `token`; fails the call for a token that does not exist or that another
  // call already took.
  static HeldCallable take(int64_t token);

  HeldCallable(HeldCallable&& other) noexcept : token_(std::exchange(other.token_, 0)) {}
  HeldCallable& operator=(HeldCallable&& other) noexcept;
  HeldCallable(const HeldCallable&) = delete;
  HeldCallable& operator=(const HeldCallable&) = delete;
  ~HeldCallable() { let_go(); }

  int64_t token() const { return token_; }

  // Calls the application: posts (1, token, call id, arguments...) to the token's port and
  // waits for the answer delivered through bridge_deliver_callback_output. Answers the
  // boolean of an answer with action 0; fails (Panic) for an error answer, a malformed one,
  // or when the application's messaging shut down before it answered.
  bool call(std::vector<OutMessage> arguments) const;

 private:
  explicit HeldCallable(int64_t token) : token_(token) {}
  void let_go() noexcept;
  int64_t token_ = 0;
};

// A byte buffer of the library's byte-buffer exports, freed when it goes.
class OwnedBuffer {
 public:
  OwnedBuffer() = default;
  OwnedBuffer(uint8_t* data, int32_t length) : data_(data), length_(length) {}
  OwnedBuffer(OwnedBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), length_(other.length_) {}
  OwnedBuffer& operator=(OwnedBuffer&& other) noexcept;
  ~OwnedBuffer();
  const uint8_t* data() const { return data_; }
  int32_t length() const { return length_; }

 private:
  uint8_t* data_ = nullptr;
  int32_t length_ = 0;
};

// The pending callback calls: call id -> the slot that the waiting call reads.
namespace pending {
// The id that the next callback call draws (for tests).
int32_t next_call_id();
// Hands an answer to the call waiting under `id`; answers false (and frees the answer) when
// nobody waits.
bool deliver(int32_t id, OwnedBuffer answer);
// Calls waiting for an answer.
size_t waiting();
}  // namespace pending

// Reads a callback answer: action 0 and the boolean, nothing after it.
bool decode_callback_answer(const uint8_t* data, size_t length);

}  // namespace quillon::bridge
