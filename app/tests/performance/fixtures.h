// The performance suites' guard over a simulated keyboard: it keeps the analog
// records, the LED effect and the light bar, and puts them back (faults, Hall
// travel and the calibration reply cleared) when it goes.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "logic/performance/page_logic.h"
#include "sim_support/sim_fixture.h"

namespace quillon::testing {

inline constexpr uint8_t kAnalogCmd = 0x1C;
inline constexpr uint8_t kSaveAllCmd = 0x0D;
inline constexpr uint8_t kLedEffectCmd = 0x26;
inline constexpr uint8_t kAmbientCmd = 0x2A;

inline size_t keyCount(size_t keyboard) { return keyboard == kTklKeyboard ? 87 : 68; }

// How each model's frame has its performance page load: the TKL works on the device model's
// parts and publishes its keyboard, the 60% reads the keyboard at every load.
inline performance::PageLoads loadsOf(size_t keyboard) {
  return keyboard == kTklKeyboard ? performance::PageLoads{model::Freshness::asLoaded, true}
                                  : performance::PageLoads{model::Freshness::fromKeyboard, false};
}

class AnalogRestore {
 public:
  explicit AnalogRestore(size_t keyboard) : keyboard_(keyboard) {
    auto& sim = SimLibrary::get();
    for (uint8_t i = 0; i < 120; ++i) {
      if (auto r = sim.record(keyboard, kAnalogCmd, i)) analog_.emplace_back(i, *r);
    }
    led_ = sim.record(keyboard, kLedEffectCmd, 0);
    for (uint8_t i = 0; i < 8; ++i) {
      if (auto r = sim.record(keyboard, kAmbientCmd, i)) ambient_.emplace_back(i, *r);
    }
  }
  ~AnalogRestore() {
    auto& sim = SimLibrary::get();
    sim.clearFaults(keyboard_);
    sim.setReplyDelay(keyboard_, 0);
    sim.resetCalibration(keyboard_);
    for (size_t k = 0; k < keyCount(keyboard_); ++k) sim.setHallTravel(keyboard_, k, 0);
    for (const auto& [i, bytes] : analog_) sim.putRecord(keyboard_, kAnalogCmd, i, bytes);
    if (led_) sim.putRecord(keyboard_, kLedEffectCmd, 0, *led_);
    for (const auto& [i, bytes] : ambient_) sim.putRecord(keyboard_, kAmbientCmd, i, bytes);
  }
  const std::vector<std::pair<uint8_t, Bytes>>& analog() const { return analog_; }

 private:
  size_t keyboard_;
  std::vector<std::pair<uint8_t, Bytes>> analog_;
  std::optional<Bytes> led_;
  std::vector<std::pair<uint8_t, Bytes>> ambient_;
};

}  // namespace quillon::testing
