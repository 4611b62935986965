/*
 * Computes what the ambient panel's controls show and which record fields they change, keeping no
 * state of its own. A control's function takes the stored value or the user's choice and returns
 * an AmbientChange with only the affected fields set; applyTo copies those into a record. There
 * are two ways of being off: the background mode and the brightness move by kOffsetFlag and so
 * keep their old value, while the other layers are set to kLayerOff.
 */
#include "logic/lighting/ambient.h"

#include "logic/lighting/colour.h"

namespace quillon::lighting {
namespace {

// Listed in panel order, not by mode number, so an entry's position must not be taken for its
// mode.
constexpr std::array<BackgroundOption, 4> kBackgroundOptions{{
    {3, "Solid"}, {1, "Breath"}, {2, "Rainbow Breath"}, {0, "Sync"}}};

}  // namespace

bool hasRecord(AmbientRole role, size_t recordCount) {
  return static_cast<size_t>(role) < recordCount;
}

// A field left empty in the change keeps the record's present value. Modes and sub-modes are
// narrowed to one byte, which holds kLayerOff (255) and an offset mode such as 102.
void applyTo(const AmbientChange& change, client::AmbientLed& record) {
  if (change.mode) record.mode(static_cast<uint8_t>(*change.mode));
  if (change.subMode) record.subMode(static_cast<uint8_t>(*change.subMode));
  if (change.color0) record.color(static_cast<uint32_t>(*change.color0));
  if (change.color1) record.color1(static_cast<uint32_t>(*change.color1));
  if (change.fullLedMap) record.ledMap(std::vector<bool>(kLedMapSize, true));
}

std::span<const BackgroundOption, 4> backgroundOptions() { return kBackgroundOptions; }

std::optional<std::string_view> ambientNotice(bool read, size_t recordCount) {
  if (!read) return "Failed to load ambient LED settings";
  if (recordCount == 0) return "No ambient LEDs found";
  return std::nullopt;
}

// Only the first colon cuts: "Depth:  a: b" gives the head "Depth:" and the tail "a: b". White
// space at the tail's end stays.
Description splitDescription(const QString& text) {
  const auto colon = text.indexOf(u':');
  if (colon < 0) return {text, QString()};
  QString tail = text.mid(colon + 1);
  qsizetype lead = 0;
  while (lead < tail.size() && tail[lead].isSpace()) ++lead;
  return {text.left(colon + 1), tail.mid(lead)};
}

// Strictly below 100, because mode 0 switched off is stored as exactly 100.
bool backgroundIsOn(int64_t mode) { return mode < kOffsetFlag; }

std::optional<int64_t> highlightedBackground(int64_t mode) {
  if (mode >= 0 && mode <= 3) return mode;
  return std::nullopt;
}

// Mode 2 becomes 102 and the next toggle brings back 2.
AmbientChange toggleBackground(int64_t mode) {
  return {.mode = backgroundIsOn(mode) ? mode + kOffsetFlag : mode - kOffsetFlag,
          .fullLedMap = true};
}

// Sets a plain mode without the offset, so choosing an option while the background is off also
// switches it on. The LED map is left as it is.
AmbientChange chooseBackground(int64_t option) { return {.mode = option}; }

bool profileAndStatusIsOn(int64_t mode) { return mode == kProfileAndStatusOn; }

// Any mode other than 8 counts as off and toggles to 8. The preset lives in the sub-mode, which
// this change does not touch, so it survives.
AmbientChange toggleProfileAndStatus(int64_t mode) {
  return {.mode = profileAndStatusIsOn(mode) ? kLayerOff : kProfileAndStatusOn,
          .fullLedMap = true};
}

std::optional<size_t> shownPreset(int64_t subMode) {
  if (subMode < 0 || static_cast<uint64_t>(subMode) >= kProfileAndStatusPresets.size()) {
    return std::nullopt;
  }
  return static_cast<size_t>(subMode);
}

std::optional<AmbientChange> choosePreset(size_t index) {
  if (index >= kProfileAndStatusPresets.size()) return std::nullopt;
  return AmbientChange{.subMode = static_cast<int64_t>(index), .fullLedMap = true};
}

namespace {

// The standard set's names carry the keyboard's model, the Tavrin set's do not.
constexpr std::array<std::string_view, 4> kBackgroundPreviews{"sync", "breath", "rainbow breath", "solid"};
// Must follow the order of kProfileAndStatusPresets, since the same sub-mode indexes both.
constexpr std::array<std::string_view, 6> kPresetPreviews{"full 9", "333", "222csw", "11ccssww", "1qqccssww",
                                                          "111--qcsw"};

// The flag matters for the standard set alone: there "sync" ends up as "3 sync.gif", while the
// other set ignores it.
std::string previewPath(PreviewSet set, std::string_view name, bool modelInName) {
  std::string path = set == PreviewSet::tavrin ? "assets/gifs/tavrin " : "assets/gifs/zentor ";
  if (modelInName && set == PreviewSet::standard) path += "3 ";
  path += name;
  path += ".gif";
  return path;
}

}  // namespace

std::string backgroundPreview(int64_t mode, PreviewSet set) {
  if (mode < 0 || static_cast<uint64_t>(mode) >= kBackgroundPreviews.size()) return {};
  // This table is indexed by the mode number itself, unlike kBackgroundOptions, whose order
  // differs.
  return previewPath(set, kBackgroundPreviews[static_cast<size_t>(mode)], true);
}

std::string presetPreview(int64_t index, PreviewSet set) {
  if (index < 0 || static_cast<uint64_t>(index) >= kPresetPreviews.size()) return {};
  return previewPath(set, kPresetPreviews[static_cast<size_t>(index)], false);
}

std::string effectPreview(AmbientRole role, PreviewSet set) {
  switch (role) {
    case AmbientRole::keyDepth: return previewPath(set, "key depth", false);
    case AmbientRole::typingSpeed: return previewPath(set, "typing speed", false);
    case AmbientRole::background:
    case AmbientRole::profileAndStatus: break;
  }
  return {};
}

// Every role but typingSpeed gets the key depth mode, so the answer is meaningful for the two
// effect rows only.
int64_t effectRowOnMode(AmbientRole role) {
  return role == AmbientRole::typingSpeed ? kTypingSpeedOn : kKeyDepthOn;
}

bool effectRowIsOn(AmbientRole role, int64_t mode) { return mode == effectRowOnMode(role); }

AmbientChange toggleEffectRow(AmbientRole role, int64_t mode) {
  return {.mode = effectRowIsOn(role, mode) ? kLayerOff : effectRowOnMode(role),
          .fullLedMap = true};
}

AmbientChange effectRowColour(uint32_t picked) {
  return {.color0 = int64_t{0xFF000000}, .color1 = int64_t{opaque(picked)}};
}

AmbientChange effectRowDirection(bool right) { return {.subMode = right ? 1 : 0}; }

bool rightArrowMarked(int64_t subMode) { return subMode != 0; }

AmbientChange backgroundColour(uint32_t picked) { return {.color0 = int64_t{opaque(picked)}}; }

uint32_t shownAmbientColour(int64_t stored) {
  return opaque(static_cast<uint32_t>(stored) & 0xFFFFFFu);
}

// The comparison is strict because 100 is a valid full level: a stored 100 is shown as 100 without
// the flag, while 150 is shown as 50 with it.
AmbientSlider ambientSlider(int64_t stored) {
  bool offset = stored > kOffsetFlag;
  return {offset ? stored - kOffsetFlag : stored, offset};
}

// Puts back the flag that ambientSlider took off: with 150 stored, moving the slider to 70 stores
// 170, so a bar that was off stays off.
int64_t ambientStored(const AmbientSlider& slider, int64_t v) {
  return slider.offset ? v + kOffsetFlag : v;
}

bool ambientSpeedEnabled(int64_t backgroundMode) {
  return backgroundMode == 1 || backgroundMode == 2;
}

// Includes 100, the full level, whereas backgroundIsOn excludes it.
bool lightBarIsOn(int64_t brightness) { return brightness <= kOffsetFlag; }

int64_t toggledLightBar(int64_t brightness) {
  return lightBarIsOn(brightness) ? brightness + kOffsetFlag : brightness - kOffsetFlag;
}

// With 96 indexes and 9 LEDs the bar starts at 87. A negative count also gives 0.
int64_t barStartIndex(int64_t ledIndexCount, int64_t ledCount) {
  if (ledCount < 0 || ledCount > ledIndexCount) return 0;
  return ledIndexCount - ledCount;
}

int indicatorFactor(int64_t firmwareVersion) { return firmwareVersion <= 2270 ? 5 : 1; }

std::vector<uint32_t> indicatorColours(std::span<const uint8_t> status, int64_t firmwareVersion) {
  int factor = indicatorFactor(firmwareVersion);
  std::vector<uint32_t> colours;
  // Testing i + 2 lets the last group lack its unused fourth byte: 7 bytes give two colours, 6
  // bytes give one.
  for (size_t i = 0; i + 2 < status.size(); i += 4) {
    // The product is formed in 64 bits before it is held to the byte: at factor 5 a status byte of
    // 60 gives 300 and is stored as 255.
    colours.push_back(argbOf(0xFF, saturateChannel(int64_t{factor} * status[i]),
                             saturateChannel(int64_t{factor} * status[i + 1]),
                             saturateChannel(int64_t{factor} * status[i + 2])));
  }
  return colours;
}

}  // namespace quillon::lighting
