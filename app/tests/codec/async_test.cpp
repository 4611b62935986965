// Futures and ports: completion on the event loop's thread, in order, one message at a time.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bridge/future.h"
#include "bridge/ports.h"
#include "support/event_loop.h"
#include "support/fake_core_library.h"

namespace quillon::testing {
namespace {

using namespace client;

// The Futures are taken by value, so they live in the coroutine's frame across each suspension.
// The trace is only pointed to and must outlive the coroutine; it records how far the body has
// got.
Future<int> addLater(Future<int> a, Future<int> b, std::vector<int>* trace) {
  const int x = co_await a;
  trace->push_back(x);
  const int y = co_await b;
  trace->push_back(y);
  co_return x + y;
}

// An error in the awaited Future is rethrown at co_await, so the throw below is reached only if
// that Future succeeds.
Future<void> failAfter(Future<int> a) {
  co_await a;
  throw std::runtime_error("after");
}

TEST(FutureTest, CoroutinesResumeWhenTheirFuturesComplete) {
  Promise<int> a, b;
  std::vector<int> trace;
  auto sum = addLater(a.future(), b.future(), &trace);
  EXPECT_FALSE(sum.isReady());
  b.setValue(2);  // completing the second one first does not resume the coroutine
  EXPECT_TRUE(trace.empty());
  // This call resumes the coroutine before it returns: it records 1, finds b already complete,
  // records 2 and finishes. No event loop turn is needed.
  a.setValue(1);
  EXPECT_EQ(trace, (std::vector<int>{1, 2}));
  ASSERT_TRUE(sum.isReady());
  EXPECT_EQ(sum.get(), 3);
  // A Promise takes one outcome; a second one is an error of the caller.
  EXPECT_THROW(a.setValue(5), std::logic_error);
}

TEST(FutureTest, ErrorsTravelThroughAwaitsAndContinuations) {
  Promise<int> a;
  auto failed = failAfter(a.future());
  a.setError(std::make_exception_ptr(std::runtime_error("first")));
  ASSERT_TRUE(failed.isReady());
  EXPECT_THROW(failed.get(), std::runtime_error);

  Promise<int> c;
  std::string seen;
  // The continuation receives the Future, not its value, so it also runs on failure and learns of
  // the error by calling get().
  c.future().then([&](const Future<int>& f) {
    try {
      f.get();
    } catch (const std::exception& e) {
      seen = e.what();
    }
  });
  c.setError(std::make_exception_ptr(std::runtime_error("late")));
  EXPECT_EQ(seen, "late");
  // A continuation on a complete Future runs at once.
  int got = 0;
  Future<int>::ready(4).then([&](const Future<int>& f) { got = f.get(); });
  EXPECT_EQ(got, 4);
  // A callback may answer a plain value where a Future is expected.
  Future<bool> plain = true;
  EXPECT_TRUE(plain.get());
}

// Remembers each port it opens and closes them all after the test. The registry is global and the
// handlers capture locals of the test by reference, so a port left open could call into a frame
// that is gone.
class PortTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The list also holds ports that a test has closed or that were used up, so close() has to
    // accept those.
    for (auto p : opened) PortRegistry::global().close(p);
  }
  QuillonPort open(PortHandler h, bool one_shot) {
    opened.push_back(PortRegistry::global().open(std::move(h), one_shot));
    return opened.back();
  }
  // Answers whether the port took the message. The message is a local that is gone when this
  // returns, while delivery comes later from the event loop.
  static bool postInt(QuillonPort port, int64_t v) {
    QuillonMessage m = FakeCoreLibrary::integer(v);
    return PortRegistry::postFunction(port, &m);
  }
  std::vector<QuillonPort> opened;
};

TEST_F(PortTest, MessagesFromManyThreadsArriveOnTheEventLoopInPostOrder) {
  // A value carries both its sender and its position: thread 2 posts 2 * 200 + 5 = 405 as its
  // sixth message, and the handler files it as 5 in seen[2].
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::vector<int64_t>> seen(kThreads);
  bool wrong_thread = false;
  const auto port = open(
      [&](HostValue v) {
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) wrong_thread = true;
        const int64_t x = *v.get<int64_t>();
        seen[static_cast<size_t>(x / kEach)].push_back(x % kEach);
      },
      false);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([port, t] {
      for (int i = 0; i < kEach; ++i) postInt(port, t * kEach + i);
    });
  }
  // All 800 messages are posted before the event loop runs, so delivery starts from a full queue.
  for (auto& t : threads) t.join();
  ASSERT_TRUE(runUntil([&] {
    size_t n = 0;
    for (auto& s : seen) n += s.size();
    return n == kThreads * kEach;
  }));
  EXPECT_FALSE(wrong_thread);
  // Order is checked within each sender only; how the threads interleave is left open.
  for (const auto& s : seen) {
    for (size_t i = 0; i < s.size(); ++i) ASSERT_EQ(s[i], static_cast<int64_t>(i));
  }
}

TEST_F(PortTest, AOneShotPortTakesOneMessageAndAClosedPortNone) {
  int calls = 0;
  const auto once = open([&](HostValue) { ++calls; }, true);
  EXPECT_TRUE(postInt(once, 1));
  // The first post uses up a one-shot port, not its delivery: no event has been processed yet and
  // the second is already refused.
  EXPECT_FALSE(postInt(once, 2)) << "the sender keeps what a port refuses";
  EXPECT_FALSE(PortRegistry::global().isOpen(once));
  ASSERT_TRUE(runUntil([&] { return calls == 1; }));
  const auto port = open([&](HostValue) { ++calls; }, false);
  PortRegistry::global().close(port);
  EXPECT_FALSE(postInt(port, 3));
  EXPECT_FALSE(postInt(987654321, 3));
}

TEST_F(PortTest, BytesOfAMessageWhosePortClosedBeforeDeliveryAreReleased) {
  auto& fake = FakeCoreLibrary::get();
  fake.reset();
  int calls = 0;
  const auto port = open([&](HostValue) { ++calls; }, false);
  QuillonMessage m = FakeCoreLibrary::external({1, 2, 3});
  ASSERT_TRUE(PortRegistry::postFunction(port, &m));
  // Closing falls between acceptance and delivery. The sender has given the bytes away by then, so
  // the registry must release them even though the handler never runs.
  PortRegistry::global().close(port);
  ASSERT_TRUE(runUntil([&] { return fake.external_releases == 1; }));
  EXPECT_EQ(calls, 0);
}

TEST_F(PortTest, AHandlerThatRunsANestedEventLoopGetsNoSecondMessageMeanwhile) {
  std::vector<int64_t> order;
  bool inside = false, overlapped = false;
  // The handler needs its own port number, which is known only once open() has returned. It
  // captures this variable by reference, and the value is set before the first post.
  QuillonPort self_port = 0;
  const auto port = open(
      [&](HostValue v) {
        if (inside) overlapped = true;
        inside = true;
        order.push_back(*v.get<int64_t>());
        if (order.size() == 1) {
          // The second message is queued while the first is still being handled, and the 20 turns
          // would deliver it if nothing held it back. The flag would then still be set and record
          // the overlap.
          postInt(self_port, 2);
          for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        }
        inside = false;
      },
      false);
  self_port = port;
  postInt(port, 1);
  ASSERT_TRUE(runUntil([&] { return order.size() == 2; }));
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(order, (std::vector<int64_t>{1, 2}));
}

TEST_F(PortTest, MalformedMessagesAreRefused) {
  const auto port = open([](HostValue) {}, false);
  QuillonMessage text{};
  text.kind = QUILLON_MESSAGE_TEXT;
  // A length of 3 without a pointer must be refused before the text is read.
  text.value.as_text = {nullptr, 3};
  EXPECT_FALSE(PortRegistry::postFunction(port, &text));
  QuillonMessage unknown{};
  unknown.kind = 99;
  EXPECT_FALSE(PortRegistry::postFunction(port, &unknown));
  EXPECT_FALSE(PortRegistry::postFunction(port, nullptr));
  // Arrays nested deeper than the limit.
  std::vector<QuillonMessage> chain(kMaxMessageDepth + 2);
  chain.back() = FakeCoreLibrary::integer(1);
  // Links the chain from the back, each element an array of one that points to the next. The
  // vector has its full size already, so the pointers stay valid.
  for (size_t i = chain.size() - 1; i-- > 0;) {
    chain[i].kind = QUILLON_MESSAGE_ARRAY;
    chain[i].value.as_array = {&chain[i + 1], 1};
  }
  // From chain[0] there are kMaxMessageDepth + 1 arrays around the integer, one too many. From
  // chain[2] there are two fewer, which is within the limit.
  EXPECT_FALSE(PortRegistry::postFunction(port, &chain[0]));
  EXPECT_TRUE(PortRegistry::postFunction(port, &chain[2]));
}

}  // namespace
}  // namespace quillon::testing
