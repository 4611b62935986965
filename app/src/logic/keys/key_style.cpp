/*
 * Derives new key styles from existing ones and leaves the sources unchanged. copyWith replaces
 * chosen members of one style, while lerp blends two styles member by member and uses
 * BorderSide::lerp for the borders.
 */
#include "logic/keys/key_style.h"

#include <algorithm>

namespace quillon::keys {

// From width 1 to 3, t = 0.5 gives 2. A t outside 0 to 1 extrapolates: t = -1 gives -1, which the
// max raises to 0.
BorderSide BorderSide::lerp(const BorderSide& a, const BorderSide& b, double t) {
  return {Argb::lerp(a.color, b.color, t), std::max(0.0, a.width + (b.width - a.width) * t)};
}

// An unset change keeps the current value, not the default one. A member added to Changes needs
// its own line here, or the change is silently dropped.
KeyboardKeyStyle KeyboardKeyStyle::copyWith(const Changes& c) const {
  KeyboardKeyStyle s = *this;
  s.keyColor = c.keyColor.value_or(keyColor);
  s.hoverColor = c.hoverColor.value_or(hoverColor);
  s.selectedColor = c.selectedColor.value_or(selectedColor);
  s.textColor = c.textColor.value_or(textColor);
  s.hoverTextColor = c.hoverTextColor.value_or(hoverTextColor);
  s.selectedTextColor = c.selectedTextColor.value_or(selectedTextColor);
  s.apTextColor = c.apTextColor.value_or(apTextColor);
  s.selectedApTextColor = c.selectedApTextColor.value_or(selectedApTextColor);
  s.border = c.border.value_or(border);
  s.hoverBorder = c.hoverBorder.value_or(hoverBorder);
  s.selectedBorder = c.selectedBorder.value_or(selectedBorder);
  return s;
}

KeyboardKeyStyle KeyboardKeyStyle::lerp(const KeyboardKeyStyle& a, const KeyboardKeyStyle& b,
                                        double t) {
  // One list of the members, so that none is left out of the interpolation.
  static constexpr Argb KeyboardKeyStyle::*kColors[] = {
      &KeyboardKeyStyle::keyColor,          &KeyboardKeyStyle::hoverColor,
      &KeyboardKeyStyle::selectedColor,     &KeyboardKeyStyle::textColor,
      &KeyboardKeyStyle::hoverTextColor,    &KeyboardKeyStyle::selectedTextColor,
      &KeyboardKeyStyle::accentColor,       &KeyboardKeyStyle::selectedAccentColor,
      &KeyboardKeyStyle::apTextColor,       &KeyboardKeyStyle::secondaryTextColor,
      &KeyboardKeyStyle::selectedApTextColor, &KeyboardKeyStyle::selectedSecondaryTextColor,
      &KeyboardKeyStyle::disabledKeyColor,  &KeyboardKeyStyle::disabledTextColor,
      &KeyboardKeyStyle::disabledApTextColor, &KeyboardKeyStyle::disabledSecondaryTextColor,
  };
  static constexpr BorderSide KeyboardKeyStyle::*kBorders[] = {
      &KeyboardKeyStyle::border, &KeyboardKeyStyle::hoverBorder,
      &KeyboardKeyStyle::selectedBorder, &KeyboardKeyStyle::disabledBorder};
  // Starts from the default style, so a member missing from both lists would keep its default
  // value whatever a and b hold.
  KeyboardKeyStyle s;
  for (auto member : kColors) s.*member = Argb::lerp(a.*member, b.*member, t);
  for (auto member : kBorders) s.*member = BorderSide::lerp(a.*member, b.*member, t);
  return s;
}

}  // namespace quillon::keys
