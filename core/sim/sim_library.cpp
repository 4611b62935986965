// The simulated build of the library: quillon_core over a simulated HID bus with simulated
// keyboards, so that the application (and its tests) run without hardware.
//
// While the library loads, the bus is installed as the process's HID backend and the
// keyboards named by QUILLON_SIM_KEYBOARDS are plugged in: a comma-separated list of "tkl"
// and "60" (default "tkl"). Everything lives until the process ends.
//
// Test hooks. The simulated build alone exports a few C functions through which a test in the
// application's process reaches its keyboards, numbered from 0 in the order of
// QUILLON_SIM_KEYBOARDS (unknown names take no number). Each answers false for a number that
// names no keyboard.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/hid/os_hid.h"
#include "api/log.h"
#include "testing/sim_hid/sim_hid_bus.h"
#include "testing/sim_keyboard/sim_keyboard.h"

namespace quillon::sim {
namespace {

struct SimulatedBus {
  std::shared_ptr<SimHidBus> bus = SimHidBus::create();
  std::vector<std::unique_ptr<SimKeyboard>> keyboards;

  SimulatedBus() {
    const char* env = std::getenv("QUILLON_SIM_KEYBOARDS");
    std::string_view list = env != nullptr && *env != '\0' ? env : "tkl";
    size_t n = 0;
    while (!list.empty()) {
      const auto comma = list.find(',');
      const auto name = list.substr(0, comma);
      list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
      Model model;
      if (name == "tkl") {
        model = Model::Tkl;
      } else if (name == "60") {
        model = Model::Sixty;
      } else {
        print_error_line("QUILLON_SIM_KEYBOARDS: unknown model " + std::string(name));
        continue;
      }
      const auto number = bus->plug(SimKeyboard::config(model, "SIM-KB-" + std::to_string(++n)));
      keyboards.push_back(std::make_unique<SimKeyboard>(bus->interface(number, 0), model));
      // Restarts unplug the keyboard and plug it back in, as a real one does.
      keyboards.back()->attach_bus(bus, number, std::chrono::milliseconds(1500));
    }
    install_process_hid_backend(bus->backend());
  }

  SimKeyboard* keyboard(size_t number) const {
    return number < keyboards.size() ? keyboards[number].get() : nullptr;
  }
};

// Never destroyed: the library's threads may use the bus until the process ends.
const SimulatedBus* const kBus = new SimulatedBus();

}  // namespace
}  // namespace quillon::sim

extern "C" {

// Keyboard `number` sends a broadcast with this payload (`length` bytes) on report 0x21.
__attribute__((visibility("default"))) bool quillon_sim_send_broadcast(size_t number,
                                                                        const uint8_t* payload,
                                                                        size_t length) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr || (payload == nullptr && length != 0)) return false;
  keyboard->send_broadcast(std::span<const uint8_t>(payload, length));
  return true;
}

// Keyboard `number` stores `length` bytes as its record (cmd, index), which its next read of
// that record answers.
__attribute__((visibility("default"))) bool quillon_sim_put_record(size_t number, uint8_t cmd,
                                                                    uint8_t index,
                                                                    const uint8_t* bytes,
                                                                    size_t length) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr || (bytes == nullptr && length != 0)) return false;
  keyboard->put(cmd, index, std::vector<uint8_t>(bytes, bytes + length));
  return true;
}

// Keyboard `number` answers every request `milliseconds` late from now on (0: at once).
__attribute__((visibility("default"))) bool quillon_sim_set_reply_delay(size_t number,
                                                                         uint32_t milliseconds) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr) return false;
  if (milliseconds == 0) {
    keyboard->clear_faults();
  } else {
    quillon::sim::SimFaults faults;
    faults.delay = std::chrono::milliseconds(milliseconds);
    keyboard->set_faults(faults);
  }
  return true;
}

}  // extern "C"
