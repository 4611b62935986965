/*
 * Loads the keyboard's records into one KeymapData, makes a KeymapHandler over it, and passes the
 * page's drops, taps and presets to that handler. The handler edits the same records that
 * buildKeyboardLayouts reads, so restyling the drawn keys after an operation shows its result. The
 * drawn keys are built from the first record list that yields a layout and then kept, while every
 * completed load pass replaces the data and the handler together. Coroutines hold the page through
 * self while they wait, and callbacks given to the handler hold it weakly.
 */
#include "logic/keymap/keymap_page_logic.h"

#include <iomanip>

#include "bridge/diagnostics.h"
#include "device/continuation.h"
#include "logic/keys/key_data.h"
#include "logic/keys/key_layouts_builder.h"

namespace quillon::keymap {

using client::Future;
using model::VeyraDeviceApis;

std::shared_ptr<KeymapPageLogic> KeymapPageLogic::create(std::shared_ptr<model::VeyraDevice> model,
                                                         std::shared_ptr<KeymapDevice> device,
                                                         KeymapPageOptions options,
                                                         model::AppContext* context,
                                                         model::Freshness reads, bool publish) {
  return std::shared_ptr<KeymapPageLogic>(new KeymapPageLogic(
      std::move(model), std::move(device), std::move(options), context, reads, publish));
}

KeymapPageLogic::KeymapPageLogic(std::shared_ptr<model::VeyraDevice> model,
                                 std::shared_ptr<KeymapDevice> device, KeymapPageOptions options,
                                 model::AppContext* context, model::Freshness reads, bool publish)
    : PageLogic(std::move(model), reads),
      _device(std::move(device)),
      _options(std::move(options)),
      _context(context) {
  if (publish) publishTo(context);
}

// Before a layout is built this refers to a shared empty list, so callers can iterate the result
// without a null test.
const keys::DrawnKeys& KeymapPageLogic::keys() const {
  static const keys::DrawnKeys none;
  return _keys ? *_keys : none;
}

void KeymapPageLogic::started_() {
  // Nothing waits for the names here; the coroutine holds the page itself and calls changed() once
  // they have arrived.
  auto macros = loadMacroNames();
  (void)macros;
}

Future<void> KeymapPageLogic::loadMacroNames() {
  auto self = this->self<KeymapPageLogic>();
  if (_context == nullptr || !_context->availableMacros.empty() || !_model) co_return;
  auto model = _model;
  auto* context = _context;
  auto read = model->getReady({VeyraDeviceApis::scriptNames});
  co_await read;
  // The list is in the shared context, so something else may have filled it during the wait;
  // whatever came first is kept.
  if (disposed() || !context->availableMacros.empty()) co_return;
  context->availableMacros = model->namedScripts();
  changed();
}

// Page fields change only after both reads are in, with no wait between the changes. A pass
// stopped during a read therefore leaves the previous data and handler in place as a matching
// pair.
Future<void> KeymapPageLogic::loadPass() {
  auto self = this->self<KeymapPageLogic>();
  if (stopped() || !_model) co_return;
  // Each read waits for the writes queued before it, so it sees what they wrote.
  auto read = _model->profileRecords(freshness());
  auto records = co_await read;
  if (stopped()) co_return;
  auto gamepadRead = readGamepad();
  auto gamepad = co_await gamepadRead;
  if (stopped()) co_return;

  // Each record stays at its own place in the keyboard's list: a key's position in these lists
  // is its key index, the index its writes go to.
  auto data = std::make_shared<KeymapData>();
  data->records = std::move(records.keyInfos);
  data->analog = std::move(records.analogKeyInfos);
  for (size_t slot = 0; slot < records.advancedKeys.size(); ++slot) {
    // Slot numbers are kept as keys: records at 0 and 2 with a null at 1 give entries 0 and 2 and
    // none for 1.
    if (records.advancedKeys[slot]) data->freeSlots[static_cast<int64_t>(slot)] = records.advancedKeys[slot];
  }
  // Later passes reuse the existing drawn keys. A pass without records leaves _keys unset, so the
  // next one tries again.
  if (!_keys && !data->records.empty()) {
    if (auto built = keys::KeyLayoutsBuilder::fromKeyInfos(data->records)) {
      _keys = keys::KeyLayoutsBuilder::toDrawnKeys(*built);
    }
  }
  if (!data->analog.empty()) {
    data->inUse = bindingsInUse(data->records, data->freeSlots, data->analog);
  } else if (_data) {
    // Without analog records the bindings are not searched again.
    data->inUse = _data->inUse;
  }
  _data = data;
  _handler = KeymapHandler::create(_device, data, gamepad, _options.handler);
  // The page owns the handler and the handler owns this callback; a shared pointer here would form
  // a cycle that keeps both alive.
  std::weak_ptr<KeymapPageLogic> weak = self;
  _handler->onCommitted = [weak](const std::string& failure) {
    if (auto page = weak.lock()) page->answered(failure);
  };
  if (!records.failure.empty()) client::Line() << records.failure;
  // Called on every completed pass, with empty text when the read reported no failure. Whatever
  // was read has been taken over by then, even beside a failure.
  failed(records.failure);
  buildKeyboardLayouts();
  changed();
}

Future<std::shared_ptr<client::GamePadCfg>> KeymapPageLogic::readGamepad() {
  auto self = this->self<KeymapPageLogic>();
  auto model = _model;
  // The handler edits its configuration: it gets its own copy, never the model's part.
  auto read = model->readGamepadCfg(freshness());
  const model::ReadAnswer<client::GamePadCfg> answer = co_await read;
  if (!answer) client::Line() << "Failed to load gamepad configuration: " << answer.failure;
  co_return answer.record;
}

void KeymapPageLogic::setKeyStyle(const keys::KeyboardKeyStyle& style,
                                  const keys::KeyboardUtilityModel& utility) {
  _options.keyStyle = style;
  _options.utility = utility;
  buildKeyboardLayouts();
}

// Restyles the drawn keys in place from the current data, layer and style. The _keys test also
// covers _data, because loadPass sets both without a wait in between.
void KeymapPageLogic::buildKeyboardLayouts() {
  if (!_keys || disposed()) return;
  keys::AnalogValues analog;
  analog.reserve(_data->analog.size());
  for (const auto& a : _data->analog) analog.push_back(std::make_shared<keys::AnalogState>(a));
  keys::KeyboardUtility::Options opts;
  if (_layer == keys::kGamepadLayer && _handler) opts.gamepadCfg = _handler->gamepadCfg();
  const keys::KeyboardUtility utility(_options.utility);
  utility.setKeylayoutInfos(analog, usesOf(_data->inUse), _options.keyStyle, _layer,
                            _data->records, *_keys, opts);
  // Notified only after the whole set is restyled, so a listener that looks at other keys finds
  // them up to date as well.
  for (const auto& entry : *_keys) entry->notify();
}

void KeymapPageLogic::setLayer(int64_t layer) {
  if (layer == _layer) return;
  _layer = layer;
  buildKeyboardLayouts();
  changed();
}

bool KeymapPageLogic::gamepadLayerOffered() const {
  if (!_handler || !_handler->gamepadCfg()) return false;
  try {
    // A configuration without a type counts as type 0, and one whose type cannot be read is
    // treated the same way: the layer is not offered.
    return _handler->gamepadCfg()->type().value_or(0) != 0;
  } catch (const std::exception&) {
    return false;
  }
}

bool KeymapPageLogic::classicGamepad() const {
  std::optional<uint8_t> type;
  if (_handler && _handler->gamepadCfg()) {
    try {
      type = _handler->gamepadCfg()->type();
    } catch (const std::exception&) {
    }
  }
  // A missing configuration or an unreadable type arrives here as an empty optional, leaving the
  // answer for that case to isClassicGamepadType.
  return keys::isClassicGamepadType(type);
}

// The split matches handleKeyDrop, which binds only gamepad targets on the gamepad layer and takes
// only other keys on layers 0 and 1.
std::vector<keys::KeyGroup> KeymapPageLogic::paletteGroups() const {
  using G = keys::KeyGroup;
  if (_layer == keys::kGamepadLayer) return {G::gamepad};
  return {G::basic, G::system, G::extension, G::macro, G::special};
}

void KeymapPageLogic::setSelection(const std::vector<std::shared_ptr<keys::KeyLayout>>& selected) {
  // Only the first key of a selection is kept; an empty selection stores null.
  selectedKey.set(selected.empty() ? nullptr : selected.front());
}

std::shared_ptr<client::KeyData> KeymapPageLogic::selectedKeyData() const {
  const auto& key = selectedKey.value();
  if (!key || !*key || _layer == keys::kGamepadLayer) return nullptr;
  const int64_t index = (*key)->code;
  // A drawn key's code is its index into the records. With 61 records, code 60 is the last valid
  // one and 61 gives null.
  if (index < 0 || static_cast<size_t>(index) >= _data->records.size()) return nullptr;
  return keyDataOf(_data->records[static_cast<size_t>(index)], _layer);
}

Future<void> KeymapPageLogic::drop(int64_t keyIndex, keys::KeyRef dropped) {
  auto self = this->self<KeymapPageLogic>();
  if (!dropped) co_return;
  if (_options.logTaps && _keys && keyIndex >= 0 && static_cast<size_t>(keyIndex) < _keys->size()) {
    const auto& target = (*_keys)[static_cast<size_t>(keyIndex)]->value();
    client::Line() << "Key dropped: " << dropped->name() << " to "
                   << (target && *target ? (*target)->name() : std::string());
  }
  // A load that ends during the wait replaces _handler; the local copy keeps this drop on the
  // handler it began with.
  auto handler = _handler;
  if (handler && _keys) {
    std::weak_ptr<KeymapPageLogic> weak = self;
    auto handled = handler->handleKeyDrop(keyIndex, _layer, dropped, *_keys, [weak] {
      if (auto page = weak.lock()) page->buildKeyboardLayouts();
    });
    co_await handled;
  }
  if (disposed()) co_return;
  // The handler calls its callback only for a gamepad binding, so drops on layers 0 and 1 are
  // restyled here, as are refused ones.
  buildKeyboardLayouts();
  changed();
}

Future<void> KeymapPageLogic::keyTapped(std::shared_ptr<keys::KeyLayout> key, int buttons) {
  auto self = this->self<KeymapPageLogic>();
  if (!key) co_return;
  if (_options.logTaps) {
    client::Line line;
    line << "Key tapped: " << key->name();
    const auto index = key->code;
    if (index >= 0 && static_cast<size_t>(index) < _data->records.size()) {
      for (int64_t l = 0; l <= 1; ++l) {
        auto d = keyDataOf(_data->records[static_cast<size_t>(index)], l);
        if (!d) continue;
        if (auto a = keys::readKeyData(*d)) {
          line << " layer " << l << ": mode 0x" << std::hex << int{a->mode} << " value";
          for (auto b : a->value) line << " 0x" << int{b};
          line << std::dec;
        }
      }
    }
  }
  auto handler = _handler;
  // Every other tap ends here, having at most written the log line.
  if (buttons != 2 || _layer != keys::kGamepadLayer || !handler) co_return;
  if (!handler->isKeyBoundToGamepad(key->code)) co_return;
  auto removed = handler->removeGamepadKeyBinding(key->code);
  co_await removed;
  if (disposed()) co_return;
  buildKeyboardLayouts();
  changed();
}

// Hovers and leaves run strictly in call order, each waiting for the one before. Otherwise a leave
// could run while a hover was still waiting, find no records in _preview to restore, and the
// preview would then appear and stay.
Future<void> KeymapPageLogic::presetHover(std::optional<keys::KeyRemapPresets> preset) {
  auto self = this->self<KeymapPageLogic>();
  auto previous = _presetTail;
  client::Promise<void> mine;
  // Must be set before the first wait. If hover A is running and B and then a leave arrive, B
  // waits for A and the leave waits for B; set later, both would wait for A and run together.
  _presetTail = mine.future();
  if (previous) {
    try {
      co_await *previous;
    } catch (...) {
    }
  }
  try {
    auto handler = _handler;
    if (preset) {
      std::vector<PreviewRecord> records;
      if (handler && _keys) {
        auto hovered = handler->handlePresetHover(*preset, _layer, *_keys);
        records = co_await hovered;
      }
      _preview = std::move(records);
    } else {
      if (handler && _keys) KeymapHandler::removePresetHover(_preview, *_keys);
      // Once cleared, a second leave in a row has nothing to put back and cannot overwrite
      // captions changed since.
      _preview.clear();
    }
  } catch (const std::exception& e) {
    client::Line() << "Preset preview failed: " << e.what();
  }
  // Reached after a caught exception too; without it the next queued call would wait forever.
  mine.setValue();
}

Future<void> KeymapPageLogic::presetRemap(keys::KeyRemapPresets preset) {
  auto self = this->self<KeymapPageLogic>();
  auto handler = _handler;
  if (!handler || !_keys) co_return;
  // An advanced key the preset wrote over leaves the drawn keys (its label and style) once the
  // remap has written its keys.
  std::weak_ptr<KeymapPageLogic> weak = self;
  auto remapped = handler->handlePresetRemap(preset, _layer, *_keys, [weak] {
    if (auto page = weak.lock()) page->buildKeyboardLayouts();
  });
  co_await remapped;
}

// The record at index must already hold the edit, since commitKey writes the page's own copy.
// Returns false without writing when there is no handler or no drawn layout yet.
Future<bool> KeymapPageLogic::specialKeyChanged(int64_t index) {
  auto self = this->self<KeymapPageLogic>();
  auto handler = _handler;
  if (!handler || !_keys) co_return false;
  auto committed = handler->commitKey(index, *_keys, _layer);
  const bool ok = co_await committed;
  co_return ok;
}

}  // namespace quillon::keymap
