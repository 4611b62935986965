// The newest firmware the store offers for a keyboard, and the process-wide pair (current
// version, latest version) that the TKL frame's bell and firmware tab follow.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bridge/core_lib.h"
#include "bridge/future.h"
#include "device/device.h"
#include "device/keyboards.h"
#include "device/state_data.h"
#include "logic/firmware/firmware_info.h"
#include "logic/firmware/firmware_store.h"

namespace quillon::firmware {

// The store's version is newer than the keyboard's, both 16-bit words as the keyboard
// numbers its firmware. False when either is unknown or no such word (-1, 67782: never the
// low bits of it).
bool isNewerFirmware(std::optional<int64_t> current, std::optional<int64_t> latest);

// The version word that the store lists for the keyboard's model code (its own product's
// configuration, else the fallback product's), or none; an entry whose version is no 16-bit
// word offers none. Never fails: a failure below it yields none.
client::Future<std::optional<int64_t>> latestVersion(const client::DeviceId& device,
                                                     int64_t modelCode, FirmwareStore& store);
// The same for the keyboard of `model`.
client::Future<std::optional<int64_t>> latestVersion(const model::VeyraDevice& model,
                                                     int64_t modelCode, FirmwareStore& store);

// The latest version, and whether the lookup failed: no version, and the store could not be
// read on the way (see ConfigLookup), so whether a newer release exists is not known.
struct LatestRelease {
  std::optional<int64_t> version;
  bool failed = false;
};
client::Future<LatestRelease> latestRelease(const model::VeyraDevice& model, int64_t modelCode,
                                            FirmwareStore& store);

using VersionPair = std::pair<std::optional<int64_t>, std::optional<int64_t>>;
using VersionObservable = model::TklStateData<VersionPair>;

class FirmwareVersionChecker {
 public:
  // Empty at first; (current, latest) after a check, (none, none) after one that failed.
  static VersionObservable& firmwareVersions();
  // Refreshes the pair for the connected keyboard `device` and yields the observable. A check
  // started while one runs yields at once and does nothing else.
  static client::Future<VersionObservable*> check(const client::DeviceId& device);
  // The same for the keyboard of `model`, its device information read afresh.
  static client::Future<VersionObservable*> check(std::shared_ptr<model::VeyraDevice> model);
  // Both versions known and current < latest.
  static bool hasNew();
  static std::string toStrVersion(int64_t word) { return firmware::toStrVersion(word); }

  // The store the checks use (a store over the process's HTTP client by default).
  static void setStore(std::shared_ptr<FirmwareStore> store);

 private:
  using PidRead = std::function<uint16_t()>;
  using InfoRead = std::function<client::Future<std::shared_ptr<client::DeviceInfo>>()>;
  static client::Future<VersionObservable*> checkWith(PidRead pid, InfoRead read);
  static client::Future<void> refresh(PidRead pid, InfoRead read);
  static bool busy_;
};

}  // namespace quillon::firmware
