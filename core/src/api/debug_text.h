// Safe renderings of outside texts (device paths, serial numbers, the HID library's error
// texts) for diagnostic lines: nothing a device sends can move the cursor of a terminal or
// forge a line.
#pragma once

#include <string>
#include <string_view>

namespace quillon {

// The text between double quotes, with `"` and `\` escaped by a backslash, `\t` `\r` `\n`
// `\0` written so, every other control character (C0, DEL, C1) as \u{XX}, and every byte that
// is not part of valid UTF-8 as \x{XX}.
std::string quoted_text(std::string_view text);

// The text as it is, but with control characters and invalid UTF-8 escaped as in
// quoted_text (quotes and backslashes stay).
std::string printable_text(std::string_view text);

// Whether the bytes are valid UTF-8 (no overlong forms, surrogates or code points above
// U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace quillon
