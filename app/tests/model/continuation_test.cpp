// Continuations owned by a context: called while the context lives, dropped once it is gone
// (a coroutine dropped where it waits, with the coroutines that await it), and failures of
// detached futures printed.
#include <gtest/gtest.h>

#include <QObject>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/continuation.h"

namespace quillon::model {
namespace {

using client::Future;
using client::Promise;

// Marks when the frame of the coroutine that holds it is destroyed.
struct FrameMark {
  FrameMark(std::vector<std::string>* into, std::string frame)
      : trace(into), name(std::move(frame)) {}
  FrameMark(const FrameMark&) = delete;
  FrameMark& operator=(const FrameMark&) = delete;
  ~FrameMark() { trace->push_back(name + " frame gone"); }
  std::vector<std::string>* trace;
  std::string name;
};

// A page-like object that a continuation writes to: after its destruction ASan reports any
// write that a dropped continuation would still make.
struct Page : QObject {
  std::vector<int> shown;
};

Future<void> showLater(Page* page, Future<int> read, std::vector<std::string>* trace) {
  FrameMark mark(trace, "inner");
  const int value = co_await awaitIn(page, read);
  page->shown.push_back(value);
  trace->push_back("inner resumed");
}

// Awaits `showLater` bound to the same page, as a caller that goes on with the page does.
Future<void> outerOf(Page* page, Future<int> read, std::vector<std::string>* trace) {
  FrameMark mark(trace, "outer");
  auto inner = showLater(page, std::move(read), trace);
  co_await awaitIn(page, inner);
  trace->push_back("outer resumed");
}

Future<int> valueLater(Page* page, Future<int> read, std::vector<std::string>* trace) {
  FrameMark mark(trace, "inner");
  const int value = co_await awaitIn(page, read);
  trace->push_back("inner resumed");
  co_return value + static_cast<int>(page->shown.size());
}

// Awaits `valueLater` without a context of its own.
Future<int> plainOuterOf(Page* page, Future<int> read, std::vector<std::string>* trace) {
  FrameMark mark(trace, "outer");
  auto inner = valueLater(page, std::move(read), trace);
  const int value = co_await inner;
  trace->push_back("outer resumed");
  co_return value;
}

TEST(Continuation, ThenInCallsOnceWhileTheContextLivesAndNeverAfter) {
  struct Case {
    const char* name;
    bool destroyFirst;
    bool fail;
    std::vector<int> shown;  // what the live page shows
    std::string printed;
  };
  const Case cases[] = {
      {"context lives", false, false, {5}, ""},
      {"context lives, the read fails", false, true, {-1}, ""},
      {"context gone first", true, false, {}, ""},
      {"context gone first, the read fails", true, true, {},
       "An asynchronous call failed: no reply\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = std::make_unique<Page>();
    Page* raw = page.get();
    Promise<int> read;
    int calls = 0;
    thenIn(read.future(), raw, [raw, &calls](const Future<int>& done) {
      ++calls;
      raw->shown.push_back(done.error() ? -1 : done.get());
    });
    if (c.destroyFirst) page.reset();
    ::testing::internal::CaptureStdout();
    if (c.fail) {
      read.setError(std::make_exception_ptr(std::runtime_error("no reply")));
    } else {
      read.setValue(5);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_EQ(calls, c.destroyFirst ? 0 : 1);
    if (page) {
      EXPECT_EQ(page->shown, c.shown);
    }
  }
}

TEST(Continuation, ACoroutineWhoseContextIsGoneIsDroppedWhereItWaits) {
  using Trace = std::vector<std::string>;
  {
    SCOPED_TRACE("void: each ends as if it had returned");
    Trace trace;
    auto page = std::make_unique<Page>();
    Promise<int> read;
    auto outer = outerOf(page.get(), read.future(), &trace);
    page.reset();
    read.setValue(5);
    // Neither resumed; both frames destroyed (no leak), innermost first.
    EXPECT_EQ(trace, (Trace{"inner frame gone", "outer frame gone"}));
    EXPECT_TRUE(outer.isReady());
    EXPECT_NO_THROW(outer.get());
  }
  {
    SCOPED_TRACE("a value: abandoned, with the coroutine that awaits it");
    Trace trace;
    auto page = std::make_unique<Page>();
    Promise<int> read;
    auto outer = plainOuterOf(page.get(), read.future(), &trace);
    page.reset();
    read.setValue(5);
    EXPECT_EQ(trace, (Trace{"inner frame gone", "outer frame gone"}));
    EXPECT_FALSE(outer.isReady());
    EXPECT_TRUE(outer.isAbandoned());
    // A continuation of an abandoned future is never called.
    bool called = false;
    outer.then([&](const Future<int>&) { called = true; });
    EXPECT_FALSE(called);
  }
}

TEST(Continuation, ACoroutineWhoseContextLivesResumesOnce) {
  std::vector<std::string> trace;
  Page page;
  Promise<int> read;
  auto outer = outerOf(&page, read.future(), &trace);
  EXPECT_TRUE(trace.empty());
  read.setValue(7);
  EXPECT_EQ(page.shown, (std::vector<int>{7}));
  EXPECT_EQ(trace, (std::vector<std::string>{"inner resumed", "inner frame gone", "outer resumed",
                                             "outer frame gone"}));
  EXPECT_TRUE(outer.isReady());
  EXPECT_NO_THROW(outer.get());
  trace.clear();
  Promise<int> second;
  auto plain = plainOuterOf(&page, second.future(), &trace);
  second.setValue(2);
  EXPECT_EQ(plain.get(), 3);

  // A value that is there already, and a failure, reach the coroutine as with a plain await.
  trace.clear();
  auto ready = showLater(&page, Future<int>::ready(8), &trace);
  EXPECT_TRUE(ready.isReady());
  EXPECT_EQ(page.shown, (std::vector<int>{7, 8}));
  Promise<int> failing;
  auto failed = showLater(&page, failing.future(), &trace);
  failing.setError(std::make_exception_ptr(std::runtime_error("refused")));
  ASSERT_TRUE(failed.hasError());
  EXPECT_THROW(failed.get(), std::runtime_error);
  EXPECT_EQ(page.shown, (std::vector<int>{7, 8}));
}

TEST(Continuation, DetachedFuturesPrintTheirFailureOnly) {
  struct Case {
    const char* name;
    const char* what;
    bool fail;
    std::string printed;
  };
  const Case cases[] = {
      {"succeeds", "Preset remap", false, ""},
      {"fails, named", "Preset remap", true, "Preset remap failed: Failed to set key info\n"},
      {"fails, unnamed", "", true, "An asynchronous call failed: Failed to set key info\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStdout();
    {
      Promise<void> write;
      detach(write.future(), c.what);
      if (c.fail) {
        write.setError(std::make_exception_ptr(std::runtime_error("Failed to set key info")));
      } else {
        write.setValue();
      }
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
  }
  // Printed once, not again as an unobserved error when the last copy goes.
  ::testing::internal::CaptureStdout();
  detach(Future<int>::failed(std::make_exception_ptr(std::runtime_error("gone"))), "Read");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Read failed: gone\n");
}

TEST(Continuation, BoundCallsWhileTheContextLivesAndAnswersWhenGoneAfter) {
  auto page = std::make_unique<Page>();
  Page* raw = page.get();
  auto show = bound(raw, [raw](int v) { raw->shown.push_back(v); });
  auto answer = bound(raw, [raw](int v) { return v + static_cast<int>(raw->shown.size()); }, -1);
  auto makeCloser = bound(raw, [] { return std::function<void()>([] {}); });
  show(1);
  EXPECT_EQ(answer(10), 11);
  EXPECT_TRUE(static_cast<bool>(makeCloser()));
  EXPECT_EQ(page->shown, (std::vector<int>{1}));
  page.reset();
  show(2);  // not called: ASan would report the write to the destroyed page
  EXPECT_EQ(answer(10), -1);
  EXPECT_FALSE(static_cast<bool>(makeCloser()));
}

}  // namespace
}  // namespace quillon::model
