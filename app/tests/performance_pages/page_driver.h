// Driving the performance page of each frame through its window over the simulated
// keyboards: the page in a frame of its keyboard's kind, clicks on its controls and keys,
// slider drags and typed values.
#pragma once

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <memory>
#include <optional>
#include <ostream>

#include "device/device.h"
#include "performance/fixtures.h"
#include "screens/frames/frame_parts.h"
#include "screens/page.h"
#include "screens/performance/performance_page.h"
#include "sim_support/sim_fixture.h"
#include "ui/controls/controls.h"

// A text in a failure message, as the user reads it.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace quillon::testing {

using screens::PerformancePage;

struct Frame {
  std::unique_ptr<QWidget> top;
  PerformancePage* page = nullptr;
  std::shared_ptr<model::VeyraDevice> model;
};

// The page in a frame of its keyboard's kind, over `model` (none: a model of its own).
inline Frame openFrame(size_t keyboard, std::shared_ptr<model::VeyraDevice> model = nullptr) {
  Frame f;
  const auto kind = keyboard == kTklKeyboard ? ui::FrameKind::tkl : ui::FrameKind::sixty;
  f.top = std::make_unique<QWidget>();
  new ui::FrameTheme(f.top.get(), kind);
  f.model = model ? std::move(model) : model::VeyraDevice::create(client::VeyraDevice(idOf(keyboard)));
  screens::PageEnv env;
  env.options = screens::frameOptions(kind);
  env.model = f.model;
  auto* w = screens::makePage(screens::PageKind::performance, env, f.top.get());
  f.page = dynamic_cast<PerformancePage*>(w);
  f.top->resize(1920, 1300);
  w->resize(f.top->size());
  f.top->show();
  return f;
}

inline void click(QWidget* w, QPoint at = QPoint(-1, -1)) {
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w, Qt::LeftButton, {}, at.x() < 0 ? w->rect().center() : at);
}

inline void clickKey(PerformancePage& page, int64_t code) {
  const QPoint p = page.keyboard()->keyRect(code).center().toPoint();
  QWidget* w = page.keyboard()->childAt(p);
  if (w == nullptr) w = page.keyboard();
  QTest::mouseClick(w, Qt::LeftButton, {}, w->mapFrom(page.keyboard(), p));
}

// Drags the slider's thumb from its left end to the point at `fraction` of its track.
inline void drag(ui::controls::RectSlider* slider, double fraction) {
  const QRectF track = slider->trackRect();
  const int y = static_cast<int>(track.center().y());
  const QPoint from(static_cast<int>(track.left()) + 1, y);
  const QPoint to(static_cast<int>(track.left() + track.width() * fraction), y);
  QTest::mousePress(slider, Qt::LeftButton, {}, from);
  QTest::mouseMove(slider, to);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, to);
}

inline void type(screens::performance::AnalogValueField* field, const QString& text) {
  QLineEdit* edit = field->edit();
  click(edit);
  edit->selectAll();
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}

// The maximum an analog record write asks for (bytes 6 and 7).
inline std::optional<uint16_t> maxAsked(const Bytes& payload) {
  if (payload.size() < 8) return std::nullopt;
  return static_cast<uint16_t>(payload[6] | payload[7] << 8);
}

inline bool loadedPage(PerformancePage& page) {
  return page.logic().loaded() && !page.logic().loading() && page.keyboard() != nullptr;
}

// The page of the frame of the keyboard the test is given, its analog records, lights and
// faults put back when the test ends.
class PerformancePageTest : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override { restore = std::make_unique<AnalogRestore>(GetParam()); }
  void TearDown() override {
    f.top.reset();
    restore.reset();
  }
  // Opens the page and waits for its first load.
  PerformancePage& open() {
    f = openFrame(GetParam());
    EXPECT_NE(f.page, nullptr);
    EXPECT_TRUE(runUntil([&] { return loadedPage(*f.page); }));
    return *f.page;
  }

  std::unique_ptr<AnalogRestore> restore;
  Frame f;
};

}  // namespace quillon::testing
