/*
 * Finds the firmware version the store lists for a keyboard and publishes it beside the version
 * the keyboard runs. Lookups go through latestReleaseOf, which tries the configuration of the
 * keyboard's own product and then the fallback product's. A check empties the shared pair in
 * checkWith, then refresh reads the keyboard, asks the store and sets the pair. The store, the
 * pair and busy_ are process-wide.
 */
#include "logic/firmware/firmware_version_checker.h"

#include "bridge/diagnostics.h"

namespace quillon::firmware {

using client::Future;

namespace {

std::shared_ptr<FirmwareStore>& checkerStore() {
  // Allocated once and not deleted, so it can still be used while other statics are destroyed at
  // exit. A null store, as after setStore(nullptr), is replaced by a default one at the next call.
  static auto* store = new std::shared_ptr<FirmwareStore>();
  if (!*store) *store = std::make_shared<FirmwareStore>();
  return *store;
}

}  // namespace

bool FirmwareVersionChecker::busy_ = false;

namespace {

// `store` is held by reference across both awaits, so the caller keeps it alive until the future
// completes.
Future<LatestRelease> latestReleaseOf(uint16_t pid, int64_t modelCode, FirmwareStore& store) {
  auto fetched = store.lookUpFirmwareConfig(pid, modelCode);
  const auto own = co_await fetched;
  // A version the keyboard's version field cannot hold is none: its entry offers nothing.
  if (own.config) {
    if (const Data* entry = own.config->entryFor(modelCode); entry != nullptr && entry->versionWord()) {
      co_return LatestRelease{*entry->versionWord(), false};
    }
  }
  auto fetchedFallback = store.lookUpFirmwareConfig(kFallbackPid, modelCode);
  const auto fallback = co_await fetchedFallback;
  std::optional<int64_t> version;
  if (fallback.config) {
    if (const Data* entry = fallback.config->entryFor(modelCode); entry != nullptr && entry->versionWord()) {
      version = *entry->versionWord();
    }
  }
  // With the own configuration unreadable and the fallback listing 259, the result is 259 and not
  // failed; with no version from either and one of them unreadable, it is failed.
  co_return LatestRelease{version, !version && (own.failed || fallback.failed)};
}

Future<std::optional<int64_t>> latestVersionOf(uint16_t pid, int64_t modelCode,
                                               FirmwareStore& store) {
  auto looking = latestReleaseOf(pid, modelCode, store);
  const auto found = co_await looking;
  co_return found.version;
}

}  // namespace

Future<std::optional<int64_t>> latestVersion(const client::DeviceId& device, int64_t modelCode,
                                             FirmwareStore& store) {
  return latestVersionOf(model::hidProductIdOf(device), modelCode, store);
}

Future<std::optional<int64_t>> latestVersion(const model::VeyraDevice& model, int64_t modelCode,
                                             FirmwareStore& store) {
  return latestVersionOf(model::hidProductIdOf(model.id()), modelCode, store);
}

Future<LatestRelease> latestRelease(const model::VeyraDevice& model, int64_t modelCode,
                                    FirmwareStore& store) {
  return latestReleaseOf(model::hidProductIdOf(model.id()), modelCode, store);
}

VersionObservable& FirmwareVersionChecker::firmwareVersions() {
  static auto* versions = new VersionObservable();
  return *versions;
}

void FirmwareVersionChecker::setStore(std::shared_ptr<FirmwareStore> store) {
  checkerStore() = std::move(store);
}

bool isNewerFirmware(std::optional<int64_t> current, std::optional<int64_t> latest) {
  // Both sides must lie in 0 to 65535 before they are compared: 258 against 259 gives true, 259
  // against 259 false, and 258 against 67782 false although the number is larger.
  const auto word = [](const std::optional<int64_t>& v) { return v && *v >= 0 && *v <= UINT16_MAX; };
  return word(current) && word(latest) && *current < *latest;
}

bool FirmwareVersionChecker::hasNew() {
  const auto& pair = firmwareVersions().value();
  return pair && isNewerFirmware(pair->first, pair->second);
}

Future<void> FirmwareVersionChecker::refresh(PidRead pid, InfoRead read) {
  // A copy of the pointer: setStore during an await replaces the shared one, and this check goes
  // on with the store it began with.
  auto store = checkerStore();
  VersionPair result;
  try {
    auto reading = read();
    const auto info = co_await reading;
    std::optional<int64_t> current;
    // Stays 0 when the keyboard gives no information or no model code; the store is then asked
    // with 0.
    int64_t model = 0;
    if (info) {
      if (auto ver = info->ver()) current = *ver;
      if (auto code = info->modelCode()) model = *code;
    }
    auto looking = latestVersionOf(pid(), model, *store);
    const auto latest = co_await looking;
    result = {current, latest};
  } catch (const std::exception& e) {
    client::printLine(std::string("Firmware version check failed: ") + e.what());
    result = {std::nullopt, std::nullopt};
  }
  // Cleared before the pair is set, so that a listener which starts another check on the change is
  // not turned away.
  busy_ = false;
  firmwareVersions().set(result);
}

Future<VersionObservable*> FirmwareVersionChecker::checkWith(PidRead pid, InfoRead read) {
  if (busy_) co_return &firmwareVersions();
  busy_ = true;
  firmwareVersions().set(std::nullopt);
  auto refreshed = refresh(std::move(pid), std::move(read));
  co_await refreshed;
  co_return &firmwareVersions();
}

Future<VersionObservable*> FirmwareVersionChecker::check(const client::DeviceId& device) {
  return checkWith([device] { return model::hidProductIdOf(device); },
                   [device] { return model::readDeviceInfo(device); });
}

Future<VersionObservable*> FirmwareVersionChecker::check(std::shared_ptr<model::VeyraDevice> model) {
  return checkWith([model] { return model::hidProductIdOf(model->id()); },
                   [model] { return model->freshDeviceInfo(); });
}

}  // namespace quillon::firmware
