// The 60% frame's logic (the frame reaches the keyboard through its device model, reading
// afresh rather than through the model's loaded parts): opening (identity, profiles, firmware check, desktop size), the profile buttons, the
// 100 ms status poll that follows profile switches made on the keyboard (as the model follows
// them), the side menu (the
// page table's pages whose API the keyboard lists) and the backup menu.
//
// The profile value is AppContext::activeProfile: the pages listen to it and read their data
// again whenever it is set. Everything runs on the event loop; the frame may be destroyed
// while one of its asynchronous steps waits: the frame is the context of its steps, which are
// dropped with it (device/continuation.h).
#pragma once

#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/core_lib.h"
#include "device/app_context.h"
#include "device/backup.h"
#include "device/continuation.h"
#include "device/device.h"
#include "logic/shell/page_work.h"
#include "logic/shell/pages.h"
#include "logic/shell/profile_backup.h"

namespace quillon::shell {

struct SixtyFrameHooks {
  // The newest firmware version word in the store for (keyboard, model code); none when
  // unknown. Not set: no firmware check.
  std::function<client::Future<std::optional<int64_t>>(std::shared_ptr<model::VeyraDevice>, int64_t)>
      latestVersion;
  // The desktop's rectangle: left, right, top, bottom.
  std::function<std::vector<int32_t>()> screensRect;
  // Key captions follow the keyboard's language layout.
  std::function<void(int64_t modelCode)> applyKeyLayout;
  std::chrono::milliseconds pollInterval{100};

  // The application's: the library's screens rectangle and key captions.
  static SixtyFrameHooks standard();
};

// True when the store's version is newer than the keyboard's (both known).
bool firmwareIsNewer(std::optional<int64_t> current, std::optional<int64_t> latest);

// The keyboard's desktop fields for a rectangle (left, right, top, bottom), each clamped to
// the 16-bit range: width-negative = -left, width = right, height-negative = -top,
// height = bottom.
struct DesktopFields {
  uint16_t widthNegative = 0, width = 0, heightNegative = 0, height = 0;
  friend bool operator==(const DesktopFields&, const DesktopFields&) = default;
};
std::optional<DesktopFields> desktopFields(const std::vector<int32_t>& rect);

class SixtyFrame : public QObject {
 public:
  enum class Phase { loading, shown, failed };
  static constexpr const char* kNoSystemInfo = "Failed to get system info";

  explicit SixtyFrame(std::shared_ptr<model::VeyraDevice> model,
                      SixtyFrameHooks hooks = SixtyFrameHooks::standard(),
                      model::AppContext& context = model::AppContext::instance());
  // Closing: the model code goes, hasNewFirmware becomes false, the poll stops.
  ~SixtyFrame();
  SixtyFrame(const SixtyFrame&) = delete;
  SixtyFrame& operator=(const SixtyFrame&) = delete;

  // The opening steps, one after the other (the frame shows once `phase` is shown, while the
  // firmware check and the desktop size still run); completes after the last one.
  client::Future<void> open();

  // Loading until the system information arrived; set on every change.
  model::StateData<Phase> phase{Phase::loading};
  const std::string& error() const { return error_; }
  const std::shared_ptr<model::VeyraDevice>& model() const { return model_; }
  int64_t profileCount() const { return profileCount_; }
  model::StateData<int64_t>& profile() { return context_.activeProfile; }
  // The side menu's pages: those the keyboard's API list offers.
  std::vector<PageKind> menuItems() const { return pagesFor(context_.supportedApis); }

  PageKind currentPage() const { return page_; }
  void selectPage(PageKind page) { page_ = page; }
  // What the user has under way on the frame's pages: the keyboard's own while it stays
  // plugged in (the welcome page keeps it for the next frame of the keyboard), else the
  // frame's.
  const std::shared_ptr<PageWork>& work() const { return work_; }
  void setWork(std::shared_ptr<PageWork> work) {
    if (work) work_ = std::move(work);
  }

  // While a long action holds the keyboard's profile (AppContext::profileHolds: a calibration,
  // a macro delete) the profile buttons take no press: no switch, no backup menu, no backup
  // saved or restored. Set whenever the holds change.
  bool profilesHeld() const { return context_.profileHeld(); }
  model::StateData<int64_t>& profileHolds() { return context_.profileHolds; }

  // A profile button: switches the keyboard to profile `index` through the model (no
  // save-all). Nothing when it is the active one (unless the profile is in doubt) or out of
  // range, or while the profile is held; the value changes when the keyboard took it, and after a
  // switch it did not answer as taken to the profile it names when read again. Answers what the
  // window tells when the switch did not go through.
  client::Future<std::optional<ProfileSwitchNotice>> switchProfile(int64_t index);

  // The backup menu of the button of profile `index` opens (after its tap's switch) only when
  // the keyboard is on that profile: not while the profile is held or in doubt, nor after a
  // switch the keyboard did not take.
  bool backupOpen(int64_t index) const;
  // The backup menu: saves the profile the keyboard is on (the file named after it) and restores
  // into it; while the profile is held nothing is saved or restored (answered as cancelled).
  client::Future<BackupSave> saveBackup(model::SaveDialog& dialog, std::string profileText);
  // Restores a file; when written, the profile value is set again so that the open page reads
  // everything anew.
  client::Future<BackupRestore> restoreBackup(OpenFileDialog& dialog);

  // One tick of the status poll (the timer calls it every pollInterval): the profile the model
  // follows from the keyboard's status reports (VeyraDevice::keyboardProfile: a report that
  // names nothing new since the last one, as every key press after a switch made here does,
  // changes nothing). A profile the keyboard does not have, or none known, changes nothing.
  void pollOnce();
  bool polling() const { return poll_ != nullptr && poll_->isActive(); }

 private:
  client::Future<void> checkFirmware(std::optional<int64_t> current, int64_t modelCode);
  client::Future<void> sendDesktop();

  std::shared_ptr<model::VeyraDevice> model_;
  SixtyFrameHooks hooks_;
  model::AppContext& context_;
  bool pollErrorShown_ = false;
  std::string error_;
  int64_t profileCount_ = 1;
  PageKind page_ = PageKind::led;
  std::shared_ptr<PageWork> work_ = std::make_shared<PageWork>();
  std::unique_ptr<QTimer> poll_;
};

}  // namespace quillon::shell
