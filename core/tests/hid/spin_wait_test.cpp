// The short busy wait in front of the writer's, the writes' and the replies' blocking waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "api/spin_wait.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;

TEST(SpinUntil, AnswersWhetherTheFlagCameWithinTheWindow) {
  EXPECT_TRUE(spin_until([] { return true; }, 0ns));
  EXPECT_FALSE(spin_until([] { return false; }, 0ns));
  EXPECT_FALSE(spin_until([] { return false; }, 20us));

  // Set by another thread during the wait: seen at once, long before the window ends.
  std::atomic<bool> flag{false};
  std::thread setter([&] { flag.store(true, std::memory_order_release); });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(spin_until([&] { return flag.load(std::memory_order_acquire); }, 30s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  setter.join();
}

TEST(SpinHistory, SpinsWhileMostRecentWaitsWereShort) {
  SpinHistory history;
  EXPECT_TRUE(history.worth_spinning()) << "starts hopeful";
  // A slow keyboard: after nine long waits of the last sixteen, no more spinning.
  for (int i = 0; i < 8; ++i) history.record(false);
  EXPECT_TRUE(history.worth_spinning()) << "eight short of sixteen still spin";
  history.record(false);
  EXPECT_FALSE(history.worth_spinning());
  for (int i = 0; i < 7; ++i) history.record(false);
  EXPECT_FALSE(history.worth_spinning());
  // It answers fast again: spinning comes back once half of the last sixteen were short.
  for (int i = 0; i < 7; ++i) history.record(true);
  EXPECT_FALSE(history.worth_spinning());
  history.record(true);
  EXPECT_TRUE(history.worth_spinning());
}

}  // namespace
}  // namespace quillon
