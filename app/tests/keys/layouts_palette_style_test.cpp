// Drawable keys from key records, the palette's contents, and the key style value type.
#include <gtest/gtest.h>

#include "keys/records.h"
#include "logic/keys/key_captions.h"
#include "logic/keys/key_layouts_builder.h"
#include "logic/keys/key_style.h"

namespace quillon::testing {
namespace {

using keys::KeyCode;
using keys::KeyGroup;
using keys::keyEntry;
using keys::KeyLayoutsBuilder;

// Makes a key record with just its geometry. Class and fillet default to 0 rather than to nothing,
// because a record lacking either makes the whole layout fail; tests that need a gap reset the
// field afterwards.
std::shared_ptr<FakeKeyInfo> record(uint16_t x, uint16_t y, uint16_t w, uint16_t h,
                                    uint8_t klass = 0, uint16_t fillet = 0) {
  auto r = std::make_shared<FakeKeyInfo>();
  r->x = x;
  r->y = y;
  r->width = w;
  r->height = h;
  r->klass = klass;
  r->fillet = fillet;
  return r;
}

TEST_F(KeysTest, LayoutsComeFromEveryRecordInOrder) {
  // No records is a success with an empty list, which callers can tell from the std::nullopt
  // returned for a broken record.
  EXPECT_EQ(KeyLayoutsBuilder::fromKeyInfos({}), std::vector<std::shared_ptr<keys::KeyLayout>>{});
  // Records marked invalid, or with no valid value, are kept and only flagged. Dropping them would
  // shift the codes, since each code is the record's index: the invalid record in second place
  // must still get code 1.
  auto invalid = record(3810, 1905, 2857, 1905, 1, 90);
  invalid->valid_ = 0;
  auto noValid = record(1, 2, 3, 4);
  noValid->valid_ = std::nullopt;
  const auto layouts =
      KeyLayoutsBuilder::fromKeyInfos({record(952, 952, 1905, 1905), invalid, noValid});
  ASSERT_TRUE(layouts.has_value());
  ASSERT_EQ(layouts->size(), 3u);
  const auto& first = *layouts->at(0);
  EXPECT_EQ(first.code, 0);
  EXPECT_EQ(first.position, (keys::KeyPoint{952, 952}));
  EXPECT_TRUE(first.valid);
  EXPECT_EQ(first.name(), "");
  EXPECT_EQ(first.mode, 0);
  const auto& second = *layouts->at(1);
  EXPECT_EQ(second.code, 1);
  EXPECT_FALSE(second.valid);
  EXPECT_EQ(second.keyClass, 1);
  EXPECT_EQ(second.size, (keys::KeyPoint{2857, 1905}));
  EXPECT_EQ(second.filletAngle, 90);
  EXPECT_FALSE(layouts->at(2)->valid) << "a missing valid value counts as 0";

  const auto drawn = KeyLayoutsBuilder::toDrawnKeys(*layouts);
  ASSERT_EQ(drawn.size(), 3u);
  // The drawn key holds the very same layout object, not a copy, so a change made through either
  // is seen by both.
  EXPECT_EQ(drawn[1]->value()->get(), layouts->at(1).get());
}

TEST_F(KeysTest, LayoutsNeedEveryRecordsGeometry) {
  auto noClass = record(1, 2, 3, 4);
  noClass->klass = std::nullopt;
  auto noFillet = record(1, 2, 3, 4);
  noFillet->fillet = std::nullopt;
  auto failing = record(1, 2, 3, 4);
  failing->failing = true;
  // Each kind of broken record follows a good one, and a single failure must discard the whole
  // list instead of returning a shorter one. The log has to name position 1, the broken record.
  // The capture is ended within each round because gtest allows only one stdout capture at a time.
  for (const auto& broken : std::vector<std::shared_ptr<client::KeyInfo>>{noClass, noFillet, failing, nullptr}) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(KeyLayoutsBuilder::fromKeyInfos({record(1, 1, 1, 1), broken}), std::nullopt);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("key 1"), std::string::npos);
  }
}

std::vector<std::string> names(const std::vector<keys::KeyRef>& keys) {
  std::vector<std::string> out;
  for (const auto& k : keys) out.push_back(k->name());
  return out;
}

TEST_F(KeysTest, PaletteGroupsShowTheirTableWithoutHiddenKeys) {
  const auto basic = keys::paletteKeys(KeyGroup::basic, true);
  ASSERT_EQ(basic.size(), 50u);
  // Compared by address: the palette hands out the table's own entries, so anything that changes
  // an entry also shows in the palette.
  EXPECT_EQ(basic.front().get(), &keyEntry(KeyCode::a)) << "the entry itself";
  EXPECT_EQ(keys::paletteKeys(KeyGroup::system, true).size(), 78u);
  EXPECT_EQ(keys::paletteKeys(KeyGroup::extension, true).size(), 49u);
  EXPECT_EQ(names(keys::paletteKeys(KeyGroup::special, true)),
            (std::vector<std::string>{"2 Step", "Tap & Hold", "Combo", "+4 Key"}));
  EXPECT_EQ(keys::paletteKeys(KeyGroup::gamepad, true).size(), 34u);
  EXPECT_EQ(keys::paletteKeys(KeyGroup::gamepad, false).size(), 24u);

  // The layout setting is global and read when paletteKeys is called. Layout 24 hides two of the
  // 50 basic keys, leaving 48. Layout 27 then gives 49, so hidden keys are worked out afresh and
  // do not add up over calls.
  keys::setKeyNameByLauyout(24);
  const auto ansi = keys::paletteKeys(KeyGroup::basic, true);
  EXPECT_EQ(ansi.size(), 48u);
  for (const auto& k : ansi) {
    EXPECT_NE(k.get(), &keyEntry(KeyCode::noneUSSharp));
    EXPECT_NE(k.get(), &keyEntry(KeyCode::noneUSBkSlash));
  }
  keys::setKeyNameByLauyout(27);
  EXPECT_EQ(keys::paletteKeys(KeyGroup::basic, true).size(), 49u);
}

TEST_F(KeysTest, PaletteMacrosAreTheNamedSlots) {
  EXPECT_TRUE(keys::paletteKeys(KeyGroup::macro, true).empty());
  // The slots have a gap on purpose. "Burst" is second in the list but has slot index 3, and its
  // mode 67 must follow the slot, not the list position. The mode alone identifies the macro, as
  // its code and its four data bytes are all 0.
  model::AppContext::instance().availableMacros = {{0, "Open"}, {3, "Burst"}};
  const auto macros = keys::paletteKeys(KeyGroup::macro, true);
  ASSERT_EQ(macros.size(), 2u);
  EXPECT_EQ(macros[1]->name(), "Burst");
  EXPECT_EQ(macros[1]->mode, 67) << "the slot keeps its own index";
  EXPECT_EQ(macros[1]->code, 0);
  EXPECT_EQ(keys::encodeAssignment(*macros[1]), (keys::KeyAssignment{67, {0, 0, 0, 0}}));
  // A missing gamepad type counts as classic, so a pad whose type is not known gets the classic
  // table.
  EXPECT_TRUE(keys::isClassicGamepadType(std::nullopt));
  EXPECT_TRUE(keys::isClassicGamepadType(3));
  EXPECT_FALSE(keys::isClassicGamepadType(2));
}

TEST(KeyStyle, DefaultsCopiesAndInterpolation) {
  const auto style = keys::KeyboardKeyStyle::fromTheme();
  EXPECT_EQ(style.hoverColor, keys::Argb(0xFFD3E9FF));
  EXPECT_EQ(style.selectedTextColor, keys::Argb(0xFF0080FF));
  EXPECT_EQ(style.accentColor, keys::Argb(0xFFF44336));
  EXPECT_EQ(style.disabledTextColor, keys::Argb(0xFF9E9E9E));
  EXPECT_EQ(style.border, (keys::BorderSide{keys::Argb(0xFF1E1E1E), 1}));
  EXPECT_EQ(style.hoverBorder, (keys::BorderSide{keys::Argb(0xFF0080FF), 3}));

  // Fields left out of the argument keep the value of the original style, so an empty argument
  // gives an equal copy. Designated initializers must be listed in the order the fields are
  // declared.
  const auto copy = style.copyWith({.textColor = keys::kRed,
                                    .selectedBorder = keys::BorderSide{keys::kBlack, 2}});
  EXPECT_EQ(copy.textColor, keys::kRed);
  EXPECT_EQ(copy.selectedBorder, (keys::BorderSide{keys::kBlack, 2}));
  EXPECT_EQ(copy.keyColor, style.keyColor);
  EXPECT_EQ(copy.disabledBorder, style.disabledBorder);
  EXPECT_EQ(style.copyWith({}), style);

  // Only three fields differ from the original, so the others, such as hoverColor, must come
  // through the interpolation unchanged.
  auto dark = style;
  dark.keyColor = keys::Argb(0x00000000);
  dark.disabledSecondaryTextColor = keys::Argb(0xFF000000);
  dark.disabledBorder = {keys::Argb(0xFF000000), 3};
  EXPECT_EQ(keys::KeyboardKeyStyle::lerp(style, dark, 0), style);
  EXPECT_EQ(keys::KeyboardKeyStyle::lerp(style, dark, 1), dark);
  const auto half = keys::KeyboardKeyStyle::lerp(style, dark, 0.5);
  // Each channel, alpha included, is interpolated by itself and rounded: halfway from 255 to 0 is
  // 127.5, which becomes 128, or 0x80. The border width goes from 1 to 3 and so passes 2.
  EXPECT_EQ(half.keyColor, keys::Argb(0x80808080));
  EXPECT_EQ(half.disabledSecondaryTextColor, keys::Argb(0xFF4F4F4F));
  EXPECT_EQ(half.disabledBorder.width, 2);
  EXPECT_EQ(half.hoverColor, style.hoverColor);
  // A position of 2.0 goes past the end: a channel running from 0 to 255 would reach 510 and has
  // to be cut back to 255, or it would spill out of its byte.
  EXPECT_EQ(keys::Argb::lerp(keys::Argb(0xFF000000), keys::Argb(0xFFFFFFFF), 2.0),
            keys::Argb(0xFFFFFFFF))
      << "channels are held within 0 to 255";
}

}  // namespace
}  // namespace quillon::testing
