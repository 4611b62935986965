/*
 * Builds the key palette and layer buttons and implements two cards: one offers layout presets,
 * the other holds the drop slots of a key's special mode. A palette drag carries a PaletteDrag,
 * which paletteKeyOf unwraps for the slots' accept test and drop. In PresetPanel, painting and hit
 * testing share buttonRect; hoverTo reports previews and a press reports the apply. In
 * SpecialKeyPanel, setKeyData picks the mode and slots, then fitContent settles width, tip, height
 * and drop targets in that order, since each is measured from the ones before. Results leave the
 * cards through onHover, onApply and onChanged, which may be unset.
 */
#include "screens/keymap/keymap_panels.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "bridge/diagnostics.h"
#include "screens/keyboard/key_painter.h"
#include "ui/controls/repeat_press.h"
#include "ui/widgets/painting.h"
#include "ui/drag/drag_controller.h"
#include "ui/texts.h"
#include "ui/theme/fonts.h"
#include "ui/theme/look.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/plain_label.h"

namespace quillon::screens {

using l10n::TextKey;

namespace {

QString text(TextKey key) { return ui::texts()->text(key); }

// Leaves the painter without a pen and with c as its brush, so a caller must set a pen before it
// draws text or an outline.
void fillPanel(QPainter& p, const QRectF& r, const QColor& c, double radius) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawRoundedRect(r, radius, radius);
}

}  // namespace

// A null answer means the payload is no palette key. Drop targets use that both to refuse a drag
// and to guard the drop itself.
keys::KeyRef paletteKeyOf(const QVariant& payload) {
  if (!payload.canConvert<PaletteDrag>()) return nullptr;
  return payload.value<PaletteDrag>().key;
}

// --- the palette and the layer buttons

ui::controls::KeyPalette* makeKeyPalette(QWidget* parent) {
  // Every key may be dragged, as the payload function never answers nullopt. The PaletteDrag
  // wrapper is what paletteKeyOf looks for, so the two must keep to the same type.
  return makeGroupedPalette(
      [](const keys::KeyRef& key) -> std::optional<QVariant> { return QVariant::fromValue(PaletteDrag{key}); }, parent);
}

ui::controls::LayerButtons* makeLayerButtons(QWidget* parent) {
  ui::controls::LayerButtons::Options o;
  // Any button on a layer that is not the current one chooses it on the press.
  o.rules.trigger = ui::controls::ButtonTrigger::press;
  o.rules.checkedClicks = false;
  o.rules.leftOnly = false;
  return new ui::controls::LayerButtons(o, parent);
}

// --- PresetPanel ---

namespace {
// The presets that are painted and hit-tested; one left out here is neither shown nor clickable.
// The place in the grid comes from the enum's numeric value in buttonRect, not from the order of
// this list.
constexpr keys::KeyRemapPresets kPresets[] = {keys::KeyRemapPresets::qwerty, keys::KeyRemapPresets::funcion,
                                              keys::KeyRemapPresets::dvorak, keys::KeyRemapPresets::colemak,
                                              keys::KeyRemapPresets::workman};

QString presetCaption(keys::KeyRemapPresets p) {
  switch (p) {
    case keys::KeyRemapPresets::qwerty: return text(TextKey::default_);
    case keys::KeyRemapPresets::funcion: return text(TextKey::keyMapPresetFunction);
    case keys::KeyRemapPresets::dvorak: return QStringLiteral("Dvorak");
    case keys::KeyRemapPresets::colemak: return QStringLiteral("Colemak");
    case keys::KeyRemapPresets::workman: return QStringLiteral("Workman");
  }
  return {};
}

// An empty answer tells paintEvent to draw an icon instead of letters.
QString presetPicture(keys::KeyRemapPresets p) {
  switch (p) {
    case keys::KeyRemapPresets::dvorak: return QStringLiteral("AOEUK");
    case keys::KeyRemapPresets::colemak: return QStringLiteral("ARSTD");
    case keys::KeyRemapPresets::workman: return QStringLiteral("ASHTG");
    default: return {};
  }
}
}  // namespace

PresetPanel::PresetPanel(QWidget* parent) : ui::controls::PointerControl(parent) {
  // Without tracking, Qt sends move events only while a button is held, and hovering would preview
  // nothing.
  setMouseTracking(true);
  _tip = new ui::controls::TooltipIcon(ui::controls::TooltipContent::boxed(text(TextKey::remapIntro), 200),
                                       std::nullopt, this);
  _tip->setObjectName(QStringLiteral("presetTip"));
  ui::onThemeChange(this, [this] {
    setFixedSize(ui::Look::of(this).keymap.presetPanel);
    placeTip();
    update();
  });
}

// The title is measured in the same face, size and weight that paintEvent draws it with, so the
// two must change together. The caption's width depends on the language and its place on the look,
// hence the calls from both kinds of change.
void PresetPanel::placeTip() {
  const QRect title = ui::Look::of(this).keymap.presetTitle;
  const QFontMetricsF metrics(ui::fontFor(ui::FontFace::visby, 16, 700));
  const double advance = metrics.horizontalAdvance(text(TextKey::preset));
  _tip->move(static_cast<int>(title.left() + advance + 12), title.center().y() - _tip->height() / 2 + 1);
}

void PresetPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    // The preset captions are looked up at each paint; the tooltip holds a copy of its text and
    // has to be given the new one.
    _tip->controller()->setText(text(TextKey::remapIntro));
    placeTip();
  }
  ui::controls::PointerControl::changeEvent(event);
}

// Answers the width shared by the first row's cells. It stays the look's cell width when the
// presets are outlined or when the first row is full or has no cells, as there is then no spare
// room to hand out.
int PresetPanel::firstRowCellWidth() const {
  const auto& k = ui::Look::of(this).keymap;
  const int cell = k.presetCell.width();
  if (k.presetOutlined || k.presetFirstRow <= 0 || k.presetFirstRow >= k.presetColumns) return cell;
  // The row's room, shared by its cells.
  const int row = k.presetColumns * cell + (k.presetColumns - 1) * k.presetGap.width();
  // With 3 columns of 80, gaps of 10 and 2 cells in the first row, the row is 260 wide and each
  // cell may grow to (260 - 10) / 2 = 125.
  const int room = (row - (k.presetFirstRow - 1) * k.presetGap.width()) / k.presetFirstRow;
  const QFontMetricsF fm(ui::fontFor(ui::FontFace::visby, 12, 500));
  double widest = 0;
  for (int i = 0; i < k.presetFirstRow; ++i) {
    const QString caption = presetCaption(static_cast<keys::KeyRemapPresets>(i));
    // Only single words are measured, because a caption of several words can wrap between them.
    for (const QString& word : caption.split(u' ', Qt::SkipEmptyParts)) widest = std::max(widest, fm.horizontalAdvance(word));
  }
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires.
  return std::clamp(static_cast<int>(std::ceil(widest + 2 * kPresetCaptionInset)), cell, std::max(cell, room));
}

QRect PresetPanel::buttonRect(keys::KeyRemapPresets preset) const {
  const auto& k = ui::Look::of(this).keymap;
  // The first row holds presetFirstRow cells (the rest of it stays empty), the others all.
  const int i = static_cast<int>(preset);
  if (i < k.presetFirstRow) {
    // Its cells wider, into the row's empty room, for a caption word longer than a cell holds.
    const int width = firstRowCellWidth();
    return QRect(k.presetGridAt + QPoint(i * (width + k.presetGap.width()), 0), QSize(width, k.presetCell.height()));
  }
  // Skips the first row's unused cells, so the count goes on at the start of the second row. With
  // 3 columns and 2 cells in the first row, preset 2 becomes cell 3 (row 1, column 0) and preset 4
  // becomes cell 5 (row 1, column 2).
  const int cell = i + k.presetColumns - k.presetFirstRow;
  const int col = cell % k.presetColumns;
  const int row = cell / k.presetColumns;
  return QRect(k.presetGridAt + QPoint(col * (k.presetCell.width() + k.presetGap.width()),
                                       row * (k.presetCell.height() + k.presetGap.height())),
               k.presetCell);
}

// The gaps between cells answer nullopt, so a pointer crossing one ends the current preview before
// the next begins.
std::optional<keys::KeyRemapPresets> PresetPanel::presetAt(QPoint p) const {
  for (auto preset : kPresets) {
    if (buttonRect(preset).contains(p)) return preset;
  }
  return std::nullopt;
}

// Keeps previews paired: leaving a preset reports nullopt before another is reported, unless that
// preset was applied, in which case there is no preview to take back. Entering a preset clears
// _applied, so its own preview is ended normally. A repeated position returns at once, so onHover
// is called on changes alone.
void PresetPanel::hoverTo(std::optional<keys::KeyRemapPresets> preset) {
  if (preset == _hovered) return;
  if (_hovered && !_applied && onHover) onHover(std::nullopt);
  _hovered = preset;
  if (preset) {
    _applied = false;
    if (onHover) onHover(preset);
  }
  update();
}

void PresetPanel::mouseMoveEvent(QMouseEvent* event) { hoverTo(presetAt(event->position().toPoint())); }
void PresetPanel::leaveEvent(QEvent*) { hoverTo(std::nullopt); }

bool PresetPanel::takesPress(const QMouseEvent& event) const {
  return event.button() == Qt::LeftButton && presetAt(event.position().toPoint());
}

void PresetPanel::pressed(QMouseEvent& event) {
  const auto preset = presetAt(event.position().toPoint());
  if (!preset) return;
  // A press can arrive without a move before it, so the hover state is brought up to date first.
  // This has to precede setting _applied, because entering a preset resets that flag and the later
  // leave would then report the end of a preview.
  hoverTo(preset);
  // A double click applies a preset once (Default resets the layer once).
  if (!ui::controls::repeatPresses().takes(ui::controls::pressOf(event))) return;
  _applied = true;
  if (onApply) onApply(*preset);
}

// Works out font, lines, text box and picture top together, since in a tile the picture's height
// depends on how many lines the caption needs.
PresetPanel::Caption PresetPanel::caption(keys::KeyRemapPresets preset) const {
  const QRectF r = buttonRect(preset);
  const QString text = presetCaption(preset);
  const QFont font = ui::fontFor(ui::FontFace::visby, 12, 500);
  if (ui::Look::of(this).keymap.presetOutlined) {
    // A caption longer than the room beside the icon wraps ("По умолчанию").
    const QRectF box(r.left() + 52, r.top(), r.width() - 52 - kPresetCaptionInset, r.height());
    const auto fitted = ui::fitCaption(text, font, box.size());
    return {fitted.font, fitted.lines, box, r.top()};
  }
  // The picture, then the caption on one line under it; a longer caption wraps in the tile's
  // width (less its inset on either side) below a raised picture.
  const double width = r.width() - 2 * kPresetCaptionInset;
  const QRectF line(r.left() + kPresetCaptionInset, r.top() + 34, width, 18);
  const auto one = ui::captionLines(text, font, line.width(), 1);
  // An empty answer from captionLines means the caption does not fit on one line, and the wrapped
  // arrangement below is used.
  if (!one.isEmpty()) return {font, one, line, r.top() + 8};
  const auto fitted = ui::fitCaption(text, font, QSizeF(width, r.height() - 3 - 1 - 21 - 2));
  const QString joined = fitted.lines.join(u'\n');
  // The lines' own height: a fallback face (Cyrillic, Japanese) may stand taller than the
  // face's line.
  const double need = QFontMetricsF(fitted.font).boundingRect(QRectF(0, 0, width, 1000), Qt::AlignHCenter, joined).height();
  // The text stands 3 above the tile's foot and the 21 high picture ends 1 above the text. In a
  // tile 60 high, text needing 30 starts at 27 and the picture at 5. For taller text the max holds
  // the picture inside the tile's top edge.
  const QRectF box(r.left() + kPresetCaptionInset, r.bottom() - 3 - need, width, need);
  return {fitted.font, fitted.lines, box, std::max(r.top() + 1, box.top() - 1 - 21)};
}

void PresetPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& look = ui::Look::of(this);
  const QColor fg = look.text;
  fillPanel(p, rect(), look.panel, look.panelRadius);
  p.setPen(fg);
  p.setFont(ui::fontFor(ui::FontFace::visby, 16, 700));
  p.drawText(look.keymap.presetTitle, Qt::AlignLeft | Qt::AlignVCenter, text(TextKey::preset));
  if (!look.keymap.presetOutlined) {
    ui::paintWrappedText(p, QRectF(26, 49, 255, 38), Qt::AlignLeft, text(TextKey::keymapPresetDesc),
                         ui::fontFor(ui::FontFace::visby, 14, 500));
  } else {
    p.setFont(ui::fontFor(ui::FontFace::visby, 12, 500));
    p.drawText(QRect(28, height() - 44, width() - 40, 30), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Change the key values using the selected data."));
  }
  for (auto preset : kPresets) {
    const QRectF r = buttonRect(preset);
    const bool hover = _hovered == preset;
    p.setRenderHint(QPainter::Antialiasing, true);
    if (!look.keymap.presetOutlined) {
      fillPanel(p, r, hover ? look.accentPale : look.slot, 8);
      p.setPen(look.tileText);
      const QString pic = presetPicture(preset);
      const Caption shown = caption(preset);
      const QRectF picRect(r.left(), shown.pictureTop, r.width(), 22);
      if (!pic.isEmpty()) {
        QFont f = ui::fontFor(ui::FontFace::visby, 12, 900);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.8);
        p.setFont(f);
        p.drawText(picRect, Qt::AlignCenter, pic);
      } else {
        const char* icon =
            preset == keys::KeyRemapPresets::funcion ? "function" : "compare_arrows";
        paintKeyIcon(p, keys::KeyIcon{keys::KeyIcon::Kind::Material, icon},
                     QRectF(r.center().x() - 10.5, shown.pictureTop, 21, 21), look.tileIcon);
      }
      // Set again after the picture, whose heavier, letter-spaced font would otherwise still be on
      // the painter.
      p.setFont(shown.font);
      p.drawText(shown.box, Qt::AlignCenter, shown.lines.join(u'\n'));
    } else {
      p.setPen(QPen(look.tileBorder, 1));
      p.setBrush(hover ? look.tile : Qt::transparent);
      p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
      paintKeyIcon(p, keys::KeyIcon{keys::KeyIcon::Kind::Material, "led_preset"},
                   QRectF(r.left() + 21, r.center().y() - 10, 20, 20), look.tileIcon);
      p.setPen(fg);
      const Caption shown = caption(preset);
      p.setFont(shown.font);
      p.drawText(shown.box, Qt::AlignLeft | Qt::AlignVCenter, shown.lines.join(u'\n'));
    }
  }
}

// --- SpecialKeyPanel ---

namespace {
QString modeTitle(int64_t mode) {
  switch (mode) {
    case keymap::kTwoStepMode: return QStringLiteral("2-Step");
    case keymap::kTapHoldMode: return QStringLiteral("Tap & Hold");
    case keys::kComboMode: return QStringLiteral("Combo");
    case keymap::kFourKeyMode: return QStringLiteral("4-Key");
    default: return {};
  }
}

// What the mode does and what its slots take, told under the slots.
std::optional<TextKey> modeDescription(int64_t mode) {
  switch (mode) {
    case keymap::kTwoStepMode: return TextKey::specialKey2StepDesc;
    case keymap::kTapHoldMode: return TextKey::specialKeyTapHoldDesc;
    case keys::kComboMode: return TextKey::specialKeyComboDesc;
    case keymap::kFourKeyMode: return TextKey::specialKey4KeyDesc;
    default: return std::nullopt;
  }
}
}  // namespace

SpecialKeyPanel::SpecialKeyPanel(QWidget* parent)
    : QWidget(parent), _tip(new ui::TipMessage(QString(), 14, this)) {
  ui::repaintOnThemeChange(this);
  ui::onThemeChange(this, [this] { fitContent(); });
  // Gives the panel a mode, slots and a size before any key is selected. effectiveMode is handed a
  // null key here and must accept it.
  setKeyData(nullptr, false);
  // The mode's description follows the language (the slots' tooltips follow it themselves),
  // and the panel's height the description's lines.
  ui::followTexts(_tip, [this] { fitContent(); });
}

namespace {
// The slots' height and the least gap around each; the gap between the slots and the tip
// under them, and the tip's least margin to the panel's foot.
constexpr int kSlotHeight = 38;
// titled, panelHeight and slotRect have to agree on these measures, or the slots run into the tip.
constexpr int kSlotGap = 4;
constexpr int kTipGap = 4;
constexpr int kTipMargin = 12;
}  // namespace

int SpecialKeyPanel::lookHeight() const {
  if (_gamepad) return 190;
  const auto& k = ui::Look::of(this).keymap;
  return (_mode == keymap::kFourKeyMode || _mode == keymap::kTallEmptyMode) ? k.specialTallHeight : k.specialHeight;
}

// Tells whether the mode's title and tip are shown, which needs room for the slots between them.
// Two slots need 2 * 38 + 3 * 4 = 88 and four need 172. It measures against lookHeight and not the
// current height, because panelHeight asks it while deciding that height.
bool SpecialKeyPanel::titled() const {
  const auto& k = ui::Look::of(this).keymap;
  if (_gamepad || _slots.empty() || !k.specialModeTitle) return false;
  // The slots, 4 apart at least, in the band between the title and the tip the look gives.
  const int n = static_cast<int>(_slots.size());
  return n * kSlotHeight + (n + 1) * kSlotGap <= lookHeight() - k.slotsTop - k.slotsBottom;
}

// Measured from the tip's current text and the panel's current width, so both must be set before
// the answer means anything. The 64 is the tip's margin of 32 on either side.
int SpecialKeyPanel::tipHeight() const {
  if (!modeDescription(_mode)) return 0;
  return _tip->heightForWidth(width() - 64);
}

int SpecialKeyPanel::tipTop() const {
  // Centred in the band the title leaves at the panel's foot; a tip of more lines (a longer
  // translation) rises from the foot's margin into the panel, which grows for it.
  const int h = tipHeight();
  // A tip up to 24 high is centred 24 above the foot; a taller one keeps a margin of 12 below it.
  // In a panel 200 high, a tip of 20 starts at 166 and a tip of 40 at 148.
  return std::min(height() - 24 - h / 2, height() - kTipMargin - h);
}

void SpecialKeyPanel::placeTip() {
  const auto description = modeDescription(_mode);
  // The text goes in first, since tipHeight measures it.
  _tip->setText(description ? text(*description) : QString());
  const int w = width() - 64;
  _tip->setFixedSize(w, std::max(1, tipHeight()));
  _tip->move(32, tipTop());
  _tip->setVisible(description && titled());
}

int SpecialKeyPanel::panelHeight() const {
  if (!titled() || !modeDescription(_mode)) return lookHeight();
  // The title's band, the slots 4 apart, and the tip under them with its margin.
  const int n = static_cast<int>(_slots.size());
  // With slotsTop 50, two slots and a tip of 40, this is 50 + 76 + 12 + 4 + 40 + 12 = 194; a look
  // height of 180 would grow to that.
  const int need = ui::Look::of(this).keymap.slotsTop + n * kSlotHeight + (n + 1) * kSlotGap + kTipGap +
                   tipHeight() + kTipMargin;
  return std::max(lookHeight(), need);
}

// Shares the key's data with the caller and reads its mode once: paintEvent fetches the values
// afresh, but the slots stay as chosen here until the next call. The gamepad layer has mode 0 and
// no slots, whatever the key holds.
void SpecialKeyPanel::setKeyData(std::shared_ptr<client::KeyData> keyData, bool gamepadLayer) {
  _data = std::move(keyData);
  _gamepad = gamepadLayer;
  _mode = _gamepad ? 0 : keymap::effectiveMode(_data.get());
  client::Line() << "mode: " << _mode;
  _slots = _gamepad ? std::vector<keymap::SpecialSlot>{} : keymap::slotsOf(_mode);
  fitContent();
}

void SpecialKeyPanel::fitContent() {
  // The width first: the tip's lines, and so the height, follow from it.
  setFixedSize(_gamepad ? 300 : ui::Look::of(this).keymap.specialWidth, lookHeight());
  // Placed twice: the first call sets the new text that panelHeight measures, the second moves the
  // tip to the foot of the panel at its final height. layoutSlots comes after both, as slotRect
  // reads that height and tipTop.
  placeTip();
  setFixedHeight(panelHeight());
  placeTip();
  layoutSlots();
  update();
}

// Used for painting and for the drop targets, which keeps the drawn slot and the area that takes a
// drop the same.
QRect SpecialKeyPanel::slotRect(size_t i) const {
  const int n = static_cast<int>(_slots.size());
  // The slots spread evenly over the band between the title and the tip (slotsTop and
  // slotsBottom), or over the whole panel where those have no room.
  const auto& k = ui::Look::of(this).keymap;
  const bool bands = titled();
  const int boxTop = bands ? k.slotsTop : 0;
  const int boxBottom = modeDescription(_mode) ? std::min(height() - k.slotsBottom, tipTop() - kTipGap)
                                               : height() - k.slotsBottom;
  const int boxH = bands ? boxBottom - k.slotsTop : height();
  // There is one gap more than there are slots, so the divisor is never zero. At height 194 with
  // slotsTop 50 and a tip of 40 starting at 142, the band runs from 50 to at most 138: two slots
  // get gaps of (88 - 76) / 3 = 4 and start at 54 and 96. The 38 is kSlotHeight's value and must
  // change with it.
  const int gap = (boxH - n * 38) / (n + 1);
  return QRect((width() - 238) / 2, boxTop + gap + static_cast<int>(i) * (38 + gap), 238, 38);
}

void SpecialKeyPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt marks a widget visible before it sends the show event, so layoutSlots passes its visibility
  // check here and makes the targets it skipped while hidden.
  layoutSlots();
}

void SpecialKeyPanel::layoutSlots() {
  // The old targets leave the controller they were added to before _drag is replaced below, as the
  // panel may now be in another window. Their deletion waits for the event loop.
  for (auto& t : _targets) {
    if (t) {
      if (_drag) _drag->removeTarget(t);
      t->deleteLater();
    }
  }
  _targets.clear();
  // Drop targets join the window the panel is shown in.
  if (!isVisible()) return;
  _drag = ui::DragController::of(this);
  auto* drag = _drag.data();
  for (size_t i = 0; i < _slots.size(); ++i) {
    auto* target = new QWidget(this);
    target->setGeometry(slotRect(i));
    ui::followTexts(target, [target] { ui::setPlainToolTip(target, text(TextKey::dragNDropTooltip)); });
    target->show();
    ui::DropTarget dt;
    dt.accepts = [](const QVariant& payload) { return paletteKeyOf(payload) != nullptr; };
    // The index is captured by value because the loop variable is gone by the time of a drop. It
    // is checked again, with the data, since either may have changed since the target was made.
    dt.dropped = [this, i](const QVariant& payload, QPoint) {
      const auto key = paletteKeyOf(payload);
      if (!key || !_data || i >= _slots.size()) return;
      // When dropOnSlot answers false, nothing is reported and nothing is repainted.
      if (keymap::dropOnSlot(*_data, _slots[i], *key)) {
        if (onChanged) onChanged();
        update();
      }
    };
    drag->addTarget(target, std::move(dt));
    _targets.emplace_back(target);
  }
}

void SpecialKeyPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& look = ui::Look::of(this);
  const QColor fg = look.text;
  // A key without slots where the look explains nothing: no card at all.
  if (!_gamepad && _slots.empty() && !look.keymap.specialExplainsEmpty) return;
  fillPanel(p, rect(), look.panel, look.panelRadius);
  p.setPen(fg);
  // Tested before the empty slots: the gamepad layer has none either, and would otherwise get the
  // text meant for a key without a special mode.
  if (_gamepad) {
    p.setFont(ui::fontFor(ui::FontFace::visby, 16, 700));
    p.drawText(QRect(20, 17, width() - 40, 26), Qt::AlignLeft | Qt::AlignVCenter, text(TextKey::gamepadLayerConfig));
    p.setFont(ui::fontFor(ui::FontFace::visby, 14, 500));
    p.drawText(QRect(20, 55, width() - 40, height() - 65), Qt::AlignLeft | Qt::TextWordWrap,
               text(TextKey::gamepadLayerConfigDesc));
    return;
  }
  if (_slots.empty() && look.keymap.specialExplainsEmpty) {
    ui::paintWrappedText(p, QRectF(20, 16, width() - 40, 50), Qt::AlignLeft,
                         text(TextKey::remapAdvancedCustomization),
                         ui::fontFor(ui::FontFace::visby, 16, 700));
    ui::paintWrappedText(p, QRectF(20, 70, width() - 40, height() - 76), Qt::AlignLeft,
                         text(TextKey::remapAdvancedCustomizationDesc),
                         ui::fontFor(ui::FontFace::visby, 13, 500));
    return;
  }
  if (titled()) {
    p.setFont(ui::fontFor(ui::FontFace::visby, 18, 800));
    p.drawText(QRect(32, 16, width() - 64, 26), Qt::AlignLeft | Qt::AlignVCenter, modeTitle(_mode));
  }
  // Without a key, or with a key that has no value, the slots are still drawn, from an empty
  // value.
  const auto value = _data ? _data->keyVal().value_or(std::vector<uint8_t>{}) : std::vector<uint8_t>{};
  for (size_t i = 0; i < _slots.size(); ++i) {
    const QRectF r = slotRect(i);
    p.setPen(QPen(look.slotBorder, 1));
    p.setBrush(look.slot);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    p.setPen(fg);
    p.setFont(ui::fontFor(ui::FontFace::visby, 12, 500));
    const QString shown = QString::fromStdString(keymap::slotText(value, _slots[i]));
    // The metrics come from the painter's font, so the font must be set before this. In a slot 238
    // wide the text runs from 26.79 to 134.79, the label from 138 to 193 and the small box from
    // 200 to 222, which is why longer text is cut at 108.
    p.drawText(QRectF(r.left() + 26.79, r.top(), 108, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(p.font()).elidedText(shown, Qt::ElideRight, 108));
    p.setFont(ui::fontFor(ui::FontFace::visby, 14, 600));
    p.drawText(QRectF(r.right() - 100, r.top(), 55, r.height()), Qt::AlignRight | Qt::AlignVCenter,
               QString::fromStdString(_slots[i].label));
    p.setPen(QPen(fg, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(r.right() - 38, r.center().y() - 7, 22, 14), 2, 2);
  }
}

}  // namespace quillon::screens
