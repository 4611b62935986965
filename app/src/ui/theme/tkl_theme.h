// The colours, text styles, logo and edition picture of the TKL screens, in four fixed looks:
// tkl and tklDark (the standard look), tavrin and tavrinDark (the Tavrin edition). A frame
// holds its current value (frame_theme.h); views outside any frame use TKLTheme::instance().
#pragma once

#include <QColor>
#include <QString>

#include <optional>

#include "logic/keys/key_style.h"
#include "ui/theme/text_style.h"

namespace quillon::ui {

using keys::KeyboardKeyStyle;

inline QColor qcolor(Argb c) { return QColor::fromRgba(c.value); }

enum class Brightness { light, dark };

struct TabBarTheme {
  Argb indicatorColor;         // selected tab's box (radius 12), also the top bar's fill
  Argb labelColor;             // selected label
  Argb unselectedLabelColor;   // other labels, also the top bar's icons
  TextStyle labelStyle;        // "Visby CF" 16 semi-bold, line height 1.8
  friend bool operator==(const TabBarTheme&, const TabBarTheme&) = default;
};

struct ProfileDropdownTheme {
  Argb backgroundColor;
  Argb textColor;
  Argb buttonColor;
  friend bool operator==(const ProfileDropdownTheme&, const ProfileDropdownTheme&) = default;
};

struct TKLSwitchTheme {
  Argb activeColor;    // switch on, track left of a slider's thumb
  Argb inactiveColor;  // switch off, track right of the thumb
  friend bool operator==(const TKLSwitchTheme&, const TKLSwitchTheme&) = default;
};

struct TileDropdownTheme {
  Argb boxColor;
  Argb labelColor;
  Argb arrowColor;
  Argb tileColor;
  Argb tileTextColor;
  Argb iconColor;
  Argb borderColor;
  friend bool operator==(const TileDropdownTheme&, const TileDropdownTheme&) = default;
};

struct LayerButtonTheme {
  Argb backgroundColor;
  Argb textColor;
  Argb selectedBackgroundColor;
  Argb selectedTextColor;
  bool selectedMark = false;  // a check mark (24, 0xFF0090FF, 14 right) after the chosen text
  std::optional<Argb> selectedBorderColor;
  friend bool operator==(const LayerButtonTheme&, const LayerButtonTheme&) = default;
};

struct KeyboardSelectionButtonTheme {
  double height = 56;  // the width is 240
  Argb backgroundColor;
  Argb foregroundColor;
  friend bool operator==(const KeyboardSelectionButtonTheme&,
                         const KeyboardSelectionButtonTheme&) = default;
};

struct RapidTriggerTheme {
  Argb actuationColor;
  Argb releaseColor;
  friend bool operator==(const RapidTriggerTheme&, const RapidTriggerTheme&) = default;
};

struct AdvMenuButtonTheme {
  Argb selectedColor;
  Argb selectedForegroundColor;
  Argb selectedBorderColor;
  friend bool operator==(const AdvMenuButtonTheme&, const AdvMenuButtonTheme&) = default;
};

struct AdvKeyButtonTheme {
  Argb cancelColor;
  Argb cancelTextColor;
  Argb okColor;
  Argb okTextColor;
  friend bool operator==(const AdvKeyButtonTheme&, const AdvKeyButtonTheme&) = default;
};

struct AdvDksTheme {
  Argb pressBoxColor;
  Argb pressIconColor;
  Argb pressTextColor;
  Argb releaseBoxColor;
  Argb releaseTextColor;
  Argb gridColor;
  Argb pillColor;
  friend bool operator==(const AdvDksTheme&, const AdvDksTheme&) = default;
};

// A strong and a pale colour.
struct ColorPair {
  Argb strong;
  Argb pale;
  friend bool operator==(const ColorPair&, const ColorPair&) = default;
};

// The colour pair of each advanced-key kind.
struct AdvKeyColor {
  ColorPair dynamicKeystroke;
  ColorPair modTap;
  ColorPair quickTap;
  ColorPair toggleKey;
  ColorPair ultraShot;
  ColorPair other;
  // The pair of a binding mode (1 dynamic keystroke ... 5 ultra shot; any other: other).
  const ColorPair& forMode(int bindingMode) const;
  friend bool operator==(const AdvKeyColor&, const AdvKeyColor&) = default;
};

struct SettingPageMenuTheme {
  Argb indicatorColor;
  Argb indicatorBorderColor;  // 1.5 units
  Argb textColor;
  Argb selectedTextColor;
  friend bool operator==(const SettingPageMenuTheme&, const SettingPageMenuTheme&) = default;
};

struct TipMessageTheme {
  Argb iconBackgroundColor;
  Argb iconColor;
  Argb textColor;
  friend bool operator==(const TipMessageTheme&, const TipMessageTheme&) = default;
};

// The logo at the top left: the logo row (mark, gap 10, name, gap 22.9) or the Tavrin logo;
// `white` draws the name (row) or the logo (Tavrin) in white.
struct LogoView {
  enum class Kind { logoRow, tavrinLogo };
  Kind kind = Kind::logoRow;
  bool white = false;
  friend bool operator==(const LogoView&, const LogoView&) = default;
};

// The picture behind the top left: none, or the Tavrin picture (265 x 256, stretched), tinted
// when a tint is given.
struct EditionArt {
  bool tavrinPicture = false;
  std::optional<Argb> tint;
  friend bool operator==(const EditionArt&, const EditionArt&) = default;
};

struct TKLTheme {
  QString typeName;  // "TKL" or "Tavrin"
  Brightness brightness = Brightness::light;
  Argb backgroundColor;
  Argb primaryColor;
  TabBarTheme tabBarTheme;
  Argb tabBarBackgroundColor;
  ProfileDropdownTheme profileDropdownTheme;
  LogoView logo;
  EditionArt editionArt;
  Argb panelColor;
  Argb itemColor;
  Argb textColor;
  Argb ledSwitchColor;
  TKLSwitchTheme switchTheme;
  Argb sliderThumbColor;
  Argb sliderValueIndicatorColor;
  Argb controlColor;
  TileDropdownTheme tileDropdownTheme;
  TextTheme textTheme;
  Argb tooltipColor;
  Argb tooltipTextColor;
  KeyboardKeyStyle keyStyle;
  LayerButtonTheme layerButtonTheme;
  KeyboardSelectionButtonTheme keyboardSelectionButtonTheme;
  RapidTriggerTheme rapidTriggerTheme;
  Argb assignBoxColor;
  Argb assignBorderColor;
  AdvMenuButtonTheme advMenuButtonTheme;
  AdvKeyButtonTheme advKeyButtonTheme;
  AdvDksTheme advDksTheme;
  AdvKeyColor advKeyColor;
  Argb secondaryTextColor;
  SettingPageMenuTheme settingPageMenuTheme;
  Argb socialIconColor;
  std::optional<TipMessageTheme> tipMessageTheme;

  bool isDark() const { return brightness == Brightness::dark; }

  // The four looks, each made once at first use.
  static const TKLTheme& tkl();
  static const TKLTheme& tklDark();
  static const TKLTheme& tavrin();
  static const TKLTheme& tavrinDark();

  // The look of views whose frame carries no TKL theme: Tavrin light until a TKL frame sets
  // its look, then the look last set (also after that frame closed).
  static const TKLTheme& instance();
  static void setInstance(const TKLTheme& theme);

  // This theme moved towards `other` by t: colour fields, the text theme and the key style
  // interpolated, every other field this theme's below t = 0.5 and other's from 0.5 on
  // (t not a number counts as 1).
  TKLTheme lerp(const TKLTheme& other, double t) const;

  friend bool operator==(const TKLTheme&, const TKLTheme&) = default;
};

}  // namespace quillon::ui
