// The advanced-key suites' guard over a simulated keyboard: it keeps the key records and
// gives the keyboard four empty advanced-key slots, and puts everything back (faults cleared,
// key records restored, slots erased) when it goes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "sim_support/sim_fixture.h"

namespace quillon::testing {

// Puts back the key records and advanced-key slots a test changes.
class Restore {
 public:
  explicit Restore(size_t keyboard) : keyboard_(keyboard) {
    auto& sim = SimLibrary::get();
    for (uint8_t i = 0; i < 120; ++i) {
      if (auto r = sim.record(keyboard, 0x10, i)) keys_.emplace_back(i, *r);
    }
    for (uint8_t slot = 0; slot < 4; ++slot) sim.putRecord(keyboard, 0x1D, slot, Bytes(48, 0));
  }
  ~Restore() {
    auto& sim = SimLibrary::get();
    sim.clearFaults(keyboard_);
    for (const auto& [i, bytes] : keys_) sim.putRecord(keyboard_, 0x10, i, bytes);
    for (uint8_t slot = 0; slot < 4; ++slot) sim.eraseRecord(keyboard_, 0x1D, slot);
  }

 private:
  size_t keyboard_;
  std::vector<std::pair<uint8_t, Bytes>> keys_;
};

}  // namespace quillon::testing
