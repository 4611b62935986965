// The application's widget style: the platform's style with the scroll bars drawn from the look
// of the frame that holds them (Look::of), so that they follow the light and dark looks and
// every look change, and take no arrow buttons.
#pragma once

#include <QPalette>
#include <QProxyStyle>

namespace quillon::ui {

// The colours of a scroll bar in a look: its track, its handle, and the handle under the pointer
// or being dragged.
struct ScrollBarColours {
  QColor track, handle, activeHandle;
};
struct Look;
ScrollBarColours scrollBarColours(const Look& look);
// The contrast ratio of two opaque colours (1 to 21), by their relative luminance.
double contrastRatio(const QColor& a, const QColor& b);
// `over` laid on `under` at `amount` (0: under, 1: over), opaque.
QColor mixColours(const QColor& over, const QColor& under, double amount);
// The colour moved away from `against` (towards white from a dark one, towards black from a
// light one) just enough to reach the ratio; the colour itself when it already does.
QColor towardsContrast(const QColor& colour, const QColor& against, double ratio);
// The fill, deepened towards black (lightened towards white under a dark text) just enough
// for the text on it to read at 4.5:1; the fill itself when it already does.
QColor readableUnder(const QColor& fill, const QColor& text);

// A check box's or radio button's palette in the look: its text, its box and the box's frame
// standing apart from the panel, its mark in the accent.
QPalette checkPalette(const Look& look, QPalette palette);

class LookStyle : public QProxyStyle {
 public:
  // The scroll bars' thickness.
  static constexpr int kExtent = 10;

  // Over the platform's default style.
  LookStyle();

  void polish(QWidget* widget) override;
  using QProxyStyle::polish;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                       SubControl sub, const QWidget* widget = nullptr) const override;
  SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                   const QPoint& pos, const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget = nullptr) const override;
};

}  // namespace quillon::ui
