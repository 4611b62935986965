// Fields that share a stored byte or word, changed from two threads at once through two views
// of one buffer: each thread changes only its own field and must always read back what it
// wrote. A setter that read the shared byte and wrote it back in two steps would now and then
// put back the other thread's old bits.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "api/veyra_device/structures/key_records.h"
#include "api/veyra_device/structures/lighting_records.h"
#include "api/veyra_device/structures/report_header.h"

namespace quillon {
namespace {

struct Side {
  uint32_t values;  // the field takes 0 .. values - 1
  std::function<void(const RwBytes&, uint32_t)> set;
  std::function<uint32_t(const RwBytes&)> get;
};

struct PackedCase {
  const char* what;
  uint64_t size;
  Side a;
  Side b;
};

template <class R>
uint32_t u8_of(std::optional<uint8_t> v) {
  return v ? *v : 0xFFFFu;
}

const std::vector<PackedCase>& cases() {
  static const std::vector<PackedCase> all = {
      {"LED entry: mode beside speed", 8,
       {16, [](const RwBytes& b, uint32_t v) { LedData(b).led_mode(static_cast<uint8_t>(v)); },
        [](const RwBytes& b) { return u8_of<LedData>(LedData(b).led_mode()); }},
       {4, [](const RwBytes& b, uint32_t v) { LedData(b).speed(static_cast<uint8_t>(v)); },
        [](const RwBytes& b) { return u8_of<LedData>(LedData(b).speed()); }}},
      {"LED entry: colour mode beside mode", 8,
       {4, [](const RwBytes& b, uint32_t v) { LedData(b).color_mode(static_cast<uint8_t>(v)); },
        [](const RwBytes& b) { return u8_of<LedData>(LedData(b).color_mode()); }},
       {16, [](const RwBytes& b, uint32_t v) { LedData(b).led_mode(static_cast<uint8_t>(v)); },
        [](const RwBytes& b) { return u8_of<LedData>(LedData(b).led_mode()); }}},
      {"analog key: polar bit beside the word's low byte", AnalogKeyInfo2::kSize,
       {2, [](const RwBytes& b, uint32_t v) { AnalogKeyInfo2(b).polar(static_cast<uint8_t>(v)); },
        [](const RwBytes& b) { return u8_of<AnalogKeyInfo2>(AnalogKeyInfo2(b).polar()); }},
       {256, [](const RwBytes& b, uint32_t v) { (void)b.u8(6, static_cast<uint8_t>(v)); },
        [](const RwBytes& b) { return u8_of<RwBytes>(b.u8(6)); }}},
      {"report header: length beside status", 8,
       {1024,
        [](const RwBytes& b, uint32_t v) { (void)HidReportHeader(b).len(static_cast<uint16_t>(v)); },
        [](const RwBytes& b) {
          auto len = HidReportHeader(b).len();
          return len.ok() && *len ? uint32_t{**len} : 0xFFFFu;
        }},
       {64,
        [](const RwBytes& b, uint32_t v) { (void)HidReportHeader(b).status(static_cast<uint8_t>(v)); },
        [](const RwBytes& b) {
          auto status = HidReportHeader(b).status();
          return status.ok() && *status ? uint32_t{**status} : 0xFFFFu;
        }}},
  };
  return all;
}

TEST(PackedFields, TwoThreadsNeverLoseEachOthersBits) {
  constexpr uint32_t kRounds = 20000;
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.what);
    const RwBytes buffer = RwBytes::new_(std::vector<uint8_t>(c.size, 0));
    std::atomic<uint32_t> lost{0};
    const auto run = [&](const Side& side) {
      const RwBytes view = buffer;  // a view of its own over the shared buffer
      for (uint32_t i = 0; i < kRounds; ++i) {
        const uint32_t value = (i * 7 + 1) % side.values;
        side.set(view, value);
        if (side.get(view) != value) ++lost;
      }
    };
    std::thread a(run, std::cref(c.a));
    std::thread b(run, std::cref(c.b));
    a.join();
    b.join();
    EXPECT_EQ(lost.load(), 0u);
  }
}

}  // namespace
}  // namespace quillon
