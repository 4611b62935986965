// Time budgets of tests that bound how long some work may take. A sanitizer build runs the same
// work several times slower (AddressSanitizer about 3x, ThreadSanitizer 5x to 15x), and a small
// CI machine slower again: a budget is written for the plain build and stretched here, so that
// it still catches work that does not end or grows out of bounds, and not a slow build.
#pragma once

#include <chrono>

namespace quillon::test {

#if defined(__SANITIZE_THREAD__)
inline constexpr int kTimeScale = 10;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr int kTimeScale = 5;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr int kTimeScale = 10;
#elif __has_feature(address_sanitizer)
inline constexpr int kTimeScale = 5;
#else
inline constexpr int kTimeScale = 1;
#endif
#else
inline constexpr int kTimeScale = 1;
#endif

template <class Rep, class Period>
constexpr std::chrono::duration<Rep, Period> budget(std::chrono::duration<Rep, Period> plain) {
  return plain * kTimeScale;
}

}  // namespace quillon::test
