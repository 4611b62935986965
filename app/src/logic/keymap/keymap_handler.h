// KeymapHandler: the key-map page's changes to the keyboard, for both models. A palette key
// dropped on a drawn key (with the advanced key on it taken off first), a gamepad target
// bound to a key and unbound again, layout presets previewed on the drawn keys and applied
// (an advanced key on a key the preset changes taken off first, as under a dropped key), and a
// special key's slots written. Every change is written at once through the page's
// KeymapDevice and then committed: save-all follows once the keyboard took every write of the
// change, none after a refusal. The commit's answer is told through onCommitted (the failure's
// text, empty when the change was saved); after a refusal the key, or the gamepad binding,
// shows what the keyboard holds, never the refused change.
//
// The page makes a new handler over the data of every load (KeymapData). Its operations are
// coroutines that keep the handler and the data alive until they end; they run on the UI
// thread and never throw (errors are printed).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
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
  // TKL handler keeps the copy it wrote. Either keeps the configuration it had when the
  // keyboard refused the write.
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
  // other keys restored and written), the key's caption follows and the record is written;
  // the writes of the drop are committed once. Anything else does nothing.
  client::Future<void> handleKeyDrop(int64_t target, int64_t layer, keys::KeyRef dropped,
                                     keys::DrawnKeys keys, std::function<void()> onDone);

  bool isKeyBoundToGamepad(int64_t key) const;
  client::Future<void> removeGamepadKeyBinding(int64_t key);

  // Layers 0 and 1 only; any other layer previews and writes nothing.
  client::Future<std::vector<PreviewRecord>> handlePresetHover(keys::KeyRemapPresets preset,
                                                               int64_t layer, keys::DrawnKeys keys);
  static void removePresetHover(const std::vector<PreviewRecord>& records, const keys::DrawnKeys& keys);
  // Writes the preset's key into every key it changes, in map order. A key holding an advanced
  // key on the layer loses it first as under a dropped key (its other keys restored and
  // written, its slot free again); onDone follows once the keys changed so. The writes of the
  // remap are committed once; a refused one ends it.
  client::Future<void> handlePresetRemap(keys::KeyRemapPresets preset, int64_t layer,
                                         keys::DrawnKeys keys, std::function<void()> onDone = {});

  // Writes key record `index` (the page's own copy, changed by the special-key editor) and
  // commits it; a refused write re-reads the key instead of saving.
  client::Future<bool> commitKey(int64_t index, keys::DrawnKeys keys, int64_t layer);

  const std::shared_ptr<client::GamePadCfg>& gamepadCfg() const { return _gamepad; }
  const std::shared_ptr<KeymapData>& data() const { return _data; }
  const KeymapOptions& options() const { return _options; }

  // Told the answer of every change committed: the failure's text, empty once it was saved.
  std::function<void(const std::string&)> onCommitted;

 private:
  KeymapHandler(std::shared_ptr<KeymapDevice> device, std::shared_ptr<KeymapData> data,
                std::shared_ptr<client::GamePadCfg> gamepadCfg, KeymapOptions options);

  // Takes the advanced key on `target` off: none when there was none on the key, else the
  // outcomes of its other keys' writes (ending at the first refused one). Keys in `writtenLater`
  // are left to the caller, which writes them itself after.
  client::Future<std::optional<std::vector<model::WriteOutcome>>> removeAdvancedKeyBinding(
      int64_t target, int64_t layer, keys::DrawnKeys keys, std::set<int64_t> writtenLater = {});
  client::Future<void> bindGamepad(keys::KeyRef dropped, int64_t target);
  client::Future<bool> ensureGamepadCfg();
  client::Future<std::shared_ptr<const keys::PresetMap>> presetMap(keys::KeyRemapPresets preset,
                                                                   bool log);
  // Writes one key record (a copy of the page's); when the keyboard refuses it, the key gets
  // back the keyboard's own record, else `before`.
  client::Future<model::WriteOutcome> writeKey(int64_t index,
                                               std::optional<keys::KeyAssignment> before,
                                               int64_t layer, keys::DrawnKeys keys);
  // Writes the gamepad configuration `next` (the handler's copy, edited) and commits it; the
  // handler takes it (or the echo) only when the keyboard took it.
  client::Future<bool> writeGamepad(std::shared_ptr<client::GamePadCfg> next);
  // Commits the writes of one change and tells its answer; true when it was saved.
  client::Future<bool> commit(std::vector<model::WriteOutcome> writes);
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
