// Conversion between key assignments and keys, over plain assignments and hand-made records,
// and the captions of the keyboard's language layouts.
#include <gtest/gtest.h>

#include <string>

#include "keys/records.h"
#include "logic/keys/key_captions.h"
#include "logic/keys/key_data.h"

namespace quillon::testing {
namespace {

using keys::KeyAssignment;
using keys::KeyCode;
using keys::KeyTable;
using keys::keyEntry;

// Checks the conversion between a key and its assignment of one mode and four bytes, then the same
// conversion on device records, and last the captions that a keyboard model gives to the shared
// table entries. Table keys are compared by address, because decoding returns the entry itself and
// not a copy. The caption tests change state held in the application context and the key table, so
// they reset it where a leftover from an earlier model would alter the result.
KeyAssignment assignment(uint8_t mode, std::array<uint8_t, 4> value) { return {mode, value}; }

// Drops the shared pointer and keeps the bare address, which suits comparison with table entries
// or null. A macro key is created by the decode and would be gone on return, so the macro test
// holds the shared pointer instead.
const keys::KeyLayout* decoded(const KeyAssignment& a) { return keys::decodeAssignment(a).get(); }

TEST_F(KeysTest, EncodingExamples) {
  keys::KeyLayout macro5;
  macro5.mode = 69;
  const auto& gamepad7 = *keys::keyTable(KeyTable::XboxGamepad)[7].key;
  // The key is held by reference, so macro5 has to be a named local that outlives the array. In
  // mode 0 the first byte holds modifier bits and the second the usage: A is 0x00, 0x04, and
  // Screen Lock is 0x08 (left Win) with 0x0F (L). The wheel's code 0xFF000000 is written low byte
  // first, which puts 0xFF in the last byte; its table key is code * 256 + mode, too wide for 32
  // bits.
  const struct {
    const keys::KeyLayout& key;
    KeyAssignment expected;
  } cases[] = {
      {keyEntry(KeyCode::a), assignment(0, {0x00, 0x04, 0x00, 0x00})},
      {keyEntry(KeyCode::screenLock), assignment(0, {0x08, 0x0F, 0x00, 0x00})},
      {*keys::findInTable(KeyTable::Extension, int64_t{0xFF000000} * 256 + 2),
       assignment(2, {0x00, 0x00, 0x00, 0xFF})},
      // The special keys start with empty slots: their table code is no modifier.
      {*keys::findInTable(KeyTable::Special, 0x4006), assignment(6, {0, 0, 0, 0})},
      {*keys::findInTable(KeyTable::Special, 0x4004), assignment(4, {0, 0, 0, 0})},
      {*keys::findInTable(KeyTable::Special, 0x4009), assignment(9, {0, 0, 0, 0})},
      {*keys::findInTable(KeyTable::Special, 0x40CC), assignment(0, {0, 0, 0, 0x01})},
      {macro5, assignment(69, {0, 0, 0, 0})},
      {gamepad7, assignment(59, {0x07, 0, 0, 0})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keys::encodeAssignment(c.key), c.expected) << c.key.name();
  }
}

// Led Switch and Led Effect Sw both have mode 63 and code 21, so their encoded bytes are equal and
// decoding can return just one of them. The test pins that one loss and would list any further
// entry that fails to come back.
TEST_F(KeysTest, EveryTableEntryRoundTripsSaveLedEffectSw) {
  std::vector<std::string> others;
  for (KeyTable table : {KeyTable::Basic, KeyTable::System, KeyTable::Extension, KeyTable::Special}) {
    for (const auto& row : keys::keyTable(table)) {
      if (decoded(keys::encodeAssignment(*row.key)) != row.key) others.push_back(row.key->name());
    }
  }
  EXPECT_EQ(others, std::vector<std::string>{"Led Effect Sw"});
  // 21 * 256 + 63 is the table key of Led Effect Sw; its bytes decode to Led Switch.
  EXPECT_EQ(decoded(keys::encodeAssignment(*keys::findInTable(KeyTable::Extension, 21 * 256 + 63))),
            &keyEntry(KeyCode::ledSwitch));
}

// Bytes beyond a mode's length must not influence the result, so several rows carry junk there:
// mode 0 finds A although the third byte is 5. The exception in mode 0 is a last byte of 1, which
// means Combo whatever the first three hold. Mode 59 is one-way: the encoder writes it, but
// decoding yields null.
TEST_F(KeysTest, DecodingReadsOnlyTheBytesOfTheMode) {
  const auto* combo = keys::findInTable(KeyTable::Special, 0x40CC);
  const auto* twoStep = keys::findInTable(KeyTable::Special, 0x4006);
  const struct {
    const char* what;
    KeyAssignment data;
    const keys::KeyLayout* expected;
  } cases[] = {
      {"mode 0 counts two bytes", assignment(0, {0x00, 0x04, 0x05, 0x00}), &keyEntry(KeyCode::a)},
      {"byte 3 = 1 is Combo", assignment(0, {0x12, 0x34, 0x56, 0x01}), combo},
      {"special keys ignore their bytes", assignment(6, {1, 2, 3, 4}), twoStep},
      {"a lone modifier", assignment(0, {0x40, 0, 0, 0}), &keyEntry(KeyCode::rAlt)},
      {"a shortcut", assignment(0, {0x08, 0x0B, 0, 0}), &keyEntry(KeyCode::voiceTyping)},
      {"function code 21", assignment(63, {21, 9, 9, 9}), &keyEntry(KeyCode::ledSwitch)},
      {"mode 3 counts two bytes", assignment(3, {10, 0, 7, 7}), &keyEntry(KeyCode::volumePlus)},
      {"the wheel reads four", assignment(2, {0, 0, 0, 0x01}),
       keys::findInTable(KeyTable::Extension, int64_t{0x01000000} * 256 + 2)},
      {"Fn Layer", assignment(128, {1, 0, 0, 0}), &keyEntry(KeyCode::fnLayer)},
      {"Main Layer", assignment(129, {0, 5, 5, 5}), &keyEntry(KeyCode::mainLayer)},
      {"the empty key", assignment(0, {0, 0, 0, 0}), &keyEntry(KeyCode::empty)},
      {"an unassigned usage", assignment(0, {0, 0x03, 0, 0}), nullptr},
      {"an unknown function", assignment(63, {3, 0, 0, 0}), nullptr},
      {"mode 1 has no keys", assignment(1, {0, 4, 0, 0}), nullptr},
      {"mode 5 has no keys", assignment(5, {0, 0, 0, 0}), nullptr},
      {"gamepad targets are not decoded", assignment(59, {7, 0, 0, 0}), nullptr},
      {"mode 200", assignment(200, {0, 0, 0, 0}), nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(decoded(c.data), c.expected) << c.what;
}

TEST_F(KeysTest, MacroKeysAreNewKeysNamedAfterTheirMacro) {
  // Id 5 is listed twice to show that the first match gives the name. Mode 69 is macro 69 - 64 =
  // 5, hence "Burst".
  model::AppContext::instance().availableMacros = {{2, "Reload"}, {5, "Burst"}, {5, "Later"}};
  const auto a = keys::decodeAssignment(assignment(69, {1, 2, 3, 4}));
  const auto b = keys::decodeAssignment(assignment(69, {0, 0, 0, 0}));
  ASSERT_TRUE(a && b);
  // Two decodes of the same macro give separate objects, unlike table keys, so their addresses
  // cannot serve as identity.
  EXPECT_NE(a.get(), b.get());
  EXPECT_FALSE(a->isTableEntry());
  EXPECT_EQ(a->name(), "Burst");
  EXPECT_EQ(a->mode, 69);
  EXPECT_EQ(a->code, 0);
  EXPECT_EQ(a->size, (keys::KeyPoint{56, 56}));
  // Neither macro 0 nor macro 63 is in the list, so the name falls back to "M" and the number: 127
  // - 64 = 63.
  EXPECT_EQ(keys::decodeAssignment(assignment(64, {}))->name(), "M0");
  EXPECT_EQ(keys::decodeAssignment(assignment(127, {}))->name(), "M63");
}

// Modes such as 200, which decode to no key, still report a length of four rather than an error.
TEST_F(KeysTest, ModeTable) {
  const std::pair<int64_t, int> rows[] = {{0, 2},  {1, 3},  {2, 4},   {3, 2},   {14, 1},
                                          {31, 1}, {48, 2}, {59, 2},  {63, 1},  {64, 4},
                                          {128, 1}, {130, 1}, {240, 4}, {65, 4}, {200, 4}};
  for (const auto& [mode, bytes] : rows) EXPECT_EQ(keys::modeArgLen(mode), bytes) << mode;
}

TEST_F(KeysTest, RecordsConvertBothWays) {
  // The fifth byte is a marker beyond the four that an assignment covers; it has to survive each
  // write.
  auto data = FakeKeyData::of(0, {0, 0, 0, 0, 0xEE});
  ASSERT_TRUE(keys::keyLayout2DevKeyData(*keys::findInTable(KeyTable::Special, 0x40CC), *data));
  EXPECT_EQ(data->mode_, 0);
  EXPECT_EQ(data->value_, (Bytes{0, 0, 0, 1, 0xEE})) << "bytes after the four are kept";
  EXPECT_EQ(keys::devKeyData2KeyLayout(*data).get(), keys::findInTable(KeyTable::Special, 0x40CC));

  // Writing over the Combo record must also clear its fourth byte from 1 to 0, or the old value
  // would leak into the new key.
  ASSERT_TRUE(keys::keyLayout2DevKeyData(keyEntry(KeyCode::ledSwitch), *data));
  EXPECT_EQ(data->mode_, 63);
  EXPECT_EQ(data->value_, (Bytes{21, 0, 0, 0, 0xEE}));
}

// A record lacking its mode, its value or one of the four bytes converts in neither direction:
// reading gives null, writing gives false, and a message goes to standard output.
TEST_F(KeysTest, IncompleteRecordsConvertToNothing) {
  const struct {
    const char* what;
    std::shared_ptr<FakeKeyData> data;
  } cases[] = {
      {"no mode", std::make_shared<FakeKeyData>(std::nullopt, Bytes{0, 4, 0, 0})},
      {"no value", std::make_shared<FakeKeyData>(uint8_t{6}, std::nullopt)},
      {"a short value", std::make_shared<FakeKeyData>(uint8_t{0}, Bytes{0, 4, 0})},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(keys::devKeyData2KeyLayout(*c.data), nullptr) << c.what;
    EXPECT_FALSE(keys::keyLayout2DevKeyData(keyEntry(KeyCode::a), *c.data)) << c.what;
    // Fetching the captured text also ends the capture, which has to happen before the next round
    // starts a new one.
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Failed to"), std::string::npos)
        << c.what;
  }
  auto failing = FakeKeyData::of(0, {0, 4, 0, 0});
  // Here the record's contents are complete but access to it fails, so the message differs from
  // the one for incomplete records. The caption builder turns the same failure into an empty
  // caption.
  failing->failing = true;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(keys::devKeyData2KeyLayout(*failing), nullptr);
  EXPECT_FALSE(keys::keyLayout2DevKeyData(keyEntry(KeyCode::a), *failing));
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("not initialised"), std::string::npos);
  EXPECT_EQ(keys::buildKeyName(failing.get()), keys::KeyCaption{});
}

TEST_F(KeysTest, KeyNamesOfRecords) {
  auto a = FakeKeyData::of(0, {0, 4, 0, 0});
  auto unknown = FakeKeyData::of(0, {0, 3, 0, 0});
  auto henkan = FakeKeyData::of(0, {0, 0x8A, 0, 0});
  // The result keeps one caption per record in the same position, so an unknown assignment or a
  // null record yields an empty caption instead of being left out.
  const auto names = keys::buildKeyNames({a, unknown, nullptr, henkan});
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], (keys::KeyCaption{"A", std::nullopt}));
  EXPECT_EQ(names[1], keys::KeyCaption{});
  EXPECT_EQ(names[2], keys::KeyCaption{});
  EXPECT_EQ(names[3].name, "変換");
  ASSERT_TRUE(names[3].icon.has_value());
  EXPECT_EQ(names[3].icon->source, "sync");
}

// --- language layouts

std::string caption(KeyCode key) { return keyEntry(key).name(); }
// Hidden keys are kept by entry id, so this works for table entries; a key without an id would
// make the dereference invalid.
bool hidden(KeyCode key) {
  return model::AppContext::instance().hiddenKeys.contains(*keyEntry(key).entryId());
}

TEST_F(KeysTest, InitialCaptionsShowBothIsoKeys) {
  EXPECT_FALSE(hidden(KeyCode::noneUSSharp));
  EXPECT_FALSE(hidden(KeyCode::noneUSBkSlash));
  EXPECT_EQ(caption(KeyCode::ro), "ろ/Ro");
  EXPECT_EQ(caption(KeyCode::yen), "￥");
}

// The families differ in captions and in which of the two extra ISO keys are hidden: ANSI hides
// both, ISO shows both, and JIS hides just the one beside the left Shift. Model codes 0 and -1 sit
// in the first family because unknown models get the ANSI captions.
TEST_F(KeysTest, LayoutCaptionsPerModelFamily) {
  struct Family {
    std::vector<int64_t> modelCodes;
    bool sharpHidden, backslashHidden;
    std::vector<std::pair<KeyCode, std::string>> captions;
  };
  const std::vector<std::pair<KeyCode, std::string>> ansi = {
      {KeyCode::num2, "2 @"},        {KeyCode::num3, "3 #"},     {KeyCode::num6, "6 ^"},
      {KeyCode::num0, "0 )"},        {KeyCode::equal, "= +"},    {KeyCode::leftBracket, "[ {"},
      {KeyCode::noneUSSharp, "# ~"}, {KeyCode::backSlash, "\\ |"}, {KeyCode::ro, "ro"},
      {KeyCode::quote, "' \""},      {KeyCode::backQuote, "` ~"}, {KeyCode::yen, "￥"}};
  const std::vector<Family> families = {
      {{7, 24, 25, 29, 32, 0, -1}, true, true, ansi},
      {{8, 26, 30, 33},
       false,
       false,
       {{KeyCode::num2, "2 \""}, {KeyCode::num3, "3 £"}, {KeyCode::quote, "' @"},
        {KeyCode::backSlash, "# ~"}, {KeyCode::num6, "6 ^"}, {KeyCode::ro, "ro"},
        {KeyCode::backQuote, "` ¬"}}},
      {{9, 27, 31, 34},
       false,
       true,
       {{KeyCode::num2, "2 \""}, {KeyCode::num3, "3 #"}, {KeyCode::num6, "6 &"},
        {KeyCode::num7, "7 '"}, {KeyCode::num8, "8 ("}, {KeyCode::num9, "9 )"},
        {KeyCode::num0, "0"}, {KeyCode::equal, "^ ~"}, {KeyCode::leftBracket, "@ `"},
        {KeyCode::rightBracket, "[ {"}, {KeyCode::noneUSSharp, "] }"},
        {KeyCode::backSlash, "] }"}, {KeyCode::ro, "\\ _"}, {KeyCode::yen, "￥ |"},
        {KeyCode::slash, "/ ?"}, {KeyCode::semicolon, "; +"}, {KeyCode::quote, ": *"},
        {KeyCode::minus, "- ="}, {KeyCode::backQuote, "EN/JP"}}},
  };
  for (const Family& family : families) {
    for (int64_t modelCode : family.modelCodes) {
      // Captions are written into the shared entries and not every family sets every key, so
      // without the reset a JIS caption on the yen key would survive into a later model.
      model::AppContext::instance().reset();
      keys::setKeyNameByLauyout(modelCode);
      EXPECT_EQ(hidden(KeyCode::noneUSSharp), family.sharpHidden) << modelCode;
      EXPECT_EQ(hidden(KeyCode::noneUSBkSlash), family.backslashHidden) << modelCode;
      for (const auto& [key, text] : family.captions) {
        EXPECT_EQ(caption(key), text) << "model " << modelCode << ", key " << static_cast<int>(key);
      }
    }
  }
}

TEST_F(KeysTest, LayoutCaptionsFollowTheLatestCall) {
  // No reset stands between these calls on purpose: the ANSI call for 24 has to undo the ISO
  // captions and hidden flags by itself.
  keys::setKeyNameByLauyout(26);
  EXPECT_EQ(caption(KeyCode::backSlash), "# ~");
  EXPECT_FALSE(hidden(KeyCode::noneUSBkSlash));
  keys::setKeyNameByLauyout(24);
  EXPECT_EQ(caption(KeyCode::backSlash), "\\ |");
  EXPECT_EQ(caption(KeyCode::num2), "2 @");
  EXPECT_TRUE(hidden(KeyCode::noneUSSharp));
  EXPECT_TRUE(hidden(KeyCode::noneUSBkSlash));

  keys::setKeyNameByLauyout(9);
  keys::setKeyNameByLauyout(7);
  EXPECT_EQ(caption(KeyCode::yen), "￥ |") << "the ANSI step leaves the yen key as JIS set it";
  EXPECT_EQ(caption(KeyCode::num6), "6 ^");

  // The change shows through every holder of the entry: decoding gives the entry itself.
  EXPECT_EQ(keys::devKeyData2KeyLayout(*FakeKeyData::of(0, {0, 0x89, 0, 0}))->name(), "￥ |");
  // The reset brings the captions back too, not just the context's own fields.
  model::AppContext::instance().reset();
  EXPECT_EQ(caption(KeyCode::yen), "￥");
}

}  // namespace
}  // namespace quillon::testing
