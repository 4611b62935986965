// The keyboard utility of both models: captions, styles, overlays and gamepad keys on drawn
// keys made from hand-made key records.
#include <gtest/gtest.h>

#include <QString>

#include <string>

#include "keys/records.h"
#include "logic/keys/key_captions.h"
#include "logic/keys/keyboard_utility.h"

namespace quillon::testing {
namespace {

using keys::AdvancedKeyUse;
using keys::KeyAssignment;
using keys::KeyboardUtility;
using keys::KeyboardUtilityModel;
using keys::KeyCode;
using keys::keyEntry;

// Builds the assignment a key record would store for a table entry. The tests put it in records
// and bindings and then expect the entry's caption back, so encoding and decoding must stay in
// step.
KeyAssignment of(KeyCode code) { return keys::encodeAssignment(keyEntry(code)); }

// Six different colours, so that an expected value shows which entry was picked: the quick tap
// label, mode 3, is expected in 0xFF000003, the third.
const std::array<keys::Argb, 6> kTklLabels = {keys::Argb(0xFF000001), keys::Argb(0xFF000002),
                                              keys::Argb(0xFF000003), keys::Argb(0xFF000004),
                                              keys::Argb(0xFF000005), keys::Argb(0xFF000006)};

// The four text colours differ from one another, so a test can tell a level drawn with the
// selected colour from one drawn with the plain colour. The other fields keep their defaults.
keys::KeyboardKeyStyle tklTheme() {
  keys::KeyboardKeyStyle style;
  style.apTextColor = keys::Argb(0xFF111111);
  style.selectedApTextColor = keys::Argb(0xFF222222);
  style.secondaryTextColor = keys::Argb(0xFF333333);
  style.selectedSecondaryTextColor = keys::Argb(0xFF444444);
  return style;
}

// A keyboard of `count` keys: key i holds letter i on the main layer and digit i % 10 on the Fn
// layer; drawn keys in record order, and an analog record for each key.
class UtilityTest : public KeysTest {
 protected:
  // Fills the fixture's members and returns nothing, because gtest's ASSERT macros compile only in
  // functions returning void. A test may call it again, for example in a loop, to get fresh
  // records and drawn keys.
  void build(size_t count) {
    std::vector<std::pair<KeyAssignment, KeyAssignment>> layers;
    for (size_t i = 0; i < count; ++i) {
      // The casts need the letters and the digits to be consecutive in KeyCode. The digits count
      // from num1, so key 0 has 1 on the Fn layer and key 9 has 0; letters wrap after 26, so key
      // 26 is A again.
      layers.push_back({of(static_cast<KeyCode>(static_cast<size_t>(KeyCode::a) + i % 26)),
                        of(static_cast<KeyCode>(static_cast<size_t>(KeyCode::num1) + i % 10))});
    }
    records = keyRecords(layers);
    auto layouts = keys::KeyLayoutsBuilder::fromKeyInfos(records);
    ASSERT_TRUE(layouts.has_value());
    drawn = keys::KeyLayoutsBuilder::toDrawnKeys(*layouts);
    analog.clear();
    for (size_t i = 0; i < count; ++i) {
      // The same record goes into both lists: the utility reads it through the AnalogState, and a
      // test changes it through analogRecords, even after the overlays were made.
      auto record = std::make_shared<FakeAnalog>();
      analogRecords.push_back(record);
      analog.push_back(std::make_shared<keys::AnalogState>(record));
    }
  }
  // The drawn key's value is itself a shared pointer, hence the two dereferences. The index must
  // be below the count given to build().
  keys::KeyLayout& key(size_t i) { return **drawn[i]->value(); }

  // Kind and mode are separate arguments because they drive different things: the overlay label
  // follows the binding's mode, so a test can pair a known kind with an unknown mode. The pair is
  // the index of the partner key, and -1 stands for none.
  static AdvancedKeyUse use(AdvancedKeyUse::Kind kind, uint8_t mode, int64_t keyIndex,
                            int64_t layer, std::vector<KeyAssignment> datas, int64_t pair = -1) {
    auto binding = std::make_shared<FakeBinding>();
    binding->mode_ = mode;
    for (const auto& d : datas) binding->datas.push_back(FakeKeyData::of(d));
    return {kind, binding, keyIndex, layer, pair};
  }

  std::vector<std::shared_ptr<client::KeyInfo>> records;
  keys::DrawnKeys drawn;
  keys::AnalogValues analog;
  std::vector<std::shared_ptr<FakeAnalog>> analogRecords;
  keys::KeyboardKeyStyle base = keys::KeyboardKeyStyle::fromTheme();
};

// Runs each test once per model; the parameter is false for the sixty percent model and true for
// the TKL one. Expectations in these tests must therefore hold for both, and differences belong in
// the TEST_F cases further down.
class BothModels : public UtilityTest, public ::testing::WithParamInterface<bool> {
 protected:
  // Makes a new utility on every call, so two calls in one test share nothing but the drawn keys,
  // records and analog values passed in.
  KeyboardUtility utility() const {
    return KeyboardUtility(GetParam() ? KeyboardUtilityModel::tkl(tklTheme(), kTklLabels)
                                      : KeyboardUtilityModel::sixtyPercent());
  }
};
INSTANTIATE_TEST_SUITE_P(Models, BothModels, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& model) {
                           // The returned text becomes the end of the test's name. gtest requires
                           // these suffixes to be unique and free of spaces and dashes.
                           return model.param ? "Tkl" : "Sixty";
                         });

TEST_P(BothModels, CaptionsFollowTheLayer) {
  build(12);
  utility().setKeylayoutInfos({}, {}, base, 0, records, drawn, {});
  EXPECT_EQ(key(0).name(), "A");
  EXPECT_EQ(key(11).name(), "L");
  utility().setKeylayoutInfos({}, {}, base, 1, records, drawn, {});
  EXPECT_EQ(key(0).name(), "1 !");
  EXPECT_EQ(key(9).name(), "0 )");
  // Styles and overlays are set only for keys that have an analog value. Both calls above pass an
  // empty list, so the null pointers from build() must still be there.
  EXPECT_EQ(key(3).style, nullptr) << "no analog values: no style";
  EXPECT_EQ(key(3).overlay, nullptr);
}

TEST_P(BothModels, KeysWithoutACaptionAreEmptied) {
  build(3);
  // A drawn key finds its record through its code, not through its place in the drawn list. Code 7
  // with three records has no match, and the caption must become empty rather than the lookup
  // fail.
  key(2).code = 7;  // beyond the records
  // The old caption proves that the name is overwritten with an empty one, not just left alone
  // when the assignment decodes to no key.
  key(1).setName("old");
  static_cast<FakeKeyInfo*>(records[1].get())->layers[0]->value_ = Bytes{0, 3, 0, 0};
  utility().setKeyNames(0, records, drawn);
  EXPECT_EQ(key(0).name(), "A");
  EXPECT_EQ(key(1).name(), "") << "an assignment that no key carries";
  EXPECT_EQ(key(2).name(), "");
}

TEST_P(BothModels, GamepadLayerWithoutConfigurationIsEmpty) {
  build(4);
  for (size_t i = 0; i < 4; ++i) key(i).setName("x");
  int reads = 0;
  // The reads are summed before and after the call and compared, so any made while building the
  // keys do not count.
  for (auto& r : records) reads += static_cast<FakeKeyInfo*>(r.get())->keyDataReads;
  utility().setKeylayoutInfos({}, {}, base, keys::kGamepadLayer, records, drawn, {});
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(key(i).name(), "") << i;
  int after = 0;
  for (auto& r : records) after += static_cast<FakeKeyInfo*>(r.get())->keyDataReads;
  EXPECT_EQ(after, reads) << "no key data is read for the gamepad layer";
}

TEST_P(BothModels, BrokenRecordsLeaveTheirKeyEmpty) {
  // Key 0 has a record that fails when read, key 1 a record with no layers, and key 2 a sound one.
  // The failures must stay with their own key: no exception gets out, and key 2 after them still
  // gets its C.
  build(3);
  static_cast<FakeKeyInfo*>(records[0].get())->failing = true;
  static_cast<FakeKeyInfo*>(records[1].get())->layers.clear();
  ::testing::internal::CaptureStdout();
  EXPECT_NO_THROW(utility().setKeylayoutInfos(analog, {}, base, 0, records, drawn, {}));
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(key(0).name(), "");
  EXPECT_EQ(key(1).name(), "");
  EXPECT_EQ(key(2).name(), "C");
  // With only three keys the search for "key 1" cannot match a longer number such as "key 10".
  EXPECT_NE(out.find("key 1"), std::string::npos) << out;
}

TEST_P(BothModels, AdvancedKeysShowTheirKeyData) {
  // Fifty keys make index 40 valid while leaving 99 out of range, so the binding on key 99 must be
  // passed over without harm to the others.
  build(50);
  using Kind = AdvancedKeyUse::Kind;
  // Key 3 has a binding on each layer, so the layer passed to the call decides between Esc and F5.
  // The quick tap is recorded on key 40 with partner 12, which shows that the lower index gets key
  // data 0, whichever of the two keys holds the binding. The last entry has mode 6 and bytes that
  // match no key, giving an empty caption and the label "Unknown".
  const std::vector<AdvancedKeyUse> uses = {
      use(Kind::DynamicKeystroke, 1, 3, 0, {of(KeyCode::esc), of(KeyCode::tab)}),
      use(Kind::ToggleKey, 4, 3, 1, {of(KeyCode::f5)}),
      use(Kind::ModTap, 2, 9, 0, {of(KeyCode::lCtrl), of(KeyCode::space)}),
      use(Kind::QuickTap, 3, 40, 0, {of(KeyCode::left), of(KeyCode::right)}, 12),
      use(Kind::UltraShot, 5, 99, 0, {of(KeyCode::enter)}),  // no such key
      use(Kind::UltraShot, 6, 20, 0, {{0, {0, 3, 0, 0}}}),
  };
  utility().setKeylayoutInfos(analog, uses, base, 0, records, drawn, {.showAnalogKey = true});
  EXPECT_EQ(key(3).name(), "Esc");
  EXPECT_EQ(key(9).name(), "Space") << "a mod tap shows its key data 1";
  EXPECT_EQ(key(12).name(), "←") << "the lower key index shows key data 0";
  EXPECT_EQ(key(40).name(), "→");
  EXPECT_EQ(key(20).name(), "") << "key data that decodes to nothing";
  ASSERT_NE(key(12).overlay, nullptr);
  EXPECT_EQ(key(12).overlay->label(), "QT");
  EXPECT_EQ(key(40).overlay->label(), "QT");
  EXPECT_EQ(key(9).overlay->label(), "MT");
  EXPECT_EQ(key(3).overlay->label(), "DKS");
  EXPECT_EQ(key(20).overlay->label(), "Unknown");
  // A key without a binding still gets an overlay when it has an analog value; only its label is
  // missing.
  EXPECT_EQ(key(4).overlay->label(), std::nullopt);

  // The same drawn keys are used again, so this also checks that results of the main layer do not
  // linger: key 9 loses both "Space" and its "MT" label.
  utility().setKeylayoutInfos(analog, uses, base, 1, records, drawn, {.showAnalogKey = true});
  EXPECT_EQ(key(3).name(), "F5");
  EXPECT_EQ(key(3).overlay->label(), "TK");
  EXPECT_EQ(key(9).name(), "0 )") << "main-layer bindings change nothing on the Fn layer";
  EXPECT_EQ(key(9).overlay->label(), std::nullopt);
}

TEST_P(BothModels, OverlaysFollowTheirAnalogValue) {
  build(4);
  // The levels are held in thousandths and written with two decimals: 1205 becomes 1.205 and then
  // "1.21", 50 becomes "0.05" and 2000 becomes "2.00". With rt set, the press and release levels
  // join the trigger level, which makes three texts.
  analogRecords[1]->rt = 1;
  analogRecords[1]->trigger = 1205;
  analogRecords[1]->press = 50;
  analogRecords[1]->release = 2000;
  int notified = 0;
  auto subscription = drawn[1]->listen([&](const auto&) { ++notified; }, false);
  utility().setKeylayoutInfos(analog, {}, base, 0, records, drawn, {.showAnalogKey = true});
  // Name, style and overlay all change in the call, yet listeners must hear of it once per key,
  // not once per field.
  EXPECT_EQ(notified, 1);
  ASSERT_NE(key(1).overlay, nullptr);
  auto content = key(1).overlay->content();
  ASSERT_EQ(content.texts.size(), 3u);
  EXPECT_EQ(content.texts[0].text, "1.21");
  EXPECT_EQ(content.texts[0].corner, keys::OverlayText::Corner::TopLeft);
  EXPECT_EQ(content.texts[1].text, "0.05");
  EXPECT_EQ(content.texts[1].corner, keys::OverlayText::Corner::BottomRight);
  EXPECT_EQ(content.texts[2].text, "2.00");
  EXPECT_EQ(content.texts[2].corner, keys::OverlayText::Corner::BottomLeft);
  // A live edit shows in the overlay without a new call.
  analogRecords[1]->trigger = 400;
  // The overlay keeps the AnalogState and reads the levels each time content() is called, instead
  // of storing texts when it is made. That is why 400 shows as "0.40" at once.
  EXPECT_EQ(key(1).overlay->content().texts[0].text, "0.40");
  EXPECT_EQ(key(1).overlay->analog(), analog[1]);
  // An analog value without a record shows nothing.
  analog[1]->set(std::shared_ptr<client::AnalogKeyInfo2>{});
  EXPECT_TRUE(key(1).overlay->content().texts.empty());
  // Without showAnalogKey, no levels.
  utility().setKeylayoutInfos(analog, {}, base, 0, records, drawn, {});
  // The overlay itself is still made, so the key can carry a label or a warning; it just has no
  // levels to write.
  EXPECT_TRUE(key(2).overlay->content().texts.empty());
}

// The levels are written as the language writes decimals, as the page's fields are.
TEST_P(BothModels, OverlaysWriteTheDecimalSeparatorOfTheLanguage) {
  build(4);
  analogRecords[1]->rt = 1;
  analogRecords[1]->trigger = 1205;
  analogRecords[1]->press = 50;
  analogRecords[1]->release = 2000;
  utility().setKeylayoutInfos(analog, {}, base, 0, records, drawn, {.showAnalogKey = true});
  ASSERT_NE(key(1).overlay, nullptr);
  struct Case {
    const char16_t* locale;
    std::vector<std::string> texts;  // trigger, press, release
  };
  const std::vector<std::string> point = {"1.21", "0.05", "2.00"};
  const std::vector<std::string> comma = {"1,21", "0,05", "2,00"};
  // The locale names come with an underscore, with a dash and without a region, and each form must
  // be understood. Only the separator may change, so the rounding of 1205 to 1.21 stays the same
  // in each language.
  for (const Case& c : std::vector<Case>{{u"en", point},
                                         {u"de", comma},
                                         {u"fr", comma},
                                         {u"ru", comma},
                                         {u"pt_PT", comma},
                                         {u"es-ES", comma},
                                         {u"ja", point},
                                         {u"zh_CN", point}}) {
    SCOPED_TRACE(QString::fromUtf16(c.locale).toStdString());
    // The language is an argument of content(), so one overlay can be written in several languages
    // without another setKeylayoutInfos call.
    const auto content = key(1).overlay->content(QStringView(c.locale));
    std::vector<std::string> texts;
    for (const auto& t : content.texts) texts.push_back(t.text);
    EXPECT_EQ(texts, c.texts);
  }
}

TEST_P(BothModels, KeysBeyondTheAnalogValuesKeepTheirStyleAndOverlay) {
  build(4);
  auto own = std::make_shared<keys::KeyboardKeyStyle>();
  key(3).style = own;
  // Cutting the list to three leaves key 3 without an analog value. Its style is compared by
  // pointer, so even an equal copy put in its place would fail the test.
  analog.resize(3);
  utility().setKeylayoutInfos(analog, {}, base, 0, records, drawn, {.showAnalogKey = true});
  EXPECT_EQ(key(3).style, own);
  EXPECT_EQ(key(3).overlay, nullptr);
  EXPECT_NE(key(2).style, nullptr);
  EXPECT_NE(key(2).style, key(1).style) << "each key gets a style object of its own";
}

TEST_P(BothModels, GamepadKeysShowTheirTarget) {
  // Type 2 selects the Xbox table with 24 entries; 0, 1 and 3 select the classic one with 34. The
  // keys are built anew for each type so that no style from the round before is left.
  for (uint8_t type : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{3}}) {
    build(30);
    auto cfg = std::make_shared<FakeGamepadCfg>();
    cfg->type_ = type;
    // In maps_ the index is the gamepad target and the value is the key it is bound to. Targets
    // are applied in rising order, so for key 6 target 13 overwrites target 4. The value 30 is one
    // past the last key, 29, and tests the upper bound.
    cfg->maps_[0] = 5;
    cfg->maps_[4] = 6;
    cfg->maps_[13] = 6;  // a key bound twice shows the later target
    cfg->maps_[2] = 30;  // the number of drawn keys: passed over
    // A leftover overlay from a keyboard layer, which the gamepad layer must remove.
    key(5).overlay = std::make_shared<keys::KeyOverlay>(nullptr, std::nullopt, keys::kWhite, false,
                                                        false, KeyboardUtilityModel{});
    key(7).setName("old");
    ::testing::internal::CaptureStdout();
    utility().setKeylayoutInfos(analog, {}, base, keys::kGamepadLayer, records, drawn,
                                {.gamepadCfg = cfg});
    const std::string out = ::testing::internal::GetCapturedStdout();
    const bool classicPad = type != 2;
    // The log text is matched literally, so a change to its wording in the utility has to be made
    // here too.
    EXPECT_NE(out.find("gamepadCfg.type() " + std::to_string(type) + " isClassicGamepad: " +
                       (classicPad ? "true" : "false")),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(classicPad ? "gamepadLayouts: 34" : "gamepadLayouts: 24"),
              std::string::npos);
    const auto& table = keys::keyTable(classicPad ? keys::KeyTable::ClassicGamepad
                                                  : keys::KeyTable::XboxGamepad);
    EXPECT_EQ(key(5).name(), table[0].key->name());
    EXPECT_EQ(key(5).icon, table[0].key->icon);
    EXPECT_EQ(key(5).overlay, nullptr);
    ASSERT_NE(key(5).style, nullptr);
    EXPECT_EQ(*key(5).style, base);
    EXPECT_EQ(key(6).icon, table[13].key->icon);
    EXPECT_EQ(key(7).name(), "");
    // The name of an unbound key is cleared but its style is not touched, so it is still the null
    // that build() left.
    EXPECT_EQ(key(7).style, nullptr) << "unbound keys keep their style";
  }
}

TEST_P(BothModels, GamepadMappingStopsAtTheFirstMissingTarget) {
  build(10);
  auto cfg = std::make_shared<FakeGamepadCfg>();
  // Three targets only, bound to keys 1, 2 and 3. Target 3 has no entry, so the mapping logs index
  // 3 and ends there. Key 3 belongs to target 2 and is already styled by then, while key 4 is
  // never reached.
  cfg->maps_ = {1, 2, 3};
  ::testing::internal::CaptureStdout();
  utility().setGamepadKey(base, *cfg, drawn);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("gamepadBinding is null for index: 3"), std::string::npos) << out;
  EXPECT_NE(key(3).style, nullptr) << "targets before it stay applied";
  EXPECT_EQ(key(4).style, nullptr);
}

// --- where the models differ

TEST_F(UtilityTest, SixtyPercentHighlightsRapidTriggerAndAdvancedKeys) {
  build(6);
  // Key 1 has rapid trigger, key 2 a binding on the layer shown and key 3 a binding on the other
  // layer, leaving key 0 as the plain case.
  analogRecords[1]->rt = 1;
  const std::vector<AdvancedKeyUse> uses = {
      use(AdvancedKeyUse::Kind::ToggleKey, 4, 2, 0, {of(KeyCode::b)}),
      use(AdvancedKeyUse::Kind::ToggleKey, 4, 3, 1, {of(KeyCode::b)})};
  const KeyboardUtility utility(KeyboardUtilityModel::sixtyPercent());
  utility.setKeylayoutInfos(analog, uses, base, 0, records, drawn, {.showAnalogKey = true});
  const auto highlighted = KeyboardUtility::highlightedStyle(base);
  const auto ordinary = KeyboardUtility::ordinaryStyle(base);
  EXPECT_EQ(*key(1).style, highlighted);
  EXPECT_EQ(*key(2).style, highlighted);
  EXPECT_EQ(*key(3).style, ordinary) << "its binding is on the Fn layer";
  EXPECT_EQ(*key(0).style, ordinary);
  // The expected styles above come from the utility's own helpers, so fixed values are checked as
  // well; otherwise a wrong colour in a helper would go unseen.
  EXPECT_EQ(highlighted.keyColor, keys::Argb(0xFF0080FF));
  EXPECT_EQ(highlighted.selectedTextColor, keys::kWhite);
  EXPECT_EQ(highlighted.border, (keys::BorderSide{keys::Argb(0xFF0080FF), 1.0}));
  EXPECT_EQ(ordinary.hoverBorder, (keys::BorderSide{keys::Argb(0xFFFFAA8E), 2.0}));
  EXPECT_EQ(ordinary.selectedBorder, (keys::BorderSide{keys::Argb(0xFFFF3E00), 2.0}));
  EXPECT_EQ(ordinary.keyColor, base.keyColor);

  // Without showAnalogKey only the advanced key is highlighted.
  utility.setKeylayoutInfos(analog, uses, base, 0, records, drawn, {});
  EXPECT_EQ(*key(1).style, ordinary);
  EXPECT_EQ(*key(2).style, highlighted);

  // Overlay colours: the trigger level is white on a highlighted key, black otherwise; the
  // label white; the rapid-trigger levels cyan.
  utility.setKeylayoutInfos(analog, uses, base, 0, records, drawn, {.showAnalogKey = true});
  const auto rt = key(1).overlay->content();
  ASSERT_EQ(rt.texts.size(), 3u);
  EXPECT_EQ(rt.texts[0].color, keys::kWhite);
  EXPECT_EQ(rt.texts[1].color, keys::Argb(0xFF00FFEE));
  EXPECT_EQ(rt.texts[0].lineHeight, 0.0);
  const auto labelled = key(2).overlay->content();
  // Rapid trigger is off on key 2, so the label directly follows the trigger level. On key 1 the
  // same index 1 holds the press level instead, so positions in texts depend on what the key
  // shows.
  ASSERT_EQ(labelled.texts.size(), 2u);
  EXPECT_EQ(labelled.texts[0].color, keys::kWhite);
  EXPECT_EQ(labelled.texts[1].text, "TK");
  EXPECT_EQ(labelled.texts[1].color, keys::kWhite);
  EXPECT_EQ(labelled.texts[1].fontSize, 12);
  EXPECT_EQ(labelled.texts[1].weight, 800);
  EXPECT_TRUE(labelled.texts[1].rightAligned);
  EXPECT_EQ(key(0).overlay->content().texts[0].color, keys::kBlack);
  // A maximum of 0 raises the warning on the TKL model, as the next test shows, but must not on
  // this one.
  analogRecords[0]->max = 0;
  EXPECT_FALSE(key(0).overlay->content().uncalibratedWarning);
}

TEST_F(UtilityTest, TklCopiesTheStyleAndColoursBySelection) {
  build(6);
  analogRecords[1]->rt = 1;
  analogRecords[4]->max = 0;
  // The binding is on key 2 with partner 5, so key 2 shows key data 0, B, and key 5 shows C.
  const std::vector<AdvancedKeyUse> uses = {
      use(AdvancedKeyUse::Kind::QuickTap, 3, 2, 0, {of(KeyCode::b), of(KeyCode::c)}, 5)};
  const KeyboardUtility utility(KeyboardUtilityModel::tkl(tklTheme(), kTklLabels));
  utility.setKeylayoutInfos(analog, uses, base, 0, records, drawn,
                            {.selectedKeys = {1}, .showAnalogKey = true});
  // The loop includes the rapid-trigger key 1 and the bound keys 2 and 5: this model does not
  // highlight through the style, and selection shows only in the colours of the overlay texts.
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(*key(i).style, base) << "an unchanged copy, key " << i;
  const auto selected = key(1).overlay->content();
  ASSERT_EQ(selected.texts.size(), 3u);
  EXPECT_EQ(selected.texts[0].color, keys::Argb(0xFF222222));
  EXPECT_EQ(selected.texts[1].color, keys::Argb(0xFF444444));
  EXPECT_EQ(selected.texts[0].lineHeight, std::nullopt);
  const auto plain = key(0).overlay->content();
  EXPECT_EQ(plain.texts[0].color, keys::Argb(0xFF111111));
  const auto quickTap = key(5).overlay->content();
  ASSERT_EQ(quickTap.texts.size(), 2u);
  EXPECT_EQ(quickTap.texts[1].text, "QT");
  EXPECT_EQ(quickTap.texts[1].color, keys::Argb(0xFF000003));
  EXPECT_EQ(key(2).name(), "B");
  EXPECT_EQ(key(5).name(), "C");

  // A key whose sensor reports no range warns on every layer, also without analog levels.
  EXPECT_TRUE(key(4).overlay->content().uncalibratedWarning);
  EXPECT_FALSE(key(3).overlay->content().uncalibratedWarning);
  // Another layer and no showAnalogKey: the levels vanish, but the warning for key 4 depends only
  // on its analog record and stays.
  utility.setKeylayoutInfos(analog, uses, base, 1, records, drawn, {});
  EXPECT_TRUE(key(4).overlay->content().uncalibratedWarning);
  EXPECT_TRUE(key(4).overlay->content().texts.empty());
}

TEST_F(UtilityTest, GamepadStylesAreSharedOnTheSixtyPercentAndCopiedOnTheTkl) {
  for (bool tkl : {false, true}) {
    build(10);
    auto cfg = std::make_shared<FakeGamepadCfg>();
    cfg->maps_[0] = 1;
    cfg->maps_[1] = 2;
    const KeyboardUtility utility(tkl ? KeyboardUtilityModel::tkl(tklTheme(), kTklLabels)
                                      : KeyboardUtilityModel::sixtyPercent());
    utility.setGamepadKey(base, *cfg, drawn);
    ASSERT_NE(key(1).style, nullptr);
    // This compares pointers, not contents. On the sixty percent model both keys hold one style
    // object, so changing it in place through one key would change the other too.
    EXPECT_EQ(key(1).style == key(2).style, !tkl);
  }
}

TEST_F(UtilityTest, AdvancedKeyLabels) {
  // Modes 1 to 5 have labels. 0 and 6 sit just outside that range and 255 is the largest value a
  // one-byte mode can hold; all three must fall back to "Unknown".
  const std::pair<int64_t, const char*> labels[] = {{1, "DKS"}, {2, "MT"},      {3, "QT"},
                                                    {4, "TK"},  {5, "US"},      {0, "Unknown"},
                                                    {6, "Unknown"}, {255, "Unknown"}};
  for (const auto& [mode, label] : labels) EXPECT_EQ(keys::advancedKeyLabel(mode), label);
}

}  // namespace
}  // namespace quillon::testing
