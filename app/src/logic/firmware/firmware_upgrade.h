// The firmware update of a keyboard through its bootloader: the procedure that the update
// page runs once it is shown.
//
// It waits for a keyboard in bootloader mode (one that declares report id 2 and not 0x21),
// restarting application firmware that listens on report 2 into its bootloader first (at
// most kMaxBootloaderEntries times), reads the keyboard's version and model code, fetches
// the store's configuration and image, erases, writes the image in 32-byte blocks with at
// most three unanswered, verifies and runs the new firmware. The image is fetched and checked
// before anything changes on the keyboard: application firmware is sent into its bootloader
// only once a checked image for it is in hand, and kept for the passes after the entry.
// The page shows four observable values: the log lines, the progress, the update state and
// whether Cancel is allowed.
//
// Once the erase (or, without one, the first write) has gone out, the flash is erased or
// partly written: from there the write runs to its end, the verify and the run command
// included, or to its own failure, whether the page stays or not.
//
// A keyboard left in its bootloader by a failed attempt that touched nothing of its flash
// (no image, a refused download or file) can be started again with its own firmware when its
// flash is known to hold it: it ran that firmware when this update sent it into its
// bootloader (FirmwareUpgradeEnv::cameFromFirmware, or a bootloader entry of this procedure).
// A keyboard found in its bootloader without that knowledge may hold an erased or cut image
// from an earlier attempt: it is offered the update again, never a restart. keyboardRestart
// says when a restart is offered, and restartKeyboard() sends it the run command.
//
//   auto update = FirmwareUpgradeProcedure::create(env);
//   auto sub = update->updateState.listen([](auto& s) { ... });
//   update->start();
//   ...
//   update->pageClosed();   // the page went away: the procedure ends at its next check
#pragma once

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/core_lib.h"
#include "bridge/future.h"
#include "device/keyboards.h"
#include "device/state_data.h"
#include "logic/firmware/bootloader_protocol.h"
#include "logic/firmware/firmware_store.h"
#include "logic/firmware/hid_passive_rw.h"

namespace quillon::firmware {

enum class FirmwareUpdateState { allowUpdate, updating, updateSuccessful };
// "FirmwareUpdateState.allowUpdate" and so on.
std::string toString(FirmwareUpdateState state);

// What the procedure is doing, for the page's words.
enum class UpdateStep {
  waiting,             // for a keyboard in bootloader mode
  connecting,          // passive mode, the keyboard's information, the store's configuration
  enteringBootloader,  // application firmware restarts into its bootloader
  downloading,
  erasing,
  writing,
  verifying,
  restarting,  // the new firmware runs; the keyboard comes back
};

// Why an attempt ended without an update. A time-out is a step's reply that did not come.
enum class UpdateFailure {
  bootloaderEntry,    // the keyboard kept coming back in application firmware
  connection,         // the keyboard could not be reached, or its connection failed
  connectionTimeOut,  // it gave no device information in time
  noFirmware,         // the store has no usable firmware or configuration for it
  download,           // the image did not arrive whole
  badFile,            // the image is not the one the store names, or its size does not fit
  erase,
  eraseTimeOut,
  write,
  writeTimeOut,
  verify,
  verifyTimeOut,
};

// Whether the keyboard of a failed attempt can be started again with its own firmware.
enum class KeyboardRestart {
  unavailable,  // no failure, or one after which the keyboard runs its firmware or was erased
  offered,      // it waits in its bootloader with its flash untouched
  sending,      // the run command is on its way
  sent,         // the keyboard was told to run its firmware
  failed,       // the run command could not be sent (it may be offered again)
};

// Bootloader entries of one procedure before it gives up on a keyboard that keeps coming
// back in application firmware.
inline constexpr int kMaxBootloaderEntries = 3;

struct FirmwareUpgradeTiming {
  std::chrono::milliseconds devicePoll{1000};     // between looks for a bootloader device
  // After the reader starts: reports still on their way from an earlier session arrive
  // meanwhile and are dropped.
  std::chrono::milliseconds settle{100};
  std::chrono::milliseconds afterEntry{2000};     // after a bootloader entry
  std::chrono::milliseconds countdownStep{1000};  // seven steps after the run command
  std::chrono::milliseconds identifyReply{2000};
  std::chrono::milliseconds deviceInfoReply{2000};
  std::chrono::milliseconds eraseReply{5000};
  std::chrono::milliseconds writeReply{1000};
  std::chrono::milliseconds verifyReply{2000};
};

// What the procedure needs of the world; each member has the application's default.
struct FirmwareUpgradeEnv {
  // The connected keyboards, in order of connection (the device list's value).
  std::function<std::vector<client::DeviceId>()> devices;
  std::function<bool(const client::DeviceId&, uint8_t reportId)> hasReportId;
  std::function<uint16_t(const client::DeviceId&)> productId;  // may throw HidError
  std::function<client::Future<bool>(const client::DeviceId&)> isActiveMode;
  std::function<client::Future<bool>(const client::DeviceId&)> passiveMode;
  std::function<std::unique_ptr<RawReportPort>(const client::DeviceId&)> openPort;
  std::shared_ptr<FirmwareStore> store;
  FirmwareUpgradeTiming timing;
  // The keyboard that appears in its bootloader was running its firmware a moment ago: it was
  // sent there for this update (the page opened on the unplug that followed).
  bool cameFromFirmware = false;

  // The defaults: the device layer's calls for a connected keyboard (device/keyboards.h), the
  // bridge report port and a store over the process's HTTP client. `devices` has no default.
  static FirmwareUpgradeEnv application(std::function<std::vector<client::DeviceId>()> devices);
};

class FirmwareUpgradeProcedure : public std::enable_shared_from_this<FirmwareUpgradeProcedure> {
 public:
  static std::shared_ptr<FirmwareUpgradeProcedure> create(FirmwareUpgradeEnv env);

  // Runs the procedure once (later calls do nothing). It keeps itself alive until it ends.
  void start();
  // The page is gone: a download under way stops, the keyboard's report listener is removed
  // at once, and the procedure sends nothing more and ends; but a write that has begun (the
  // erase sent) goes on to its end or its own failure first.
  void pageClosed();
  bool isPageShown() const { return shown_; }
  // Completes when the procedure has ended (success, failure or a closed page).
  client::Future<void> finished() const { return finished_.future(); }
  bool isRunning() const { return started_ && !finished_.isCompleted(); }

  model::StateData<std::vector<std::string>> logLines{std::vector<std::string>{}};
  model::StateData<double> progress;  // none: no bar
  model::StateData<FirmwareUpdateState> updateState{FirmwareUpdateState::allowUpdate};
  model::StateData<bool> canCancel{true};
  // What it is doing, and why the last attempt failed (none until one failed).
  model::StateData<UpdateStep> step{UpdateStep::waiting};
  model::StateData<UpdateFailure> failure;
  // The log line that told why the last attempt failed (none after success).
  const std::optional<std::string>& failureCause() const { return cause_; }

  // The keyboard the procedure works with: none while it looks for one, and once it sent the
  // keyboard away itself (a bootloader entry, until it has found it again; the run command).
  model::StateData<client::DeviceId> keyboard;

  model::StateData<KeyboardRestart> keyboardRestart{KeyboardRestart::unavailable};
  // Once the procedure has ended with the restart offered (or failed): sends the run command
  // to the keyboard in its bootloader. Completes with whether it was sent; does nothing and
  // yields false at any other time.
  client::Future<bool> restartKeyboard();

 private:
  explicit FirmwareUpgradeProcedure(FirmwareUpgradeEnv env);
  struct Outcome {
    bool success = false;
    uint8_t runCode = 0;
  };
  // A fetched image that passed every check, for the keyboard it was fetched for.
  struct CheckedImage {
    uint16_t pid = 0;
    uint16_t modelCode = 0;
    BootloaderLayout layout;
    QByteArray image;
  };
  static client::Future<void> run(std::shared_ptr<FirmwareUpgradeProcedure> self);
  client::Future<std::optional<BootDeviceInfo>> readDeviceInfo(HidPassiveRW& reader, uint16_t pid);
  // Fetches the configuration and image for the keyboard and checks them; true with
  // `checked_` set, or false with the failure logged.
  client::Future<bool> fetchImage(uint16_t pid, const BootDeviceInfo& info);
  // Erases, writes and verifies `checked_`.
  client::Future<Outcome> flash(HidPassiveRW& reader);
  static client::Future<bool> sendRun(std::shared_ptr<FirmwareUpgradeProcedure> self);
  client::Future<bool> writeImage(HidPassiveRW& reader, const BootloaderLayout& layout,
                                  const QByteArray& image);
  std::optional<client::DeviceId> candidate() const;

  void log(const std::string& line);
  void logOverwrite(const std::string& line);
  // Logs the cause of a failure and tells what failed.
  void logFailure(UpdateFailure what, const std::string& line);
  void setStep(UpdateStep value);
  void setCanCancel(bool value);
  void disableCancel();
  void enableCancel();
  bool checkStatus(const BootloaderLayout& layout, const std::optional<std::vector<uint8_t>>& reply);

  FirmwareUpgradeEnv env_;
  std::shared_ptr<HidPassiveRW> reader_;      // the pass's reader, while there is one
  std::shared_ptr<HttpCancel> download_;      // the image download, while it runs
  bool started_ = false;
  bool shown_ = true;
  bool cancelDisabled_ = false;
  std::optional<std::string> cause_;
  std::optional<CheckedImage> checked_;
  // The configuration's run command, once one was read (the layout's default until then).
  uint8_t runCode_ = BootloaderLayout{}.runCmd;
  // The keyboard in its bootloader that the last attempt left untouched.
  std::optional<client::DeviceId> restartable_;
  // Set once the erase or a write has been sent in this pass.
  bool flashTouched_ = false;
  // From the erase (or first write) to the end of the pass: a closed page does not stop it.
  bool flashing_ = false;
  // The keyboard's flash holds the firmware it ran before this update (see cameFromFirmware).
  bool flashIntact_ = false;
  client::Promise<void> finished_;
};

}  // namespace quillon::firmware
