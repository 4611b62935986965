#include "screens/keymap/keymap_panels.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "bridge/diagnostics.h"
#include "screens/keyboard/key_painter.h"
#include "ui/drag/drag_controller.h"
#include "ui/texts.h"
#include "ui/theme/fonts.h"
#include "ui/theme/look.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/plain_label.h"

namespace quillon::screens {

using l10n::TextKey;

namespace {

bool isSixty(ui::FrameKind frame) { return frame == ui::FrameKind::sixty; }

QString text(TextKey key) { return ui::texts()->text(key); }

QColor panelColour(const QWidget* w, ui::FrameKind frame) {
  return isSixty(frame) ? ui::qcolor(ui::sixtyTheme(w).panelColor) : ui::qcolor(ui::tklTheme(w).panelColor);
}

QColor textColour(const QWidget* w, ui::FrameKind frame) {
  return isSixty(frame) ? QColor(Qt::black) : ui::qcolor(ui::tklTheme(w).textColor);
}

void fillPanel(QPainter& p, const QRectF& r, const QColor& c, double radius) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawRoundedRect(r, radius, radius);
}

QString groupTitle(keys::KeyGroup g) {
  switch (g) {
    case keys::KeyGroup::basic: return text(TextKey::basicKey);
    case keys::KeyGroup::system: return text(TextKey::systemKey);
    case keys::KeyGroup::extension: return text(TextKey::extensionKey);
    case keys::KeyGroup::macro: return text(TextKey::macro);
    case keys::KeyGroup::special: return text(TextKey::specialKey);
    case keys::KeyGroup::gamepad: return text(TextKey::gamePad);
  }
  return {};
}

// A palette key's box: its own size (56 by 56 for most), at most 2.5 keys wide.
QSize paletteKeySize(const keys::KeyLayout& k) {
  const int w = std::clamp(static_cast<int>(k.size.x), 40, 140);
  const int h = std::clamp(static_cast<int>(k.size.y), 40, 56);
  return {w, h};
}

void paintArrow(QPainter& p, QPointF topLeft, const QColor& c, bool open) {
  QPainterPath path;
  if (open) {
    path.moveTo(topLeft + QPointF(0, 2));
    path.lineTo(topLeft + QPointF(9, 2));
    path.lineTo(topLeft + QPointF(4.5, 7.5));
  } else {
    path.moveTo(topLeft + QPointF(2, 0));
    path.lineTo(topLeft + QPointF(7.5, 4.5));
    path.lineTo(topLeft + QPointF(2, 9));
  }
  path.closeSubpath();
  p.fillPath(path, c);
}

}  // namespace

keys::KeyRef paletteKeyOf(const QVariant& payload) {
  if (!payload.canConvert<PaletteDrag>()) return nullptr;
  return payload.value<PaletteDrag>().key;
}

// --- KeyPalette ---

KeyPalette::KeyPalette(QWidget* parent) : ui::controls::PointerControl(parent) {
  ui::repaintOnThemeChange(this);
  ui::DragSource source;
  source.payload = [this](QPoint local) -> std::optional<QVariant> {
    auto key = keyAt(local);
    if (!key) return std::nullopt;
    return QVariant::fromValue(PaletteDrag{key});
  };
  source.pixmap = [this](const QVariant& payload) {
    const auto key = paletteKeyOf(payload);
    const QSize s = key ? paletteKeySize(*key) : QSize(56, 56);
    QPixmap pm(s * devicePixelRatioF());
    pm.setDevicePixelRatio(devicePixelRatioF());
    pm.fill(Qt::transparent);
    if (key) {
      QPainter p(&pm);
      const auto& style = ui::FrameTheme::of(this) && ui::FrameTheme::of(this)->kind() == ui::FrameKind::tkl
                              ? ui::tklTheme(this).keyStyle
                              : keys::KeyboardKeyStyle::fromTheme();
      paintKey(p, *key, QRectF(QPointF(0, 0), QSizeF(s)), 1.0, false, &style);
    }
    return pm;
  };
  _source = std::move(source);
}

void KeyPalette::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The drag belongs to the window the palette is shown in.
  auto* drag = ui::DragController::of(this);
  if (drag == _drag) return;
  if (_drag) _drag->removeSource(this);
  _drag = drag;
  _drag->addSource(this, _source);
}

KeyPalette::~KeyPalette() {
  if (_drag) _drag->removeSource(this);
}

void KeyPalette::setGroups(std::vector<keys::KeyGroup> groups, bool classicGamepad) {
  _groups = std::move(groups);
  _classic = classicGamepad;
  relayout();
}

void KeyPalette::setContentWidth(int width) {
  _width = width;
  relayout();
}

bool KeyPalette::collapsed(keys::KeyGroup group) const {
  return std::find(_collapsed.begin(), _collapsed.end(), group) != _collapsed.end();
}

void KeyPalette::relayout() {
  _laid.clear();
  int y = 8;
  for (const auto g : _groups) {
    Group laid;
    laid.group = g;
    laid.header = QRect(0, y, _width, 30);
    y += 34;
    if (!collapsed(g)) {
      int x = 24, rowH = 0;
      for (const auto& key : keys::paletteKeys(g, _classic)) {
        if (!key) continue;
        const QSize s = paletteKeySize(*key);
        if (x + s.width() > _width - 16 && x > 24) {
          x = 24;
          y += rowH + 5;
          rowH = 0;
        }
        laid.keys.push_back({key, QRect(QPoint(x, y), s)});
        x += s.width() + 4;
        rowH = std::max(rowH, s.height());
      }
      y += rowH + 12;
    }
    _laid.push_back(std::move(laid));
  }
  setFixedSize(_width, y + 8);
  update();
}

keys::KeyRef KeyPalette::keyAt(QPoint local) const {
  for (const auto& g : _laid) {
    for (const auto& k : g.keys) {
      if (k.rect.contains(local)) return k.key;
    }
  }
  return nullptr;
}

QRect KeyPalette::keyRect(const keys::KeyLayout* key) const {
  for (const auto& g : _laid) {
    for (const auto& k : g.keys) {
      if (k.key.get() == key) return k.rect;
    }
  }
  return {};
}

keys::KeyRef KeyPalette::findKey(const std::string& name) const {
  for (const auto& g : _laid) {
    for (const auto& k : g.keys) {
      if (k.key->name() == name) return k.key;
    }
  }
  return nullptr;
}

void KeyPalette::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto* theme = ui::FrameTheme::of(this);
  const auto frame = theme ? theme->kind() : ui::FrameKind::sixty;
  const QColor title = textColour(this, frame);
  const auto& style = isSixty(frame) ? keys::KeyboardKeyStyle::fromTheme() : ui::tklTheme(this).keyStyle;
  if (isSixty(frame)) p.fillRect(rect(), panelColour(this, frame));
  for (const auto& g : _laid) {
    if (!isSixty(frame)) {
      // Each TKL group on a rounded panel of its own.
      int bottom = g.header.bottom();
      for (const auto& k : g.keys) bottom = std::max(bottom, k.rect.bottom());
      fillPanel(p, QRectF(0, g.header.top() - 4, _width, bottom - g.header.top() + 14),
                ui::qcolor(ui::tklTheme(this).itemColor), 15);
    }
    p.setPen(title);
    p.setFont(ui::fontFor(ui::FontFace::visby, 14, 700));
    p.drawText(g.header.adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, groupTitle(g.group));
    paintArrow(p, QPointF(isSixty(frame) ? 182 : _width - 41, g.header.top() + 11), title,
               !collapsed(g.group));
    for (const auto& k : g.keys) paintKey(p, *k.key, QRectF(k.rect), 1.0, false, &style);
  }
}

void KeyPalette::released(QMouseEvent& event) {
  for (const auto& g : _laid) {
    if (!g.header.contains(event.position().toPoint())) continue;
    auto it = std::find(_collapsed.begin(), _collapsed.end(), g.group);
    if (it == _collapsed.end()) {
      _collapsed.push_back(g.group);
    } else {
      _collapsed.erase(it);
    }
    relayout();
    return;
  }
}

// --- PresetPanel ---

namespace {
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
  setMouseTracking(true);
  ui::onThemeChange(this, [this] {
    setFixedSize(ui::Look::of(this).keymap.presetPanel);
    update();
  });
}

QRect PresetPanel::buttonRect(keys::KeyRemapPresets preset) const {
  const auto& k = ui::Look::of(this).keymap;
  // The first row holds presetFirstRow cells (the rest of it stays empty), the others all.
  const int i = static_cast<int>(preset);
  const int cell = i < k.presetFirstRow ? i : i + k.presetColumns - k.presetFirstRow;
  const int col = cell % k.presetColumns;
  const int row = cell / k.presetColumns;
  return QRect(k.presetGridAt + QPoint(col * (k.presetCell.width() + k.presetGap.width()),
                                       row * (k.presetCell.height() + k.presetGap.height())),
               k.presetCell);
}

std::optional<keys::KeyRemapPresets> PresetPanel::presetAt(QPoint p) const {
  for (auto preset : kPresets) {
    if (buttonRect(preset).contains(p)) return preset;
  }
  return std::nullopt;
}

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
  hoverTo(preset);
  _applied = true;
  if (onApply) onApply(*preset);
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
    p.setFont(ui::fontFor(ui::FontFace::visby, 14, 500));
    p.drawText(QRect(26, 49, 255, 36), Qt::AlignLeft | Qt::TextWordWrap, text(TextKey::keymapPresetDesc));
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
      const QRectF picRect(r.left(), r.top() + 8, r.width(), 22);
      if (!pic.isEmpty()) {
        QFont f = ui::fontFor(ui::FontFace::visby, 12, 900);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.8);
        p.setFont(f);
        p.drawText(picRect, Qt::AlignCenter, pic);
      } else {
        paintKeyIcon(p, keys::KeyIcon{keys::KeyIcon::Kind::Material, "compare_arrows"},
                     QRectF(r.center().x() - 10.5, r.top() + 8, 21, 21), look.tileIcon);
      }
      p.setFont(ui::fontFor(ui::FontFace::visby, 12, 500));
      p.drawText(QRectF(r.left(), r.top() + 34, r.width(), 18), Qt::AlignCenter, presetCaption(preset));
    } else {
      p.setPen(QPen(look.tileBorder, 1));
      p.setBrush(hover ? look.tile : Qt::transparent);
      p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
      paintKeyIcon(p, keys::KeyIcon{keys::KeyIcon::Kind::Material, "led_preset"},
                   QRectF(r.left() + 21, r.center().y() - 10, 20, 20), look.tileIcon);
      p.setPen(fg);
      p.setFont(ui::fontFor(ui::FontFace::visby, 12, 500));
      p.drawText(QRectF(r.left() + 52, r.top(), r.width() - 56, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                 presetCaption(preset));
    }
  }
}

// --- SpecialKeyPanel ---

SpecialKeyPanel::SpecialKeyPanel(QWidget* parent) : QWidget(parent) {
  ui::repaintOnThemeChange(this);
  setKeyData(nullptr, false);
}

int SpecialKeyPanel::panelHeight() const {
  if (_gamepad) return 190;
  const auto& k = ui::Look::of(this).keymap;
  return (_mode == keymap::kFourKeyMode || _mode == keymap::kTallEmptyMode) ? k.specialTallHeight : k.specialHeight;
}

void SpecialKeyPanel::setKeyData(std::shared_ptr<client::KeyData> keyData, bool gamepadLayer) {
  _data = std::move(keyData);
  _gamepad = gamepadLayer;
  _mode = _gamepad ? 0 : keymap::effectiveMode(_data.get());
  client::Line() << "mode: " << _mode;
  _slots = _gamepad ? std::vector<keymap::SpecialSlot>{} : keymap::slotsOf(_mode);
  setFixedSize(_gamepad ? 300 : ui::Look::of(this).keymap.specialWidth, panelHeight());
  layoutSlots();
  update();
}

QRect SpecialKeyPanel::slotRect(size_t i) const {
  const int n = static_cast<int>(_slots.size());
  // The slots spread evenly over the band between slotsTop and slotsBottom.
  const auto& k = ui::Look::of(this).keymap;
  const int boxTop = k.slotsTop;
  const int boxH = height() - k.slotsTop - k.slotsBottom;
  const int gap = (boxH - n * 38) / (n + 1);
  return QRect((width() - 238) / 2, boxTop + gap + static_cast<int>(i) * (38 + gap), 238, 38);
}

void SpecialKeyPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  layoutSlots();
}

void SpecialKeyPanel::layoutSlots() {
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
    ui::setPlainToolTip(target, text(TextKey::dragNDropTooltip));
    target->show();
    ui::DropTarget dt;
    dt.accepts = [](const QVariant& payload) { return paletteKeyOf(payload) != nullptr; };
    dt.dropped = [this, i](const QVariant& payload, QPoint) {
      const auto key = paletteKeyOf(payload);
      if (!key || !_data || i >= _slots.size()) return;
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
  fillPanel(p, rect(), look.panel, look.panelRadius);
  p.setPen(fg);
  if (_gamepad) {
    p.setFont(ui::fontFor(ui::FontFace::visby, 16, 700));
    p.drawText(QRect(20, 17, width() - 40, 26), Qt::AlignLeft | Qt::AlignVCenter, text(TextKey::gamepadLayerConfig));
    p.setFont(ui::fontFor(ui::FontFace::visby, 14, 500));
    p.drawText(QRect(20, 55, width() - 40, height() - 65), Qt::AlignLeft | Qt::TextWordWrap,
               text(TextKey::gamepadLayerConfigDesc));
    return;
  }
  if (_slots.empty() && look.keymap.specialExplainsEmpty) {
    p.setFont(ui::fontFor(ui::FontFace::visby, 16, 700));
    p.drawText(QRect(20, 16, width() - 40, 50), Qt::AlignLeft | Qt::TextWordWrap,
               text(TextKey::remapAdvancedCustomization));
    p.setFont(ui::fontFor(ui::FontFace::visby, 13, 500));
    p.drawText(QRect(20, 70, width() - 40, height() - 76), Qt::AlignLeft | Qt::TextWordWrap,
               text(TextKey::remapAdvancedCustomizationDesc));
    return;
  }
  QString title;
  switch (_mode) {
    case keymap::kTwoStepMode: title = QStringLiteral("2-Step"); break;
    case keymap::kTapHoldMode: title = QStringLiteral("Tap & Hold"); break;
    case keys::kComboMode: title = QStringLiteral("Combo"); break;
    case keymap::kFourKeyMode: title = QStringLiteral("4-Key"); break;
    default: break;
  }
  if (look.keymap.specialModeTitle) {
    p.setFont(ui::fontFor(ui::FontFace::visby, 18, 800));
    p.drawText(QRect(32, 16, width() - 64, 26), Qt::AlignLeft | Qt::AlignVCenter, title);
    if (!title.isEmpty()) {
      p.setFont(ui::fontFor(ui::FontFace::visby, 10, 500));
      p.drawText(QRect(32, height() - 34, width() - 64, 20), Qt::AlignLeft | Qt::AlignVCenter,
                 title + QStringLiteral(" description field"));
    }
  }
  const auto value = _data ? _data->keyVal().value_or(std::vector<uint8_t>{}) : std::vector<uint8_t>{};
  for (size_t i = 0; i < _slots.size(); ++i) {
    const QRectF r = slotRect(i);
    p.setPen(QPen(look.slotBorder, 1));
    p.setBrush(look.slot);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    p.setPen(fg);
    p.setFont(ui::fontFor(ui::FontFace::visby, 12, 500));
    const QString shown = QString::fromStdString(keymap::slotText(value, _slots[i]));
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

// --- LayerButtons ---

LayerButtons::LayerButtons(ui::FrameKind frame, QWidget* parent) : ui::controls::PointerControl(parent), _frame(frame) {
  setMouseTracking(true);
  ui::repaintOnThemeChange(this);
  setState(0, false);
}

std::vector<int64_t> LayerButtons::layers() const {
  if (_gamepad) return {0, 1, 255};
  return {0, 1};
}

void LayerButtons::setState(int64_t current, bool gamepadOffered) {
  _current = current;
  _gamepad = gamepadOffered;
  const QSize b = isSixty(_frame) ? QSize(160, 36) : QSize(240, 56);
  const int n = static_cast<int>(layers().size());
  setFixedSize(b.width(), 4 + n * b.height() + (n - 1) * 8);
  update();
}

QRect LayerButtons::buttonRect(int64_t layer) const {
  const QSize b = isSixty(_frame) ? QSize(160, 36) : QSize(240, 56);
  const auto all = layers();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] == layer) return QRect(QPoint(0, 4 + static_cast<int>(i) * (b.height() + 8)), b);
  }
  return {};
}

std::optional<int64_t> LayerButtons::layerAt(QPoint p) const {
  for (const auto layer : layers()) {
    if (layer != _current && buttonRect(layer).contains(p)) return layer;
  }
  return std::nullopt;
}

bool LayerButtons::takesPress(const QMouseEvent& event) const {
  return layerAt(event.position().toPoint()).has_value();
}

void LayerButtons::pressed(QMouseEvent& event) {
  if (const auto layer = layerAt(event.position().toPoint()); layer && onLayer) onLayer(*layer);
}

void LayerButtons::mouseMoveEvent(QMouseEvent* event) {
  int64_t h = -1;
  for (const auto layer : layers()) {
    if (buttonRect(layer).contains(event->position().toPoint())) h = layer;
  }
  if (h != _hovered) {
    _hovered = h;
    update();
  }
}

void LayerButtons::leaveEvent(QEvent*) {
  _hovered = -1;
  update();
}

void LayerButtons::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  for (const auto layer : layers()) {
    const QRectF r = buttonRect(layer);
    const bool current = layer == _current;
    QColor bg, fg;
    std::optional<QColor> border;
    if (isSixty(_frame)) {
      const auto& t = ui::sixtyTheme(this);
      bg = current ? ui::qcolor(t.accent) : ui::qcolor(t.accentLight);
      fg = current ? QColor(Qt::white) : QColor(Qt::black);
    } else {
      const auto& t = ui::tklTheme(this).layerButtonTheme;
      bg = current ? ui::qcolor(t.selectedBackgroundColor) : ui::qcolor(t.backgroundColor);
      fg = current ? ui::qcolor(t.selectedTextColor) : ui::qcolor(t.textColor);
      if (current && t.selectedBorderColor) border = ui::qcolor(*t.selectedBorderColor);
      if (!current && layer == _hovered) bg = bg.darker(107);
    }
    const double radius = isSixty(_frame) ? 8 : 12;
    p.setPen(border ? QPen(*border, 1.5) : Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    // The layer icon: stacked sheets for the key layers, a pad outline for the gamepad.
    const double s = 21;
    const QRectF icon(r.left() + (isSixty(_frame) ? 12 : 22), r.center().y() - s / 2, s, s);
    p.setPen(QPen(fg, 1.6));
    p.setBrush(Qt::NoBrush);
    if (layer == 255) {
      p.drawRoundedRect(icon.adjusted(1, 5, -1, -4), 5, 5);
      p.drawLine(QPointF(icon.left() + 5, icon.center().y()), QPointF(icon.left() + 9, icon.center().y()));
      p.drawLine(QPointF(icon.left() + 7, icon.center().y() - 2), QPointF(icon.left() + 7, icon.center().y() + 2));
    } else {
      QPolygonF top;
      top << QPointF(icon.center().x(), icon.top() + 3) << QPointF(icon.right() - 1, icon.top() + 8)
          << QPointF(icon.center().x(), icon.top() + 13) << QPointF(icon.left() + 1, icon.top() + 8);
      p.drawPolygon(top);
      p.drawPolyline(QPolygonF() << QPointF(icon.left() + 1, icon.top() + 12)
                                 << QPointF(icon.center().x(), icon.top() + 17)
                                 << QPointF(icon.right() - 1, icon.top() + 12));
    }
    p.setPen(fg);
    p.setFont(ui::fontFor(ui::FontFace::visby, isSixty(_frame) ? 13 : 18, 600));
    const TextKey label = layer == 0 ? TextKey::mainLayer : layer == 1 ? TextKey::fnLayer : TextKey::gamepadLayer;
    p.drawText(QRectF(icon.right() + (isSixty(_frame) ? 10 : 17), r.top(), r.width() - 60, r.height()),
               Qt::AlignLeft | Qt::AlignVCenter, text(label));
    if (current && !isSixty(_frame) && ui::tklTheme(this).layerButtonTheme.selectedMark) {
      p.setPen(QPen(QColor::fromRgba(0xFF0090FF), 2.2));
      const QPointF c(r.right() - 26, r.center().y());
      p.drawPolyline(QPolygonF() << c + QPointF(-6, 0) << c + QPointF(-2, 4) << c + QPointF(6, -5));
    }
  }
}

}  // namespace quillon::screens
