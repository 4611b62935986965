// A test double of quillon_core's exports, behind the function-pointer types of
// quillon/bridge_host.h: the bridge client binds it exactly as it binds the real library.
//
// The fake records every call (dispatches, buffers, retains and releases, tokens, callback
// answers) and answers as the test scripts it: synchronous calls through on_sync, primary
// calls through on_primary, which may answer at once or later (reply(), from any thread).
// There is one fake per process (the exports are plain functions); reset() clears it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "bridge/library.h"
#include "quillon/bridge_host.h"

namespace quillon::testing {

using Bytes = std::vector<uint8_t>;

// Builds little-endian byte strings for frames and expected arguments.
class ByteBuilder {
 public:
  ByteBuilder& u8(uint8_t v) { return put(v, 1); }
  ByteBuilder& u16(uint16_t v) { return put(v, 2); }
  ByteBuilder& u32(uint32_t v) { return put(v, 4); }
  ByteBuilder& i32(int32_t v) { return put(static_cast<uint32_t>(v), 4); }
  ByteBuilder& u64(uint64_t v) { return put(v, 8); }
  ByteBuilder& i64(int64_t v) { return put(static_cast<uint64_t>(v), 8); }
  ByteBuilder& text(const std::string& s) {
    i32(static_cast<int32_t>(s.size()));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  ByteBuilder& raw(const Bytes& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  // A handle in a result: the id and the size figure.
  ByteBuilder& handle(uint64_t id, int32_t size = 64) { return u64(id).i32(size); }
  operator Bytes() const { return bytes_; }  // NOLINT(google-explicit-constructor)
  const Bytes& bytes() const { return bytes_; }

 private:
  ByteBuilder& put(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes bytes_;
};

// Hexadecimal text of bytes, for failure messages.
std::string hex(const Bytes& bytes);

class FakeCoreLibrary {
 public:
  static FakeCoreLibrary& get();

  // Forgets every record and script and answers the default hash again. Buffers still
  // live are forgotten too.
  void reset();

  // A symbol source over the fake's exports; names in `missing` are not found.
  client::OpenedLibrary open(std::set<std::string> missing = {});

  // ---- script ----------------------------------------------------------------------
  std::atomic<int32_t> content_hash;
  // Answers a synchronous call with a result frame. Default: the frame 00.
  std::function<Bytes(int32_t id, const Bytes& args)> on_sync;
  // Called for a primary call on the dispatching thread. Default: answers 00 at once.
  std::function<void(int32_t id, QuillonPort port, const Bytes& args)> on_primary;
  // What bridge_init_host_api answers.
  intptr_t init_host_api_status = 0;

  // ---- records ---------------------------------------------------------------------
  struct Call {
    int32_t id;
    QuillonPort port;  // 0 for synchronous calls
    Bytes args;
    int32_t capacity;
  };
  std::vector<Call> sync_calls;
  std::vector<Call> primary_calls;
  std::vector<std::pair<int32_t, Bytes>> callback_answers;
  std::vector<std::string> lookups;  // every export name looked up, in order
  std::map<std::string, std::vector<uintptr_t>> retains;   // by handle type
  std::map<std::string, std::vector<uintptr_t>> releases;  // by handle type
  std::vector<int64_t> dropped_tokens;                     // bridge_host_handle_drop
  int buffers_made = 0;
  std::vector<std::pair<int32_t, int32_t>> resizes;  // (old, new)
  int buffers_freed_by_app = 0;                      // bridge_byte_buffer_free
  int sync_frames_freed = 0;
  int shutdown_callbacks_made = 0;
  std::atomic<int> shutdown_calls{0};
  std::atomic<int> external_releases{0};  // posted frames released by the application
  QuillonPostFunction post = nullptr;
  bool host_api_stored = false;
  QuillonHostApi host_api{};

  // Live tokens of bridge_host_handle_encode: token -> (object, port).
  std::map<int64_t, std::pair<void*, QuillonPort>> tokens;

  // ---- acting as the library -------------------------------------------------------
  // Posts `frame` to `port` as external bytes (any thread); answers the post's result.
  bool reply(QuillonPort port, const Bytes& frame);
  // Posts the list form (action, text) of a reply.
  bool replyList(int64_t action, const std::string& text, QuillonPort port);
  // Calls the callable of `token` with `args` (native values) under `call_id`.
  bool invoke(int64_t token, int32_t call_id, std::vector<QuillonMessage> args);
  // The library lets the token go: posts (0, token) and forgets it (releasing its object).
  bool releaseToken(int64_t token);
  // Posts an arbitrary array to a port.
  bool postArray(QuillonPort port, std::vector<QuillonMessage> values);

  // Native values for invoke() and postArray(). Texts and bytes must outlive the call.
  static QuillonMessage integer(int64_t v);
  static QuillonMessage boolean(bool v);
  static QuillonMessage real(double v);
  static QuillonMessage text(const std::string& s);
  static QuillonMessage token(int64_t t);
  // External bytes released through the fake (counted in external_releases).
  static QuillonMessage external(const Bytes& b);
  // A (handle id, size figure) pair; `storage` holds the two values.
  static QuillonMessage handlePair(std::vector<QuillonMessage>& storage, int64_t id, int64_t size);

  // Buffers made by the fake that are neither handed back nor freed.
  size_t liveBuffers() const;
  // Frees a buffer that was handed to the library, as the library would.
  void consume(uint8_t* buffer);

  std::mutex mutex;  // guards the records written from several threads

 private:
  FakeCoreLibrary();
  friend struct FakeAccess;
  std::map<const uint8_t*, int32_t> live_;
  int64_t next_token_ = 1;
};

}  // namespace quillon::testing
