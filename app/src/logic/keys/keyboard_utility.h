// KeyboardUtility: dresses the drawn keys of a key-editing page for one layer (captions and
// icons from each key's assignment, styles, overlays with analog values and advanced-key
// labels, and on the gamepad layer the gamepad target bound to each key). One utility serves
// both models; what differs between their pages is the KeyboardUtilityModel it is made with.
//
// It keeps nothing between calls and changes the given KeyLayout objects in place; only
// setKeyRtOverlay notifies (each key that got an overlay), the caller notifies after the
// other steps. Nothing throws: a record that cannot be read leaves its key (or its binding)
// out, with a printed line.
#pragma once

#include <QStringView>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core_lib_generated.h"
#include "device/state_data.h"
#include "logic/keys/key_layouts_builder.h"
#include "logic/keys/key_style.h"

namespace quillon::keys {

inline constexpr int64_t kMainLayer = 0;
inline constexpr int64_t kFnLayer = 1;
inline constexpr int64_t kGamepadLayer = 255;

// The analog settings of one key (none until read); the page owns it, overlays observe it.
using AnalogState = model::StateData<std::shared_ptr<client::AnalogKeyInfo2>>;
using AnalogValues = std::vector<std::shared_ptr<AnalogState>>;

// One advanced key in use, as the advanced-key models give it.
struct AdvancedKeyUse {
  enum class Kind : uint8_t { DynamicKeystroke, ModTap, QuickTap, ToggleKey, UltraShot };
  Kind kind = Kind::DynamicKeystroke;
  std::shared_ptr<client::AdvancedKeyBinding> binding;
  int64_t keyIndex = 0;
  int64_t layer = kMainLayer;
  int64_t pairKeyIndex = -1;  // a quick tap's second key
};

// The label of a binding mode: 1 "DKS", 2 "MT", 3 "QT", 4 "TK", 5 "US", any other "Unknown".
std::string_view advancedKeyLabel(int64_t mode);

// One text of an overlay, placed 3 logical pixels in from its corner.
struct OverlayText {
  enum class Corner : uint8_t { TopLeft, TopRight, BottomRight, BottomLeft };
  Corner corner = Corner::TopLeft;
  std::string text;
  double fontSize = 8;
  int weight = 600;
  Argb color;
  bool rightAligned = false;
  std::optional<double> lineHeight;  // the font's own when none
  friend bool operator==(const OverlayText&, const OverlayText&) = default;
};

struct OverlayContent {
  std::vector<OverlayText> texts;  // in drawing order
  // A warning icon of size 20 in 0xFF0080FF, centred at the bottom of the key.
  bool uncalibratedWarning = false;
};

inline constexpr std::string_view kOverlayFont = "Visby CF";

// The colours and rules in which the two models' pages differ.
struct KeyboardUtilityModel {
  // setKeyStyles: the 60% pages highlight keys with rapid trigger or an advanced key and give
  // the others the base style with their own hover and selected borders; the TKL pages give
  // every key an unchanged copy of the base style.
  bool highlightKeys = true;
  // setGamepadKey: one style object for all bound keys (60%), or a copy for each (TKL).
  bool copyStylePerGamepadKey = false;
  // The trigger level's colour: by highlight (rapid trigger or label: strong) on the 60%
  // pages, by selection (selected: strong) on the TKL pages.
  bool triggerColourBySelection = false;
  Argb triggerColour = kBlack;
  Argb strongTriggerColour = kWhite;
  // The label's colour by mode: DKS, MT, QT, TK, US, any other.
  std::array<Argb, 6> labelColours{kWhite, kWhite, kWhite, kWhite, kWhite, kWhite};
  Argb rapidColour{0xFF00FFEE};
  Argb selectedRapidColour{0xFF00FFEE};
  // The TKL pages warn on keys whose analog record reports a maximum value of 0.
  bool uncalibratedWarning = false;
  std::optional<double> lineHeight = 0.0;

  static KeyboardUtilityModel sixtyPercent();
  // From the TKL theme's key style (trigger and rapid-trigger colours: apTextColor,
  // selectedApTextColor, secondaryTextColor, selectedSecondaryTextColor) and the first colour
  // of each advanced-key colour pair of the theme.
  static KeyboardUtilityModel tkl(const KeyboardKeyStyle& themeKeyStyle,
                                  const std::array<Argb, 6>& labelColours);
};

// The overlay of one drawn key: a description that the drawn keyboard renders from content()
// and redraws on every notification of `analog`, so live edits show without a new call.
class KeyOverlay {
 public:
  KeyOverlay(std::shared_ptr<AnalogState> analog, std::optional<std::string> label,
             Argb labelColour, bool showAnalogKey, bool selected,
             const KeyboardUtilityModel& model);

  const std::shared_ptr<AnalogState>& analog() const { return analog_; }
  const std::optional<std::string>& label() const { return label_; }
  // The texts for the analog record held now, the lengths with the decimal separator of the
  // language of `localeName` (l10n/numbers.h); empty while there is none.
  OverlayContent content(QStringView localeName = u"en") const;

 private:
  std::shared_ptr<AnalogState> analog_;
  std::optional<std::string> label_;
  Argb label_colour_;
  bool show_analog_key_;
  bool selected_;
  KeyboardUtilityModel model_;
};

class KeyboardUtility {
 public:
  explicit KeyboardUtility(KeyboardUtilityModel model) : model_(std::move(model)) {}

  struct Options {
    std::shared_ptr<client::GamePadCfg> gamepadCfg;
    std::vector<int64_t> selectedKeys;  // key indices (the TKL performance page)
    bool showAnalogKey = false;
  };

  // On layer 255 with a gamepad configuration: setGamepadKey alone. Otherwise setKeyNames,
  // setKeyStyles and, when there are analog values, setKeyRtOverlay.
  void setKeylayoutInfos(const AnalogValues& analog, const std::vector<AdvancedKeyUse>& advanced,
                         const KeyboardKeyStyle& baseStyle, int64_t layer,
                         const std::vector<std::shared_ptr<client::KeyInfo>>& records,
                         const DrawnKeys& keys, const Options& options) const;

  // Each key's caption and icon from its record's assignment on the layer; a key without one
  // (code beyond the records, layer 255) gets the empty caption.
  void setKeyNames(int64_t layer, const std::vector<std::shared_ptr<client::KeyInfo>>& records,
                   const DrawnKeys& keys) const;
  // Styles of the keys that have an analog value, then the captions of the advanced keys of
  // the layer (a mod tap shows its key data 1; a quick tap its key data 0 on the lower and 1 on
  // the higher key index).
  void setKeyStyles(const AnalogValues& analog, const std::vector<AdvancedKeyUse>& advanced,
                    const KeyboardKeyStyle& baseStyle, int64_t layer, const DrawnKeys& keys,
                    bool showAnalogKey) const;
  // An overlay on each key that has an analog value; notifies those keys.
  void setKeyRtOverlay(const AnalogValues& analog, const std::vector<AdvancedKeyUse>& advanced,
                       int64_t layer, const DrawnKeys& keys,
                       const std::vector<int64_t>& selectedKeys, bool showAnalogKey) const;
  // Clears every caption, then gives each key bound to a gamepad target (by its place in the
  // list) that target's caption and icon, the base style and no overlay.
  void setGamepadKey(const KeyboardKeyStyle& baseStyle, client::GamePadCfg& cfg,
                     const DrawnKeys& keys) const;

  // The 60% pages' styles for a highlighted and an ordinary key.
  static KeyboardKeyStyle highlightedStyle(const KeyboardKeyStyle& base);
  static KeyboardKeyStyle ordinaryStyle(const KeyboardKeyStyle& base);

  const KeyboardUtilityModel& model() const { return model_; }

 private:
  KeyboardUtilityModel model_;
};

}  // namespace quillon::keys
