// The lighting page of both frames, without a window: it reads the backlight
// effect (and on the TKL the light bar's records) and works on its own copies
// of them: each control's change edits the copy, and each completed change is
// written once with the model's write verbs and saved with one commit. The
// model's parts take only what the keyboard echoed; after a refusal the page
// shows what the keyboard holds again, and tells the failure. The colour picker
// is one colour and one bound target: picker moves preview the colour on the
// bound target, a commit (end of a gesture, a swatch, a typed value) is
// delivered to it once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/future.h"
#include "device/device.h"
#include "device/state_data.h"
#include "logic/lighting/ambient.h"
#include "logic/lighting/colour.h"
#include "logic/lighting/effect_rules.h"
#include "logic/lighting/effect_table.h"
#include "logic/lighting/write_coalescer.h"
#include "logic/pages/page_logic.h"

namespace quillon::lighting {

// A colour target of the page.
struct TargetId {
  enum class Kind { effect, indicator, ambientBackground, ambientKeyDepth, ambientTypingSpeed };
  Kind kind = Kind::effect;
  size_t index = 0;  // indicator: the position in the options' colour targets
  friend bool operator==(const TargetId&, const TargetId&) = default;
};

// What the page offers on a frame beyond the effect's rules.
struct PageOptions {
  const EffectOptions* effect = &EffectOptions::tkl();
  // The light bar's controls, panel and tutorial (TKL).
  bool ambient = true;
  // The picker's colour text field with its format drop-down (RGB, HSV, HSL, HEX) (TKL); else
  // its R, G and B fields.
  bool textFormats = true;
  // The keyboard drawn over the panels, its keys not selectable (60%).
  bool drawnKeyboard = false;
  // The page stands at once, each of its panels showing a busy indicator in place of what it
  // has not read yet (TKL); else the page shows once its records are read, behind the loading
  // overlay (60%).
  bool loadsInPlace = false;

  static PageOptions sixty() { return {&EffectOptions::sixty(), false, false, true, false}; }
  static PageOptions tkl() { return {&EffectOptions::tkl(), true, true, false, true}; }
};

enum class LightSlider { speed, brightness };

class LightingPageLogic : public pages::PageLogic {
 public:
  LightingPageLogic(std::shared_ptr<model::VeyraDevice> model, PageOptions options,
                    model::Freshness freshness = model::Freshness::asLoaded);
  ~LightingPageLogic() override;

  const PageOptions& options() const { return _options; }
  const EffectOptions& effectOptions() const { return *_options.effect; }

  // A load pass (PageLogic::load) reads the effect (and the light bar's
  // records) and takes the page's copies of them; the view rebuilds on
  // onChanged. The effect shows as soon as it is read; a read that gives none is told as the
  // page's failure (until a later read gives it).
  bool loaded() const { return _effect != nullptr; }
  // The light bar's read ended, and whether it failed (the model counts a list that came back
  // empty as a failed read: the library answers a keyboard that cannot be read with an empty
  // list, as one without the records).
  bool ambientLoaded() const { return _ambientLoaded; }
  bool ambientFailed() const { return _ambientFailed; }
  // The key records read for the drawn keyboard (empty without one, or when the read failed).
  std::vector<std::shared_ptr<const client::KeyInfo>> keyRecords() const;
  // A load pass has read (or failed to read) the key records of the drawn keyboard.
  bool keysRead() const { return _keysRead; }
  // The active profile changed: the binding is cleared and the effect read
  // again (one load pass).
  client::Future<void> profileChanged() { return load(); }

  // The light bar's live colours changed (a reply with the colours shown changes nothing).
  std::function<void()> barChanged;

  // --- the effect
  int64_t mode() const;
  GroupTile groupTile(int group);
  void tapGroup(int group);
  void chooseEffect(int group, int64_t position);
  bool switchOn() const;
  void toggleSwitch(bool on);
  // The shown slider value (stored; 0 when missing).
  int64_t sliderShown(LightSlider slider) const;
  // A move (nothing written) or the release (written).
  void moveSlider(LightSlider slider, double position, bool released);
  bool showsEffectColour() const;

  // --- the picker
  const Hsv& pickerColour() const { return _picker; }
  std::optional<TargetId> bound() const { return _bound; }
  // Binds a target: the picker takes its colour; nothing is written.
  void bind(TargetId target);
  // A move of the picker (area, hue slider): the picker and the bound target's
  // preview.
  void pickerMoved(const Hsv& colour);
  // A completed change: delivered once to the bound target, which writes it.
  void pickerCommitted(const Hsv& colour);
  // A colour entered in the colour text field: told on the console, then committed.
  void pickerTyped(const Hsv& colour);
  // The target's stored colour word (its alpha byte included).
  uint32_t storedColour(TargetId target) const;
  // The colour the target is drawn in: while bound and a gesture moves, the
  // picker's.
  uint32_t shownColour(TargetId target) const;
  bool hasTarget(TargetId target) const;

  // --- the light bar (TKL)
  // The page's copy of a role's record; null when the keyboard has none.
  const AmbientZone* ambientRecord(AmbientRole role) const;
  // The light bar's records the keyboard reported.
  size_t ambientRecordCount() const { return _zones.size(); }
  void changeAmbient(AmbientRole role, const AmbientChange& change);
  AmbientSlider ambientSliderShown(LightSlider slider) const;
  bool ambientSpeedEnabled() const;
  void moveAmbientSlider(LightSlider slider, double position, bool released);
  bool lightBarOn() const;
  void toggleLightBar();

  // The live picture of the light bar: the index of its first LED, found once, then the model's
  // poller reads the bar's LEDs every 33 ms while the page lives; a read whose bytes differ
  // from the last replaces the colours. Nothing polls once the page is disposed. Until a reply
  // the bar shows its default colours, none (an unlit plate) once the bar's records could not
  // be read.
  client::Future<void> startIndicator();
  bool indicatorReady() const { return _barStart.has_value(); }
  // The first read of the bar's LEDs ended, answered or not.
  bool indicatorRead() const { return _barRead; }
  const std::vector<uint32_t>& barColours() const { return _barColours; }

  // Writes started (for the tests).
  size_t effectWritesStarted() const { return _effectWrites.started(); }

 private:
  client::Future<void> loadPass() override;
  void disposed_() override;
  // The page shows its copies again (the view rebuilds).
  void notify();
  // The white effect colour at a showing of the effect (after a change of the user's, or after
  // a read): whether the picker's red goes to the bound target.
  bool whiteShown(bool userChange);
  // The page's copies taken again from the model's parts.
  void copyEffect();
  // The page's zones: the light-bar records read, up to the first slot that gave none.
  void takeZones(std::vector<std::shared_ptr<client::AmbientLed>> records);
  void effectRead();
  // The load's read of the effect ended with `failure` (empty: it was read).
  void effectAnswered(const std::string& failure);
  void writeEffect();
  client::Future<std::string> sendEffect();
  void writeAmbient(AmbientRole role);
  client::Future<std::string> sendAmbient(AmbientRole role);
  void effectRefused(const std::string& failure);
  void ambientRefused(const std::string& failure);
  void applyColour(TargetId target, uint32_t argb);
  // The picker's colour, remembered for the next opening where the page keeps it.
  void setPicker(const Hsv& colour);
  WriteCoalescer& ambientWriter(AmbientRole role);
  AmbientZone* zone(AmbientRole role);
  // Speed and brightness are one setting of the whole light bar: every zone takes the value.
  void setBarSpeed(int64_t value);
  void setBarBrightness(int64_t value);
  void barStatusRead(const std::vector<uint8_t>& status);

  PageOptions _options;
  // The page's own copies: the effect, and the light bar's zones in the keyboard's order.
  std::shared_ptr<client::LedEffect> _effect;
  std::vector<AmbientZone> _zones;
  // The model's effect part changed outside the page's writes (a key switched the lights).
  std::optional<model::Subscription<model::DeviceLEDEffect*>> _effectPart;
  LedEffectTypes _types;
  Hsv _picker;
  std::optional<TargetId> _bound;
  bool _moving = false;  // a picker gesture is under way (the bound target previews it)
  bool _ambientLoaded = false;
  bool _ambientFailed = false;
  // The failure told to the page is the effect read's (a later read that gives it clears it).
  bool _effectUnread = false;
  bool _keysRead = false;
  WriteCoalescer _effectWrites;
  std::vector<std::unique_ptr<WriteCoalescer>> _ambientWrites;
  std::optional<int64_t> _barStart;
  std::unique_ptr<model::LedStatusPoller> _barPoller;
  bool _barRead = false;
  std::vector<uint8_t> _barStatus;  // the last reply's bytes
  std::vector<uint32_t> _barColours{std::begin(kDefaultBarColours), std::end(kDefaultBarColours)};
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace quillon::lighting
