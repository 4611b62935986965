// Gallery entries of the shared controls, each in its states.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include "ui/anim/clock.h"
#include "ui/controls/controls.h"
#include "ui/controls/testers.h"
#include "ui/shots/shot_registry.h"
#include "ui/theme/frame_theme.h"

namespace quillon::ui::controls {
namespace {

// The form of the shot's look.
ControlForm lookForm(shots::ShotContext& ctx) { return Look::of(ctx.frame()).controlForm; }

// Three entries, so the valid indexes are 0 to 2. The dropdown and tile shots pass indexes into
// this list, so shortening it means changing those too.
std::vector<QString> options() {
  return {QStringLiteral("Linear"), QStringLiteral("Tactile switch"), QStringLiteral("Silent")};
}

QUILLON_SHOT(switches, QSize(300, 90)) {
  // The frame is passed as the Qt parent, which is why nothing here deletes the widgets.
  auto* off = new CustomSwitch(false, ctx.frame());
  off->move(16, 16);
  auto* on = new CustomSwitch(true, ctx.frame());
  on->move(110, 16);
  // On, like its neighbour, so the two differ only in being interactive.
  auto* deaf = new CustomSwitch(true, ctx.frame());
  deaf->setInteractive(false);
  deaf->move(204, 16);
  ctx.showMade();
}

QUILLON_SHOT(sliders, QSize(420, 260)) {
  // Left at the defaults for the flat form; every other form takes the values set on the second
  // style.
  RectSlider::Style sixty;
  RectSlider::Style tkl;
  tkl.trackHeight = 30;
  tkl.cornerRadius = 5;
  tkl.extensionEnd = 13;
  const bool isSixty = lookForm(ctx) == ControlForm::flat;
  auto* a = new RectSlider(1.2, 0.1, 4, isSixty ? sixty : tkl, ctx.frame());
  // 30 + 13 + 13 = 56: the track height plus the extension of 13 on both sides. The sliders below
  // use the same 56.
  a->setGeometry(20, 10, 380, 30 + 13 + 13);
  auto* min = new RectSlider(0, 0, 4, isSixty ? sixty : tkl, ctx.frame());
  min->setGeometry(20, 76, 180, 56);
  auto* max = new RectSlider(4, 0, 4, isSixty ? sixty : tkl, ctx.frame());
  max->setGeometry(220, 76, 180, 56);
  // Both ends of the range are 2, so its length is zero and a position computed as a share of it
  // would divide by zero; the value 1 also lies outside it.
  auto* zero = new RectSlider(1, 2, 2, isSixty ? sixty : tkl, ctx.frame());  // draws nothing
  zero->setGeometry(20, 140, 180, 56);
  auto* hue = new HueSlider(120, ctx.frame());
  hue->setGeometry(20, 210, 380, 24);
  ctx.showMade();
}

QUILLON_SHOT(dropdowns, QSize(520, 260)) {
  const ControlForm m = lookForm(ctx);
  DropdownField::Style s;
  auto* closed = new DropdownField(options(), 0, s, ctx.frame());
  auto* opened = new DropdownField(options(), 1, s, ctx.frame());
  // No index at all, unlike index 0, which is the first option.
  auto* loading = new DropdownField(options(), std::nullopt, s, ctx.frame());
  // The rounded form gets an explicit size of 220 by 37; the other forms are only moved and keep
  // the size they have.
  if (m == ControlForm::rounded) {
    closed->setGeometry(16, 16, 220, 37);
    opened->setGeometry(270, 16, 220, 37);
    loading->setGeometry(16, 120, 220, 37);
  } else {
    closed->move(16, 16);
    opened->move(270, 16);
    loading->move(16, 120);
  }
  ctx.showMade();
  // Captured before the list opens, since the same widgets serve both images.
  ctx.capture(QStringLiteral("closed"));
  opened->open();
  ctx.settle();
  ctx.capture(QStringLiteral("open"));
}

QUILLON_SHOT(menu, QSize(300, 200)) {
  MenuOptions o;
  // The last entry holds markup on purpose: the image shows whether the tags are drawn as typed.
  o.items = {QStringLiteral("Export profile"), QStringLiteral("Import profile"),
             QStringLiteral("<b>plain text</b>")};
  o.position = QPointF(20, 20);
  auto menu = showTransparentMenu(ctx.frame(), o, {});
  // A partial step catches the menu on its way; settling first would lose this state.
  ctx.advance(150);
  ctx.capture(QStringLiteral("unrolling"));
  ctx.settle();
  if (menu) {
    // The pointer moves to entry 1 and the press then lands on entry 0, with no move between and
    // no release after, so one image covers both states.
    const QPointF over = menu->itemRect(1).center();
    QMouseEvent move(QEvent::MouseMove, over, menu->mapToGlobal(over), Qt::NoButton, {}, {});
    QCoreApplication::sendEvent(menu, &move);
    const QPointF at = menu->itemRect(0).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, menu->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, {});
    QCoreApplication::sendEvent(menu, &press);
  }
  ctx.capture(QStringLiteral("pressed-hovered"));
}

QUILLON_SHOT(tiles, QSize(500, 200)) {
  auto* plain = new TileDropdown(QStringLiteral("Effect"), options(), 0, false, ctx.frame());
  plain->move(16, 16);
  // Index 2 is the last option, and the flag is the opposite of the one above.
  auto* lit = new TileDropdown(QStringLiteral("Speed"), options(), 2, true, ctx.frame());
  lit->move(260, 16);
  auto* tile = new OptionTile(QStringLiteral("Colour"), ctx.frame());
  tile->move(16, 70);
  auto* button = new PlainButton(QStringLiteral("Apply to selected keys"), ctx.frame());
  button->move(16, 130);
  ctx.showMade();
}

QUILLON_SHOT(number_field_and_tooltip, QSize(360, 200)) {
  auto* field = new NumberField(NumberRules(0, 4, 0.1), 1.2, QStringLiteral("mm"), ctx.frame());
  field->move(16, 16);
  auto* icon = new TooltipIcon(QStringLiteral("Rapid trigger resets the key as soon as it rises."), ctx.frame());
  icon->move(100, 150);
  ctx.showMade();
  ctx.capture(QStringLiteral("idle"));
  // The icon stands at (100, 150), so the local point (4, 4) is (104, 154) in the frame.
  QEnterEvent enter(QPointF(4, 4), QPointF(104, 154), QPointF(104, 154));
  QCoreApplication::sendEvent(icon, &enter);
  ctx.advance(250);
  ctx.capture(QStringLiteral("bubble"));
}

QUILLON_SHOT(rolling_text, QSize(300, 140)) {
  // The theme is read only when the form is not flat; the flat form takes opaque black.
  const Argb ink = lookForm(ctx) == ControlForm::flat ? Argb(0xFF000000) : tklTheme(ctx.frame()).textColor;
  const TextStyle s{FontFace::visby, 14, 500, 1.2, ink};
  auto* fits = new OverflowText(QStringLiteral("Short"), s, OverflowMethod::scroll, ctx.frame());
  fits->setGeometry(16, 10, 200, 20);
  auto* rolls = new OverflowText(QStringLiteral("A very long preset name that cannot fit"), s,
                                 OverflowMethod::scroll, ctx.frame());
  rolls->setGeometry(16, 40, 150, 20);
  auto* cut = new OverflowText(
      QStringLiteral("This explanation is far too long for the box and is cut after two lines"), s,
      OverflowMethod::ellipsis, ctx.frame());
  cut->setGeometry(16, 70, 200, 40);
  ctx.showMade();
  ctx.capture(QStringLiteral("start"));
  // Nothing but the clock changes between the two captures, so any difference between them comes
  // from the animation.
  ctx.advance(60000);
  ctx.capture(QStringLiteral("rolled"));
}

QUILLON_SHOT(key_capturer, QSize(420, 220)) {
  showKeyCapturer(ctx.frame(), QPointF(30, 30), {});
  ctx.settle();
  ctx.capture(QStringLiteral("start"));
  // Qt's native scan code is 57 + 8 = 65: the evdev code of the space key plus the offset of 8
  // used by X11 keycodes.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, 57 + 8, 0, 0, QStringLiteral(" "));
  // Sent to the frame, not to the capturer itself.
  QCoreApplication::sendEvent(ctx.frame(), &press);
  ctx.capture(QStringLiteral("space"));
}

QUILLON_SHOT(gamepad_tester_xinput, QSize(960, 480)) {
  std::vector<PadEvent> events = {{0, 0.6}, {1, 0.4}, {2, -1}, {3, -1}, {4, 0.75}, {5, 0.3},
                                  {7, 1}, {8, 1}, {14, 1}, {17, 1}, {11, 1}};
  // The position is shared state behind a reference. Each tester shot sets it before showing, so
  // neither depends on which ran first.
  keypadTesterPosition() = QPointF(20, 20);
  // The first call hands over the whole list and leaves the closure's own copy empty, so later
  // calls return no events and the values are not fed twice. The lambda must be mutable for that.
  showKeypadTester(ctx.frame(), false, {}, [events]() mutable { return std::exchange(events, {}); });
  ctx.advance(20);
  ctx.capture();
  closeKeypadTester();
}

QUILLON_SHOT(gamepad_tester_classic, QSize(860, 300)) {
  // 0xFFFFFFFE does not fit a signed 32-bit id, and brace initialisation refuses to narrow it, so
  // the id type must stay wide enough.
  std::vector<PadEvent> events = {{0x10000, -0.5}, {0x10001, 0.5}, {0x10004, 0.5}, {0x10008, -0.5},
                                  {0x10007, 1.0},  {0, 1},         {11, 1},        {0xFFFFFFFE, 1}};
  keypadTesterPosition() = QPointF(20, 20);
  showKeypadTester(ctx.frame(), true, {}, [events]() mutable { return std::exchange(events, {}); });
  ctx.advance(20);
  ctx.capture();
  // The tester was opened through a free function that leaves no handle here, so it is closed the
  // same way, after the capture.
  closeKeypadTester();
}

}  // namespace
}  // namespace quillon::ui::controls
