// What a simulated keyboard holds of each of its profiles: the key, analog and LED-effect records
// of one profile by index, the light bar (the keyboard's, no profile's), and a guard that keeps
// all of them with the system record and puts them back, the keyboard on its first profile and
// the Hall travel and calibration knobs as they start.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "sim_support/sim_fixture.h"

namespace quillon::testing {

inline constexpr uint8_t kProfileSystemCmd = 0x02;
inline constexpr uint8_t kProfileKeyCmd = 0x10;
inline constexpr uint8_t kProfileAnalogCmd = 0x1C;
inline constexpr uint8_t kProfileLedEffectCmd = 0x26;
inline constexpr uint8_t kLightBarCmd = 0x2A;
inline constexpr uint8_t kSimProfiles = 4;

inline uint8_t keyRecordCount(size_t keyboard) { return keyboard == kTklKeyboard ? 87 : 68; }

// Every record of `cmd` that profile `profile` holds, by index.
inline std::map<uint8_t, Bytes> profileRecordsOf(size_t keyboard, uint8_t profile, uint8_t cmd) {
  std::map<uint8_t, Bytes> out;
  const uint8_t count = cmd == kProfileLedEffectCmd ? 1 : keyRecordCount(keyboard);
  for (uint8_t i = 0; i < count; ++i) {
    if (auto r = SimLibrary::get().profileRecord(keyboard, profile, cmd, i)) out.emplace(i, *r);
  }
  return out;
}

// Key `key` of each profile carries a Fn-layer value of its own (`base` + the profile), so that
// a record of one profile written into another, or a backup of another profile, shows. False
// when a profile lacks the key's record.
inline bool markEveryProfile(size_t keyboard, uint8_t key, uint8_t base) {
  constexpr size_t kFnLayerValueAt = 28;  // in a key record: the Fn layer's first value byte
  auto& sim = SimLibrary::get();
  for (uint8_t p = 0; p < kSimProfiles; ++p) {
    auto record = sim.profileRecord(keyboard, p, kProfileKeyCmd, key);
    if (!record || record->size() <= kFnLayerValueAt) return false;
    record->at(kFnLayerValueAt) = static_cast<uint8_t>(base + p);
    if (!sim.putProfileRecord(keyboard, p, kProfileKeyCmd, key, *record)) return false;
  }
  return true;
}

inline std::map<uint8_t, Bytes> lightBarOf(size_t keyboard) {
  std::map<uint8_t, Bytes> out;
  for (uint8_t i = 0; i < 8; ++i) {
    if (auto r = SimLibrary::get().record(keyboard, kLightBarCmd, i)) out.emplace(i, *r);
  }
  return out;
}

class ProfilesGuard {
 public:
  explicit ProfilesGuard(size_t keyboard) : keyboard_(keyboard) {
    auto& sim = SimLibrary::get();
    for (uint8_t p = 0; p < kSimProfiles; ++p) {
      for (uint8_t cmd : {kProfileKeyCmd, kProfileAnalogCmd, kProfileLedEffectCmd}) {
        for (const auto& [i, bytes] : profileRecordsOf(keyboard, p, cmd)) kept_.push_back({p, cmd, i, bytes});
      }
    }
    bar_ = lightBarOf(keyboard);
    system_ = sim.record(keyboard, kProfileSystemCmd, 0);
  }
  ~ProfilesGuard() {
    auto& sim = SimLibrary::get();
    sim.clearFaults(keyboard_);
    sim.resetCalibration(keyboard_);
    for (size_t k = 0; k < keyRecordCount(keyboard_); ++k) sim.setHallTravel(keyboard_, k, 0);
    for (const auto& k : kept_) sim.putProfileRecord(keyboard_, k.profile, k.cmd, k.index, k.bytes);
    for (const auto& [i, bytes] : bar_) sim.putRecord(keyboard_, kLightBarCmd, i, bytes);
    if (system_) sim.putRecord(keyboard_, kProfileSystemCmd, 0, *system_);
    sim.switchProfileOnKeyboard(keyboard_, 0);
  }
  ProfilesGuard(const ProfilesGuard&) = delete;
  ProfilesGuard& operator=(const ProfilesGuard&) = delete;

 private:
  struct Kept {
    uint8_t profile, cmd, index;
    Bytes bytes;
  };
  size_t keyboard_;
  std::vector<Kept> kept_;
  std::map<uint8_t, Bytes> bar_;
  std::optional<Bytes> system_;
};

}  // namespace quillon::testing
