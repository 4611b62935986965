// The settings pages' rules, the same for both models: the gamepad response
// curve (its units, padding, drag clamps and presets), the gamepad type and
// option bits, the polling-rate codes, the lighting power-saving times, the
// firmware version lines, the change-log blocks, the guide's links and the 60%
// menu's width. Plain values and functions; no widget.
#pragma once

#include <QDateTime>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "logic/firmware/firmware_info.h"

namespace quillon::settings {

// --- response curve

// A point as the gamepad configuration stores it: travel in steps of 0.05 mm (0
// to 80), the analog level (0 to 255).
using StoredPoint = std::pair<uint8_t, uint8_t>;

// A point in graph units: travel in millimetres (0 to 4), level 0 to 255.
struct CurvePoint {
  double travel = 0;
  double level = 0;
  friend bool operator==(const CurvePoint&, const CurvePoint&) = default;
};
using Curve = std::vector<CurvePoint>;

inline constexpr size_t kCurvePoints = 8;
inline constexpr double kTravelStepMm = 0.05;
inline constexpr double kMaxTravelMm = 4.0;
inline constexpr double kMaxLevel = 255;

CurvePoint toGraph(StoredPoint p);
// Each coordinate rounded to the nearest whole step (halves away from zero),
// then clamped.
StoredPoint toStored(CurvePoint p);
// The stored curve in graph units, padded to eight points with its last point
// (4 mm, 255 for an empty one); a longer curve stays whole.
Curve openCurve(const std::vector<StoredPoint>& stored);
// What the editor reports: the first eight points in stored units.
std::vector<StoredPoint> reportCurve(const Curve& curve);

struct CurvePreset {
  const char* name;  // the label's text key
  std::array<CurvePoint, kCurvePoints> points;
};
// Linear, Aggro, Slow, Smooth, Steep, Instant, Turbo.
const std::array<CurvePreset, 7>& curvePresets();

// The main graph's geometry: the plot inside its border, the room the curve keeps from
// the plot's edges (so that the dots on its ends are drawn whole), and the box a drag's
// movement is measured against (its border included).
struct CurveGeometry {
  QSizeF plot{276, 216};
  double margin = 6;
  QSizeF dragBox{278, 218};
  double handle = 10;

  // The point's centre in the plot (y down): 0 mm and 4 mm, 0 and 255 at the margin.
  QPointF toPlot(CurvePoint p) const;
};

// Point `index` dragged by `delta` pixels from where it was (`start`) when the
// drag began: the travel stays between its neighbours' travels (0 and 4 mm at
// the ends), the lower bound winning where the neighbours are out of order; the
// level stays in 0 to 255, dragging up raises it.
CurvePoint dragPoint(const Curve& curve, size_t index, CurvePoint start, QPointF delta,
                     const CurveGeometry& geometry = {});

// --- gamepad type and options

// The gamepad configuration's bytes as the console shows them: joined by ", ", in decimal or
// in lower-case hexadecimal without leading zeros ("ff, 0, 1a").
std::string gamepadBytesText(const std::vector<uint8_t>& bytes, bool hex);

enum class GamepadType { off, classic, xbox };

// 0 off, 2 XBOX, any other value classic; an absent value counts as 0.
GamepadType gamepadTypeOf(std::optional<uint8_t> raw);
uint8_t gamepadTypeCode(GamepadType type);
// "OFF", "CLASSIC CONTROLLER", "XBOX CONTROLLER".
const char* gamepadTypeText(GamepadType type);
// The keypad tester's layout: classic unless the type is XBOX.
inline bool testerIsClassic(GamepadType type) { return type != GamepadType::xbox; }

struct GamepadOptions {
  bool keyboardKeys = true;     // bit 0
  bool mappingOverride = true;  // bit 1
  bool snappyJoystick = true;   // bit 2
  friend bool operator==(const GamepadOptions&, const GamepadOptions&) = default;
};
inline constexpr uint8_t kManagedOptionBits = 0x07;

GamepadOptions gamepadOptionsOf(std::optional<uint8_t> raw);
// The option byte with bits 0 to 2 from `options` and the other bits kept from
// `previous`.
uint8_t encodeGamepadOptions(GamepadOptions options, uint8_t previous);

// --- polling rate

struct PollingRate {
  const char* label;
  uint8_t code;
};
// "1K" 0, "2K" 3, "4K" 2, "8K" 1: the buttons' order, not the codes'.
const std::array<PollingRate, 4>& pollingRates();
// The button of the stored code; an unknown or absent code selects none, or the
// first
// ("1K") when `unknownIsFirst`.
std::optional<size_t> selectedPollingRate(std::optional<uint8_t> code, bool unknownIsFirst);

// --- multisampling

// The slider's filled share for a value and the keyboard's range; 0 for a range
// of 0.
double multisamplingShare(int64_t value, int64_t range);
// The whole count the slider gives at a share of its bar.
int64_t multisamplingAt(double share, int64_t range);

// --- lighting power saving

// Bit 7 of an LED time: power saving is off.
inline constexpr int64_t kPowerSavingOffBit = 0x80;
inline constexpr int64_t kMaxLedMinutes = 60;

inline bool powerSavingOn(int64_t turnOffTime) { return (turnOffTime & kPowerSavingOffBit) == 0; }
inline int64_t ledMinutes(int64_t time) { return time & ~kPowerSavingOffBit & 0xFF; }

// How a time slider shows a stored time.
struct TimeSliderView {
  bool enabled = true;  // power saving on (bit 7 clear)
  int64_t shown = 1;    // the minutes, 1 to 60 (0 shows as 1)
  // The stored time capped at 60 minutes with its flag bit kept, when it was
  // above 60.
  std::optional<int64_t> capped;
};
TimeSliderView timeSliderView(int64_t stored);

// The two stored times, flag bits included.
struct LedTimes {
  int64_t dimming = 1;
  int64_t turnOff = 1;
  friend bool operator==(const LedTimes&, const LedTimes&) = default;
};
// A drag of the dimming slider to `value`: the dimming time follows (rounded),
// and the turn-off time with it when the value passes it. Flag bits are kept.
LedTimes dragDimming(LedTimes now, double value);
// A drag of the turn-off slider: the dimming time follows down when the value
// passes under it.
LedTimes dragTurnOff(LedTimes now, double value);

// --- firmware versions

// What the firmware tab knows of the two version words.
struct KnownVersions {
  std::optional<int64_t> current;  // the keyboard's; none until read, or when it gave none
  std::optional<int64_t> latest;   // the store's; none until a lookup found one
  bool checking = false;           // a lookup runs
  // The check ended without telling whether a newer release exists (the store could not be
  // read, or a version is missing from the checker's pair).
  bool failed = false;
};
// The checker's pair: empty while a check runs; a missing version fails the check.
using VersionPair = std::pair<std::optional<int64_t>, std::optional<int64_t>>;
KnownVersions knownVersions(const std::optional<VersionPair>& pair);

// How the version lines show a version that is not known.
enum class MissingVersion {
  // Both lines wait while a check runs; a missing version then reads as failed.
  failed,
  // The keyboard's line waits until its version is read; the latest line waits while its
  // lookup runs, reads as failed after a failed lookup, and a lookup that found nothing
  // shows the keyboard's own version.
  keyboardsOwn,
};
struct VersionTexts {
  std::string loading = "Loading...";
  std::string failed = "Failed";
};

// The version panel's lines: the version texts after their labels.
struct VersionLines {
  std::string current;
  std::string latest;
  bool newer = false;     // both known, current < latest
  bool checking = false;  // a lookup runs
};
VersionLines versionLines(const KnownVersions& known, MissingVersion missing,
                          const VersionTexts& texts);
// The checker's pair with the fixed texts: "Loading..." while none is known, "Failed" for a
// missing version.
VersionLines versionLines(const std::optional<VersionPair>& pair);
// Versions are 16-bit words, compared as such: bits above bit 15, which the version text
// leaves out, never make a release newer.
bool isNewer(std::optional<int64_t> current, std::optional<int64_t> latest);

// What the update button offers: nothing while a lookup runs, the update only when a newer
// release is known, nothing after a failed check (it is not known whether there is one),
// else that there is none (the store lists nothing newer for the keyboard); only `start` may
// send the keyboard to its bootloader.
enum class UpdateOffer { waiting, start, failed, none };
UpdateOffer updateOffer(const KnownVersions& known);

// --- change logs

enum class ChangeIcon { fix, feature, improvement, info };
// By the type in upper case, first match: BUG or FIX, FEAT or ADD, IMPROVE or
// UPDATE, else info.
ChangeIcon changeIconOf(const std::string& type);

struct ChangeGroup {
  std::string type;
  ChangeIcon icon = ChangeIcon::info;
  std::vector<std::string> messages;
};
struct ReleaseBlock {
  std::string title;
  std::string date;  // "Release date: 2025-03-14"
  std::vector<ChangeGroup> groups;
};
// How a column titles its releases: "<prefix><separator><version>".
struct ReleaseTitle {
  std::string prefix;
  std::string separator;
};
// "Release date: " and the first ten characters of the date's standard text
// form.
std::string releaseDateText(const QDateTime& date);
std::vector<ReleaseBlock> releaseBlocks(const std::vector<firmware::Changes>& changes,
                                        const ReleaseTitle& title);

// --- guide links

struct GuideLink {
  const char* icon;  // the icon's name (an asset or a drawn icon)
  const char* url;
};
const std::array<GuideLink, 9>& guideLinks();
// The support page's address shown as text.
const char* supportAddress();

// What opens an address outside the application (the desktop's browser).
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual void open(const QUrl& url) = 0;
};
// Only an https address with a host goes to the opener; answers whether it
// went.
bool openLink(UrlOpener& opener, const QUrl& url);

// --- the 60% page's menu

// The menu panel's width for the page's width, and the left edge of its
// 240-wide button column inside it; never below 0.
double menuPanelWidth(double pageWidth);
double menuColumnLeft(double pageWidth);

}  // namespace quillon::settings
