// The gallery of quillon_shots: every control, overlay and (later) page registers pictures of
// itself from its own *_shots.cpp file with QUILLON_SHOT; no central list. quillon_shots
// renders each registered shot once per look (the 60% theme and the four TKL looks) on the
// offscreen platform into DIR/<name>[-<variant>]-<look>.png.
//
//   QUILLON_SHOT(switch_states, QSize(320, 120)) {
//     auto* s = new CustomSwitch(ctx.frame());
//     ctx.capture("off");
//     s->setValue(true);
//     ctx.settle();
//     ctx.capture("on");
//   }
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "ui/theme/frame_theme.h"

namespace quillon::ui {
class ManualClock;
}

namespace quillon::ui::shots {

enum class Look { sixty, tkl, tklDark, tavrin, tavrinDark };
// The frame whose theme a look belongs to.
inline FrameKind frameOf(Look look) { return look == Look::sixty ? FrameKind::sixty : FrameKind::tkl; }

const char* lookName(Look look);
std::vector<Look> allLooks();
std::vector<Look> tklLooks();

class ShotContext {
 public:
  virtual ~ShotContext() = default;
  virtual Look look() const = 0;
  // The frame to build into: a top-level widget of the shot's size with the look's
  // FrameTheme, filled with the look's background; children are laid out by the shot.
  virtual QWidget* frame() = 0;
  virtual ManualClock& clock() = 0;
  // Runs animations and timers to their end (or on by ms) and delivers pending events.
  virtual void settle() = 0;
  virtual void advance(int ms) = 0;
  // Writes a picture of the frame now, named after the variant ("" for none). A shot that
  // captures nothing is captured once when it returns.
  virtual void capture(const QString& variant = {}) = 0;
  // The shot could not show what it pictures: the run names it and fails.
  virtual void fail(const QString& why) = 0;

  // Shows the widgets made in the frame after it was shown (not the overlays), then settles.
  void showMade();
};

struct Shot {
  QString name;
  QSize size;
  std::vector<Look> looks;
  std::function<void(ShotContext&)> build;
};

// Adds a shot; answers true (for static registration).
bool registerShot(Shot shot);
const std::vector<Shot>& registeredShots();

}  // namespace quillon::ui::shots

#define QUILLON_SHOT_LOOKS(name, size, looks)                                                \
  static void quillonShot_##name(::quillon::ui::shots::ShotContext& ctx);                   \
  [[maybe_unused]] static const bool quillonShotRegistered_##name =                          \
      ::quillon::ui::shots::registerShot({QStringLiteral(#name), size, looks,                \
                                          &quillonShot_##name});                             \
  static void quillonShot_##name([[maybe_unused]] ::quillon::ui::shots::ShotContext& ctx)

// A shot in every look.
#define QUILLON_SHOT(name, size) \
  QUILLON_SHOT_LOOKS(name, size, ::quillon::ui::shots::allLooks())
