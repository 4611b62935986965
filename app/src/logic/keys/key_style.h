// KeyboardKeyStyle: the colours and borders of a drawn key in each of its states (normal,
// hovered, selected, disabled). Mutable: a page may recolour one key's own style in place, so
// every key that carries a style of its own holds its own object.
#pragma once

#include <optional>

#include "logic/keys/argb.h"

namespace quillon::keys {

// One solid border side, drawn inside the key's outline.
struct BorderSide {
  Argb color;
  double width = 1.0;

  // Colour and width interpolated at t (the width never below 0).
  static BorderSide lerp(const BorderSide& a, const BorderSide& b, double t);
  friend bool operator==(const BorderSide&, const BorderSide&) = default;
};

struct KeyboardKeyStyle {
  Argb keyColor = kWhite;
  Argb hoverColor = kAccentLight;
  Argb selectedColor = kAccentLight;
  Argb textColor = kBlack;
  Argb hoverTextColor = kBlack;
  Argb selectedTextColor = kAccent;
  Argb accentColor = kRed;
  Argb selectedAccentColor = kRed;
  Argb apTextColor = kBlack;
  Argb secondaryTextColor = kAccent;
  Argb selectedApTextColor = kBlack;
  Argb selectedSecondaryTextColor = kAccent;
  Argb disabledKeyColor = kWhite;
  Argb disabledTextColor = kGrey;
  Argb disabledApTextColor = kGrey;
  Argb disabledSecondaryTextColor = kGrey;
  BorderSide border{Argb(0xFF1E1E1E), 1.0};
  BorderSide hoverBorder{kAccent, 3.0};
  BorderSide selectedBorder{kAccent, 3.0};
  BorderSide disabledBorder{kGrey, 1.0};

  // The default style (the members' initial values above); the theme is not consulted.
  static KeyboardKeyStyle fromTheme() { return {}; }

  // The members that copyWith can replace; the nine others are always copied.
  struct Changes {
    std::optional<Argb> keyColor, hoverColor, selectedColor, textColor, hoverTextColor,
        selectedTextColor, apTextColor, selectedApTextColor;
    std::optional<BorderSide> border, hoverBorder, selectedBorder;
  };
  KeyboardKeyStyle copyWith(const Changes& changes) const;

  // Every colour channel-wise and every border side interpolated between a and b at t.
  static KeyboardKeyStyle lerp(const KeyboardKeyStyle& a, const KeyboardKeyStyle& b, double t);

  friend bool operator==(const KeyboardKeyStyle&, const KeyboardKeyStyle&) = default;
};

}  // namespace quillon::keys
