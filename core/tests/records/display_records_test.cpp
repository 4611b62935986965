/*
 * Checks the display records: single items with a 12-byte header, blocks of items packed back to
 * back, and addressed packets and screen buffers. An item's size comes from its header, and two
 * walks over a block rely on it: used_len() adds up the claimed sizes, while datas() takes a view
 * of each item and stops where one does not fit. Many cases therefore carry false lengths, and the
 * tests compare offsets, printed lines and the texts of panics. Items taken from a block share its
 * buffer; creating a block copies the items into a new one.
 */
#include "api/veyra_device/structures/display_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "api/result.h"
#include "records/field_layout_cases.h"

namespace quillon {
namespace {

using layout::Bytes;
using layout::PlainFieldLayout;
using layout::printed;
using layout::view_of;
using layout::whole_buffer;

// Both texts come from packet_len, and the walks over a block surface them unchanged because they
// ask packet_len for each item's size.
constexpr const char* kNoDataType = "Can not get data_type in DisplayData::packet_len";
constexpr const char* kNoDataLen = "Can not get data_len in DisplayData::packet_len";

// Turns a panic into its text so that it can be compared like a value. Without a panic the fixed
// text makes the comparison fail readably; exceptions of other types pass through.
std::string panic_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const Panic& p) {
    return p.what();
  }
  return "(no panic)";
}

// A display data header followed by `data` (the data length is given as stored, so that a
// test can make it lie).
Bytes item(uint8_t kind, uint32_t data_len, Bytes data = {}) {
  Bytes b(12 + data.size(), 0);
  b[0] = kind;
  // The length occupies bytes 8 to 11, low byte first: 0xFFFFFFF4 is stored as F4 FF FF FF.
  for (size_t i = 0; i < 4; ++i) b[8 + i] = static_cast<uint8_t>(data_len >> (8 * i));
  std::copy(data.begin(), data.end(), b.begin() + 12);
  return b;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// ---------------------------------------------------------------- DisplayData

const std::vector<layout::FieldCase> kDisplayDataFields = {
    QUILLON_FIELD_EXAMPLE(DisplayData, data_type, 0, 6, 0x06),
    QUILLON_FIELD_EXAMPLE(DisplayData, frame_number, 1, 3, 0x03),
    QUILLON_FIELD_EXAMPLE(DisplayData, color_table_count, 2, 0x41, 0x41),
    QUILLON_FIELD_EXAMPLE(DisplayData, character_code, 2, 0x4E41, 0x41, 0x4E),
    QUILLON_FIELD_EXAMPLE(DisplayData, width, 4, 8, 0x08, 0x00),
    QUILLON_FIELD_EXAMPLE(DisplayData, height, 6, 320, 0x40, 0x01),
    QUILLON_FIELD_EXAMPLE(DisplayData, data_len, 8, 0x80000008, 0x08, 0x00, 0x00, 0x80),
};
// color_table_count and character_code both start at offset 2. The first is a single byte, the low
// half of the second, so writing either changes what the other reads.
QUILLON_FIELD_TABLE(DisplayData, kDisplayDataFields);

TEST(DisplayDataCreate, PadsTheDataToAMultipleOfFour) {
  // Five data bytes are filled up with three 0xCC bytes. The stored data length is 8, padding
  // included, so the original size cannot be read back, and the item takes 12 + 8 = 20 bytes.
  DisplayData d = DisplayData::create(1, 0, 0x41, 8, 16, {1, 2, 3, 4, 5});
  EXPECT_EQ(d.into_vec().value(),
            (Bytes{0x01, 0x00, 0x41, 0x00, 0x08, 0x00, 0x10, 0x00, 0x08, 0x00, 0x00, 0x00,  //
                   0x01, 0x02, 0x03, 0x04, 0x05, 0xCC, 0xCC, 0xCC}));
  EXPECT_EQ(d.len(), 20u);
  EXPECT_EQ(d.bytes().offset(), 0u);
  EXPECT_EQ(d.data(), (Bytes{1, 2, 3, 4, 5, 0xCC, 0xCC, 0xCC}));
  EXPECT_EQ(d.packet_len(0), 20u);
  EXPECT_EQ(d.color_table_count(), 0x41);

  // Sizes round up to the next multiple of four, so 9 becomes 12, while 0, 4 and 8 get no padding.
  const struct {
    size_t data_size;
    uint32_t data_len;
  } sizes[] = {{0, 0}, {1, 4}, {3, 4}, {4, 4}, {8, 8}, {9, 12}};
  for (const auto& s : sizes) {
    DisplayData e = DisplayData::create(2, 7, 0xFFFF, 1, 2, Bytes(s.data_size, 0x11));
    EXPECT_EQ(e.data_len(), s.data_len) << s.data_size;
    EXPECT_EQ(e.len(), 12 + s.data_len) << s.data_size;
    EXPECT_EQ(e.data()->size(), s.data_len) << s.data_size;
    EXPECT_EQ(e.frame_number(), 7);
    EXPECT_EQ(e.character_code(), 0xFFFF);
  }
}

TEST(DisplayDataData, LengthComesFromTheHeader) {
  const RwBytes bytes = RwBytes::new_(item(1, 4, {1, 2, 3, 4, 5, 6}));
  DisplayData d = DisplayData::new_(bytes);
  // Six bytes follow the header, but the header claims four, and that claim decides.
  EXPECT_EQ(d.data(), (Bytes{1, 2, 3, 4}));

  EXPECT_EQ(d.data(Bytes{9, 9, 9}), std::nullopt);  // fewer than data_len
  EXPECT_EQ(d.data(), (Bytes{1, 2, 3, 4}));
  // Only the first four of the seven bytes are stored; 5 and 6 behind the claimed data stay as
  // they were.
  EXPECT_EQ(d.data(Bytes{7, 7, 7, 7, 7, 7, 7}), (Bytes{7, 7, 7, 7, 7, 7, 7}));  // answered whole
  EXPECT_EQ(whole_buffer(bytes), item(1, 4, {7, 7, 7, 7, 5, 6}));
  EXPECT_EQ(d.data_len(), 4u);

  // The header claims 100 bytes where 8 follow. Even a list of 100 bytes is refused, because the
  // claimed run does not lie in the buffer.
  DisplayData liar = DisplayData::new_(RwBytes::new_(item(1, 100, Bytes(8, 0))));
  EXPECT_EQ(liar.data(), std::nullopt);
  EXPECT_EQ(liar.data(Bytes(100, 1)), std::nullopt);
  // In 32 bits, 12 + 0xFFFFFFFF would wrap to 11 and appear to lie inside the 20 bytes.
  DisplayData huge = DisplayData::new_(RwBytes::new_(item(1, 0xFFFFFFFF, Bytes(8, 0))));
  EXPECT_EQ(huge.data(), std::nullopt);

  // Ten bytes cut the length field at 8 to 11 short, so there is no data run at all and even an
  // empty write fails.
  DisplayData headless = DisplayData::new_(RwBytes::new_(Bytes(10, 0)));
  EXPECT_EQ(headless.data(), std::nullopt);
  EXPECT_EQ(headless.data(Bytes{}), std::nullopt);
}

// Kinds 1, 2 and 6 answer 12 plus the stored data length, without asking whether the data is
// present: kind 6 claiming 100 gives 112. 0xFFFFFFF3 is the last value that fits, giving exactly
// 0xFFFFFFFF; larger ones stay at that limit.
TEST(DisplayDataPacketLen, KindsWithALength) {
  const struct {
    const char* name;
    Bytes buffer;
    uint64_t base;
    uint32_t offset;
    std::optional<uint32_t> length;
  } cases[] = {
      {"kind 1", item(1, 8, Bytes(8, 0)), 0, 0, 20},
      {"kind 2", item(2, 0), 0, 0, 12},
      {"kind 6", item(6, 100), 0, 0, 112},
      {"kind 3 has none", item(3, 8), 0, 0, std::nullopt},
      {"kind 0 has none", item(0, 8), 0, 0, std::nullopt},
      {"offset from the base", join({Bytes(5, 0xEE), item(1, 0), item(2, 4)}), 5, 12, 16},
      {"length past the 32-bit range saturates", item(1, 0xFFFFFFF4), 0, 0, 0xFFFFFFFFu},
      {"largest length saturates", item(6, 0xFFFFFFFF), 0, 0, 0xFFFFFFFFu},
      {"largest representable", item(2, 0xFFFFFFF3), 0, 0, 0xFFFFFFFFu},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The view is a single byte long, so the header has to be read against the buffer. With base
    // 5, offset 12 lands on the second header at 17, whose length 4 gives 16.
    DisplayData d = DisplayData::new_(view_of(c.buffer, c.base, 1));
    EXPECT_EQ(d.packet_len(c.offset), c.length);
  }
}

// The kind byte is read first, and its absence is a panic, not an empty answer. Only kinds that
// have a length go on to read the length field, whose absence is a panic of its own.
TEST(DisplayDataPacketLen, Failures) {
  EXPECT_EQ(panic_text([] { DisplayData::empty().packet_len(0); }), kNoDataType);
  EXPECT_EQ(panic_text([] { DisplayData::new_(RwBytes::new_(item(1, 0))).packet_len(12); }),
            kNoDataType);
  EXPECT_EQ(panic_text([] {
              DisplayData::new_(RwBytes::new_(item(1, 0))).packet_len(0xFFFFFFFFu);
            }),
            kNoDataType);
  for (const uint8_t kind : {uint8_t{1}, uint8_t{2}, uint8_t{6}}) {
    Bytes cut = item(kind, 8);
    cut.pop_back();  // the data length needs bytes 8 to 11
    EXPECT_EQ(panic_text([&] { DisplayData::new_(RwBytes::new_(cut)).packet_len(0); }),
              kNoDataLen)
        << int{kind};
  }
  // Another kind needs no data length.
  EXPECT_EQ(DisplayData::new_(RwBytes::new_({3})).packet_len(0), std::nullopt);
}

TEST(DisplayDataRecord, EmptyRecord) {
  DisplayData d = DisplayData::empty();
  EXPECT_EQ(d.len(), 0u);
  EXPECT_EQ(d.data_type(), std::nullopt);
  EXPECT_EQ(d.data(), std::nullopt);
  EXPECT_EQ(d.into_vec().value(), Bytes{});
}

// ---------------------------------------------------------------- DisplayAssets

TEST(DisplayAssetsCreate, PacksItemsBackToBack) {
  DisplayAssets a = DisplayAssets::create(
      {DisplayData::create(1, 0, 0x41, 8, 16, {1, 2, 3, 4, 5}), DisplayData::create(1, 1, 0, 0, 0, {})});
  // The first item is 12 + 8 = 20 bytes after padding and the second a bare header of 12, so they
  // start at 0 and 20.
  EXPECT_EQ(a.len(), 32u);
  EXPECT_EQ(a.used_len(), 32u);
  const auto items = a.datas().value();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].bytes().offset(), 0u);
  EXPECT_EQ(items[0].len(), 20u);
  EXPECT_EQ(items[1].bytes().offset(), 20u);
  EXPECT_EQ(items[1].len(), 12u);

  // This item is a view into the block. Its width lies at 20 + 4 = 24, low byte first, so the
  // write shows up in the block's own bytes.
  DisplayData second = items[1];
  EXPECT_EQ(second.width(0x0102), 0x0102);
  const Bytes after = a.into_vec().value();
  EXPECT_EQ(after[24], 0x02);
  EXPECT_EQ(after[25], 0x01);
}

TEST(DisplayAssetsCreate, CopiesTheViewedBytesOnly) {
  // An item viewed at offset 4 of a longer buffer contributes its view alone.
  DisplayData inner = DisplayData::new_(view_of(join({Bytes(4, 0xEE), item(2, 0), Bytes(3, 0xEE)}), 4, 12));
  DisplayData padded = DisplayData::create(1, 0, 0, 0, 0, Bytes(5, 0x11));
  DisplayAssets a = DisplayAssets::create({inner, padded});
  EXPECT_EQ(a.into_vec().value(), join({item(2, 0), padded.into_vec().value()}));
  EXPECT_EQ(a.used_len(), 32u);
  EXPECT_EQ(a.datas()->size(), 2u);

  // The block has a buffer of its own.
  padded.frame_number(9);
  // Index 12 + 1 is the frame number of the second item, which begins after the 12-byte
  // header-only item. It is still 0 although the source item has changed.
  EXPECT_EQ(a.into_vec().value()[12 + 1], 0);
}

TEST(DisplayAssetsCreate, EmptyListAndBadItems) {
  DisplayAssets none = DisplayAssets::create({});
  EXPECT_EQ(none.len(), 0u);
  EXPECT_EQ(none.used_len(), 0u);
  EXPECT_EQ(printed([&] { EXPECT_EQ(none.datas()->size(), 0u); }), "");

  // The view claims 30 bytes of a 20-byte buffer. Its bytes cannot be copied, and the bounds text
  // arrives as a panic instead of a printed line.
  DisplayData outside = DisplayData::new_(view_of(Bytes(20, 0), 0, 30));
  EXPECT_EQ(panic_text([&] { DisplayAssets::create({DisplayData::create(1, 0, 0, 0, 0, {}), outside}); }),
            "Index out of bounds for bytes: 0 + 30 > 20");
}

struct WalkCase {
  const char* name;
  Bytes buffer;
  // Set apart from the buffer size, so that a view can end before its buffer or reach past it.
  uint64_t view_len;
  std::string failure;  // empty: the walks answer
  // The sum of claimed sizes, held at 0xFFFFFFFF when it grows too large; it may exceed the
  // buffer.
  uint32_t used_len;
  // Where the items that datas() delivers start, in order. There can be fewer of them than
  // used_len counted.
  std::vector<uint64_t> item_offsets;
  std::string printed_lines;
};

void check_walks(const std::vector<WalkCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayAssets a = DisplayAssets::new_(view_of(c.buffer, 0, c.view_len));
    // Both walks must fail with the same text, and there is nothing further to compare after a
    // panic.
    if (!c.failure.empty()) {
      EXPECT_EQ(panic_text([&] { a.used_len(); }), c.failure);
      EXPECT_EQ(panic_text([&] { a.datas(); }), c.failure);
      continue;
    }
    EXPECT_EQ(a.used_len(), c.used_len);
    // Lives outside the lambda so that the items remain available after the captured call.
    std::optional<std::vector<DisplayData>> items;
    EXPECT_EQ(printed([&] { items = a.datas(); }), c.printed_lines);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), c.item_offsets.size());
    for (size_t i = 0; i < items->size(); ++i) {
      EXPECT_EQ((*items)[i].bytes().offset(), c.item_offsets[i]);
      EXPECT_TRUE((*items)[i].bytes().shares_buffer_with(a.bytes()));
    }
  }
}

// The two walks differ on an item that is cut short: used_len adds its claimed size, 20 + 20 = 40
// with only 34 bytes there, while datas() leaves it out and prints why. A kind without a length
// ends both, but only datas() prints a line. If the view goes on where the header bytes run out,
// both panic.
TEST(DisplayAssetsWalks, StopsWhereTheItemsEnd) {
  // A kind 1 item of 12 + 8 = 20 bytes, so a second item in the cases starts at 20.
  const Bytes twenty = item(1, 8, Bytes(8, 0));
  check_walks({
      {"two items", join({twenty, item(1, 8, Bytes(8, 0))}), 40, "", 40, {0, 20}, ""},
      {"first kind has no length", join({item(3, 8, Bytes(8, 0)), twenty}), 40, "", 0, {},
       "DisplayAssets::datas: packet_len is None\n"},
      {"later kind has no length", join({twenty, item(5, 0)}), 32, "", 20, {0},
       "DisplayAssets::datas: packet_len is None\n"},
      {"second item runs past the buffer", join({twenty, item(1, 8, Bytes(2, 0))}), 34, "", 40,
       {0},
       "Index out of bounds for bytes: 20 + 20 > 34\nDisplayAssets::datas: ref bytes is None\n"},
      {"last item claims 100 bytes", join({twenty, item(2, 100, Bytes(20, 0))}), 52, "", 132,
       {0},
       "Index out of bounds for bytes: 20 + 112 > 52\nDisplayAssets::datas: ref bytes is None\n"},
      {"bytes past the view are not walked", join({twenty, twenty}), 20, "", 20, {0}, ""},
      {"ends in a kind-6 byte", join({twenty, Bytes{6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}), 31,
       kNoDataLen, 0, {}, ""},
      {"view longer than the buffer", join({twenty, item(2, 0)}), 100, kNoDataType, 0, {}, ""},
      {"empty", {}, 0, "", 0, {}, ""},
  });
}

// 12 + 0xFFFFFFF4 is 4294967296, which is 0 in 32 bits; a walk advancing by that would stay on the
// same item for good. The printed sizes show that the full sum is used, and used_len stays at its
// upper limit.
TEST(DisplayAssetsWalks, HostileDataLengthsEndTheWalkAtOnce) {
  check_walks({
      {"0xFFFFFFF4 (12 + it wraps to 0 in 32 bits)", item(1, 0xFFFFFFF4, Bytes(8, 0)), 20, "",
       0xFFFFFFFFu, {},
       "Index out of bounds for bytes: 0 + 4294967296 > 20\n"
       "DisplayAssets::datas: ref bytes is None\n"},
      {"0xFFFFFFFF (wraps to 11)", join({item(6, 0), item(2, 0xFFFFFFFF, Bytes(20, 0))}), 44, "",
       0xFFFFFFFFu, {0},
       "Index out of bounds for bytes: 12 + 4294967307 > 44\n"
       "DisplayAssets::datas: ref bytes is None\n"},
  });
}

TEST(DisplayAssetsWalks, HostileLengthInAViewLongerThanItsBuffer) {
  // The claimed packet moves the position past the buffer: the length walk finds no kind byte
  // there, the item walk cannot take the view.
  DisplayAssets a = DisplayAssets::new_(
      view_of(join({item(1, 0), item(1, 0xFFFFFFF4)}), 0, UINT64_MAX));
  EXPECT_EQ(panic_text([&] { a.used_len(); }), kNoDataType);
  std::optional<std::vector<DisplayData>> items;
  EXPECT_EQ(printed([&] { items = a.datas(); }),
            "Index out of bounds for bytes: 12 + 4294967296 > 24\n"
            "DisplayAssets::datas: ref bytes is None\n");
  // The valid item at 0 is kept although the one behind it could not be taken.
  EXPECT_EQ(items->size(), 1u);
}

// The view starts at 4 and covers 28 bytes: one item of 16 and one of 12. The items report buffer
// offsets, 4 and 4 + 16 = 20, and the 0xEE bytes on both sides are not walked.
TEST(DisplayAssetsWalks, PositionsCountFromTheBase) {
  const Bytes buffer = join({Bytes(4, 0xEE), item(1, 4, Bytes(4, 0)), item(6, 0), Bytes(8, 0xEE)});
  DisplayAssets a = DisplayAssets::new_(view_of(buffer, 4, 28));
  EXPECT_EQ(a.used_len(), 28u);
  auto items = a.datas().value();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].bytes().offset(), 4u);
  EXPECT_EQ(items[1].bytes().offset(), 20u);
  EXPECT_EQ(items[1].data_type(), 6);
}

TEST(DisplayAssetsRecord, EmptyRecord) {
  DisplayAssets a = DisplayAssets::empty();
  EXPECT_EQ(a.len(), 0u);
  EXPECT_EQ(a.used_len(), 0u);
  EXPECT_EQ(printed([&] { EXPECT_EQ(a.datas()->size(), 0u); }), "");
  EXPECT_EQ(a.into_vec().value(), Bytes{});
}

// ---------------------------------------------------------------- packets and screen buffer

const std::vector<layout::FieldCase> kDisplayAssetsPacketFields = {
    QUILLON_FIELD_EXAMPLE(DisplayAssetsPacket, address, 0, 0x01020304, 0x04, 0x03, 0x02, 0x01),
    QUILLON_FIELD_EXAMPLE(DisplayAssetsPacket, addr, 0, 0x1000, 0x00, 0x10, 0x00, 0x00),
};
QUILLON_FIELD_TABLE(DisplayAssetsPacket, kDisplayAssetsPacketFields);

const std::vector<layout::FieldCase> kScreenBufferFields = {
    QUILLON_FIELD_EXAMPLE(ScreenBuffer, addr, 0, 0x01020304, 0x04, 0x03, 0x02, 0x01),
};
QUILLON_FIELD_TABLE(ScreenBuffer, kScreenBufferFields);

// Both names refer to the first four bytes, so a value written through one is read through the
// other.
TEST(DisplayAssetsPacketRecord, AddressHasTwoNames) {
  DisplayAssetsPacket p = DisplayAssetsPacket::new_(RwBytes::new_(Bytes(8, 0)));
  EXPECT_EQ(p.addr(0xDEADBEEF), 0xDEADBEEFu);
  EXPECT_EQ(p.address(), 0xDEADBEEFu);
  EXPECT_EQ(p.address(7), 7u);
  EXPECT_EQ(p.addr(), 7u);
}

// The data run of both addressed records: from offset 4 to the end of the whole buffer.
template <class R>
void check_data_run() {
  // The expected size is buffer_len - offset - 4, whatever the view's length: 300 - 0 - 4 = 296
  // for a view of 100, and 20 - 6 - 4 = 10. With fewer than four bytes there is no run at all.
  const struct {
    const char* name;
    uint64_t buffer_len, offset, view_len;
    std::optional<size_t> read_len;
  } reads[] = {
      {"3 bytes", 3, 0, 3, std::nullopt},
      {"4 bytes", 4, 0, 4, 0},
      {"10 bytes", 10, 0, 10, 6},
      {"first 100 of 300", 300, 0, 100, 296},
      {"view at 6 of 20", 20, 6, 8, 10},
      {"empty", 0, 0, 0, std::nullopt},
  };
  for (const auto& c : reads) {
    SCOPED_TRACE(c.name);
    R r = R::new_(view_of(Bytes(c.buffer_len, 0x33), c.offset, c.view_len));
    const auto data = r.data();
    ASSERT_EQ(data.has_value(), c.read_len.has_value());
    if (data) {
      EXPECT_EQ(data->size(), *c.read_len);
    }
  }

  const RwBytes bytes = RwBytes::new_({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  R r = R::new_(bytes);
  EXPECT_EQ(r.data(Bytes{0xA, 0xB}), (Bytes{0xA, 0xB}));
  EXPECT_EQ(whole_buffer(bytes), (Bytes{1, 2, 3, 4, 0xA, 0xB, 7, 8, 9, 10}));
  EXPECT_EQ(r.data()->size(), 6u);
  // Seven bytes do not fit into the run of six, so nothing is written, not even the part that
  // would fit.
  EXPECT_EQ(r.data(Bytes(7, 0xFF)), std::nullopt);
  EXPECT_EQ(whole_buffer(bytes), (Bytes{1, 2, 3, 4, 0xA, 0xB, 7, 8, 9, 10}));
  EXPECT_EQ(r.data(Bytes(6, 0xFF)), Bytes(6, 0xFF));
  EXPECT_EQ(bytes.buffer_len(), 10u);

  // With exactly four bytes the run is present but empty: writing nothing succeeds and one byte is
  // refused.
  R four = R::new_(RwBytes::new_({1, 2, 3, 4}));
  EXPECT_EQ(four.data(Bytes{}), Bytes{});
  EXPECT_EQ(four.data(Bytes{1}), std::nullopt);

  R empty = R::empty();
  // Without the four address bytes the run has no start, so here even an empty write fails.
  EXPECT_EQ(empty.data(Bytes{}), std::nullopt);
  EXPECT_EQ(empty.into_vec().value(), Bytes{});

  // data() ignores the 8-byte view and answers 20 - 4 = 16 bytes, while into_vec() keeps to the
  // view.
  R partial = R::new_(view_of(Bytes(20, 0), 0, 8));
  EXPECT_EQ(partial.data()->size(), 16u);
  EXPECT_EQ(partial.into_vec()->size(), 8u);
}

TEST(DisplayAssetsPacketRecord, DataRunsToTheEndOfTheBuffer) { check_data_run<DisplayAssetsPacket>(); }
TEST(ScreenBufferRecord, DataRunsToTheEndOfTheBuffer) { check_data_run<ScreenBuffer>(); }

}  // namespace
}  // namespace quillon
