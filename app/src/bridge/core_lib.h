// CoreLib: the application's entry object of the call bridge.
//
// CoreLib::instance().init() loads quillon_core, checks that it was generated from the same
// function table (the content hash), hands it the messaging functions and the shutdown
// hook, and awaits the library's four initialisers. Every generated wrapper (the record
// handles' members, VeyraDevice, HidDevice and the free functions) calls the library through
// CoreLib::instance(); before init they throw StateError and call nothing.
//
// init needs a QCoreApplication; everything runs on its thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/future.h"
#include "bridge/library.h"
#include "core_lib_generated.h"

namespace quillon::client {

class CoreLib {
 public:
  struct Options {
    // Opens the library; the default searches as bridge/library.h says.
    std::function<OpenedLibrary()> open;
    // The content hash the library must answer; the default is kContentHash. Tests use it
    // to stand for a library of another table.
    std::optional<int32_t> expected_content_hash;
  };

  // The process's entry object: made at first use, never replaced.
  static CoreLib& instance();

  // A separate entry object, for tests of loading and set-up.
  CoreLib() = default;
  CoreLib(const CoreLib&) = delete;
  CoreLib& operator=(const CoreLib&) = delete;

  // Loads, checks and binds the library and runs the initialisers (HID, input recorder,
  // log, device, one after the other). Fails with StateError when called a second time.
  Future<void> init(Options options = {});

  bool isInitialised() const { return api_ != nullptr; }
  // The API object; StateError when the bridge has not been initialised.
  CoreLibApi& api();
  CoreLibApiImpl& apiImpl();
  // How the library file was opened.
  const std::string& loaderDebugText() const { return debug_text_; }

 private:
  void bind(Options& options);
  std::shared_ptr<CoreLibApiImpl> api_;
  std::string debug_text_;
};

// The live colours of a keyboard's LEDs from LED `start` on (the call of
// VeyraDevice::getLedStatus), made and waited for on a thread of the application's own: none
// when `waiter` was stopped first; null when the keyboard gave no reply. Throws the call's
// error. After init only.
std::optional<std::shared_ptr<ByteArray>> waitForLedStatus(const DeviceId& device, uint8_t start,
                                                           ReplyWaiter& waiter);

// The message of the state error of a wrapper called before CoreLib::init.
inline constexpr const char* kNotInitialisedMessage =
    "The bridge has not been initialised. Did you forget to await CoreLib::init()?";

}  // namespace quillon::client
