#include "ui/theme/look_style.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

#include "ui/theme/frame_theme.h"
#include "ui/theme/look.h"

namespace quillon::ui {

namespace {

// The handle's rectangle along a bar of `length`: sized by the page step against the range,
// never below the minimum length, placed by the value.
QRect sliderRect(const QStyleOptionSlider& o, int minLength) {
  const bool horizontal = o.orientation == Qt::Horizontal;
  const int length = horizontal ? o.rect.width() : o.rect.height();
  const int range = o.maximum - o.minimum;
  int handle = length;
  if (range > 0) {
    const double span = static_cast<double>(o.pageStep) / (range + o.pageStep);
    handle = std::clamp(static_cast<int>(length * span), std::min(minLength, length), length);
  }
  const int start =
      QStyle::sliderPositionFromValue(o.minimum, o.maximum, o.sliderPosition, length - handle,
                                      o.upsideDown);
  return horizontal ? QRect(o.rect.left() + start, o.rect.top(), handle, o.rect.height())
                    : QRect(o.rect.left(), o.rect.top() + start, o.rect.width(), handle);
}

}  // namespace

ScrollBarColours scrollBarColours(const Look& look) {
  ScrollBarColours c;
  c.track = look.panel;
  c.handle = mixColours(look.text, look.panel, look.dark ? 0.55 : 0.3);
  // The accent where it stands out from the track, else the text's colour.
  c.activeHandle = contrastRatio(look.accent, look.panel) >= 3.0 ? look.accent
                                                                 : mixColours(look.text, look.panel, 0.8);
  return c;
}

QColor mixColours(const QColor& over, const QColor& under, double amount) {
  const auto channel = [amount](int a, int b) {
    return static_cast<int>(a * amount + b * (1.0 - amount) + 0.5);
  };
  return QColor(channel(over.red(), under.red()), channel(over.green(), under.green()),
                channel(over.blue(), under.blue()));
}

QPalette checkPalette(const Look& look, QPalette palette) {
  // The platform style outlines the boxes in the window colour, darkened by 140 and lightened by
  // 110 (the window is the outline lightened by 127), and draws a box's tick and a radio button's
  // dot in the text colour, darkened by 120 (the dot also a little transparent).
  const auto windowFor = [](const QColor& outline) { return outline.lighter(127); };
  // The tick and the dot stand apart from the box's inside (3:1 in the dark looks, where the
  // look's text, darkened so, would not).
  QColor mark = look.text;
  if (look.dark) mark = towardsContrast(look.text.darker(120), look.checkBox, 4.0).lighter(120);
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::WindowText, look.text);
    palette.setColor(group, QPalette::Text, mark);
    palette.setColor(group, QPalette::Base, look.checkBox);
    palette.setColor(group, QPalette::Window, windowFor(look.checkOutline));
    palette.setColor(group, QPalette::Button, look.tile);
    palette.setColor(group, QPalette::Highlight, look.accent);
  }
  for (const auto role : {QPalette::Mid, QPalette::Dark, QPalette::Light, QPalette::Shadow}) {
    palette.setColor(role, look.checkFrame);
  }
  // A disabled box or button: as empty as an enabled one, in a fainter frame, with a faded caption
  // (half way to the panel: the secondary text is the text itself in some looks) and mark.
  palette.setColor(QPalette::Disabled, QPalette::WindowText, mixColours(look.text, look.panel, 0.5));
  palette.setColor(QPalette::Disabled, QPalette::Text, mixColours(mark, look.panel, 0.5));
  palette.setColor(QPalette::Disabled, QPalette::Base, look.panel);
  palette.setColor(QPalette::Disabled, QPalette::Window, windowFor(mixColours(look.checkOutline, look.panel, 0.5)));
  return palette;
}

QColor towardsContrast(const QColor& colour, const QColor& against, double ratio) {
  const QColor towards = against.lightnessF() >= 0.5 ? QColor(Qt::black) : QColor(Qt::white);
  QColor c = colour;
  for (int step = 1; contrastRatio(c, against) < ratio && step <= 50; ++step) {
    c = mixColours(towards, colour, step / 50.0);
  }
  return c;
}

QColor readableUnder(const QColor& fill, const QColor& text) { return towardsContrast(fill, text, 4.5); }

double contrastRatio(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto linear = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

LookStyle::LookStyle() : QProxyStyle(nullptr) {}

void LookStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  if (auto* bar = qobject_cast<QScrollBar*>(widget)) {
    bar->setAttribute(Qt::WA_Hover);
    if (!bar->property("quillonLookFollowed").toBool()) {
      bar->setProperty("quillonLookFollowed", true);
      repaintOnThemeChange(bar);
    }
  }
}

int LookStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                           const QWidget* widget) const {
  if (metric == PM_ScrollBarExtent) return kExtent;
  if (metric == PM_ScrollBarSliderMin) return 32;
  return QProxyStyle::pixelMetric(metric, option, widget);
}

QRect LookStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                SubControl sub, const QWidget* widget) const {
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control != CC_ScrollBar || bar == nullptr) {
    return QProxyStyle::subControlRect(control, option, sub, widget);
  }
  const QRect handle = sliderRect(*bar, pixelMetric(PM_ScrollBarSliderMin, option, widget));
  const bool horizontal = bar->orientation == Qt::Horizontal;
  switch (sub) {
    case SC_ScrollBarGroove: return bar->rect;
    case SC_ScrollBarSlider: return handle;
    case SC_ScrollBarSubPage:
      return horizontal ? QRect(bar->rect.topLeft(), QPoint(handle.left() - 1, bar->rect.bottom()))
                        : QRect(bar->rect.topLeft(), QPoint(bar->rect.right(), handle.top() - 1));
    case SC_ScrollBarAddPage:
      return horizontal ? QRect(QPoint(handle.right() + 1, bar->rect.top()), bar->rect.bottomRight())
                        : QRect(QPoint(bar->rect.left(), handle.bottom() + 1), bar->rect.bottomRight());
    default: return QRect();  // no arrow buttons, no first and last
  }
}

QStyle::SubControl LookStyle::hitTestComplexControl(ComplexControl control,
                                                    const QStyleOptionComplex* option,
                                                    const QPoint& pos, const QWidget* widget) const {
  if (control != CC_ScrollBar) {
    return QProxyStyle::hitTestComplexControl(control, option, pos, widget);
  }
  for (const SubControl sub : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage}) {
    if (subControlRect(control, option, sub, widget).contains(pos)) return sub;
  }
  return SC_None;
}

void LookStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                   QPainter* painter, const QWidget* widget) const {
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control != CC_ScrollBar || bar == nullptr) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  const ScrollBarColours c = scrollBarColours(Look::of(widget));
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillRect(bar->rect, c.track);
  if (bar->maximum > bar->minimum) {
    const bool active = (bar->activeSubControls & SC_ScrollBarSlider) &&
                        (bar->state & (State_MouseOver | State_Sunken));
    const QRectF handle = QRectF(subControlRect(control, option, SC_ScrollBarSlider, widget))
                              .adjusted(2, 2, -2, -2);
    const double radius = std::min(handle.width(), handle.height()) / 2;
    painter->setPen(Qt::NoPen);
    painter->setBrush(active ? c.activeHandle : c.handle);
    painter->drawRoundedRect(handle, radius, radius);
  }
  painter->restore();
}

}  // namespace quillon::ui
