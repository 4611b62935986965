/*
 * Paints a column of layer buttons and reports the layer that a press or a release chooses.
 * LayerColumn works out places and choices from its own fields and the arguments it is given,
 * while LayerButtons remembers the hovered and the held layer and passes them in. Both setState()
 * and a theme change go through fitLook(), which takes the button size from the theme and fixes
 * the widget to the column. Choosing only calls onLayer: the checked button changes when
 * setState() is called with the new current layer.
 */
#include "ui/controls/layer_buttons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

#include <utility>

#include "ui/texts.h"
#include "ui/theme/fonts.h"
#include "ui/theme/frame_theme.h"
#include "ui/widgets/painting.h"

namespace quillon::ui::controls {

// --- LayerColumn

QSize LayerColumn::size() const {
  const int n = static_cast<int>(layers.size());
  // Two buttons of 160 by 36 with the default top and spacing give 160 by 84: 4 + 72 + 8. The
  // max() keeps an empty column from subtracting a spacing.
  return {button.width(), top + n * button.height() + std::max(0, n - 1) * spacing};
}

QRect LayerColumn::rect(int64_t layer) const {
  for (size_t i = 0; i < layers.size(); ++i) {
    if (layers[i] == layer) {
      // With the defaults the second button starts at 4 + 44 = 48.
      return QRect(QPoint(0, top + static_cast<int>(i) * (button.height() + spacing)), button);
    }
  }
  return {};
}

// The room above and between the buttons belongs to no layer: with the defaults, y from 40 to 47
// gives none.
std::optional<int64_t> LayerColumn::layerAt(QPoint p) const {
  for (const auto layer : layers) {
    if (rect(layer).contains(p)) return layer;
  }
  return std::nullopt;
}

ButtonState LayerColumn::stateOf(int64_t layer, std::optional<int64_t> hovered,
                                 std::optional<int64_t> held) const {
  // The values follow ButtonState's order: hovered, pressed, checked, disabled. An empty optional
  // equals no layer, so passing none leaves that state off.
  return ButtonState{hovered == layer, held == layer, layer == current, !choosable};
}

bool LayerColumn::takesPress(QPoint p, bool leftButton) const {
  // Holds for the gaps between the buttons too, as no layer is looked up first.
  if (rules.takesEveryPress) return true;
  const auto layer = layerAt(p);
  // The rules decide by checked and disabled alone, so hovered and held can be left out here and
  // in the two methods below.
  return layer && rules.takesPress(stateOf(*layer, std::nullopt, std::nullopt), leftButton);
}

std::optional<int64_t> LayerColumn::pressChooses(QPoint p, bool leftButton) const {
  const auto layer = layerAt(p);
  if (!layer || !rules.pressClicks(stateOf(*layer, std::nullopt, std::nullopt), leftButton)) return std::nullopt;
  return layer;
}

std::optional<int64_t> LayerColumn::releaseChooses(std::optional<int64_t> pressedLayer, QPoint p) const {
  // Over the button that took the press.
  const auto layer = layerAt(p);
  // A press that began in a gap has an empty pressedLayer, which differs from any layer found, so
  // sliding onto a button before the release chooses nothing.
  if (!layer || layer != pressedLayer) return std::nullopt;
  if (!rules.releaseClicks(stateOf(*layer, std::nullopt, std::nullopt), true)) return std::nullopt;
  return layer;
}

// --- LayerButtons

namespace {

QString layerCaption(int64_t layer) {
  using l10n::TextKey;
  // An id that is neither the main nor the Fn layer takes the gamepad caption.
  const TextKey key = layer == kMainLayer ? TextKey::mainLayer : layer == kFnLayer ? TextKey::fnLayer : TextKey::gamepadLayer;
  return texts()->text(key);
}

}  // namespace

LayerButtons::LayerButtons(Options options, QWidget* parent) : PointerControl(parent), _options(options) {
  // Without tracking, Qt sends moves only while a mouse button is down, and hovering would go
  // unnoticed.
  setMouseTracking(true);
  _column.top = options.top;
  _column.spacing = options.spacing;
  _column.rules = options.rules;
  // Another theme may bring another button size, so the widget is fitted before it is repainted.
  onThemeChange(this, [this] {
    fitLook();
    update();
  });
}

void LayerButtons::fitLook() {
  _column.button = Look::of(this).layerButtons.button;
  setFixedSize(_column.size());
}

void LayerButtons::setState(int64_t current, std::vector<int64_t> layers, bool choosable) {
  // _hovered and _held are left as they are: they name layers, not positions, and a layer no
  // longer listed matches no button.
  _column.current = current;
  _column.layers = std::move(layers);
  _column.choosable = choosable;
  fitLook();
  update();
}

bool LayerButtons::takesPress(const QMouseEvent& event) const {
  return _column.takesPress(event.position().toPoint(), event.button() == Qt::LeftButton);
}

void LayerButtons::choose(std::optional<int64_t> layer) {
  if (layer && onLayer) onLayer(*layer);
}

void LayerButtons::pressed(QMouseEvent& event) {
  const QPoint p = event.position().toPoint();
  // The held state is set before choose(), because the handler that runs there may call setState()
  // and change the column.
  _held = _column.layerAt(p);
  update();
  choose(_column.pressChooses(p, event.button() == Qt::LeftButton));
}

void LayerButtons::released(QMouseEvent& event) {
  // Cleared before the choice is reported, so the handler runs with no button held.
  const auto held = std::exchange(_held, std::nullopt);
  update();
  choose(_column.releaseChooses(held, event.position().toPoint()));
}

void LayerButtons::mouseMoveEvent(QMouseEvent* event) {
  const auto h = _column.layerAt(event->position().toPoint());
  // Moves within one button or one gap change nothing and cause no repaint.
  if (h != _hovered) {
    _hovered = h;
    update();
  }
}

void LayerButtons::leaveEvent(QEvent*) {
  // No move arrives once the pointer has left, so without this the last button would stay drawn as
  // hovered.
  _hovered.reset();
  update();
}

void LayerButtons::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const auto& look = Look::of(this).layerButtons;
  for (const auto layer : _column.layers) paintButton(p, look, layer, _column.stateOf(layer, _hovered, _held));
}

void LayerButtons::paintButton(QPainter& p, const LayerButtonsLook& look, int64_t layer, const ButtonState& s) {
  const QRectF r = _column.rect(layer);
  QColor bg = s.checked ? look.checkedFill : look.fill;
  QColor fg = s.checked ? look.checkedText : look.text;
  // Another layer that cannot be chosen now: its icon and caption faded.
  if (s.disabled && !s.checked) fg.setAlpha(look.disabledAlpha);
  // QColor::darker() takes a percentage, 110 meaning a little darker, and has no defined result
  // for zero or less; a look with 0 thus turns the effect off.
  if (!s.checked && s.hovered && look.hoverDarker > 0) bg = bg.darker(look.hoverDarker);
  const std::optional<QColor> border = s.checked ? look.checkedBorder : std::nullopt;
  p.setPen(border ? QPen(*border, 1.5) : Qt::NoPen);
  p.setBrush(bg);
  // The inset is half the 1.5 border, which keeps the whole stroke within the button.
  p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), look.radius, look.radius);
  // The layer icon: stacked sheets for the key layers, a pad outline for the gamepad.
  const double side = 21;
  // Centred by height: on a button 36 high the icon starts 7.5 below its top.
  const QRectF icon(r.left() + look.iconLeft, r.center().y() - side / 2, side, side);
  p.setPen(QPen(fg, 1.6));
  p.setBrush(Qt::NoBrush);
  if (layer == kGamepadLayer) {
    // The two short lines cross at 7 from the icon's left and form the pad's plus.
    p.drawRoundedRect(icon.adjusted(1, 5, -1, -4), 5, 5);
    p.drawLine(QPointF(icon.left() + 5, icon.center().y()), QPointF(icon.left() + 9, icon.center().y()));
    p.drawLine(QPointF(icon.left() + 7, icon.center().y() - 2), QPointF(icon.left() + 7, icon.center().y() + 2));
  } else {
    QPolygonF top;
    top << QPointF(icon.center().x(), icon.top() + 3) << QPointF(icon.right() - 1, icon.top() + 8)
        << QPointF(icon.center().x(), icon.top() + 13) << QPointF(icon.left() + 1, icon.top() + 8);
    p.drawPolygon(top);
    // The lower sheet is only an open line, 4 below the lower edges of the upper one, so it looks
    // partly covered.
    p.drawPolyline(QPolygonF() << QPointF(icon.left() + 1, icon.top() + 12)
                               << QPointF(icon.center().x(), icon.top() + 17)
                               << QPointF(icon.right() - 1, icon.top() + 12));
  }
  // The caption is given the button's width less 60, so 100 on a button 160 wide.
  p.setPen(fg);
  // A long caption (the Russian layers' names) takes a smaller font rather than losing letters.
  paintFittedText(p, QRectF(icon.right() + look.captionGap, r.top(), r.width() - 60, r.height()),
                  Qt::AlignLeft | Qt::AlignVCenter, layerCaption(layer),
                  fontFor(FontFace::visby, look.fontSize, 600));
  // The tick is 12 wide, around a point 26 from the button's right edge.
  if (s.checked && look.checkedMark) {
    p.setPen(QPen(QColor::fromRgba(0xFF0090FF), 2.2));
    const QPointF c(r.right() - 26, r.center().y());
    p.drawPolyline(QPolygonF() << c + QPointF(-6, 0) << c + QPointF(-2, 4) << c + QPointF(6, -5));
  }
}

}  // namespace quillon::ui::controls
