// Test support for calls through the exports in a process whose HID layer is the simulated
// bus: the bus (installed before any bridge call), a post function that answers the
// callback calls posted to "answering" ports at once with true, and fresh objects of every
// handle type.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "bridge/bridge_fixture.h"
#include "testing/sim_hid/sim_hid_bus.h"

namespace quillon::bridge::test {

// The simulated bus under the process's HID layer.
sim::SimHidBus& wire_bus();

// A port whose callback calls are answered at once with (0, 1); everything posted to it is
// also collected like on any other port.
QuillonPort answering_port();

// Answers the callback call `call` (a collected call message) with `answer`.
void answer_call(const Posted& call, const Bytes& answer);

// A fresh object of the handle type named `type` (a table handle name) in its table, count
// 1: records over 1100 zero bytes, plain records as their constructors make them, callback
// objects over a new token on `port`, a report decoder of a device that is not connected.
uint64_t fresh_handle(std::string_view type, QuillonPort port);
// A record of the handle type named `type` over a new buffer holding `bytes` (plain records:
// as their constructor makes them, the bytes unused), count 1.
uint64_t record_handle(std::string_view type, const Bytes& bytes);
// The bytes that a buffer record (or an RwBytes) views, read through the exports: its view
// read, then the RwBytes' into_vec.
Bytes view_bytes(std::string_view type, uint64_t id);
// Writes `value` into the byte at `offset` of the view of a buffer record (or RwBytes),
// through the exports.
void write_view_byte(std::string_view type, uint64_t id, uint64_t offset, uint8_t value);

// Drops one reference of handle `id` of the type named `type`.
void release_named(std::string_view type, uint64_t id);
// Adds one reference.
void retain_named(std::string_view type, uint64_t id);
// The entry's count, or absent.
std::optional<int32_t> count_named(std::string_view type, uint64_t id);

// Installs the answering post function after the bridge fixture's.
class WireTest : public BridgeTest {
 protected:
  void SetUp() override;
};

// The id of a device that is not connected.
inline constexpr std::string_view kNoKeyboard = "987654321";

}  // namespace quillon::bridge::test
