// Payloads whose bytes count up from a start, so that any cut, shift or mix-up shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillon::test {

inline std::vector<uint8_t> seq(size_t n, uint8_t start = 0) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(start + i);
  return b;
}

}  // namespace quillon::test
