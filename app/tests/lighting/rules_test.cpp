/*
 * Checks the lighting rules as plain functions, with no window or keyboard behind them. The effect
 * tests cover how the 60% and the TKL differ, how a slider position becomes a stored number and
 * what stands in for white. The ambient tests cover what the light bar's controls write, how
 * stored numbers are read back, and how status bytes, an LED count and a description become what
 * is drawn. Each test works from its own arguments and results, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "logic/lighting/ambient.h"
#include "logic/lighting/bar_layout.h"
#include "logic/lighting/effect_rules.h"

namespace quillon::lighting {

// GoogleTest finds this through the argument's namespace, so it stands outside the unnamed
// namespace below, where that lookup would not reach it. A failed comparison then reads {0xf44336,
// red} instead of raw bytes.
void PrintTo(const WhiteReplacement& w, std::ostream* os) {
  // Indexed by the enumerator's number: the names must keep the order of WhitePicker, and a new
  // enumerator needs its name here.
  const char* const pickers[] = {"stays", "red", "redToBound"};
  *os << "{0x" << std::hex << w.color << std::dec << ", " << pickers[static_cast<int>(w.picker)] << "}";
}

namespace {

TEST(EffectRules, TheFramesDifferInTheseValues) {
  const EffectOptions& sixty = EffectOptions::sixty();
  const EffectOptions& tkl = EffectOptions::tkl();
  EXPECT_EQ(sixty.switchOnValue, 1);
  EXPECT_EQ(tkl.switchOnValue, 255);
  EXPECT_FALSE(showsEffectColour(sixty, 1));
  EXPECT_TRUE(showsEffectColour(sixty, 0));
  EXPECT_TRUE(showsEffectColour(tkl, 1));
  EXPECT_EQ(sixty.colourTargets.size(), 6u);
  EXPECT_EQ(tkl.colourTargets.size(), 7u);
  // The same label at the same index leads to different record fields: WIN is scrolllock on the
  // 60% but numlock on the TKL, whose scrolllock comes one place later. Tell a target by its
  // field.
  EXPECT_EQ(sixty.colourTargets[5].label, "WIN");
  EXPECT_EQ(sixty.colourTargets[5].field, EffectColourField::scrolllock);
  EXPECT_EQ(tkl.colourTargets[5].label, "WIN");
  EXPECT_EQ(tkl.colourTargets[5].field, EffectColourField::numlock);
  EXPECT_EQ(tkl.colourTargets[6].field, EffectColourField::scrolllock);
  EXPECT_EQ(sixty.palette.size(), 8u);
  EXPECT_EQ(tkl.palette.size(), 16u);
  EXPECT_EQ(hsvToArgb(sixty.pickerStart), kStandardRed);
  EXPECT_EQ(hsvToArgb(tkl.pickerStart), 0xFFFF0000u);
  for (int64_t sw : {1, 255, 7}) EXPECT_TRUE(switchIsOn(sw)) << sw;
  EXPECT_FALSE(switchIsOn(0));
}

TEST(EffectRules, SlidersRoundAndHoldToTheFramesLimits) {
  struct Case {
    double position;
    int sixty;
    int tkl;
  };
  // The position is a share of 100, rounded to the nearest whole number and held to the frame's
  // limits: 0.004 gives 0.4 and so 0, which the TKL raises to its lowest value, 1; 0.005 gives 0.5
  // and rounds up to 1 on both; 1.3 and -0.2 end at the limits.
  const Case cases[] = {{0.0, 0, 1},    {0.004, 0, 1}, {0.005, 1, 1}, {0.37, 37, 37},
                        {0.805, 81, 81}, {1.0, 100, 100}, {1.3, 100, 100}, {-0.2, 0, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(sliderValue(c.position, EffectOptions::sixty().sliderLimits), c.sixty) << c.position;
    EXPECT_EQ(sliderValue(c.position, EffectOptions::tkl().sliderLimits), c.tkl) << c.position;
  }
  EXPECT_EQ(sliderValue(0.0, {0, 100}), 0) << "the ambient speed reaches 0";
}

// The result holds two answers: the colour to keep in place of white, and what the picker does.
// When both flags for binding are set, userChange decides whether the picker's red also goes on to
// the effect; when anyBound is set alone, the picker belongs to another target.
TEST(EffectRules, WhiteIsShownAsRedForTheEffectColourAlone) {
  const EffectOptions& sixty = EffectOptions::sixty();
  struct Case {
    const char* what;
    int64_t color;
    bool effectBound;
    bool anyBound;
    bool userChange;
    std::optional<WhiteReplacement> expected;
  };
  using P = WhitePicker;
  // White is judged by the low 24 bits alone, and exactly: 0xFFFFFFFF matches and becomes
  // 0xFFF44336, while 0xFFFFFE, one short in blue, gives no replacement.
  const Case cases[] = {
      {"nothing bound: the picker alone goes red", 0xFFFFFF, false, false, false,
       WhiteReplacement{0xF44336, P::red}},
      {"the alpha byte is kept", 0xFFFFFFFF, false, false, true, WhiteReplacement{0xFFF44336, P::red}},
      {"the user made the bound effect colour white: red is its next change", 0xFFFFFFFF, true, true, true,
       WhiteReplacement{0xFFF44336, P::redToBound}},
      {"a read found it white while bound: the picker shows red, nothing is delivered", 0xFFFFFF, true, true,
       false, WhiteReplacement{0xF44336, P::red}},
      {"an indicator bound: its colour (the picker) is left alone", 0xFFFFFF, false, true, true,
       WhiteReplacement{0xF44336, P::stays}},
      {"an indicator bound, after a read", 0xFFFFFF, false, true, false, WhiteReplacement{0xF44336, P::stays}},
      {"not white", 0xFFFFFE, false, false, true, std::nullopt},
      {"white in the alpha byte alone", 0xFF000000, false, false, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(whiteReplacement(sixty, c.color, c.effectBound, c.anyBound, c.userChange), c.expected);
  }
  EXPECT_EQ(whiteReplacement(EffectOptions::tkl(), 0xFFFFFF, false, false, true), std::nullopt)
      << "the TKL keeps a white effect colour";
}

TEST(EffectRules, ColoursShownAndWritten) {
  EXPECT_EQ(shownEffectColour(0x00123456), 0xFF123456u);
  EXPECT_EQ(writtenEffectColour(0x00123456), 0xFF123456);
  // The stored colour comes first, the picked one second. The 60% writes even an equal colour; the
  // TKL compares all 32 bits, so a difference in the alpha byte alone still causes a write.
  EXPECT_TRUE(commitWrites(EffectOptions::sixty(), 0xFF123456, 0xFF123456));
  EXPECT_FALSE(commitWrites(EffectOptions::tkl(), 0xFF123456, 0xFF123456));
  EXPECT_TRUE(commitWrites(EffectOptions::tkl(), 0x00123456, 0xFF123456))
      << "a transparent stored colour is written opaque";
}

TEST(AmbientRules, EachControlWritesItsFields) {
  struct Case {
    const char* what;
    AmbientChange change;
    // Fields left out of an expected change keep their defaults, so the comparison also fails when
    // a control sets a field it should leave alone.
    AmbientChange expected;
  };
  // There are two ways of being off. The background adds 100 to its mode, so 3 becomes 103 and
  // switching on finds 3 again. The other layers store 255 and return to a fixed mode of their
  // own: 8, 6 or 7. Typing speed at mode 6 therefore counts as off, and its toggle gives 7. An
  // effect row's colour goes to color1 over an opaque black color0; the background's goes to
  // color0.
  const Case cases[] = {
      {"background off at Solid", toggleBackground(3), {.mode = 103, .fullLedMap = true}},
      {"background on again", toggleBackground(103), {.mode = 3, .fullLedMap = true}},
      {"Breath while off", chooseBackground(1), {.mode = 1}},
      {"profile and status off", toggleProfileAndStatus(8), {.mode = 255, .fullLedMap = true}},
      {"profile and status on", toggleProfileAndStatus(255), {.mode = 8, .fullLedMap = true}},
      {"preset 11CCSSWW", *choosePreset(3), {.subMode = 3, .fullLedMap = true}},
      {"key depth on", toggleEffectRow(AmbientRole::keyDepth, 255),
       {.mode = 6, .fullLedMap = true}},
      {"typing speed off", toggleEffectRow(AmbientRole::typingSpeed, 7),
       {.mode = 255, .fullLedMap = true}},
      {"typing speed on from key depth's mode", toggleEffectRow(AmbientRole::typingSpeed, 6),
       {.mode = 7, .fullLedMap = true}},
      {"red for key depth", effectRowColour(0x00FF0000),
       {.color0 = 0xFF000000, .color1 = 0xFFFF0000}},
      {"left arrow", effectRowDirection(false), {.subMode = 0}},
      {"right arrow", effectRowDirection(true), {.subMode = 1}},
      {"background colour", backgroundColour(0x00123456), {.color0 = 0xFF123456}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.change, c.expected) << c.what;
  EXPECT_EQ(choosePreset(6), std::nullopt);
}

TEST(AmbientRules, WhatTheSectionsShow) {
  struct Case {
    int64_t mode;
    bool on;
    std::optional<int64_t> highlighted;
  };
  // Below 100 the background is on, from 100 it is off. Mode 99 is on but matches no option, and
  // 103 still carries mode 3 while off, so neither highlights one.
  for (Case c : {Case{0, true, 0}, Case{3, true, 3}, Case{99, true, std::nullopt},
                 Case{100, false, std::nullopt}, Case{103, false, std::nullopt}}) {
    EXPECT_EQ(backgroundIsOn(c.mode), c.on) << c.mode;
    EXPECT_EQ(highlightedBackground(c.mode), c.highlighted) << c.mode;
  }
  // The options stand in the panel's order, so a place is not a mode: place 0 holds mode 3.
  EXPECT_EQ(backgroundOptions()[0].mode, 3);
  EXPECT_EQ(backgroundOptions()[3].label, "Sync");
  EXPECT_EQ(shownPreset(5), 5u);
  EXPECT_EQ(shownPreset(6), std::nullopt);
  EXPECT_EQ(shownPreset(-1), std::nullopt);
  EXPECT_TRUE(effectRowIsOn(AmbientRole::keyDepth, 6));
  EXPECT_FALSE(effectRowIsOn(AmbientRole::keyDepth, 7));
  EXPECT_FALSE(rightArrowMarked(0));
  EXPECT_TRUE(rightArrowMarked(4));
  EXPECT_EQ(shownAmbientColour(0x00ABCDEF), 0xFFABCDEFu);
  // Fewer than four records: the missing roles have no section.
  EXPECT_TRUE(hasRecord(AmbientRole::background, 1));
  EXPECT_FALSE(hasRecord(AmbientRole::profileAndStatus, 1));
  EXPECT_TRUE(hasRecord(AmbientRole::typingSpeed, 4));
  EXPECT_FALSE(hasRecord(AmbientRole::typingSpeed, 3));
}

// Outside their tables the previews are empty (no bubble), in both sets; the page's test
// checks every preview in the tables plays.
TEST(AmbientRules, APreviewOutsideItsTableIsEmpty) {
  for (const PreviewSet set : {PreviewSet::standard, PreviewSet::tavrin}) {
    for (const int64_t mode : {-1, 4, 100, 103}) EXPECT_EQ(backgroundPreview(mode, set), "") << mode;
    for (const int64_t index : {-1, 6, 255}) EXPECT_EQ(presetPreview(index, set), "") << index;
    EXPECT_EQ(effectPreview(AmbientRole::background, set), "");
    EXPECT_EQ(effectPreview(AmbientRole::profileAndStatus, set), "");
  }
  EXPECT_EQ(backgroundPreview(3, PreviewSet::standard), "assets/gifs/zentor 3 solid.gif");
  EXPECT_EQ(backgroundPreview(0, PreviewSet::tavrin), "assets/gifs/tavrin sync.gif");
}

TEST(AmbientRules, SlidersAndTheMasterSwitchKeepTheOffsetFlag) {
  // 150 splits into the level 50 and a flag for the 100 above it. Storing 80 puts the 100 back,
  // giving 180, so moving the slider while the bar is off does not switch it on.
  AmbientSlider brightness = ambientSlider(150);
  EXPECT_EQ(brightness.shown, 50);
  EXPECT_TRUE(brightness.offset);
  EXPECT_EQ(ambientStored(brightness, 80), 180);
  // Exactly 100 is the full level without the flag, unlike a background mode, where 100 already
  // means off.
  AmbientSlider speed = ambientSlider(100);
  EXPECT_FALSE(speed.offset);
  EXPECT_EQ(ambientStored(speed, 0), 0);
  for (int64_t mode : {1, 2}) EXPECT_TRUE(ambientSpeedEnabled(mode)) << mode;
  for (int64_t mode : {0, 3, 101, 102}) EXPECT_FALSE(ambientSpeedEnabled(mode)) << mode;
  struct Case {
    int64_t brightness;
    bool on;
    int64_t toggled;
  };
  for (Case c : {Case{80, true, 180}, Case{180, false, 80}, Case{100, true, 200},
                 Case{101, false, 1}, Case{0, true, 100}}) {
    EXPECT_EQ(lightBarIsOn(c.brightness), c.on) << c.brightness;
    EXPECT_EQ(toggledLightBar(c.brightness), c.toggled) << c.brightness;
  }
}

TEST(AmbientIndicator, StatusBytesBecomeSaturatedColours) {
  // Each LED takes four bytes: red, green, blue and one that is left out of the colour, here the
  // 9. The bytes not listed are 0.
  const uint8_t twelve[48] = {51, 52, 0, 9, 1, 2, 3};
  std::vector<uint32_t> old = indicatorColours(twelve, 2270);
  ASSERT_EQ(old.size(), 12u);
  EXPECT_EQ(old[0], 0xFFFFFF00u) << "51 × 5 is 255, and 52 × 5 stays 255 instead of wrapping to 4";
  EXPECT_EQ(old[1], 0xFF050A0Fu);
  std::vector<uint32_t> current = indicatorColours(twelve, 2271);
  EXPECT_EQ(current[0], 0xFF333400u);
  // Ten bytes hold two whole LEDs; the two bytes left over make no third colour.
  const uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(indicatorColours(ten, 3000), (std::vector<uint32_t>{0xFF010203, 0xFF050607}));
  EXPECT_TRUE(indicatorColours({}, 3000).empty());
  EXPECT_EQ(indicatorFactor(0), 5) << "a missing version reads as 0";
  EXPECT_EQ(barStartIndex(120, 9), 111);
  EXPECT_EQ(barStartIndex(120, 0), 120);
  EXPECT_EQ(barStartIndex(4, 9), 0) << "more bar LEDs than LEDs";
}

// The live picture's layout from the LED count: every LED's body and halo on the plate, in
// order and apart, every glow whole inside the picture, whatever the count (the default
// picture's 9, the simulated bar's 16, and more).
TEST(AmbientIndicator, EveryLedOfTheBarIsLaidOutOnThePlate) {
  // The one-LED bar's plate and area are the bounds for every count below, so more LEDs have to
  // share the same picture rather than widen it.
  const BarLayout one(1);
  const QRectF area = one.area();
  const QRectF plate = one.plate();
  EXPECT_TRUE(area.contains(plate));
  EXPECT_EQ(plate.size(), QSizeF(440, 54));
  for (size_t n : {size_t{1}, size_t{9}, size_t{12}, size_t{16}, size_t{24}, size_t{64}}) {
    SCOPED_TRACE(n);
    const BarLayout bar(n);
    EXPECT_EQ(bar.count(), n);
    for (size_t i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(plate.contains(bar.body(i)));
      EXPECT_TRUE(plate.contains(bar.halo(i)));
      EXPECT_GT(bar.body(i).width(), 0);
      const QPointF c = bar.glowCentre(i);
      const double r = BarLayout::kGlowRadius;
      EXPECT_TRUE(area.contains(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r))) << "the glow cut";
      EXPECT_TRUE(bar.slotArea(i).contains(bar.halo(i)));
      if (i > 0) { EXPECT_LT(bar.body(i - 1).right(), bar.body(i).left()); }
      if (i > 1) {
        EXPECT_NEAR(bar.body(i).left() - bar.body(i - 1).left(),
                    bar.body(i - 1).left() - bar.body(i - 2).left(), 1e-9) << "evenly spaced";
      }
    }
    // Centred on the plate.
    EXPECT_NEAR(bar.body(0).left() - plate.left(), plate.right() - bar.body(n - 1).right(), 1e-9);
  }
}


TEST(AmbientPanel, TheDescriptionsHeadEndsAtItsFirstColon) {
  struct Case {
    const char* text;
    const char* head;
    const char* tail;
  };
  // The head keeps its colon, and the whitespace after it is dropped, line breaks included. Later
  // colons stay in the tail; without a colon the whole text is the head.
  const Case cases[] = {
      {"EFFECT(Layer 3): Topmost layer", "EFFECT(Layer 3):", "Topmost layer"},
      {"A: b: c", "A:", "b: c"},
      {"HEAD:\t  \r\nline", "HEAD:", "line"},
      {"no colon at all", "no colon at all", ""},
      {"TAIL LESS:", "TAIL LESS:", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitDescription(QString::fromLatin1(c.text)),
              (Description{QString::fromLatin1(c.head), QString::fromLatin1(c.tail)}))
        << c.text;
  }
}

TEST(AmbientPanel, ANoticeTakesThePlaceOfTheSectionsWithoutRecords) {
  EXPECT_EQ(ambientNotice(false, 0), std::optional<std::string_view>("Failed to load ambient LED settings"));
  // A failed read comes before the count: even with 4 records the failure is told.
  EXPECT_EQ(ambientNotice(false, 4), std::optional<std::string_view>("Failed to load ambient LED settings"));
  EXPECT_EQ(ambientNotice(true, 0), std::optional<std::string_view>("No ambient LEDs found"));
  EXPECT_EQ(ambientNotice(true, 1), std::nullopt) << "the roles it has are shown";
  EXPECT_EQ(ambientNotice(true, 4), std::nullopt);
}

}  // namespace
}  // namespace quillon::lighting
