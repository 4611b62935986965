/*
 * Builds each line in full, then writes it to standard output under one lock.
 */
#include "bridge/diagnostics.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace quillon::client {

void printLine(std::string_view line) {
  static std::mutex mutex;
  std::string whole(line);
  whole.push_back('\n');
  std::lock_guard lock(mutex);
  std::fwrite(whole.data(), 1, whole.size(), stdout);
  // Without this, a crash could lose buffered lines.
  std::fflush(stdout);
}

}  // namespace quillon::client
