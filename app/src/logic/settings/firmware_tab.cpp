/*
 * Tracks the versions the firmware tab shows while lookups run: each start raises a ticket, and an
 * ending lookup may change the state only while its ticket is still the newest.
 */
#include "logic/settings/firmware_tab.h"

namespace quillon::settings {

namespace {

std::shared_ptr<firmware::FirmwareStore>& lookupStore() {
  // Allocated once and never deleted, so the store pointer stays usable while other static objects
  // are destroyed at exit.
  static auto* store = new std::shared_ptr<firmware::FirmwareStore>();
  return *store;
}

}  // namespace

uint64_t FirmwareTabVersions::startLookup() {
  _known.latest.reset();
  _known.checking = true;
  _known.failed = false;
  return ++_ticket;
}

void FirmwareTabVersions::keyboardRead(std::optional<int64_t> version,
                                       std::optional<int64_t> modelCode) {
  _known.current = version;
  _modelCode = modelCode.value_or(0);
}

bool FirmwareTabVersions::lookupEnded(uint64_t ticket, std::optional<int64_t> latest,
                                      bool failed) {
  if (ticket != _ticket) return false;
  _known.latest = latest;
  _known.checking = false;
  // A lookup flagged as failed that still brought a version counts as known, not as failed.
  _known.failed = failed && !latest;
  return true;
}

std::shared_ptr<firmware::FirmwareStore> FirmwareTabVersions::store() {
  auto& s = lookupStore();
  if (!s) s = std::make_shared<firmware::FirmwareStore>();
  return s;
}

void FirmwareTabVersions::setStore(std::shared_ptr<firmware::FirmwareStore> store) {
  lookupStore() = std::move(store);
}

}  // namespace quillon::settings
