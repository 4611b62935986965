#include "screens/lighting/lighting_page.h"

#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <vector>

#include "device/continuation.h"
#include "logic/keys/key_layouts_builder.h"
#include "ui/overlay/overlay_host.h"
#include "ui/overlay/overlays.h"
#include "ui/theme/frame_theme.h"
#include "ui/theme/look.h"

namespace quillon::screens::lighting {

LightingPage::LightingPage(const PageEnv& env, QWidget* parent)
    : QWidget(parent),
      _env(env),
      _logic(std::make_shared<LightingPageLogic>(env.model, env.options.lighting,
                                                 env.options.reads)) {
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(false);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->viewport()->setAutoFillBackground(false);
  // The panels take their sizes from the look of the frame that holds the page:
  // they are made under the page, then the content moves into the scroll area.
  _content = new QWidget(this);
  makePanels();
  _scroll->setWidget(_content);
  // The frame's own background shows through the page.
  _scroll->setAutoFillBackground(false);
  _content->setAutoFillBackground(false);
  // The failure line stands over the page's first row, at its left edge, in the look's face
  // and error colour (which reads on the page in every look). It keeps its place while the
  // page scrolls.
  _failure = new ui::PlainLabel(QString(), this);
  _failure->setObjectName(QStringLiteral("lightingFailure"));
  _failure->setWordWrap(true);
  _failure->setTextStyle([](const ui::Look& look) { return look.style(14, 600, look.errorText); });
  _failure->hide();
  connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeFailure(); });

  // The overlay takes the look of the frame that holds the page (none where the page stands
  // while it loads); the failure line is shown by refresh().
  _binding.bind(this, _logic,
                {.changed = [this] { refresh(); },
                 .failureChanged = [this](const QString&) { refresh(); },
                 .lookSource = parent ? parent : this,
                 .overlay = !_logic->options().loadsInPlace});
  _logic->barChanged = model::bound(this, [this] {
    if (_bar) _bar->coloursChanged();
  });
  // Loads now and again whenever the active profile is set.
  _logic->follow(env.profile());
  if (!env.profile().hasValue()) model::detach(_logic->load());
  ui::repaintOnThemeChange(this);
  refresh();
  if (_bar) _bar->start();
  // Its texts follow a language change in place: the colour being picked and the scroll
  // position stay, and nothing is read again.
  setFollowsLanguage(this);
}

void LightingPage::makePanels() {
  _effect = new EffectPanel(*_logic, _content);
  _controls = new ControlsPanel(*_logic, _content);
  _picker = new PickerPanel(*_logic, _content);
  _colours = new ColoursPanel(*_logic, _content);
  if (const auto& grouped = ui::Look::of(_content).lighting.grouped) {
    _backlightBar = new BacklightBar(
        QSize(_effect->width() + grouped->gap + _controls->width(), grouped->barHeight), _content);
    _controls->placeSwitch(_backlightBar);
    _pickerColumn = new LightPanel(QString(), _content);
    _pickerColumn->setObjectName(QStringLiteral("pickerColumn"));
  }
  if (_logic->options().ambient) {
    _ambient = new AmbientPanel(*_logic, _content);
    _bar = new AmbientIndicator(*_logic, _content);
  }
}

void LightingPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::LanguageChange || !_effect) return;
  // The face follows the language's script.
  _failure->setTextStyle([](const ui::Look& look) { return look.style(14, 600, look.errorText); });
  // The panels are made anew in the new language from the page's state.
  for (QWidget* w : std::initializer_list<QWidget*>{_effect, _controls, _picker, _colours, _backlightBar,
                                                    _pickerColumn, _ambient, _bar}) {
    if (!w) continue;
    w->hide();
    w->deleteLater();
  }
  _backlightBar = nullptr;
  _pickerColumn = nullptr;
  _ambient = nullptr;
  _bar = nullptr;
  makePanels();
  for (QWidget* w : std::initializer_list<QWidget*>{_effect, _controls, _picker, _colours, _backlightBar,
                                                    _pickerColumn, _ambient, _bar}) {
    if (w) w->show();
  }
  refresh();
  relayout();
  if (_bar) _bar->start();
}

LightingPage::~LightingPage() {
  _logic->barChanged = nullptr;
  _binding.dispose();
}

QString LightingPage::failureText() const { return _binding.failureText(); }

void LightingPage::refresh() {
  // Where the page loads in place, its panels show what they have from the start.
  const bool shown = _logic->loaded() || _logic->options().loadsInPlace;
  _content->setVisible(shown);
  if (shown) {
    ensureKeyboard();
    // The backlight's bar stays empty until the effect is read.
    if (_backlightBar) _backlightBar->showBusy(!_logic->loaded(), false);
    _effect->refresh();
    _controls->refresh();
    _picker->refresh();
    _colours->refresh();
    if (_ambient) _ambient->refresh();
  }
  const QString failure = failureText();
  _failure->setText(failure);
  _failure->setVisible(!failure.isEmpty());
  placeFailure();
}

void LightingPage::setFailureBand(int left, int right, int top, int bottom) {
  _failureBand = QRect(QPoint(left, top), QPoint(std::max(left, right) - 1, std::max(top, bottom) - 1));
  placeFailure();
}

void LightingPage::placeFailure() {
  if (!_failure->isVisibleTo(this) || _failureBand.isEmpty()) return;
  // Centred on the band's height (from its top where it takes more lines than the band has).
  const int w = _failureBand.width();
  const int h = _failure->heightForWidth(w);
  const int y = _failureBand.top() + std::max(0, (_failureBand.height() - h) / 2);
  const QPoint at = _content->mapTo(this, QPoint(_failureBand.left(), y));
  _failure->setGeometry(QRect(at, QSize(w, h)));
  _failure->raise();
}

void LightingPage::ensureKeyboard() {
  if (_keyboard || !_logic->options().drawnKeyboard || !_logic->keysRead()) return;
  const auto records = _logic->keyRecords();
  auto built = keys::KeyLayoutsBuilder::fromKeyInfos(records);
  if (!built) return;
  // Only the valid keys, without names; no key can be selected.
  keys::DrawnKeys valid;
  for (const auto& key : keys::KeyLayoutsBuilder::toDrawnKeys(*built)) {
    if (key && key->value() && *key->value() && (*key->value())->valid) valid.push_back(key);
  }
  KeyboardView::Config config;
  config.limits = {{0, {0, 0}}};
  _keyboard = new KeyboardView(valid, ui::Look::of(this).keyStyle, config, _content);
  _keyboard->show();
  relayout();
}

void LightingPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void LightingPage::relayout() {
  _scroll->setGeometry(rect());
  const auto& look = ui::Look::of(this).lighting;
  if (look.grouped && _backlightBar) {
    relayoutGrouped(*look.grouped);
    return;
  }
  // Laid out from the page's own width, leaving room for the scroll bar.
  const int width = std::max(1, this->width() - _scroll->verticalScrollBar()->sizeHint().width());
  std::vector<QWidget*> panels{_effect, _controls, _picker, _colours};
  if (_ambient) panels.push_back(_ambient);
  // A row that wraps when the width runs out.
  int x = look.margins.left();
  int y = look.margins.top();
  // The drawn keyboard over the panels, centred, 55 pixels above and below it.
  if (_keyboard) {
    _keyboard->move(std::max(0, (width - _keyboard->width()) / 2), 55);
    y = _keyboard->geometry().bottom() + 1 + 55;
  }
  // The light bar's live picture over the panels, at the right.
  if (_bar) {
    _bar->move(std::max(x, width - look.margins.right() - _bar->width()), 0);
    y = std::max(y, _bar->height());
  }
  // The failure line over the first row (the drawn keyboard's or the panels'), beside the live
  // bar.
  setFailureBand(x, _bar ? _bar->x() - look.panelGap : width - look.margins.right(), 0,
                 _keyboard ? _keyboard->y() : y);
  int rowHeight = 0;
  int widest = 0;
  for (auto* p : panels) {
    if (x > look.margins.left() && x + p->width() + look.margins.right() > width) {
      x = look.margins.left();
      y += rowHeight + look.rowGap;
      rowHeight = 0;
    }
    p->move(x, y);
    x += p->width() + look.panelGap;
    widest = std::max(widest, x - look.panelGap);
    rowHeight = std::max(rowHeight, p->height());
  }
  _content->resize(std::max(width, widest + look.margins.right()),
                   y + rowHeight + look.margins.bottom());
}

void LightingPage::relayoutGrouped(const ui::Look::Lighting::Grouped& g) {
  const auto& look = ui::Look::of(this).lighting;
  const int width = std::max(1, this->width() - _scroll->verticalScrollBar()->sizeHint().width());
  const int block = _backlightBar->width();
  QWidget* column = _ambient;
  const int row = block + g.blockGap + _picker->width() + (column ? g.blockGap + column->width() : 0);
  const int left = std::max(look.margins.left(), (width - row) / 2);
  int top = look.margins.top();
  // The light bar's live picture over the row: its plate ends where the row ends (the glow
  // around the plate reaches beyond it). The failure line stands beside it, over the row's
  // left end.
  if (_bar) {
    const int beyondPlate = _bar->width() - static_cast<int>(std::lround(_bar->layout().plate().right()));
    _bar->move(std::max(left, std::min(width - look.margins.right(), left + row) + beyondPlate - _bar->width()), top);
    const QRect plate = _bar->layout().plate().translated(_bar->pos()).toAlignedRect();
    setFailureBand(left, plate.left() - g.blockGap, plate.top(), plate.bottom() + 1);
    top += _bar->height() + g.gap;
  } else {
    setFailureBand(left, left + row, 0, std::max(top, g.barHeight));
  }
  _backlightBar->move(left, top);
  const int under = top + _backlightBar->height() + g.gap;
  _effect->move(left, under);
  _controls->move(left + _effect->width() + g.gap, under);
  _colours->move(_controls->x(), under + _controls->height() + g.gap);
  _picker->move(left + block + g.blockGap, top);
  if (column) column->move(_picker->geometry().right() + 1 + g.blockGap, top);
  int bottom = 0;
  for (QWidget* w : {static_cast<QWidget*>(_effect), static_cast<QWidget*>(_colours),
                     static_cast<QWidget*>(_picker), column}) {
    if (w) bottom = std::max(bottom, w->geometry().bottom() + 1);
  }
  // The picker's column ends with the row: a card under the picker carries it down.
  _pickerColumn->setGeometry(_picker->x(), top, _picker->width(), bottom - top);
  _pickerColumn->lower();
  _content->resize(std::max(width, left + row + look.margins.right()), bottom + look.margins.bottom());
}

}  // namespace quillon::screens::lighting
