// Work held back until a window's first frame: it runs once, after the exposure, or after the
// fallback when no exposure comes, and never for a window that is gone.
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "screens/shell/first_exposure.h"
#include "support/event_loop.h"

namespace quillon::screens {
namespace {

using namespace std::chrono_literals;
using quillon::testing::runUntil;

TEST(FirstExposure, RunsOnceAfterTheWindowIsShownOrAfterTheFallback) {
  struct Case {
    const char* what;
    bool show;
    std::chrono::milliseconds fallback;
  };
  const Case cases[] = {{"shown", true, 10s}, {"never shown", false, 150ms}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget window;
    window.resize(200, 100);
    int runs = 0;
    afterFirstExposed(&window, [&] { ++runs; }, c.fallback);
    EXPECT_EQ(runs, 0) << "ran before the event loop";
    if (c.show) window.show();
    ASSERT_TRUE(runUntil([&] { return runs > 0; }, 5s));
    window.hide();
    window.show();  // a second exposure; for the shown window the fallback is still far off
    runUntil([] { return false; }, c.show ? 300ms : c.fallback + 100ms);
    EXPECT_EQ(runs, 1);
  }
}

TEST(FirstExposure, AWindowGoneBeforeItsFirstFrameRunsNothing) {
  int runs = 0;
  {
    auto window = std::make_unique<QWidget>();
    afterFirstExposed(window.get(), [&] { ++runs; }, 50ms);
  }
  runUntil([] { return false; }, 200ms);
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace quillon::screens
