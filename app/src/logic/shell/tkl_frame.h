// The TKL frame's logic (the frame works through the keyboard's device model): its look and
// the theme button, the design canvas's scale and the enlarge tip, the tab bar's items, the
// firmware bell, the profile drop-down with backup and restore, and the language drop-down's
// open count.
//
// The profile value that the pages follow is AppContext::activeProfile, as in the 60% frame:
// the frame sets it from the model's profile selection whenever that is set (the system
// information read, a switch the keyboard took, one made on the keyboard, a restore).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/app_context.h"
#include "device/backup.h"
#include "device/device.h"
#include "device/state_data.h"
#include "logic/shell/page_work.h"
#include "logic/shell/pages.h"
#include "logic/shell/profile_backup.h"
#include "logic/shell/welcome.h"

namespace quillon::shell {

enum class Brightness { light, dark };

// One of the four TKL looks: the standard or the Tavrin look, light or dark.
struct TklTheme {
  TklLook look = TklLook::tavrin;
  Brightness brightness = Brightness::light;
  // "TKL" or "Tavrin".
  std::string typeName() const { return look == TklLook::tavrin ? "Tavrin" : "TKL"; }
  friend bool operator==(const TklTheme&, const TklTheme&) = default;
};

// The look that views read when their theme carries none (`TKLTheme.instance`): the Tavrin
// light look at start, the open frame's look while a TKL frame is shown, the last one after.
TklTheme& tklThemeInstance();

// The theme of a look's name and a brightness: "Tavrin" gives the Tavrin look, any other name
// the standard one.
TklTheme resolveTheme(Brightness brightness, const std::string& typeName);
// The theme button: with numpad 9 held the look switches and the brightness stays; otherwise
// the brightness flips.
TklTheme nextTheme(const TklTheme& current, bool numpad9Held);

// The design canvas, scaled down (never up) to the window.
inline constexpr double kCanvasWidth = 1920;
inline constexpr double kCanvasHeight = 980;
// The smallest window (logical units) that needs no enlarge tip.
inline constexpr double kMinWindowWidth = 1280;
inline constexpr double kMinWindowHeight = 653;

// The canvas's scale in a box of the given size: at most 1, the aspect kept.
double canvasScale(double boxWidth, double boxHeight);
// The window in logical units is smaller than 1280 x 653.
bool needsEnlargeTip(double physicalWidth, double physicalHeight, double devicePixelRatio);

// The tab bar's pages, in tab order: every page of the table (whatever the keyboard's API
// list), each tab as wide as its row says.
std::vector<PageKind> tabPages();
inline constexpr int kFirmwareUpdateTab = 2;  // of the settings page's own tabs
inline constexpr std::chrono::milliseconds kBellTabDelay{100};

// The language drop-down's open menus: the arrow turns up with the first and back with the
// last one.
class LanguageDropdownCount {
 public:
  void opened() { ++openCount_; }
  // True when the arrow goes back down.
  bool closed();
  int openCount() const { return openCount_; }

 private:
  int openCount_ = 0;
};

class TklFrame {
 public:
  enum class TipAction { none, show, remove };
  enum class ProfileState { loading, noSystemInfo, ready };
  static constexpr const char* kNoSystemInfo = "Failed to get system info";

  // `startFirmwareCheck`: starts the keyboard's firmware version check (not awaited).
  TklFrame(std::shared_ptr<model::VeyraDevice> model, TklLook look,
           std::function<void(std::shared_ptr<model::VeyraDevice>)> startFirmwareCheck = {},
           model::AppContext& context = model::AppContext::instance());
  TklFrame(const TklFrame&) = delete;
  TklFrame& operator=(const TklFrame&) = delete;

  const std::shared_ptr<model::VeyraDevice>& model() const { return model_; }

  // --- Look ---
  model::TklStateData<TklTheme> theme;
  // The theme button; answers the new theme.
  TklTheme pressThemeButton(bool numpad9Held);

  // --- Window ---
  // The window-size check: the enlarge tip's next step (shown once, removed when the window
  // is large enough).
  TipAction windowSizeCheck(double physicalWidth, double physicalHeight, double devicePixelRatio);
  bool tipShown() const { return tipShown_; }
  // The laid-out box around the canvas: sets windowScale to the smaller factor.
  void measuredScale(double boxWidth, double boxHeight);
  // Coalesced checks: true when a check is to be scheduled (none pending yet).
  bool metricsChanged();
  // The scheduled check runs now: true when it should (clears the mark).
  bool takePendingCheck();

  // --- Bell ---
  static bool bellEnabled(std::optional<int64_t> current, std::optional<int64_t> latest);

  // --- Profile drop-down ---
  // Loading asks the model for its system information (once per frame, not awaited).
  ProfileState profileState();
  std::optional<int64_t> profileCount() const { return model_->systemInfo.cfgRange(); }
  int64_t currentProfile() const;
  // While a long action holds the keyboard's profile (AppContext::profileHolds: a calibration,
  // a macro delete) the drop-down and its backup and restore buttons take no press: no switch,
  // nothing saved or restored. Set whenever the holds change.
  bool profilesHeld() const { return context_.profileHeld(); }
  model::StateData<int64_t>& profileHolds() { return context_.profileHolds; }
  // Switches the keyboard's profile through the model (no save-all): nothing for the active
  // one (unless the profile is in doubt) or an index out of range, or while the profile is
  // held. The selection shows the new profile once the keyboard took it (the profile parts are
  // then cleared); after a switch it did not answer as taken, the profile it names when read
  // again. Answers what the window tells when the switch did not go through.
  client::Future<std::optional<ProfileSwitchNotice>> setCurrentProfile(int64_t index);
  // The download button of the current profile's entry (cancelled while the profile is held).
  client::Future<BackupSave> saveBackup(model::SaveDialog& dialog, std::string profileText);
  // The upload button: when written, the profile parts are cleared and the profile's listeners
  // are told, so the pages read their data again (cancelled while the profile is held).
  client::Future<BackupRestore> restoreBackup(OpenFileDialog& dialog);

  // --- Language drop-down ---
  LanguageDropdownCount languageMenus;

  // --- Pages ---
  // What the user has under way on the frame's pages: the keyboard's own while it stays
  // plugged in (the welcome page keeps it for the next frame of the keyboard), else the
  // frame's.
  const std::shared_ptr<PageWork>& work() const { return work_; }
  void setWork(std::shared_ptr<PageWork> work) {
    if (work) work_ = std::move(work);
  }

 private:
  std::shared_ptr<PageWork> work_ = std::make_shared<PageWork>();
  std::shared_ptr<model::VeyraDevice> model_;
  model::AppContext& context_;
  bool tipShown_ = false;
  bool checkPending_ = false;
  bool systemInfoAsked_ = false;
  model::Subscription<int64_t> selection_;
};

}  // namespace quillon::shell
