#include "api/log.h"

#include <cstdio>
#include <mutex>

namespace quillon {
namespace {

std::mutex& output_mutex() {
  // Never destroyed: threads that outlive main may still print.
  static auto* m = new std::mutex;
  return *m;
}

void write_line(std::FILE* to, std::string_view line) {
  std::lock_guard lock(output_mutex());
  std::fwrite(line.data(), 1, line.size(), to);
  std::fputc('\n', to);
  std::fflush(to);
}

}  // namespace

void print_line(std::string_view line) { write_line(stdout, line); }
void print_error_line(std::string_view line) { write_line(stderr, line); }

}  // namespace quillon
