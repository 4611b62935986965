// The captions of drawn keys and the contents of the key palette, shared by the key-editing
// pages of both models.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core_lib_generated.h"
#include "logic/keys/key_layout.h"

namespace quillon::keys {

// What a drawn key shows for one assignment.
struct KeyCaption {
  std::string name;
  std::optional<KeyIcon> icon;
  friend bool operator==(const KeyCaption&, const KeyCaption&) = default;
};

// buildKeyName: the caption and icon of the key that the record stands for; the empty caption
// and no icon when none does (or the record cannot be read, or there is no record).
KeyCaption buildKeyName(client::KeyData* data);
// buildKeyNames: buildKeyName of every record, in order.
std::vector<KeyCaption> buildKeyNames(const std::vector<std::shared_ptr<client::KeyData>>& data);

// The palette's groups, in the order it shows them.
enum class KeyGroup : uint8_t { basic, system, extension, macro, special, gamepad };

// The keys of one palette group in table order: the table entries that the palette does not
// hide (AppContext::hiddenKeys), the gamepad targets of the classic or the Xbox pad, or one new
// key per available macro (AppContext::availableMacros). Each table key is the entry itself.
std::vector<KeyRef> paletteKeys(KeyGroup group, bool isClassicGamepad);

// The gamepad configuration's type 2 is the Xbox pad; every other type, and no configuration,
// the classic pad.
inline bool isClassicGamepadType(std::optional<uint8_t> type) { return type != uint8_t{2}; }

}  // namespace quillon::keys
