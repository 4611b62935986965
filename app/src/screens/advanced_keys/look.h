// The colours and sizes of the advanced-key page's parts in the frame that holds them: the
// 60% frame's fixed blues, or the TKL look of the theme (its four variants).
#pragma once

#include <QColor>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include "ui/theme/frame_theme.h"
#include "ui/theme/text_style.h"

namespace quillon::screens::advanced_keys {

struct Look {
  bool tkl = true;
  bool dark = false;
  QColor background;
  QColor panel;        // the list, entries, menu, editors
  QColor panel2;       // the entry panels (TKL: the other panel colour)
  QColor text;
  QColor subText;
  QColor accent;       // selected, primary
  QColor onAccent;
  QColor tile;         // list tiles, menu buttons
  QColor tileText;
  QColor tileBorder;
  QColor sliderTrack, sliderFill, sliderThumb;  // the editors' sliders
  QColor okFill, okText, cancelFill, cancelText, disabledFill, disabledText;
  QColor assignBox, assignBorder;
  QColor gridColor, pillColor, releaseColor, pressBox, releaseBox;
  QColor switchColor;
  QSizeF buttonSize;
  double buttonRadius = 0;
  double panelRadius = 0;

  static Look of(const QWidget* w);
  ui::TextStyle style(double size, int weight, QColor color) const;
  // The colour pair of a binding mode (TKL: the theme's pairs; 60%: the accent on a light tile).
  QColor kindStrong(int mode) const;
  QColor kindPale(int mode) const;

 private:
  const QWidget* _widget = nullptr;
};

inline QColor argb(uint32_t v) { return QColor::fromRgba(v); }

}  // namespace quillon::screens::advanced_keys
