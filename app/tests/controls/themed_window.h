// A shown top-level window with a frame theme and the manual clock, which the controls under
// test are put into.
#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>

#include "ui/anim/clock.h"
#include "ui/theme/frame_theme.h"

namespace quillon::ui::test_support {

struct Window {
  ManualClock clock;
  QWidget top;
  explicit Window(FrameKind kind = FrameKind::tkl) {
    top.resize(800, 600);
    new FrameTheme(&top, kind);
    top.show();
    QApplication::setActiveWindow(&top);
    clock.advance(20);
  }
  // The child of the window with that object name (an overlay's entry, for example).
  QWidget* entry(const char* name) const { return top.findChild<QWidget*>(QString::fromLatin1(name)); }
};

}  // namespace quillon::ui::test_support
