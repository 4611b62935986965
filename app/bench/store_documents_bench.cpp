// The firmware store's reader over hostile documents of the largest size it takes (1 MiB): a
// flat object of ninety thousand keys, one key repeated ninety thousand times (refused at its
// second time), and a number list under a thousand brackets (refused at the nesting limit),
// beside a plain pass over the same bytes (the floor: every byte looked at once).
#include <benchmark/benchmark.h>

#include <QByteArray>

#include "logic/firmware/firmware_store.h"
#include "logic/firmware/json_node.h"

namespace {

using namespace quillon::firmware;

QByteArray manyKeys() {
  QByteArray text = R"({"data": [], "pid": 1)";
  for (int i = 0; text.size() < int(kMaxConfigBytes) - 32; ++i) text += ",\"k" + QByteArray::number(i) + "\":1";
  return text + "}";
}

QByteArray repeatedKey() {
  QByteArray text = "{";
  for (int i = 0; text.size() < int(kMaxConfigBytes) - 32; ++i) text += "\"pid\":" + QByteArray::number(i % 10) + ",";
  return text + "\"pid\":7}";
}

QByteArray deepNumbers() {
  QByteArray text = "{\"data\":" + QByteArray(1000, '[');
  while (text.size() < int(kMaxConfigBytes) - 2000) text += "1.5,";
  return text + "1" + QByteArray(1000, ']') + "}";
}

void parse(benchmark::State& state, const QByteArray& text) {
  for (auto _ : state) {
    try {
      const JsonNode node = JsonNode::parse(text);
      benchmark::DoNotOptimize(&node);
    } catch (const FirmwareFormatError&) {
    }
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_ParseManyKeys(benchmark::State& state) { parse(state, manyKeys()); }
BENCHMARK(BM_ParseManyKeys)->Unit(benchmark::kMillisecond);

void BM_ParseRepeatedKey(benchmark::State& state) { parse(state, repeatedKey()); }
BENCHMARK(BM_ParseRepeatedKey)->Unit(benchmark::kMillisecond);

void BM_ParseDeepNumbers(benchmark::State& state) { parse(state, deepNumbers()); }
BENCHMARK(BM_ParseDeepNumbers)->Unit(benchmark::kMillisecond);

// The floor: the quotes of the many-keys document counted, every byte looked at once.
void BM_ScanBytes(benchmark::State& state) {
  const QByteArray text = manyKeys();
  for (auto _ : state) {
    qsizetype quotes = 0;
    for (const char c : text) quotes += c == '"';
    benchmark::DoNotOptimize(quotes);
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ScanBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
