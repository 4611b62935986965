// Every walk over a record (item lists, entry lists, texts, the LED map) run over random and
// hostile buffers and views: each must end, inside its buffer, and all of them together
// within a second.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <iterator>
#include <random>

#include "api/result.h"
#include "api/veyra_device/structures/display_records.h"
#include "api/veyra_device/structures/lcd_records.h"
#include "api/veyra_device/structures/lighting_records.h"
#include "api/veyra_device/structures/text_records.h"
#include "records/field_layout_cases.h"
#include "testing/time_budget.h"

namespace quillon {
namespace {

std::chrono::nanoseconds thread_cpu_time() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

using layout::Bytes;
using layout::view_of;

template <class F>
void tolerating_panics(F&& f) {
  try {
    f();
  } catch (const Panic&) {
    // a fixed failure text is a defined end of the walk
  }
}

// Runs every walk over `view`; answers how many entries they produced, so that nothing is
// optimised away.
size_t walk_all(const RwBytes& view) {
  size_t seen = 0;
  tolerating_panics([&] { seen += DisplayAssets::new_(view).used_len() > 0 ? 1u : 0u; });
  tolerating_panics([&] { seen += DisplayAssets::new_(view).datas()->size(); });
  tolerating_panics([&] { seen += DisplayData::new_(view).packet_len(0) ? 1u : 0u; });
  seen += DisplayData::new_(view).data() ? 1u : 0u;
  seen += LEDInfo::new_(view).led_fn()->size();
  seen += ColorTable::new_(view).data()->size();
  AmbientLED ambient = AmbientLED::new_(view);
  if (auto map = ambient.led_map()) seen += ambient.led_map(*map) ? 1u : 0u;
  LcdDrawData draw = LcdDrawData::new_(view);
  if (auto text = draw.str()) seen += draw.str(*text) ? 1u : 0u;
  tolerating_panics([&] {
    StringContent s = StringContent::create(view);
    seen += s.len();
    for (const uint8_t e : {kEncodingByteGb18030, kEncodingByteUtf16Le, kEncodingByteUtf8,
                            uint8_t{0}}) {
      s.auto_accessor_set_encoding_byte(e);
      if (auto text = s.str()) seen += StringContent::get_str_len(e, *text).size();
      seen += s.len();
      seen += s.encoding(kEncodingByteUtf16Le).value_or(0);
      seen += s.encoding(kEncodingByteUtf8).value_or(0);
    }
  });
  return seen;
}

Bytes hostile_item(std::mt19937_64& rng) {
  static constexpr uint32_t kLengths[] = {0xFFFFFFF4, 0xFFFFFFFF, 0xFFFFFFF3, 0x80000000, 0, 4};
  static constexpr uint8_t kKinds[] = {1, 2, 6};
  const uint32_t n = kLengths[rng() % std::size(kLengths)];
  return {kKinds[rng() % 3], 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(n),
          static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)};
}

TEST(RecordWalkRobustness, RandomAndHostileBuffersEndQuickly) {
  // Time spent by this thread: other tests running beside this one do not count.
  const auto start = thread_cpu_time();
  std::mt19937_64 rng(0x5EED);
  size_t seen = 0;
  ::testing::internal::CaptureStdout();

  for (int round = 0; round < 3000; ++round) {
    Bytes buffer(rng() % 160);
    for (auto& b : buffer) b = static_cast<uint8_t>(rng());
    // Half of the buffers carry display items with hostile data lengths at random places.
    if (round % 2 == 0 && buffer.size() >= 12) {
      const Bytes item = hostile_item(rng);
      const size_t at = rng() % (buffer.size() - 11);
      std::copy(item.begin(), item.end(), buffer.begin() + static_cast<std::ptrdiff_t>(at));
    }
    const uint64_t n = buffer.size();
    const uint64_t offset = rng() % (n + 3);
    const uint64_t lens[] = {n > offset ? n - offset : 0, rng() % 400, UINT64_MAX, 0,
                             UINT64_MAX - offset};
    const uint64_t offsets[] = {offset, UINT64_MAX - rng() % 16};
    seen += walk_all(view_of(buffer, offsets[round % 7 == 0 ? 1 : 0], lens[rng() % 5]));
  }

  // A long chain of the shortest items, with a view that claims everything.
  Bytes chain;
  for (int i = 0; i < 10000; ++i) {
    const Bytes item = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    chain.insert(chain.end(), item.begin(), item.end());
  }
  const Bytes tail = {2, 0, 0, 0, 0, 0, 0, 0, 0xF4, 0xFF, 0xFF, 0xFF};
  chain.insert(chain.end(), tail.begin(), tail.end());
  seen += walk_all(view_of(chain, 0, UINT64_MAX));
  seen += walk_all(RwBytes::new_(chain));

  const std::string out = ::testing::internal::GetCapturedStdout();
  const auto elapsed = thread_cpu_time() - start;
  EXPECT_LT(elapsed, test::budget(std::chrono::seconds(1)))
      << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms";
  EXPECT_GT(seen, 0u);
  EXPECT_FALSE(out.empty());
}

}  // namespace
}  // namespace quillon
