// Diagnostics of the device library: plain text lines on standard output.
#pragma once

#include <string_view>

namespace quillon {

// Writes one line (the text and a newline) to standard output, whole: lines of different
// threads never interleave.
void print_line(std::string_view line);

// Writes one line to standard error, whole.
void print_error_line(std::string_view line);

}  // namespace quillon
