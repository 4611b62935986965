// The backup file's format: serialising and parsing, every way a file is not a backup.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <QTimer>

#include <algorithm>
#include <chrono>

#include "device/backup.h"
#include "support/event_loop.h"
#include "testing/time_budget.h"

namespace quillon::model {
namespace {

using Bytes = std::vector<uint8_t>;

// The area starts as zeros, so a shorter text is ended by the zero after it. A text that fills the
// area, or is cut to it, leaves no zero.
Bytes headerArea(const std::string& text) {
  Bytes b(kBackupHeaderSize, 0);
  std::memcpy(b.data(), text.data(), std::min(text.size(), b.size()));
  return b;
}

// Lays out a backup by hand: the 64-byte header area, one product byte, then the segments with
// nothing between them. Taking the parts separately lets a case spoil one and keep the others
// valid.
Bytes file(const std::string& header, uint8_t pid, const std::vector<Bytes>& segments) {
  Bytes b = headerArea(header);
  b.push_back(pid);
  for (const auto& s : segments) b.insert(b.end(), s.begin(), s.end());
  return b;
}

// The library encodes the segment here, so the parsing cases rest on that encoding; the first test
// holds it against literal bytes.
Bytes segment(uint8_t cmd, uint8_t index, const Bytes& data) {
  return VeyraBakSegment(cmd, data, index).bytes;
}

TEST(BackupFormat, SerialisesHeaderProductByteAndSegmentsBackToBack) {
  VeyraBak bak;
  bak.pid = 0x2504;
  bak.segments.emplace_back(0x26, Bytes{1, 2, 3}, uint8_t{0});
  bak.segments.emplace_back(0x10, Bytes(48, 7), static_cast<uint8_t>(300));
  const auto bytes = bak.bytes();
  // 65 is the header area and the product byte. Each segment has 6 bytes before its data, so 3
  // data bytes make 9 and 48 make 54.
  ASSERT_EQ(bytes.size(), 65u + 9u + 54u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), kBackupHeader);
  EXPECT_EQ(bytes[63], 0);
  EXPECT_EQ(bytes[64], 0x04) << "the low 8 bits of the product id";
  // In order: command, index, the data length in four bytes with the lowest first, then the data.
  EXPECT_EQ(Bytes(bytes.begin() + 65, bytes.begin() + 74), (Bytes{0x26, 0, 3, 0, 0, 0, 1, 2, 3}));
  EXPECT_EQ(bytes[74], 0x10);
  EXPECT_EQ(bytes[75], 300 & 0xFF) << "index bytes wrap to their low 8 bits";
  EXPECT_EQ(bytes[76], 48);

  const auto parsed = VeyraBak::fromBytes(bytes);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->pid, 0x04);
  ASSERT_EQ(parsed->segments.size(), 2u);
  EXPECT_EQ(parsed->segments[1].data(), Bytes(48, 7));
  EXPECT_EQ(parsed->bytes(), bytes);
}

TEST(BackupFormat, WhatIsNotABackup) {
  const Bytes good = file(kBackupHeader, 4, {segment(0x26, 0, {9, 9})});
  struct Case {
    const char* name;
    Bytes bytes;
    bool backup;
  };
  Bytes long_header = headerArea(std::string(kBackupHeader) + "X");
  long_header.push_back(4);
  Bytes no_zero(64, 'A');
  no_zero.push_back(4);
  Bytes huge_length = file(kBackupHeader, 4, {});
  // The length claims 0xFFFFFFFF data bytes where 2 follow. Adding the 6 bytes before the data in
  // 32 bits would wrap to 5, which would seem to fit into the 8 bytes present.
  huge_length.insert(huge_length.end(), {0x10, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2});
  const Case cases[] = {
      {"a good file", good, true},
      {"header and product byte only", file(kBackupHeader, 4, {}), true},
      {"shorter than 65 bytes", Bytes(good.begin(), good.begin() + 64), false},
      {"no zero in the header area", no_zero, false},
      {"another header text", file("Veyra Device Backup File 2.0", 4, {}), false},
      {"header text running on before its zero", long_header, false},
      {"a segment cut short", Bytes(good.begin(), good.end() - 1), false},
      {"a length past the end (32-bit figures)", huge_length, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VeyraBak::fromBytes(c.bytes).has_value(), c.backup);
  }
  // One to five bytes cannot hold the 6 that precede a segment's data. Six zeros would read as a
  // segment without data, so the loop ends at five.
  for (size_t stray = 1; stray <= 5; ++stray) {
    SCOPED_TRACE(stray);
    Bytes b = good;
    b.insert(b.end(), stray, 0);
    EXPECT_FALSE(VeyraBak::fromBytes(b).has_value()) << "stray bytes after the last segment";
  }
}

TEST(BackupFormat, ASegmentOfAnotherCommandParses) {
  const auto parsed = VeyraBak::fromBytes(file(kBackupHeader, 4, {segment(0x55, 3, {1})}));
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->segments.at(0).command(), 0x55);
  EXPECT_EQ(parsed->segments.at(0).index(), 3);
}

}  // namespace
}  // namespace quillon::model

namespace quillon::model {
namespace {

// A file of millions of tiny records is read off the event loop: the loop keeps turning.
TEST(BackupFormat, AHugeFileOfTinyRecordsDoesNotHoldTheEventLoop) {
  using Clock = std::chrono::steady_clock;
  Bytes big = file(kBackupHeader, 4, {});
  const size_t count = (8u << 20) / 6;
  big.reserve(big.size() + count * 6);
  // Each record is 6 bytes: command 0x10, an index that wraps after 255, and a length of zero.
  // 8388608 / 6 gives 1398101 of them.
  for (size_t i = 0; i < count; ++i) big.insert(big.end(), {0x10, uint8_t(i), 0, 0, 0, 0});
  QTimer tick;
  auto last = Clock::now();
  Clock::duration longest{};
  // Each tick measures the gap since the one before it. A blocked loop delivers no ticks, so the
  // block shows up as one long gap.
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const auto now = Clock::now();
    longest = std::max(longest, now - last);
    last = now;
  });
  tick.start(5);
  auto parsed = VeyraBak::parseShared(std::move(big));
  ASSERT_TRUE(testing::runUntil([&] { return parsed.isReady(); }, std::chrono::seconds(60)));
  // A parse on the event loop's thread holds it from the start up to here.
  longest = std::max(longest, Clock::now() - last);
  tick.stop();
  const auto bak = parsed.get();
  ASSERT_TRUE(bak != nullptr);
  EXPECT_EQ(bak->segments.size(), count);
  EXPECT_LT(longest, test::budget(std::chrono::milliseconds(500)))
      << "the event loop waited for the parse";
  EXPECT_EQ(testing::await(VeyraBak::parseShared(Bytes(64, 'A'))), nullptr);
}

}  // namespace
}  // namespace quillon::model
