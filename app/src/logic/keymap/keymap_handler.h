// KeymapHandler: the key-map page's changes to the keyboard, for both models. A palette key
// dropped on a drawn key (with the advanced key on it taken off first), a gamepad target
// bound to a key and unbound again, layout presets previewed on the drawn keys and applied,
// and a special key's slots written. Every change is written at once through the page's
// KeymapDevice and followed by one save-all; a key record the keyboard refuses is reported
// through onWriteFailed, no save-all follows it, and the key shows what the keyboard holds.
//
// The page makes a new handler over the data of every load (KeymapData). Its operations are
// coroutines that keep the handler and the data alive until they end; they run on the UI
// thread and never throw (errors are printed).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/future.h"
#include "core_lib_generated.h"
#include "logic/keymap/advanced_bindings.h"
#include "logic/keymap/keymap_device.h"
#include "logic/keys/key_captions.h"
#include "logic/keys/key_data.h"
#include "logic/keys/key_layouts_builder.h"
#include "logic/keys/key_map_presets.h"
#include "logic/keys/keyboard_utility.h"

namespace quillon::keymap {

// The text shown when the keyboard refuses a key record.
inline constexpr const char* kKeyWriteFailedText = "Failed to set key info";

// What one load of the page read: the key records (index = key index), the advanced-key
// bindings in use, the free binding slots and the analog records.
struct KeymapData {
  std::vector<std::shared_ptr<client::KeyInfo>> records;
  std::vector<BindingInUse> inUse;
  BindingSlots freeSlots;
  std::vector<std::shared_ptr<client::AnalogKeyInfo2>> analog;
};

// Where the two models' handlers differ.
struct KeymapOptions {
  // The 60% handler takes the gamepad configuration the keyboard echoes after a write; the
  // TKL handler keeps its own copy.
  bool adoptEchoedGamepadCfg = true;
  // The TKL handler prints the product id, model code and preset of a preview.
  bool logPresetMap = false;

  static KeymapOptions sixty() { return {true, false}; }
  static KeymapOptions tkl() { return {false, true}; }
};

// What a preview replaced on one drawn key.
struct PreviewRecord {
  int64_t index = 0;
  std::string caption;
  std::optional<keys::KeyIcon> icon;
  friend bool operator==(const PreviewRecord&, const PreviewRecord&) = default;
};

class KeymapHandler : public std::enable_shared_from_this<KeymapHandler> {
 public:
  static std::shared_ptr<KeymapHandler> create(std::shared_ptr<KeymapDevice> device,
                                               std::shared_ptr<KeymapData> data,
                                               std::shared_ptr<client::GamePadCfg> gamepadCfg,
                                               KeymapOptions options);

  // A palette key dropped on drawn key `target`. Layer 255: a gamepad target (mode 59) is
  // bound to the key, then onDone. Layers 0 and 1: any other key is written into the key's
  // assignment on the layer (the advanced key on that key and layer taken off first, its
  // other keys restored and written), the key's caption follows, the record is written and
  // saved. Anything else does nothing.
  client::Future<void> handleKeyDrop(int64_t target, int64_t layer, keys::KeyRef dropped,
                                     keys::DrawnKeys keys, std::function<void()> onDone);

  bool isKeyBoundToGamepad(int64_t key) const;
  client::Future<void> removeGamepadKeyBinding(int64_t key);

  // Layers 0 and 1 only; any other layer previews and writes nothing.
  client::Future<std::vector<PreviewRecord>> handlePresetHover(keys::KeyRemapPresets preset,
                                                               int64_t layer, keys::DrawnKeys keys);
  static void removePresetHover(const std::vector<PreviewRecord>& records, const keys::DrawnKeys& keys);
  client::Future<void> handlePresetRemap(keys::KeyRemapPresets preset, int64_t layer,
                                         keys::DrawnKeys keys);

  // Writes key record `index` (changed in place, as the special-key editor does) and saves;
  // a refused write re-reads the key instead of saving.
  client::Future<bool> commitKey(int64_t index, keys::DrawnKeys keys, int64_t layer);

  const std::shared_ptr<client::GamePadCfg>& gamepadCfg() const { return _gamepad; }
  const std::shared_ptr<KeymapData>& data() const { return _data; }
  const KeymapOptions& options() const { return _options; }

  // Told the failure text when the keyboard refuses a key record.
  std::function<void(const std::string&)> onWriteFailed;

 private:
  KeymapHandler(std::shared_ptr<KeymapDevice> device, std::shared_ptr<KeymapData> data,
                std::shared_ptr<client::GamePadCfg> gamepadCfg, KeymapOptions options);

  // 0 nothing on the key, 1 taken off (its other keys written), -1 a write was refused.
  client::Future<int> removeAdvancedKeyBinding(int64_t target, int64_t layer, keys::DrawnKeys keys);
  client::Future<void> bindGamepad(keys::KeyRef dropped, int64_t target);
  client::Future<bool> ensureGamepadCfg();
  client::Future<std::shared_ptr<const keys::PresetMap>> presetMap(keys::KeyRemapPresets preset,
                                                                   bool log);
  // Writes one key record; false (after telling the failure and putting back the keyboard's
  // own record, else `before`) when the keyboard refuses it.
  client::Future<bool> writeKey(int64_t index, std::optional<keys::KeyAssignment> before,
                                int64_t layer, keys::DrawnKeys keys);
  void failed();
  void showCaption(int64_t index, int64_t layer, const keys::DrawnKeys& keys, bool notify) const;

  std::shared_ptr<KeymapDevice> _device;
  std::shared_ptr<KeymapData> _data;
  std::shared_ptr<client::GamePadCfg> _gamepad;
  KeymapOptions _options;
};

// The key data of a record on a layer; null when it has none or cannot be read.
std::shared_ptr<client::KeyData> keyDataOf(const std::shared_ptr<client::KeyInfo>& record,
                                           int64_t layer);

}  // namespace quillon::keymap
