// What a broadcast does to a keyboard's live status record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/veyra_device/device_status.h"

namespace quillon::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Runs one broadcast against the given status and returns what was printed. The status keeps its
// changes between calls, which the tests of counters and of the ring build on.
std::string apply(DeviceStatus& status, Bytes payload) {
  testing::internal::CaptureStdout();
  apply_broadcast(status, BroadCast(RwBytes::new_(std::move(payload))));
  return testing::internal::GetCapturedStdout();
}

// Builds a levels entry of 17 samples, low byte first. The length byte counts itself: 1 + 34 = 35,
// or 36 with one extra byte in front of the samples. A shorter list is filled up with zeros.
Bytes levels_entry(std::vector<uint16_t> samples, bool with_skip_byte = false) {
  Bytes e = {0xE1, static_cast<uint8_t>(with_skip_byte ? 36 : 35)};
  if (with_skip_byte) e.push_back(0xAA);
  samples.resize(17, 0);
  for (uint16_t s : samples) {
    e.push_back(static_cast<uint8_t>(s & 0xFF));
    e.push_back(static_cast<uint8_t>(s >> 8));
  }
  return e;
}

// A payload is a run of entries read in order, mostly a kind byte and a value byte, so {1, 21, 1,
// 21} counts two LED events and {16, 4, 17, 4} leaves key 4 released.
TEST(Broadcast, EntryKinds) {
  struct Case {
    const char* name;
    Bytes payload;
    // A plain function pointer, so the checks cannot capture anything and see only the status they
    // are given.
    void (*check)(const DeviceStatus&);
    // Text that must appear in the output. Null means that the output is not looked at.
    const char* line;
  };
  // A zero kind ends the reading: entries before it count, entries after it do not. Text entries
  // have a length byte that counts itself, so 3 stands for two characters.
  const Case cases[] = {
      {"profile", {5, 2}, [](const DeviceStatus& s) { EXPECT_EQ(s.auto_accessor_get_profile(), 2); },
       "Broadcast arrived: [05, 02]\n"},
      {"led twice", {1, 21, 1, 21}, [](const DeviceStatus& s) { EXPECT_EQ(s.auto_accessor_get_led(), 2u); },
       nullptr},
      {"unknown sys cmd", {1, 7}, [](const DeviceStatus& s) { EXPECT_FALSE(s.auto_accessor_get_led()); },
       "Unknown sys cmd: 07\n"},
      {"press then release", {16, 4, 17, 4},
       [](const DeviceStatus& s) { EXPECT_EQ(s.auto_accessor_get_key_status(), (std::map<uint8_t, bool>{{4, false}})); },
       nullptr},
      {"layer and load", {3, 1, 4, 77},
       [](const DeviceStatus& s) {
         EXPECT_EQ(s.auto_accessor_get_fn_layer(), 1);
         EXPECT_EQ(s.auto_accessor_get_cpu_usage(), 77);
       },
       nullptr},
      {"end marker", {0, 5, 2}, [](const DeviceStatus& s) { EXPECT_FALSE(s.auto_accessor_get_profile()); },
       "BroadCast::data: end\n"},
      {"cut marker", {5, 2, 0}, [](const DeviceStatus& s) { EXPECT_EQ(s.auto_accessor_get_profile(), 2); },
       "BroadCast::data: ref bytes is None\n"},
      {"log text", {0xFF, 3, 0x68, 0x69}, [](const DeviceStatus&) {}, "Device msg log: hi\n"},
      {"bad err text", {0xFE, 2, 0xFF}, [](const DeviceStatus&) {},
       "Device msg err (invalid UTF-8): [255], error: "},
      {"levels without data", {0xE1, 0}, [](const DeviceStatus&) {}, "Bad levels broadcast data\n"},
      {"levels of 29 bytes", [] { Bytes b = {0xE1, 30}; b.resize(31, 1); return b; }(),
       [](const DeviceStatus& s) { EXPECT_EQ(s.auto_accessor_get_levels_index(), 0u); },
       "Bad levels data length: 29\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh status for each case, so a field still unset shows that the entry did not touch it.
    DeviceStatus status;
    const auto out = apply(status, c.payload);
    c.check(status);
    if (c.line) {
      EXPECT_NE(out.find(c.line), std::string::npos) << out;
    }
  }
}

TEST(Broadcast, TextCannotForgeALine) {
  DeviceStatus status;
  // The device chooses this text, so its newline must not reach the output as a real line break.
  const auto out = apply(status, {0xFF, 4, 'a', '\n', 'b'});
  EXPECT_EQ(out.find("a\nb"), std::string::npos) << out;
}

TEST(Broadcast, HallKeyReloadWraps) {
  DeviceStatus status;
  Bytes payload;
  // The counter is one byte wide, so the 256th reload brings it back to 0.
  for (int i = 0; i < 256; ++i) {
    payload = {25, 0};
    apply(status, payload);
  }
  EXPECT_EQ(status.auto_accessor_get_hall_key_reload(), 0);
}

TEST(Broadcast, LevelsRing) {
  DeviceStatus status;
  // The largest sample comes back as 16383, which is 0x3FFF. The extra byte 0xAA is not stored, so
  // the first sample still lands at index 0.
  Bytes payload = levels_entry({0xFFFF, 49, 50}, true);
  payload.push_back(5);
  payload.push_back(2);
  apply(status, payload);
  EXPECT_EQ(status.auto_accessor_get_levels()[0], 16383);
  EXPECT_EQ(status.auto_accessor_get_levels()[1], 49);
  EXPECT_EQ(status.auto_accessor_get_levels_index(), 17u);
  EXPECT_FALSE(status.auto_accessor_get_profile()) << "nothing is read after a levels entry";

  DeviceStatus quiet;
  // Entries with no sample above 49 are quiet. Eight of them are stored, 8 * 17 = 136, and the
  // ninth moves neither the index nor the count.
  for (int i = 0; i < 9; ++i) apply(quiet, levels_entry({49}));
  EXPECT_EQ(quiet.auto_accessor_get_levels_index(), 136u);
  EXPECT_EQ(quiet.auto_accessor_get_levels_zeros(), 8);
  // A single sample of 50 ends the quiet run: the count returns to 0 and the entry is stored, 136
  // + 17 = 153.
  apply(quiet, levels_entry({0, 50}));
  EXPECT_EQ(quiet.auto_accessor_get_levels_zeros(), 0);
  EXPECT_EQ(quiet.auto_accessor_get_levels_index(), 153u);

  DeviceStatus wrap;
  // Two places are left before the end of the 1600, so the samples fill 1598 and 1599 and then 0
  // to 14. The next index is 1598 + 17 - 1600 = 15.
  wrap.auto_accessor_set_levels_index(1598);
  apply(wrap, levels_entry(std::vector<uint16_t>(17, 60)));
  EXPECT_EQ(wrap.auto_accessor_get_levels_index(), 15u);
  EXPECT_EQ(wrap.auto_accessor_get_levels()[1599], 60);
  EXPECT_EQ(wrap.auto_accessor_get_levels()[14], 60);
  EXPECT_EQ(wrap.auto_accessor_get_levels()[15], 0);
  EXPECT_EQ(wrap.auto_accessor_get_levels().size(), 1600u);
}

}  // namespace
}  // namespace quillon::test
