/*
 * Converts the kind of a recorded input event to its 32-bit tag and back; only the way back can
 * fail.
 */
#include "api/veyra_device/structures/event_records.h"

#include <string>

namespace quillon {

int32_t input_event_type_tag(InputEventType type) { return static_cast<int32_t>(type); }

Result<InputEventType> input_event_type_from_tag(int32_t tag) {
  switch (tag) {
    case 0: return InputEventType::mouseMove;
    case 1: return InputEventType::mouseWheel;
    case 2: return InputEventType::keyPress;
    case 3: return InputEventType::keyRelease;
    case 4: return InputEventType::buttonPress;
    case 5: return InputEventType::buttonRelease;
    default:
      // A tag such as 6 becomes an error value here, so no unnamed enum value is produced.
      return Err{"internal error: entered unreachable code: Invalid variant for InputEventType: " +
                 std::to_string(tag)};
  }
}

}  // namespace quillon
