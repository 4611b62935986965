// The write queue: calls start one at a time in issue order, each after the one before it
// answered (a value, an error or a throw), and reads of a command wait for its writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/write_queue.h"

namespace quillon::model {
namespace {

using client::Future;
using client::Promise;

// A queue of its own per test.
std::shared_ptr<DeviceWriteQueue> freshQueue() { return std::make_shared<DeviceWriteQueue>(); }

TEST(DeviceWriteQueue, StartsEachCallWhenThePreviousAnswered) {
  auto queue = freshQueue();
  std::vector<std::string> started;
  std::vector<Promise<bool>> answers(3);
  std::vector<Future<bool>> results;
  for (int i = 0; i < 3; ++i) {
    // The index is captured by value because a queued call starts only after the loop has moved
    // on; the vectors outlive the calls and can be captured by reference.
    results.push_back(queue->run<bool>(command::kKeyInfo, [&, i] {
      started.push_back("w" + std::to_string(i));
      return answers[static_cast<size_t>(i)].future();
    }));
  }
  EXPECT_EQ(started, (std::vector<std::string>{"w0"}));
  // A call that has started but is not answered still counts: w0 is running, w1 and w2 are
  // waiting.
  EXPECT_EQ(queue->pending(), 3u);
  // Answering drives the queue synchronously: w1 has started by the time this returns, with no
  // event loop turning.
  answers[0].setError(std::make_exception_ptr(std::runtime_error("lost")));
  EXPECT_EQ(started, (std::vector<std::string>{"w0", "w1"})) << "an error does not stop the queue";
  EXPECT_TRUE(results[0].hasError());
  answers[1].setValue(true);
  answers[2].setValue(false);
  EXPECT_EQ(started.size(), 3u);
  EXPECT_TRUE(results[1].get());
  EXPECT_FALSE(results[2].get());
  EXPECT_EQ(queue->pending(), 0u);
}

TEST(DeviceWriteQueue, AThrowingStartIsItsCallsErrorAndTheNextGoesOn) {
  auto queue = freshQueue();
  // The throw comes before there is any future to fail. It must not leave run; it becomes the
  // error of the future that run returns.
  auto failed = queue->run<bool>(command::kSaveAll, []() -> Future<bool> {
    throw std::runtime_error("no bridge");
  });
  auto next = queue->run<bool>(command::kSaveAll, [] { return Future<bool>::ready(true); });
  EXPECT_TRUE(failed.hasError());
  EXPECT_TRUE(next.get());
}

TEST(DeviceWriteQueue, ACallIssuedFromAnAnswerQueuesBehindTheOnesBeforeIt) {
  auto queue = freshQueue();
  std::vector<std::string> order;
  Promise<bool> first;
  auto a = queue->run<bool>(command::kKeyInfo, [&] {
    order.push_back("write");
    return first.future();
  });
  queue->run<bool>(command::kLedEffect, [&] {
    order.push_back("second write");
    return Future<bool>::ready(true);
  });
  // The save is issued only once the first write has answered. The second write was queued before
  // that, so the save comes third.
  a.then([&](const Future<bool>&) {
    queue->run<bool>(command::kSaveAll, [&] {
      order.push_back("save");
      return Future<bool>::ready(true);
    });
  });
  first.setValue(true);
  EXPECT_EQ(order, (std::vector<std::string>{"write", "second write", "save"}));
}

TEST(DeviceWriteQueue, DrainedWaitsOnlyForWritesOfItsCommand) {
  auto queue = freshQueue();
  Promise<bool> key_write;
  queue->run<bool>(command::kKeyInfo, [&] { return key_write.future(); });
  // Ready although the queue is busy, since the write in flight belongs to another command.
  EXPECT_TRUE(queue->drained(command::kLedEffect).isReady());
  auto keys = queue->drained(command::kKeyInfo);
  EXPECT_FALSE(keys.isReady());
  key_write.setValue(true);
  EXPECT_TRUE(keys.isReady());
}

}  // namespace
}  // namespace quillon::model
