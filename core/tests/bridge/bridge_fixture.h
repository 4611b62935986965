// Test support for the call bridge: argument encoding, calls through the exports, and a post
// function that collects what the library posts, per port.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge_generated/handles.h"
#include "bridge_generated/wire_format.h"
#include "bridge_handle_types.h"
#include "bridge_table.h"
#include "quillon/bridge_host.h"

namespace quillon::bridge::test {

using Bytes = std::vector<uint8_t>;

// The id of a function by its owner and name (fails the test when it does not exist).
int32_t function_id(std::string_view owner, std::string_view name);
int32_t function_id(std::string_view name);
const table::FunctionInfo& function_info(int32_t id);

// A buffer of the library's byte-buffer export holding `bytes`.
uint8_t* library_buffer(const Bytes& bytes);

// Runs a synchronous function; answers the whole result frame.
Bytes call_sync(int32_t id, const Bytes& arguments);
// The same with a capacity larger than the data.
Bytes call_sync(int32_t id, const Bytes& arguments, int32_t capacity);

// A message as the test post function copied it.
struct Posted {
  int32_t kind = QUILLON_MESSAGE_NULL;
  bool boolean = false;
  int64_t integer = 0;
  double real = 0.0;
  std::string text;
  Bytes bytes;  // BYTES and EXTERNAL_BYTES
  std::vector<Posted> items;
};

// A deep copy of a posted message; external bytes are released.
Posted copy_message(const QuillonMessage& message);

// The test post function: copies each message into the queue of its port, releases
// external bytes at once. Ports below 0 refuse every message.
bool collect_post(QuillonPort port, QuillonMessage* message);

// Posts collected so far for `port` (taken off the queue), waiting up to `timeout` for at
// least `count` of them.
std::vector<Posted> take_posts(QuillonPort port, size_t count,
                               std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Waits for exactly one frame (an EXTERNAL_BYTES message) on `port`.
Bytes take_frame(QuillonPort port);
// Whether nothing was posted to `port` (after waiting `settle`).
bool nothing_posted(QuillonPort port, std::chrono::milliseconds settle);

// A fresh port number for one test.
QuillonPort new_port();

// Runs a primary function and waits for its one reply frame.
Bytes call_primary(int32_t id, const Bytes& arguments);

// Installs collect_post (before each test).
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override;
};

// Frame helpers.
Bytes success(const Bytes& value = {});
Bytes panic_of(std::string_view text);
// The text of a panic frame (empty optional when the frame is no panic frame).
std::optional<std::string> panic_text(const Bytes& frame);

// Little-endian pieces for argument buffers.
Bytes le(uint64_t value, size_t width);
Bytes text(std::string_view s);
Bytes cat(std::initializer_list<Bytes> parts);
// A handle id in an argument.
Bytes handle_arg(uint64_t id);
// A handle passed by reference: the reference that the application adds before the call
// (which the call drops), then the id.
template <class T>
Bytes by_ref(uint64_t id) {
  handle_table<T>().retain(id);
  return handle_arg(id);
}
// The handle id of a success frame that holds exactly one handle (12 bytes after the action).
uint64_t handle_of(const Bytes& frame);

std::string hex(const Bytes& bytes);

}  // namespace quillon::bridge::test
