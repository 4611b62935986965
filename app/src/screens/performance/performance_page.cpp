/*
 * Joins the drawn keyboard, its selection buttons and the key panels to the performance logic. A
 * selection on the keyboard goes to the logic as key codes; the logic answers through the
 * binding's changed hook, and rebuild then shows or hides the panels, listens to the shown key's
 * record and fills them. Edits in a panel go back to the logic through the signals wired in
 * makePanels. Live travel takes a shorter way, from its own listener straight to the indicator,
 * without a rebuild. The widgets sit in one scrolled content that layoutContent measures and
 * places.
 */
#include "screens/performance/performance_page.h"

#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "device/continuation.h"
#include "logic/performance/switch_table.h"
#include "ui/controls/controls.h"
#include "ui/overlay/overlays.h"
#include "ui/theme/frame_theme.h"
#include "ui/theme/look.h"
#include "ui/widgets/painting.h"

namespace quillon::screens {

using performance::KeySelectButton;
namespace perf = ::quillon::performance;

namespace {

// The look is handed over because a frame's model may depend on its key style and labels; a frame
// without such a function gets the 60% model.
keys::KeyboardUtilityModel utilityFor(const FrameOptions& frame, const QWidget* w) {
  return frame.keyboardUtility ? frame.keyboardUtility(ui::Look::of(w))
                               : keys::KeyboardUtilityModel::sixtyPercent();
}

// Both colours or nothing: a look that gives just one of them yields no former caption.
std::optional<perf::PerformancePageLogic::FormerLiveCaption> formerLiveCaption(const QWidget* w) {
  const auto& look = ui::Look::of(w).performance;
  if (!look.formerLiveRapidCaption || !look.formerLivePlainCaption) return std::nullopt;
  return perf::PerformancePageLogic::FormerLiveCaption{keys::Argb(look.formerLiveRapidCaption->rgba()),
                                                       keys::Argb(look.formerLivePlainCaption->rgba())};
}

}  // namespace

PerformancePage::PerformancePage(const PageEnv& env, QWidget* parent) : QWidget(parent), _env(env) {
  const auto& look = ui::Look::of(this);
  _logic = perf::PerformancePageLogic::create(env.model, env.options.performance,
                                              {env.options.reads, env.options.publishKeyboard},
                                              utilityFor(env.options, this), look.keyStyle, env.context);
  _logic->setFormerLiveCaption(formerLiveCaption(this));
  _logic->setLiveCaption(keys::Argb(look.performance.liveCaption.rgba()));
  // A click on the page's background takes the focus (a value field's entry
  // finishes).
  setFocusPolicy(Qt::ClickFocus);
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(false);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  _scroll->viewport()->setAutoFillBackground(false);
  _scroll->setAutoFillBackground(false);
  _content = new QWidget;
  _content->setAutoFillBackground(false);
  _content->setFocusPolicy(Qt::ClickFocus);
  _scroll->setWidget(_content);
  // The frame's own background shows through the page (setWidget made the content opaque).
  _content->setAutoFillBackground(false);

  // This order is the buttons' order from top to bottom and the index that selectButton takes: 0
  // all, 1 invert, 2 none.
  const std::array<KeySelectButton::Kind, 3> kinds = {
      KeySelectButton::Kind::all, KeySelectButton::Kind::invert, KeySelectButton::Kind::none};
  for (size_t i = 0; i < kinds.size(); ++i) {
    _select[i] = new KeySelectButton(kinds[i], _content);
    const auto kind = kinds[i];
    connect(_select[i], &ui::controls::PaintedButton::clicked, this, [this, kind] { selectionButton(kind); });
  }
  _hint = new performance::PanelText(_content, Qt::AlignCenter);
  // The page's own literal, as it has always read.
  _hint->setText(QStringLiteral("Selecte a key to edit."));
  // The selection buttons have to exist by now, since makePanels hands them to the help bubbles as
  // the place to keep clear.
  makePanels();

  // The failure line is painted (paintEvent).
  _binding.bind(this, _logic, {.changed = [this] { rebuild(); }});
  // Calibration progress touches the switch panel alone, so it skips the full rebuild. _switch is
  // read at each call, which keeps this hook right after a language change has replaced the panel.
  _logic->onCalibration = model::bound(this, [this] {
    const auto& p = _logic->calibrationProgress();
    _switch->setCalibration(perf::calibrationStep(p, _logic->calibrating()));
  });
  // A missing reading counts as a travel of 0, the key at rest. The indicator is looked up at each
  // sample, so samples reach the new panel after makePanels has run again.
  _travelListener = _logic->liveTravel.listen(
      [this](const std::optional<double>& travel) {
        _indicator->sample(travel.value_or(0.0), _logic->livePressed());
      },
      false);
  ui::onThemeChange(this, [this] {
    if (!_logic) return;
    const auto& l = ui::Look::of(this);
    _hint->setStyle(l.style(16, 500, l.surfaceText));
    // The logic keeps caption colours and a key style of its own, so a new look is handed on to it
    // as well as to the widgets.
    _logic->setFormerLiveCaption(formerLiveCaption(this));
    _logic->setLiveCaption(keys::Argb(l.performance.liveCaption.rgba()));
    _logic->setKeyStyle(l.keyStyle, utilityFor(_env.options, this));
    if (_keyboard) _keyboard->setStyle(l.keyStyle);
    update();
  });
  rebuild();
  // Its texts follow a language change in place: the selected keys, a calibration and the
  // scroll position stay.
  setFollowsLanguage(this);
  // Started last, so whatever the logic tells finds the hooks, the panels and the first layout in
  // place. Without a model the page is never started.
  if (env.model) _logic->start(env.profile());
}

void PerformancePage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The null test covers an event that arrives before the constructor has made the panels.
  if (event->type() != QEvent::LanguageChange || !_switch) return;
  // The panels are made anew in the new language and show the page's state again.
  for (QWidget* w : std::initializer_list<QWidget*>{_switch, _actuation, _indicator, _rapid}) {
    // deleteLater leaves the old panel a child of the content until the event loop runs again, so
    // it is hidden now to keep it from showing beside its successor.
    w->hide();
    w->deleteLater();
  }
  makePanels();
  rebuild();
}

void PerformancePage::makePanels() {
  _switch = new performance::SwitchPanel(_content);
  _actuation = new performance::ActuationPanel(_content);
  _indicator = new performance::IndicatorPanel(_env.options.performance.indicator, _content);
  _rapid = new performance::RapidTriggerPanel(_content);
  // The panels' help bubbles leave the key-selection buttons uncovered.
  for (QWidget* panel : std::initializer_list<QWidget*>{_switch, _actuation, _indicator, _rapid}) {
    // The badges are found by a search through the children, so this has to come after the panels'
    // constructors have built their headers, and again for each new set of panels.
    for (auto* badge : panel->findChildren<ui::controls::TooltipIcon*>())
      badge->controller()->setKeepClear({_select[0], _select[1], _select[2]});
  }

  connect(_switch, &performance::SwitchPanel::switchChosen, this,
          [this](int row) { _logic->switchTypeChange(row); });
  connect(_switch, &performance::SwitchPanel::calibrate, this,
          [this] { model::detach(_logic->calibrate(), "Calibration"); });
  connect(_switch, &performance::SwitchPanel::cancelCalibration, this,
          [this] { _logic->cancelCalibration(); });
  connect(_actuation, &performance::ActuationPanel::separateToggled, this,
          [this](bool on) { _logic->setApEnabled(on); });
  connect(_actuation, &performance::ActuationPanel::changed, this,
          [this](double a, double r, bool end) { _logic->actuationChange(a, r, end); });
  connect(_actuation, &performance::ActuationPanel::entered, this,
          [this](double a, double r) { _logic->actuationEntry(a, r); });
  connect(_rapid, &performance::RapidTriggerPanel::rapidTriggerToggled, this,
          [this](bool on) { _logic->setRtEnable(on); });
  connect(_rapid, &performance::RapidTriggerPanel::separateToggled, this,
          [this](bool on) { _logic->setSeparate(on); });
  connect(_rapid, &performance::RapidTriggerPanel::changed, this,
          [this](perf::RapidTriggerValues v, bool end) {
            // A released slider repeats the last change, which changes nothing, then writes.
            _logic->rapidTriggerChange(v);
            if (end) _logic->rapidTriggerChangeEnd();
          });
  connect(_rapid, &performance::RapidTriggerPanel::entered, this,
          [this](perf::RapidTriggerValues v) { _logic->rapidTriggerEntry(v); });
}

// The listeners are dropped and the logic disposed while the members are still whole, so no late
// notification reaches a page half torn down. The child widgets live on until QWidget's own
// destructor.
PerformancePage::~PerformancePage() {
  _travelListener = {};
  _shownListener = {};
  _binding.dispose();
  if (_clickDetector) _clickDetector->remove();
}

// isHidden reads the panel's own flag, so the answer holds before the page is on the screen, when
// isVisible would be false. rebuild switches the four panels together, so one of them speaks for
// all.
bool PerformancePage::panelsShown() const { return !_rapid->isHidden(); }

void PerformancePage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // One detector serves the page for its whole life; later shows stop here.
  if (_detectorPlaced) return;
  _detectorPlaced = true;
  // Put off until the event loop runs again, after this show event is done. With the page as the
  // timer's context, the call is dropped if the page goes first.
  QTimer::singleShot(0, this, [this] {
    _clickDetector = ui::showGlobalClickDetectorOverlay(
        this, model::bound(this, [this](QPointF pos) { globalPointerDown(pos); }),
        model::bound(this, [this](QPointF) { globalPointerUp(); }));
  });
}

void PerformancePage::globalPointerDown(QPointF) {
  if (!_keyboard) return;
  // The primary button alone sweeps keys into the selection; any other takes
  // them out.
  _keyboard->setDragMode(QGuiApplication::mouseButtons() == Qt::LeftButton ? keymap::kDragSelect
                                                                           : keymap::kDragDeselect);
}

void PerformancePage::globalPointerUp() {
  if (_keyboard) _keyboard->setDragMode(keymap::kDragNone);
}

// Taps each valid key whose state has to change, as if it were clicked. With 3 of 61 keys
// selected, all taps the other 58, none taps the 3 and invert taps all 61.
void PerformancePage::selectionButton(KeySelectButton::Kind kind) {
  if (!_keyboard) return;
  // Taken once before the loop, so every key is judged by the selection as it was at the click,
  // not as the taps leave it.
  const auto selected = _keyboard->selection().keys();
  for (const auto& entry : _logic->keys()) {
    const auto& key = entry->value() ? *entry->value() : nullptr;
    if (!key || !key->valid) continue;
    const bool in = std::find(selected.begin(), selected.end(), key) != selected.end();
    const bool act = kind == KeySelectButton::Kind::invert || (kind == KeySelectButton::Kind::all ? !in : in);
    if (act) _keyboard->tapRequest(key);
  }
}

// Made once, at the first rebuild that finds keys, and kept from then on, so the selection
// outlives later rebuilds.
void PerformancePage::ensureKeyboard() {
  if (_keyboard || !_logic->hasKeys()) return;
  keys::DrawnKeys valid;
  for (const auto& entry : _logic->keys()) {
    if (entry && entry->value() && *entry->value() && (*entry->value())->valid) valid.push_back(entry);
  }
  KeyboardView::Config config;
  // Any number of keys may be selected.
  config.limits = {{0, {0, static_cast<int>(_logic->keys().size())}}};
  _keyboard = new KeyboardView(valid, ui::Look::of(this).keyStyle, config, _content);
  connect(_keyboard, &KeyboardView::selectionChanged, this, [this](const std::vector<KeyPtr>& selected) {
    std::vector<int64_t> codes;
    // The logic is told codes rather than the key objects; null keys are left out.
    for (const auto& key : selected) {
      if (key) codes.push_back(key->code);
    }
    _logic->setSelection(codes);
  });
  // The content may be on the screen already, and Qt keeps a child added to a visible parent
  // hidden until it is shown.
  _keyboard->show();
}

// Runs from rebuild and from the shown record's listener, so a changed value reaches the panels
// without a new layout. With no key shown the panels, hidden then, keep their last values.
void PerformancePage::refreshPanels() {
  const perf::AnalogLevels* shown = _logic->shownLevels();
  if (!shown) return;
  const bool apart = _logic->apEnabled();
  _switch->show(perf::switchRow(shown));
  _actuation->show(*shown, apart);
  _rapid->show(*shown, _logic->separate());
  _indicator->show(_logic->indicator());
}

void PerformancePage::rebuild() {
  ensureKeyboard();
  const bool ready = _logic->hasKeys();
  for (auto* b : _select) b->setVisible(ready);
  if (_keyboard) _keyboard->setVisible(ready);
  // Three states follow: no keys loaded hides both hint and panels, keys without a shown one give
  // the hint, and a shown key gives the panels.
  const bool shown = ready && _logic->shownLevels() != nullptr;
  _hint->setVisible(ready && !shown);
  for (QWidget* w : std::initializer_list<QWidget*>{_switch, _actuation, _indicator, _rapid})
    w->setVisible(shown);
  // The panels follow the shown key's record: every notification shows its
  // values again.
  auto state = _logic->shownRecord();
  // Subscribes again only when another record is shown. The old subscription ends before the new
  // one starts, so just one record feeds the panels.
  if (state != _shownState) {
    _shownState = state;
    _shownListener = {};
    if (state) {
      _shownListener = state->listen([this](const auto&) { refreshPanels(); }, false);
    }
  }
  // Fills the panels at once, which matters most after makePanels has put empty ones in place; the
  // listener covers the changes that come later.
  refreshPanels();
  const auto& p = _logic->calibrationProgress();
  _switch->setCalibration(perf::calibrationStep(p, _logic->calibrating()));
  // Comes after the visibility changes, because layoutContent chooses between panels and hint by
  // whether _rapid is hidden.
  relayout();
}

void PerformancePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _scroll->setGeometry(rect());
  relayout();
}

// The line is painted on the page itself and shows through the unfilled scroll area above it. The
// binding's default of repainting the view on a failure is what brings it up to date.
void PerformancePage::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  const QString failure = failureText();
  if (failure.isEmpty()) return;
  QPainter p(this);
  const auto& l = ui::Look::of(this);
  ui::paintText(p, QRectF(20, 8, width() - 40, 20), Qt::AlignLeft | Qt::AlignVCenter, failure,
                l.style(12, 600, l.errorText));
}

void PerformancePage::relayout() {
  // Measured first, then placed once: a content that does not fit gives room to the scroll
  // bar without being laid out at the full width in between (each resize repaints it all).
  const int full = std::max(1, width());
  // For example, a page 1400 wide with a scroll bar of 14 lays its content out at 1386 when the
  // measured height exceeds the page's, else at 1400.
  const int fits = layoutContent(full, false) > height()
                       ? std::max(1, full - _scroll->verticalScrollBar()->sizeHint().width())
                       : full;
  layoutContent(fits, true);
}

// Walks down the content with y: the keyboard row first, then the wrapping panels or the hint.
// Measuring and placing share the same arithmetic, so at one width both answer the same height.
int PerformancePage::layoutContent(int width, bool place) {
  const auto& look = ui::Look::of(this).performance;
  const QSize kb = _keyboard ? _keyboard->size() : QSize(0, 0);
  const QSize button = look.selectButton;
  const int buttonsH = look.selectTop + 3 * button.height() + 2 * look.selectGap;
  const int rowW = kb.width() + 41 + button.width();
  int y = look.rowGap;
  int rowX = look.centred ? std::max(0, (width - rowW) / 2) : look.keyboardIndent;
  // An indented row that would run out of the width is centred instead: an indent of 100, a row of
  // 1000 and a width of 1050 give 1100, too much, so the row starts at 25.
  if (!look.centred && rowX + rowW > width) rowX = std::max(0, (width - rowW) / 2);
  const int rowH = std::max(kb.height(), buttonsH);
  // 60%: the row aligned at the top; TKL: at the bottom.
  if (_keyboard && place) _keyboard->move(rowX, y + (look.centred ? 0 : rowH - kb.height()));
  int by = y + (look.centred ? 0 : rowH - buttonsH) + look.selectTop;
  for (auto* b : _select) {
    if (place) b->move(rowX + kb.width() + 41, by);
    by += button.height() + look.selectGap;
  }
  y += rowH + (look.centred ? look.rowGap : 12);
  int height = y;
  if (!_rapid->isHidden()) {
    // A wrapping row, 19 between the panels and between rows: the switch
    // selection over the actuation point, the indicator, the rapid-trigger
    // panel.
    const int left = look.centred ? 49 : look.panelsLeft;
    const int avail = std::max(1, width - left - 49);
    struct Item {
      QSize size;
      std::vector<QWidget*> parts;
    };
    // Switch selection and actuation point count as one item, 16 apart, so wrapping never parts
    // them.
    const QSize column(std::max(_switch->width(), _actuation->width()),
                       _switch->height() + 16 + _actuation->height());
    const std::array<Item, 3> items = {
        {{column, {_switch, _actuation}}, {_indicator->size(), {_indicator}}, {_rapid->size(), {_rapid}}}};
    // Rows first, to centre each.
    std::vector<std::vector<size_t>> rows(1);
    int used = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      const int w = items[i].size.width();
      // With 1000 available and items 308, 308 and 640 wide, the second brings the row to 635 and
      // the third would need 1294, so it opens a new row. An item wider than the room still gets a
      // row, as an empty row takes anything.
      if (!rows.back().empty() && used + 19 + w > avail) {
        rows.emplace_back();
        used = 0;
      }
      used += (rows.back().empty() ? 0 : 19) + w;
      rows.back().push_back(i);
    }
    int rowTop = y;
    for (const auto& row : rows) {
      int rw = 0, rh = 0;
      for (const size_t i : row) {
        rw += (rw ? 19 : 0) + items[i].size.width();
        rh = std::max(rh, items[i].size.height());
      }
      int x = look.centred ? left + std::max(0, (avail - rw) / 2) : left;
      for (const size_t i : row) {
        const auto& item = items[i];
        if (place) {
          item.parts[0]->move(x, rowTop);
          if (item.parts.size() > 1) item.parts[1]->move(x, rowTop + _switch->height() + 16);
        }
        x += item.size.width() + 19;
      }
      rowTop += rh + 19;
    }
    // The gap after the last row gives way to a bottom margin of 41: a row at 400 that is 500 high
    // leaves rowTop at 919, and the height is 941.
    height = rowTop - 19 + 41;
  } else {
    const int hx = std::max(0, (width - 1308) / 2);
    if (place) _hint->setGeometry(look.centred ? hx : std::min(hx, look.panelsLeft), y, 1308, 500);
    height = y + 500;
  }
  int contentW = width;
  // The indented layout may be wider than the page, and the content then grows so the scroll area
  // can reach it: a row ending at 1000 on a width of 900 gives 1030.
  if (!look.centred) contentW = std::max(width, rowX + rowW + 30);
  if (place) _content->resize(contentW, height);
  return height;
}

}  // namespace quillon::screens
