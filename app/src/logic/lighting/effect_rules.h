// The backlight effect's rules on the lighting pages of both frames: the on/off switch, the
// speed and brightness sliders, the effect colour, the profile and indicator colour targets,
// and the values in which the two frames differ.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "logic/lighting/colour.h"

namespace quillon::lighting {

// A colour field of the effect record that a profile or indicator target edits.
enum class EffectColourField { profile0, profile1, profile2, socd, capslock, numlock, scrolllock };

struct ColourTarget {
  std::string_view label;  // literal, or after the "profile" text for the profile targets
  bool profileLabel;       // shown as the "profile" text followed by `label`
  EffectColourField field;
};

// Inclusive limits of a slider's device value.
struct SliderLimits {
  int low = 0;
  int high = 100;
};

// How the two frames' lighting pages differ; each page takes its frame's set.
struct EffectOptions {
  // The value the backlight switch writes when switched on (either frame reads any value
  // other than 0 as on).
  int64_t switchOnValue;
  // Limits of the backlight speed and brightness sliders.
  SliderLimits sliderLimits;
  // Whether the effect colour is offered in the rainbow group.
  bool colourInRainbow;
  // Whether an effect colour read as white is shown (and kept in memory) as the standard red.
  bool whiteShownAsRed;
  // Whether a committed colour equal to the target's is skipped (no write).
  bool skipUnchangedColour;
  // The profile and indicator targets, in their order on the page.
  std::span<const ColourTarget> colourTargets;
  // The palette's swatches, in their order.
  std::span<const uint32_t> palette;
  // The picker's colour when the page opens.
  Hsv pickerStart;
  // Whether the picker opens at the colour it had when a lighting page was last shown (the
  // picker memory), pickerStart only the first time; else at pickerStart every time.
  bool pickerKeepsColour;
  // Size of the saturation/value area.
  double areaWidth;
  double areaHeight;
  // The helps of the profile and the indicator colours as they stand (empty: the texts of
  // the locale's "Profile LED color settings" and "Indicator LED color settings").
  std::string_view profileTip;
  std::string_view indicatorTip;

  static const EffectOptions& sixty();
  static const EffectOptions& tkl();
};

// The colour the lighting pages' picker had last, for the pages whose picker opens where it was
// left (EffectOptions::pickerKeepsColour): a page is made anew each time it is shown, the
// memory outlives it. The process's, shared by every keyboard of the run.
class PickerMemory {
 public:
  static PickerMemory& shared();
  // None until a picker had a colour.
  const std::optional<Hsv>& colour() const { return _colour; }
  void remember(const Hsv& colour) { _colour = colour; }
  void clear() { _colour.reset(); }
  // Where a page's picker opens.
  Hsv start(const EffectOptions& options) const;

 private:
  std::optional<Hsv> _colour;
};

// Whether a switch value shows the backlight as on.
inline constexpr bool switchIsOn(int64_t sw) { return sw != 0; }

// A slider at `position` (0 to 1) as a device value: position × 100 rounded, halves away from
// zero, held to the limits.
int sliderValue(double position, SliderLimits limits);

// Whether the effect colour target is shown for an effect mode.
bool showsEffectColour(const EffectOptions& options, int64_t mode);

// The white effect colour, with the option on: whenever the effect is shown, an effect colour
// whose red, green and blue are all 255 becomes the standard red, whatever the effect's group
// (a rainbow effect keeps its colour for the groups the user switches to), in memory only:
// nothing is written for it, the keyboard takes it with the record's next write. The picker
// then goes to pure red, as a change of its own, and so to the target bound to it: with
// nothing bound it goes nowhere; the effect colour target takes it (and writes it) when the
// user's own change made the colour white, not when a read did (a read never writes); a bound
// profile or indicator target never takes it (the picker stays as it is).
enum class WhitePicker {
  stays,      // the picker keeps its colour
  red,        // the picker shows pure red, delivered to nobody
  redToBound  // pure red, delivered to the bound effect colour target as a completed change
};
struct WhiteReplacement {
  uint32_t color = 0;  // the effect colour's new word (its alpha byte kept)
  WhitePicker picker = WhitePicker::stays;
  friend bool operator==(const WhiteReplacement&, const WhiteReplacement&) = default;
};
// `effectTargetBound`, `anyTargetBound`: what is bound to the picker now; `userChange`: the
// effect is shown after a change of the user's (else after a read).
std::optional<WhiteReplacement> whiteReplacement(const EffectOptions& options, int64_t color,
                                                 bool effectTargetBound, bool anyTargetBound,
                                                 bool userChange);

// The effect colour as shown: its red, green and blue, opaque.
inline constexpr uint32_t shownEffectColour(int64_t color) {
  return opaque(static_cast<uint32_t>(color) & 0xFFFFFFu);
}
// The effect colour word written for a picked colour: opaque.
inline constexpr int64_t writtenEffectColour(uint32_t picked) { return opaque(picked); }

// Whether a commit reaches the target's owner: always on the 60% page, on the TKL page only
// when one of the four channels differs from the target's colour.
bool commitWrites(const EffectOptions& options, uint32_t target, uint32_t committed);

}  // namespace quillon::lighting
