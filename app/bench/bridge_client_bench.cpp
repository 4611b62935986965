// A synchronous field accessor called through the whole bridge (the client's encode, the
// library's dispatch and the client's decode of the frame) beside the same accessor called
// directly on the library's record. One run shows the ratio.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <vector>

#include "api/veyra_device/structures.h"
#include "bridge/core_lib.h"

namespace {

using namespace quillon;

std::vector<uint8_t> keyRecord() {
  std::vector<uint8_t> b(48, 0);
  b[4] = 0x2C;  // key_site_x = 300
  b[5] = 0x01;
  return b;
}

bool bridgeReady() {
  static const bool ready = [] {
    client::CoreLib::Options options;
    options.open = [] { return client::openCoreLibrary({QUILLON_CORE_LIBRARY_PATH}); };
    auto done = client::CoreLib::instance().init(options);
    while (!done.isReady()) QCoreApplication::processEvents();
    // The initialisers may not all be there yet; the records work without them.
    if (done.error()) std::fprintf(stderr, "the library's initialisers failed\n");
    return client::CoreLib::instance().isInitialised();
  }();
  return ready;
}

void BM_AccessorThroughBridge(benchmark::State& state) {
  if (!bridgeReady()) {
    state.SkipWithError("the bridge could not be bound");
    return;
  }
  auto bytes = client::RwBytes::create(keyRecord());
  auto info = client::KeyInfo::create(*bytes);
  for (auto _ : state) {
    auto x = info->keySiteX();
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_AccessorThroughBridge);

void BM_AccessorDirect(benchmark::State& state) {
  auto info = KeyInfo::new_(RwBytes::new_(keyRecord()));
  for (auto _ : state) {
    auto x = info.key_site_x();
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_AccessorDirect);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
