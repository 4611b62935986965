/*
 * Holds the option sets for the 60% and TKL keyboards and the rules that depend on them. The rules
 * take an EffectOptions and read its fields rather than asking which keyboard it is, so a
 * difference between the two belongs in these sets. PickerMemory is the one piece of changing
 * state: a single shared object whose remembered colour can decide where a picker starts.
 */
#include "logic/lighting/effect_rules.h"

#include <algorithm>
#include <cmath>

#include "logic/lighting/effect_table.h"

namespace quillon::lighting {
namespace {

constexpr ColourTarget kSixtyTargets[] = {
    {" 1", true, EffectColourField::profile0},
    {" 2", true, EffectColourField::profile1},
    {" 3", true, EffectColourField::profile2},
    {"QUICK TAP", false, EffectColourField::socd},
    {"CAPS", false, EffectColourField::capslock},
    {"WIN", false, EffectColourField::scrolllock},
};
// "WIN" is the num-lock colour on the TKL, which shows the scroll-lock colour of its own.
constexpr ColourTarget kTklTargets[] = {
    {" 1", true, EffectColourField::profile0},
    {" 2", true, EffectColourField::profile1},
    {" 3", true, EffectColourField::profile2},
    {"QUICK TAP", false, EffectColourField::socd},
    {"CAPS", false, EffectColourField::capslock},
    {"WIN", false, EffectColourField::numlock},
    {"SCROLL", false, EffectColourField::scrolllock},
};

constexpr uint32_t kSixtyPalette[] = {
    0xFF000000, 0xFFFF0098, 0xFF0080FF, 0xFF51FF00, 0xFF9747FF, 0xFFFFF400, 0xFFD9D9D9, 0xFFFF4C00,
};
constexpr uint32_t kTklPalette[] = {
    0xFFFF2800, 0xFFFF82AD, 0xFF0080FF, 0xFFFFFFFF, 0xFFFF0098, 0xFF6CC420, 0xFFFFCC00, 0xFFFF3E00,
    0xFF1B2A93, 0xFFFF0000, 0xFF926A53, 0xFFAE00FF, 0xFFABF44D, 0xFFFAFF00, 0xFF00FFD4, 0xFFFF00EE,
};

}  // namespace

const EffectOptions& EffectOptions::sixty() {
  // Built on the first call and shared by all callers afterwards. The tips are not set here and
  // keep their defaults.
  static const EffectOptions options{
      .switchOnValue = 1,
      .sliderLimits = {0, 100},
      .colourInRainbow = false,
      .whiteShownAsRed = true,
      .skipUnchangedColour = false,
      .colourTargets = kSixtyTargets,
      .palette = kSixtyPalette,
      .pickerStart = argbToHsv(kStandardRed),
      .pickerKeepsColour = true,
      .areaWidth = 330,
      .areaHeight = 240,
  };
  return options;
}

const EffectOptions& EffectOptions::tkl() {
  // The lower slider limit of 1 keeps sliderValue from ever returning 0 with these options.
  static const EffectOptions options{
      .switchOnValue = 255,
      .sliderLimits = {1, 100},
      .colourInRainbow = true,
      .whiteShownAsRed = false,
      .skipUnchangedColour = true,
      .colourTargets = kTklTargets,
      .palette = kTklPalette,
      .pickerStart = kPureRed,
      .pickerKeepsColour = false,
      .areaWidth = 290,
      .areaHeight = 270,
      .profileTip = "Profile LED colors for different profiles",
      .indicatorTip = "LED indicator colors for system status",
  };
  return options;
}

PickerMemory& PickerMemory::shared() {
  static PickerMemory memory;
  return memory;
}

Hsv PickerMemory::start(const EffectOptions& options) const {
  // A remembered colour counts only if the options keep it; with the TKL options, or before any
  // colour is remembered, the picker begins at pickerStart.
  return options.pickerKeepsColour && _colour ? *_colour : options.pickerStart;
}

// Turns a position from 0 to 1 into a whole percentage: 0.456 gives 46. NaN and both infinities
// count as 0 and are then raised to the lower limit if that is higher.
int sliderValue(double position, SliderLimits limits) {
  double scaled = std::isfinite(position) ? std::round(position * 100.0) : 0.0;
  // Clamping while still a double keeps a huge position from overflowing the conversion to int.
  scaled = std::clamp(scaled, double(limits.low), double(limits.high));
  return static_cast<int>(scaled);
}

bool showsEffectColour(const EffectOptions& options, int64_t mode) {
  return options.colourInRainbow || mode != kRainbowGroup;
}

// Swaps white for the standard red when the options ask for it, comparing the low 24 bits only and
// keeping the alpha byte: 0x80FFFFFF becomes 0x80F44336.
std::optional<WhiteReplacement> whiteReplacement(const EffectOptions& options, int64_t color,
                                                 bool effectTargetBound, bool anyTargetBound,
                                                 bool userChange) {
  if (!options.whiteShownAsRed) return std::nullopt;
  auto word = static_cast<uint32_t>(color);
  if ((word & 0xFFFFFFu) != 0xFFFFFFu) return std::nullopt;
  WhitePicker picker = WhitePicker::stays;
  // With the effect colour bound, the picker goes to red, and a user's change selects redToBound
  // instead. If some other target is bound the picker stays as it is, and with none bound it goes
  // to red.
  if (effectTargetBound) {
    picker = userChange ? WhitePicker::redToBound : WhitePicker::red;
  } else if (!anyTargetBound) {
    picker = WhitePicker::red;
  }
  return WhiteReplacement{(word & 0xFF000000u) | (kStandardRed & 0xFFFFFFu), picker};
}

// Only options with skipUnchangedColour drop a commit equal to the target's colour; otherwise each
// commit writes, even an identical one.
bool commitWrites(const EffectOptions& options, uint32_t target, uint32_t committed) {
  return !options.skipUnchangedColour || target != committed;
}

}  // namespace quillon::lighting
