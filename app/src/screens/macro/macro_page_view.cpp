#include "screens/macro/macro_page_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

#include "device/continuation.h"
#include "device/shown_name.h"
#include "logic/script/macro_bridge.h"
#include "ui/controls/repeat_press.h"
#include "ui/controls/testers.h"
#include "ui/overlay/confirm_prompt.h"
#include "ui/overlay/file_dialogs.h"
#include "ui/overlay/overlays.h"
#include "ui/overlay/loading_overlay.h"
#include "ui/texts.h"
#include "ui/theme/frame_theme.h"
#include "ui/theme/look_style.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/painting.h"

namespace quillon::screens::macro {

using l10n::TextKey;
using ui::Look;

namespace {

// The narrowest the editor gives way to: its step rows and its buttons still fit.
constexpr int kMinEditorWidth = 480;

QString textOf(TextKey key) { return ui::texts()->text(key); }

// A text on a Qt button as it stands: an "&" in it is a character, never a shortcut mark.
QString withoutMnemonic(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

QString buttonStyle(const Look& look, QColor fill) {
  return QStringLiteral(
             "QPushButton{background:%1;color:%2;border:1px solid "
             "%3;border-radius:%4px;font-weight:700;"
             "font-size:12px;}QPushButton:disabled{background:%5;color:%6;}")
      .arg(fill.name(QColor::HexArgb), look.text.name(), look.tileBorder.name(QColor::HexArgb))
      .arg(look.macros.radius)
      .arg(look.disabledFill.name(QColor::HexArgb), look.disabledText.name(QColor::HexArgb));
}

// The room a button's caption has: its width less the margins and the icon, and its height
// (the lines' leading may reach over the one-pixel border, their letters do not).
QSizeF captionRoom(const QPushButton* b) {
  const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
  return {static_cast<double>(b->width() - 10 - icon), static_cast<double>(b->height())};
}

// The point to open a popup at: the middle of the window, moved as the popups
// are.
QPointF popupAt(const QWidget* w) {
  const QWidget* top = w->window();
  return {top->width() / 2.0 - 180, top->height() / 2.0 - 70};
}

// The macro list's scroll box in the list panel: under the buttons, above the failure text and
// the options.
QRect listBox(int panelWidth) { return {20, 99, panelWidth - 40, 335}; }

// Keeps a widget as wide as the viewport it scrolls in, from the viewport's first layout on (a
// widget sized before that takes the viewport's size before layout, about 100 pixels).
class ViewportWidth : public QObject {
 public:
  explicit ViewportWidth(QWidget* scrolled) : QObject(scrolled), _scrolled(scrolled) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize && watched == _scrolled->parentWidget()) {
      _scrolled->resize(_scrolled->parentWidget()->width(), _scrolled->height());
    }
    return false;
  }

 private:
  QWidget* _scrolled;
};

// A scroll box without a frame or a fill of its own, as wide as its viewport.
QScrollArea* scrollBox(QWidget* parent, QWidget* content) {
  auto* box = new QScrollArea(parent);
  box->setFrameShape(QFrame::NoFrame);
  box->setWidgetResizable(false);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box->viewport()->setAutoFillBackground(false);
  box->setWidget(content);
  content->setAutoFillBackground(false);
  box->viewport()->installEventFilter(new ViewportWidth(content));
  return box;
}

// The record button's mark: a dot, or a square while recording.
QIcon recordMark(const QColor& colour, bool recording, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  if (recording) {
    p.drawRoundedRect(QRectF(2, 2, size - 4, size - 4), 3, 3);
  } else {
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
  }
  return QIcon(pixmap);
}

// Whether w is on the screen: it and every widget it stands in are visible, through the graphics
// views that show the TKL canvas. (While a widget is hidden its children are told one after the
// other, so a child still counts as visible while its parent's hide is under way.)
bool shownOnScreen(const QWidget* w) {
  while (w) {
    if (!w->isVisible()) return false;
    if (const QGraphicsProxyWidget* proxy = w->graphicsProxyWidget()) {
      if (!proxy->isVisible() || !proxy->scene()) return false;
      const auto views = proxy->scene()->views();
      return std::any_of(views.begin(), views.end(), [](const QGraphicsView* v) { return shownOnScreen(v); });
    }
    w = w->parentWidget();
  }
  return true;
}

// The recorded steps are shown at most once a frame, however fast the input comes.
constexpr int kFrameMs = 16;

}  // namespace

// --- what a recording watches of the application's input

RecordingInput::RecordingInput(QWidget* page, std::function<void()> left)
    : QObject(page), _page(page), _left(std::move(left)) {}

bool RecordingInput::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      // Each widget a press goes through sees it; one handed on by a graphics proxy may come
      // without the platform's time.
      const auto* m = static_cast<const QMouseEvent*>(event);
      if (m->button() == Qt::LeftButton && m->timestamp() != 0) {
        _click.pressed(script::captureTimeOfStamp(m->timestamp()));
      }
      return false;
    }
    case QEvent::MouseButtonRelease:
      // The click is under way until its release has been handled: the frames change pages
      // while they handle it.
      if (static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton && _click.endsAt()) {
        QTimer::singleShot(0, this, [this, release = _click.released()] { _click.passed(release); });
      }
      return false;
    case QEvent::Hide:
      if (!event->spontaneous() && watched->isWidgetType() && !shownOnScreen(_page) && _left) _left();
      return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
      break;
    default:
      return false;
  }
  if (!watched->isWidgetType()) return false;
  auto* w = static_cast<QWidget*>(watched);
  if (w != _page && !_page->isAncestorOf(w)) return false;
  event->accept();  // a shortcut override taken: no shortcut fires either
  return true;
}

// --- number field

MacroNumberField::MacroNumberField(macros::Bounds bounds, QWidget* parent)
    : QLineEdit(parent), _bounds(bounds) {
  setAlignment(Qt::AlignCenter);
  _filter = ui::controls::EditFilter::taking(
      this, [bounds](const QString& text) { return pages::takesNumberEdit(text, bounds); });
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
    const auto n = pages::enteredNumber(text, _bounds);
    if (!n || !onNumber) return;
    _value = *n;
    onNumber(*n);
  });
  // Left empty (or at a lone "-"), the field shows its value again.
  ui::controls::onEntryEnded(this, [this] {
    if (auto shown = pages::textOnLeaving(text(), _bounds, _value)) _filter->show(*shown);
  });
}

void MacroNumberField::setNumber(int64_t value) {
  _value = value;
  const QString shown = QString::number(value);
  if (!hasFocus() || text() != shown) _filter->show(shown);
  setReadOnly(!onNumber);
}

// --- step list

StepList::StepList(macros::StepEditor& editor, QWidget* parent) : PointerControl(parent), _editor(editor) {
  ui::repaintOnThemeChange(this);
}

void StepList::refresh() {
  const size_t n = _editor.macro() ? _editor.macro()->instrs.size() : 0;
  const int row = Look::of(this).macros.stepRow;
  resize(parentWidget() ? parentWidget()->width() : width(), std::max<int>(static_cast<int>(n) * row, 1));
  update();
}

QRect StepList::rowRect(size_t index) const {
  const int row = Look::of(this).macros.stepRow;
  return {0, static_cast<int>(index) * row, width(), row - (row > 40 ? 8 : 0)};
}

QRect StepList::handleRect(size_t index) const {
  const QRect r = rowRect(index);
  return {r.left(), r.top() + (r.height() - 35) / 2, 35, 35};
}

QRect StepList::deleteRect(size_t index) const {
  const QRect r = rowRect(index);
  return {r.right() - 8 - 24, r.top() + (r.height() - 24) / 2, 24, 24};
}

std::optional<size_t> StepList::rowAt(QPoint p) const {
  const int row = Look::of(this).macros.stepRow;
  if (!_editor.macro() || p.y() < 0) return std::nullopt;
  const auto i = static_cast<size_t>(p.y() / row);
  if (i >= _editor.macro()->instrs.size()) return std::nullopt;
  return i;
}

void StepList::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& look = Look::of(this);
  const auto& m = look.macros;
  if (!_editor.macro()) return;
  const auto& steps = _editor.macro()->instrs;
  const ui::TextStyle text = look.style(12, 600, look.text);
  for (size_t i = 0; i < steps.size(); ++i) {
    const QRect r = rowRect(i);
    const bool sel = _editor.selected() == i;
    p.setPen(sel && m.selectedStepOutline ? QPen(*m.selectedStepOutline, 2) : QPen(Qt::NoPen));
    p.setBrush(sel ? m.selectedStepFill : m.stepFill);
    p.drawRoundedRect(sel && m.selectedStepOutline ? QRectF(r).adjusted(1, 1, -1, -1) : QRectF(r), m.radius * 0.7,
                      m.radius * 0.7);
    p.setPen(Qt::NoPen);
    // The handle: three bars.
    const QRect h = handleRect(i);
    p.setBrush(m.handle);
    for (int b = 0; b < 3; ++b) p.drawRect(h.left() + 10, h.top() + 11 + b * 6, 15, 2);
    int x = h.right() + 6;
    const auto state = macros::stateOf(steps[i]);
    const QRectF cell(x, r.top() + (r.height() - 24) / 2.0, 24, 24);
    if (state) {
      const QColor c = *state == script::MacroKeyState::pressed    ? m.pressed
                       : *state == script::MacroKeyState::released ? m.released
                                                                   : m.pressedAndReleased;
      QColor pale = c;
      pale.setAlpha(0x33);
      p.setBrush(pale);
      p.drawEllipse(cell);
      const QString arrow = *state == script::MacroKeyState::pressed    ? QStringLiteral("\u2193")
                            : *state == script::MacroKeyState::released ? QStringLiteral("\u2191")
                                                                        : QStringLiteral("\u21C5");
      ui::paintText(p, cell, Qt::AlignCenter, arrow, look.style(14, 700, c));
    }
    x += 24;
    const bool keyStep = std::holds_alternative<script::MacroKeyboardInstr>(steps[i]);
    const bool delayStep = std::holds_alternative<script::MacroDelayInstr>(steps[i]);
    if (!delayStep) {
      ui::paintText(p, QRectF(x, cell.top(), 24, 24), Qt::AlignCenter,
                    keyStep ? QStringLiteral("\u2328") : QStringLiteral("\u25CE"),
                    look.style(14, 600, m.kindIcon));
    }
    x += 24;
    ui::paintText(p, QRectF(x + 4, r.top(), 156, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                  QString::fromStdString(script::toString(steps[i])), text);
    x += 160;
    QColor pale = m.clock;
    pale.setAlpha(0x33);
    p.setBrush(pale);
    p.drawEllipse(QRectF(x, cell.top(), 24, 24));
    p.setPen(QPen(m.clock, 1.6));
    p.setBrush(Qt::NoBrush);
    const QPointF c(x + 12, cell.top() + 12);
    p.drawEllipse(c, 6, 6);
    p.drawLine(c, c + QPointF(0, -4));
    p.drawLine(c, c + QPointF(3, 0));
    p.setPen(Qt::NoPen);
    x += 24;
    const int64_t delay = script::delayOf(steps[i]);
    if (delay != 0) {
      ui::paintText(p, QRectF(x + 4, r.top(), 96, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                    QString::number(delay) + QStringLiteral(" ms"), text);
    }
    const QRect d = deleteRect(i);
    p.setPen(QPen(m.handle, 2));
    p.drawLine(d.topLeft() + QPoint(6, 6), d.bottomRight() - QPoint(6, 6));
    p.drawLine(d.topRight() + QPoint(-6, 6), d.bottomLeft() + QPoint(6, -6));
    p.setPen(Qt::NoPen);
  }
  if (_dragFrom) {
    p.setPen(QPen(look.accent, 2));
    const int row = m.stepRow;
    const int to = std::clamp((_dragY + row / 2) / row, 0, static_cast<int>(steps.size()));
    p.drawLine(0, to * row, width(), to * row);
  }
}

bool StepList::takesPress(const QMouseEvent& e) const {
  return e.button() == Qt::LeftButton && rowAt(e.position().toPoint()).has_value();
}

void StepList::pressed(QMouseEvent& e) {
  const QPoint at = e.position().toPoint();
  const auto i = rowAt(at);
  if (!i) return;
  // The close mark removes one step for a double click too: the step that moved up into the
  // place of the removed one stays, and no editing starts on it.
  if (deleteRect(*i).contains(at)) {
    if (ui::controls::repeatPresses().takes(ui::controls::pressOf(e)) && _editor.remove(*i)) Q_EMIT changed();
    return;
  }
  // A double click edits the step (a keyboard step takes a new key) once its button is
  // released: the release would close a popup opened now.
  if (e.type() == QEvent::MouseButtonDblClick) {
    _editOnRelease = i;
    return;
  }
  if (handleRect(*i).contains(at)) {
    _dragFrom = i;
    _dragY = at.y();
  }
  _editor.select(i);
  Q_EMIT selected();
}

void StepList::mouseMoveEvent(QMouseEvent* e) {
  if (!_dragFrom) return;
  _dragY = e->position().toPoint().y();
  update();
}

void StepList::released(QMouseEvent& e) {
  if (const auto edit = std::exchange(_editOnRelease, std::nullopt)) {
    if (rowAt(e.position().toPoint()) == edit) Q_EMIT edited(*edit);
    return;
  }
  if (!_dragFrom) return;
  const int row = Look::of(this).macros.stepRow;
  const size_t n = _editor.macro() ? _editor.macro()->instrs.size() : 0;
  const int to = std::clamp((e.position().toPoint().y() + row / 2) / row, 0, static_cast<int>(n));
  const size_t from = *_dragFrom;
  _dragFrom.reset();
  if (_editor.move(from, static_cast<size_t>(to))) Q_EMIT changed();
  update();
}

void PanelSurface::pressed(QMouseEvent& e) {
  if (onPress) onPress(e.position().toPoint());
}

void PanelSurface::released(QMouseEvent& e) {
  if (onRelease && releasedInside(e)) onRelease(e.position().toPoint());
}

// --- file dialogs

namespace {

client::Future<std::optional<std::string>> chooseFile(QWidget* from, const ui::FileDialogRequest& request) {
  client::Promise<std::optional<std::string>> promise;
  auto future = promise.future();
  ui::openFileDialog(from, request, [promise](std::optional<QString> file) mutable {
    promise.setValue(file ? std::optional<std::string>(file->toStdString()) : std::nullopt);
  });
  return future;
}

}  // namespace

client::Future<std::optional<std::string>> QtMacroFileDialogs::chooseImport() {
  ui::FileDialogRequest request;
  request.filter = QStringLiteral("Macro (*.macro)");
  return chooseFile(_parent, request);
}

client::Future<std::optional<std::string>> QtMacroFileDialogs::chooseExport(std::string suggestedName) {
  ui::FileDialogRequest request;
  request.mode = ui::FileDialogRequest::Mode::save;
  request.filter = QStringLiteral("Macro (*.macro)");
  request.selectFile = QString::fromStdString(suggestedName);
  return chooseFile(_parent, request);
}

// --- the page

MacroPage::MacroPage(const PageEnv& env, QWidget* parent)
    : QWidget(parent), _env(env), _editor(env.options.macros.insertWhileRecording) {
  _logic = macros::MacroPageLogic::create(env.model, env.options.macros, {}, env.options.reads,
                                          env.work ? env.work->macros : nullptr);
  _logic->setContext(env.context);
  _logic->setDialogs(std::make_shared<QtMacroFileDialogs>(this));
  _logic->setTexts([](TextKey key) { return textOf(key).toStdString(); });
  // The page shows no loading overlay; its failure line is painted in the list panel.
  _binding.bind(this, _logic,
                {.changed = [this] { refresh(); },
                 .failureChanged = [this](const QString&) { refresh(); },
                 .overlay = false});
  build();
  // The recorder records what the boxes show.
  setBoxes(boxesNow());
  // The buttons' style sheets, the options' palettes and the fields' styles are made from the
  // look in refresh(): it runs again at each change of the look.
  ui::followLook(this, "macroPage", [this](const Look&) {
    refresh();
    update();
  });
  setFollowsLanguage(this);
  model::detach(_logic->load(), "Macro load");
}

MacroPage::~MacroPage() {
  // A recording under way ends as the record button ends it: what it recorded stays in the
  // macro, which the frame keeps (PageEnv::work) until the user saves or discards it.
  if (recording()) stopRecording(leavingPress());
  _binding.dispose();
}

void MacroPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The texts are made again in place: a recording, the steps, the selections and the scroll
  // positions stay as they are.
  if (event->type() != QEvent::LanguageChange || _buttons.empty()) return;
  refresh();
  relayout();
  update();
}

QString MacroPage::failureText() const {
  if (!_recordError.isEmpty()) return _recordError;
  return _binding.failureText();
}

QPushButton* MacroPage::button(const char* name) const {
  const auto it = _buttons.find(name);
  return it == _buttons.end() ? nullptr : it->second;
}

void MacroPage::build() {
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(false);
  _scroll->viewport()->setAutoFillBackground(false);
  _content = new QWidget;
  _scroll->setWidget(_content);
  _content->setAutoFillBackground(false);
  _list = new PanelSurface(_content);
  _editorPanel = new QWidget(_content);
  _instr = new QWidget(_content);
  for (QWidget* w : {static_cast<QWidget*>(_list), _editorPanel, _instr}) w->installEventFilter(this);
  // The rows scroll in a box of their own: every macro can be reached, and a row takes the
  // pointer only where it is shown.
  _rows = new PanelSurface;
  _listScroll = scrollBox(_list, _rows);
  _rows->installEventFilter(this);
  _rows->onPress = [this](QPoint at) {
    for (size_t i = 0; i < _logic->macros().size(); ++i) {
      if (!renameRect(i).contains(at) && macroRowRect(i).contains(at)) {
        _logic->select(_logic->macros()[i]);
        return;
      }
    }
  };
  // The rename popup opens on the release: it then takes the next press.
  _rows->onRelease = [this](QPoint at) {
    for (size_t i = 0; i < _logic->macros().size(); ++i) {
      if (renameRect(i).contains(at)) renameRow(i);
    }
  };

  const auto makeButton = [this](const char* name, QWidget* parent, std::function<void()> action,
                                  bool deletes = false) {
    auto* b = new QPushButton(parent);
    b->setCursor(Qt::PointingHandCursor);
    // The page's buttons act on the pointer only: a button that kept the focus of its click
    // would take a later Space (a stopped recording started anew, which empties the macro; a
    // second Delete All).
    b->setFocusPolicy(Qt::NoFocus);
    // One that deletes acts once for a double click (the next macro or steps stay).
    if (deletes) {
      ui::controls::connectOncePerDoubleClick(b, this, std::move(action));
    } else {
      connect(b, &QPushButton::clicked, this, std::move(action));
    }
    _buttons[name] = b;
    return b;
  };
  // The list's buttons.
  makeButton("add", _list, [this] { model::detach(_logic->add(), "Macro add"); });
  makeButton("delete", _list, [this] { deleteSelected(); }, true);
  // The options.
  for (int i = 0; i < 3; ++i) {
    _boxes[i] = new QCheckBox(_list);
    connect(_boxes[i], &QCheckBox::clicked, this, [this, i](bool on) {
      macros::MouseBoxes b = boxesNow();
      if (i == 0) b.setButtons(on);
      if (i == 1) b.setPosition(on);
      if (i == 2) b.setPositionWithButton(on);
      setBoxes(b);
      refresh();
    });
  }
  const int values[5] = {0, 1, 1, 0, -1};
  for (int i = 0; i < 5; ++i) {
    _radios[i] = new QRadioButton(_list);
    _radios[i]->setAutoExclusive(false);
    connect(_radios[i], &QRadioButton::clicked, this, [this, i, v = values[i]] {
      if (i < 2) {
        macros::chooseDelay(v);
      } else if (_logic->selected()) {
        _logic->selected()->loop = v;
      }
      refresh();
    });
  }
  _fixedDelay = new MacroNumberField(macros::kDelayBounds, _list);
  _count = new MacroNumberField(macros::kCountBounds, _list);
  _count->onNumber = [this](int64_t n) {
    if (_logic->selected()) _logic->selected()->loop = static_cast<int>(n);
  };

  // The editor's buttons and step list.
  // A press on the record button ends a recording there and then (its click then starts
  // nothing): no more of that click reaches the macro.
  makeButton("record", _editorPanel, [this] {
    if (!std::exchange(_stopClick, false)) toggleRecording();
  });
  button("record")->installEventFilter(this);
  makeButton("addDelay", _editorPanel, [this] { insert(script::MacroDelayInstr{macros::kAddedDelay}); });
  makeButton(
      "deleteAll", _editorPanel,
      [this] {
        // Whenever a macro is shown: a recording goes on into the emptied macro.
        if (!_editor.macro()) return;
        _editor.clearSteps();
        refresh();
      },
      true);
  makeButton("import", _editorPanel, [this] { model::detach(_logic->importFile(), "Macro import"); });
  makeButton("export", _editorPanel, [this] { model::detach(_logic->exportSelected(), "Macro export"); });
  makeButton("save", _editorPanel, [this] {
    if (_logic->selected()) model::detach(_logic->save(_logic->selected()), "Macro save");
  });
  _steps = new StepList(_editor);
  _stepScroll = scrollBox(_editorPanel, _steps);
  connect(_steps, &StepList::selected, this, [this] { refresh(); });
  connect(_steps, &StepList::changed, this, [this] { refresh(); });
  connect(_steps, &StepList::edited, this, [this](size_t i) { editKey(i); }, Qt::QueuedConnection);

  // The instruction editor.
  makeButton("keyStroke", _instr, [this] {
    ui::controls::showKeyCapturer(this, popupAt(this),
                                  model::bound(this, [this](std::optional<uint32_t> usage) {
                                    if (usage) insert(macros::keyStrokeStep(*usage));
                                  }));
  });
  makeButton("scrollClick", _instr, [this] { insert(macros::mouseButtonStep(4)); });
  makeButton("leftButton", _instr, [this] { insert(macros::mouseButtonStep(1)); });
  makeButton("scrollUp", _instr, [this] { insert(macros::wheelStep(1)); });
  makeButton("rightButton", _instr, [this] { insert(macros::mouseButtonStep(2)); });
  makeButton("scrollDown", _instr, [this] { insert(macros::wheelStep(-1)); });
  makeButton("forwardButton", _instr, [this] { insert(macros::mouseButtonStep(8)); });
  makeButton("backwardButton", _instr, [this] { insert(macros::mouseButtonStep(16)); });
  makeButton("mousePos", _instr, [this] { insert(macros::moveStep(_x, _y)); });
  _insertX = new MacroNumberField(macros::kPositionBounds, _instr);
  _insertY = new MacroNumberField(macros::kPositionBounds, _instr);
  _insertX->onNumber = [this](int64_t v) { _x = v; };
  _insertY->onNumber = [this](int64_t v) { _y = v; };
  const script::MacroKeyState states[3] = {script::MacroKeyState::pressedAndReleased,
                                           script::MacroKeyState::released, script::MacroKeyState::pressed};
  const char* stateNames[3] = {"fullPress", "keyRelease", "keyPress"};
  for (int i = 0; i < 3; ++i) {
    _stateButtons[i] = makeButton(stateNames[i], _instr, [this, s = states[i]] {
      if (_editor.setState(s)) stepChanged();
    });
  }
  _duration = new MacroNumberField(macros::kDelayBounds, _instr);
  _stepX = new MacroNumberField(macros::kPositionBounds, _instr);
  _stepY = new MacroNumberField(macros::kPositionBounds, _instr);
  if (_env.options.macros.progressWhileLoading) {
    _loading = new ui::LoadingOverlay(ui::Look::of(this).loadingOverlay, this);
    _loading->setObjectName(QStringLiteral("macroLoading"));
  }
  refresh();
}

macros::MouseBoxes MacroPage::boxesNow() const {
  macros::MouseBoxes b = macros::mouseBoxes();
  if (_env.context != nullptr) {
    b.position = _env.context->recordMousePosition;
    b.positionWithButton = _env.context->recordMouseOnlyPressed && b.positionWithButtonEnabled();
  }
  return b;
}

void MacroPage::setBoxes(const macros::MouseBoxes& boxes) {
  macros::applyMouseBoxes(boxes);
  if (_env.context != nullptr) {
    _env.context->recordMousePosition = boxes.position;
    _env.context->recordMouseOnlyPressed = boxes.positionWithButton;
  }
}

void MacroPage::insert(script::MacroInstr step) {
  if (_editor.insert(std::move(step))) refresh();
}

void MacroPage::stepChanged() { refresh(); }

void MacroPage::editKey(size_t index) {
  if (!_editor.macro() || index >= _editor.macro()->instrs.size()) return;
  if (!std::holds_alternative<script::MacroKeyboardInstr>(_editor.macro()->instrs[index])) return;
  const macros::MacroRef shown = _editor.macro();
  // The capturer starts from the step's own key: OK without a key pressed keeps it.
  const uint32_t own = macros::usageOf(std::get<script::MacroKeyboardInstr>(shown->instrs[index]));
  ui::controls::showKeyCapturer(this, popupAt(this),
                                model::bound(this, [this, shown, index](std::optional<uint32_t> usage) {
                                  if (!usage || _editor.macro() != shown) return;
                                  _editor.select(index);
                                  _editor.setKey(*usage);
                                  refresh();
                                }),
                                own);
}

void MacroPage::toggleRecording() {
  if (recording()) {
    stopRecording();
    refresh();
    return;
  }
  if (!_editor.macro()) return;
  if (const auto why = script::captureUnavailable()) {
    _recordError = textOf(*why == script::CaptureBlock::waylandSession ? TextKey::recordNeedsX11
                                                                       : TextKey::recordNeedsDesktop);
    refresh();
    return;
  }
  _recordError.clear();
  // What the capture gives of the click that starts the recording, or of anything before it,
  // however late, is not the macro's.
  const uint64_t from = std::exchange(_startClickTime, std::nullopt).value_or(script::captureTimeNow()) +
                        script::kClickMomentNs;
  _editor.startRecording();
  // The recording stays with its macro: the list takes no other selection meanwhile.
  _logic->holdSelection(true);
  _starting = true;
  const uint64_t number = ++_recording;
  auto onStep = model::bound(this, [this, number](const script::MacroInstr& step, bool changesLast) {
    if (number != _recording || !_recorder) return;
    _editor.recorded(step, changesLast, _recorder->eventNumber(), _recorder->eventTime());
    showRecordedSteps();
  });
  if (_input == nullptr) _input = new RecordingInput(this, [this] { leaveRecording(); });
  qApp->installEventFilter(_input);
  auto created = script::createMacroRecorder(onStep, from);
  model::thenIn(created, this,
                [this, number](const client::Future<std::shared_ptr<script::MacroRecorder>>& done) {
                  auto recorder = done.get();
                  if (number != _recording) {
                    // Stopped or started anew before the capture was up.
                    script::stopMacroRecorder(recorder);
                    return;
                  }
                  _starting = false;
                  _recorder = recorder;
                  if (!script::captureStartError().empty()) {
                    _recordError = QString::fromStdString(script::captureStartError());
                    stopRecording();
                  }
                  refresh();
                });
  refresh();
}

void MacroPage::stopRecording(std::optional<uint64_t> stoppedAt) {
  ++_recording;
  _starting = false;
  if (_recorder) script::stopMacroRecorder(_recorder);
  _recorder = nullptr;
  _editor.endRecording(stoppedAt);
  _logic->holdSelection(false);
  if (_input != nullptr) qApp->removeEventFilter(_input);
}

std::optional<uint64_t> MacroPage::leavingPress() const {
  return _input ? _input->leavingAt() : std::nullopt;
}

void MacroPage::leaveRecording() {
  if (!recording()) return;
  stopRecording(leavingPress());
  refresh();
}

void MacroPage::showRecordedSteps() {
  if (_stepsDue) return;
  _stepsDue = true;
  QTimer::singleShot(kFrameMs, this, [this] {
    _stepsDue = false;
    _steps->refresh();
    // The newest step of the recorded macro stays in view.
    if (_editor.recording() && _editor.macro() == _editor.recordedMacro()) {
      _stepScroll->ensureVisible(0, _steps->height(), 0, 0);
    }
  });
}

void MacroPage::deleteSelected() {
  const macros::MacroRef macro = _logic->selected();
  if (!macro || !_logic->canDelete()) return;
  if (!_logic->unsavedSteps(macro)) {
    model::detach(_logic->remove(macro), "Macro delete");
    return;
  }
  // Steps recorded or edited and not saved go only when the user lets them go.
  ui::PromptTexts texts{QString::fromStdString(model::shownName(macro->name)), textOf(TextKey::macroDeleteUnsaved),
                        textOf(TextKey::cancel), textOf(TextKey::delete_)};
  ui::showConfirmPrompt(this, std::move(texts), model::bound(this, [this, macro](bool ok) {
                          if (ok && _logic->canDelete()) model::detach(_logic->remove(macro), "Macro delete");
                        }));
}

void MacroPage::renameRow(size_t index) {
  if (index >= _logic->macros().size()) return;
  const macros::MacroRef shown = _logic->macros()[index];
  ui::showPopupTextField(this, popupAt(this), model::bound(this, [this, shown](std::optional<QString> text) {
                           if (text)
                             model::detach(_logic->rename(shown, text->toStdString()), "Macro rename");
                         }));
}

QRect MacroPage::macroRowRect(size_t index) const {
  const auto& m = Look::of(this).macros;
  return {0, static_cast<int>(index) * m.listRow, _rows->width(), m.listRow};
}

QString MacroPage::rowName(size_t index) const {
  if (index >= _logic->macros().size()) return {};
  return QString::fromStdString(model::shownName(_logic->macros()[index]->name));
}

QString MacroPage::titleText() const {
  const auto& m = Look::of(this).macros;
  const QString name = _logic->selected() ? QString::fromStdString(model::shownName(_logic->selected()->name)) : QString();
  const QString prefix = m.titlePrefix.isEmpty() ? textOf(TextKey::macro) + QStringLiteral(":  ") : m.titlePrefix;
  return prefix + name;
}

QRect MacroPage::renameRect(size_t index) const {
  const QRect r = macroRowRect(index);
  return {r.right() - 12 - 24, r.top() + (r.height() - 24) / 2, 24, 24};
}

bool MacroPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == button("record") &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // The press that stops a recording: what the capture gives from its time on (its own
    // press, the release sent with it, the pointer put there with it) is not the macro's,
    // whenever the capture gives it.
    _stopClick = recording();
    if (_stopClick) {
      stopRecording(script::captureTimeOfStamp(static_cast<QMouseEvent*>(event)->timestamp()));
      refresh();
    }
    return false;
  }
  if (watched == button("record") && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !recording()) {
    // The release that ends a click which may start a recording: the recording takes what
    // comes after it.
    _startClickTime = script::captureTimeOfStamp(static_cast<QMouseEvent*>(event)->timestamp());
    return false;
  }
  if (event->type() == QEvent::Paint && watched == _rows) {
    QPainter p(_rows);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    paintRows(p);
    return true;
  }
  // The panels' own paint (the record button, watched for its press, paints itself).
  if (event->type() == QEvent::Paint && (watched == _list || watched == _editorPanel || watched == _instr)) {
    auto* w = static_cast<QWidget*>(watched);
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& look = Look::of(this);
    p.setPen(Qt::NoPen);
    p.setBrush(look.panel);
    p.drawRoundedRect(w->rect(), look.macros.radius * 1.5, look.macros.radius * 1.5);
    if (w == _list) paintList(p);
    if (w == _editorPanel) paintEditor(p);
    if (w == _instr) paintInstr(p);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void MacroPage::paintList(QPainter& p) {
  const auto& look = Look::of(this);
  const auto& m = look.macros;
  ui::paintText(p, QRectF(33, 15, 240, 24), Qt::AlignLeft | Qt::AlignVCenter, textOf(TextKey::macroList),
                look.panelTitle);
  // The options' headers.
  const ui::TextStyle header = look.style(14, 800, look.text);
  ui::paintText(p, QRectF(30, 484, 200, 23), Qt::AlignLeft | Qt::AlignVCenter, textOf(TextKey::option),
                header);
  ui::paintText(p, QRectF(30, _delayHeaderY, 200, 22), Qt::AlignLeft | Qt::AlignVCenter, textOf(TextKey::delay),
                header);
  ui::paintText(p, QRectF(30, _cycleHeaderY, 200, 22), Qt::AlignLeft | Qt::AlignVCenter, textOf(TextKey::cycle),
                header);
  const QString error = failureText();
  if (!error.isEmpty()) {
    p.setPen(look.errorText);
    ui::paintFittedText(p, QRectF(20, 440, m.listPanel.width() - 40, 40), Qt::AlignCenter | Qt::TextWordWrap,
                        error, look.style(11, 600, look.errorText).font());
  }
}

void MacroPage::paintRows(QPainter& p) {
  const auto& look = Look::of(this);
  const auto& m = look.macros;
  const ui::TextStyle name = look.style(m.listRow > 44 ? 18 : 14, 600, look.text);
  for (size_t i = 0; i < _logic->macros().size(); ++i) {
    const QRect r = macroRowRect(i);
    const bool sel = _logic->macros()[i] == _logic->selected();
    if (sel) {
      p.setBrush(m.selectedRow);
      p.drawRoundedRect(r, m.radius, m.radius);
    }
    ui::TextStyle s = name;
    if (sel) s.color = ui::Argb{m.selectedText.rgba()};
    const QRect edit = renameRect(i);
    // Names from the keyboard or a file: plain text, as shown.
    ui::paintText(p, QRectF(r.left() + 25, r.top(), edit.left() - r.left() - 30, r.height()),
                  Qt::AlignLeft | Qt::AlignVCenter, rowName(i), s);
    p.setBrush(look.tile);
    p.drawEllipse(edit);
    p.setPen(QPen(look.text, 1.5));
    p.drawLine(edit.left() + 8, edit.bottom() - 7, edit.right() - 7, edit.top() + 8);
    p.setPen(Qt::NoPen);
  }
}

void MacroPage::paintEditor(QPainter& p) {
  const auto& look = Look::of(this);
  const auto& m = look.macros;
  ui::paintText(p, QRectF(35, 15, 300, 24), Qt::AlignLeft | Qt::AlignVCenter, textOf(TextKey::macroEditor),
                look.panelTitle);
  const ui::TextStyle title = look.style(m.titleSize, m.titlePrefix.isEmpty() ? 700 : 600, look.text);
  p.setPen(look.text);
  ui::paintFittedText(p, QRectF(_titleRect), Qt::AlignLeft | Qt::AlignVCenter, titleText(), title.font());
  p.setPen(Qt::NoPen);
  p.setBrush(look.panel2);
  p.drawRoundedRect(_stepScroll->geometry().adjusted(-6, -6, 6, 6), m.radius, m.radius);
}

void MacroPage::paintInstr(QPainter& p) {
  const auto& look = Look::of(this);
  ui::paintText(p, QRectF(30, 13, 300, 24), Qt::AlignLeft | Qt::AlignVCenter, textOf(TextKey::insert),
                look.panelTitle);
  ui::paintText(p, QRectF(30, 423, 300, 24), Qt::AlignLeft | Qt::AlignVCenter,
                textOf(TextKey::elementEditing), look.panelTitle);
  const ui::TextStyle label = look.style(12, 700, look.text);
  if (look.macros.positionBlock) {
    const QRect ok = button("mousePos")->geometry();
    ui::paintText(p, QRectF(30, ok.top(), ok.left() - 36, ok.height()), Qt::AlignLeft | Qt::AlignVCenter,
                  textOf(TextKey::mousePosition), look.style(14, 700, look.text));
  }
  p.setPen(look.text);
  ui::paintFittedText(p, QRectF(30, 560, _duration->x() - 36, 30), Qt::AlignLeft | Qt::AlignVCenter,
                      textOf(TextKey::duration), label.font());
}

void MacroPage::refresh() {
  if (_refreshing) return;
  _refreshing = true;
  const auto& look = Look::of(this);
  const auto& m = look.macros;
  _editor.setMacro(_logic->selected());
  const macros::MacroRef shown = _editor.macro();
  const bool has = shown != nullptr;
  const bool rec = recording();
  const QColor white = look.tile;
  for (auto& [name, b] : _buttons) b->setStyleSheet(buttonStyle(look, white));
  // A caption is plain text: an ampersand is no mnemonic.
  const auto caption = [this](const char* name, const QString& text) {
    _captions[name] = text;
    _buttons[name]->setText(withoutMnemonic(text));
  };
  caption("add", textOf(TextKey::add));
  caption("delete", textOf(TextKey::delete_));
  caption("addDelay", textOf(TextKey::addDelay));
  caption("deleteAll", textOf(TextKey::deleteAll));
  caption("import", textOf(TextKey::import));
  caption("export", textOf(TextKey::export_));
  caption("save", textOf(TextKey::save));
  caption("keyStroke", textOf(TextKey::keyStroke));
  caption("scrollClick", textOf(TextKey::scrollClick));
  caption("leftButton", textOf(TextKey::leftButton));
  caption("scrollUp", textOf(TextKey::scrollUp));
  caption("rightButton", textOf(TextKey::rightButton));
  caption("scrollDown", textOf(TextKey::scrollDown));
  caption("forwardButton", textOf(TextKey::forwardButton));
  caption("backwardButton", textOf(TextKey::backwardButton));
  if (m.positionBlock) {
    caption("mousePos", QStringLiteral("OK"));
  } else {
    caption("mousePos", textOf(TextKey::mousePos));
  }
  caption("fullPress", textOf(TextKey::fullPress));
  caption("keyRelease", textOf(TextKey::keyRelease));
  caption("keyPress", textOf(TextKey::keyPress));
  caption("record", textOf(rec ? TextKey::stop : TextKey::recordStart));
  if (m.recordMark) {
    // A red mark and a red caption on the button's own fill.
    QString style = buttonStyle(look, white);
    style.replace(QStringLiteral("color:") + look.text.name(), QStringLiteral("color:") + m.recordFill.name());
    _buttons["record"]->setStyleSheet(style + QStringLiteral("QPushButton{font-weight:600;}"));
    _buttons["record"]->setIcon(recordMark(m.recordFill, rec, 20));
    _buttons["record"]->setIconSize(QSize(20, 20));
  } else if (rec) {
    _buttons["record"]->setStyleSheet(buttonStyle(look, m.recordFill));
  }
  // Import and export: the caption, then the icon.
  for (const auto& [name, icon] : {std::pair{"import", "download"}, std::pair{"export", "upload"}}) {
    QPushButton* b = _buttons[name];
    b->setLayoutDirection(m.fileIcons ? Qt::RightToLeft : Qt::LeftToRight);
    b->setIcon(m.fileIcons ? QIcon(ui::iconPixmap(QString::fromLatin1(icon), QSize(14, 14), look.text,
                                                  devicePixelRatioF()))
                           : QIcon());
    b->setIconSize(QSize(14, 14));
  }
  _buttons["add"]->setEnabled(_logic->canAdd());
  // One delete at a time: the button takes no press while one is under way.
  _buttons["delete"]->setEnabled(has && _logic->canDelete());
  for (const char* n : {"record", "save"}) _buttons[n]->setEnabled(has);
  // Steps are added only where the recording (if one runs) lets them; Delete All clears the
  // shown macro, also while it is recorded.
  const bool editable = _editor.stepsEditable();
  _buttons["addDelay"]->setEnabled(editable);
  _buttons["deleteAll"]->setEnabled(has);
  _buttons["import"]->setEnabled(_logic->canImport());
  _buttons["export"]->setEnabled(_logic->canExport());
  for (const char* n : {"keyStroke", "scrollClick", "leftButton", "scrollUp", "rightButton", "scrollDown",
                        "forwardButton", "backwardButton", "mousePos"}) {
    _buttons[n]->setEnabled(editable);
  }
  // The block's OK is there only while a macro is shown.
  _buttons["mousePos"]->setVisible(has || !m.positionBlock);
  // The options.
  const macros::MouseBoxes boxes = boxesNow();
  const TextKey boxText[3] = {TextKey::mouseButton, TextKey::mousePos, TextKey::mousePosWhenButton};
  const bool boxValue[3] = {boxes.buttons, boxes.position, boxes.positionWithButton};
  for (int i = 0; i < 3; ++i) {
    _boxes[i]->setText(withoutMnemonic(textOf(boxText[i])));
    _boxes[i]->setChecked(boxValue[i]);
  }
  _boxes[2]->setEnabled(boxes.positionWithButtonEnabled());
  const TextKey radioText[5] = {TextKey::recordDelay, TextKey::fixedDelay, TextKey::cycleTime,
                                TextKey::cycleUntilRelease, TextKey::cycleUntilPress};
  const int loop = macros::loopChoice(shown.get());
  const bool radioOn[5] = {macros::delayChoice() == 0, macros::delayChoice() == 1, loop == 1, loop == 0,
                           loop == -1};
  for (int i = 0; i < 5; ++i) {
    _radios[i]->setText(withoutMnemonic(textOf(radioText[i])));
    _radios[i]->setChecked(radioOn[i]);
  }
  // The boxes and radios in the look's colours (their marks too, in a dark look).
  const QPalette palette = ui::checkPalette(look, _boxes[0]->palette());
  const QFont optionFont = look.style(13, 600, look.text).font();
  for (QWidget* w : std::initializer_list<QWidget*>{_boxes[0], _boxes[1], _boxes[2], _radios[0], _radios[1],
                                                    _radios[2], _radios[3], _radios[4]}) {
    w->setPalette(palette);
    w->setFont(optionFont);
  }
  const QString fieldStyle =
      QStringLiteral("QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:5px;}")
          .arg(look.tile.name(QColor::HexArgb), look.text.name(), look.tileBorder.name(QColor::HexArgb));
  for (QWidget* w :
       std::initializer_list<QWidget*>{_fixedDelay, _count, _duration, _insertX, _insertY, _stepX, _stepY}) {
    w->setStyleSheet(fieldStyle);
  }
  _fixedDelay->onNumber =
      macros::delayChoice() == 1 ? std::function<void(int64_t)>(macros::setFixedDelay) : nullptr;
  _fixedDelay->setNumber(macros::fixedDelayShown());
  _count->setNumber(macros::countShown(shown.get()));
  _count->setReadOnly(!has);
  _insertX->setNumber(_x);
  _insertY->setNumber(_y);
  _insertX->setReadOnly(!has);
  _insertY->setReadOnly(!has);
  // The selected step.
  const script::MacroInstr* step = _editor.selectedStep();
  const auto state = step ? macros::stateOf(*step) : std::nullopt;
  const script::MacroKeyState states[3] = {script::MacroKeyState::pressedAndReleased,
                                           script::MacroKeyState::released, script::MacroKeyState::pressed};
  for (int i = 0; i < 3; ++i) {
    // The current state is the blue one: it stays enabled, choosing it changes nothing.
    _stateButtons[i]->setEnabled(state.has_value());
    if (state && *state == states[i]) {
      _stateButtons[i]->setStyleSheet(buttonStyle(look, look.accent)
                                          .replace(QStringLiteral("color:") + look.text.name(),
                                                   QStringLiteral("color:") + look.onAccent.name()));
    }
  }

  _duration->onNumber = step ? std::function<void(int64_t)>([this](int64_t v) {
    if (_editor.setDelay(v)) _steps->refresh();
  })
                             : nullptr;
  _duration->setNumber(step ? script::delayOf(*step) : 0);
  const auto* move = step ? std::get_if<script::MacroAbsMovInstr>(step) : nullptr;
  _stepX->setVisible(move != nullptr);
  _stepY->setVisible(move != nullptr);
  if (move) {
    _stepX->onNumber = [this](int64_t v) {
      if (_editor.setPosition(v, std::nullopt)) _steps->refresh();
    };
    _stepY->onNumber = [this](int64_t v) {
      if (_editor.setPosition(std::nullopt, v)) _steps->refresh();
    };
    _stepX->setNumber(move->x);
    _stepY->setNumber(move->y);
  }
  relayout();
  // A caption too long for its button (long texts of some languages) wraps within it, a long
  // word hyphenated; only one that cannot fit so takes a smaller type.
  for (auto& [name, b] : _buttons) {
    QFont f = b->font();
    f.setBold(true);
    f.setPixelSize(b == _buttons["record"] ? m.recordTextSize : 12);
    const ui::FittedCaption fitted = ui::fitCaption(_captions[name], f, captionRoom(b), 8);
    b->setText(withoutMnemonic(fitted.lines.join(u'\n')));
    b->setStyleSheet(b->styleSheet() + QStringLiteral("QPushButton{font-size:%1px;}").arg(fitted.font.pixelSize()));
  }
  _steps->refresh();
  _rows->resize(_listScroll->viewport()->width(),
                std::max<int>(static_cast<int>(_logic->macros().size()) * m.listRow, 1));
  if (_logic->selected() != _rowsShownSelected) {
    // A macro selected (added, imported) below the box's end is scrolled to.
    _rowsShownSelected = _logic->selected();
    const auto& all = _logic->macros();
    const auto at = std::find(all.begin(), all.end(), _rowsShownSelected);
    if (at != all.end()) {
      const QRect r = macroRowRect(static_cast<size_t>(at - all.begin()));
      _listScroll->ensureVisible(r.center().x(), r.center().y(), 0, r.height() / 2);
    }
  }
  if (_loading && _logic->loaded()) {
    // Loaded once: the indicator goes (its spin with it) and the panels show.
    _loading->deleteLater();
    _loading = nullptr;
  }
  _scroll->setVisible(_loading == nullptr);
  _rows->update();
  for (QWidget* w : {static_cast<QWidget*>(_list), _editorPanel, _instr}) w->update();
  update();
  _refreshing = false;
}

void MacroPage::resizeEvent(QResizeEvent*) { relayout(); }

int MacroPage::captionWidth(const char* name, int least) {
  QPushButton* b = button(name);
  const QString& label = _captions[name];
  QFont f = b->font();
  f.setBold(true);
  f.setPixelSize(12);
  const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
  return std::max(least, static_cast<int>(std::ceil(QFontMetricsF(f).horizontalAdvance(label))) + 16 + icon);
}

void MacroPage::relayout() {
  const auto& m = Look::of(this).macros;
  _scroll->setGeometry(rect());
  if (_loading) _loading->setGeometry(rect());
  const int top = 10;
  // The row fits the width the frame gives the page: the editor gives way down to what its
  // steps need (the panels scroll vertically, never sideways).
  const int contentHeight = top + m.editorPanel.height() + 10;
  const int avail = width() - (contentHeight > height() ? _scroll->verticalScrollBar()->sizeHint().width() : 0);
  const int fixedWidth = m.listPanel.width() + m.gap + m.gap + m.instrWidth;
  const int margin = avail - fixedWidth - m.editorPanel.width() >= 40 ? 20 : 10;
  const int ew = std::clamp(avail - 2 * margin - fixedWidth, kMinEditorWidth, m.editorPanel.width());
  const int total = fixedWidth + ew;
  const int x0 = std::max(margin, (avail - total) / 2);
  _list->setGeometry(x0, top, m.listPanel.width(), m.listPanel.height());
  _editorPanel->setGeometry(_list->geometry().right() + 1 + m.gap, top, ew, m.editorPanel.height());
  _instr->setGeometry(_editorPanel->geometry().right() + 1 + m.gap, top, m.instrWidth,
                      m.editorPanel.height());
  _content->resize(std::max(avail, _instr->geometry().right() + 1 + margin), std::max(height(), contentHeight));

  // The list.
  const int lw = m.listPanel.width();
  _listScroll->setGeometry(listBox(lw));
  button("add")->setGeometry(lw / 2 + 10, 58, 110, 30);
  button("delete")->setGeometry(lw / 2 - 120, 58, 110, 30);
  // The options, top to bottom. A field stands at the right and the radio beside it takes the
  // room before it. A caption too long for its row wraps (in its own size) and the rows and
  // headers below it move down by the lines it adds.
  const int fieldX = lw - 30 - 90;
  struct OptionRow {
    QAbstractButton* button;
    int y, width;
    QWidget* field;
  };
  const OptionRow rows[] = {{_boxes[0], 484 + 25, lw - 40, nullptr},       {_boxes[1], 484 + 50, lw - 40, nullptr},
                            {_boxes[2], 484 + 75, lw - 40, nullptr},       {_radios[0], 484 + 130, lw - 40, nullptr},
                            {_radios[1], 484 + 153, fieldX - 36, _fixedDelay}, {_radios[2], 484 + 232, fieldX - 36, _count},
                            {_radios[3], 484 + 255, lw - 40, nullptr},     {_radios[4], 484 + 278, lw - 40, nullptr}};
  int added = 0;
  for (const OptionRow& r : rows) {
    if (r.button == _radios[0]) _delayHeaderY = 484 + 104 + added;
    if (r.button == _radios[2]) _cycleHeaderY = 484 + 208 + added;
    // The indicator and its gap take 24 of the row.
    const QString shown = r.button->text().replace(u'\n', u' ').replace(QStringLiteral("&&"), QStringLiteral("&"));
    const QStringList lines = ui::wrappedLines(shown, r.button->font(), r.width - 24);
    r.button->setText(withoutMnemonic(lines.join(u'\n')));
    const int height = 22 + (static_cast<int>(lines.size()) - 1) * QFontMetrics(r.button->font()).lineSpacing();
    r.button->setGeometry(30, r.y + added, r.width, height);
    if (r.field) r.field->setGeometry(fieldX, r.y + added + (height - 22) / 2, 90, 22);
    added += height - 22;
  }

  // The editor.
  const int eh = m.editorPanel.height();
  // The record button, then the two small ones, at the top right and aligned at their
  // bottoms; the title takes the room before them. Longer captions first narrow the gaps
  // between the buttons (down to a least one) so that the title keeps its room on their line;
  // only where even then it has too little (a narrow editor) does the title take a line of its
  // own above them.
  const QSize rb = m.recordButton;
  const int fullGap = rb.width() > 200 ? 35 : 15;
  const int addDelayWidth = captionWidth("addDelay", 110);
  const int deleteAllWidth = captionWidth("deleteAll", 110);
  const int buttons = rb.width() + addDelayWidth + deleteAllWidth;
  constexpr int kTitleRoom = 150;
  const int smallGap = std::clamp((ew - 33 - 55 - kTitleRoom - buttons) / 2, std::min(fullGap, 12), fullGap);
  const int row = buttons + 2 * smallGap;
  const int rowBottom = std::max(88, 32 + rb.height());
  const bool ownLine = ew - 33 - row - 55 < kTitleRoom;
  const int stepsTop = ownLine ? rowBottom + 12 + 36 : 105;
  const int rowShift = ownLine ? 36 : 0;
  const int rowLeft = ew - 33 - row;
  button("record")->setGeometry(rowLeft, rowBottom + rowShift - rb.height(), rb.width(), rb.height());
  button("addDelay")->setGeometry(rowLeft + rb.width() + smallGap, rowBottom + rowShift - 32,
                                  addDelayWidth, 32);
  button("deleteAll")->setGeometry(ew - 33 - deleteAllWidth, rowBottom + rowShift - 32,
                                   deleteAllWidth, 32);
  _titleRect = ownLine ? QRect(35, 44, ew - 70, 40) : QRect(35, 50, rowLeft - 35 - 20, 40);
  _stepScroll->setGeometry(39, std::max(stepsTop, rowBottom + 12), ew - 78, eh - std::max(stepsTop, rowBottom + 12) - 80);
  _steps->resize(_stepScroll->viewport()->width(), _steps->height());
  int bw = 110;
  for (const char* name : {"import", "export", "save"}) bw = std::max(bw, captionWidth(name, 110));
  const int spread = (ew - 3 * bw) / 4;
  button("import")->setGeometry(spread, eh - 55, bw, 32);
  button("export")->setGeometry(2 * spread + bw, eh - 55, bw, 32);
  button("save")->setGeometry(3 * spread + 2 * bw, eh - 55, bw, 32);

  // The instruction editor: two columns of insert buttons, the position row,
  // the states.
  const int iw = m.instrWidth;
  const int cw = (iw - 60 - 10) / 2;
  const char* inserts[8] = {"keyStroke",   "scrollClick", "leftButton",    "scrollUp",
                            "rightButton", "scrollDown",  "forwardButton", "backwardButton"};
  for (int i = 0; i < 8; ++i)
    button(inserts[i])->setGeometry(30 + (i % 2) * (cw + 10), 50 + (i / 2) * 44, cw, 34);
  if (m.positionBlock) {
    // A title row with its OK over the two fields.
    button("mousePos")->setGeometry(30 + 2 * cw + 10 - 50, 50 + 4 * 44 + 14, 50, 25);
  } else {
    button("mousePos")->setGeometry(30, 50 + 4 * 44 + 10, cw, 34);
  }
  _insertX->setGeometry(30, 50 + 5 * 44 + 10, cw, 30);
  _insertY->setGeometry(30 + cw + 10, 50 + 5 * 44 + 10, cw, 30);
  for (int i = 0; i < 3; ++i) _stateButtons[i]->setGeometry(30, 460 + i * 32, iw - 60, 28);
  _duration->setGeometry(iw - 30 - 127, 560, 127, 30);
  _stepX->setGeometry(30, 610, cw, 30);
  _stepY->setGeometry(30 + cw + 10, 610, cw, 30);
}

}  // namespace quillon::screens::macro
