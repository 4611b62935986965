/*
 * Checks records that read and write typed fields inside a shared byte buffer. A field called
 * without an argument reads; called with one, it writes and returns the value it was given. Plain
 * fields whose bytes do not fit give std::nullopt, while the two half-byte fields of SystemInfo
 * return a result carrying an error text. Each record has a table of field names, offsets and
 * widths, followed by tests for what the table leaves open. Offsets count from the base of the
 * view, but the limit is the end of the buffer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "api/veyra_device/structures/system_records.h"
#include "records/field_layout_cases.h"

namespace quillon {
namespace {

using layout::FieldCase;
using layout::PlainFieldLayout;

// Returns a copy of the whole buffer, taken inside the locked callback. Bytes outside the record's
// view are included, so an index into the result is a buffer index and not a field offset.
std::vector<uint8_t> buffer_of(const RecordView& record) {
  return record.bytes().buffer()->locked([](std::vector<uint8_t>& b) { return b; });
}

// ---- DeviceInfo ----

const std::vector<FieldCase> kDeviceInfoFields = {
    QUILLON_FIELD_CASE(DeviceInfo, model_code, 0, 2),
    QUILLON_FIELD_CASE(DeviceInfo, ver, 2, 2),
    QUILLON_FIELD_CASE(DeviceInfo, usb0_ori, 4, 1),
    QUILLON_FIELD_CASE(DeviceInfo, usb0_offset, 5, 1),
    QUILLON_FIELD_CASE(DeviceInfo, usb1_ori, 6, 1),
    QUILLON_FIELD_CASE(DeviceInfo, usb1_offset, 7, 1),
    QUILLON_FIELD_CASE(DeviceInfo, batt_lv, 8, 1),
    QUILLON_FIELD_CASE(DeviceInfo, key_fn, 9, 1),
    QUILLON_FIELD_CASE(DeviceInfo, cpu_load_1s, 10, 1),
    QUILLON_FIELD_CASE(DeviceInfo, cpu_load_1ms, 11, 1),
};
// Each row gives a field's name, its offset from the record's base and its width in bytes. The
// rows fill offsets 0 to 11 without a gap; the command list starts at 12 and has no row because
// its length varies.
QUILLON_FIELD_TABLE(DeviceInfo, kDeviceInfoFields);

TEST(DeviceInfoRecord, ReadsAReplyPayload) {
  // Model 8, firmware 1.2.3, both ports, battery 90, Fn layer 1, loads 7 and 9, then the
  // supported commands 0x10, 0x1C, 0x1D and 0x26.
  const uint16_t ver = (1 << 11) | (2 << 6) | 3;
  // ver is 2048 + 128 + 3 = 2179, or 0x0883, and is stored low byte first as 83 08. The twelve
  // fixed bytes are followed by four commands.
  auto info = DeviceInfo::new_(RwBytes::new_(
      {0x08, 0x00, static_cast<uint8_t>(ver), static_cast<uint8_t>(ver >> 8), 1, 2, 3, 4, 90, 1,
       7, 9, 0x10, 0x1C, 0x1D, 0x26}));
  EXPECT_EQ(info.model_code(), 8);
  EXPECT_EQ(info.ver(), ver);
  EXPECT_EQ(info.cpu_load_1s(), 7);
  EXPECT_EQ(info.cpu_load_1ms(), 9);
  EXPECT_EQ(info.api_list(), (std::vector<uint8_t>{0x10, 0x1C, 0x1D, 0x26}));
}

// Twelve is the boundary for the command list: with 12 bytes it is present but empty, with 11 its
// start lies past the end and the read gives nullopt. Callers can tell the two apart.
TEST(DeviceInfoRecord, TwelveBytesGiveEveryFixedFieldAndAnEmptyCommandList) {
  auto full = DeviceInfo::new_(RwBytes::new_(std::vector<uint8_t>(12, 1)));
  EXPECT_EQ(full.cpu_load_1ms(), 1);
  EXPECT_EQ(full.api_list(), std::vector<uint8_t>{});

  // Offset 10 is the last byte here, so cpu_load_1s still reads while cpu_load_1ms at offset 11
  // does not.
  auto short_one = DeviceInfo::new_(RwBytes::new_(std::vector<uint8_t>(11, 1)));
  EXPECT_EQ(short_one.cpu_load_1s(), 1);
  EXPECT_EQ(short_one.cpu_load_1ms(), std::nullopt);
  EXPECT_EQ(short_one.api_list(), std::nullopt);
}

TEST(DeviceInfoRecord, CommandListRunsToTheEndOfTheBufferNotTheView) {
  std::vector<uint8_t> bytes(12, 0);
  bytes.insert(bytes.end(), {0x10, 0x1C, 0x1D});
  auto buffer = RwBytes::new_(bytes).buffer();
  // The view covers 12 of the 15 buffer bytes. The list still returns bytes 12 to 14, whereas
  // into_vec stops at the end of the view.
  auto info = DeviceInfo::new_(RwBytes(buffer, 0, 12));
  EXPECT_EQ(info.api_list(), (std::vector<uint8_t>{0x10, 0x1C, 0x1D}));
  EXPECT_EQ(info.into_vec().value().size(), 12u);
}

TEST(DeviceInfoRecord, CommandListWriteFitsOrWritesNothing) {
  std::vector<uint8_t> bytes(12, 0);
  bytes.insert(bytes.end(), {0x10, 0x1C, 0x1D});
  auto info = DeviceInfo::new_(RwBytes::new_(bytes));

  // There is room for three bytes after the fixed part, so a list of four is refused whole instead
  // of being cut to fit.
  EXPECT_EQ(info.api_list(std::vector<uint8_t>{1, 2, 3, 4}), std::nullopt);
  EXPECT_EQ(buffer_of(info), bytes);

  // The write returns the list it was given, not the list now stored, which is still three bytes
  // long.
  EXPECT_EQ(info.api_list(std::vector<uint8_t>{0x26}), std::vector<uint8_t>{0x26});
  // Only the first byte changed; the buffer keeps its length and the rest of the list.
  EXPECT_EQ(info.api_list(), (std::vector<uint8_t>{0x26, 0x1C, 0x1D}));
}

TEST(DeviceInfoRecord, SharedViewsSeeWritesAndDeepClonesDoNot) {
  auto info = DeviceInfo::new_(RwBytes::new_(std::vector<uint8_t>(12, 0)));
  // Building a second record from the first one's RwBytes shares the buffer; no bytes are copied.
  auto other = DeviceInfo::new_(info.auto_accessor_get_bytes());
  // The clone has to be made before the write below, or it would hold the new value as well.
  auto clone = info.deep_clone();
  EXPECT_EQ(info.key_fn(uint8_t{2}), 2);
  EXPECT_EQ(other.key_fn(), 2);
  EXPECT_EQ(info.auto_accessor_get_bytes().u8(9), 2);
  EXPECT_EQ(clone.key_fn(), 0);
}

TEST(DeviceInfoRecord, EmptyRecord) {
  auto info = DeviceInfo::empty();
  EXPECT_EQ(info.model_code(), std::nullopt);
  EXPECT_EQ(info.api_list(), std::nullopt);
  // Even a write of no bytes is refused, because the list would start at offset 12 and an empty
  // record ends before that.
  EXPECT_EQ(info.api_list(std::vector<uint8_t>{}), std::nullopt);
  EXPECT_EQ(info.into_vec().value(), std::vector<uint8_t>{});
}

// ---- SystemInfo ----

const std::vector<FieldCase> kSystemInfoFields = {
    QUILLON_FIELD_CASE(SystemInfo, lcd_width, 0, 2),
    QUILLON_FIELD_CASE(SystemInfo, lcd_height, 2, 2),
    QUILLON_FIELD_CASE(SystemInfo, lcd_refres_rate, 4, 1),
    QUILLON_FIELD_CASE(SystemInfo, sys_time_ms, 6, 2),
    QUILLON_FIELD_CASE(SystemInfo, sys_time_s, 8, 4),
    QUILLON_FIELD_CASE(SystemInfo, vid, 12, 2),
    QUILLON_FIELD_CASE(SystemInfo, pid, 14, 2),
    QUILLON_FIELD_CASE(SystemInfo, cpu_load_1m, 16, 1),
    QUILLON_FIELD_CASE(SystemInfo, cpu_load_5m, 17, 1),
    QUILLON_FIELD_CASE(SystemInfo, cpu_freq, 18, 4),
    QUILLON_FIELD_CASE(SystemInfo, hclk_freq, 22, 4),
    QUILLON_FIELD_CASE(SystemInfo, pclk1_freq, 26, 4),
    QUILLON_FIELD_CASE(SystemInfo, pclk2_freq, 30, 4),
    QUILLON_FIELD_CASE(SystemInfo, adc0_freq, 34, 4),
    QUILLON_FIELD_CASE(SystemInfo, adc1_freq, 38, 4),
};
// Offset 5 has no row: it holds cfg_range and cfg_selection, half a byte each, which have their
// own tests below. The last field ends at 38 + 4 = 42, the size of a full record. The four-byte
// fields from offset 18 on are not aligned to four.
QUILLON_FIELD_TABLE(SystemInfo, kSystemInfoFields);

// Builds a full 42-byte record that is zero except for the shared byte at offset 5.
SystemInfo system_info_with_cfg_byte(uint8_t cfg) {
  std::vector<uint8_t> bytes(42, 0);
  bytes[5] = cfg;
  return SystemInfo::new_(RwBytes::new_(bytes));
}

TEST(SystemInfoRecord, ProfileByteSplitsIntoRangeAndSelection) {
  struct Case {
    uint8_t stored;
    uint8_t range;
    uint8_t selection;
  };
  // The range is the high half and the selection the low half: 0x35 gives 3 and 5. Unequal halves
  // would expose a swap, and 0xFF shows that each half can reach 15.
  for (const Case c : {Case{0x35, 3, 5}, Case{0x42, 4, 2}, Case{0x00, 0, 0}, Case{0xFF, 15, 15}}) {
    SCOPED_TRACE(int{c.stored});
    auto info = system_info_with_cfg_byte(c.stored);
    EXPECT_EQ(info.cfg_range().value(), c.range);
    EXPECT_EQ(info.cfg_selection().value(), c.selection);
  }
}

TEST(SystemInfoRecord, SelectionWriteKeepsTheRangeAndAnswersTheGivenValue) {
  struct Case {
    uint8_t stored;
    uint8_t written;
    uint8_t stored_after;
  };
  // Only the low four bits of the written value are stored: 0x13 over 0x35 keeps the 0x30 and adds
  // 0x03, giving 0x33. The second case stores selection 15 beside range 4, so the range does not
  // act as a limit.
  for (const Case c : {Case{0x35, 0x13, 0x33}, Case{0x42, 0x1F, 0x4F}, Case{0xF0, 0x01, 0xF1}}) {
    SCOPED_TRACE(int{c.stored});
    auto info = system_info_with_cfg_byte(c.stored);
    // The call returns the value as given, 0x13 in the first case, while a later read returns the
    // stored 3. Code that needs the stored selection has to read it again.
    EXPECT_EQ(info.cfg_selection(c.written).value(), c.written);
    EXPECT_EQ(buffer_of(info)[5], c.stored_after);
    EXPECT_EQ(info.cfg_range().value(), c.stored >> 4);
    EXPECT_EQ(info.cfg_selection().value(), c.stored_after & 0x0F);
  }
}

TEST(SystemInfoRecord, MissingProfileByteFailsTheCallWithItsText) {
  // Five is the largest size that still lacks the byte at offset 5.
  for (uint64_t size : {0u, 5u}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> before(size, 0xAA);
    auto info = SystemInfo::new_(RwBytes::new_(before));
    const auto range = info.cfg_range();
    ASSERT_FALSE(range.ok());
    EXPECT_EQ(range.error(), "cfg_range not found in SystemInfo");
    // An empty optional makes the call a read and a filled one makes it a write. Both must fail
    // with the same text, and the write must leave the buffer as it was.
    for (auto value : {std::optional<uint8_t>{}, std::optional<uint8_t>{3}}) {
      const auto selection = info.cfg_selection(value);
      ASSERT_FALSE(selection.ok());
      EXPECT_EQ(selection.error(), "cfg_selection not found in SystemInfo");
    }
    EXPECT_EQ(buffer_of(info), before);
  }
  // A view at base offset 2 of a 7-byte buffer needs buffer byte 7.
  auto shifted = SystemInfo::new_(RwBytes(RwBytes::new_(std::vector<uint8_t>(7, 0)).buffer(), 2, 5));
  EXPECT_FALSE(shifted.cfg_range().ok());
}

TEST(SystemInfoRecord, ProfileByteAtBaseOffset) {
  std::vector<uint8_t> bytes(12, 0);
  bytes[3 + 5] = 0x52;
  // The view covers buffer byte 3 alone, yet the profile byte at 3 + 5 = 8 is reached, because
  // access is bounded by the 12-byte buffer.
  auto info = SystemInfo::new_(RwBytes(RwBytes::new_(bytes).buffer(), 3, 1));
  EXPECT_EQ(info.cfg_range().value(), 5);
  EXPECT_EQ(info.cfg_selection(uint8_t{4}).value(), 4);
  // Writing selection 4 over 0x52 keeps the range 5 in the high half.
  EXPECT_EQ(buffer_of(info)[8], 0x54);
}

TEST(SystemInfoRecord, SixteenBytesReachThePidAndNoFurther) {
  // pid takes offsets 14 and 15 and ends exactly at the buffer's end; cpu_load_1m at 16 is the
  // first field that no longer fits.
  auto info = SystemInfo::new_(RwBytes::new_(std::vector<uint8_t>(16, 0x11)));
  EXPECT_EQ(info.vid(), 0x1111);
  EXPECT_EQ(info.pid(), 0x1111);
  EXPECT_EQ(info.cpu_load_1m(), std::nullopt);
  EXPECT_EQ(info.adc1_freq(), std::nullopt);
}

TEST(SystemInfoRecord, UnalignedWordIsLittleEndian) {
  auto info = SystemInfo::new_(RwBytes::new_(std::vector<uint8_t>(42, 0)));
  EXPECT_EQ(info.cpu_freq(0x0A0B0C0Du), 0x0A0B0C0Du);
  const auto bytes = buffer_of(info);
  // The lowest byte goes to offset 18 and the highest to 21, although 18 is not a multiple of
  // four.
  EXPECT_EQ(bytes[18], 0x0D);
  EXPECT_EQ(bytes[21], 0x0A);
}

TEST(SystemInfoRecord, EmptyRecord) {
  auto info = SystemInfo::empty();
  // On an empty record a plain field answers nullopt even to a write, while the two half-byte
  // fields report an error result.
  EXPECT_EQ(info.vid(uint16_t{1}), std::nullopt);
  EXPECT_FALSE(info.cfg_range().ok());
  EXPECT_FALSE(info.cfg_selection().ok());
  EXPECT_EQ(info.into_vec().value(), std::vector<uint8_t>{});
}

// ---- OptionalBytes ----

const std::vector<FieldCase> kOptionalBytesFields = {
    QUILLON_FIELD_CASE(OptionalBytes, display_width, 0, 2),
    QUILLON_FIELD_CASE(OptionalBytes, display_height, 2, 2),
    QUILLON_FIELD_CASE(OptionalBytes, dev_feature_selection_0, 4, 1),
    QUILLON_FIELD_CASE(OptionalBytes, dev_feature_selection_0_selectable, 5, 1),
    QUILLON_FIELD_CASE(OptionalBytes, enc_channel, 6, 1),
    QUILLON_FIELD_CASE(OptionalBytes, enc_channel_selectable, 7, 1),
    QUILLON_FIELD_CASE(OptionalBytes, key_release_delay, 8, 1),
    QUILLON_FIELD_CASE(OptionalBytes, key_release_delay_range, 9, 1),
    QUILLON_FIELD_CASE(OptionalBytes, lcd_timeout, 10, 1),
    QUILLON_FIELD_CASE(OptionalBytes, lcd_timeout_range, 11, 1),
    QUILLON_FIELD_CASE(OptionalBytes, hid_feature_selection_0, 12, 1),
    QUILLON_FIELD_CASE(OptionalBytes, hid_feature_selection_0_selectable, 13, 1),
    QUILLON_FIELD_CASE(OptionalBytes, hid_feature_selection_1, 14, 1),
    QUILLON_FIELD_CASE(OptionalBytes, hid_feature_selection_1_selectable, 15, 1),
    QUILLON_FIELD_CASE(OptionalBytes, keyboard_layout, 16, 1),
    QUILLON_FIELD_CASE(OptionalBytes, keyboard_layout_select_range, 17, 1),
    QUILLON_FIELD_CASE(OptionalBytes, keyboard_language, 18, 1),
    QUILLON_FIELD_CASE(OptionalBytes, keyboard_language_select_range, 19, 1),
    QUILLON_FIELD_CASE(OptionalBytes, dev_feature_selection_1, 20, 1),
    QUILLON_FIELD_CASE(OptionalBytes, dev_feature_selection_1_selectable, 21, 1),
    QUILLON_FIELD_CASE(OptionalBytes, usb_speed, 22, 1),
    QUILLON_FIELD_CASE(OptionalBytes, usb_speed_select_range, 23, 1),
    QUILLON_FIELD_CASE(OptionalBytes, key_press_delay, 24, 2),
    QUILLON_FIELD_CASE(OptionalBytes, key_press_delay_range, 26, 2),
    QUILLON_FIELD_CASE(OptionalBytes, display_width_negative, 28, 2),
    QUILLON_FIELD_CASE(OptionalBytes, display_height_negative, 30, 2),
    QUILLON_FIELD_CASE(OptionalBytes, hk_multisampling, 32, 1),
    QUILLON_FIELD_CASE(OptionalBytes, hk_multisampling_select_range, 33, 1),
    QUILLON_FIELD_CASE(OptionalBytes, led_dimming_time, 34, 1),
    QUILLON_FIELD_CASE(OptionalBytes, led_dimming_time_range, 35, 1),
    QUILLON_FIELD_CASE(OptionalBytes, led_turn_off_time, 36, 1),
    QUILLON_FIELD_CASE(OptionalBytes, led_turn_off_time_range, 37, 1),
};
// The rows cover offsets 0 to 37 without a gap, which is why full records in these tests have 38
// bytes.
QUILLON_FIELD_TABLE(OptionalBytes, kOptionalBytesFields);

TEST(OptionalBytesRecord, TwentyFiveBytesStopBeforeTheKeyPressDelay) {
  const auto before = layout::patterned(25);
  auto options = OptionalBytes::new_(RwBytes::new_(before));
  EXPECT_EQ(options.usb_speed(), before[22]);
  EXPECT_EQ(options.usb_speed_select_range(), before[23]);
  // key_press_delay needs bytes 24 and 25, and only byte 24 exists. The write must be refused
  // whole: storing the low byte alone would leave half a value, which the buffer comparison below
  // would catch.
  EXPECT_EQ(options.key_press_delay(uint16_t{0x1234}), std::nullopt);
  EXPECT_EQ(options.led_turn_off_time_range(), std::nullopt);
  EXPECT_EQ(buffer_of(options), before);
}

TEST(OptionalBytesRecord, ThirtyEightBytesReachTheLastCompanion) {
  const auto bytes = layout::patterned(38);
  auto options = OptionalBytes::new_(RwBytes::new_(bytes));
  EXPECT_EQ(options.led_turn_off_time_range(), bytes[37]);
}

TEST(OptionalBytesRecord, ValuesAreStoredRawWithoutCheckingTheirCompanions) {
  std::vector<uint8_t> bytes(38, 0);
  bytes[35] = 60;  // led_dimming_time_range
  auto options = OptionalBytes::new_(RwBytes::new_(bytes));
  // Bit 7 (power saving off) is kept and the range is not applied.
  EXPECT_EQ(options.led_dimming_time(uint8_t{0x81}), 0x81);
  EXPECT_EQ(options.led_dimming_time(), 0x81);
  // The companion at offset 33 is zero here, and 200 is stored all the same.
  EXPECT_EQ(options.hk_multisampling(uint8_t{200}), 200);
}

TEST(OptionalBytesRecord, DesktopExtentIsStoredAsUnsignedEdges) {
  auto options = OptionalBytes::new_(RwBytes::new_(std::vector<uint8_t>(38, 0)));
  // Desktop [-1280, 1920] x [-200, 1080].
  EXPECT_EQ(options.display_width_negative(uint16_t{1920}), 1920);
  // 1920 is 0x0780, so the low byte 0x80 lands at offset 28 and 0x07 at 29.
  const auto bytes = buffer_of(options);
  EXPECT_EQ(bytes[28], 0x80);
  EXPECT_EQ(bytes[29], 0x07);
  EXPECT_EQ(options.display_height_negative(uint16_t{200}), 200);
}

TEST(OptionalBytesRecord, ViewAtBaseOffsetEight) {
  std::vector<uint8_t> bytes(8 + 38, 0);
  bytes[8] = 0x80;
  bytes[9] = 0x07;
  // Field offset 0 maps to buffer byte 8, where 80 07 reads as 1920.
  auto options = OptionalBytes::new_(RwBytes(RwBytes::new_(bytes).buffer(), 8, 38));
  EXPECT_EQ(options.display_width(), 1920);
}

TEST(OptionalBytesRecord, SharedAndDeepCopies) {
  auto options = OptionalBytes::new_(RwBytes::new_(std::vector<uint8_t>(38, 0)));
  auto copy = options.deep_clone();
  auto shared = OptionalBytes::new_(options.auto_accessor_get_bytes());
  EXPECT_EQ(options.usb_speed(uint8_t{3}), 3);
  EXPECT_EQ(shared.usb_speed(), 3);
  EXPECT_EQ(copy.usb_speed(), 0);
}

TEST(OptionalBytesRecord, EmptyRecord) {
  auto options = OptionalBytes::empty();
  EXPECT_EQ(options.usb_speed(uint8_t{1}), std::nullopt);
  EXPECT_EQ(options.into_vec().value(), std::vector<uint8_t>{});
  // A record is not bound to its first buffer: after the bytes are replaced, the fields read from
  // the new ones.
  options.auto_accessor_set_bytes(RwBytes::new_(std::vector<uint8_t>(38, 2)));
  EXPECT_EQ(options.usb_speed(), 2);
}

// ---- RFConfig ----

const std::vector<FieldCase> kRfConfigFields = {
    QUILLON_FIELD_CASE(RFConfig, rf_addr, 0, 4),
    QUILLON_FIELD_CASE(RFConfig, rf_mode, 4, 1),
    QUILLON_FIELD_CASE(RFConfig, rf_mode_select_range, 5, 1),
    QUILLON_FIELD_CASE(RFConfig, rf_ch, 6, 1),
    QUILLON_FIELD_CASE(RFConfig, rf_ch_range, 7, 1),
    QUILLON_FIELD_CASE(RFConfig, rf_gap, 8, 1),
    QUILLON_FIELD_CASE(RFConfig, rf_gap_range, 9, 1),
    QUILLON_FIELD_CASE(RFConfig, rf_time_out, 10, 1),
    QUILLON_FIELD_CASE(RFConfig, rf_time_out_range, 11, 1),
    QUILLON_FIELD_CASE(RFConfig, rf_sleep_time, 12, 1),
    QUILLON_FIELD_CASE(RFConfig, rf_sleep_time_range, 13, 1),
    QUILLON_FIELD_CASE(RFConfig, rf_led_time, 14, 1),
    QUILLON_FIELD_CASE(RFConfig, rf_led_time_range, 15, 1),
};
// The four-byte address comes first, then six pairs in which a setting is followed by its range
// byte, 16 bytes in all.
QUILLON_FIELD_TABLE(RFConfig, kRfConfigFields);

TEST(RFConfigRecord, AddressIsLittleEndian) {
  auto config = RFConfig::new_(RwBytes::new_(std::vector<uint8_t>(16, 0)));
  // 258 is 1 * 256 + 2, hence 02 01 00 00.
  EXPECT_EQ(config.rf_addr(258u), 258u);
  const auto bytes = buffer_of(config);
  EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4)),
            (std::vector<uint8_t>{2, 1, 0, 0}));
}

TEST(RFConfigRecord, ShortBuffersKeepTheFieldsThatFit) {
  // The address lacks its fourth byte, so it gives nullopt instead of a number made from the three
  // bytes present.
  auto three = RFConfig::new_(RwBytes::new_(std::vector<uint8_t>(3, 1)));
  EXPECT_EQ(three.rf_addr(), std::nullopt);
  EXPECT_EQ(three.rf_mode(), std::nullopt);
  // Eight bytes end with rf_ch_range at offset 7, and rf_gap at 8 is the first field lost.
  auto eight = RFConfig::new_(RwBytes::new_(std::vector<uint8_t>(8, 1)));
  EXPECT_EQ(eight.rf_addr(), 0x01010101u);
  EXPECT_EQ(eight.rf_ch_range(), 1);
  EXPECT_EQ(eight.rf_gap(), std::nullopt);
}

TEST(RFConfigRecord, SettingAboveItsRangeIsStoredUnchanged) {
  std::vector<uint8_t> bytes(16, 0);
  bytes[7] = 10;  // rf_ch_range
  auto config = RFConfig::new_(RwBytes::new_(bytes));
  // 40 is stored although the range byte says 10. Keeping a setting within its range is left to
  // the caller.
  EXPECT_EQ(config.rf_ch(uint8_t{40}), 40);
  EXPECT_EQ(config.rf_ch_range(), 10);
}

TEST(RFConfigRecord, RecordsOverOneViewShareWrites) {
  const auto view = RwBytes::new_(std::vector<uint8_t>(16, 0));
  auto a = RFConfig::new_(view);
  auto b = RFConfig::new_(view);
  auto clone = a.deep_clone();
  EXPECT_EQ(a.rf_led_time(uint8_t{9}), 9);
  EXPECT_EQ(b.rf_led_time(), 9);
  EXPECT_EQ(clone.rf_led_time(), 0);
  EXPECT_EQ(RFConfig::empty().into_vec().value(), std::vector<uint8_t>{});
}

// ---- AdvancedSystemConfig ----

const std::vector<FieldCase> kAdvancedSystemConfigFields = {
    QUILLON_FIELD_CASE(AdvancedSystemConfig, data, 0, 2),
    QUILLON_FIELD_CASE(AdvancedSystemConfig, sub_cmd, 2, 1),
    QUILLON_FIELD_CASE(AdvancedSystemConfig, sub_cmd_inv, 3, 1),
};
// Four bytes in all: a two-byte value, then sub_cmd and sub_cmd_inv.
QUILLON_FIELD_TABLE(AdvancedSystemConfig, kAdvancedSystemConfigFields);

TEST(AdvancedSystemConfigRecord, InverseIsAPlainByte) {
  auto config = AdvancedSystemConfig::new_(RwBytes::new_({0x02, 0x01, 0x05, 0xFA}));
  EXPECT_EQ(config.data(), 258);
  EXPECT_EQ(config.sub_cmd(), 0x05);
  EXPECT_EQ(config.sub_cmd_inv(), 0xFA);
  // 0xFA is the bitwise inverse of 0x05. Writing 0x06 does not update it to 0xF9, so a caller that
  // wants the two to match has to write both.
  EXPECT_EQ(config.sub_cmd(uint8_t{0x06}), 0x06);
  EXPECT_EQ(config.sub_cmd_inv(), 0xFA);
}

TEST(AdvancedSystemConfigRecord, ThreeByteBufferAndDataWrite) {
  auto config = AdvancedSystemConfig::new_(RwBytes::new_({0, 0, 7}));
  EXPECT_EQ(config.sub_cmd(), 7);
  EXPECT_EQ(config.sub_cmd_inv(), std::nullopt);
  // 513 is 2 * 256 + 1, stored as 01 02; the byte after it stays 7.
  EXPECT_EQ(config.data(uint16_t{513}), 513);
  EXPECT_EQ(buffer_of(config), (std::vector<uint8_t>{0x01, 0x02, 7}));
  EXPECT_EQ(AdvancedSystemConfig::empty().sub_cmd(uint8_t{1}), std::nullopt);
}

}  // namespace
}  // namespace quillon
