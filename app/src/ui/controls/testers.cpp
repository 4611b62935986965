/*
 * Draws and runs the gamepad tester, puts it in a movable window, and captures a key for a caller.
 * In the tester a timer polls for events, GamepadValues applies them, and the controls of the
 * changed slots repaint, reading the values back through their closures. A static slot holds the
 * open tester window with the answer still owed to its caller. The key capturer sets up a
 * backdrop, a panel and an application-wide event filter that share one state; OK, Cancel, a
 * release or wheel on the backdrop, or the end of the panel closes it.
 */
#include "ui/controls/testers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

#include "bridge/diagnostics.h"
#include "device/gamepad_poll.h"
#include "ui/anim/clock.h"
#include "ui/controls/control_rules.h"
#include "ui/overlay/overlay_host.h"
#include "ui/overlay/overlays.h"
#include "ui/texts.h"
#include "ui/theme/fonts.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/painting.h"

namespace quillon::ui::controls {

namespace {

constexpr uint32_t kBlue = 0xFF0080FF;
constexpr uint32_t kRed = 0xFFFF3E00;

// fromRgba keeps the alpha byte, which QColor's constructor from a QRgb ignores.
QColor c(uint32_t argb) { return QColor::fromRgba(argb); }

TextStyle bold(double size, uint32_t color) {
  return TextStyle{FontFace::visby, size, 700, 1.0, Argb(color)};
}

// A control that paints from a function.
class Painted : public QWidget {
 public:
  Painted(QSize size, std::function<void(QPainter&, QSize)> paint, QWidget* parent)
      : QWidget(parent), _paint(std::move(paint)) {
    setFixedSize(size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    _paint(p, size());
  }

 private:
  std::function<void(QPainter&, QSize)> _paint;
};

// A pressed badge turns from filled to outlined, and its label takes the badge's colour because
// the white text would have no ground. On a 24 x 24 badge the inset leaves 23 x 23, so a corner
// radius of 12 makes a circle.
void paintBadge(QPainter& p, QRectF r, const QString& label, uint32_t color, bool pressed) {
  p.setPen(pressed ? QPen(c(color), 1) : Qt::NoPen);
  p.setBrush(pressed ? QBrush(Qt::NoBrush) : QBrush(c(color)));
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  paintText(p, r, Qt::AlignCenter, label, bold(label.size() > 1 ? 11 : 14, pressed ? color : 0xFFFFFFFF));
}

}  // namespace

// Only the mode is captured, so the returned function can be kept as long as needed; each call
// gives the events of one poll, converted to the type GamepadValues takes.
GamepadPoll libraryGamepadPoll(bool classic) {
  return [classic] {
    std::vector<PadEvent> out;
    for (const model::GamepadEvent& e : model::pollGamepadEvents(classic)) {
      out.push_back({e.id, e.value});
    }
    return out;
  };
}

void paintJoystick(QPainter& p, QSizeF size, const JoystickState& stick, const QString& label) {
  const StickGeometry g = stickGeometry(size.width(), size.height(), stick.x, stick.y);
  const QPointF centre(size.width() / 2, size.height() / 2);
  // The circle and cross, inset by half the stroke so they stay inside the box.
  const double r = std::max(0.0, g.radius - 1);
  p.setPen(QPen(c(kBlue), 2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(centre, r, r);
  p.drawLine(centre - QPointF(r, 0), centre + QPointF(r, 0));
  p.drawLine(centre - QPointF(0, r), centre + QPointF(0, r));
  const QPointF knob = centre + QPointF(g.dx, g.dy);
  // A pen of width 0 is cosmetic: it stays one pixel wide under any scaling of the painter.
  p.setPen(stick.pressed ? QPen(c(kBlue), 0) : Qt::NoPen);
  p.setBrush(stick.pressed ? QColor(Qt::white) : c(kBlue));
  p.drawEllipse(knob, g.knobRadius, g.knobRadius);
  paintText(p, QRectF(knob - QPointF(20, 10), QSizeF(40, 20)), Qt::AlignCenter, label,
            TextStyle{FontFace::visby, 14, 500, 1.0, Argb(stick.pressed ? kBlue : 0xFFFFFFFF)});
}

GamepadTester::GamepadTester(bool classic, GamepadPoll poll, QWidget* parent)
    : QWidget(parent), _values(classic), _poll(poll ? std::move(poll) : libraryGamepadPoll(classic)) {
  // The controls are built before the timer starts, because tick() looks them up by slot.
  setAttribute(Qt::WA_StyledBackground);
  if (classic) {
    buildClassic();
  } else {
    buildXinput();
  }
  _timer = new UiTimer(this);
  _timer->setSingleShot(false);
  _timer->setBackground(true);
  connect(_timer, &UiTimer::timeout, this, &GamepadTester::tick);
  _timer->start(10);
}

void GamepadTester::tick() {
  for (const PadSlot& s : _values.apply(_poll())) {
    // update() only schedules a paint, so several changes to one control in a poll are drawn
    // together. A slot may have no control: classic axis 11 is stored but has no bar.
    if (QWidget* w = controlOf(s)) w->update();
  }
}

QWidget* GamepadTester::controlOf(const PadSlot& slot) const {
  // An index outside the list answers null; the classic tester, for one, leaves the list of
  // triggers empty.
  const auto at = [](const std::vector<QWidget*>& v, int i) -> QWidget* {
    return i >= 0 && i < static_cast<int>(v.size()) ? v[static_cast<size_t>(i)] : nullptr;
  };
  switch (slot.kind) {
    case PadSlot::Kind::leftStick: return _left;
    case PadSlot::Kind::rightStick: return _right;
    case PadSlot::Kind::trigger: return at(_triggers, slot.index);
    case PadSlot::Kind::button: return at(_buttons, slot.index);
    case PadSlot::Kind::axis: return at(_axes, slot.index);
  }
  return nullptr;
}

namespace {

// The closure refers to the tester's own values instead of copying them, so each paint shows the
// current state. The values must therefore live as long as the stick can paint; it is a child of
// the tester that holds them.
QWidget* makeStick(QWidget* parent, const GamepadValues& v, bool left, const QString& label) {
  return new Painted(QSize(150, 150), [&v, left, label](QPainter& p, QSize s) {
    paintJoystick(p, QSizeF(s), left ? v.leftStick() : v.rightStick(), label);
  }, parent);
}

QWidget* makeBar(QWidget* parent, std::function<double()> value, const QString& label) {
  return new Painted(QSize(220, 24), [value, label](QPainter& p, QSize) {
    paintBadge(p, QRectF(0, 0, 24, 24), label, kBlue, false);
    // The badge takes 24 and a gap 8, so the bar runs from 32 to 212 in a widget 220 wide.
    const QRectF box(32, 4.5, 180, 15);
    const double v = finiteOrZero(value());
    p.setPen(Qt::NoPen);
    // barFill gives a magnitude, so the sign shows in the colour alone: 0.5 and -0.5 both fill 90
    // from the left, one blue and one red.
    p.setBrush(c(v >= 0 ? kBlue : kRed));
    // Not limited to the box, as the tester shows raw values; the painter clips at the widget.
    p.drawRect(QRectF(box.left(), box.top(), barFill(v), box.height()));
    p.setPen(QPen(c(kBlue), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
  }, parent);
}

QWidget* makeButton(QWidget* parent, std::function<bool()> pressed, const QString& label, uint32_t color) {
  return new Painted(QSize(41, 36), [pressed, label, color](QPainter& p, QSize s) {
    paintBadge(p, QRectF((s.width() - 24) / 2.0, 6, 24, 24), label, color, pressed());
  }, parent);
}

}  // namespace

void GamepadTester::buildXinput() {
  setFixedSize(600, 193);
  _left = makeStick(this, _values, true, QStringLiteral("L"));
  _right = makeStick(this, _values, false, QStringLiteral("R"));
  _left->move(20, 21);
  _right->move(180, 21);
  for (int i = 0; i < 2; ++i) {
    auto* bar = makeBar(this, [this, i] { return _values.trigger(i); },
                        i == 0 ? QStringLiteral("LT") : QStringLiteral("RT"));
    bar->move(350, 30 + i * 30);
    _triggers.push_back(bar);
  }
  // The list is indexed by button number, as controlOf() needs, while the loop below goes by place
  // on the screen; it is sized first so that entries can be set out of order.
  _buttons.assign(12, nullptr);
  const auto& order = xinputButtonOrder();
  for (size_t k = 0; k < order.size(); ++k) {
    const int b = order[k];
    const PadButtonLook& look = xinputButtons()[static_cast<size_t>(b)];
    auto* w = makeButton(this, [this, b] { return _values.button(b); }, look.label, look.color);
    // Two rows of six: place 2 holds button 4 at (427, 96), and place 6 starts the second row with
    // button 10 at (345, 134).
    w->move(345 + static_cast<int>(k % 6) * 41, 96 + static_cast<int>(k / 6) * 38);
    _buttons[static_cast<size_t>(b)] = w;
  }
}

void GamepadTester::buildClassic() {
  setFixedSize(780, 210);
  _left = makeStick(this, _values, true, QStringLiteral("L"));
  _right = makeStick(this, _values, false, QStringLiteral("R"));
  _left->move(10, 4);
  _right->move(170, 4);
  // Axes without a bar keep their null entry, so that a slot's index still finds the right bar.
  _axes.assign(12, nullptr);
  int k = 0;
  for (const auto& [axis, label] : classicAxisBars()) {
    const int a = axis;
    auto* bar = makeBar(this, [this, a] { return _values.axis(a); }, QString::fromLatin1(label));
    // The bars fill two columns row by row: the fourth, axis 9, has k = 3 and stands at (550, 44).
    bar->move(330 + (k % 2) * 220, 10 + (k / 2) * 34);
    _axes[static_cast<size_t>(a)] = bar;
    ++k;
  }
  for (int b = 0; b < 16; ++b) {
    auto* w = makeButton(this, [this, b] { return _values.button(b); }, classicButtonLabel(b), kBlue);
    w->move(14 + b * 41, 166);
    // Added in number order, so the place in the list is the button's number.
    _buttons.push_back(w);
  }
}

// --- keypad tester window

namespace {

struct TesterSlot {
  // Becomes null by itself when the window is destroyed by its parent.
  QPointer<OverlayEntry> entry;
  // The answer still owed; it is emptied before it is called, so that it cannot be given twice.
  std::function<void(bool)> closed;
};
TesterSlot& testerSlot() {
  static TesterSlot slot;
  return slot;
}

class TesterWindow : public OverlayEntry {
 public:
  TesterWindow(bool classic, GamepadPoll poll) {
    setFillsWindow(false);
    const QSize size = classic ? QSize(800, 250) : QSize(620, 230);
    client::Line() << "width " << size.width();
    setFixedSize(size);
    move(keypadTesterPosition().toPoint());
    auto* tester = new GamepadTester(classic, std::move(poll), this);
    tester->setObjectName(QStringLiteral("gamepadTester"));
    // Centres the tester in the area below the 35-high title bar: the classic one, 780 x 210 in
    // 800 x 250, goes to (10, 37).
    tester->move((size.width() - tester->width()) / 2, 35 + (size.height() - 35 - tester->height()) / 2);
    _close = new QPushButton(this);
    _close->setObjectName(QStringLiteral("keypadTesterClose"));
    _close->setFixedSize(18, 18);
    _close->move(static_cast<int>(size.width() - 23.25 - 18), 9);
    _close->setCursor(Qt::PointingHandCursor);
    _close->setIcon(QIcon(iconPixmap(QStringLiteral("close"), QSize(14, 14), c(kBlue), 2)));
    _close->setIconSize(QSize(14, 14));
    _close->setStyleSheet(QStringLiteral("QPushButton { background: white; border: none; border-radius: 9px; }"));
  }
  QPushButton* closeButton() const { return _close; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.fillRect(QRect(0, 0, width(), 35), c(kBlue));
    p.setPen(QPen(c(kBlue), 1));
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }
  // The window takes every press on it; one on its title bar moves it.
  bool takesPress(const QMouseEvent&) const override { return true; }
  void pressed(QMouseEvent& e) override {
    // Global coordinates are used because the window moves under the pointer, which would shift
    // local ones during the drag.
    if (e.position().y() < 35) _dragFrom = e.globalPosition();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!_dragFrom) return;
    // The position keeps its fractions and is rounded only for move(), so that rounding does not
    // add up over a drag. It outlives the window, and the next tester opens where this one was
    // left.
    keypadTesterPosition() += e->globalPosition() - *_dragFrom;
    _dragFrom = e->globalPosition();
    move(keypadTesterPosition().toPoint());
  }
  void released(QMouseEvent&) override { _dragFrom.reset(); }

 private:
  QPushButton* _close;
  std::optional<QPointF> _dragFrom;
};

// Takes the open tester away; its pending answer gets "closed" (false) or byButton.
void endTester(bool byButton) {
  TesterSlot& slot = testerSlot();
  // The callback and the entry both leave the slot before anything is run. Otherwise the destroyed
  // handler could answer false ahead of byButton, and a callback that opens a new tester would
  // find the old state in its way.
  auto closed = std::exchange(slot.closed, nullptr);
  if (auto entry = std::exchange(slot.entry, nullptr)) entry->remove();
  if (closed) closed(byButton);
}

}  // namespace

// Returned by reference, since the drag writes to it; it starts at (300, 200) and lasts for the
// run of the application.
QPointF& keypadTesterPosition() {
  static QPointF position(300, 200);
  return position;
}

QWidget* keypadTesterWindow() { return testerSlot().entry.data(); }

void showKeypadTester(QWidget* context, bool classic, std::function<void(bool)> closed, GamepadPoll poll) {
  // An open tester is ended first and its caller gets false, even when the new one then finds no
  // host.
  endTester(false);
  OverlayHost* host = context ? OverlayHost::of(context) : nullptr;
  if (!host) {
    if (closed) closed(false);
    return;
  }
  auto* window = new TesterWindow(classic, std::move(poll));
  window->setObjectName(QStringLiteral("keypadTester"));
  TesterSlot& slot = testerSlot();
  slot.entry = window;
  slot.closed = std::move(closed);
  QObject::connect(window->closeButton(), &QPushButton::clicked, window, [] { endTester(true); });
  // The window going with its main window also answers "closed".
  QObject::connect(window, &QObject::destroyed, [window] {
    // A QPointer to the window already reads null when this signal comes. If the slot holds
    // another window, that one has replaced this one, and its pending answer must stay.
    if (testerSlot().entry == nullptr || testerSlot().entry.data() == window) {
      if (auto fn = std::exchange(testerSlot().closed, nullptr)) fn(false);
    }
  });
  host->insert(window);
  host->setNamed(QString::fromLatin1(kKeypadTesterEntry), window);
  window->move(keypadTesterPosition().toPoint());
}

void closeKeypadTester() { endTester(false); }

// --- key capturer

bool KeyCapture::press(uint32_t nativeScanCode, bool autoRepeat) {
  // Repeats of a held key are taken as well, but leave the value alone.
  if (autoRepeat) return true;
  // A key without a known usage keeps the value captured before it.
  if (const auto usage = usageOfNativeScanCode(nativeScanCode)) _value = *usage;
  return true;
}

QString KeyCapture::shown() const { return usageName(_value).value_or(QStringLiteral("Press a key")); }

namespace {

class CapturerPanel : public OverlayEntry {
 public:
  explicit CapturerPanel(std::shared_ptr<KeyCapture> capture) : _capture(std::move(capture)) {
    setFillsWindow(false);
    setFixedSize(360, 160);
    auto* column = new QVBoxLayout(this);
    // The top margin clears the title bar, and the stretch pushes the buttons to the bottom, below
    // the field that paintEvent draws from y = 47 to 82.
    column->setContentsMargins(20, 35 + 18, 20, 14);
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("capturerOk"));
    cancel = new QPushButton(texts()->cancel(), this);
    cancel->setObjectName(QStringLiteral("capturerCancel"));
    for (QPushButton* b : {ok, cancel}) {
      b->setFont(fontFor(FontFace::visby, 14, 600));
      b->setCursor(Qt::PointingHandCursor);
      // A click on a button leaves the keyboard focus where it was.
      b->setFocusPolicy(Qt::NoFocus);
      b->setStyleSheet(QStringLiteral(
          "QPushButton { background: #0080FF; color: white; border: none; border-radius: 4px;"
          " min-width: 96px; min-height: 28px; }"));
      buttons->addStretch(1);
      buttons->addWidget(b);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
  }
  QPushButton* ok;
  QPushButton* cancel;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.fillRect(QRect(0, 0, 360, 35), c(kBlue));
    p.setPen(QPen(c(kBlue), 1));
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    const QRectF field(20, 35 + 12, 320, 35);
    p.drawRect(field.adjusted(0.5, 0.5, -0.5, -0.5));
    paintText(p, field, Qt::AlignCenter, _capture->shown(),
              TextStyle{FontFace::visby, 16, 500, 1.0, Argb(0xFF000000)});
  }

 private:
  std::shared_ptr<KeyCapture> _capture;
};

// Takes key presses application-wide while the capturer is open.
class KeyTap : public QObject {
 public:
  KeyTap(std::shared_ptr<KeyCapture> capture, QWidget* panel)
      : QObject(panel), _capture(std::move(capture)), _panel(panel) {
    // A filter on the application sees an event before the object it is meant for.
    qApp->installEventFilter(this);
  }
  ~KeyTap() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      _capture->press(k->nativeScanCode(), k->isAutoRepeat());
      if (_panel) _panel->update();
      // The focused widget gets no key press while the tap lives, so Escape and Enter are captured
      // like other keys and do not close the panel.
      return true;
    }
    if (e->type() == QEvent::ShortcutOverride) {
      // Accepting the override tells Qt not to run a shortcut for the key, which then arrives as
      // an ordinary key press.
      e->accept();
      return true;
    }
    return false;
  }

 private:
  std::shared_ptr<KeyCapture> _capture;
  QPointer<QWidget> _panel;
};

}  // namespace

void showKeyCapturer(QWidget* context, QPointF windowPosition,
                     std::function<void(std::optional<uint32_t>)> done, uint32_t startUsage) {
  OverlayHost* host = context ? OverlayHost::of(context) : nullptr;
  if (!host) {
    if (done) done(std::nullopt);
    return;
  }
  // Shared by the closures below. The pointers are weak because the widgets and the tap can be
  // destroyed from elsewhere while a closure still holds this state.
  struct Open {
    OnceResult<uint32_t> result;
    QPointer<OverlayEntry> backdrop, panel;
    QPointer<QObject> tap;
  };
  auto open = std::make_shared<Open>(Open{OnceResult<uint32_t>(std::move(done)), {}, {}, {}});
  // One capture serves the tap that writes it, the panel that shows it and the OK button that
  // reads it.
  auto capture = std::make_shared<KeyCapture>(startUsage);
  auto finish = [open](std::optional<uint32_t> value) {
    // The first ending counts; a later one, such as a wheel turn on the backdrop after OK, returns
    // here.
    if (open->result.isCompleted()) return;
    // The keys typed from now on are the window's again, before the panel is gone for good.
    delete open->tap.data();
    if (open->backdrop) open->backdrop->remove();
    if (open->panel) open->panel->remove();
    open->result.complete(value);
  };
  auto* backdrop = new PassThroughBackdrop([finish](const BackdropEvent& e) {
    // A press alone does not end the capture; the release after it does.
    if (e.kind == BackdropEvent::Kind::release || e.kind == BackdropEvent::Kind::wheel) finish(std::nullopt);
  });
  backdrop->setObjectName(QStringLiteral("capturerBackdrop"));
  open->backdrop = backdrop;
  host->insert(backdrop);
  auto* panel = new CapturerPanel(capture);
  panel->setObjectName(QStringLiteral("keyCapturer"));
  open->panel = panel;
  open->tap = new KeyTap(capture, panel);
  // The value is read at the click, so the last key captured counts.
  QObject::connect(panel->ok, &QPushButton::clicked, panel, [finish, capture] { finish(capture->value()); });
  QObject::connect(panel->cancel, &QPushButton::clicked, panel, [finish] { finish(std::nullopt); });
  // When the panel goes without a button, for instance with its window, the caller still gets an
  // answer: none.
  QObject::connect(panel, &QObject::destroyed, [open] { open->result.complete(std::nullopt); });
  host->insert(panel);
  panel->move(windowPosition.toPoint());
}

}  // namespace quillon::ui::controls
