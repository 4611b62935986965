// The TKL light bar: the roles of its first four records, what each control of the ambient
// panel writes into them, the light bar's master switch and sliders, and the live picture of
// its LEDs.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "bridge/core_lib.h"

namespace quillon::lighting {

// The records the panel edits, by index in the keyboard's list.
enum class AmbientRole { background = 0, profileAndStatus = 1, keyDepth = 2, typingSpeed = 3 };
inline constexpr size_t kAmbientRoles = 4;
// Whether the keyboard reported the record of a role (a list of fewer than four records
// leaves the missing roles' sections out).
bool hasRecord(AmbientRole role, size_t recordCount);

inline constexpr size_t kLedMapSize = 128;
inline constexpr int64_t kLayerOff = 255;
inline constexpr int64_t kProfileAndStatusOn = 8;
inline constexpr int64_t kKeyDepthOn = 6;
inline constexpr int64_t kTypingSpeedOn = 7;
inline constexpr int64_t kOffsetFlag = 100;

// What one change writes into a record, applied in this order (mode, sub-mode, colour 0,
// colour 1, LED map), before the record's write.
struct AmbientChange {
  std::optional<int64_t> mode;
  std::optional<int64_t> subMode;
  std::optional<int64_t> color0;
  std::optional<int64_t> color1;
  bool fullLedMap = false;  // every one of the 128 LEDs lit
  friend bool operator==(const AmbientChange&, const AmbientChange&) = default;
};

// A page's own copy of one zone's record: what the page shows and edits, and writes to the
// zone's slot.
struct AmbientZone {
  std::shared_ptr<client::AmbientLed> record;
  int64_t slot = 0;

  // 0 when the record yields nothing.
  int64_t mode() const { return record->mode().value_or(0); }
  int64_t subMode() const { return record->subMode().value_or(0); }
  int64_t speed() const { return record->speed().value_or(0); }
  int64_t brightness() const { return record->brightness().value_or(0); }
  int64_t color0() const { return record->color().value_or(0); }
  int64_t color1() const { return record->color1().value_or(0); }
  int64_t ledCount() const { return record->ledCount().value_or(0); }
};
// Applies the change to a zone's record; the caller then writes it.
void applyTo(const AmbientChange& change, client::AmbientLed& record);

// What the panel says in place of its sections once its read ended: "Failed to load ambient
// LED settings" when the read failed, "No ambient LEDs found" when it gave no records; none
// while it shows its sections (a role whose record is missing is left out).
std::optional<std::string_view> ambientNotice(bool read, size_t recordCount);

// A layer's description cut at its first ":": the head keeps the colon and is drawn bold, the
// tail (its leading white space left out) follows in the regular weight. A text without ":"
// is all head.
struct Description {
  QString head;
  QString tail;
  friend bool operator==(const Description&, const Description&) = default;
};
Description splitDescription(const QString& text);

// Background (record 0): modes 0 Sync, 1 Breath, 2 Rainbow Breath, 3 Solid; off is the mode
// plus 100, so the mode survives switching off and on.
struct BackgroundOption {
  int64_t mode;
  std::string_view label;
};
std::span<const BackgroundOption, 4> backgroundOptions();  // in their order on the panel
bool backgroundIsOn(int64_t mode);
// The option drawn chosen: the mode while on and one of the four; none otherwise.
std::optional<int64_t> highlightedBackground(int64_t mode);
AmbientChange toggleBackground(int64_t mode);
AmbientChange chooseBackground(int64_t option);

// Profile and status (record 1): on at mode 8; the preset is the sub-mode.
inline constexpr std::array<std::string_view, 6> kProfileAndStatusPresets{
    "Full 9", "333", "222CSW", "11CCSSWW", "1QQCCSSWW", "111--QCSW"};
bool profileAndStatusIsOn(int64_t mode);
AmbientChange toggleProfileAndStatus(int64_t mode);
// The preset shown chosen; none for a sub-mode outside the table.
std::optional<size_t> shownPreset(int64_t subMode);
std::optional<AmbientChange> choosePreset(size_t index);

// Key depth (record 2, on at mode 6) and typing speed (record 3, on at mode 7).
int64_t effectRowOnMode(AmbientRole role);
bool effectRowIsOn(AmbientRole role, int64_t mode);
AmbientChange toggleEffectRow(AmbientRole role, int64_t mode);
// A colour for an effect row: colour 0 black, then colour 1 the colour, both opaque.
AmbientChange effectRowColour(uint32_t picked);
// The arrows: left sub-mode 0, right 1; the marked arrow is the left one at sub-mode 0 only.
AmbientChange effectRowDirection(bool right);
bool rightArrowMarked(int64_t subMode);

// The help previews of the panel's controls (packaged animations): the standard set, or the
// Tavrin set that the light Tavrin look shows. A background mode other than 0 to 3, a preset
// outside the table and a role without an effect have none (an empty path).
enum class PreviewSet { standard, tavrin };
std::string backgroundPreview(int64_t mode, PreviewSet set);
std::string presetPreview(int64_t index, PreviewSet set);
std::string effectPreview(AmbientRole role, PreviewSet set);

// The background colour: colour 0, opaque.
AmbientChange backgroundColour(uint32_t picked);
// A stored colour as drawn: its low 24 bits, opaque.
uint32_t shownAmbientColour(int64_t stored);

// Sliders of the light bar: a stored value above 100 carries the offset flag (on the
// brightness: the bar is switched off, keeping the level).
struct AmbientSlider {
  int64_t shown;
  bool offset;
};
AmbientSlider ambientSlider(int64_t stored);
// The stored value for a slider value v: v, plus 100 when the stored value had the flag.
int64_t ambientStored(const AmbientSlider& slider, int64_t v);
// The speed slider is enabled only in the background's animated modes 1 and 2.
bool ambientSpeedEnabled(int64_t backgroundMode);

// The master switch: on while the brightness is 100 or less; toggling adds or removes 100.
bool lightBarIsOn(int64_t brightness);
int64_t toggledLightBar(int64_t brightness);

// The live picture. The bar's LEDs are the last ones of the keyboard's numbering.
inline constexpr uint32_t kDefaultBarColours[9] = {
    0xFFFFCC1B, 0xFFFFCC1B, 0xFFFFCC1B, 0xFF00FFEE, 0xFF00FFEE,
    0xFF00FFEE, 0xFFEAEEF0, 0xFFEAEEF0, 0xFFEAEEF0};
// The index of the bar's first LED: the index count minus the first record's LED count, 0
// when the count exceeds the index count.
int64_t barStartIndex(int64_t ledIndexCount, int64_t ledCount);
// The factor of the status bytes: 5 up to firmware word 2270 (1.3.30), 1 from 2271 on.
int indicatorFactor(int64_t firmwareVersion);
// The status reply's colours, four bytes per LED (red, green, blue, unused), each channel the
// byte times the factor held to 255; a trailing group of fewer than three bytes is left out.
std::vector<uint32_t> indicatorColours(std::span<const uint8_t> status, int64_t firmwareVersion);

}  // namespace quillon::lighting
