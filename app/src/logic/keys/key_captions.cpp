/*
 * Turns key records into captions by way of devKeyData2KeyLayout, and lists the keys of a palette
 * group. Macro names and hidden keys are taken from the shared AppContext at the time of the call,
 * so a list built earlier does not follow later changes.
 */
#include "logic/keys/key_captions.h"

#include "device/app_context.h"
#include "device/shown_name.h"
#include "logic/keys/key_data.h"

namespace quillon::keys {

KeyCaption buildKeyName(client::KeyData* data) {
  if (data == nullptr) return {};
  const KeyRef key = devKeyData2KeyLayout(*data);
  if (!key) return {};
  return {key->name(), key->icon};
}

std::vector<KeyCaption> buildKeyNames(const std::vector<std::shared_ptr<client::KeyData>>& data) {
  std::vector<KeyCaption> captions;
  captions.reserve(data.size());
  // A null or unknown record still adds an empty caption, so positions match the input.
  for (const auto& record : data) captions.push_back(buildKeyName(record.get()));
  return captions;
}

std::vector<KeyRef> paletteKeys(KeyGroup group, bool isClassicGamepad) {
  const auto& context = model::AppContext::instance();
  std::vector<KeyRef> keys;
  if (group == KeyGroup::macro) {
    for (const auto& [number, name] : context.availableMacros) {
      auto macro = std::make_shared<KeyLayout>();
      // Macro 3 gets mode 67, which decodeAssignment turns back into number 3.
      macro->mode = kFirstMacroMode + number;
      macro->setName(model::shownName(name));
      keys.push_back(std::move(macro));
    }
    return keys;
  }
  KeyTable table = KeyTable::Basic;
  switch (group) {
    case KeyGroup::basic: table = KeyTable::Basic; break;
    case KeyGroup::system: table = KeyTable::System; break;
    case KeyGroup::extension: table = KeyTable::Extension; break;
    case KeyGroup::special: table = KeyTable::Special; break;
    case KeyGroup::gamepad:
      table = isClassicGamepad ? KeyTable::ClassicGamepad : KeyTable::XboxGamepad;
      break;
    // Macros have already returned above; the case keeps the switch complete.
    case KeyGroup::macro: break;
  }
  for (const KeyTableRow& row : keyTable(table)) {
    if (!context.hiddenKeys.contains(*row.key->entryId())) keys.push_back(tableRef(*row.key));
  }
  return keys;
}

}  // namespace quillon::keys
