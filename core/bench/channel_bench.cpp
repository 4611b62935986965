// The codec and the request path beside their floors: encode and decode against a plain copy
// of the same bytes, a request/reply round trip through the simulated keyboard with no
// transport delay (the library's own overhead per request), and a write issued while the
// interface's reader waits for input (how long the write waits behind the reader).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "api/hid/os_hid.h"
#include "api/log.h"
#include "api/veyra_device/device.h"
#include "api/veyra_device/report_codec.h"
#include "testing/sim_hid/sim_hid_bus.h"
#include "testing/sim_keyboard/sim_keyboard.h"

namespace {

using namespace quillon;

std::vector<uint8_t> payload_of(size_t n) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
  return b;
}

// The median, the 99th percentile and the worst of the timed calls: on a shared machine the
// mean alone mixes the library's cost with other programs' time slices.
void add_spread(benchmark::State& state, std::vector<double> us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
  state.counters["worst_us"] = us.back();
}

void BM_Memcpy(benchmark::State& state) {
  const auto src = payload_of(static_cast<size_t>(state.range(0)));
  std::vector<uint8_t> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Encode(benchmark::State& state) {
  const auto view = RwBytes::new_(payload_of(static_cast<size_t>(state.range(0))));
  const auto report_id = static_cast<uint8_t>(state.range(1));
  for (auto _ : state) {
    auto packets = encode_report(report_id, kRequestEcho, 0x10, 0, view);
    benchmark::DoNotOptimize(packets);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Decode(benchmark::State& state) {
  const auto report_id = static_cast<uint8_t>(state.range(1));
  // Replies as the keyboard sends them: whole reports; "Report arrived" lines are left out
  // by using a command that prints none.
  const auto packets = sim::frame(report_id, kRequestEcho, 0x13, 0,
                                  payload_of(static_cast<size_t>(state.range(0))), 0, true);
  ReportDecoder decoder(DeviceId{}, nullptr);
  std::vector<std::vector<uint8_t>> copies = packets;
  // Timed with the waiter's registration and a copy of the reports, as the reader makes
  // one: pausing the timer per iteration would cost more than a small decode.
  for (auto _ : state) {
    auto rx = decoder.add_waiter({report_id, 0x13, 0});
    copies = packets;
    for (auto& p : copies) (void)decoder.decode_report(p);
    benchmark::DoNotOptimize(rx.wait_until(std::chrono::steady_clock::now()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_RoundTrip(benchmark::State& state) {
  auto bus = sim::SimHidBus::create();
  auto host = std::make_unique<HidHost>(bus->backend());
  (void)host->start_library();
  auto layer = std::make_unique<DeviceLayer>(*host);
  layer->init_app();
  const size_t n = bus->plug(sim::SimKeyboard::config(sim::Model::Tkl));
  auto keyboard = std::make_unique<sim::SimKeyboard>(bus->interface(n, 0), sim::Model::Tkl);
  (void)host->refresh_now();
  const DeviceId id = host->list_device_ids().at(0);
  const auto report_id = static_cast<uint8_t>(state.range(0));
  // Command 0x13 prints no trace line, so the figure is not the terminal's.
  keyboard->put(0x13, 0, payload_of(48));
  std::vector<double> took_us;
  took_us.reserve(1 << 20);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto reply = layer->request(id, report_id, 0x13, 0, RwBytes());
    took_us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!reply.ok()) state.SkipWithError("no reply");
    benchmark::DoNotOptimize(reply);
  }
  add_spread(state, took_us);
  layer.reset();
  host.reset();
  keyboard.reset();
}

// Nothing answers: the interface's reader waits for input the whole time, and each write
// must leave at once, not after the reader's wait. The second argument spaces the writes
// (microseconds, not timed).
void BM_WriteWhileReaderWaits(benchmark::State& state) {
  auto bus = sim::SimHidBus::create();
  auto host = std::make_unique<HidHost>(bus->backend());
  (void)host->start_library();
  bus->plug(sim::SimKeyboard::config(sim::Model::Tkl));
  (void)host->refresh_now();
  if (host->list_device_ids().size() != 1) {
    state.SkipWithError("keyboard not found");
    return;
  }
  const DeviceId id = host->list_device_ids()[0];
  const auto report_id = static_cast<uint8_t>(state.range(0));
  const auto spacing = std::chrono::microseconds(state.range(1));
  std::vector<double> took_us;
  took_us.reserve(1 << 20);
  for (auto _ : state) {
    if (spacing.count() > 0) std::this_thread::sleep_for(spacing);
    const auto start = std::chrono::steady_clock::now();
    auto written = host->write_report_within(id, {report_id, 0x13}, std::chrono::seconds(1));
    const auto took = std::chrono::steady_clock::now() - start;
    if (!written.ok()) state.SkipWithError("write failed");
    took_us.push_back(std::chrono::duration<double, std::micro>(took).count());
    state.SetIterationTime(std::chrono::duration<double>(took).count());
  }
  add_spread(state, took_us);
  host.reset();
}

BENCHMARK(BM_Memcpy)->Arg(56)->Arg(1016)->Arg(16384);
BENCHMARK(BM_Encode)->Args({56, 0x21})->Args({1016, 0x22})->Args({16384, 0x21})->Args({16384, 0x22});
BENCHMARK(BM_Decode)->Args({56, 0x21})->Args({1016, 0x22})->Args({16384, 0x21})->Args({16384, 0x22});
BENCHMARK(BM_RoundTrip)->Arg(0x21)->Arg(0x22)->UseRealTime();
// Back to back, and 200 us apart (the writer thread sleeps between two writes, as it does
// between the requests of a real keyboard).
BENCHMARK(BM_WriteWhileReaderWaits)
    ->Args({0x21, 0})
    ->Args({0x22, 0})
    ->Args({0x21, 200})
    ->Args({0x22, 200})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
