// Pages in the gallery are pictured against the simulated keyboards: the simulated build of
// the library (build/lib-sim beside the program's folder, unless QUILLON_CORE_LIBRARY_DIR
// names another) with a TKL and a 60% keyboard (QUILLON_SIM_KEYBOARDS, default "tkl,60"),
// each with forty free advanced-key slots (QUILLON_SIM_ADVANCED_SLOTS, default 40), reached
// through the real bridge and device list; the macro recorder captures from the library's
// idle desktop (QUILLON_SIM_IDLE_CAPTURE). The library is bound at the first call.
//
//   auto keyboard = shots::simulatedKeyboard(ui::FrameKind::tkl);
//   if (!keyboard) return;  // no simulated library: the shot is left out
//   auto m = model::VeyraDevice::open(*keyboard);
//   shots::waitFor(m->getReady({...}));
#pragma once

#include <chrono>
#include <functional>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "bridge/core_lib.h"
#include "bridge/future.h"
#include "ui/theme/frame_theme.h"

namespace quillon::ui::shots {

// The connected simulated keyboard for a frame of `kind` (TKL: product 0x2504, 60%: 0x2404);
// none when the simulated library could not be bound or the keyboard did not appear.
std::optional<client::VeyraDevice> simulatedKeyboard(FrameKind kind);

// The simulated keyboard's number in QUILLON_SIM_KEYBOARDS ("tkl,60") for a frame's kind.
size_t simulatedKeyboardNumber(FrameKind kind);

// Everything the simulated keyboards hold (records of every profile, script areas, knobs),
// taken when made and put back when destroyed, after the writes of the device models opened
// on them were answered and those models closed; so every picture finds the keyboards as
// they came up. Before the simulated library is bound there is nothing to take: a picture
// that binds it leaves the keyboards as they came up. The test hooks of the simulated build
// reach them (nothing is kept without it).
class SimKeyboardsKept {
 public:
  SimKeyboardsKept();
  ~SimKeyboardsKept();
  SimKeyboardsKept(const SimKeyboardsKept&) = delete;
  SimKeyboardsKept& operator=(const SimKeyboardsKept&) = delete;

 private:
  std::vector<void*> _states;  // by keyboard number
};

// Writes `bytes` as record (command, index) of the simulated keyboard (through its test hook).
void putSimRecord(FrameKind kind, uint8_t cmd, uint8_t index, const std::vector<uint8_t>& bytes);
// Takes record (command, index) away from the simulated keyboard (the shot runner puts it back).
void eraseSimRecord(FrameKind kind, uint8_t cmd, uint8_t index);
// The simulated keyboard answers every request of command `cmd` `late` after it, or refuses
// each with `status` (the shot runner takes the knob back).
void delaySimReplies(FrameKind kind, uint8_t cmd, std::chrono::milliseconds late);
void refuseSimReplies(FrameKind kind, uint8_t cmd, uint8_t status);

// Runs the real event loop (bridge replies, timers) until done() holds; false after timeout.
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs the event loop until f completes; false when it failed or took longer than timeout.
template <class T>
bool waitFor(const client::Future<T>& f,
             std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  if (!waitUntil([&] { return f.isReady(); }, timeout)) return false;
  try {
    f.get();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace quillon::ui::shots
