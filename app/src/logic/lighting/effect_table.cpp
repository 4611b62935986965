/*
 * Fixed tables list the lighting effects by group, and lookups check a mode and sub-mode against
 * them before anything is indexed. The localized name lists are built from the same tables, so a
 * position means the same effect in both. The sub-mode memory keeps one entry per group: drawing a
 * tile stores the record's sub-mode for the selected group, and a later tap turns the entry back
 * into a mode and sub-mode to apply.
 */
#include "logic/lighting/effect_table.h"

namespace quillon::lighting {
namespace {

using l10n::TextKey;

// In this and the following lists the position is the sub-mode, so reordering or inserting an
// entry changes which effect a stored sub-mode names.
constexpr TextKey kWave[] = {
    TextKey::effectWaveBandSat,     TextKey::effectWaveBandVal,     TextKey::effectWavePinwheelSta,
    TextKey::effectWavePinwheelVal, TextKey::effectWaveSpiralSat,   TextKey::effectWaveSpiralVal,
    TextKey::effectWaveHuePendulum, TextKey::effectWaveHueWave,     TextKey::effectWaveTonado,
};
constexpr TextKey kRainbow[] = {
    TextKey::effectRainbowCircleLr,       TextKey::effectRainbowCircleUd,
    TextKey::effectRainbowMovingChevron,  TextKey::effectRainbowCircleOi,
    TextKey::effectRainbowCircleOiDual,   TextKey::effectRainbowCirclePinwheel,
    TextKey::effectRainbowCircleSpiral,   TextKey::effectRainbowDualBeacon,
    TextKey::effectRainbowBeacon,         TextKey::effectRainbowPinwheels,
};
constexpr TextKey kTouch[] = {
    TextKey::effectTouchTypingHeatmap,           TextKey::effectTouchSolidReactiveSimple,
    TextKey::effectTouchSolidReactive,           TextKey::effectTouchSolidReactiveWide,
    TextKey::effectTouchSolidReactiveMultiWide,  TextKey::effectTouchSolidReactiveCross,
    TextKey::effectTouchSolidReactiveMultiCross, TextKey::effectTouchSolidReactiveNexus,
    TextKey::effectTouchSolidReactiveMultiNexus, TextKey::effectTouchSplash,
    TextKey::effectTouchMultiSplash,             TextKey::effectTouchSolidSplash,
    TextKey::effectTouchSolidMultiSplash,
};
constexpr TextKey kBreath[] = {
    TextKey::effectBreathBreathing, TextKey::effectBreathCircleAll,
    TextKey::effectBreathHueBreathing,
};
constexpr TextKey kRandom[] = {
    TextKey::effectRandomRaindrops,   TextKey::effectRandomJellybeanRaindrops,
    TextKey::effectRandomPixelRain,   TextKey::effectRandomPixelFlow,
    TextKey::effectRandomPixelFractal, TextKey::effectRandomDigitalRain,
};
constexpr TextKey kBasic[] = {
    TextKey::effectBasicSolidColor, TextKey::effectBasicAlphasMods,
    TextKey::effectBasicGradientUd, TextKey::effectBasicGradientLr,
};

// Each group must sit at the index equal to its mode, because effectGroup indexes this array by
// mode.
constexpr std::array<EffectGroup, kEffectGroupCount> kGroups{{
    {0, TextKey::effectWave, "assets/images/icons/wave.png", kWave},
    {1, TextKey::effectRainbow, "assets/images/icons/rainbow.png", kRainbow},
    {2, TextKey::effectTouch, "assets/images/icons/touch.png", kTouch},
    {3, TextKey::effectBreath, "assets/images/icons/breath.png", kBreath},
    {4, TextKey::effectRandom, "assets/images/icons/random.png", kRandom},
    {5, TextKey::effectBasic, "assets/images/icons/basic.png", kBasic},
}};

// Lives as long as the process, so names() can return a reference to it for a mode without a
// group.
const std::vector<QString> kNoNames;

}  // namespace

std::span<const EffectGroup, kEffectGroupCount> effectGroups() { return kGroups; }

const EffectGroup* effectGroup(int64_t mode) {
  // Checked at full 64-bit width, before any narrowing, so a huge or negative mode cannot wrap
  // onto a real group.
  if (mode < 0 || mode >= kEffectGroupCount) return nullptr;
  return &kGroups[static_cast<size_t>(mode)];
}

std::string_view iconForMode(int64_t mode) {
  const EffectGroup* group = effectGroup(mode);
  return group ? group->icon : kGroups[5].icon;
}

bool isEffect(int64_t mode, int64_t subMode) {
  const EffectGroup* group = effectGroup(mode);
  // The sign test comes first, since a negative sub-mode cast to unsigned would become a huge
  // number. In the basic group, with 4 effects, 3 passes and 4 does not.
  return group && subMode >= 0 && static_cast<uint64_t>(subMode) < group->effects.size();
}

void LedEffectTypes::init(const l10n::AppLocalizations& texts) {
  // The flag makes the first call build the lists even if the locale name equals the initial value
  // of _locale.
  if (_made && _locale == texts.localeName) return;
  for (const EffectGroup& group : kGroups) {
    std::vector<QString>& names = _names[static_cast<size_t>(group.mode)];
    names.clear();
    for (TextKey key : group.effects) names.push_back(texts.text(key));
  }
  _locale = texts.localeName;
  _made = true;
}

const std::vector<QString>& LedEffectTypes::names(int64_t mode) const {
  if (!effectGroup(mode)) return kNoNames;
  return _names[static_cast<size_t>(mode)];
}

SubModeMemory& SubModeMemory::shared() {
  static SubModeMemory memory;
  return memory;
}

// The sub-mode is stored unchecked, so an entry may lie beyond its group; tile() and tap() check
// it when they use it.
void SubModeMemory::remember(int64_t mode, int64_t subMode) {
  if (!effectGroup(mode)) return;
  _entries[static_cast<int>(mode)] = subMode;
}

std::optional<int64_t> SubModeMemory::entry(int group) const {
  auto found = _entries.find(group);
  if (found == _entries.end()) return std::nullopt;
  return found->second;
}

GroupTile SubModeMemory::tile(int group, int64_t mode, int64_t subMode) {
  GroupTile tile;
  tile.selected = effectGroup(group) && mode == group;
  // Must precede the lookup below, so the selected tile shows the record's sub-mode and not an
  // older entry. For record (5, 7), tile 5 stores 7 but marks no position, as that group ends at
  // 3.
  if (tile.selected) remember(mode, subMode);
  int64_t shown = entry(group).value_or(0);
  if (isEffect(group, shown)) tile.shownSubMode = shown;
  return tile;
}

EffectChoice SubModeMemory::tap(int group) const {
  int64_t shown = entry(group).value_or(0);
  // An entry beyond the group falls back to 0 here but stays in memory: with 7 stored for group 5,
  // the tap yields (5, 0).
  return {group, isEffect(group, shown) ? shown : 0};
}

std::optional<EffectChoice> SubModeMemory::choose(int group, int64_t position) {
  // A rejected position leaves the group's earlier entry untouched.
  if (!isEffect(group, position)) return std::nullopt;
  remember(group, position);
  return EffectChoice{group, position};
}

}  // namespace quillon::lighting
