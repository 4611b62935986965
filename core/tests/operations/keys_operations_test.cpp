// The key-side commands against the simulated keyboard: key map, raw key status, Hall travel,
// touch sensors, analog keys in both forms, advanced keys and the gamepad configuration.
#include <gtest/gtest.h>

#include "api/veyra_device/device_keys.h"
#include "record_command_fixture.h"

namespace quillon::test {
namespace {

using Kind = SingleOp::Kind;


// Builds tables of key commands and hands them to the shared fixture, which runs them against the
// simulated keyboard. A row pairs the request expected on the wire with a lambda that makes the
// API call, so one table serves the healthy, small-report, bad-status, no-reply and unknown-device
// checks. Single requests, list reads and record writes have separate tables because the fixture
// judges them by different rules. The fixture stores a record before a single-request call where
// the check needs one, so those rows do not depend on each other. The last two tests bypass the
// tables and look at stored and default data directly.
std::vector<SingleOp> key_single_ops() {
  // Each write row has its own ramp seed, so the payload of one row cannot pass for that of
  // another.
  std::vector<SingleOp> ops = {
      write_at<KeyInfo>("set_key_info", 0x10, 5, rampBytes(48, 0x31), veyra_device_set_key_info),
      {"get_key_phyical_status", 0x1E, 0, {}, Kind::ByteList,
       [](DeviceLayer& layer, VeyraDevice d) -> std::optional<Bytes> {
         // The byte list converts to an optional that is always present. A failed read therefore
         // shows as an empty list, which is what failure_result expects for the ByteList kind.
         return veyra_device_get_key_phyical_status(d, layer);
       }},
      {"set_key_phyical_status", 0x1E, 0, {9, 8, 7}, Kind::Flag,
       [](DeviceLayer& layer, VeyraDevice d) -> std::optional<Bytes> {
         // A Flag row folds the bool into the common result type: false becomes nullopt and true
         // an empty list. The bytes of the reply are not compared.
         if (!veyra_device_set_key_phyical_status(d, {9, 8, 7}, layer)) return std::nullopt;
         return Bytes{};
       }},
      {"set_key_phyical_status, no bytes: the read's request", 0x1E, 0, {}, Kind::Flag,
       [](DeviceLayer& layer, VeyraDevice d) -> std::optional<Bytes> {
         // With nothing to send, the request equals that of the read above. The keyboard answers
         // with its stored record, but the row still expects just the empty list that stands for
         // true.
         if (!veyra_device_set_key_phyical_status(d, {}, layer)) return std::nullopt;
         return Bytes{};
       }},
      {"get_hall_50um", 0x15, 0, {}, Kind::Record,
       [](DeviceLayer& layer, VeyraDevice d) {
         // Without the optional byte the payload is empty, so the expected reply is the record
         // stored at command 0x15, index 0.
         return record_result(veyra_device_get_hall_50um(d, std::nullopt, layer));
       }},
      {"get_hall_50um with a byte", 0x15, 0, {0x07}, Kind::Record,
       [](DeviceLayer& layer, VeyraDevice d) {
         // The byte travels as payload and the index stays 0. The row is not marked as echoed, so
         // an accepted reply without bytes must give an empty record here, not a failure.
         return record_result(veyra_device_get_hall_50um(d, uint8_t{0x07}, layer));
       }},
      {"get_hall_info_um", 0x15, 1, {}, Kind::Record,
       [](DeviceLayer& layer, VeyraDevice d) {
         // Shares command 0x15 with the 50um read; index 1 instead of 0 is all that tells the two
         // requests apart.
         return record_result(veyra_device_get_hall_info_um(d, std::nullopt, layer));
       }},
      {"get_hall_info_um with a byte", 0x15, 1, {0x07}, Kind::Record,
       [](DeviceLayer& layer, VeyraDevice d) {
         return record_result(veyra_device_get_hall_info_um(d, uint8_t{0x07}, layer));
       }},
      read_at<TouchSensitivity>("get_touch_sensitivity", 0x13, 2,
                                veyra_device_get_touch_sensitivity),
      write_at<TouchSensitivity>("set_touch_sensitivity", 0x13, 2, rampBytes(8, 0x50),
                                 veyra_device_set_touch_sensitivity),
      read_at<AnalogKeyInfo>("get_analog_key_info", 0x14, 17, veyra_device_get_analog_key_info),
      write_at<AnalogKeyInfo>("set_analog_key_info", 0x14, 17, rampBytes(96, 0x60),
                              veyra_device_set_analog_key_info),
      read_at<AnalogKeyInfo2>("get_analog_key_info2", 0x1C, 17, veyra_device_get_analog_key_info2),
      write_at<AnalogKeyInfo2>("set_analog_key_info2", 0x1C, 9, rampBytes(104, 0x70),
                               veyra_device_set_analog_key_info2),
      write_at<AnalogKeyInfo2>("set_analog_key_info2 at index 255", 0x1C, 0xFF,
                               rampBytes(104, 0x71), veyra_device_set_analog_key_info2),
      read_at<AdvancedKeyBinding>("get_advanced_key", 0x1D, 3, veyra_device_get_advanced_key),
      write_at<AdvancedKeyBinding>("set_advanced_key", 0x1D, 3, rampBytes(40, 0x80),
                                   veyra_device_set_advanced_key),
      {"get_gamepad_cfg", 0x28, 0, {}, Kind::Record,
       [](DeviceLayer& layer, VeyraDevice d) {
         return record_result(veyra_device_get_gamepad_cfg(d, layer));
       }},
      {"set_gamepad_cfg", 0x28, 0, rampBytes(56, 0x90), Kind::Record,
       [](DeviceLayer& layer, VeyraDevice d) {
         // This call takes no index, so write_at, which passes one to its function, does not fit.
         // The trailing true marks the row as a write whose reply must be as long as the 56 bytes
         // sent.
         return record_result(veyra_device_set_gamepad_cfg(
             d, GamePadCfg::new_(RwBytes::new_(rampBytes(56, 0x90))), layer));
       },
       true},
  };
  return ops;
}

// List reads stop after index 254, so a record at index 255, such as the one written by a row
// above, is reached by single requests only.
std::vector<ListOp> key_list_ops() {
  return {
      {"get_key_infos", 0x10,
       [](DeviceLayer& layer, VeyraDevice d) {
         // This operation prints its own name before the first request. The false only fills the
         // counts_only place so that the expected line can follow it.
         return list_result(veyra_device_get_key_infos(d, layer));
       },
       false, "get_key_infos"},
      {"get_touch_sensitivitys", 0x13,
       [](DeviceLayer& layer, VeyraDevice d) {
         return list_result(veyra_device_get_touch_sensitivitys(d, layer));
       }},
      {"get_analog_key_infos", 0x14,
       [](DeviceLayer& layer, VeyraDevice d) {
         return list_result(veyra_device_get_analog_key_infos(d, layer));
       }},
      {"get_analog_key_infos2", 0x1C,
       [](DeviceLayer& layer, VeyraDevice d) {
         return list_result(veyra_device_get_analog_key_infos2(d, layer));
       }},
      {"get_advanced_keys", 0x1D,
       [](DeviceLayer& layer, VeyraDevice d) {
         return list_result(veyra_device_get_advanced_keys(d, layer));
       }},
  };
}

// Unlike the single rows, these receive their record from the check, which passes whole buffers,
// partial views, an empty view and one that leaves its buffer.
std::vector<WriteOp> key_write_ops() {
  return {
      write_op<KeyInfo>("set_key_info", 0x10, 5,
                        [](DeviceLayer& layer, VeyraDevice d, const KeyInfo& r) {
                          // The index is written twice, in the row and in the call. The two must
                          // agree, because the check compares the request's index with the row's.
                          return veyra_device_set_key_info(d, 5, r, layer);
                        }),
      write_op<TouchSensitivity>("set_touch_sensitivity", 0x13, 1,
                                 [](DeviceLayer& layer, VeyraDevice d, const TouchSensitivity& r) {
                                   return veyra_device_set_touch_sensitivity(d, 1, r, layer);
                                 }),
      write_op<AnalogKeyInfo>("set_analog_key_info", 0x14, 2,
                              [](DeviceLayer& layer, VeyraDevice d, const AnalogKeyInfo& r) {
                                return veyra_device_set_analog_key_info(d, 2, r, layer);
                              }),
      write_op<AnalogKeyInfo2>("set_analog_key_info2", 0x1C, 4,
                               [](DeviceLayer& layer, VeyraDevice d, const AnalogKeyInfo2& r) {
                                 return veyra_device_set_analog_key_info2(d, 4, r, layer);
                               }),
      write_op<AdvancedKeyBinding>(
          "set_advanced_key", 0x1D, 6,
          [](DeviceLayer& layer, VeyraDevice d, const AdvancedKeyBinding& r) {
            return veyra_device_set_advanced_key(d, 6, r, layer);
          }),
      write_op<GamePadCfg>("set_gamepad_cfg", 0x28, 0,
                           [](DeviceLayer& layer, VeyraDevice d, const GamePadCfg& r) {
                             // No index is passed, so the 0 in the row states what the command
                             // itself must put in the request.
                             return veyra_device_set_gamepad_cfg(d, r, layer);
                           }),
  };
}

using KeyOperations = RecordCommandFixture;

TEST_F(KeyOperations, EachCommandSendsItsRequestAndAnswersTheReply) {
  check_accepted(key_single_ops(), 0x22);
}

// The restart replaces the keyboard made by SetUp and has to come before the check. Records of 96
// and 104 bytes must still arrive as one logged request with their full payload.
TEST_F(KeyOperations, AKeyboardWithoutTheLargeReportGetsReportId21) {
  start_with_small_reports_only();
  check_accepted(key_single_ops(), 0x21);
}

// The faulty replies carry no bytes. For an accepted status a read then gives an empty record,
// while a record write gives nothing and reports its short echo, for example "0 of 48 bytes" for
// set_key_info.
TEST_F(KeyOperations, AcceptedStatusesGiveTheRecordOthersGiveTheFailure) {
  for (uint8_t status : {uint8_t{2}, uint8_t{3}}) check_status(key_single_ops(), status, true);
  for (uint8_t status : {uint8_t{4}, uint8_t{16}, uint8_t{63}}) {
    check_status(key_single_ops(), status, false);
  }
}

// Only one reply is dropped, so a hidden retry would be answered and would show both as a second
// request and as a successful result.
TEST_F(KeyOperations, NoReplyGivesTheFailureAfterOneAttempt) { check_no_reply(key_single_ops()); }

TEST_F(KeyOperations, AnUnknownDeviceAsksNothingOfTheKeyboard) {
  check_unknown_device(key_single_ops());
}

// With records at 0 to 4, for example, the requests must run from 0 to 5, and the refusal of index
// 5 ends the list.
TEST_F(KeyOperations, ListReadsWalkTheIndexesOfTheirCommand) { check_lists(key_list_ops()); }

using KeyWrites = WriteRules;

// One of the views covers 8 bytes from offset 10 of a ramp starting at 1, so exactly the bytes 11
// to 18 must be sent.
TEST_F(KeyWrites, SendExactlyTheViewedBytesAndAnswerANewRecord) {
  check_writes(key_write_ops());
}

TEST_F(KeyOperations, TheTwoAnalogFormsStayApart) {
  // Both records sit at index 17 but differ in length and first byte, so a read that used the
  // wrong command would be noticed.
  keyboard->put(0x14, 17, rampBytes(96, 1));
  keyboard->put(0x1C, 17, rampBytes(104, 2));
  auto v1 = veyra_device_get_analog_key_info(device(), 17, *layer);
  auto v2 = veyra_device_get_analog_key_info2(device(), 17, *layer);
  ASSERT_TRUE(v1 && v2);
  EXPECT_EQ(bytes_of(*v1), rampBytes(96, 1));
  EXPECT_EQ(bytes_of(*v2), rampBytes(104, 2));
  // Removing the first form's record leaves the second form's read alone.
  keyboard->erase(0x14);
  EXPECT_FALSE(veyra_device_get_analog_key_info(device(), 17, *layer));
  EXPECT_TRUE(veyra_device_get_analog_key_info2(device(), 17, *layer));
}

TEST_F(KeyOperations, TheDefaultKeyboardAnswersItsKeysAndHallTravel) {
  const auto keys = veyra_device_get_key_infos(device(), *layer);
  // This must stop the test on a mismatch, since the next line reads keys[86], the last of 87
  // entries.
  ASSERT_EQ(keys.size(), 87u);
  EXPECT_EQ(bytes_of(keys[86]), *keyboard->get(0x10, 86));
  auto hall = veyra_device_get_hall_50um(device(), std::nullopt, *layer);
  ASSERT_TRUE(hall);
  EXPECT_EQ(hall->data()->size(), 87u) << "one byte per key";
  auto micrometres = veyra_device_get_hall_info_um(device(), std::nullopt, *layer);
  ASSERT_TRUE(micrometres);
  EXPECT_EQ(micrometres->data()->size(), 2u * 87u) << "one 16-bit value per key";
  auto gamepad = veyra_device_get_gamepad_cfg(device(), *layer);
  ASSERT_TRUE(gamepad);
  EXPECT_EQ(gamepad->points()->size(), 8u);
}

}  // namespace
}  // namespace quillon::test
