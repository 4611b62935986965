// The lighting commands against the simulated keyboard: LED infos, colour tables, the LED
// effect, LED status and index count, and the ambient light bar.
#include <gtest/gtest.h>

#include <thread>

#include "api/veyra_device/device_lighting.h"
#include "record_command_fixture.h"

namespace quillon::test {
namespace {

using Kind = SingleOp::Kind;


// Describes the lighting commands as tables of expected requests and calls, which the shared
// fixture runs against the simulated keyboard, healthy and with faults. Single requests, list
// reads and record writes go through separate checks, as the rules for their results differ. Two
// further tests cover what a table row cannot: how the LED count, the light-bar zones and the
// status index fit together, and how a read and a write of one command behave when two threads
// share the layer.
std::vector<SingleOp> lighting_single_ops() {
  return {
      write_at<LEDInfo>("set_led_info", 0x11, 2, rampBytes(24, 0x11), veyra_device_set_led_info),
      write_at<ColorTable>("set_color_table", 0x12, 1, rampBytes(17, 0x21),
                           veyra_device_set_color_table),
      {"get_led_effect", 0x26, 0, {}, Kind::Record,
       [](DeviceLayer& layer, VeyraDevice d) {
         return record_result(veyra_device_get_led_effect(d, layer));
       }},
      {"set_led_effect", 0x26, 0, rampBytes(48, 0x31), Kind::Record,
       [](DeviceLayer& layer, VeyraDevice d) {
         // The effect has no index argument, so the row is spelled out instead of using write_at.
         // The final true makes the checks expect an echo of all 48 bytes.
         return record_result(veyra_device_set_led_effect(
             d, LedEffect::new_(RwBytes::new_(rampBytes(48, 0x31))), layer));
       },
       true},
      {"get_led_status without an index", 0x27, 0, {}, Kind::Record,
       [](DeviceLayer& layer, VeyraDevice d) {
         // Leaving the index out must give the same request as index 0.
         return record_result(veyra_device_get_led_status(d, std::nullopt, layer));
       }},
      {"get_led_status at index 7: the index is no payload", 0x27, 7, {}, Kind::Record,
       [](DeviceLayer& layer, VeyraDevice d) {
         // Here the optional byte becomes the index of the request and the payload stays empty, so
         // the reply is the record stored at index 7.
         return record_result(veyra_device_get_led_status(d, uint8_t{7}, layer));
       }},
      {"get_ambient_led", 0x2A, 1, {}, Kind::Record,
       [](DeviceLayer& layer, VeyraDevice d) {
         return record_result(veyra_device_get_ambient_led(d, 1, layer));
       }},
      write_at<AmbientLED>("set_ambient_led", 0x2A, 1, rampBytes(36, 0x41),
                           veyra_device_set_ambient_led),
  };
}

std::vector<ListOp> lighting_list_ops() {
  return {
      {"get_led_infos", 0x11,
       [](DeviceLayer& layer, VeyraDevice d) {
         return list_result(veyra_device_get_led_infos(d, layer));
       }},
      {"get_color_tables", 0x12,
       [](DeviceLayer& layer, VeyraDevice d) {
         return list_result(veyra_device_get_color_tables(d, layer));
       }},
      {"get_ambient_leds", 0x2A,
       [](DeviceLayer& layer, VeyraDevice d) {
         return list_result(veyra_device_get_ambient_leds(d, layer));
       }},
      {"get_led_index_count", 0x27,
       [](DeviceLayer& layer, VeyraDevice d) {
         // The call answers a number, which is turned into that many empty entries to fit the list
         // type: a count of 5 gives five empty vectors. The true below makes the check compare
         // sizes instead of record contents.
         return std::vector<Bytes>(veyra_device_get_led_index_count(d, layer));
       },
       true},
  };
}

// The index in a row must match the one its lambda passes, since the check compares the request
// with the row.
std::vector<WriteOp> lighting_write_ops() {
  return {
      write_op<LEDInfo>("set_led_info", 0x11, 3,
                        [](DeviceLayer& layer, VeyraDevice d, const LEDInfo& r) {
                          return veyra_device_set_led_info(d, 3, r, layer);
                        }),
      write_op<ColorTable>("set_color_table", 0x12, 0,
                           [](DeviceLayer& layer, VeyraDevice d, const ColorTable& r) {
                             return veyra_device_set_color_table(d, 0, r, layer);
                           }),
      write_op<LedEffect>("set_led_effect", 0x26, 0,
                          [](DeviceLayer& layer, VeyraDevice d, const LedEffect& r) {
                            return veyra_device_set_led_effect(d, r, layer);
                          }),
      write_op<AmbientLED>("set_ambient_led", 0x2A, 2,
                           [](DeviceLayer& layer, VeyraDevice d, const AmbientLED& r) {
                             return veyra_device_set_ambient_led(d, 2, r, layer);
                           }),
  };
}

using LightingOperations = RecordCommandFixture;

// The rows of command 0x27 are held to a stricter rule: they may print nothing at all, not even
// the request and reply traces.
TEST_F(LightingOperations, EachCommandSendsItsRequestAndAnswersTheReply) {
  check_accepted(lighting_single_ops(), 0x22);
}

TEST_F(LightingOperations, AKeyboardWithoutTheLargeReportGetsReportId21) {
  start_with_small_reports_only();
  check_accepted(lighting_single_ops(), 0x21);
}

// Each status is tried on a newly built table, and the fault is set for one reply per row, so no
// fault carries over to the next row.
TEST_F(LightingOperations, AcceptedStatusesGiveTheRecordOthersGiveTheFailure) {
  for (uint8_t status : {uint8_t{2}, uint8_t{3}}) {
    check_status(lighting_single_ops(), status, true);
  }
  for (uint8_t status : {uint8_t{4}, uint8_t{16}, uint8_t{63}}) {
    check_status(lighting_single_ops(), status, false);
  }
}

// The check starts its own keyboard with time-outs, so the one from SetUp is not used here.
TEST_F(LightingOperations, NoReplyGivesTheFailureAfterOneAttempt) {
  check_no_reply(lighting_single_ops());
}

TEST_F(LightingOperations, AnUnknownDeviceAsksNothingOfTheKeyboard) {
  check_unknown_device(lighting_single_ops());
}

// The count is tested here too, because it is found by walking the indexes of command 0x27 until
// one is refused.
TEST_F(LightingOperations, ListReadsWalkTheIndexesOfTheirCommand) {
  check_lists(lighting_list_ops());
}

using LightingWrites = WriteRules;

TEST_F(LightingWrites, SendExactlyTheViewedBytesAndAnswerANewRecord) {
  check_writes(lighting_write_ops());
}

// What the TKL model's light-bar indicator does: the index count, less the first zone's LED
// count, is the first bar LED; the status from there holds four bytes per bar LED.
TEST_F(LightingOperations, TheLightBarLedsFollowTheKeyLeds) {
  const uint8_t count = veyra_device_get_led_index_count(device(), *layer);
  const auto zones = veyra_device_get_ambient_leds(device(), *layer);
  ASSERT_FALSE(zones.empty());
  auto first = zones[0];
  const uint8_t bar = first.led_count().value();
  // The subtraction below is cast to uint8_t, so the count must exceed the bar's LEDs or the index
  // would wrap.
  ASSERT_GT(count, bar);
  // With a count of 100 and 12 bar LEDs, for example, the status is read from index 88 and must
  // hold 48 bytes.
  auto status = veyra_device_get_led_status(device(), static_cast<uint8_t>(count - bar), *layer);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->data()->size(), 4u * bar);

  // From here on the calls reach a different model; the count and zones read above belong to the
  // previous one.
  start(sim::Model::Sixty, channel_timings());
  EXPECT_TRUE(veyra_device_get_ambient_leds(device(), *layer).empty()) << "no light bar";
  // The index count must not depend on a light bar being present.
  EXPECT_GT(veyra_device_get_led_index_count(device(), *layer), 0);
}

TEST_F(LightingOperations, AReadAndAWriteOfOneCommandDoNotMixTheirPayloads) {
  // The ramps cover 1 to 48 and 100 to 147 and share no value, so a record mixed from both would
  // match neither.
  const Bytes before = rampBytes(48, 1);
  const Bytes after = rampBytes(48, 100);
  // Stored before the threads start, so that a read overtaking the first write has a known answer.
  keyboard->put(0x26, 0, before);
  // Each thread fills only its own vector, sized in advance, and the results are looked at after
  // both joins, so they need no lock.
  std::vector<std::optional<Bytes>> reads(20);
  std::vector<std::optional<Bytes>> writes(20);
  std::thread reader([&] {
    for (auto& r : reads) r = record_result(veyra_device_get_led_effect(device(), *layer));
  });
  std::thread writer([&] {
    const LedEffect effect = LedEffect::new_(RwBytes::new_(after));
    for (auto& w : writes) w = record_result(veyra_device_set_led_effect(device(), effect, *layer));
  });
  reader.join();
  writer.join();
  // A write must get its own echo; a reply meant for the reader could carry the old record and
  // would fail here.
  for (const auto& w : writes) EXPECT_EQ(w, after);
  for (const auto& r : reads) {
    ASSERT_TRUE(r);
    // Either record is right, depending on whether a write reached the keyboard before this read.
    EXPECT_TRUE(*r == before || *r == after);
  }
}

}  // namespace
}  // namespace quillon::test
