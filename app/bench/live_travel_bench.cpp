// The live-travel path of the TKL performance page with every key (87) selected, through the
// real bridge client and the simulated build of the library: one poll answered by the
// simulated keyboard, its decode, the choice of the marked key and the repaint of the indicator and the
// changed keys; with the same key marked (the usual tick) and with a new one. The time is the GUI thread's
// own processor time per tick (waiting for the reply is not counted); the round trip is printed beside it,
// and both beside the 33 ms tick.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "bridge/core_lib.h"
#include "device/device.h"
#include "screens/frames/frame_parts.h"
#include "screens/page.h"
#include "screens/performance/performance_page.h"
#include "ui/theme/fonts.h"
#include "ui/theme/frame_theme.h"

namespace {

using namespace quillon;

constexpr double kTickMs = 33.333;

void runUntil(const std::function<bool()>& done) {
  if (done()) return;
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  check.start(0);
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  loop.exec();
}

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

std::optional<client::DeviceId> bind(void*& library) {
  setenv("QUILLON_SIM_KEYBOARDS", "tkl", 1);
  client::CoreLib::Options options;
  options.open = [] { return client::openCoreLibrary({QUILLON_CORE_SIM_LIBRARY_PATH}); };
  auto done = client::CoreLib::instance().init(options);
  runUntil([&] { return done.isReady(); });
  if (!client::CoreLib::instance().isInitialised()) return std::nullopt;
  library = dlopen(QUILLON_CORE_SIM_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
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

void BM_LiveTravelTick(benchmark::State& state) {
  static void* library = nullptr;
  static const auto id = bind(library);
  using SetTravel = bool (*)(size_t, size_t, uint16_t);
  auto setTravel =
      library ? reinterpret_cast<SetTravel>(dlsym(library, "quillon_sim_set_hall_travel")) : nullptr;
  if (!id || setTravel == nullptr) {
    state.SkipWithError("the simulated library could not be bound");
    return;
  }
  QWidget top;
  new ui::FrameTheme(&top, ui::FrameKind::tkl);
  screens::PageEnv env;
  env.options = screens::frameOptions(ui::FrameKind::tkl);
  env.model = model::VeyraDevice::create(client::VeyraDevice(*id));
  auto* page = static_cast<screens::PerformancePage*>(makePage(screens::PageKind::performance, env, &top));
  top.resize(1920, 1100);
  page->resize(top.size());
  top.show();
  auto& logic = page->logic();
  runUntil([&] { return logic.loaded() && !logic.loading() && page->keyboard(); });
  logic.setPolling(false);
  for (const auto& entry : logic.keys()) {
    if (entry->value() && *entry->value() && (*entry->value())->valid)
      page->keyboard()->tapRequest(*entry->value());
  }
  if (logic.selected().size() < 87) {
    state.SkipWithError("not every key is selected");
    return;
  }
  double gui = 0, trip = 0;
  const bool newKey = state.range(0) != 0;
  size_t key = 10;
  uint16_t depth = 1500;
  for (auto _ : state) {
    if (newKey) {
      // A new deepest key each tick: the page rebuilds, two captions are restyled.
      setTravel(0, key, 0);
      key = key == 10 ? 40 : 10;
    }
    depth = depth == 1500 ? 1600 : 1500;
    setTravel(0, key, depth);
    const auto start = std::chrono::steady_clock::now();
    const double cpu = threadCpuMs();
    auto polled = logic.pollOnce();
    if (!polled.isReady()) {
      // Sleeps until the reply is applied: the wait costs the GUI thread nothing.
      QEventLoop loop;
      polled.then([&loop](const client::Future<void>&) { loop.quit(); });
      loop.exec();
    }
    page->indicatorPanel()->repaint();
    page->keyboard()->repaint();
    const double used = threadCpuMs() - cpu;
    trip += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    gui += used;
    state.SetIterationTime(used / 1000.0);
  }
  setTravel(0, key, 0);
  const auto runs = static_cast<double>(state.iterations());
  state.counters["gui_ms"] = gui / runs;
  state.counters["round_trip_ms"] = trip / runs;
  state.counters["tick_ms"] = kTickMs;
  logic.dispose();
}

BENCHMARK(BM_LiveTravelTick)
    ->ArgName("new_live_key")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
