// A display without the RECORD extension: the macro page says why nothing is recorded instead
// of showing a recording that never receives input. Runs in a process of its own (see
// suite.cmake): the library keeps one capture for the whole process, and once a capture is up
// a later start never asks the display again.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "device/device.h"
#include "screens/frames/frame_parts.h"
#include "screens/macro/macro_page_view.h"
#include "screens/page.h"
#include "sim_support/sim_fixture.h"
#include "ui/theme/frame_theme.h"

namespace quillon::testing {
namespace {

using namespace std::chrono_literals;
using screens::macro::MacroPage;

TEST(MacroCaptureRefused, ADisplayWithoutRecordIsNamedOnThePage) {
  QUILLON_REQUIRE_DISPLAY();
  // The page's window stays on the suite's display; the library's capture reads DISPLAY when
  // it starts, and finds a server without RECORD there.
  auto bare = XvfbServer::start(640, 480, {"-extension", "RECORD"});
  ASSERT_TRUE(bare.ok()) << bare.error();
  const std::string saved = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
  setenv("DISPLAY", (*bare)->display_name().c_str(), 1);

  model::AppContext::instance().reset();
  auto model = model::VeyraDevice::create(client::VeyraDevice(idOf(kSixtyKeyboard)));
  auto top = std::make_unique<QWidget>();
  top->resize(1720, 1010);
  new ui::FrameTheme(top.get(), ui::FrameKind::sixty);
  screens::PageEnv env;
  env.options = screens::frameOptions(ui::FrameKind::sixty);
  env.model = model;
  auto* page =
      dynamic_cast<MacroPage*>(screens::makePage(screens::PageKind::macro, env, top.get()));
  ASSERT_NE(page, nullptr);
  page->setGeometry(0, 0, 1720, 1010);
  top->show();
  auto& logic = *page->logic();
  ASSERT_TRUE(runUntil([&] { return logic.loaded(); }, 10s));
  QTest::mouseClick(page->button("add"), Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return logic.selected() != nullptr && logic.busy() == 0; }, 10s));

  QTest::mouseClick(page->button("record"), Qt::LeftButton);
  const bool refused = runUntil([&] { return !page->recording(); }, 10s);
  setenv("DISPLAY", saved.c_str(), 1);
  ASSERT_TRUE(refused) << "the page still records";
  EXPECT_NE(page->failureText().indexOf(QStringLiteral("RECORD")), -1)
      << page->failureText().toStdString();
  EXPECT_TRUE(logic.selected()->instrs.empty());
}

}  // namespace
}  // namespace quillon::testing
