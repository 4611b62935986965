/*
 * Checks that DeviceStatus behaves as a plain value. The tests cover what a new record holds, that
 * a setter replaces its field whole, and that neither a getter's result nor a copy follows the
 * record it came from. Optional fields are compared with std::nullopt, which keeps an unset field
 * apart from one set to zero.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "api/veyra_device/structures/status_records.h"

namespace quillon {
namespace {

TEST(DeviceStatusRecord, NewRecordHasTheDefaults) {
  // The factory and the default constructor must give the same record, so both run through the
  // same checks.
  for (const auto& status : {DeviceStatus::new_(), DeviceStatus()}) {
    const auto levels = status.auto_accessor_get_levels();
    EXPECT_EQ(levels.size(), 1600u);
    // std::count returns a signed number, hence no u suffix here.
    EXPECT_EQ(std::count(levels.begin(), levels.end(), 0), 1600);
    EXPECT_EQ(status.auto_accessor_get_levels_index(), 0u);
    EXPECT_EQ(status.auto_accessor_get_levels_zeros(), 0);
    EXPECT_TRUE(status.auto_accessor_get_levels_refreshed());
    EXPECT_EQ(status.auto_accessor_get_cpu_usage(), 0);
    EXPECT_EQ(status.auto_accessor_get_fn_layer(), std::nullopt);
    EXPECT_EQ(status.auto_accessor_get_hall_key_reload(), 0);
    EXPECT_TRUE(status.auto_accessor_get_key_status().empty());
    EXPECT_EQ(status.auto_accessor_get_led(), std::nullopt);
    EXPECT_EQ(status.auto_accessor_get_profile(), std::nullopt);
  }
}

TEST(DeviceStatusRecord, SettersReplaceEachFieldWhole) {
  DeviceStatus status;
  status.auto_accessor_set_levels({});
  EXPECT_TRUE(status.auto_accessor_get_levels().empty());
  // The new list sets the length too: three values give a list of three, not 1600 entries with the
  // first three overwritten.
  status.auto_accessor_set_levels({1, 16383, 7});
  EXPECT_EQ(status.auto_accessor_get_levels(), (std::vector<uint16_t>{1, 16383, 7}));

  // 1599 is accepted although the list now has three entries, so the setter does not tie the index
  // to the list.
  status.auto_accessor_set_levels_index(1599);
  status.auto_accessor_set_levels_zeros(8);
  status.auto_accessor_set_levels_refreshed(false);
  status.auto_accessor_set_cpu_usage(42);
  status.auto_accessor_set_hall_key_reload(255);
  status.auto_accessor_set_led(3u);
  status.auto_accessor_set_profile(uint8_t{2});
  status.auto_accessor_set_fn_layer(uint8_t{1});
  status.auto_accessor_set_key_status({{4, true}, {5, false}});
  // The second map replaces the first; a merge would leave keys 4 and 5 behind.
  status.auto_accessor_set_key_status({{6, true}});

  EXPECT_EQ(status.auto_accessor_get_levels_index(), 1599u);
  EXPECT_EQ(status.auto_accessor_get_levels_zeros(), 8);
  EXPECT_FALSE(status.auto_accessor_get_levels_refreshed());
  EXPECT_EQ(status.auto_accessor_get_cpu_usage(), 42);
  EXPECT_EQ(status.auto_accessor_get_hall_key_reload(), 255);
  EXPECT_EQ(status.auto_accessor_get_led(), 3u);
  EXPECT_EQ(status.auto_accessor_get_profile(), 2);
  EXPECT_EQ(status.auto_accessor_get_fn_layer(), 1);
  EXPECT_EQ(status.auto_accessor_get_key_status(), (std::map<uint8_t, bool>{{6, true}}));

  status.auto_accessor_set_fn_layer(std::nullopt);
  status.auto_accessor_set_led(std::nullopt);
  status.auto_accessor_set_profile(std::nullopt);
  EXPECT_EQ(status.auto_accessor_get_fn_layer(), std::nullopt);
  EXPECT_EQ(status.auto_accessor_get_led(), std::nullopt);
  EXPECT_EQ(status.auto_accessor_get_profile(), std::nullopt);
}

TEST(DeviceStatusRecord, GettersAndSnapshotsAreIndependentCopies) {
  DeviceStatus live;
  live.auto_accessor_set_key_status({{4, true}});
  const auto levels = live.auto_accessor_get_levels();
  const auto keys = live.auto_accessor_get_key_status();
  DeviceStatus snapshot = live;

  snapshot.auto_accessor_set_key_status({});
  snapshot.auto_accessor_set_profile(uint8_t{3});
  live.auto_accessor_set_levels({9});

  EXPECT_EQ(levels.size(), 1600u);
  EXPECT_EQ(keys, (std::map<uint8_t, bool>{{4, true}}));
  EXPECT_EQ(live.auto_accessor_get_key_status(), keys);
  EXPECT_EQ(live.auto_accessor_get_profile(), std::nullopt);
  EXPECT_EQ(snapshot.auto_accessor_get_levels().size(), 1600u);
  // By now the two differ in levels, key status and profile, so this does not show which of them
  // the comparison looks at.
  EXPECT_FALSE(snapshot == live);
}

}  // namespace
}  // namespace quillon
