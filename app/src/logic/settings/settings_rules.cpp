/*
 * Converts between the raw values stored for a keyboard and what the settings pages draw, and
 * turns user movements back into values that are in range. Stored curve points go through
 * openCurve to millimetres, are moved by dragPoint and return through reportCurve. Version data
 * flows from knownVersions into versionLines and updateOffer, which both rely on isNewer. The
 * calls share no mutable state: the static tables are built on first use and only read.
 */
#include "logic/settings/settings_rules.h"

#include "logic/firmware/firmware_version_checker.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

namespace quillon::settings {

// --- response curve

CurvePoint toGraph(StoredPoint p) {
  return {p.first * kTravelStepMm, static_cast<double>(p.second)};
}

namespace {

// Rounded half away from zero, then clamped to 0..hi.
uint8_t roundClamped(double v, double hi) {
  const double r = std::round(v);
  // A double outside the target's range must not be cast to uint8_t, so the clamp comes first. NaN
  // and both infinities become 0, not `hi`.
  return static_cast<uint8_t>(std::clamp(std::isfinite(r) ? r : 0.0, 0.0, hi));
}

// At least `lo` and at most `hi`; `lo` wins when the two are out of order.
double between(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

StoredPoint toStored(CurvePoint p) {
  // The travel limit is 4.0 / 0.05 = 80 steps; 1.52 mm is 30.4 steps and is stored as 30.
  return {roundClamped(p.travel / kTravelStepMm, kMaxTravelMm / kTravelStepMm),
          roundClamped(p.level, kMaxLevel)};
}

Curve openCurve(const std::vector<StoredPoint>& stored) {
  Curve curve;
  curve.reserve(std::max(stored.size(), kCurvePoints));
  for (const auto& p : stored) curve.push_back(toGraph(p));
  // An empty curve gets the end point on the first pass and copies of it afterwards; three stored
  // points gain five copies of the third.
  while (curve.size() < kCurvePoints) {
    curve.push_back(curve.empty() ? CurvePoint{kMaxTravelMm, kMaxLevel} : curve.back());
  }
  return curve;
}

std::vector<StoredPoint> reportCurve(const Curve& curve) {
  std::vector<StoredPoint> out;
  for (size_t i = 0; i < curve.size() && i < kCurvePoints; ++i) out.push_back(toStored(curve[i]));
  return out;
}

const std::array<CurvePreset, 7>& curvePresets() {
  // Travels never decrease within a preset, and each is a multiple of 0.05 mm (0.3 mm is 6 steps),
  // so toStored loses nothing.
  static const std::array<CurvePreset, 7> presets = {{
      {"curveLinear",
       {{{0, 0}, {0.5, 32}, {1.0, 64}, {1.5, 96}, {2.0, 128}, {2.5, 160}, {3.0, 192}, {4.0, 255}}}},
      {"curveAggro",
       {{{0, 0},
         {0.5, 80},
         {1.0, 120},
         {1.5, 160},
         {2.0, 200},
         {2.5, 220},
         {3.0, 240},
         {4.0, 255}}}},
      {"curveSlow",
       {{{0, 0}, {0.5, 20}, {1.0, 40}, {1.5, 60}, {2.0, 100}, {2.5, 150}, {3.0, 200}, {4.0, 255}}}},
      {"curveSmooth",
       {{{0, 0},
         {0.5, 30},
         {1.0, 80},
         {1.5, 130},
         {2.0, 170},
         {2.5, 200},
         {3.0, 230},
         {4.0, 255}}}},
      {"curveSteep",
       {{{0, 0}, {0.5, 10}, {1.0, 20}, {1.5, 30}, {2.0, 50}, {2.5, 100}, {3.0, 200}, {4.0, 255}}}},
      {"curveInstant",
       {{{0, 0},
         {0.2, 200},
         {0.3, 240},
         {0.4, 250},
         {0.5, 255},
         {1.0, 255},
         {2.0, 255},
         {4.0, 255}}}},
      {"curveTurbo",
       {{{0, 0},
         {0.5, 150},
         {0.8, 220},
         {1.0, 240},
         {1.2, 250},
         {1.5, 255},
         {2.0, 255},
         {4.0, 255}}}},
  }};
  return presets;
}

QPointF CurveGeometry::toPlot(CurvePoint p) const {
  // The margin is taken off both sides: the default 276 x 216 plot leaves 264 x 204 for the curve,
  // so 2 mm at level 255 lands on (138, 6).
  const double w = plot.width() - 2 * margin, h = plot.height() - 2 * margin;
  return {margin + p.travel * w / kMaxTravelMm, margin + h - p.level * h / kMaxLevel};
}

CurvePoint dragPoint(const Curve& curve, size_t index, CurvePoint start, QPointF delta,
                     const CurveGeometry& geometry) {
  // Point 0 has no left neighbour, and an index past the end must not read beyond the curve.
  const double lo = index == 0 || index > curve.size() ? 0.0 : curve[index - 1].travel;
  const double hi = index + 1 < curve.size() ? curve[index + 1].travel : kMaxTravelMm;
  // `delta` is the whole movement since the drag began, so it is added to `start` and not to the
  // point's present place. With the default 278-wide box, 69.5 pixels make 1 mm.
  const double travel = start.travel + delta.x() / geometry.dragBox.width() * kMaxTravelMm;
  const double level = start.level - delta.y() / geometry.dragBox.height() * kMaxLevel;
  // std::clamp is undefined when its bounds are out of order, which neighbouring travels can be;
  // the level's bounds are constants, so it can be used there.
  return {between(travel, lo, hi), std::clamp(level, 0.0, kMaxLevel)};
}

// --- gamepad

std::string gamepadBytesText(const std::vector<uint8_t>& bytes, bool hex) {
  std::ostringstream out;
  if (hex) out << std::hex;
  // Without the conversion to unsigned, the stream would print each uint8_t as a character.
  for (size_t i = 0; i < bytes.size(); ++i) out << (i ? ", " : "") << unsigned{bytes[i]};
  return out.str();
}

// Decoding loses the exact byte: 5 reads as classic, which gamepadTypeCode writes back as 1.
GamepadType gamepadTypeOf(std::optional<uint8_t> raw) {
  switch (raw.value_or(0)) {
    case 0:
      return GamepadType::off;
    case 2:
      return GamepadType::xbox;
    default:
      return GamepadType::classic;
  }
}

uint8_t gamepadTypeCode(GamepadType type) {
  switch (type) {
    case GamepadType::off:
      return 0;
    case GamepadType::classic:
      return 1;
    case GamepadType::xbox:
      return 2;
  }
  // Reached only by a value outside the enumerators; it counts as XBOX, as in gamepadTypeText.
  return 2;
}

const char* gamepadTypeText(GamepadType type) {
  switch (type) {
    case GamepadType::off:
      return "OFF";
    case GamepadType::classic:
      return "CLASSIC CONTROLLER";
    case GamepadType::xbox:
      return "XBOX CONTROLLER";
  }
  return "XBOX CONTROLLER";
}

GamepadOptions gamepadOptionsOf(std::optional<uint8_t> raw) {
  // An absent byte turns all three options off, although a default GamepadOptions has them on.
  const uint8_t v = raw.value_or(0);
  return {(v & 1) != 0, (v & 2) != 0, (v & 4) != 0};
}

uint8_t encodeGamepadOptions(GamepadOptions options, uint8_t previous) {
  const unsigned bits = (options.keyboardKeys ? 1u : 0u) | (options.mappingOverride ? 2u : 0u) |
                        (options.snappyJoystick ? 4u : 0u);
  // The mask is 0xFF ^ 0x07 = 0xF8. With previous 0xA9 and only mappingOverride set, 0xA8 is kept
  // and the result is 0xAA.
  return static_cast<uint8_t>((previous & (0xFFu ^ kManagedOptionBits)) | bits);
}

// --- polling rate

const std::array<PollingRate, 4>& pollingRates() {
  static const std::array<PollingRate, 4> rates = {{{"1K", 0}, {"2K", 3}, {"4K", 2}, {"8K", 1}}};
  return rates;
}

std::optional<size_t> selectedPollingRate(std::optional<uint8_t> code, bool unknownIsFirst) {
  const auto& rates = pollingRates();
  // Testing `code` in the loop condition keeps `*code` from being read when it is absent. The
  // result is a position, not a code: code 3 gives 1 ("2K").
  for (size_t i = 0; code && i < rates.size(); ++i) {
    if (rates[i].code == *code) return i;
  }
  return unknownIsFirst ? std::optional<size_t>(0) : std::nullopt;
}

// --- multisampling

double multisamplingShare(int64_t value, int64_t range) {
  if (range <= 0) return 0;
  return std::clamp(static_cast<double>(value) / static_cast<double>(range), 0.0, 1.0);
}

int64_t multisamplingAt(double share, int64_t range) {
  // NaN would pass through std::clamp and make the cast undefined, so it is stopped here.
  if (range <= 0 || !std::isfinite(share)) return 0;
  // Fractions are dropped: half of a range of 5 gives 2, and only a share that reaches the end
  // gives 5.
  return static_cast<int64_t>(std::trunc(std::clamp(share, 0.0, 1.0) * static_cast<double>(range)));
}

// --- power saving

TimeSliderView timeSliderView(int64_t stored) {
  TimeSliderView v;
  v.enabled = powerSavingOn(stored);
  int64_t minutes = ledMinutes(stored);
  // Seven bits can hold up to 127 minutes. A stored 0xDA is 90 minutes with the flag set: it shows
  // 60, disabled, and `capped` becomes 0xBC. A stored 0 shows as 1 but leaves `capped` empty.
  if (minutes > kMaxLedMinutes) {
    minutes = kMaxLedMinutes;
    v.capped = (stored & kPowerSavingOffBit) | kMaxLedMinutes;
  }
  v.shown = std::max<int64_t>(minutes, 1);
  return v;
}

namespace {

// `minutes` must stay below 128 or it would run into the flag bit; the callers pass 1 to 60.
int64_t withMinutes(int64_t stored, int64_t minutes) {
  return (stored & kPowerSavingOffBit) | minutes;
}

int64_t roundedMinutes(double value) {
  return static_cast<int64_t>(
      std::clamp(std::round(value), 1.0, static_cast<double>(kMaxLedMinutes)));
}

}  // namespace

LedTimes dragDimming(LedTimes now, double value) {
  const int64_t d = roundedMinutes(value);
  LedTimes next = now;
  next.dimming = withMinutes(now.dimming, d);
  // The unrounded value is compared. With turn-off at 0x8A (10 minutes, flag set), a drag to 12.6
  // makes dimming 13 minutes and turn-off 0x8D.
  if (value > static_cast<double>(ledMinutes(now.turnOff)))
    next.turnOff = withMinutes(now.turnOff, d);
  return next;
}

LedTimes dragTurnOff(LedTimes now, double value) {
  const int64_t o = roundedMinutes(value);
  LedTimes next = now;
  next.turnOff = withMinutes(now.turnOff, o);
  // Mirror of dragDimming: with dimming at 20, a drag to 7.5 rounds to 8 and sets both times to 8
  // minutes.
  if (value < static_cast<double>(ledMinutes(now.dimming)))
    next.dimming = withMinutes(now.dimming, o);
  return next;
}

// --- versions

bool isNewer(std::optional<int64_t> current, std::optional<int64_t> latest) {
  return firmware::isNewerFirmware(current, latest);
}

KnownVersions knownVersions(const std::optional<VersionPair>& pair) {
  if (!pair) return {std::nullopt, std::nullopt, true};
  return {pair->first, pair->second, false, !pair->first || !pair->second};
}

VersionLines versionLines(const KnownVersions& known, MissingVersion missing,
                          const VersionTexts& texts) {
  VersionLines lines;
  lines.checking = known.checking;
  lines.newer = isNewer(known.current, known.latest);
  const auto text = [](int64_t v) { return firmware::toStrVersion(v); };
  if (missing == MissingVersion::failed) {
    if (known.checking) {
      lines.current = lines.latest = texts.loading;
      // isNewer may already have answered true from known versions; the flag is cleared so that it
      // does not contradict the loading texts.
      lines.newer = false;
      return lines;
    }
    lines.current = known.current ? text(*known.current) : texts.failed;
    lines.latest = known.latest ? text(*known.latest) : texts.failed;
    return lines;
  }
  lines.current = known.current ? text(*known.current) : texts.loading;
  // The order matters: a known latest version is shown even while another lookup runs or after one
  // failed. The last branch reads `*known.current`, so the branch before it must catch an absent
  // one.
  if (known.latest) {
    lines.latest = text(*known.latest);
  } else if (known.checking) {
    lines.latest = texts.loading;
  } else if (known.failed) {
    lines.latest = texts.failed;
  } else if (!known.current) {
    lines.latest = texts.loading;
  } else {
    lines.latest = text(*known.current);
  }
  return lines;
}

VersionLines versionLines(const std::optional<VersionPair>& pair) {
  return versionLines(knownVersions(pair), MissingVersion::failed, VersionTexts{});
}

UpdateOffer updateOffer(const KnownVersions& known) {
  // A running lookup hides even a known newer release, while a known newer release outranks a
  // failed check.
  if (known.checking) return UpdateOffer::waiting;
  if (isNewer(known.current, known.latest)) return UpdateOffer::start;
  return known.failed ? UpdateOffer::failed : UpdateOffer::none;
}

// --- change logs

ChangeIcon changeIconOf(const std::string& type) {
  std::string up = type;
  // std::toupper is undefined for negative values, hence the unsigned char parameter.
  std::transform(up.begin(), up.end(), up.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  const auto has = [&](const char* word) { return up.find(word) != std::string::npos; };
  // Words match anywhere in the type, and the order decides: "Feature fix" gives the fix icon.
  if (has("BUG") || has("FIX")) return ChangeIcon::fix;
  if (has("FEAT") || has("ADD")) return ChangeIcon::feature;
  if (has("IMPROVE") || has("UPDATE")) return ChangeIcon::improvement;
  return ChangeIcon::info;
}

std::string releaseDateText(const QDateTime& date) {
  // ISO text starts with yyyy-MM-dd, so ten characters drop the time. An invalid date gives empty
  // text and leaves only the label.
  return "Release date: " + date.toString(Qt::ISODate).left(10).toStdString();
}

std::vector<ReleaseBlock> releaseBlocks(const std::vector<firmware::Changes>& changes,
                                        const ReleaseTitle& title) {
  std::vector<ReleaseBlock> out;
  for (const auto& c : changes) {
    ReleaseBlock b;
    b.title = title.prefix + title.separator + c.version;
    b.date = releaseDateText(c.date);
    for (const auto& [type, messages] : c.changeLogs) {
      b.groups.push_back({type, changeIconOf(type), messages});
    }
    out.push_back(std::move(b));
  }
  return out;
}

// --- links

// The brand's addresses are not known here: every link stands on a reserved placeholder host
// until the real ones are configured, so that no link leads to someone else's account.
const std::array<GuideLink, 9>& guideLinks() {
  static const std::array<GuideLink, 9> links = {{
      {"discord", "https://orvane.example/community"},
      {"assets/images/icons/X.png", "https://orvane.example/x"},
      {"assets/images/icons/insta.png", "https://orvane.example/instagram"},
      {"tiktok", "https://orvane.example/tiktok"},
      {"facebook", "https://orvane.example/facebook"},
      {"assets/images/icons/orvane.png", "https://orvane.example/"},
      {"assets/images/icons/youtube.png", "https://orvane.example/youtube"},
      {"assets/images/icons/newsletter.png", "https://orvane.example/newsletter"},
      {"email", "https://orvane.example/contact"},
  }};
  return links;
}

const char* supportAddress() { return "orvane.example/support\n"; }

bool openLink(UrlOpener& opener, const QUrl& url) {
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
    return false;
  }
  opener.open(url);
  return true;
}

// --- the 60% menu

double menuPanelWidth(double pageWidth) { return std::max(0.0, (pageWidth - 230) * 0.32); }

// A page 1280 wide has a 336 panel, so the column starts at 48; at 980 or less the panel is no
// wider than 240 and the column starts at 0.
double menuColumnLeft(double pageWidth) {
  return std::max(0.0, (menuPanelWidth(pageWidth) - 240) / 2);
}

}  // namespace quillon::settings
