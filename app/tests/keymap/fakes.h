// A recording keyboard for the keymap handler: every write, read and save-all in order, a
// record it refuses on demand, and a gamepad configuration whose table takes writes. Its
// commit saves (logs "save") only when every write of the change was taken.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "keys/records.h"
#include "logic/keymap/keymap_device.h"
#include "logic/keys/key_layouts_builder.h"
#include "logic/keys/key_map_presets.h"

namespace quillon::testing {

// Lets keymap handler tests run without hardware: the device answers from memory with futures that
// are already finished, so a test can check the log right after a call. Key records enter and
// leave the device's store as detached copies, which separates a change made in memory from one
// that was written. DefaultBoard starts the records, the stored copies and the drawn keys from the
// same assignments, and a test then compares them after the handler has run.
class WritableGamepad final : public client::GamePadCfg {
 public:
  client::OpaqueHandle& opaque() override { noHandle(); }
  // The table is held by value, so edits to the clone leave the original as it was.
  std::shared_ptr<client::GamePadCfg> deepClone() override { return std::make_shared<WritableGamepad>(*this); }
  std::vector<uint8_t> intoVec() override { return {}; }
  // Reads without a value, and with one stores it and returns the new entry. An index past the
  // table's end gives nullopt and changes nothing.
  std::optional<uint8_t> map(uint64_t index, std::optional<uint8_t> value) override {
    if (index >= table.size()) return std::nullopt;
    if (value) table[index] = *value;
    return table[index];
  }
  std::optional<Bytes> maps(const std::optional<Bytes>& value) override {
    if (value) table = *value;
    return table;
  }
  std::optional<uint8_t> option(std::optional<uint8_t>) override { return 0; }
  std::optional<std::vector<std::pair<uint8_t, uint8_t>>> points(
      const std::optional<std::vector<std::pair<uint8_t, uint8_t>>>&) override {
    return std::nullopt;
  }
  std::optional<uint8_t> type(std::optional<uint8_t> v) override { return access(kind, v, false); }

  std::optional<uint8_t> kind = 2;
  // The position is the gamepad input and the value is the key index bound to it, with 255 for
  // none: table[5] = 20 binds key 20 to input 5.
  Bytes table = Bytes(24, 255);
};

// A copy of a hand-made key record that shares none of its key data (the fake's own deepClone
// shares them, which would hide a write made after the copy).
inline std::shared_ptr<client::KeyInfo> detachedCopy(const std::shared_ptr<client::KeyInfo>& record) {
  // The cast is unchecked, so the record must be a FakeKeyInfo and not null. This copy still
  // points at the original's layers until the loop replaces each one.
  auto copy = std::make_shared<FakeKeyInfo>(*static_cast<FakeKeyInfo*>(record.get()));
  for (auto& layer : copy->layers) layer = std::make_shared<FakeKeyData>(*layer);
  return copy;
}

class RecordingDevice final : public keymap::KeymapDevice {
 public:
  client::Future<model::WriteAnswer<client::KeyInfo>> setKeyInfo(
      int64_t index, std::shared_ptr<client::KeyInfo> copy) override {
    // Logged before the refusal check, so a refused key still shows as an attempt: with refuse =
    // {7}, a drop on key 7 logs "key 7" and then "read 7", with no "save".
    log.push_back("key " + std::to_string(index));
    if (refuse.count(index) != 0) {
      return model::WriteAnswer<client::KeyInfo>::notSent("refused key " + std::to_string(index));
    }
    // The answer hands back the caller's own record while the keyboard keeps a separate one, so
    // later edits in memory do not alter what readKeyInfo returns.
    stored[index] = detachedCopy(copy);
    return model::WriteAnswer<client::KeyInfo>{copy, {}};
  }
  client::Future<std::shared_ptr<client::KeyInfo>> readKeyInfo(int64_t index) override {
    log.push_back("read " + std::to_string(index));
    const auto it = stored.find(index);
    return it == stored.end() ? nullptr : detachedCopy(it->second);
  }
  // An empty string means success. The first write not taken ends the loop with its failure,
  // before "save" is logged and without looking at the writes after it.
  client::Future<std::string> commit(model::ChangeWrites writes) override {
    for (auto& w : writes) {
      const auto outcome = w.get();
      if (!outcome.taken) return outcome.failure;
    }
    log.push_back("save");
    return std::string();
  }
  client::Future<std::shared_ptr<client::GamePadCfg>> getGamepadCfg() override {
    log.push_back("read gamepad");
    return gamepad;
  }
  client::Future<model::WriteAnswer<client::GamePadCfg>> setGamepadCfg(
      std::shared_ptr<client::GamePadCfg> copy) override {
    log.push_back("gamepad");
    if (!echoGamepad) return model::WriteAnswer<client::GamePadCfg>::notSent("refused gamepad");
    // The same pointer is kept here and echoed in the answer, so a test can tell by identity
    // whether a handler adopted the echoed configuration or kept its own copy.
    written = copy;
    return model::WriteAnswer<client::GamePadCfg>{copy, {}};
  }
  int64_t productId() const override { return pid; }
  client::Future<std::optional<int64_t>> modelCode() override { return code; }

  std::vector<std::string> log;
  std::set<int64_t> refuse;
  std::map<int64_t, std::shared_ptr<client::KeyInfo>> stored;  // what the keyboard holds
  // Null until a test sets it, which is how a keyboard without a gamepad configuration is played.
  std::shared_ptr<client::GamePadCfg> gamepad;
  std::shared_ptr<client::GamePadCfg> written;
  bool echoGamepad = true;
  int64_t pid = 0x2504;
  std::optional<int64_t> code = 29;  // TKL ANSI
};

// The TKL ANSI keyboard's records on its default map (main layer), the Fn layer empty, and
// the keyboard holding the same.
struct DefaultBoard {
  std::vector<std::shared_ptr<client::KeyInfo>> records;
  keys::DrawnKeys keys;
  std::shared_ptr<RecordingDevice> device = std::make_shared<RecordingDevice>();

  DefaultBoard() {
    const auto map = keys::KeyMapPresets::getPresetMap(0x2504, 29, keys::KeyRemapPresets::qwerty);
    // One pair per key, main layer first and Fn second. Only the first is filled below, and keys
    // the preset lacks keep a default assignment.
    std::vector<std::pair<keys::KeyAssignment, keys::KeyAssignment>> layers(87);
    for (const auto& [index, key] : *map) {
      if (index < 87 && key) layers[static_cast<size_t>(index)].first = keys::encodeAssignment(*key);
    }
    records = keyRecords(layers);
    for (size_t i = 0; i < records.size(); ++i) {
      auto* r = static_cast<FakeKeyInfo*>(records[i].get());
      // Lays the keys out 18 to a row: key 20 is column 2 of row 1, so x = 5000 and y = 3000. The
      // largest x, 35000 in column 17, still fits in 16 bits.
      r->x = static_cast<uint16_t>(1000 + 2000 * (i % 18));
      r->y = static_cast<uint16_t>(1000 + 2000 * (i / 18));
      // Copied after the position is set, so the keyboard's record carries it too.
      device->stored[static_cast<int64_t>(i)] = detachedCopy(records[i]);
    }
    keys = keys::KeyLayoutsBuilder::toDrawnKeys(*keys::KeyLayoutsBuilder::fromKeyInfos(records));
  }

  keys::KeyAssignment assignment(int64_t index, int64_t layer) const {
    auto data = records[static_cast<size_t>(index)]->keyData(static_cast<uint32_t>(layer));
    return *keys::readKeyData(*data);
  }
  // Changes the record and the keyboard's copy together, bypassing setKeyInfo: nothing is logged
  // and refuse does not apply, so the key looks as if it had been set before the test began.
  void assign(int64_t index, int64_t layer, keys::KeyCode code) {
    auto data = records[static_cast<size_t>(index)]->keyData(static_cast<uint32_t>(layer));
    keys::keyLayout2DevKeyData(keys::keyEntry(code), *data);
    device->stored[index] = detachedCopy(records[static_cast<size_t>(index)]);
  }
  keys::KeyLayout& key(int64_t index) const { return **keys[static_cast<size_t>(index)]->value(); }
};

}  // namespace quillon::testing
