// What the firmware tab knows of the versions, from one of two sources: the process-wide
// checker's pair (a check asked while one runs is ignored), or the tab's own lookups (it reads
// the keyboard once and asks the store itself; a check asked while one runs replaces it, and
// only the newest lookup's result is shown).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "logic/firmware/firmware_store.h"
#include "logic/settings/settings_rules.h"

namespace quillon::settings {

class FirmwareTabVersions {
 public:
  // --- the tab's own lookups

  // A new lookup: the latest version is unknown until it ends. Answers its ticket; the result
  // of any earlier ticket is dropped.
  uint64_t startLookup();
  // The keyboard's device information read: its version and model code (none: not given).
  void keyboardRead(std::optional<int64_t> version, std::optional<int64_t> modelCode);
  // The lookup `ticket` ended (`failed`: the store could not be read); false (nothing
  // changes) when a newer one was started since.
  bool lookupEnded(uint64_t ticket, std::optional<int64_t> latest, bool failed = false);
  // The model code the lookups ask for (0 until the keyboard named one).
  int64_t modelCode() const { return _modelCode; }

  // --- the checker's pair

  void follow(const std::optional<VersionPair>& pair) { _known = knownVersions(pair); }

  const KnownVersions& known() const { return _known; }
  UpdateOffer offer() const { return updateOffer(_known); }

  // The store the tabs' own lookups ask (a store over the process's HTTP client by default).
  static std::shared_ptr<firmware::FirmwareStore> store();
  static void setStore(std::shared_ptr<firmware::FirmwareStore> store);

 private:
  KnownVersions _known{std::nullopt, std::nullopt, true};
  int64_t _modelCode = 0;
  uint64_t _ticket = 0;
};

}  // namespace quillon::settings
