/*
 * Converts between key records, plain KeyAssignment values and keys of the table, and sets
 * captions for a language layout. Reading goes from readKeyData to decodeAssignment, which looks
 * the value up in an index of table entries by mode; writing goes from encodeAssignment into the
 * record. Macro names, caption overrides and hidden keys live in AppContext, so decoding a macro
 * depends on the names it holds at that moment.
 */
#include "logic/keys/key_data.h"

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/diagnostics.h"
#include "logic/keys/key_map_presets.h"
#include "device/app_context.h"
#include "device/shown_name.h"

namespace quillon::keys {

namespace {

struct ModeLen {
  int64_t mode;
  int bytes;
};
// Each row is a mode and how many of its value bytes decodeAssignment compares with a table code;
// bytes beyond that count are ignored.
constexpr ModeLen kModeArgLen[] = {
    {0, 2},  {1, 3},  {2, 4},  {3, 2},  {4, 4},  {5, 2},  {6, 4},  {7, 3},   {8, 4},
    {9, 4},  {10, 4}, {11, 4}, {12, 2}, {13, 4}, {14, 1}, {15, 1}, {31, 1},  {48, 2},
    {59, 2}, {63, 1}, {64, 4}, {128, 1}, {129, 1}, {130, 1}, {240, 4},
};

bool isSpecialMode(int64_t mode) { return mode == 4 || mode == 6 || mode == 9 || mode == kComboMode; }

// The table entries of each mode, in the order basic, system, extension, special; the
// gamepad targets are not indexed (their assignments decode to nothing here).
const std::map<int64_t, std::vector<const KeyLayout*>>& modeIndex() {
  // Built on the first call and kept for the life of the process; the pointers stay good because
  // table entries live as long.
  static const auto* index = [] {
    auto* byMode = new std::map<int64_t, std::vector<const KeyLayout*>>;
    for (KeyTable table :
         {KeyTable::Basic, KeyTable::System, KeyTable::Extension, KeyTable::Special}) {
      for (const KeyTableRow& row : keyTable(table)) (*byMode)[row.key->mode].push_back(row.key);
    }
    return byMode;
  }();
  return *index;
}

std::string macroCaption(int64_t number) {
  for (const auto& [macro, name] : model::AppContext::instance().availableMacros) {
    // The slot's name as the keyboard holds it, drawn and printed as shown.
    if (macro == number) return model::shownName(name);
  }
  // A macro that the context does not list still gets a caption, such as "M3" for number 3.
  return "M" + std::to_string(number);
}

}  // namespace

int modeArgLen(int64_t mode) {
  for (const ModeLen& row : kModeArgLen) {
    if (row.mode == mode) return row.bytes;
  }
  // For an unlisted mode all four bytes must match.
  return 4;
}

KeyRef decodeAssignment(const KeyAssignment& a) {
  int64_t mode = a.mode;
  // The combo marker is tested first, since the two-byte comparison for mode 0 would never look at
  // byte 3.
  if (mode == 0 && a.value[3] == 1) mode = kComboMode;
  // Macros have no table entry, so they are caught before the index lookup; mode 67 is macro 3.
  if (mode >= kFirstMacroMode && mode <= kLastMacroMode) {
    auto macro = std::make_shared<KeyLayout>();
    macro->mode = mode;
    macro->setName(macroCaption(mode - kFirstMacroMode));
    return macro;
  }
  const auto& index = modeIndex();
  auto it = index.find(mode);
  if (it == index.end()) return nullptr;
  // The value bytes of a special key are its slots and not its identity, so the mode alone picks
  // the entry.
  if (isSpecialMode(mode)) return tableRef(*it->second.front());
  const int bytes = modeArgLen(mode);
  int64_t value = 0;
  // Byte 0 is the lowest: mode 0 with bytes 0, 4, 0, 0 uses two bytes and gives 4 << 8 = 1024, the
  // code to find.
  for (int i = 0; i < bytes; ++i) value |= int64_t{a.value[static_cast<size_t>(i)]} << (8 * i);
  for (const KeyLayout* key : it->second) {
    // When entries share a code, the first in index order wins, so basic keys come before system
    // keys.
    if (key->code == value) return tableRef(*key);
  }
  return nullptr;
}

KeyAssignment encodeAssignment(const KeyLayout& key) {
  const bool combo = key.mode == kComboMode;
  KeyAssignment a;
  // Mode 204 exists only in the application, so a combo is written as mode 0 and told apart by
  // byte 3 below.
  a.mode = combo ? 0 : static_cast<uint8_t>(key.mode & 0xFF);
  // A special key's code (64) only tags its table entry: in the value bytes it would be the
  // R-Alt bit of the first slot, which the key would then send. A special key starts with
  // empty slots.
  const bool special = combo || key.mode == 4 || key.mode == 6 || key.mode == 9;
  const auto code = special ? uint64_t{0} : static_cast<uint64_t>(key.code);
  // The reverse of the decoding: code 1024 becomes bytes 0, 4, 0, 0.
  a.value = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8),
             static_cast<uint8_t>(code >> 16),
             combo ? uint8_t{1} : static_cast<uint8_t>(code >> 24)};
  return a;
}

std::optional<KeyAssignment> readKeyData(client::KeyData& data) {
  try {
    const auto mode = data.keyMode();
    const auto value = data.keyVal();
    // The size check must come before the copy below, which takes four bytes whatever the length.
    if (!mode || !value || value->size() < 4) {
      client::printLine("Failed to read key data: the record holds no whole key assignment");
      return std::nullopt;
    }
    KeyAssignment a;
    a.mode = *mode;
    std::copy_n(value->begin(), 4, a.value.begin());
    return a;
  } catch (const client::BridgeError& error) {
    client::printLine(std::string("Failed to read key data: ") + error.what());
    return std::nullopt;
  }
}

KeyRef devKeyData2KeyLayout(client::KeyData& data) {
  const auto assignment = readKeyData(data);
  return assignment ? decodeAssignment(*assignment) : nullptr;
}

bool keyLayout2DevKeyData(const KeyLayout& key, client::KeyData& data) {
  const KeyAssignment a = encodeAssignment(key);
  try {
    // The present value is read first so that its length and any bytes after the fourth survive
    // the write.
    auto value = data.keyVal();
    if (!value || value->size() < 4) {
      client::printLine("Failed to write key data: the record holds no key value");
      return false;
    }
    std::copy(a.value.begin(), a.value.end(), value->begin());
    if (!data.keyMode(a.mode) || !data.keyVal(*value)) {
      client::printLine("Failed to write key data: the record refused the assignment");
      return false;
    }
    return true;
  } catch (const client::BridgeError& error) {
    client::printLine(std::string("Failed to write key data: ") + error.what());
    return false;
  }
}

namespace {

struct Caption {
  KeyCode key;
  std::string_view caption;
};

using enum KeyCode;

// The base captions, applied for every layout before the ISO or JIS ones.
constexpr Caption kAnsiCaptions[] = {
    {num2, "2 @"},      {num3, "3 #"},        {num6, "6 ^"},         {num7, "7 &"},
    {num8, "8 *"},      {num9, "9 ("},        {num0, "0 )"},         {equal, "= +"},
    {leftBracket, "[ {"}, {rightBracket, "] }"}, {noneUSSharp, "# ~"}, {backSlash, "\\ |"},
    {ro, "ro"},         {slash, "/ ?"},       {semicolon, "; :"},    {quote, "' \""},
    {minus, "- _"},     {backQuote, "` ~"},
};
// Only the keys that differ from the ANSI captions need a row here.
constexpr Caption kIsoCaptions[] = {
    {num2, "2 \""}, {num3, "3 £"}, {quote, "' @"}, {backSlash, "# ~"}, {backQuote, "` ¬"},
};
constexpr Caption kJisCaptions[] = {
    {num2, "2 \""},       {num6, "6 &"},         {num7, "7 '"},        {num8, "8 ("},
    {num9, "9 )"},        {num0, "0"},           {equal, "^ ~"},       {leftBracket, "@ `"},
    {rightBracket, "[ {"}, {noneUSSharp, "] }"}, {backSlash, "] }"},   {ro, "\\ _"},
    {yen, "￥ |"},         {slash, "/ ?"},        {semicolon, "; +"},   {quote, ": *"},
    {minus, "- ="},       {backQuote, "EN/JP"},
};

// Table entries have an id, so the optional can be read directly; a drawn key or a copy has none.
uint32_t idOf(KeyCode key) { return *keyEntry(key).entryId(); }

void setCaptions(model::AppContext& context, std::span<const Caption> captions) {
  auto& overrides = context.captionOverrides;
  // Assigning by id replaces an earlier override, which lets a later list win over the ANSI one.
  for (const Caption& c : captions) overrides[idOf(c.key)] = std::string(c.caption);
}

}  // namespace

void setKeyNameByLauyout(int64_t modelCode) {
  setKeyNameByLauyout(modelCode, model::AppContext::instance());
}

void setKeyNameByLauyout(int64_t modelCode, model::AppContext& context) {
  // The ANSI captions and both hidden keys are set first, and the switch then adjusts them, so the
  // order matters: run last, they would undo the ISO and JIS changes.
  setCaptions(context, kAnsiCaptions);
  context.hiddenKeys.insert(idOf(noneUSSharp));
  context.hiddenKeys.insert(idOf(noneUSBkSlash));
  switch (layoutFamilyOf(modelCode)) {
    case LayoutFamily::iso:
      context.hiddenKeys.erase(idOf(noneUSSharp));
      context.hiddenKeys.erase(idOf(noneUSBkSlash));
      setCaptions(context, kIsoCaptions);
      break;
    case LayoutFamily::jis:
      // JIS brings back only this key; noneUSBkSlash stays hidden, whereas ISO shows both.
      context.hiddenKeys.erase(idOf(noneUSSharp));
      setCaptions(context, kJisCaptions);
      break;
    case LayoutFamily::ansi: break;
  }
}

}  // namespace quillon::keys
