// Loading the whole device model of the simulated TKL keyboard (every part) as the TKL frame's
// pages do, through the real bridge client and the simulated build of the library, with a
// transfer time of 1 ms per report in each direction. The floor is what the reports alone
// cost: their number times 1 ms. Compare with the library's own full read
// (core/bench/operations_bench.cpp), which reads a subset of the parts without the bridge.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "bridge/core_lib.h"
#include "device/device.h"

namespace {

using namespace quillon;
using model::VeyraDeviceApis;

// Runs the event loop (sleeping between events, so the figures hold no busy waiting) until
// `done` holds, checked every millisecond; at most 30 s.
void runUntil(const std::function<bool()>& done) {
  if (done()) return;
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  check.start(1);
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  loop.exec();
}

struct Sim {
  void* library = nullptr;
  template <class Fn>
  Fn hook(const char* name) const {
    return reinterpret_cast<Fn>(dlsym(library, name));
  }
};

// Binds the simulated library and finds the TKL keyboard (keyboard 0).
std::optional<client::DeviceId> bind(Sim& sim) {
  setenv("QUILLON_SIM_KEYBOARDS", "tkl", 1);  // the hooks address keyboard 0: the TKL alone
  client::CoreLib::Options options;
  options.open = [] { return client::openCoreLibrary({QUILLON_CORE_SIM_LIBRARY_PATH}); };
  auto done = client::CoreLib::instance().init(options);
  runUntil([&] { return done.isReady(); });
  if (!client::CoreLib::instance().isInitialised()) return std::nullopt;
  sim.library = dlopen(QUILLON_CORE_SIM_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
  std::optional<client::DeviceId> id;
  auto callback = client::utility::createSafeCallbackU128Bool(
      [&id](client::DeviceId device, bool connected) -> client::Future<bool> {
        if (connected && !id) id = device;
        return true;
      });
  auto subscribed = client::device::subConnectionChanged(*callback);
  runUntil([&] { return subscribed.isReady() && id.has_value(); });
  return id;
}

const std::vector<VeyraDeviceApis>& kEveryPart = model::everyPart();

void BM_LoadTklModel(benchmark::State& state) {
  static Sim sim;
  static const auto id = bind(sim);
  if (!id || sim.library == nullptr) {
    state.SkipWithError("the simulated library could not be bound");
    return;
  }
  using PutRecord = bool (*)(size_t, uint8_t, uint8_t, const uint8_t*, size_t);
  using SetLatency = bool (*)(size_t, uint32_t);
  using Counts = bool (*)(size_t, size_t*, size_t*);
  auto put = sim.hook<PutRecord>("quillon_sim_put_record");
  auto latency = sim.hook<SetLatency>("quillon_sim_set_latency");
  auto counts = sim.hook<Counts>("quillon_sim_report_counts");
  if (put == nullptr || latency == nullptr || counts == nullptr) {
    state.SkipWithError("the simulated library lacks its test hooks");
    return;
  }
  // What the simulated keyboard lacks by default: advanced keys, a colour table, touch sensors.
  const std::vector<uint8_t> binding(48, 0);
  for (uint8_t slot = 0; slot < 16; ++slot) put(0, 0x1D, slot, binding.data(), binding.size());
  const std::vector<uint8_t> table = {2, 0, 1, 2, 3, 4, 5, 6};
  put(0, 0x12, 0, table.data(), table.size());
  const std::vector<uint8_t> touch = {1, 0, 2, 0, 3, 0, 4, 0};
  put(0, 0x13, 0, touch.data(), touch.size());
  latency(0, static_cast<uint32_t>(state.range(0)));

  const client::VeyraDevice handle(*id);
  double elapsed_ms = 0;
  size_t reports = 0;
  for (auto _ : state) {
    size_t written = 0, read = 0;
    counts(0, &written, &read);
    const size_t before = written + read;
    const auto start = std::chrono::steady_clock::now();
    auto model = model::VeyraDevice::create(handle);
    auto ready = model->getReady(kEveryPart);
    runUntil([&] { return ready.isReady() && model->ledEffect.data.hasValue(); });
    const auto took = std::chrono::steady_clock::now() - start;
    if (!ready.isReady() || !ready.get() || !model->isReady(kEveryPart)) {
      state.SkipWithError("the model did not load");
      return;
    }
    counts(0, &written, &read);
    reports += written + read - before;
    elapsed_ms += std::chrono::duration<double, std::milli>(took).count();
    state.SetIterationTime(std::chrono::duration<double>(took).count());
  }
  latency(0, 0);
  const auto runs = static_cast<double>(state.iterations());
  const double per_report_ms = static_cast<double>(state.range(0)) / 1000.0;
  state.counters["reports"] = static_cast<double>(reports) / runs;
  state.counters["floor_ms"] = static_cast<double>(reports) / runs * per_report_ms;
  state.counters["elapsed_ms"] = elapsed_ms / runs;
}

BENCHMARK(BM_LoadTklModel)
    ->ArgName("us_per_report")
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A flood of profile reports: the keyboard's own profile key moves it 2000 times between two
// profiles (each report news to the model, which follows it and reads the LED effect and the
// gamepad configuration of the new profile again), then the user edits a key. The figure is
// how long the edit (the key's record read, written and saved) takes once the model has taken
// the flood; its floor is the same edit on a keyboard at rest. Each report takes the given time
// each way (1000 us: as a keyboard on the bus).
void BM_EditAfterProfileFlood(benchmark::State& state) {
  static Sim sim;
  static const auto id = bind(sim);
  if (!id || sim.library == nullptr) {
    state.SkipWithError("the simulated library could not be bound");
    return;
  }
  using SwitchProfile = bool (*)(size_t, uint8_t);
  using SendBroadcast = bool (*)(size_t, const uint8_t*, size_t);
  using SetLatency = bool (*)(size_t, uint32_t);
  auto profileKey = sim.hook<SwitchProfile>("quillon_sim_switch_profile");
  auto broadcast = sim.hook<SendBroadcast>("quillon_sim_send_broadcast");
  auto latency = sim.hook<SetLatency>("quillon_sim_set_latency");
  if (profileKey == nullptr || broadcast == nullptr || latency == nullptr) {
    state.SkipWithError("the simulated library lacks its test hooks");
    return;
  }
  const auto reports = static_cast<int>(state.range(0));
  const client::VeyraDevice handle(*id);
  auto model = model::VeyraDevice::create(handle);
  runUntil([&] { return model->statusSubscribed(); });
  auto ready = model->getReady({VeyraDeviceApis::systemInfo, VeyraDeviceApis::keyInfos, VeyraDeviceApis::gamePad,
                                VeyraDeviceApis::ledEffect});
  runUntil([&] { return ready.isReady() && model->ledEffect.data.hasValue(); });
  if (!ready.isReady() || !ready.get()) {
    state.SkipWithError("the model did not load");
    return;
  }
  latency(0, static_cast<uint32_t>(state.range(1)));
  uint8_t marker = 0;
  // Every report sent before has reached the model: a processor-load report sent after them has.
  const auto taken = [&] {
    const uint8_t load[2] = {0x04, ++marker};
    broadcast(0, load, sizeof load);
    runUntil([&] { return model->cpuUsage.value() == load[1]; });
  };
  // The edit: key 3's record as the keyboard holds it read, written and saved.
  const auto edit = [&] {
    const auto start = std::chrono::steady_clock::now();
    auto records = model->profileRecords(model::Freshness::fromKeyboard);
    runUntil([&] { return records.isReady(); });
    if (records.hasError() || records.get().keyInfos.size() <= 3 || !records.get().keyInfos[3]) return -1.0;
    auto saved = model->commit({model::outcomeOf(model->writeKeyInfo(3, records.get().keyInfos[3]))});
    runUntil([&] { return saved.isReady(); });
    if (saved.hasError() || !saved.get().saved()) return -1.0;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  double saved_ms = 0, floor_ms = 0, flood_ms = 0;
  for (auto _ : state) {
    taken();
    const double rest = edit();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < reports; ++i) profileKey(0, static_cast<uint8_t>(1 + i % 2));
    taken();
    const auto flooded = std::chrono::steady_clock::now();
    const double after = edit();
    if (rest < 0 || after < 0) {
      state.SkipWithError("the edit was not saved");
      return;
    }
    floor_ms += rest;
    saved_ms += after;
    flood_ms += std::chrono::duration<double, std::milli>(flooded - start).count();
    state.SetIterationTime(after / 1000.0);
    // The keyboard settles before the next round: the reads the flood asked for end.
    runUntil([&] { return model->pendingWrites() == 0 && model->gamePad.data.hasValue(); });
  }
  latency(0, 0);
  profileKey(0, 0);
  const auto runs = static_cast<double>(state.iterations());
  state.counters["saved_ms"] = saved_ms / runs;
  state.counters["floor_ms"] = floor_ms / runs;
  state.counters["flood_taken_ms"] = flood_ms / runs;
}

BENCHMARK(BM_EditAfterProfileFlood)
    ->ArgNames({"reports", "us_per_report"})
    ->Args({2000, 0})
    ->Args({2000, 1000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
