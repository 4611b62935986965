/*
 * Checks that LoadPasses runs requested passes one at a time and closes each overlay it shows
 * once. The tests hand in passes as callables returning a future, and a Promise that the test
 * fulfils holds a pass open at a chosen moment. Overlays counts openings and closings, while the
 * future from each request shows when that request has ended.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "logic/pages/load_passes.h"

namespace quillon::testing {
namespace {

using client::Future;
using client::Promise;
using pages::LoadPasses;

struct Overlays {
  int shown = 0;
  int closed = 0;
  LoadPasses::ShowOverlay show() {
    return [this] {
      ++shown;
      return std::function<void()>([this] { ++closed; });
    };
  }
};

// As a coroutine it keeps the future in its own frame, so the pass stays suspended until the test
// fulfils the promise.
Future<void> waitFor(Future<void> f) { co_await f; }

TEST(LoadPasses, ASecondLoadWaitsForTheFirst) {
  auto passes = LoadPasses::create();
  Overlays o;
  passes->showOverlay = o.show();
  Promise<void> first;
  std::vector<std::string> steps;
  auto a = passes->request([&]() -> Future<void> {
    steps.push_back("first");
    return waitFor(first.future());
  });
  auto b = passes->request([&]() -> Future<void> {
    steps.push_back("second");
    return Future<void>::ready();
  });
  EXPECT_EQ(steps, (std::vector<std::string>{"first"}));
  EXPECT_TRUE(passes->shouldStop());  // the newer request stops the running pass at its check
  EXPECT_EQ(o.shown, 1);
  // Finishes the first pass and runs the waiting one inside this call, so the checks below need no
  // event loop.
  first.setValue();
  EXPECT_TRUE(a.isReady());
  EXPECT_TRUE(b.isReady());
  EXPECT_EQ(steps, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(o.shown, 2);
  EXPECT_EQ(o.closed, 2);
  EXPECT_FALSE(passes->shouldStop());
}

TEST(LoadPasses, AnErrorIsCaughtAndTheOverlayCloses) {
  auto passes = LoadPasses::create();
  Overlays o;
  passes->showOverlay = o.show();
  auto failing = passes->request([]() -> Future<void> { throw std::runtime_error("no key records"); });
  ASSERT_TRUE(failing.isReady());
  EXPECT_NO_THROW(failing.get());
  // The request above threw before it had a future to return; this one returns a future already
  // holding its error. Neither may pass the exception on or block the next request.
  auto failedLater = passes->request([]() -> Future<void> {
    return Future<void>::failed(std::make_exception_ptr(std::runtime_error("gone")));
  });
  EXPECT_NO_THROW(failedLater.get());
  EXPECT_EQ(o.shown, 2);
  EXPECT_EQ(o.closed, 2);
  bool ran = false;
  auto next = passes->request([&]() -> Future<void> {
    ran = true;
    return Future<void>::ready();
  });
  EXPECT_TRUE(ran);
}

TEST(LoadPasses, DisposalClosesTheOverlayAndRunsNoWaitingPass) {
  auto passes = LoadPasses::create();
  Overlays o;
  passes->showOverlay = o.show();
  Promise<void> hanging;
  bool second = false;
  auto a = passes->request([&]() -> Future<void> { return waitFor(hanging.future()); });
  auto b = passes->request([&]() -> Future<void> {
    second = true;
    return Future<void>::ready();
  });
  // The first pass is still suspended, so disposal itself must close its overlay and complete the
  // second request without calling its body.
  passes->dispose();
  EXPECT_EQ(o.closed, 1);
  EXPECT_TRUE(b.isReady());
  EXPECT_FALSE(second);
  EXPECT_TRUE(passes->shouldStop());
  hanging.setValue();  // the pass ends later without a second close
  EXPECT_EQ(o.closed, 1);
}

}  // namespace
}  // namespace quillon::testing
