// The settings pages' rules, case by case.
#include <gtest/gtest.h>

#include <QTimeZone>
#include <vector>

#include "logic/settings/firmware_tab.h"
#include "logic/settings/settings_rules.h"

namespace quillon::settings {
namespace {

// toStored multiplies travel by 20 and rounds both fields, then holds travel within 0 to 80 and
// level within 0 to 255. So 1.26 mm gives 25.2 and is stored as 25, while 0.025 mm gives exactly
// 0.5 and goes up to 1.
TEST(ResponseCurve, StoredAndGraphUnitsRoundHalvesAwayAndClamp) {
  struct Case {
    CurvePoint graph;
    StoredPoint stored;
  };
  const Case cases[] = {
      {{0, 0}, {0, 0}},        {{1.26, 80}, {25, 80}}, {{0.3, 240}, {6, 240}},
      {{4.5, 255}, {80, 255}}, {{-1, -3}, {0, 0}},     {{0.025, 127.5}, {1, 128}},
      {{2.0, 300}, {40, 255}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toStored(c.graph), c.stored) << c.graph.travel << " " << c.graph.level;
  }
  // The way back divides by 20: a stored 10 is 0.5 mm. The level is the same number in both forms.
  EXPECT_EQ(toGraph({10, 80}), (CurvePoint{0.5, 80}));
}

TEST(ResponseCurve, OpeningPadsToEightWithTheLastPoint) {
  // With no last point to repeat, the padding is the end of the range: 4 mm at level 255.
  const auto empty = openCurve({});
  ASSERT_EQ(empty.size(), 8u);
  for (const auto& p : empty) EXPECT_EQ(p, (CurvePoint{4.0, 255}));

  const auto three = openCurve({{0, 0}, {10, 80}, {80, 255}});
  ASSERT_EQ(three.size(), 8u);
  EXPECT_EQ(three[1], (CurvePoint{0.5, 80}));
  for (size_t i = 2; i < 8; ++i) EXPECT_EQ(three[i], (CurvePoint{4.0, 255}));
  // Padding is not undone on the way out. A curve stored with three points is reported with eight,
  // the last one repeated in stored units.
  EXPECT_EQ(
      reportCurve(three),
      (std::vector<StoredPoint>{
          {0, 0}, {10, 80}, {80, 255}, {80, 255}, {80, 255}, {80, 255}, {80, 255}, {80, 255}}));

  // Opening never shortens a curve, so all ten points survive it; reporting cuts to the first
  // eight. The travel of 90 is past the stored maximum and must come out as 80, wherever on the
  // round trip it is clamped.
  std::vector<StoredPoint> ten(10, {90, 255});
  EXPECT_EQ(openCurve(ten).size(), 10u);
  const auto reported = reportCurve(openCurve(ten));
  ASSERT_EQ(reported.size(), 8u);
  EXPECT_EQ(reported[0], (StoredPoint{80, 255}));
}

TEST(ResponseCurve, DragsStayBetweenNeighboursAndInRange) {
  // Stored travels ten apart put the points 0.5 mm apart, so point 3 starts at 1.5 mm and may move
  // only between 1.0 and 2.0 mm.
  const Curve curve = openCurve(
      {{0, 0}, {10, 50}, {20, 100}, {30, 150}, {40, 200}, {50, 220}, {60, 240}, {70, 250}});
  struct Case {
    size_t index;
    QPointF delta;
    CurvePoint expected;
  };
  // A negative y in the delta points up the screen and raises the level. In the last row both
  // results sit on a limit, 2.0 mm from the next point and 255 from the level range, so it checks
  // the clamping and not the exact scale of the drag.
  const Case cases[] = {
      {0, {1000, 0}, {0.5, 0}},     // the first stops at the second's travel
      {7, {1000, 0}, {4.0, 250}},   // the last stops at 4 mm
      {3, {0, -5000}, {1.5, 255}},  // far above: 255
      {3, {0, 5000}, {1.5, 0}},     // far below: 0
      {3, {-1000, 0}, {1.0, 150}},  // back to the previous point's travel
      {3, {34.75, -109}, {2.0, 255}},
  };
  for (const auto& c : cases) {
    // The curve is const and each drag starts from the point's own place in it, so the cases do
    // not build on one another.
    const auto got = dragPoint(curve, c.index, curve[c.index], c.delta);
    // The travel comes out of floating-point scaling, so it is compared with a tolerance instead
    // of exactly.
    EXPECT_NEAR(got.travel, c.expected.travel, 1e-9) << c.index;
    EXPECT_NEAR(got.level, c.expected.level, 1e-9) << c.index;
  }
}

TEST(ResponseCurve, AClampBetweenNeighboursOutOfOrderKeepsTheLowerBound) {
  // A stored curve whose travels go back: point 2 lies between 3 mm and 1 mm.
  const Curve curve = openCurve({{0, 0}, {60, 50}, {40, 100}, {20, 150}});
  // The lower bound is point 1's 3 mm and the upper bound point 3's 1 mm. The upper bound has to
  // be applied first and the lower one last, which gives 3.0 even for a drag of 0. std::clamp
  // would not do here, since its behaviour is undefined when the bounds are reversed.
  for (double dx : {-500.0, 0.0, 500.0}) {
    EXPECT_DOUBLE_EQ(dragPoint(curve, 2, curve[2], {dx, 0}).travel, 3.0) << dx;
  }
}

TEST(ResponseCurve, PresetsReportTheirStoredForm) {
  const auto& presets = curvePresets();
  // An ASSERT, because the loop below indexes the seven names and the later checks index the
  // presets directly.
  ASSERT_EQ(presets.size(), 7u);
  const char* names[] = {"curveLinear", "curveAggro",   "curveSlow", "curveSmooth",
                         "curveSteep",  "curveInstant", "curveTurbo"};
  // The order is part of the contract: the checks below pick linear, instant and turbo by index 0,
  // 5 and 6.
  for (size_t i = 0; i < presets.size(); ++i) EXPECT_STREQ(presets[i].name, names[i]);
  const auto stored = [](const CurvePreset& p) {
    return reportCurve(Curve(p.points.begin(), p.points.end()));
  };
  // The linear preset climbs 32 levels for each 10 stored units up to 60, then goes straight to
  // the end of the range at 80. Eight points at an even step of 10 would stop at 70.
  EXPECT_EQ(stored(presets[0]),
            (std::vector<StoredPoint>{
                {0, 0}, {10, 32}, {20, 64}, {30, 96}, {40, 128}, {50, 160}, {60, 192}, {80, 255}}));
  EXPECT_EQ(stored(presets[5]),
            (std::vector<StoredPoint>{
                {0, 0}, {4, 200}, {6, 240}, {8, 250}, {10, 255}, {20, 255}, {40, 255}, {80, 255}}));
  EXPECT_EQ(stored(presets[6])[2], (StoredPoint{16, 220}));
}

TEST(Gamepad, TypesReadAndWrite) {
  struct Case {
    std::optional<uint8_t> raw;
    GamepadType type;
    uint8_t written;
    const char* text;
  };
  // Reading and writing are not a round trip for every byte: an unknown 3 reads as classic and is
  // written back as 1. A missing byte counts as off.
  const Case cases[] = {
      {0, GamepadType::off, 0, "OFF"},
      {1, GamepadType::classic, 1, "CLASSIC CONTROLLER"},
      {2, GamepadType::xbox, 2, "XBOX CONTROLLER"},
      {3, GamepadType::classic, 1, "CLASSIC CONTROLLER"},
      {std::nullopt, GamepadType::off, 0, "OFF"},
  };
  for (const auto& c : cases) {
    const auto t = gamepadTypeOf(c.raw);
    EXPECT_EQ(t, c.type);
    EXPECT_EQ(gamepadTypeCode(t), c.written);
    EXPECT_STREQ(gamepadTypeText(t), c.text);
  }
  // With the gamepad off the tester still needs a layout to draw, and it takes the classic one.
  EXPECT_TRUE(testerIsClassic(GamepadType::off));
  EXPECT_FALSE(testerIsClassic(GamepadType::xbox));
}

TEST(Gamepad, OptionBitsZeroToTwoChangeAndTheOthersStay) {
  // Bit 0 is the first option, bit 1 the second and bit 2 the third. 5 is binary 101, so the first
  // and third are on; 9 is 1001, whose bit 3 belongs to no option and is ignored.
  EXPECT_EQ(gamepadOptionsOf(5), (GamepadOptions{true, false, true}));
  EXPECT_EQ(gamepadOptionsOf(9), (GamepadOptions{true, false, false}));
  EXPECT_EQ(gamepadOptionsOf(0xF8), (GamepadOptions{false, false, false}));
  struct Case {
    GamepadOptions options;
    uint8_t previous;
    uint8_t written;
  };
  // The written byte is the previous one with its low three bits replaced. For 9 with everything
  // off, the upper part 8 stays and the low bits become 0, giving 8.
  const Case cases[] = {
      {{true, false, false}, 9, 9},        // an unchanged 9 stays 9
      {{false, false, false}, 9, 8},       // bit 0 off: only bit 0 changes
      {{true, false, false}, 0xF8, 0xF9},  // the upper bits stay
      {{true, true, true}, 0, 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encodeGamepadOptions(c.options, c.previous), c.written) << int(c.previous);
  }
}

TEST(PollingRate, ButtonsAndCodes) {
  const auto& rates = pollingRates();
  // The codes do not rise with the rate: 8K is 1 and 2K is 3. A button's index must therefore
  // never be sent as its code.
  const std::pair<const char*, uint8_t> expected[] = {{"1K", 0}, {"2K", 3}, {"4K", 2}, {"8K", 1}};
  for (size_t i = 0; i < rates.size(); ++i) {
    EXPECT_STREQ(rates[i].label, expected[i].first);
    EXPECT_EQ(rates[i].code, expected[i].second);
  }
  // The result is a button index, not a code: code 1 is the 8K button at index 3. The flag matters
  // only for a code no button has, such as 7: with it the first button is selected, without it
  // none.
  EXPECT_EQ(selectedPollingRate(1, false), 3u);
  EXPECT_EQ(selectedPollingRate(3, true), 1u);
  EXPECT_EQ(selectedPollingRate(7, false), std::nullopt);
  EXPECT_EQ(selectedPollingRate(7, true), 0u);
  EXPECT_EQ(selectedPollingRate(std::nullopt, false), std::nullopt);
}

TEST(Multisampling, AZeroRangeGivesAnEmptyBarAndNoDivision) {
  EXPECT_EQ(multisamplingShare(10, 0), 0);
  EXPECT_EQ(multisamplingAt(0.5, 0), 0);
  // multisamplingAt turns a share of the bar into a value, 0.4 of 40 being 16, and
  // multisamplingShare goes the other way, 10 of 40 being 0.25.
  EXPECT_EQ(multisamplingAt(0.4, 40), 16);
  EXPECT_EQ(multisamplingAt(1.0, 40), 40);
  EXPECT_DOUBLE_EQ(multisamplingShare(10, 40), 0.25);
}

TEST(PowerSaving, TimeSlidersJudgeByTheFlagBitAndCapKeepingIt) {
  struct Case {
    int64_t stored;
    bool enabled;
    int64_t shown;
    std::optional<int64_t> capped;
  };
  // Bit 7 (0x80) set means off, and the low seven bits hold the minutes. A capped value is given
  // only above 60 minutes, so showing 0 as 1 asks for no write. 0x80 + 100 is capped to 0x80 + 60,
  // because a plain 60 would switch power saving on.
  const Case cases[] = {
      {0, true, 1, std::nullopt},  // 0 shows as 1, nothing written
      {30, true, 30, std::nullopt},
      {0x80 + 30, false, 30, std::nullopt},
      {0x80, false, 1, std::nullopt},      // "off" with 0 minutes: off, not judged by > 120
      {100, true, 60, 60},                 // capped at 60
      {0x80 + 100, false, 60, 0x80 + 60},  // a capped "off" stays off
  };
  for (const auto& c : cases) {
    const auto v = timeSliderView(c.stored);
    EXPECT_EQ(v.enabled, c.enabled) << c.stored;
    EXPECT_EQ(v.shown, c.shown) << c.stored;
    EXPECT_EQ(v.capped, c.capped) << c.stored;
  }
  EXPECT_TRUE(powerSavingOn(60));
  EXPECT_FALSE(powerSavingOn(0x80 + 10));
}

TEST(PowerSaving, DimmingStaysAtOrBelowTurnOff) {
  struct Case {
    bool dimming;
    LedTimes now;
    double value;
    LedTimes next;
  };
  // The dragged value is rounded, 10.4 to 10 and 30.5 to 31, and the other time moves only if the
  // order would break. In the last row the minutes are compared without bit 7, and both results
  // get it back.
  const Case cases[] = {
      {true, {5, 20}, 10.4, {10, 20}},
      {true, {5, 20}, 30.5, {31, 31}},  // pulls the turn-off time up
      {false, {10, 20}, 15, {10, 15}},
      {false, {10, 20}, 4.5, {5, 5}},                             // pulls the dimming time down
      {true, {0x80 + 5, 0x80 + 20}, 25, {0x80 + 25, 0x80 + 25}},  // flag bits kept
  };
  for (const auto& c : cases) {
    const auto got = c.dimming ? dragDimming(c.now, c.value) : dragTurnOff(c.now, c.value);
    EXPECT_EQ(got, c.next) << c.value;
  }
}

TEST(Versions, LinesAndTheNewerRule) {
  // No pair at all means the check is still running; a pair with both versions missing, further
  // down, means it ended without a result.
  const auto loading = versionLines(std::nullopt);
  EXPECT_TRUE(loading.checking);
  EXPECT_EQ(loading.current, "Loading...");
  // 0x0843 reads as 1.1.3: 0x0800 gives the first number, 0x40 the second and the remaining 3 the
  // third.
  const auto newer = versionLines(VersionPair{0x0843, 0x0844});
  EXPECT_EQ(newer.current, "1.1.3");
  EXPECT_EQ(newer.latest, "1.1.4");
  EXPECT_TRUE(newer.newer);
  EXPECT_FALSE(versionLines(VersionPair{0x0843, 0x0843}).newer);
  EXPECT_FALSE(versionLines(VersionPair{0x0844, 0x0843}).newer);
  const auto failed = versionLines(VersionPair{std::nullopt, std::nullopt});
  EXPECT_EQ(failed.current, "Failed");
  EXPECT_EQ(failed.latest, "Failed");
  EXPECT_FALSE(failed.newer);
  EXPECT_FALSE(isNewer(0x0843, std::nullopt));
}

// A release is newer only as a whole 16-bit word: a store figure with bits above bit 15 (or
// below zero) is no version, whatever its low bits, and never offers an update.
TEST(Versions, NewerComparesWholeSixteenBitWords) {
  struct Case {
    std::optional<int64_t> current, latest;
    bool newer;
  };
  const Case cases[] = {
      {0x0843, 0x0844, true},
      {0x0843, 0x0843, false},
      {0x0844, 0x0843, false},
      {0x0843, 0x10843, false},
      {0x0843, 0x10844, false},  // its low bits would be newer
      {0x0843, -1, false},
      {0x0843, std::nullopt, false},
      {std::nullopt, 0x0844, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.current.value_or(-1) << " " << c.latest.value_or(-1));
    EXPECT_EQ(isNewer(c.current, c.latest), c.newer);
    const KnownVersions known{c.current, c.latest, false};
    // The offer and the lines must agree with isNewer in every row, or the tab could offer an
    // update its own text denies.
    EXPECT_EQ(updateOffer(known), c.newer ? UpdateOffer::start : UpdateOffer::none);
    EXPECT_EQ(versionLines(known, MissingVersion::failed, {}).newer, c.newer);
  }
  // A running check wins over a known newer version, so the button waits even though 0x0844 is
  // newer than 0x0843.
  EXPECT_EQ(updateOffer({0x0843, 0x0844, true}), UpdateOffer::waiting);
}

TEST(Versions, MissingVersionsReadAsFailedOrAsTheKeyboardsOwn) {
  // The waiting text differs from the built-in "Loading...", so a row passes only if the given
  // texts are used.
  const VersionTexts texts{"wait", "Failed"};
  struct Case {
    KnownVersions known;
    MissingVersion missing;
    std::string current, latest;
  };
  // The two modes differ once a lookup has ended: failed marks each missing version as such, while
  // keyboardsOwn fills a missing latest with the current one and never says "Failed".
  const auto failed = MissingVersion::failed, own = MissingVersion::keyboardsOwn;
  const Case cases[] = {
      {{std::nullopt, std::nullopt, true}, failed, "wait", "wait"},
      {{0x0843, std::nullopt, false}, failed, "1.1.3", "Failed"},
      {{std::nullopt, 0x0844, false}, failed, "Failed", "1.1.4"},
      {{std::nullopt, std::nullopt, true}, own, "wait", "wait"},
      {{0x0843, std::nullopt, true}, own, "1.1.3", "wait"},
      // a lookup without result shows the keyboard's own version
      {{0x0843, std::nullopt, false}, own, "1.1.3", "1.1.3"},
      // no keyboard version: both wait
      {{std::nullopt, std::nullopt, false}, own, "wait", "wait"},
      {{std::nullopt, 0x0844, false}, own, "wait", "1.1.4"},
      {{0x0843, 0x0844, false}, own, "1.1.3", "1.1.4"},
  };
  for (const auto& c : cases) {
    const auto lines = versionLines(c.known, c.missing, texts);
    EXPECT_EQ(lines.current, c.current) << c.latest;
    EXPECT_EQ(lines.latest, c.latest) << c.current;
  }
  // The checker's pair with the fixed texts.
  EXPECT_EQ(versionLines(std::nullopt).current, "Loading...");
  EXPECT_TRUE(versionLines(std::nullopt).checking);
  EXPECT_EQ(versionLines(VersionPair{std::nullopt, std::nullopt}).latest, "Failed");
}

// Two checks back to back: only the newest lookup's result is shown, whichever ends first.
TEST(Versions, TheTabsOwnLookupsShowOnlyTheNewest) {
  FirmwareTabVersions v;
  v.keyboardRead(0x0843, 3);
  EXPECT_EQ(v.modelCode(), 3);
  // Each startLookup returns a ticket that lookupEnded compares with the newest one. The first
  // lookup's 0x0844 is refused and changes nothing, so the tab goes on checking until the second
  // ends.
  const auto first = v.startLookup();
  const auto second = v.startLookup();
  EXPECT_FALSE(v.lookupEnded(first, 0x0844));
  EXPECT_TRUE(v.known().checking);
  EXPECT_EQ(v.offer(), UpdateOffer::waiting);
  // The newest lookup is accepted even without a result. That ends the check, leaves no latest
  // version and offers nothing.
  EXPECT_TRUE(v.lookupEnded(second, std::nullopt));
  EXPECT_FALSE(v.known().latest.has_value());
  EXPECT_EQ(v.offer(), UpdateOffer::none);
  // A new check forgets the latest version it showed.
  const auto third = v.startLookup();
  EXPECT_TRUE(v.lookupEnded(third, 0x0844));
  EXPECT_EQ(v.offer(), UpdateOffer::start);
  v.startLookup();
  EXPECT_FALSE(v.known().latest.has_value());
  // An absent model code asks for 0.
  v.keyboardRead(std::nullopt, std::nullopt);
  EXPECT_EQ(v.modelCode(), 0);
}

TEST(ChangeLogs, IconsByTypeFirstMatchIgnoringCase) {
  // The words are tried in the order fix, feature, improvement, so "fixed and added" gets the fix
  // icon although "added" alone means a feature. A type that matches none gets the info icon.
  const std::pair<const char*, ChangeIcon> cases[] = {
      {"Bug Fixes", ChangeIcon::fix},
      {"New Features", ChangeIcon::feature},
      {"Improvements", ChangeIcon::improvement},
      {"Notes", ChangeIcon::info},
      {"fixed and added", ChangeIcon::fix},
      {"Added", ChangeIcon::feature},
      {"update", ChangeIcon::improvement},
  };
  for (const auto& [type, icon] : cases) EXPECT_EQ(changeIconOf(type), icon) << type;
}

TEST(ChangeLogs, BlocksKeepTypesInOrderAndTheDatesFirstTenCharacters) {
  firmware::Changes c;
  c.version = "1.2.0";
  // The time of day is set to show that it is dropped: only the date part, 2025-03-14, reaches the
  // block.
  c.date = QDateTime(QDate(2025, 3, 14), QTime(17, 5), Qt::UTC);
  c.changeLogs = {{"Bug Fixes", {"a", "b"}}, {"New Features", {"c"}}};
  firmware::Changes bare;
  bare.version = "1.1.0";
  bare.date = QDateTime(QDate(2024, 12, 1), QTime(0, 0));
  // The title is the product name, the label and the version joined as they are. The label brings
  // its own leading space, which is why a title without a product name starts with one.
  const auto blocks = releaseBlocks({c, bare}, {"Q7", " Update : v"});
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].title, "Q7 Update : v1.2.0");
  EXPECT_EQ(blocks[0].date, "Release date: 2025-03-14");
  ASSERT_EQ(blocks[0].groups.size(), 2u);
  EXPECT_EQ(blocks[0].groups[0].type, "Bug Fixes");
  EXPECT_EQ(blocks[0].groups[0].icon, ChangeIcon::fix);
  EXPECT_EQ(blocks[0].groups[0].messages, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(blocks[0].groups[1].icon, ChangeIcon::feature);
  EXPECT_TRUE(blocks[1].groups.empty());
  EXPECT_EQ(releaseBlocks({bare}, {"", " Update : v"})[0].title, " Update : v1.1.0");
}

// Records addresses instead of starting a browser, so the tests can count what got past the check.
struct FakeOpener : UrlOpener {
  std::vector<QUrl> opened;
  void open(const QUrl& url) override { opened.push_back(url); }
};

TEST(GuideLinks, OnlyHttpsAddressesOpen) {
  FakeOpener opener;
  for (const auto& link : guideLinks()) {
    EXPECT_TRUE(openLink(opener, QUrl(QString::fromLatin1(link.url)))) << link.url;
  }
  EXPECT_EQ(opener.opened.size(), 9u);
  for (const char* bad : {"http://orvane.example/", "file:///etc/passwd", "javascript:alert(1)",
                          "https://", "ms-settings:display", ""}) {
    EXPECT_FALSE(openLink(opener, QUrl(QString::fromLatin1(bad)))) << bad;
  }
  // Still nine: a refused address must not reach the opener at all, which the false result alone
  // would not prove.
  EXPECT_EQ(opener.opened.size(), 9u);
}

TEST(SixtyMenu, WidthRuleNeverGoesBelowZero) {
  // At 1000 the column's left edge is only 3.2, so a much narrower window would push it below
  // zero; the rule holds both figures at 0 instead.
  EXPECT_NEAR(menuPanelWidth(1000), 246.4, 1e-9);
  EXPECT_NEAR(menuColumnLeft(1000), 3.2, 1e-9);
  EXPECT_EQ(menuPanelWidth(100), 0);
  EXPECT_EQ(menuColumnLeft(500), 0);
}


TEST(GamepadRules, TheConfigurationsBytesAreShownInEitherBase) {
  // Hex is lower case without padding, so 10 becomes "a" and not "0a", and 26 becomes "1a".
  const std::vector<uint8_t> bytes{255, 0, 26, 10};
  EXPECT_EQ(gamepadBytesText(bytes, false), "255, 0, 26, 10");
  EXPECT_EQ(gamepadBytesText(bytes, true), "ff, 0, 1a, a");
  EXPECT_EQ(gamepadBytesText({}, true), "");
}

}  // namespace
}  // namespace quillon::settings
