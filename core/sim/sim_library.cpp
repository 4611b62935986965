// The simulated build of the library: quillon_core over a simulated HID bus with simulated
// keyboards, so that the application (and its tests) run without hardware.
//
// While the library loads, the bus is installed as the process's HID backend and the
// keyboards named by QUILLON_SIM_KEYBOARDS are plugged in: a comma-separated list of "tkl"
// and "60" (default "tkl"). Everything lives until the process ends.
#include <chrono>
#include <cstdlib>
#include <memory>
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
};

// Never destroyed: the library's threads may use the bus until the process ends.
[[maybe_unused]] const SimulatedBus* const kBus = new SimulatedBus();

}  // namespace
}  // namespace quillon::sim
