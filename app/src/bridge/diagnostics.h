// Diagnostics of the application: plain text lines on standard output.
#pragma once

#include <string_view>

namespace quillon::client {

// Writes one line (the text and a newline) to standard output, whole: lines written by
// different threads never interleave.
void printLine(std::string_view line);

}  // namespace quillon::client
