/*
 * Carries out the key-map page's changes: a key dropped on a key, a preset previewed or applied, a
 * gamepad input bound or freed. A key change first edits the record in memory and the drawn
 * caption, then writeKey sends the record and puts both back if the keyboard refuses. The outcomes
 * of all writes of one change are collected and handed to commit once, refused ones included, so
 * that a failure prevents saving. Gamepad changes are made on a copy that replaces the held
 * configuration once taken. The coroutines hold `self`, which keeps the handler alive while they
 * wait.
 */
#include "logic/keymap/keymap_handler.h"

#include <cstdio>
#include <sstream>

#include "bridge/diagnostics.h"
#include "device/advanced_keys.h"
#include "logic/keys/key_data.h"

namespace quillon::keymap {

using client::Future;
using keys::DrawnKeys;
using keys::KeyRef;

namespace {

// Null for an index outside the list, a missing entry or an entry without a key. The pointer does
// not own the key; it is good while the list's entry keeps it.
keys::KeyLayout* drawnKey(const DrawnKeys& keys, int64_t index) {
  if (index < 0 || static_cast<size_t>(index) >= keys.size()) return nullptr;
  const auto& entry = keys[static_cast<size_t>(index)];
  if (!entry || !entry->value() || !*entry->value()) return nullptr;
  return entry->value()->get();
}

// drawnKey's answer also proves that the index is in range and the entry is there.
void notifyKey(const DrawnKeys& keys, int64_t index) {
  if (drawnKey(keys, index) != nullptr) keys[static_cast<size_t>(index)]->notify();
}

// Sets the mode and the first four value bytes and keeps what follows them: a value {1, 2, 3, 4,
// 5, 6} given {9, 8, 7, 6} becomes {9, 8, 7, 6, 5, 6}. A shorter or absent value is widened to
// four bytes first.
void writeAssignment(client::KeyData& data, const keys::KeyAssignment& a) {
  data.keyMode(a.mode);
  auto bytes = data.keyVal().value_or(std::vector<uint8_t>{});
  if (bytes.size() < 4) bytes.resize(4);
  for (size_t i = 0; i < 4; ++i) bytes[i] = a.value[i];
  data.keyVal(bytes);
}

}  // namespace

// Null for a missing record, a layer other than 0 or 1, or a failed read. Callers edit the result
// and then send the record, so they count on it being a view into the record, not a copy.
std::shared_ptr<client::KeyData> keyDataOf(const std::shared_ptr<client::KeyInfo>& record,
                                           int64_t layer) {
  if (!record || layer < 0 || layer > 1) return nullptr;
  try {
    return record->keyData(static_cast<uint32_t>(layer));
  } catch (const std::exception& e) {
    client::Line() << "Failed to read key data: " << e.what();
    return nullptr;
  }
}

// The coroutines call shared_from_this, which throws unless a shared_ptr owns the object; creating
// handlers here ensures that one does.
std::shared_ptr<KeymapHandler> KeymapHandler::create(std::shared_ptr<KeymapDevice> device,
                                                     std::shared_ptr<KeymapData> data,
                                                     std::shared_ptr<client::GamePadCfg> gamepadCfg,
                                                     KeymapOptions options) {
  return std::shared_ptr<KeymapHandler>(
      new KeymapHandler(std::move(device), std::move(data), std::move(gamepadCfg), options));
}

// A null `data` becomes an empty KeymapData, so the methods use _data without testing it. A null
// gamepad configuration is allowed and is read on first need.
KeymapHandler::KeymapHandler(std::shared_ptr<KeymapDevice> device, std::shared_ptr<KeymapData> data,
                             std::shared_ptr<client::GamePadCfg> gamepadCfg, KeymapOptions options)
    : _device(std::move(device)),
      _data(data ? std::move(data) : std::make_shared<KeymapData>()),
      _gamepad(std::move(gamepadCfg)),
      _options(options) {}

Future<bool> KeymapHandler::commit(std::vector<model::WriteOutcome> writes) {
  auto self = shared_from_this();
  model::ChangeWrites change;
  change.reserve(writes.size());
  // The writes are already answered by now; they are wrapped as finished futures because the
  // device's commit takes futures.
  for (auto& w : writes) change.push_back(Future<model::WriteOutcome>::ready(std::move(w)));
  std::string failure;
  try {
    auto committed = _device->commit(std::move(change));
    failure = co_await committed;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) client::Line() << failure;
  // Called after success too, with an empty text, so the listener can clear an earlier failure.
  if (onCommitted) onCommitted(failure);
  co_return failure.empty();
}

void KeymapHandler::showCaption(int64_t index, int64_t layer, const DrawnKeys& keys,
                                bool notify) const {
  auto* key = drawnKey(keys, index);
  if (key == nullptr || index >= static_cast<int64_t>(_data->records.size())) return;
  auto data = keyDataOf(_data->records[static_cast<size_t>(index)], layer);
  const auto caption = keys::buildKeyName(data.get());
  key->setName(caption.name);
  key->icon = caption.icon;
  if (notify) notifyKey(keys, index);
}

// Sends record `index` as it stands in memory and answers whether the keyboard took it; a throw
// becomes a failure text instead of leaving the coroutine. `before` is the assignment on `layer`
// from before the edit, if the caller has one. `keys` comes by value because the coroutine may
// still need the list after the caller has gone on.
Future<model::WriteOutcome> KeymapHandler::writeKey(int64_t index,
                                                    std::optional<keys::KeyAssignment> before,
                                                    int64_t layer, DrawnKeys keys) {
  auto self = shared_from_this();
  model::WriteOutcome outcome;
  if (index < 0 || static_cast<size_t>(index) >= _data->records.size()) {
    outcome.failure = "Failed to write key record " + std::to_string(index);
    co_return outcome;
  }
  auto record = _data->records[static_cast<size_t>(index)];
  try {
    // The clone keeps later edits of the record out of a write that is under way.
    auto written = _device->setKeyInfo(index, record->deepClone());
    const auto answer = co_await written;
    outcome.taken = answer.taken();
    outcome.failure = answer.failure;
  } catch (const std::exception& e) {
    outcome.failure = "Failed to write key record " + std::to_string(index) + ": " + e.what();
  }
  if (outcome.taken) co_return outcome;
  // The keyboard kept its own record: show that, not the refused change.
  if (before) {
    // Put back before the read below, so that the old assignment stands even if that read fails.
    auto data = keyDataOf(record, layer);
    if (data) writeAssignment(*data, *before);
  }
  std::shared_ptr<client::KeyInfo> fresh;
  try {
    auto read = _device->readKeyInfo(index);
    fresh = co_await read;
  } catch (const std::exception& e) {
    client::Line() << "Key read of " << index << " failed: " << e.what();
  }
  if (fresh) {
    // A write sends the whole record, so both layers are brought in line with the keyboard.
    // Copying mode and value into the existing record, instead of replacing it, keeps pointers
    // held elsewhere valid.
    for (int64_t l = 0; l <= 1; ++l) {
      auto mine = keyDataOf(record, l);
      auto theirs = keyDataOf(fresh, l);
      if (!mine || !theirs) continue;
      if (auto a = keys::readKeyData(*theirs)) writeAssignment(*mine, *a);
    }
  }
  showCaption(index, layer, keys, true);
  co_return outcome;
}

// Expects the record to be changed already. A refused write goes to commit as well, which reports
// its text and answers false.
Future<bool> KeymapHandler::commitKey(int64_t index, DrawnKeys keys, int64_t layer) {
  auto self = shared_from_this();
  auto written = writeKey(index, std::nullopt, layer, keys);
  auto outcome = co_await written;
  auto committed = commit({std::move(outcome)});
  co_return co_await committed;
}

// Null when the model code cannot be read; callers then leave the keys alone.
Future<std::shared_ptr<const keys::PresetMap>> KeymapHandler::presetMap(keys::KeyRemapPresets preset,
                                                                        bool log) {
  auto self = shared_from_this();
  auto read = _device->modelCode();
  const auto code = co_await read;
  if (!code) co_return nullptr;
  const int64_t pid = _device->productId();
  auto map = keys::KeyMapPresets::getPresetMap(pid, *code, preset);
  if (log) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(pid));
    client::Line() << "pid = " << hex << ", modelCode = " << *code
                   << ", preset = " << static_cast<int>(preset);
    std::string entry;
    if (map) {
      // Only entry 46 is logged, as a sample of the map; the text stays empty when the map lacks
      // it.
      const auto it = map->find(46);
      if (it != map->end() && it->second != nullptr) entry = it->second->name();
    }
    client::Line() << "Preset map: " << entry;
  }
  co_return map;
}

// Takes the advanced key off `target` on `layer`, frees its slot and writes the other keys it had
// held. No value means that no binding was found; an empty list means that one was removed but
// nothing had to be written here. Callers need the difference to know whether the bindings
// changed.
Future<std::optional<std::vector<model::WriteOutcome>>> KeymapHandler::removeAdvancedKeyBinding(
    int64_t target, int64_t layer, DrawnKeys keys, std::set<int64_t> writtenLater) {
  auto self = shared_from_this();
  auto& inUse = _data->inUse;
  auto found = inUse.end();
  for (auto it = inUse.begin(); it != inUse.end(); ++it) {
    // Only the advanced key of the layer being assigned gives way, never one of another layer.
    if (it->use.layer != layer) continue;
    // A pair key counts for a quick tap alone; for other kinds only the main key is compared.
    const bool quickTap = it->use.kind == keys::AdvancedKeyUse::Kind::QuickTap;
    if (it->use.keyIndex == target || (quickTap && it->use.pairKeyIndex == target)) {
      found = it;
      break;
    }
  }
  if (found == inUse.end()) co_return std::nullopt;
  // Copied because erasing destroys the element, while the slot, the use and the keys are still
  // needed below.
  const BindingInUse binding = *found;
  // The list and the free slots change together before the first co_await, so another call running
  // during the wait does not find the same binding again.
  inUse.erase(found);
  _data->freeSlots[binding.slot] = binding.use.binding;
  // Without a model code no default map is known: the keys get what the binding saved.
  auto codeRead = _device->modelCode();
  const auto code = co_await codeRead;
  const advanced_keys::RestoreSource source{_device->productId(), code.value_or(0)};
  const auto changed = restoreBindingKeys(binding, _data->records, source);
  std::vector<model::WriteOutcome> writes;
  for (const int64_t index : changed) {
    // The target is written by the caller with its new assignment. For a quick tap on keys 10 and
    // 11 and a drop on 10, key 10 is skipped and 11 is written here; if 11 is in `writtenLater`,
    // nothing is written and the list stays empty.
    if (index == target || writtenLater.contains(index)) continue;
    auto written = writeKey(index, std::nullopt, layer, keys);
    writes.push_back(co_await written);
    // Stopping at the first refusal means that a refused write can only be the last one, so
    // callers need to look at back() alone.
    if (!writes.back().taken) break;
  }
  co_return writes;
}

// Gamepad keys go to the gamepad layer and other keys to the main or Fn layer; a mismatch ends
// without a change. `onDone` reports that bindings may look different now, and on the key layers
// it runs only when an advanced key gave way.
Future<void> KeymapHandler::handleKeyDrop(int64_t target, int64_t layer, KeyRef dropped,
                                          DrawnKeys keys, std::function<void()> onDone) {
  auto self = shared_from_this();
  try {
    if (!dropped) co_return;
    const bool gamepadKey = dropped->mode == keys::kGamepadTargetMode;
    if (layer == keys::kGamepadLayer) {
      if (!gamepadKey) co_return;
      auto bound = bindGamepad(dropped, target);
      co_await bound;
      if (onDone) onDone();
      co_return;
    }
    if ((layer != keys::kMainLayer && layer != keys::kFnLayer) || gamepadKey) co_return;
    if (target < 0 || static_cast<size_t>(target) >= _data->records.size()) co_return;
    auto record = _data->records[static_cast<size_t>(target)];
    auto data = keyDataOf(record, layer);
    if (!data) co_return;
    // The binding's other keys, then the key itself: one change, committed once.
    auto removal = removeAdvancedKeyBinding(target, layer, keys);
    const auto removed = co_await removal;
    std::vector<model::WriteOutcome> writes = removed.value_or(std::vector<model::WriteOutcome>{});
    const bool refused = !writes.empty() && !writes.back().taken;
    if (removed && !refused && onDone) onDone();
    if (!refused) {
      client::Line() << "Binding key " << dropped->name() << " to keyId " << target << " on layer "
                     << layer;
      // Read after the removal and before the conversion overwrites it, so a refusal falls back to
      // the restored assignment, not to the removed advanced key.
      const auto before = keys::readKeyData(*data);
      if (keys::keyLayout2DevKeyData(*dropped, *data)) {
        // The new caption shows before the keyboard has answered; writeKey puts the old one back
        // on a refusal.
        showCaption(target, layer, keys, true);
        auto written = writeKey(target, before, layer, keys);
        writes.push_back(co_await written);
      }
    }
    // Nothing was sent, so there is nothing to save. After a refusal the list is not empty, and
    // commit runs to report it.
    if (writes.empty()) co_return;
    auto committed = commit(std::move(writes));
    co_await committed;
  } catch (const std::exception& e) {
    client::Line() << "Error in key drop: " << e.what();
  }
}

// Reads the configuration once and keeps it. True promises that the configuration and its maps are
// there, which is why the callers dereference both without a test.
Future<bool> KeymapHandler::ensureGamepadCfg() {
  auto self = shared_from_this();
  if (!_gamepad) {
    auto read = _device->getGamepadCfg();
    _gamepad = co_await read;
  }
  if (!_gamepad) {
    client::Line() << "Failed to get gamepad configuration";
    co_return false;
  }
  if (!_gamepad->maps()) {
    client::Line() << "Failed to get gamepad configuration maps";
    co_return false;
  }
  co_return true;
}

Future<void> KeymapHandler::bindGamepad(KeyRef dropped, int64_t target) {
  auto self = shared_from_this();
  try {
    auto ready = ensureGamepadCfg();
    const bool ok = co_await ready;
    if (!ok) co_return;
    const auto maps = *_gamepad->maps();
    // In the maps the index is the gamepad input and the byte is the keyboard key bound to it,
    // with 255 for none. A target must therefore stay below 255.
    if (target < 0 || target >= 255 || dropped->code < 0 ||
        static_cast<size_t>(dropped->code) >= maps.size()) {
      client::Line() << "Error in gamepad key binding: no gamepad input " << dropped->code
                     << " for key " << target;
      co_return;
    }
    // Edited on a copy: the handler keeps its configuration until the keyboard took the new one.
    auto next = _gamepad->deepClone();
    // Frees the inputs that had this key, so that it drives a single one. Binding key 9 to input 0
    // in {4, 9, 255} gives {9, 255, 255}; key 4 loses its input because the byte is overwritten.
    for (size_t i = 0; i < maps.size(); ++i) {
      if (maps[i] == target) next->map(i, uint8_t{255});
    }
    next->map(static_cast<uint64_t>(dropped->code), static_cast<uint8_t>(target));
    auto written = writeGamepad(std::move(next));
    if (co_await written) {
      client::Line() << "Gamepad key " << dropped->name() << " bound to keyboard key " << target;
    }
  } catch (const std::exception& e) {
    client::Line() << "Error in gamepad key binding: " << e.what();
  }
}

// Sends a clone of `next` and commits whatever the outcome, so a refusal is reported as well. The
// answer is true only when the configuration was both taken and saved.
Future<bool> KeymapHandler::writeGamepad(std::shared_ptr<client::GamePadCfg> next) {
  auto self = shared_from_this();
  model::WriteOutcome outcome;
  std::shared_ptr<client::GamePadCfg> echoed;
  try {
    auto written = _device->setGamepadCfg(next->deepClone());
    const auto answer = co_await written;
    outcome.taken = answer.taken();
    outcome.failure = answer.failure;
    echoed = answer.echoed;
  } catch (const std::exception& e) {
    outcome.failure = std::string("Failed to write the gamepad configuration: ") + e.what();
  }
  // The option picks between the keyboard's echo and what was sent. After a refusal the held
  // configuration stays as it was.
  if (outcome.taken) _gamepad = _options.adoptEchoedGamepadCfg ? echoed : next;
  auto committed = commit({std::move(outcome)});
  co_return co_await committed;
}

bool KeymapHandler::isKeyBoundToGamepad(int64_t key) const {
  if (!_gamepad) return false;
  std::optional<std::vector<uint8_t>> maps;
  try {
    maps = _gamepad->maps();
  } catch (const std::exception&) {
  }
  if (!maps) {
    client::Line() << "Failed to get gamepad configuration maps";
    return false;
  }
  for (const uint8_t m : *maps) {
    if (m == key) return true;
  }
  return false;
}

// Frees each input bound to `key`, and writes once after the loop however many there were.
Future<void> KeymapHandler::removeGamepadKeyBinding(int64_t key) {
  auto self = shared_from_this();
  try {
    auto ready = ensureGamepadCfg();
    const bool ok = co_await ready;
    if (!ok) co_return;
    const auto maps = *_gamepad->maps();
    auto next = _gamepad->deepClone();
    bool any = false;
    for (size_t i = 0; i < maps.size(); ++i) {
      if (maps[i] != key) continue;
      next->map(i, uint8_t{255});
      any = true;
      client::Line() << "Removed gamepad key binding: gamepadIndex=" << i
                     << " was bound to keyId=" << key;
    }
    // Without a match the copy equals the held configuration, so neither a write nor a commit is
    // made.
    if (!any) {
      client::Line() << "No gamepad key binding found for keyboard key " << key;
      co_return;
    }
    auto written = writeGamepad(std::move(next));
    if (co_await written) client::Line() << "Gamepad key binding removed from keyboard key " << key;
  } catch (const std::exception& e) {
    client::Line() << "Error removing gamepad key binding: " << e.what();
  }
}

// Changes the drawn keys alone; the records stay untouched and nothing is sent. The answer holds
// what each key showed before, and the caller must pass it to removePresetHover to end the
// preview.
Future<std::vector<PreviewRecord>> KeymapHandler::handlePresetHover(keys::KeyRemapPresets preset,
                                                                    int64_t layer, DrawnKeys keys) {
  auto self = shared_from_this();
  std::vector<PreviewRecord> out;
  if (layer != keys::kMainLayer && layer != keys::kFnLayer) co_return out;
  if (keys.empty() || _data->records.empty()) co_return out;
  auto read = presetMap(preset, _options.logPresetMap);
  auto map = co_await read;
  if (!map) co_return out;
  for (const auto& change : keys::presetChanges(*map, layer, _data->records)) {
    auto* key = drawnKey(keys, change.index);
    if (key == nullptr || change.key == nullptr) continue;
    // Saved before the lines below overwrite the name and icon.
    out.push_back({change.index, key->name(), key->icon});
    key->hovered = true;
    key->setName(change.key->name());
    key->icon = change.key->icon;
    notifyKey(keys, change.index);
  }
  co_return out;
}

void KeymapHandler::removePresetHover(const std::vector<PreviewRecord>& records,
                                      const DrawnKeys& keys) {
  for (const auto& r : records) {
    auto* key = drawnKey(keys, r.index);
    if (key == nullptr) continue;
    key->hovered = false;
    key->setName(r.caption);
    key->icon = r.icon;
    notifyKey(keys, r.index);
  }
}

// Writes the preset's keys one after the other and commits them together at the end. Without a
// model code, drawn keys or records it changes nothing.
Future<void> KeymapHandler::handlePresetRemap(keys::KeyRemapPresets preset, int64_t layer,
                                              DrawnKeys keys, std::function<void()> onDone) {
  auto self = shared_from_this();
  try {
    if (layer != keys::kMainLayer && layer != keys::kFnLayer) co_return;
    if (keys.empty() || _data->records.empty()) co_return;
    auto read = presetMap(preset, false);
    auto map = co_await read;
    if (!map) co_return;
    std::vector<model::WriteOutcome> writes;
    bool removedAny = false;
    const auto changes = keys::presetChanges(*map, layer, _data->records);
    std::set<int64_t> ahead;  // the keys the remap has still to write
    for (const auto& change : changes) ahead.insert(change.index);
    for (const auto& change : changes) {
      // Taken out before the removal, so the set holds just the keys after this one. With changes
      // for 10, 11 and 12, a quick tap on 10 and 11 met at key 10 leaves 11 to its own turn, as
      // the set is then {11, 12}.
      ahead.erase(change.index);
      auto* key = drawnKey(keys, change.index);
      if (key == nullptr || change.key == nullptr) continue;
      auto data = keyDataOf(_data->records[static_cast<size_t>(change.index)], layer);
      if (!data) continue;
      // The advanced key on the key gives way as under a dropped key: its other keys get their
      // assignment back and are written (unless the preset writes them later on), its slot is
      // free again; then the preset's key.
      auto removal = removeAdvancedKeyBinding(change.index, layer, keys, ahead);
      if (const auto removed = co_await removal) {
        removedAny = true;
        writes.insert(writes.end(), removed->begin(), removed->end());
        // Leaves the loop rather than the method, so that onDone and the commit below still run
        // and the failure is reported.
        if (!writes.empty() && !writes.back().taken) break;
      }
      // Read after the removal, so that a refusal falls back to the assignment the key got back
      // from its advanced key.
      const auto before = keys::readKeyData(*data);
      if (!keys::keyLayout2DevKeyData(*change.key, *data)) continue;
      key->setName(change.key->name());
      key->icon = change.key->icon;
      key->hovered = false;
      notifyKey(keys, change.index);
      auto written = writeKey(change.index, before, layer, keys);
      writes.push_back(co_await written);
      // A refused key ends the remap without save-all; the keys after it stay as they were.
      if (!writes.back().taken) break;
    }
    // Called once after the loop, however many advanced keys gave way.
    if (removedAny && onDone) onDone();
    if (writes.empty()) co_return;
    auto committed = commit(std::move(writes));
    co_await committed;
  } catch (const std::exception& e) {
    client::Line() << "Error in preset remap: " << e.what();
  }
}

}  // namespace quillon::keymap
