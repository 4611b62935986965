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

keys::KeyLayout* drawnKey(const DrawnKeys& keys, int64_t index) {
  if (index < 0 || static_cast<size_t>(index) >= keys.size()) return nullptr;
  const auto& entry = keys[static_cast<size_t>(index)];
  if (!entry || !entry->value() || !*entry->value()) return nullptr;
  return entry->value()->get();
}

void notifyKey(const DrawnKeys& keys, int64_t index) {
  if (drawnKey(keys, index) != nullptr) keys[static_cast<size_t>(index)]->notify();
}

void writeAssignment(client::KeyData& data, const keys::KeyAssignment& a) {
  data.keyMode(a.mode);
  auto bytes = data.keyVal().value_or(std::vector<uint8_t>{});
  if (bytes.size() < 4) bytes.resize(4);
  for (size_t i = 0; i < 4; ++i) bytes[i] = a.value[i];
  data.keyVal(bytes);
}

}  // namespace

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

std::shared_ptr<KeymapHandler> KeymapHandler::create(std::shared_ptr<KeymapDevice> device,
                                                     std::shared_ptr<KeymapData> data,
                                                     std::shared_ptr<client::GamePadCfg> gamepadCfg,
                                                     KeymapOptions options) {
  return std::shared_ptr<KeymapHandler>(
      new KeymapHandler(std::move(device), std::move(data), std::move(gamepadCfg), options));
}

KeymapHandler::KeymapHandler(std::shared_ptr<KeymapDevice> device, std::shared_ptr<KeymapData> data,
                             std::shared_ptr<client::GamePadCfg> gamepadCfg, KeymapOptions options)
    : _device(std::move(device)),
      _data(data ? std::move(data) : std::make_shared<KeymapData>()),
      _gamepad(std::move(gamepadCfg)),
      _options(options) {}

void KeymapHandler::failed() {
  client::Line() << kKeyWriteFailedText;
  if (onWriteFailed) onWriteFailed(kKeyWriteFailedText);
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

Future<bool> KeymapHandler::writeKey(int64_t index, std::optional<keys::KeyAssignment> before,
                                     int64_t layer, DrawnKeys keys) {
  auto self = shared_from_this();
  if (index < 0 || static_cast<size_t>(index) >= _data->records.size()) co_return false;
  auto record = _data->records[static_cast<size_t>(index)];
  bool ok = false;
  try {
    auto written = _device->setKeyInfo(index, record->deepClone());
    ok = co_await written;
  } catch (const std::exception& e) {
    client::Line() << "Key write of " << index << " failed: " << e.what();
  }
  if (ok) co_return true;
  failed();
  // The keyboard kept its own record: show that, not the refused change.
  if (before) {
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
    for (int64_t l = 0; l <= 1; ++l) {
      auto mine = keyDataOf(record, l);
      auto theirs = keyDataOf(fresh, l);
      if (!mine || !theirs) continue;
      if (auto a = keys::readKeyData(*theirs)) writeAssignment(*mine, *a);
    }
  }
  showCaption(index, layer, keys, true);
  co_return false;
}

Future<bool> KeymapHandler::commitKey(int64_t index, DrawnKeys keys, int64_t layer) {
  auto self = shared_from_this();
  auto written = writeKey(index, std::nullopt, layer, keys);
  const bool ok = co_await written;
  if (!ok) co_return false;
  auto saved = _device->saveAll();
  co_await saved;
  co_return true;
}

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
      const auto it = map->find(46);
      if (it != map->end() && it->second != nullptr) entry = it->second->name();
    }
    client::Line() << "Preset map: " << entry;
  }
  co_return map;
}

Future<int> KeymapHandler::removeAdvancedKeyBinding(int64_t target, int64_t layer, DrawnKeys keys) {
  auto self = shared_from_this();
  auto& inUse = _data->inUse;
  auto found = inUse.end();
  for (auto it = inUse.begin(); it != inUse.end(); ++it) {
    // Only the advanced key of the layer being assigned gives way, never one of another layer.
    if (it->use.layer != layer) continue;
    const bool quickTap = it->use.kind == keys::AdvancedKeyUse::Kind::QuickTap;
    if (it->use.keyIndex == target || (quickTap && it->use.pairKeyIndex == target)) {
      found = it;
      break;
    }
  }
  if (found == inUse.end()) co_return 0;
  const BindingInUse binding = *found;
  inUse.erase(found);
  _data->freeSlots[binding.slot] = binding.use.binding;
  // Without a model code no default map is known: the keys get what the binding saved.
  auto codeRead = _device->modelCode();
  const auto code = co_await codeRead;
  const advanced_keys::RestoreSource source{_device->productId(), code.value_or(0)};
  const auto changed = restoreBindingKeys(binding, _data->records, source);
  for (const int64_t index : changed) {
    if (index == target) continue;
    auto written = writeKey(index, std::nullopt, layer, keys);
    const bool ok = co_await written;
    if (!ok) co_return -1;
  }
  co_return 1;
}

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
    auto removal = removeAdvancedKeyBinding(target, layer, keys);
    const int removed = co_await removal;
    if (removed < 0) co_return;
    if (removed > 0 && onDone) onDone();
    client::Line() << "Binding key " << dropped->name() << " to keyId " << target << " on layer "
                   << layer;
    const auto before = keys::readKeyData(*data);
    if (!keys::keyLayout2DevKeyData(*dropped, *data)) co_return;
    showCaption(target, layer, keys, true);
    auto written = writeKey(target, before, layer, keys);
    const bool ok = co_await written;
    if (!ok) co_return;
    auto saved = _device->saveAll();
    co_await saved;
  } catch (const std::exception& e) {
    client::Line() << "Error in key drop: " << e.what();
  }
}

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
    if (target < 0 || target >= 255 || dropped->code < 0 ||
        static_cast<size_t>(dropped->code) >= maps.size()) {
      client::Line() << "Error in gamepad key binding: no gamepad input " << dropped->code
                     << " for key " << target;
      co_return;
    }
    for (size_t i = 0; i < maps.size(); ++i) {
      if (maps[i] == target) _gamepad->map(i, uint8_t{255});
    }
    _gamepad->map(static_cast<uint64_t>(dropped->code), static_cast<uint8_t>(target));
    auto written = _device->setGamepadCfg(_gamepad->deepClone());
    auto echoed = co_await written;
    auto saved = _device->saveAll();
    co_await saved;
    if (!echoed) {
      client::Line() << "Failed to set gamepad configuration";
    } else {
      if (_options.adoptEchoedGamepadCfg) _gamepad = echoed;
      client::Line() << "Gamepad key " << dropped->name() << " bound to keyboard key " << target;
    }
  } catch (const std::exception& e) {
    client::Line() << "Error in gamepad key binding: " << e.what();
  }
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

Future<void> KeymapHandler::removeGamepadKeyBinding(int64_t key) {
  auto self = shared_from_this();
  try {
    auto ready = ensureGamepadCfg();
    const bool ok = co_await ready;
    if (!ok) co_return;
    const auto maps = *_gamepad->maps();
    bool any = false;
    for (size_t i = 0; i < maps.size(); ++i) {
      if (maps[i] != key) continue;
      _gamepad->map(i, uint8_t{255});
      any = true;
      client::Line() << "Removed gamepad key binding: gamepadIndex=" << i
                     << " was bound to keyId=" << key;
    }
    if (!any) {
      client::Line() << "No gamepad key binding found for keyboard key " << key;
      co_return;
    }
    auto written = _device->setGamepadCfg(_gamepad->deepClone());
    auto echoed = co_await written;
    auto saved = _device->saveAll();
    co_await saved;
    if (!echoed) {
      client::Line() << "Failed to save gamepad configuration";
    } else {
      if (_options.adoptEchoedGamepadCfg) _gamepad = echoed;
      client::Line() << "Gamepad key binding removed from keyboard key " << key;
    }
  } catch (const std::exception& e) {
    client::Line() << "Error removing gamepad key binding: " << e.what();
  }
}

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

Future<void> KeymapHandler::handlePresetRemap(keys::KeyRemapPresets preset, int64_t layer,
                                              DrawnKeys keys) {
  auto self = shared_from_this();
  try {
    if (layer != keys::kMainLayer && layer != keys::kFnLayer) co_return;
    if (keys.empty() || _data->records.empty()) co_return;
    auto read = presetMap(preset, false);
    auto map = co_await read;
    if (!map) co_return;
    bool wrote = false;
    for (const auto& change : keys::presetChanges(*map, layer, _data->records)) {
      auto* key = drawnKey(keys, change.index);
      if (key == nullptr || change.key == nullptr) continue;
      auto data = keyDataOf(_data->records[static_cast<size_t>(change.index)], layer);
      if (!data) continue;
      const auto before = keys::readKeyData(*data);
      if (!keys::keyLayout2DevKeyData(*change.key, *data)) continue;
      key->setName(change.key->name());
      key->icon = change.key->icon;
      key->hovered = false;
      notifyKey(keys, change.index);
      auto written = writeKey(change.index, before, layer, keys);
      const bool ok = co_await written;
      // A refused key ends the remap without save-all; the keys after it stay as they were.
      if (!ok) co_return;
      wrote = true;
    }
    if (wrote) {
      auto saved = _device->saveAll();
      co_await saved;
    }
  } catch (const std::exception& e) {
    client::Line() << "Error in preset remap: " << e.what();
  }
}

}  // namespace quillon::keymap
