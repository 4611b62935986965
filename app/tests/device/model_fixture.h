// What the device model's tests over the simulated keyboards share: a fresh model of a
// keyboard, the keyboard's requests since a point, and a guard that puts records back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "device/device.h"
#include "sim_support/sim_fixture.h"

namespace quillon::testing {

inline client::DeviceId keyboardId(size_t keyboard) {
  return keyboard == kTklKeyboard ? tklId() : sixtyId();
}

// A model of its own (not the cache's), subscribed to the keyboard's status.
inline std::shared_ptr<model::VeyraDevice> freshModel(size_t keyboard = kTklKeyboard) {
  auto m = model::VeyraDevice::create(client::VeyraDevice(keyboardId(keyboard)));
  EXPECT_TRUE(runUntil([&] { return m->statusSubscribed(); }));
  return m;
}

inline bool ready(const std::shared_ptr<model::VeyraDevice>& m,
                  std::vector<model::VeyraDeviceApis> parts) {
  return awaitValue(m->getReady(std::move(parts))).ready;
}

// The requests the keyboard decoded from `from` on, as (command, index) pairs.
inline std::vector<std::pair<int, int>> commandsSince(size_t keyboard, size_t from) {
  std::vector<std::pair<int, int>> out;
  for (const auto& r : SimLibrary::get().requests(keyboard, from)) out.emplace_back(r.cmd, r.index);
  return out;
}

// Keeps the listed records of a keyboard's store and puts them back when it goes (erasing
// those it did not hold), with the fault knobs off. Text records come back without their
// encoding: guard only records whose text the later tests do not read.
class StoreGuard {
 public:
  StoreGuard(size_t keyboard, std::vector<std::pair<uint8_t, uint8_t>> records)
      : keyboard_(keyboard) {
    for (auto [cmd, index] : records) {
      kept_.push_back({cmd, index, SimLibrary::get().record(keyboard, cmd, index)});
    }
  }
  ~StoreGuard() {
    auto& sim = SimLibrary::get();
    sim.clearFaults(keyboard_);
    for (const auto& k : kept_) {
      if (k.bytes) {
        sim.putRecord(keyboard_, k.cmd, k.index, *k.bytes);
      } else {
        sim.eraseRecord(keyboard_, k.cmd, k.index);
      }
    }
  }
  StoreGuard(const StoreGuard&) = delete;
  StoreGuard& operator=(const StoreGuard&) = delete;

 private:
  struct Kept {
    uint8_t cmd;
    uint8_t index;
    std::optional<Bytes> bytes;
  };
  size_t keyboard_;
  std::vector<Kept> kept_;
};

// The records the simulated keyboards lack by default, so that every part can load: two
// advanced-key bindings, a colour table and two touch sensors.
inline void putExtraRecords(size_t keyboard) {
  auto& sim = SimLibrary::get();
  for (uint8_t slot = 0; slot < 2; ++slot) sim.putRecord(keyboard, 0x1D, slot, Bytes(48, 0));
  sim.putRecord(keyboard, 0x12, 0, {2, 0, 1, 2, 3, 4, 5, 6});
  sim.putRecord(keyboard, 0x13, 0, {1, 0, 2, 0, 3, 0, 4, 0});
  sim.putRecord(keyboard, 0x13, 1, {5, 0, 6, 0, 7, 0, 8, 0});
}

}  // namespace quillon::testing
