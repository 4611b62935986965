// Reading a keyboard's whole configuration, as the application does when a TKL keyboard is
// opened, against the simulated TKL keyboard with a transfer time of 1 ms per report in each
// direction, with the product's timings. The floor is what the reports alone cost: their
// number times 1 ms; the gap to it is the library's own time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "api/hid/os_hid.h"
#include "api/log.h"
#include "api/veyra_device/device.h"
#include "api/veyra_device/device_keys.h"
#include "api/veyra_device/device_lighting.h"
#include "api/veyra_device/device_system.h"
#include "testing/sim_hid/sim_hid_bus.h"
#include "testing/sim_keyboard/sim_keyboard.h"

namespace {

using namespace quillon;
using namespace std::chrono_literals;

// The reads run one after another on the calling thread, so their times add up. DoNotOptimize
// keeps the compiler from dropping results that nothing else uses.
void read_configuration(VeyraDevice device, DeviceLayer& layer) {
  benchmark::DoNotOptimize(veyra_device_get_device_info(device, layer));
  benchmark::DoNotOptimize(veyra_device_get_system_info(device, layer));
  benchmark::DoNotOptimize(veyra_device_get_optional_bytes(device, layer));
  benchmark::DoNotOptimize(veyra_device_get_key_infos(device, layer));
  benchmark::DoNotOptimize(veyra_device_get_analog_key_infos2(device, layer));
  benchmark::DoNotOptimize(veyra_device_get_advanced_keys(device, layer));
  benchmark::DoNotOptimize(veyra_device_get_led_effect(device, layer));
  benchmark::DoNotOptimize(veyra_device_get_led_infos(device, layer));
  benchmark::DoNotOptimize(veyra_device_get_color_tables(device, layer));
  benchmark::DoNotOptimize(veyra_device_get_gamepad_cfg(device, layer));
  benchmark::DoNotOptimize(veyra_device_get_ambient_leds(device, layer));
  benchmark::DoNotOptimize(veyra_device_get_script_names(device, layer));
}

// Setup happens once, outside the timed loop. The layer keeps to the host and the host to the bus,
// so the declaration order matters: locals are destroyed in reverse, the keyboard first and the
// bus handle last.
void BM_ReadTklConfiguration(benchmark::State& state) {
  auto bus = sim::SimHidBus::create();
  HidHost host(bus->backend());
  if (!host.start_library().ok()) {
    state.SkipWithError("HID layer did not start");
    return;
  }
  DeviceLayer layer(host);
  layer.init_app();
  const size_t number = bus->plug(sim::SimKeyboard::config(sim::Model::Tkl));
  auto iface = bus->interface(number, 0);
  sim::SimKeyboard keyboard(iface, sim::Model::Tkl);
  // Exactly one device must be listed, which makes index 0 below the simulated keyboard.
  if (!host.refresh_now().ok() || host.list_device_ids().size() != 1) {
    state.SkipWithError("keyboard not found");
    return;
  }
  const VeyraDevice device{host.list_device_ids()[0]};
  // Set only after the keyboard has been found, so that start-up and the refresh do not pay the
  // delay.
  iface->set_latency(1ms);

  size_t reports = 0;
  double elapsed_ms = 0;
  for (auto _ : state) {
    // The interface's counters keep running across passes, so each pass adds only its difference;
    // writes and inputs together cover both directions.
    const size_t before = iface->write_count() + iface->input_count();
    const auto start = std::chrono::steady_clock::now();
    read_configuration(device, layer);
    const auto took = std::chrono::steady_clock::now() - start;
    elapsed_ms += std::chrono::duration<double, std::milli>(took).count();
    reports += iface->write_count() + iface->input_count() - before;
    // Manual time is given in seconds, while elapsed_ms gathers the same span in milliseconds.
    state.SetIterationTime(std::chrono::duration<double>(took).count());
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["reports"] = static_cast<double>(reports) / runs;
  // Equal to the report count only while the latency is 1 ms; another latency must be multiplied
  // in here and in of_floor.
  state.counters["floor_ms"] = static_cast<double>(reports) / runs;  // 1 ms per report
  state.counters["elapsed_ms"] = elapsed_ms / runs;
  // The ratio of the totals, since the number of runs cancels out: 600 reports and 750 ms over 3
  // passes give reports 200, floor_ms 200, elapsed_ms 250 and of_floor 1.25.
  state.counters["of_floor"] = elapsed_ms / static_cast<double>(reports);
}

// UseManualTime makes the library report the times passed to SetIterationTime; the pass count is
// fixed at 3 instead of being chosen by the library.
BENCHMARK(BM_ReadTklConfiguration)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
