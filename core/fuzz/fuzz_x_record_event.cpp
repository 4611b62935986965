// Reads hostile recorded X events and turns them into input events.
//
// Input: byte 0 picks the byte order, the rest is the recorded data (of any length). Checked:
// nothing is read beyond the data, data shorter than an event gives nothing, and every event
// becomes at most one input event that carries only the fields of its kind.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "api/host/x11_record_source.h"
#include "api/input_recorder.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool swapped = (data[0] & 1) != 0;
  const std::span<const uint8_t> recorded(data + 1, size - 1);
  const auto event =
      quillon::host_event_from_x_event(recorded, swapped, std::chrono::system_clock::now());
  if (recorded.size() < 32) check(!event.has_value());
  if (!event) return 0;
  static quillon::KeyStates key_states;
  const auto input = quillon::to_input_event(*event, key_states);
  if (!input) return 0;
  using quillon::InputEventType;
  const InputEventType type = input->auto_accessor_get_event_type();
  const bool pointer = type == InputEventType::mouseMove;
  const bool wheel = type == InputEventType::mouseWheel;
  check(input->auto_accessor_get_key_code().has_value() == (!pointer && !wheel));
  check(input->auto_accessor_get_mouse_x().has_value() == pointer);
  check(input->auto_accessor_get_mouse_y().has_value() == pointer);
  check(input->auto_accessor_get_scroll_x().has_value() == wheel);
  check(input->auto_accessor_get_scroll_y().has_value() == wheel);
  return 0;
}
