// Diagnostics of the device library: plain text lines on standard output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

// Writes one line (the text and a newline) to standard output, whole: lines of different
// threads never interleave.
void print_line(std::string_view line);

// Writes one line to standard error, whole.
void print_error_line(std::string_view line);

// The operation log: an operation that took longer than kNotableOperationMs is printed as a
// timing line, one that took longer than kSlowOperationMs as a warning.
inline constexpr uint64_t kNotableOperationMs = 100;
inline constexpr uint64_t kSlowOperationMs = 1000;

// The timing line for an operation `name` that took `duration_ms`, or nothing when it was
// quick (100 ms or less): "⏱️  Operation: NAME took Nms" up to 1000 ms, above that
// "⚠️  Slow operation: NAME took Nms".
std::optional<std::string> performance_line(std::string_view name, uint64_t duration_ms);

// Prints performance_line(name, duration_ms) when there is one. Never fails.
void log_performance(std::string_view name, uint64_t duration_ms);

}  // namespace quillon
