#include "api/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace quillon {
namespace {

std::mutex& output_mutex() {
  // Never destroyed: threads that outlive main may still print.
  static auto* m = new std::mutex;
  return *m;
}

void write_line(std::FILE* to, std::string_view line) {
  // One write of the whole line: a flush from elsewhere (another library's output, a
  // redirection of the stream) never falls between a line and its end.
  std::string whole;
  whole.reserve(line.size() + 1);
  whole.append(line);
  whole.push_back('\n');
  std::lock_guard lock(output_mutex());
  std::fwrite(whole.data(), 1, whole.size(), to);
  std::fflush(to);
}

}  // namespace

void print_line(std::string_view line) { write_line(stdout, line); }
void print_error_line(std::string_view line) { write_line(stderr, line); }

std::optional<std::string> performance_line(std::string_view name, uint64_t duration_ms) {
  // Each prefix: the symbol, the variation selector U+FE0F and two blanks.
  std::string_view prefix;
  if (duration_ms > kSlowOperationMs) {
    prefix = "\u26A0\uFE0F  Slow operation: ";
  } else if (duration_ms > kNotableOperationMs) {
    prefix = "\u23F1\uFE0F  Operation: ";
  } else {
    return std::nullopt;
  }
  std::string line(prefix);
  line.append(name);
  line += " took ";
  line += std::to_string(duration_ms);
  line += "ms";
  return line;
}

void log_performance(std::string_view name, uint64_t duration_ms) {
  if (auto line = performance_line(name, duration_ms)) print_line(*line);
}

}  // namespace quillon
