// The look of the screens as a set of roles, as a palette is: colours by role, metrics by
// role (radii, button sizes), text styles by role, and the few named values where the looks
// lay a part out differently. A widget asks its look for `panelRadius` or `accent`; it never
// asks which frame holds it. There are five looks, five values of this one type: the 60% look
// and the four TKL looks (tkl, tklDark, tavrin, tavrinDark). A frame's theme holds the look
// its widgets draw with (frame_theme.h), and a change of the TKL look moves every role there
// over the theme's animation; Look::of(widget) answers the look as it is drawn now.
#pragma once

#include <QColor>
#include <QSize>
#include <QSizeF>
#include <QString>

#include "logic/keys/key_style.h"
#include "ui/theme/text_style.h"
#include "ui/theme/tkl_theme.h"

class QWidget;

namespace quillon::ui {

struct Look {
  QString name;  // "sixty", "tkl", "tklDark", "tavrin", "tavrinDark" (for tests and logs)
  bool dark = false;

  // --- colour roles
  QColor background;   // behind the pages
  QColor panel;        // panels, lists, menus, editors
  QColor panel2;       // the second panel colour: entry panels, palette groups
  QColor text;
  QColor subText;
  QColor accent;       // selected and primary elements
  QColor onAccent;     // text on the accent
  QColor accentPale;   // the accent's light variant: hovered and inactive buttons
  QColor tile;         // list tiles, menu buttons, hovered slots
  QColor tileText;
  QColor tileBorder;
  QColor tileIcon;
  QColor slot;         // the special-key slots' fill
  QColor slotBorder;
  QColor sliderTrack, sliderFill, sliderThumb;
  QColor okFill, okText, cancelFill, cancelText, disabledFill, disabledText;
  QColor assignBox, assignBorder;
  QColor gridColor, pillColor, releaseColor, pressBox, releaseBox;
  QColor switchColor;
  // The strong and pale colour of each advanced-key kind (60%: the accent on a light tile).
  AdvKeyColor kindColors;
  // The drawn keys of keyboards and palettes.
  keys::KeyboardKeyStyle keyStyle;

  // --- metric roles
  double panelRadius = 0;
  double buttonRadius = 0;   // the action buttons
  QSizeF buttonSize;         // the action buttons (ok, cancel, done, delete)
  double layerButtonRadius = 0;
  QSize layerButtonSize;

  // --- text styles by role
  TextStyle panelTitle;      // a panel's header title

  // The plain text style of the pages: the given size, weight and colour, line height 1.2.
  TextStyle style(double size, int weight, QColor color) const;
  QColor kindStrong(int bindingMode) const { return qcolor(kindColors.forMode(bindingMode).strong); }
  QColor kindPale(int bindingMode) const { return qcolor(kindColors.forMode(bindingMode).pale); }

  // The five looks, each made once at first use.
  static const Look& sixty();
  static const Look& tkl();
  static const Look& tklDark();
  static const Look& tavrin();
  static const Look& tavrinDark();
  // The TKL look with the roles of a TKL theme (also one between two looks while a change
  // animates).
  static Look fromTkl(const TKLTheme& theme);

  // The look w is drawn with now: its frame's (between two looks while a change animates),
  // or for a view outside any frame the TKL look of TKLTheme::instance().
  static const Look& of(const QWidget* w);
};

}  // namespace quillon::ui
