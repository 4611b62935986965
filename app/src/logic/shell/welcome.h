// The welcome page's decisions: which frame a keyboard opens (by product id and model code),
// when a keyboard goes to the firmware update page instead (bootloader mode), and what an
// unplug does to the pages above the welcome page.
//
// WelcomeRouter holds no widgets: it tells the page what to do through events (open a frame,
// open the firmware update page, close the pages above the welcome page), and the page tells
// it when its pages close. It lives as long as the welcome page; a routing that completes after
// it is gone opens nothing.
//
// The page above the welcome page belongs to one keyboard, and only that keyboard's unplug
// closes it: a frame's keyboard, or the keyboard that the firmware update works with (until
// the update has found one: the bootloader keyboard the page was opened for). The unplug of
// any other keyboard changes nothing.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bridge/core_lib.h"
#include "device/app_context.h"
#include "device/continuation.h"
#include "device/device.h"
#include "device/keyboards.h"
#include "logic/shell/device_list.h"
#include "logic/shell/frame_kind.h"
#include "logic/shell/page_work.h"

namespace quillon::shell {

inline constexpr uint16_t kSixtyPid = 0x2404;
inline constexpr uint16_t kTklPid = 0x2502;
inline constexpr uint16_t kTavrinPid = 0x2504;

// The look a TKL frame starts with (light brightness).
enum class TklLook { tkl, tavrin };

struct FrameChoice {
  FrameKind kind = FrameKind::tkl;
  TklLook look = TklLook::tkl;
  friend bool operator==(const FrameChoice&, const FrameChoice&) = default;
};

// 0x2404 opens the 60% frame unless the model code is 7, 8 or 9 (those are TKL boards);
// every other keyboard opens the TKL frame, 0x2504 in the Tavrin look.
FrameChoice chooseFrame(int64_t pid, int64_t modelCode);

// A keyboard in bootloader mode speaks only the bootloader's report (id 2): it declares
// neither of the configuration reports 0x21 and 0x22, and it does declare report 2.
bool isBootloaderMode(const std::function<bool(uint8_t reportId)>& hasReportId);
bool isBootloader(const client::DeviceId& device);

// The selection dialog's row text: the product name as shown (model::shownName), or
// "Bootloader" when there is none.
std::string deviceRowLabel(const std::optional<std::string>& productName);

// Reads the packaged firmware information (an empty text counts as "{}") and, when it names
// a firmware address ("firmware_url"), makes it the firmware store's base address.
void applyFirmwareInfo(const QByteArray& json, model::AppContext& context);

struct OpenFrame {
  FrameChoice choice;
  client::DeviceId device;
  std::shared_ptr<model::VeyraDevice> model;
  // What the user has under way on the keyboard's pages, kept from its last frame.
  std::shared_ptr<PageWork> work;
};
struct OpenFirmwarePage {
  // Opened on the unplug of a keyboard sent into its bootloader for an update: the keyboard
  // that appears there was running its firmware a moment ago.
  bool cameFromFirmware = false;
};
struct ClosePagesAbove {};
// The keyboard being updated went away while its firmware was being written: the pages above
// closed, and the window says the update did not finish.
struct UpdateCutOff {};
using WelcomeEvent = std::variant<ClosePagesAbove, OpenFirmwarePage, OpenFrame, UpdateCutOff>;

class WelcomeRouter : public QObject {
 public:
  using Sink = std::function<void(const WelcomeEvent&)>;
  using BootloaderProbe = std::function<bool(const client::DeviceId&)>;

  WelcomeRouter(DeviceList& list, Sink sink,
                model::AppContext& context = model::AppContext::instance(),
                BootloaderProbe probe = isBootloader);
  ~WelcomeRouter();
  WelcomeRouter(const WelcomeRouter&) = delete;
  WelcomeRouter& operator=(const WelcomeRouter&) = delete;

  // Routes a keyboard chosen in the selection dialog: registers its unplug handling (once per
  // keyboard), then opens the firmware update page (bootloader mode) or, once the device
  // information has been read, the keyboard's frame. A keyboard without device information
  // is routed with model code 0.
  client::Future<void> connectDevice(client::DeviceId device);

  // The page tells the router what closed.
  void framePopped(const client::DeviceId& device);  // the model leaves the cache
  void firmwarePagePopped();                            // bootloaderPending is cleared
  // The open firmware page's update works with `device` now (none: it looks for one, or sent
  // its keyboard away itself): from here only that keyboard's unplug closes the page.
  void updatingKeyboard(const std::optional<client::DeviceId>& device);
  // The open firmware page's update has begun to write the keyboard's flash (the erase went
  // out) and has not yet succeeded: that keyboard's unplug now leaves it without whole
  // firmware.
  void updateFlashing(bool flashing);

  // The macros of every keyboard's pages (of the keyboards connected, and of those restarting
  // at the application's request) whose steps are not saved: what closing the window would
  // lose.
  std::vector<macros::MacroRef> unsavedMacros() const;

  bool firmwarePageOpen() const { return firmwarePageOpen_; }
  // The keyboard whose unplug closes the page above the welcome page, if any.
  const std::optional<client::DeviceId>& pageKeyboard() const { return owner_; }

 private:
  void onConnection(const client::DeviceId& device, bool connected);
  // True when the page opened.
  bool openFirmwarePage(bool endsUpdate);
  void watch(const client::DeviceId& device);

  DeviceList& list_;
  Sink sink_;
  model::AppContext& context_;
  BootloaderProbe probe_;
  // Keyboards whose unplug handling is registered, with the listener's id.
  std::map<client::DeviceId, DeviceList::ListenerId> registered_;
  bool firmwarePageOpen_ = false;
  std::optional<client::DeviceId> owner_;
  // The open firmware page was opened by an update's unplug; its pop clears bootloaderPending.
  bool pageEndsUpdate_ = false;
  bool flashing_ = false;
  // Per keyboard, what the user has under way on its pages: kept from one frame of the
  // keyboard to the next (the home button closes a frame) until the keyboard is unplugged.
  std::map<client::DeviceId, std::shared_ptr<PageWork>> work_;
  // The work of keyboards that left because the application restarted them (a polling rate,
  // a firmware update): the keyboard comes back under another id, and the first keyboard of
  // the same kind that was not there when it left, opened after it, takes its work again.
  // A keyboard's kind: its product id and product name, read when its frame opened (a
  // keyboard that left answers neither).
  struct Kind {
    int64_t pid = 0;
    std::optional<std::string> productName;
    bool operator==(const Kind&) const = default;
  };
  std::map<client::DeviceId, Kind> kinds_;
  struct Returning {
    Kind kind;
    std::vector<client::DeviceId> presentWhenLeft;
    std::shared_ptr<PageWork> work;
  };
  std::vector<Returning> returning_;
  // The work kept for `device` (opened now) from a keyboard that restarted, if it is that one.
  std::shared_ptr<PageWork> workOfReturning(const client::DeviceId& device, const Kind& kind);
};

}  // namespace quillon::shell
