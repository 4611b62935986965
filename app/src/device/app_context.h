// The application-wide values that the screens of both models read: what the frames learnt
// about the open keyboard, the shell's flags, and the key-caption state that the key
// palette and the drawn keyboards of both models share. One object for the process
// (AppContext::instance()), on the UI thread; reset() puts every value back to its start, for
// tests.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bridge/core_lib.h"
#include "device/state_data.h"

namespace quillon::model {

class VeyraDevice;

class AppContext {
 public:
  static AppContext& instance();

  AppContext() = default;
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  // Every value back to its start; listeners stay subscribed and are notified of the values
  // that are observable.
  void reset();

  // --- What the frames learnt about the open keyboard (the keyboard itself is reached
  // through its model only) ---
  // The model code read from the keyboard's device information (`currentModelCode`); none
  // until a frame or page read it, cleared when the 60% frame closes.
  std::optional<int64_t> currentModelCode;
  // The keyboard's API list (`ConfigAppZentor3.supportedApis`).
  std::vector<int64_t> supportedApis;
  // Newer firmware exists for the open keyboard (`ConfigAppZentor3.hasNewFirmware`).
  StateData<bool> hasNewFirmware{false};
  // The active profile of the open keyboard, which its pages follow; both frames set it.
  StateData<int64_t> activeProfile{0};
  // The open keyboard's last status snapshot (the 60% frame's poll).
  StateData<std::shared_ptr<client::DeviceStatus>> deviceStatus;
  // Long actions that keep the open keyboard on its profile while they run (a calibration,
  // a macro delete that visits every profile): while the count is above zero the frames'
  // profile controls take no press. Taken and given back through ProfileHold.
  StateData<int64_t> profileHolds{0};
  bool profileHeld() const { return profileHolds.value().value_or(0) > 0; }

  // --- Shell flags ---
  // A settings page is about to send the keyboard into its bootloader (`bootloaderPending`).
  bool bootloaderPending = false;
  // The TKL canvas's scale to the window, at most 1 (`windowScale`).
  double windowScale = 1.0;
  // The firmware store's base address (`firmwareBaseUrl`); empty until the welcome page read
  // the packaged firmware information.
  std::string firmwareBaseUrl;

  // --- Macro recording options (`recordMousePosition`, `recordMouseOnlyPressed`) ---
  bool recordMousePosition = false;
  bool recordMouseOnlyPressed = false;

  // --- Key captions, shared by the palettes and drawn keyboards of both models ---
  // Key-table entries that the palette leaves out, by the key table's stable entry ids.
  std::set<uint32_t> hiddenKeys;
  // Captions that the keyboard's language layout set in place of a key-table entry's
  // initial caption, by entry id (`setKeyNameByLauyout`); they stay until its next call.
  std::map<uint32_t, std::string> captionOverrides;
  // (macro number, macro name) of every named script slot (`KeyOptions.avaliableMacros`).
  std::vector<std::pair<int64_t, std::string>> availableMacros;
  // The gamepad layer shows the classic table (`isClassicGamepad`), else the Xbox one.
  bool isClassicGamepad = false;
};

// One hold on the open keyboard's profile (AppContext::profileHolds), given back when it is
// destroyed or released. Move-only.
class [[nodiscard]] ProfileHold {
 public:
  ProfileHold() = default;
  explicit ProfileHold(AppContext& context);
  ProfileHold(ProfileHold&& other) noexcept;
  ProfileHold& operator=(ProfileHold&& other) noexcept;
  ProfileHold(const ProfileHold&) = delete;
  ProfileHold& operator=(const ProfileHold&) = delete;
  ~ProfileHold() { release(); }
  void release();
  bool held() const { return context_ != nullptr; }

 private:
  AppContext* context_ = nullptr;
};

}  // namespace quillon::model
