#include <gtest/gtest.h>

#include <set>

#include "logic/l10n/app_localizations.h"
#include "logic/lighting/effect_table.h"

namespace quillon::lighting {
namespace {

using l10n::TextKey;

TEST(EffectTable, SixGroupsOfFortyFiveEffectsInModeOrder) {
  struct Case {
    int mode;
    TextKey name;
    size_t size;
    TextKey first;
    TextKey last;
  };
  const Case cases[] = {
      {0, TextKey::effectWave, 9, TextKey::effectWaveBandSat, TextKey::effectWaveTonado},
      {1, TextKey::effectRainbow, 10, TextKey::effectRainbowCircleLr,
       TextKey::effectRainbowPinwheels},
      {2, TextKey::effectTouch, 13, TextKey::effectTouchTypingHeatmap,
       TextKey::effectTouchSolidMultiSplash},
      {3, TextKey::effectBreath, 3, TextKey::effectBreathBreathing,
       TextKey::effectBreathHueBreathing},
      {4, TextKey::effectRandom, 6, TextKey::effectRandomRaindrops,
       TextKey::effectRandomDigitalRain},
      {5, TextKey::effectBasic, 4, TextKey::effectBasicSolidColor,
       TextKey::effectBasicGradientLr},
  };
  size_t total = 0;
  std::set<TextKey> keys;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const EffectGroup* group = effectGroup(c.mode);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->mode, c.mode);
    EXPECT_EQ(group->name, c.name);
    ASSERT_EQ(group->effects.size(), c.size);
    EXPECT_EQ(group->effects.front(), c.first);
    EXPECT_EQ(group->effects.back(), c.last);
    total += group->effects.size();
    keys.insert(group->effects.begin(), group->effects.end());
  }
  EXPECT_EQ(total, 45u);
  EXPECT_EQ(keys.size(), 45u) << "an effect is listed twice";
  // Positions the keyboard knows the effects by.
  EXPECT_EQ(effectGroup(2)->effects[9], TextKey::effectTouchSplash);
  EXPECT_EQ(effectGroup(1)->effects[2], TextKey::effectRainbowMovingChevron);
  EXPECT_EQ(effectGroup(0)->effects[4], TextKey::effectWaveSpiralSat);
}

TEST(EffectTable, ModesAndSubModesOutsideTheTableNameNoEffect) {
  struct Case {
    int64_t mode;
    int64_t subMode;
    bool effect;
  };
  const Case cases[] = {{0, 0, true},   {0, 8, true},   {0, 9, false}, {2, 12, true},
                        {2, 13, false}, {3, 2, true},   {3, -1, false}, {5, 3, true},
                        {5, 4, false},  {6, 0, false},  {-1, 0, false}, {255, 0, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(isEffect(c.mode, c.subMode), c.effect) << c.mode << "/" << c.subMode;
  }
  EXPECT_EQ(effectGroup(6), nullptr);
  EXPECT_EQ(effectGroup(-1), nullptr);
}

TEST(EffectTable, IconsOfModesBeyondTheGroupsAreTheBasicGroups) {
  EXPECT_EQ(iconForMode(0), "assets/images/icons/wave.png");
  EXPECT_EQ(iconForMode(4), "assets/images/icons/random.png");
  EXPECT_EQ(iconForMode(5), "assets/images/icons/basic.png");
  EXPECT_EQ(iconForMode(9), "assets/images/icons/basic.png");
  EXPECT_EQ(iconForMode(-3), "assets/images/icons/basic.png");
}

TEST(EffectTypes, NamesFollowTheLocaleAndAreMadeAgainOnlyWhenItChanges) {
  LedEffectTypes types;
  EXPECT_TRUE(types.names(0).empty());
  auto english = l10n::lookupAppLocalizations(l10n::Locale::fromTag(QStringLiteral("en")));
  auto german = l10n::lookupAppLocalizations(l10n::Locale::fromTag(QStringLiteral("de")));
  types.init(*english);
  ASSERT_EQ(types.names(2).size(), 13u);
  EXPECT_EQ(types.names(2)[9], QStringLiteral("Splash"));
  EXPECT_EQ(types.names(3)[2], QStringLiteral("Hue Breath"));
  const QString* before = types.names(2).data();
  types.init(*english);
  EXPECT_EQ(types.names(2).data(), before) << "the same locale made the lists again";
  types.init(*german);
  EXPECT_EQ(types.localeName(), german->localeName);
  EXPECT_EQ(types.names(2)[9], QStringLiteral("Spritzer"));
  EXPECT_TRUE(types.names(kEffectGroupCount).empty()) << "the first mode past the table";
  EXPECT_TRUE(types.names(-1).empty());
}

// The memory against the keyboard's record: each step is what the page sees (a read of the
// record or a build of the tiles with it) or what the user does.
TEST(SubModeMemory, TheKeyboardsRecordSeedsAndReplacesItsGroupsEntry) {
  SubModeMemory memory;
  // Opening the page on a keyboard at Wave / Spiral Sat: the tile shows it, and a tap on
  // the selected tile re-applies it instead of sub-mode 0.
  EXPECT_EQ(memory.tile(0, 0, 4), (GroupTile{true, 4}));
  EXPECT_EQ(memory.tap(0), (EffectChoice{0, 4}));
  // Unvisited groups show their first effect.
  EXPECT_EQ(memory.tile(3, 0, 4), (GroupTile{false, 0}));
  EXPECT_EQ(memory.tap(3), (EffectChoice{3, 0}));
  // The user chooses Touch / Multi Cross, then Breath, then taps Touch again.
  EXPECT_EQ(memory.choose(2, 6), (EffectChoice{2, 6}));
  EXPECT_EQ(memory.tap(3), (EffectChoice{3, 0}));
  EXPECT_EQ(memory.tile(2, 3, 0), (GroupTile{false, 6}));
  EXPECT_EQ(memory.tap(2), (EffectChoice{2, 6}));
  // A profile change reads Touch / Splash: the stale entry 6 gives way to the record's 9.
  memory.remember(2, 9);
  EXPECT_EQ(memory.tile(2, 2, 9), (GroupTile{true, 9}));
  EXPECT_EQ(memory.tap(2), (EffectChoice{2, 9}));
  // Wave keeps what was seen in it.
  EXPECT_EQ(memory.tap(0), (EffectChoice{0, 4}));
}

TEST(SubModeMemory, ValuesBeyondTheTableAreShownAsNone) {
  SubModeMemory memory;
  // A sub-mode beyond its group: remembered as the keyboard's, shown as none; a tap writes
  // the group's first effect rather than the unknown one.
  EXPECT_EQ(memory.tile(3, 3, 7), (GroupTile{true, std::nullopt}));
  EXPECT_EQ(memory.tap(3), (EffectChoice{3, 0}));
  // A mode beyond the groups selects no tile and is not remembered.
  for (int group = 0; group < kEffectGroupCount; ++group) {
    EXPECT_FALSE(memory.tile(group, 6, 2).selected) << group;
  }
  memory.remember(6, 2);
  EXPECT_EQ(memory.entry(6), std::nullopt);
  // A list position outside the group chooses nothing.
  EXPECT_EQ(memory.choose(5, 4), std::nullopt);
  EXPECT_EQ(memory.choose(9, 0), std::nullopt);
  EXPECT_EQ(memory.entry(5), std::nullopt);
}

}  // namespace
}  // namespace quillon::lighting
