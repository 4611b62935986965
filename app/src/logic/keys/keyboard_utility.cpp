/*
 * Writes captions, icons, styles and overlays into the KeyLayout objects held by the drawn keys.
 * An ordinary layer takes three passes in a fixed order: names, then styles, whose second half
 * replaces the captions of advanced keys, then overlays; naming keys last would undo those
 * replacements. A key's code ties the passes together, as the index into the records and analog
 * values and as the match for an advanced key's index. The gamepad layer takes a separate path
 * that goes by list position instead. Bridge reads pass through guarded, so a refused one turns
 * into an empty value that each step handles itself.
 */
#include "logic/keys/keyboard_utility.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "bridge/diagnostics.h"
#include "logic/keys/key_captions.h"
#include "logic/keys/key_data.h"
#include "logic/l10n/numbers.h"

namespace quillon::keys {

namespace {

constexpr Argb kHoverOrange{0xFFFFAA8E};
constexpr Argb kSelectedOrange{0xFFFF3E00};

// Dividing by 1000.0 as a double keeps the fraction: 1500 becomes 1.5, where integer division
// would give 1.
std::string millimetres(uint16_t micrometres, QStringView localeName) {
  return l10n::decimalText(static_cast<double>(micrometres) / 1000.0, 2, localeName).toStdString();
}

// A binding call that the bridge may refuse: the value, or none.
template <class F>
auto guarded(F&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const client::BridgeError& error) {
    client::printLine(std::string("Failed to read a key record: ") + error.what());
    // The result has the type read() returns, so a refusal yields an empty optional or a null
    // pointer. Only BridgeError is caught here; other exceptions pass on to the caller.
    return {};
  }
}

KeyLayout* layoutOf(const std::shared_ptr<KeyState>& state) {
  // The returned pointer is borrowed: it is valid only while the state keeps its layout. It is
  // null for a missing state, a state without a value, or a state whose held pointer is empty.
  if (!state || !state->hasValue()) return nullptr;
  return state->value()->get();
}

// The drawn keys by code; the first key of a code wins.
std::unordered_map<int64_t, KeyLayout*> byCode(const DrawnKeys& keys) {
  std::unordered_map<int64_t, KeyLayout*> index;
  for (const auto& state : keys) {
    if (KeyLayout* key = layoutOf(state)) index.emplace(key->code, key);
  }
  return index;
}

// Modes 1 to 5 map to slots 0 to 4, and everything else to 5: mode 3 gives slot 2, mode 0 or 9
// gives slot 5. The same slot indexes the label texts and the model's labelColours, so both need
// six entries in the same order.
size_t labelSlot(int64_t mode) { return mode >= 1 && mode <= 5 ? static_cast<size_t>(mode - 1) : 5; }

struct Label {
  std::string_view text;
  int64_t mode;
};

// The label of every advanced key of the layer, by key index; a later binding wins.
std::map<int64_t, Label> labelMap(const std::vector<AdvancedKeyUse>& advanced, int64_t layer) {
  std::map<int64_t, Label> labels;
  for (const AdvancedKeyUse& use : advanced) {
    if (use.layer != layer) continue;
    // A missing binding, a refused read and an empty mode all end up as none, and the key then
    // gets no label.
    const auto mode = use.binding ? guarded([&] { return use.binding->mode(); }) : std::nullopt;
    if (!mode) {
      client::printLine("Failed to get the advanced key mode of key " +
                        std::to_string(use.keyIndex));
      continue;
    }
    const Label label{advancedKeyLabel(*mode), *mode};
    labels[use.keyIndex] = label;
    // Both keys of a quick tap carry the label. An unset pair of -1 adds an entry that no lookup
    // reaches, because callers check the code's range first.
    if (use.kind == AdvancedKeyUse::Kind::QuickTap) labels[use.pairKeyIndex] = label;
  }
  return labels;
}

std::shared_ptr<client::AnalogKeyInfo2> analogRecord(const AnalogValues& analog, int64_t code) {
  // The index is unchecked, so the caller must have tested the code with inRange.
  const auto& state = analog[static_cast<size_t>(code)];
  if (!state || !state->hasValue()) return nullptr;
  return *state->value();
}

bool inRange(int64_t code, size_t count) { return code >= 0 && static_cast<size_t>(code) < count; }

}  // namespace

std::string_view advancedKeyLabel(int64_t mode) {
  static constexpr std::string_view kLabels[] = {"DKS", "MT", "QT", "TK", "US", "Unknown"};
  return kLabels[labelSlot(mode)];
}

// The 60% model is exactly the member defaults in the header, so changing a default there changes
// these pages.
KeyboardUtilityModel KeyboardUtilityModel::sixtyPercent() { return {}; }

KeyboardUtilityModel KeyboardUtilityModel::tkl(const KeyboardKeyStyle& themeKeyStyle,
                                               const std::array<Argb, 6>& labelColours) {
  KeyboardUtilityModel m;
  m.highlightKeys = false;
  m.copyStylePerGamepadKey = true;
  m.triggerColourBySelection = true;
  m.triggerColour = themeKeyStyle.apTextColor;
  m.strongTriggerColour = themeKeyStyle.selectedApTextColor;
  m.labelColours = labelColours;
  m.rapidColour = themeKeyStyle.secondaryTextColor;
  m.selectedRapidColour = themeKeyStyle.selectedSecondaryTextColor;
  m.uncalibratedWarning = true;
  // The default of 0.0 is a real value that would be passed on to each text, so it has to be
  // cleared explicitly.
  m.lineHeight = std::nullopt;
  return m;
}

// The analog state is shared, so content() sees later edits. The label, colours, selection and
// model are fixed here, so a change to them needs a new overlay from setKeyRtOverlay.
KeyOverlay::KeyOverlay(std::shared_ptr<AnalogState> analog, std::optional<std::string> label,
                       Argb labelColour, bool showAnalogKey, bool selected,
                       const KeyboardUtilityModel& model)
    : analog_(std::move(analog)),
      label_(std::move(label)),
      label_colour_(labelColour),
      show_analog_key_(showAnalogKey),
      selected_(selected),
      model_(model) {}

OverlayContent KeyOverlay::content(QStringView localeName) const {
  OverlayContent content;
  std::shared_ptr<client::AnalogKeyInfo2> record;
  if (analog_ && analog_->hasValue()) record = *analog_->value();
  if (!record) return content;
  using Corner = OverlayText::Corner;
  const auto rtMode = guarded([&] { return record->rtMode(); });
  // Rapid trigger counts as off when analog keys are not shown or when the mode cannot be read,
  // which also drops both bottom texts.
  const bool rt = show_analog_key_ && rtMode.value_or(0) != 0;
  if (show_analog_key_) {
    if (const auto level = guarded([&] { return record->triggerLevel(); })) {
      // Without triggerColourBySelection this is the same condition that highlights a key in
      // setKeyStyles, so the strong colour falls on the accent-filled keys. A labelled key with
      // mode 0 is strong there, but with the selection rule only if it is selected.
      const bool strong = model_.triggerColourBySelection ? selected_ : (rt || label_.has_value());
      content.texts.push_back({Corner::TopLeft, millimetres(*level, localeName), 8, 600,
                               strong ? model_.strongTriggerColour : model_.triggerColour, false,
                               model_.lineHeight});
    }
  }
  // The label does not depend on show_analog_key_, but it still needs a record because of the
  // early return above.
  if (label_) {
    content.texts.push_back(
        {Corner::TopRight, *label_, 12, 800, label_colour_, true, model_.lineHeight});
  }
  if (rt) {
    const Argb colour = selected_ ? model_.selectedRapidColour : model_.rapidColour;
    // Press and release are read separately, so a failure of one still leaves the other on the
    // key.
    if (const auto press = guarded([&] { return record->rapidTriggerLevel(); })) {
      content.texts.push_back({Corner::BottomRight, millimetres(*press, localeName), 8, 600, colour,
                               false, model_.lineHeight});
    }
    if (const auto release = guarded([&] { return record->rapidReleaseLevel(); })) {
      content.texts.push_back({Corner::BottomLeft, millimetres(*release, localeName), 8, 600,
                               colour, false, model_.lineHeight});
    }
  }
  if (model_.uncalibratedWarning) {
    content.uncalibratedWarning = guarded([&] { return record->maxValue(); }) == uint16_t{0};
  }
  return content;
}

// The fill and text colours are the same in all three states, so only the border shows hover and
// selection, growing from 1.0 to 2.0 and changing colour.
KeyboardKeyStyle KeyboardUtility::highlightedStyle(const KeyboardKeyStyle& base) {
  KeyboardKeyStyle s = base;
  s.keyColor = s.hoverColor = s.selectedColor = kAccent;
  s.textColor = s.hoverTextColor = s.selectedTextColor = kWhite;
  s.border = {kAccent, 1.0};
  s.hoverBorder = {kHoverOrange, 2.0};
  s.selectedBorder = {kSelectedOrange, 2.0};
  return s;
}

// Fill, text and resting border stay as in the base.
KeyboardKeyStyle KeyboardUtility::ordinaryStyle(const KeyboardKeyStyle& base) {
  KeyboardKeyStyle s = base;
  s.hoverBorder = {kHoverOrange, 2.0};
  s.selectedBorder = {kSelectedOrange, 2.0};
  return s;
}

void KeyboardUtility::setKeylayoutInfos(
    const AnalogValues& analog, const std::vector<AdvancedKeyUse>& advanced,
    const KeyboardKeyStyle& baseStyle, int64_t layer,
    const std::vector<std::shared_ptr<client::KeyInfo>>& records, const DrawnKeys& keys,
    const Options& options) const {
  // Layer 255 without a configuration falls through to the ordinary passes, where setKeyNames
  // blanks every caption.
  if (layer == kGamepadLayer && options.gamepadCfg) {
    setGamepadKey(baseStyle, *options.gamepadCfg, keys);
    return;
  }
  setKeyNames(layer, records, keys);
  setKeyStyles(analog, advanced, baseStyle, layer, keys, options.showAnalogKey);
  // With no analog values this pass is skipped: overlays already on the keys stay, and no key is
  // notified.
  if (!analog.empty()) {
    setKeyRtOverlay(analog, advanced, layer, keys, options.selectedKeys, options.showAnalogKey);
  }
}

void KeyboardUtility::setKeyNames(int64_t layer,
                                  const std::vector<std::shared_ptr<client::KeyInfo>>& records,
                                  const DrawnKeys& keys) const {
  std::vector<KeyCaption> captions;
  // The gamepad layer has no key data of its own: without a gamepad configuration its keys
  // stay empty, and nothing past the records' layers is read.
  if (layer != kGamepadLayer && layer >= 0 && layer <= 0xFF) {
    captions.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      std::shared_ptr<client::KeyData> data;
      if (records[i]) {
        data = guarded([&] { return records[i]->keyData(static_cast<uint32_t>(layer)); });
      }
      if (!data) {
        client::printLine("Failed to get the key data of key " + std::to_string(i) +
                          " on layer " + std::to_string(layer));
      }
      // A caption is added even when data is null, so captions[i] always belongs to key code i;
      // skipping one would shift all that follow.
      captions.push_back(buildKeyName(data.get()));
    }
  }
  for (const auto& state : keys) {
    KeyLayout* key = layoutOf(state);
    if (!key) continue;
    if (inRange(key->code, captions.size())) {
      const KeyCaption& caption = captions[static_cast<size_t>(key->code)];
      key->setName(caption.name);
      key->icon = caption.icon;
    } else {
      key->setName("");
      key->icon.reset();
    }
  }
}

void KeyboardUtility::setKeyStyles(const AnalogValues& analog,
                                   const std::vector<AdvancedKeyUse>& advanced,
                                   const KeyboardKeyStyle& baseStyle, int64_t layer,
                                   const DrawnKeys& keys, bool showAnalogKey) const {
  // Without highlighting the labels are not needed, so the map stays empty and no binding is read
  // for it.
  const auto labels = model_.highlightKeys ? labelMap(advanced, layer) : std::map<int64_t, Label>{};
  for (const auto& state : keys) {
    KeyLayout* key = layoutOf(state);
    // Keys outside the analog values keep the style they had.
    if (!key || !inRange(key->code, analog.size())) continue;
    if (!model_.highlightKeys) {
      key->style = std::make_shared<KeyboardKeyStyle>(baseStyle);
      continue;
    }
    bool highlighted = labels.contains(key->code);
    // An advanced key is already highlighted, so its rapid trigger mode is not read.
    if (showAnalogKey && !highlighted) {
      const auto record = analogRecord(analog, key->code);
      const auto rtMode = record ? guarded([&] { return record->rtMode(); }) : std::nullopt;
      if (!rtMode) {
        client::printLine("Failed to get the analog key info of key " +
                          std::to_string(key->code));
      }
      highlighted = rtMode.value_or(0) != 0;
    }
    key->style = std::make_shared<KeyboardKeyStyle>(highlighted ? highlightedStyle(baseStyle)
                                                                : ordinaryStyle(baseStyle));
  }

  // This second pass does not look at the analog values, so an advanced key beyond them still gets
  // its caption.
  const auto index = byCode(keys);
  for (const AdvancedKeyUse& use : advanced) {
    if (use.layer != layer) continue;
    auto first = index.find(use.keyIndex);
    if (first == index.end()) continue;
    std::vector<KeyLayout*> targets{first->second};
    if (use.kind == AdvancedKeyUse::Kind::QuickTap) {
      if (auto pair = index.find(use.pairKeyIndex); pair != index.end()) {
        targets.push_back(pair->second);
        // Puts the lower index first, since the position in targets selects the key data. With key
        // 30 and pair 12 the list becomes 12, 30, so key 12 shows data 0 and key 30 data 1.
        if (use.pairKeyIndex < use.keyIndex) std::swap(targets[0], targets[1]);
      }
    }
    const uint32_t offset = use.kind == AdvancedKeyUse::Kind::ModTap ? 1 : 0;
    for (uint32_t j = 0; j < targets.size(); ++j) {
      std::shared_ptr<client::KeyData> data;
      // Without a binding, or after a refused read, data stays null, and the caption built from
      // null still replaces the one setKeyNames gave.
      if (use.binding) data = guarded([&] { return use.binding->keyData(j + offset); });
      const KeyCaption caption = buildKeyName(data.get());
      targets[j]->setName(caption.name);
      targets[j]->icon = caption.icon;
    }
  }
}

void KeyboardUtility::setKeyRtOverlay(const AnalogValues& analog,
                                      const std::vector<AdvancedKeyUse>& advanced, int64_t layer,
                                      const DrawnKeys& keys,
                                      const std::vector<int64_t>& selectedKeys,
                                      bool showAnalogKey) const {
  const auto labels = labelMap(advanced, layer);
  for (const auto& state : keys) {
    KeyLayout* key = layoutOf(state);
    if (!key || !inRange(key->code, analog.size())) continue;
    std::optional<std::string> label;
    // Only a fallback: the overlay uses this colour solely to draw a label, and a key outside the
    // map has none.
    Argb colour = model_.labelColours[5];
    if (auto it = labels.find(key->code); it != labels.end()) {
      label = std::string(it->second.text);
      colour = model_.labelColours[labelSlot(it->second.mode)];
    }
    const bool selected =
        std::find(selectedKeys.begin(), selectedKeys.end(), key->code) != selectedKeys.end();
    key->overlay = std::make_shared<KeyOverlay>(analog[static_cast<size_t>(key->code)],
                                                std::move(label), colour, showAnalogKey,
                                                selected, model_);
    // Comes after the overlay is in place, so that listeners find the new one.
    state->notify();
  }
}

void KeyboardUtility::setGamepadKey(const KeyboardKeyStyle& baseStyle, client::GamePadCfg& cfg,
                                    const DrawnKeys& keys) const {
  const auto type = guarded([&] { return cfg.type(); });
  const bool classicPad = isClassicGamepadType(type);
  client::printLine("gamepadCfg.type() " + (type ? std::to_string(*type) : std::string("null")) +
                    " isClassicGamepad: " + (classicPad ? "true" : "false"));
  // Blanks all keys first, so those without a target, or left over after an early return below,
  // show no caption from another layer. Their styles and overlays are not touched.
  for (const auto& state : keys) {
    if (KeyLayout* key = layoutOf(state)) {
      key->setName("");
      key->icon.reset();
    }
  }
  const auto& targets = keyTable(classicPad ? KeyTable::ClassicGamepad : KeyTable::XboxGamepad);
  client::printLine("gamepadLayouts: " + std::to_string(targets.size()));
  std::shared_ptr<KeyboardKeyStyle> shared;
  for (size_t i = 0; i < targets.size(); ++i) {
    const auto bound = guarded([&] { return cfg.map(i); });
    if (!bound) {
      client::printLine("gamepadBinding is null for index: " + std::to_string(i));
      // Ends the whole loop, not just this target: if index 4 is empty, targets 0 to 3 stay placed
      // and the rest are not tried.
      return;
    }
    // The bound value is a position in keys, not a key code. Skipping 255 this way relies on the
    // list having at most 255 entries. If two targets name the same key, the later one wins.
    if (*bound >= keys.size()) continue;  // 255: no key
    KeyLayout* key = layoutOf(keys[*bound]);
    if (!key) continue;
    if (model_.copyStylePerGamepadKey) {
      key->style = std::make_shared<KeyboardKeyStyle>(baseStyle);
    } else {
      // Created on first use and then shared, so a later change made through one key's style shows
      // on all bound keys.
      if (!shared) shared = std::make_shared<KeyboardKeyStyle>(baseStyle);
      key->style = shared;
    }
    key->overlay.reset();
    key->setName(targets[i].key->name());
    key->icon = targets[i].key->icon;
  }
}

}  // namespace quillon::keys
