// The theme of a frame: one FrameTheme belongs to a frame's top widget, and every widget
// inside the frame (overlays included) finds it through FrameTheme::of, and the look it draws
// with through look() (or Look::of). A change of the TKL look animates over 300 ms on the
// ease-in-out curve; each step emits changed(), repaintOnThemeChange makes a widget repaint on
// it, and followLook makes what a widget bakes in from its look (a style sheet, a palette, a
// text style) follow it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "logic/shell/frame_kind.h"
#include "ui/theme/look.h"
#include "ui/theme/sixty_theme.h"
#include "ui/theme/tkl_theme.h"

class QVariantAnimation;

namespace quillon::ui {

using FrameKind = shell::FrameKind;

class FrameTheme : public QObject {
  Q_OBJECT

 public:
  static constexpr int kAnimationMs = 300;

  // Attaches a theme to top (the frame's top widget); the theme is top's child.
  FrameTheme(QWidget* top, FrameKind kind, const TKLTheme& look = TKLTheme::instance());
  ~FrameTheme() override;

  // The theme of the frame that holds w: w's own or the nearest ancestor's, else none.
  static FrameTheme* of(const QWidget* w);

  FrameKind kind() const { return _kind; }
  // Whether this theme's look is also the one of views outside any frame (Look::of): the TKL
  // theme sets TKLTheme::instance().
  bool lendsItsLookToFramelessViews() const { return _look.lentToFramelessViews; }
  // The look the frame's widgets draw with now: the 60% look, or the TKL look as it is drawn
  // now (between two looks while a change animates).
  const Look& look() const { return _look; }
  // The TKL look as it is drawn now (between two looks while a change animates).
  const TKLTheme& tkl() const { return _current; }
  // The look being moved to (the one set last).
  const TKLTheme& target() const { return _target; }
  const SixtyTheme& sixty() const { return SixtyTheme::lightMode(); }

  // Sets the TKL look; animated unless told otherwise. A TKL frame's theme also becomes
  // TKLTheme::instance().
  void setTkl(const TKLTheme& look, bool animate = true);

 Q_SIGNALS:
  void changed();

 private:
  // The TKL look drawn now, and the look of the frame's widgets with it.
  void setCurrent(const TKLTheme& look);
  FrameKind _kind;
  TKLTheme _from;
  TKLTheme _current;
  TKLTheme _target;
  Look _look;
  QVariantAnimation* _animation = nullptr;
};

// The TKL look for w: its frame's, else TKLTheme::instance().
const TKLTheme& tklTheme(const QWidget* w);
// The 60% theme (the same in every frame).
const SixtyTheme& sixtyTheme(const QWidget* w);

// Makes w repaint (update()) whenever the theme of the frame that holds it changes, also
// after w moves to another frame.
void repaintOnThemeChange(QWidget* w);
// Calls fn (with w's current theme) at once and whenever it changes; fn lives with w.
void onThemeChange(QWidget* w, std::function<void()> fn);

// Calls apply with w's look at once and again whenever that look changes: at each step of an
// animated change, and when w comes into another frame. A later call for the same w and aspect
// takes the earlier one's place (an empty apply ends it). This is how a widget that bakes its
// look in (a style sheet, a palette, a text style) follows every change of it while it is
// shown, as the painted controls do.
void followLook(QWidget* w, const char* aspect, std::function<void(const Look&)> apply);
// w's style sheet made from its look, at once and at each change (the aspect "styleSheet").
void setLookStyleSheet(QWidget* w, std::function<QString(const Look&)> sheet);

}  // namespace quillon::ui
