/*
 * Turns key records into drawable keys, all or nothing. fromKeyInfos hands each record to
 * fromRecord, and the first one that is null, incomplete or unreadable ends the whole build with a
 * printed line. toDrawnKeys then gives each finished key an observable of its own.
 */
#include "logic/keys/key_layouts_builder.h"

#include <string>

#include "bridge/diagnostics.h"

namespace quillon::keys {

namespace {

std::shared_ptr<KeyLayout> fromRecord(const client::KeyInfo& record, size_t index) {
  // Read but not required: a record without this value still yields a key, only an invalid one.
  const auto valid = record.valid();
  const auto keyClass = record.keyClass();
  const auto x = record.keySiteX();
  const auto y = record.keySiteY();
  const auto width = record.keyWidth();
  const auto height = record.keyHeight();
  const auto fillet = record.filletAngle();
  // Tests presence, not value, so a key at x = 0 or with a fillet of 0 still passes.
  if (!keyClass || !x || !y || !width || !height || !fillet) return nullptr;
  auto key = std::make_shared<KeyLayout>();
  key->code = static_cast<int64_t>(index);
  key->keyClass = *keyClass;
  key->position = {static_cast<double>(*x), static_cast<double>(*y)};
  key->size = {static_cast<double>(*width), static_cast<double>(*height)};
  key->filletAngle = static_cast<double>(*fillet);
  key->valid = valid.value_or(0) != 0;
  key->mode = 0;
  return key;
}

}  // namespace

std::optional<std::vector<std::shared_ptr<KeyLayout>>> KeyLayoutsBuilder::fromKeyInfos(
    const std::vector<std::shared_ptr<const client::KeyInfo>>& records) {
  std::vector<std::shared_ptr<KeyLayout>> keys;
  keys.reserve(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    std::shared_ptr<KeyLayout> key;
    // A BridgeError from the record's getters is caught here, where the index is known for the
    // message. A null record leaves key empty and fails in the check below.
    try {
      if (records[i]) key = fromRecord(*records[i], i);
    } catch (const client::BridgeError& error) {
      client::printLine("Failed to build key layouts: key " + std::to_string(i) + ": " +
                        error.what());
      return std::nullopt;
    }
    if (!key) {
      client::printLine("Failed to build key layouts: key " + std::to_string(i) +
                        " has no class, position, size or fillet");
      return std::nullopt;
    }
    keys.push_back(std::move(key));
  }
  return keys;
}

DrawnKeys KeyLayoutsBuilder::toDrawnKeys(const std::vector<std::shared_ptr<KeyLayout>>& keys) {
  DrawnKeys drawn;
  drawn.reserve(keys.size());
  for (const auto& key : keys) drawn.push_back(std::make_shared<KeyState>(key));
  return drawn;
}

}  // namespace quillon::keys
