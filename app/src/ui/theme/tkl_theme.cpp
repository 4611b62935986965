/*
 * Builds four complete looks from tables that hold one colour per look, and keeps the look
 * currently in use. Each accessor runs make() once and hands out the same constant theme from then
 * on; make() reads its own column of every table and leaves the text styles and the key style to
 * two helpers. The current look is a separate copy that starts as tavrin() and is overwritten by
 * setInstance(), so the four constant looks never change. lerp() reads two themes and returns a
 * new one, touching neither the constants nor the current look.
 */
#include "ui/theme/tkl_theme.h"

#include <array>

namespace quillon::ui {

namespace {

// The looks in the columns' order of the tables below.
enum TklLook { kTkl = 0, kTklDark = 1, kTavrin = 2, kTavrinDark = 3 };
using Column = std::array<uint32_t, 4>;

// The enum value is used directly as the array index, so the enumerators and the columns must keep
// the same order. For example, kTavrin = 2 picks 0xFF001E43 out of {0xFF1E1E1E, 0xFFFFFFFF,
// 0xFF001E43, 0xFFFFFFFF}.
Argb pick(const Column& c, TklLook look) { return Argb(c[look]); }

TextStyle style(FontFace face, double size, int weight, double height, Argb color) {
  return {face, size, weight, height, color};
}

// The lambda fixes the look once, so each table below names only its four colours. The same
// pattern is used in keyStyle() and make().
TextTheme textTheme(TklLook look) {
  auto c = [look](const Column& col) { return pick(col, look); };
  constexpr int kMedium = 500, kSemiBold = 600, kExtraBold = 800;
  TextTheme t;
  t.titleMedium = style(FontFace::visby, 18, kExtraBold, 1.22,
                        c({0xFF1E1E1E, 0xFFFFFFFF, 0xFF001E43, 0xFFFFFFFF}));
  // Only the two Tavrin looks set titleSmall; the others keep the value a default TextTheme has.
  // The two leading zeros in its table just fill columns that this branch cannot select.
  if (look == kTavrin || look == kTavrinDark) {
    t.titleSmall = style(FontFace::visby, 14, kExtraBold, 1.22,
                         c({0, 0, 0xFF001E43, 0xFFFFFFFF}));
  }
  // One column serves the three body sizes and labelSmall, so a change here recolours all four
  // styles.
  const Column body = {0xFF000000, 0xFF989BA2, 0xFF001E43, 0xFFB8C5D6};
  t.bodyLarge = style(FontFace::visby, 14, kMedium, 1.33, c(body));
  t.bodyMedium = style(FontFace::visby, 12, kMedium, 1.33, c(body));
  t.bodySmall = style(FontFace::visby, 9, kMedium, 1.33, c(body));
  t.labelLarge = style(FontFace::proximaNova, 18, kSemiBold, 1.33,
                       c({0xFF1E1E1E, 0xFF989BA2, 0xFF001E43, 0xFFFFFFFF}));
  t.labelMedium = style(FontFace::proximaNova, 16, kSemiBold, 1.38,
                        c({0xFF85A3BB, 0xFF85A3BB, 0xFF001E43, 0xFFB8C5D6}));
  t.labelSmall = style(FontFace::proximaNova, 14, kSemiBold, 1.57, c(body));
  return t;
}

KeyboardKeyStyle keyStyle(TklLook look) {
  auto c = [look](const Column& col) { return pick(col, look); };
  // Every border gets width 1.0, so the key states differ in border colour but not in border
  // width.
  auto border = [&](const Column& col) { return keys::BorderSide{c(col), 1.0}; };
  KeyboardKeyStyle::Changes ch;
  ch.keyColor = c({0xFFFFFFFF, 0xFF111212, 0xFFFFFFFF, 0xFF0D1019});
  ch.hoverColor = c({0xFFE7EEF3, 0xFF1E1F20, 0xFFE7EEF3, 0xFF252F3E});
  ch.selectedColor = c({0xFFE7EEF3, 0xFF43271F, 0xFF001E43, 0xFF1A2033});
  ch.textColor = c({0xFF85A3BB, 0xFF989BA2, 0xFF85A3BB, 0xFFADAFB5});
  ch.hoverTextColor = c({0xFF85A3BB, 0xFF989BA2, 0xFF85A3BB, 0xFF9AABC0});
  ch.selectedTextColor = c({0xFF85A3BB, 0xFF85A3BB, 0xFFF7F8FA, 0xFFFFFFFF});
  ch.apTextColor = c({0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF});
  // For kTkl this entry of the changes stays unset, which is why it is not written as a
  // four-column table.
  if (look != kTkl) ch.selectedApTextColor = Argb(0xFFFFFFFF);
  ch.border = border({0xFF809FB8, 0xFF3D3E41, 0xFF809FB8, 0xFF2C3A5F});
  ch.hoverBorder = border({0xFF809FB8, 0xFF0080FF, 0xFF809FB8, 0xFFFFFFFF});
  ch.selectedBorder = border({0xFF809FB8, 0xFFFF3E00, 0xFF809FB8, 0xFFFFFFFF});
  // The table values are laid over the style that fromTheme() gives, rather than building a key
  // style from nothing.
  return KeyboardKeyStyle::fromTheme().copyWith(ch);
}

// The look is split into two independent flags, edition and brightness: kTavrinDark sets both,
// kTkl neither. Values that depend on just one of them test the flag; the rest go through the
// column tables.
TKLTheme make(TklLook look) {
  auto c = [look](const Column& col) { return pick(col, look); };
  const bool tavrin = look == kTavrin || look == kTavrinDark;
  const bool dark = look == kTklDark || look == kTavrinDark;
  TKLTheme t;
  t.typeName = tavrin ? QStringLiteral("Tavrin") : QStringLiteral("TKL");
  t.brightness = dark ? Brightness::dark : Brightness::light;
  t.backgroundColor = c({0xFFF7F8FA, 0xFF222325, 0xFFF7F8FA, 0xFF1F2228});
  t.primaryColor = c({0xFF0080FF, 0xFF0080FF, 0xFF001E43, 0xFF42517F});
  // The nested themes are filled by position, so the rows must follow the member order in the
  // header. Neighbouring members are mostly of type Argb, and two swapped rows would still
  // compile.
  t.tabBarTheme = {c({0xFFFFFFFF, 0xFF111212, 0xFF001E43, 0xFF0D1019}),
                   c({0xFF1E1E1E, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}),
                   c({0xFF85A3BB, 0xFF989BA2, 0xFFFFFFFF, 0xFFADAFB5}),
                   style(FontFace::visby, 16, 600, 1.8, Argb(0xFF1E1E1E))};
  t.tabBarBackgroundColor = c({0xFFF1F5F7, 0xFF1E1F20, 0xFF42517F, 0xFF1A2033});
  t.profileDropdownTheme = {c({0xFFF1F5F7, 0xFF1E1F20, 0xFF42517F, 0xFF0D121D}),
                            c({0xFF1E1E1E, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}),
                            c({0xFFD9D9D9, 0xFF3D3E41, 0xFF4F7DC1, 0xFF4F7DC1})};
  t.logo = {tavrin ? LogoView::Kind::tavrinLogo : LogoView::Kind::logoRow, dark};
  // Both Tavrin looks show the picture, but only the dark one carries a tint; the light one leaves
  // it in its own colours.
  t.editionArt = {tavrin, look == kTavrinDark ? std::optional<Argb>(Argb(0xFF0D1019))
                                              : std::nullopt};
  t.panelColor = c({0xFFFFFFFF, 0xFF111212, 0xFFFFFFFF, 0xFF0D1219});
  t.itemColor = c({0xFFE7EEF3, 0xFF16181C, 0xFFE7EEF3, 0xFF0D121D});
  t.textColor = c({0xFF1E1E1E, 0xFFD6D7DA, 0xFF001E43, 0xFFFFFFFF});
  t.ledSwitchColor = c({0xFFFF3E00, 0xFFFF3E00, 0xFF001E43, 0xFF001E43});
  t.switchTheme = {c({0xFF0080FF, 0xFF0080FF, 0xFF0080FF, 0xFF42517F}),
                   c({0xFFD9D9D9, 0xFF3D3E41, 0xFFD9D9D9, 0xFF3D4454})};
  t.sliderThumbColor = c({0xFF0080FF, 0xFF0080FF, 0xFF152343, 0xFF4F7DC1});
  t.sliderValueIndicatorColor = c({0xFF0080FF, 0xFF0080FF, 0xFF152343, 0xFF4F7DC1});
  t.controlColor = c({0xFFFFFFFF, 0xFF3D3E41, 0xFFFFFFFF, 0xFF1A2332});
  // The rows are box, label, arrow, tile, tile text, icon and border. The border has alpha 0 for
  // kTavrin, so that look shows no border colour.
  t.tileDropdownTheme = {c({0xFFF1F4F6, 0xFF1E1F20, 0xFFF7F8FA, 0xFF1A2033}),
                         c({0xFF85A3BB, 0xFF989BA2, 0xFF001E43, 0xFFADAFB5}),
                         c({0xFF85A3BB, 0xFF989BA2, 0xFF001E43, 0xFFADAFB5}),
                         c({0xFFFFFFFF, 0xFF1E1F20, 0xFFE3ECF2, 0xFF1A2332}),
                         c({0xFF000000, 0xFF989BA2, 0xFF001E43, 0xFFADAFB5}),
                         c({0xFF809FB8, 0xFF989BA2, 0xFF809FB8, 0xFFADAFB5}),
                         c({0xFFD9E1E7, 0xFF3D3E41, 0x00000000, 0xFF3D4454})};
  t.textTheme = textTheme(look);
  t.tooltipColor = c({0xFFCEE7FD, 0xFF3D3E41, 0xFF001E43, 0xFF3D4454});
  t.tooltipTextColor = c({0xFF0080FF, 0xFF989BA2, 0xFFFFFFFF, 0xFFB8C5D6});
  t.keyStyle = keyStyle(look);
  // The check mark belongs to the standard looks, while the border around the selected button is
  // given only to kTavrinDark. kTavrin has neither and relies on its selected colours.
  t.layerButtonTheme = {c({0xFFFFFFFF, 0xFF111212, 0xFFFFFFFF, 0xFF0D1019}),
                        c({0xFF85A3BB, 0xFF989BA2, 0xFF85A3BB, 0xFFADAFB5}),
                        c({0xFFF1F3F7, 0xFF111212, 0xFF152343, 0xFF0D1019}),
                        c({0xFF1E1E1E, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}),
                        !tavrin,
                        look == kTavrinDark ? std::optional<Argb>(Argb(0xFFFFFFFF))
                                            : std::nullopt};
  t.keyboardSelectionButtonTheme = {tavrin ? 44.0 : 56.0,
                                    c({0xFFE7EEF3, 0xFF111212, 0xFF42517F, 0xFF0D1019}),
                                    c({0xFF85A3BB, 0xFF989BA2, 0xFFFFFFFF, 0xFF989BA2})};
  t.rapidTriggerTheme = {c({0xFF0080FF, 0xFF0080FF, 0xFF42517F, 0xFF4F7DC1}),
                         c({0xFF0080FF, 0xFF0080FF, 0xFF42517F, 0xFF4F7DC1})};
  t.assignBoxColor = c({0xFFFFFFFF, 0xFF1E1F20, 0xFFFFFFFF, 0xFF1A2332});
  t.assignBorderColor = c({0xFF85A3BB, 0xFF3D3E41, 0xFF85A3BB, 0xFF3D4454});
  t.advMenuButtonTheme = {c({0xFFCCE6FF, 0xFF1E1F20, 0xFF001E43, 0xFF001E43}),
                          c({0xFF1E1E1E, 0xFFD6D7EA, 0xFFFFFFFF, 0xFFFFFFFF}),
                          c({0xFFCCE6FF, 0xFF0080FF, 0xFF001E43, 0xFF0080FF})};
  t.advKeyButtonTheme = {c({0xFFFFFFFF, 0xFF1E1F20, 0xFFD9E1E7, 0xFF1A2332}),
                         c({0xFF000000, 0xFF989BA2, 0xFF001E43, 0xFFB8C5D6}),
                         c({0xFFCCE6FF, 0xFF1E1F20, 0xFF152343, 0xFF001E43}),
                         c({0xFF000000, 0xFF989BA2, 0xFFFFFFFF, 0xFFFFFFFF})};
  t.advDksTheme = {c({0xFFCCE6FF, 0xFF1C1D1E, 0xFF42517F, 0xFF1A2332}),
                   c({0xFF0080FF, 0xFF0080FF, 0xFFFFFFFF, 0xFF0080FF}),
                   c({0xFF000000, 0xFF989BA2, 0xFFFFFFFF, 0xFFFFFFFF}),
                   c({0xFFFBD8D8, 0xFF1C1D1E, 0xFFFBD8D8, 0xFF1A2332}),
                   c({0xFF000000, 0xFF989BA2, 0xFF000000, 0xFFFFFFFF}),
                   c({0xFF85A3BB, 0xFF3D3E41, 0xFF42517F, 0xFF3D4454}),
                   c({0xFFCCE6FF, 0xFF0080FF, 0xFFDAE6F8, 0xFF001E43})};
  // The pale colours: tkl and tavrin share theirs; the dark looks have one pale colour each.
  auto pair = [&](uint32_t strong, uint32_t pale, uint32_t darkStrong) {
    // The dark looks ignore the pale argument. The last pair below gives 0xFF000000 with
    // 0xFFAAAAAA in both light looks, but 0xFFFFFFFF with 0xFF343536 for kTklDark.
    if (look == kTklDark) return ColorPair{Argb(darkStrong), Argb(0xFF343536)};
    if (look == kTavrinDark) return ColorPair{Argb(darkStrong), Argb(0xFF1A2332)};
    return ColorPair{Argb(strong), Argb(pale)};
  };
  // The order must match the members of AdvKeyColor, because forMode() picks them by name. The
  // last entry is the fallback, and the only one whose strong colour differs between light and
  // dark.
  t.advKeyColor = {pair(0xFF0080FF, 0xFFCCE6FF, 0xFF0080FF),
                   pair(0xFFFF3E00, 0xFFFBD1C9, 0xFFFF3E00),
                   pair(0xFF1AD598, 0xFFD1F7EA, 0xFF1AD598),
                   pair(0xFF3A36DB, 0xFFD8D7F8, 0xFF3A36DB),
                   pair(0xFFFFA500, 0xFFFFE5B3, 0xFFFFA500),
                   pair(0xFF000000, 0xFFAAAAAA, 0xFFFFFFFF)};
  t.secondaryTextColor = c({0xFF85A3BB, 0xFF85A3BB, 0xFF001E43, 0xFFB8C5D6});
  // In the dark looks the indicator's fill has alpha 0, so the selected entry is marked by its
  // border and text colour alone.
  t.settingPageMenuTheme = {c({0xFFD9E1E7, 0x00000000, 0xFF001E43, 0x00000000}),
                            c({0xFFD9E1E7, 0xFF0080FF, 0xFF001E43, 0xFF0080FF}),
                            c({0xFF050505, 0xFF989BA2, 0xFF001E43, 0xFF7A8BA3}),
                            c({0xFF050505, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF})};
  t.socialIconColor = c({0xFF809FB8, 0xFF809FB8, 0xFF42517F, 0xFF4F7DC1});
  // The other three looks leave this optional empty, so code that reads it must handle the absent
  // case.
  if (look == kTavrinDark) {
    t.tipMessageTheme = TipMessageTheme{Argb(0xFF1A2033), Argb(0xFF80899F), Argb(0xFF80899F)};
  }
  return t;
}

// The static is created on the first call, which in turn builds tavrin() if needed, so no start-up
// order has to be kept. It is a copy: assigning to it leaves the constant look alone.
TKLTheme& instanceSlot() {
  static TKLTheme current = TKLTheme::tavrin();
  return current;
}

}  // namespace

// The result refers to a member of this object, so it must not outlive it; take a copy when the
// theme is a temporary, such as the result of lerp(). Modes 0 and 6 both end in the default case.
const ColorPair& AdvKeyColor::forMode(int bindingMode) const {
  switch (bindingMode) {
    case 1: return dynamicKeystroke;
    case 2: return modTap;
    case 3: return quickTap;
    case 4: return toggleKey;
    case 5: return ultraShot;
    default: return other;
  }
}

// A function-local static is initialised once, even when several threads arrive together, and the
// reference stays valid until the program's statics are destroyed. The three accessors below work
// the same way.
const TKLTheme& TKLTheme::tkl() {
  static const TKLTheme t = make(kTkl);
  return t;
}
const TKLTheme& TKLTheme::tklDark() {
  static const TKLTheme t = make(kTklDark);
  return t;
}
const TKLTheme& TKLTheme::tavrin() {
  static const TKLTheme t = make(kTavrin);
  return t;
}
const TKLTheme& TKLTheme::tavrinDark() {
  static const TKLTheme t = make(kTavrinDark);
  return t;
}

const TKLTheme& TKLTheme::instance() { return instanceSlot(); }
// The theme is copied into the slot, so the caller's object may go away afterwards. A reference
// obtained earlier from instance() shows the new values too, since it names the same slot.
void TKLTheme::setInstance(const TKLTheme& theme) { instanceSlot() = theme; }

TKLTheme TKLTheme::lerp(const TKLTheme& other, double t) const {
  // The position is normalised once, before any use, so the step rule and the interpolations below
  // work from the same t.
  t = lerpPosition(t);
  // Everything that is not interpolated follows the step rule; the colours, the text theme
  // and the key style are interpolated over it.
  TKLTheme out = lerpStep(*this, other, t);
  // This lists the Argb fields held directly in TKLTheme. A new one must be added here, or it will
  // jump at the halfway point instead of blending. Colours inside nested themes such as
  // tabBarTheme are not listed and do jump.
  static constexpr Argb TKLTheme::*kColors[] = {
      &TKLTheme::backgroundColor,  &TKLTheme::primaryColor,
      &TKLTheme::tabBarBackgroundColor, &TKLTheme::panelColor,
      &TKLTheme::itemColor,        &TKLTheme::textColor,
      &TKLTheme::ledSwitchColor,   &TKLTheme::sliderThumbColor,
      &TKLTheme::sliderValueIndicatorColor, &TKLTheme::controlColor,
      &TKLTheme::tooltipColor,     &TKLTheme::tooltipTextColor,
      &TKLTheme::assignBoxColor,   &TKLTheme::assignBorderColor,
      &TKLTheme::secondaryTextColor, &TKLTheme::socialIconColor,
  };
  // These values overwrite what the step rule chose. At t = 0.3, typeName and tabBarTheme are
  // still this theme's, while panelColor is already on its way to the other's.
  for (auto member : kColors) out.*member = Argb::lerp(this->*member, other.*member, t);
  out.textTheme = TextTheme::lerp(textTheme, other.textTheme, t);
  out.keyStyle = KeyboardKeyStyle::lerp(keyStyle, other.keyStyle, t);
  return out;
}

}  // namespace quillon::ui
