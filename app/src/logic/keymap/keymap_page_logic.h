// The key-map page without its window, for both frames: the loading passes over the device
// model (the key-side records by the frame's freshness, and the gamepad configuration), the
// drawn keys dressed for the current layer, the layers offered, the selected key, drops,
// presets (previews one after another, in the order asked), the special-key writes and the
// gamepad unbinding on a secondary click. A failed read and the answer of every change reach
// the page through onFailure. The frame's differences are options.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/future.h"
#include "device/app_context.h"
#include "device/device.h"
#include "device/state_data.h"
#include "logic/keymap/keymap_handler.h"
#include "logic/pages/page_logic.h"
#include "logic/keys/key_captions.h"
#include "logic/keys/keyboard_utility.h"

namespace quillon::keymap {

struct KeymapPageOptions {
  KeymapOptions handler = KeymapOptions::sixty();
  keys::KeyboardUtilityModel utility = keys::KeyboardUtilityModel::sixtyPercent();
  // The style the drawn keys are dressed from (the 60% default, the TKL look's key style).
  keys::KeyboardKeyStyle keyStyle = keys::KeyboardKeyStyle::fromTheme();
  // The TKL page prints each tap and drop.
  bool logTaps = false;
};

class KeymapPageLogic : public pages::PageLogic {
 public:
  // `reads`: how fresh each load's records are; `publish`: the page publishes the open
  // keyboard into `context` when it starts.
  static std::shared_ptr<KeymapPageLogic> create(std::shared_ptr<model::VeyraDevice> model,
                                                 std::shared_ptr<KeymapDevice> device,
                                                 KeymapPageOptions options,
                                                 model::AppContext* context,
                                                 model::Freshness reads = model::Freshness::fromKeyboard,
                                                 bool publish = false);

  // The palette's macros: when the application holds none, the keyboard's named script slots
  // (slot index, name), in slot order; then the page rebuilds.
  client::Future<void> loadMacroNames();

  bool hasKeys() const { return _keys.has_value(); }
  const keys::DrawnKeys& keys() const;
  int64_t layer() const { return _layer; }
  // Sets the layer and dresses the keys for it (nothing is read from the keyboard).
  void setLayer(int64_t layer);
  // The gamepad layer is offered while the handler's configuration has a type other than 0.
  bool gamepadLayerOffered() const;
  // Classic gamepad targets unless the configuration's type is 2.
  bool classicGamepad() const;
  // The palette's groups on the current layer.
  std::vector<keys::KeyGroup> paletteGroups() const;
  const std::shared_ptr<KeymapHandler>& handler() const { return _handler; }
  const std::shared_ptr<KeymapData>& data() const { return _data; }
  const KeymapPageOptions& options() const { return _options; }
  void setKeyStyle(const keys::KeyboardKeyStyle& style, const keys::KeyboardUtilityModel& utility);

  // The first selected key, or none (the keyboard's selection report).
  void setSelection(const std::vector<std::shared_ptr<keys::KeyLayout>>& selected);
  model::StateData<std::shared_ptr<keys::KeyLayout>> selectedKey;
  // The selected key's assignment on the current layer (main and Fn layers only).
  std::shared_ptr<client::KeyData> selectedKeyData() const;

  // Captions, icons, styles and overlays of every key for the current layer; notifies each.
  void buildKeyboardLayouts();

  client::Future<void> drop(int64_t keyIndex, keys::KeyRef dropped);
  // A tap on a drawn key: a secondary click (buttons 2) on the gamepad layer unbinds it.
  client::Future<void> keyTapped(std::shared_ptr<keys::KeyLayout> key, int buttons);
  // Previews run one after another in the order asked; none takes the preview back.
  client::Future<void> presetHover(std::optional<keys::KeyRemapPresets> preset);
  client::Future<void> presetRemap(keys::KeyRemapPresets preset);
  // The special-key editor changed key `index` (the page's own record): write and commit it.
  client::Future<bool> specialKeyChanged(int64_t index);

  const std::vector<PreviewRecord>& previewRecords() const { return _preview; }

 private:
  KeymapPageLogic(std::shared_ptr<model::VeyraDevice> model, std::shared_ptr<KeymapDevice> device,
                  KeymapPageOptions options, model::AppContext* context, model::Freshness reads,
                  bool publish);
  client::Future<void> loadPass() override;
  // start (the base's: publishes the keyboard when asked to, then follows the active profile,
  // at once and on every change) reads the macro names first.
  void started_() override;
  // The gamepad configuration, the page's own copy: as the model loaded it, or read from the
  // keyboard now; none when it cannot be had.
  client::Future<std::shared_ptr<client::GamePadCfg>> readGamepad();

  std::shared_ptr<KeymapDevice> _device;
  KeymapPageOptions _options;
  model::AppContext* _context;
  std::optional<keys::DrawnKeys> _keys;
  std::shared_ptr<KeymapData> _data = std::make_shared<KeymapData>();
  std::shared_ptr<KeymapHandler> _handler;
  int64_t _layer = keys::kMainLayer;
  std::vector<PreviewRecord> _preview;
  std::optional<client::Future<void>> _presetTail;
};

}  // namespace quillon::keymap
