// The guard word of the keyboard's application firmware: the first two bytes (little-endian)
// of the save-all request, of every restart request and of the bootloader entry that the
// firmware update sends on report 2. The keyboard ignores such a request unless it carries
// exactly this word.
//
// Public, so that the library's commands, the application's firmware update and the
// simulated keyboard take it from one place.
#pragma once

#include <cstdint>

namespace quillon {

inline constexpr uint16_t kCommandGuard = 0xA55A;

}  // namespace quillon
