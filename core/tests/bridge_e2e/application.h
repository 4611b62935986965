// The application's half of the bridge as the end-to-end tests play it, through the exports
// only: a post function that sorts what the library posts (reply frames, callback calls,
// releases of callables) by port, callables whose calls one application thread answers in
// turn through bridge_deliver_callback_output, and argument and frame helpers.
//
// The process's HID layer runs over a simulated bus (the world), installed before the first
// bridge call; keyboards plugged into it stay until the process ends.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge_fixture.h"
#include "quillon/bridge_host.h"
#include "testing/sim_hid/sim_hid_bus.h"
#include "testing/sim_keyboard/sim_keyboard.h"

namespace quillon::e2e {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// A message as the application received it.
using Message = bridge::test::Posted;

// How a callable answers one call (the call message: 1, token, call id, arguments...): the
// answer's bytes, or nothing to leave the call unanswered.
using Answerer = std::function<std::optional<Bytes>(const Message& call)>;

// Answers: true, false, an error raised by the application.
Bytes answer_true();
Bytes answer_error(std::string_view text);

struct Callable {
  QuillonPort port = 0;
  int64_t token = 0;
};

class Application {
 public:
  // The one application of the process (never destroyed: library threads post until exit).
  static Application& get();

  // Stores the post function (again after a shutdown: messaging is live from then on).
  void bind();
  QuillonPort new_port();

  // A callable of the application over `object` with a port of its own (or `port`); every
  // call is recorded and then answered on the application's thread. The answerer of a port
  // can be replaced while calls arrive.
  Callable callable(Answerer answer, const void* object = nullptr,
                    std::optional<QuillonPort> port = std::nullopt);
  void set_answerer(QuillonPort port, Answerer answer);

  // Callback calls posted to `port` so far, waiting up to `timeout` for at least `count`.
  std::vector<Message> calls(QuillonPort port, size_t count, std::chrono::milliseconds timeout = 10s);
  // Whether the library let go of callable `token` of `port` within `timeout`.
  bool released(QuillonPort port, int64_t token, std::chrono::milliseconds timeout = 10s);
  // The one reply frame of a primary call on `port`.
  Bytes frame(QuillonPort port, std::chrono::milliseconds timeout = 20s);

  // A primary call and its reply; a synchronous call and its result.
  Bytes call(int32_t id, const Bytes& arguments);
  Bytes call_sync(int32_t id, const Bytes& arguments);

 private:
  struct State;
  Application();
  static bool post(QuillonPort port, QuillonMessage* message);
  void answer_loop();
  std::shared_ptr<State> state_;
};

// Argument pieces (little-endian), the bridge fixture's.
using bridge::test::cat;
using bridge::test::le;
using bridge::test::text;
Bytes some_u8(uint8_t value);
inline const Bytes kNone{0};

// Reads a result frame front to back; every read checks the frame's length.
class Frame {
 public:
  explicit Frame(Bytes bytes) : bytes_(std::move(bytes)) {}
  uint8_t u8();
  uint32_t u32();
  uint64_t u64();
  std::string text();
  // A handle with its size figure: the id.
  uint64_t handle();
  bool done() const { return at_ == bytes_.size(); }
  const Bytes& bytes() const { return bytes_; }

 private:
  void need(size_t n);
  Bytes bytes_;
  size_t at_ = 0;
};

// The frame of a successful call (action byte 0), failing the test otherwise.
Frame success(Bytes frame);
// The text of a panic frame, if the frame is one.
std::optional<std::string> panic_text(const Bytes& frame);

// The simulated bus under the process's HID layer and the keyboards plugged into it.
struct World {
  std::shared_ptr<sim::SimHidBus> bus;
  std::vector<std::unique_ptr<sim::SimKeyboard>> keyboards;

  static World& get();
  // Plugs a keyboard of `model` in; it stays until the process ends or it is unplugged.
  sim::SimKeyboard& plug(sim::Model model, const std::string& serial, size_t* number = nullptr);
};

std::string hex(const Bytes& bytes);

}  // namespace quillon::e2e
