// The bootloader's packets and replies, byte for byte.
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "logic/firmware/bootloader_protocol.h"

namespace quillon::firmware {
namespace {

// The fields not set here keep the defaults of BootloaderLayout, among them the write code 2 that
// the packets below expect.
BootloaderLayout layout(bool bigEndian = false, unsigned addrLen = 4, bool encrypt = false,
                        bool checksum = true) {
  BootloaderLayout l;
  l.bigEndian = bigEndian;
  l.addrLen = addrLen;
  l.encrypt = encrypt;
  l.writeChecksum = checksum;
  return l;
}

TEST(BootloaderPackets, FixedCommands) {
  // A packet is the report id 2, the command code, the length of the data, the data and the low
  // byte of the sum of everything before it. A query has no data, so 02 01 00 ends in 03.
  EXPECT_EQ(identifyQuery(), (Bytes{0x02, 0x00, 0x00, 0x02}));
  EXPECT_EQ(deviceInfoQuery(), (Bytes{0x02, 0x01, 0x00, 0x03}));
  // The guard word travels low byte first. bootloaderEntry takes no layout, so the configured byte
  // order has no effect on it.
  const uint8_t lo = kBootloaderEntryGuard & 0xFF;
  const uint8_t hi = kBootloaderEntryGuard >> 8;
  EXPECT_EQ(bootloaderEntry(),
            (Bytes{0x02, 0xFF, 0x02, lo, hi,
                   static_cast<uint8_t>((0x02 + 0xFF + 0x02 + lo + hi) & 0xFF)}));
  EXPECT_EQ(kBootloaderEntryGuard, kCommandGuard) << "one guard word for the firmware family";
  EXPECT_EQ(runCommand(layout()), (Bytes{0x02, 0x03, 0x00, 0x05}));
}

TEST(BootloaderPackets, SizesFollowTheByteOrder) {
  const struct {
    // For a size of 65536 the erase carries 0x00010000 itself, while the verify carries 0xFFF0,
    // which is 16 less. The byte order moves the four bytes but not their sum, so both rows end in
    // the same checksums.
    bool bigEndian;
    Bytes erase;
    Bytes verify;
  } cases[] = {
      {true, {0x02, 0x04, 0x04, 0x00, 0x01, 0x00, 0x00, 0x0B},
       {0x02, 0x05, 0x04, 0x00, 0x00, 0xFF, 0xF0, 0xFA}},
      {false, {0x02, 0x04, 0x04, 0x00, 0x00, 0x01, 0x00, 0x0B},
       {0x02, 0x05, 0x04, 0xF0, 0xFF, 0x00, 0x00, 0xFA}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(eraseCommand(layout(c.bigEndian), 65536), c.erase) << c.bigEndian;
    EXPECT_EQ(verifyCommand(layout(c.bigEndian), 65536), c.verify) << c.bigEndian;
  }
}

TEST(BootloaderPackets, WritePacketsCarryOffsetMarkerDataAndChecksum) {
  Bytes block(32);
  std::iota(block.begin(), block.end(), uint8_t{0x40});
  // addr_len 4, encrypt_flag, checksum: the 41-byte packet 02 W 25 offset 01 data sum.
  const Bytes full = writeCommand(layout(false, 4, true, true), 0x01020304, block);
  ASSERT_EQ(full.size(), 41u);
  EXPECT_EQ(full[1], 2);
  // The length byte counts the offset, the marker and the data but not the checksum: 4 + 1 + 32 =
  // 37.
  EXPECT_EQ(full[2], 37);
  EXPECT_EQ((Bytes{full.begin() + 3, full.begin() + 7}), (Bytes{0x04, 0x03, 0x02, 0x01}));
  EXPECT_EQ(full[7], 1);
  EXPECT_EQ((Bytes{full.begin() + 8, full.end() - 1}), block);
  // The checksum covers the 40 bytes before it, including the report id.
  EXPECT_EQ(full.back(), checksum8(std::span(full).first(40)));

  // Without encryption the marker byte is left out, so the data follows the three offset bytes
  // directly and the length is 3 + 4 = 7.
  const Bytes be = writeCommand(layout(true, 3), 0x010203, std::span(block).first(4));
  EXPECT_EQ(be, (Bytes{0x02, 0x02, 7, 0x01, 0x02, 0x03, 0x40, 0x41, 0x42, 0x43,
                       checksum8(std::span(be).first(10))}));
  // Without the checksum the packet ends after its data.
  const Bytes bare = writeCommand(layout(false, 2, false, false), 0x20, std::span(block).first(2));
  EXPECT_EQ(bare, (Bytes{0x02, 0x02, 4, 0x20, 0x00, 0x40, 0x41}));
  // The longest offset still fits a 64-byte report with a full block.
  EXPECT_EQ(writeCommand(layout(false, 27, true, true), 0, block).size(), kBootPacketSize);
}

TEST(BootloaderPackets, LayoutsComeFromTheConfiguration) {
  FirmwareConfig c;
  std::string why;
  EXPECT_FALSE(BootloaderLayout::fromConfig(c, why)) << "addr_len and erase_flash missing";
  c.eraseFlash = false;
  // erase_flash is set before this loop, so the address length is the one remaining reason for a
  // refusal.
  for (int64_t bad : {0, -1, 28, 64}) {
    c.addrLen = bad;
    EXPECT_FALSE(BootloaderLayout::fromConfig(c, why)) << bad;
  }
  c.addrLen = 27;
  EXPECT_TRUE(BootloaderLayout::fromConfig(c, why)) << why;
  // A default Cmd names no codes, so after verify is set the write code still comes from its
  // default of 2.
  c.cmd = Cmd{};
  c.cmd->verify = 300;
  EXPECT_FALSE(BootloaderLayout::fromConfig(c, why)) << "a code that is not a byte";
  c.cmd->verify = 9;
  c.hidChecksum = false;
  c.hidErrForSize = true;
  const auto l = BootloaderLayout::fromConfig(c, why);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->verifyCmd, 9);
  EXPECT_EQ(l->writeCmd, 2);
  EXPECT_FALSE(l->writeChecksum);
  EXPECT_TRUE(l->statusAt2);
  EXPECT_FALSE(l->eraseFirst);

  // Configured codes may be neither a fixed command's nor each other's.
  const struct {
    const char* what;
    // The first two codes are not used by the layout; write, run and verify follow. Empty braces
    // leave a code at its default, so a write code of 5 clashes with the default verify code.
    Cmd cmd;
    bool taken;
  } codes[] = {
      {"the defaults", Cmd{}, true},
      {"codes of their own", Cmd{{}, {}, 0x12, 0x13, 0x15}, true},
      {"the unused codes may be anything", Cmd{4, 2, {}, {}, {}}, true},
      {"write is the erase", Cmd{{}, {}, 4, {}, {}}, false},
      {"verify is the erase", Cmd{{}, {}, {}, {}, 4}, false},
      {"run is the erase", Cmd{{}, {}, {}, 4, {}}, false},
      {"write is the identify query", Cmd{{}, {}, 0, {}, {}}, false},
      {"verify is the device information query", Cmd{{}, {}, {}, {}, 1}, false},
      {"run is the bootloader entry", Cmd{{}, {}, {}, 0xFF, {}}, false},
      {"write and verify share a code", Cmd{{}, {}, 5, {}, {}}, false},
      {"write and run share a code", Cmd{{}, {}, 9, 9, {}}, false},
      {"verify and run share a code", Cmd{{}, {}, {}, 7, 7}, false},
  };
  for (const auto& code : codes) {
    c.cmd = code.cmd;
    // The text of an earlier refusal has to go first, because an accepted configuration is
    // expected to leave why empty.
    why.clear();
    EXPECT_EQ(BootloaderLayout::fromConfig(c, why).has_value(), code.taken) << code.what;
    EXPECT_EQ(why.empty(), code.taken) << code.what << ": " << why;
  }

  // One offset byte reaches 0 to 255, so 256 bytes fit and 257 do not. Three bytes reach 16 MiB,
  // which is 1 << 24.
  EXPECT_TRUE(layout(false, 1).addresses(256));
  EXPECT_FALSE(layout(false, 1).addresses(257));
  EXPECT_TRUE(layout(false, 2).addresses(65536));
  EXPECT_FALSE(layout(false, 2).addresses(65537));
  EXPECT_TRUE(layout(false, 3).addresses(16u << 20));
}

// Builds a reply from its head (report id and status): the data length, the data and the checksum
// follow, then zeros up to pad. The checksum is taken before the padding, and goodSum = false
// makes it wrong by one.
Bytes reply(Bytes head, Bytes data, bool goodSum = true, size_t pad = 64) {
  Bytes r = std::move(head);
  r.push_back(static_cast<uint8_t>(data.size()));
  r.insert(r.end(), data.begin(), data.end());
  r.push_back(static_cast<uint8_t>(checksum8(r) + (goodSum ? 0 : 1)));
  // Taking the larger size keeps a reply longer than pad from being cut.
  r.resize(std::max(r.size(), pad), 0);
  return r;
}

TEST(BootloaderReplies, IdentifyListsApisAfterItsChecksum) {
  const Bytes data = {'B', 'O', 'O', 'T', 0, 0, 0, 1, 0x00, 0x01, 0xFF};
  // The API list begins after the first eight data bytes and ends where the length byte says, so
  // the zero padding is not taken for further entries.
  EXPECT_EQ(identifyApis(reply({2, 0}, data)), (Bytes{0x00, 0x01, 0xFF}));
  EXPECT_EQ(identifyApis(reply({2, 0}, data, false)), std::nullopt);
  // A sound reply too short for a list gives an empty list, while a damaged reply gives no value
  // at all.
  EXPECT_EQ(identifyApis(reply({2, 0}, {1, 2, 3})), Bytes{}) << "no API list";
  EXPECT_EQ(identifyApis(Bytes{2, 0, 40, 1}), std::nullopt) << "shorter than it says";
  EXPECT_EQ(identifyApis(Bytes{}), std::nullopt);
}

TEST(BootloaderReplies, DeviceInformationIsFourDataBytesWithStatusZero) {
  std::string why;
  const auto info = parseDeviceInfo(reply({2, 0}, {0x08, 0x83, 0x00, 0x03}), why);
  ASSERT_TRUE(info) << why;
  // The version comes high byte first: 08 83 is 0x0883, or 1.2.3 as a version text.
  EXPECT_EQ(info->version, 0x0883);
  EXPECT_EQ(info->modelCode, 3);
  const Bytes identify = {'B', 'O', 'O', 'T', 0, 0, 0, 1, 0, 1, 2, 3, 4, 5};
  // An identify reply also starts with 2 and status 0, so the data length of exactly four is what
  // tells the two kinds of reply apart.
  const struct {
    const char* what;
    Bytes reply;
  } refused[] = {
      {"a wrong checksum", reply({2, 0}, {0x08, 0x83, 0x00, 0x03}, false)},
      {"three data bytes", reply({2, 0}, {0x08, 0x83, 0x00})},
      {"six data bytes", reply({2, 0}, {0x08, 0x83, 0x00, 0x03, 1, 2})},
      {"an identify reply (14 data bytes)", reply({2, 0}, identify)},
      {"status 1", reply({2, 1}, {0x08, 0x83, 0x00, 0x03})},
      {"status 2 with a text", reply({2, 2}, {'n', 'o', 'p', 'e'})},
      {"an empty answer", reply({2, 0}, {})},
      {"shorter than it says", Bytes{2, 0, 4, 8, 0x83}},
      {"the report id alone", Bytes{2}},
  };
  for (const auto& r : refused) {
    why.clear();
    EXPECT_FALSE(parseDeviceInfo(r.reply, why)) << r.what;
    EXPECT_FALSE(why.empty()) << r.what;
  }
}

TEST(BootloaderReplies, StatusIsByteOneOrTwo) {
  BootloaderLayout l;
  EXPECT_EQ(replyStatus(l, Bytes{2, 0, 5}), 0);
  l.statusAt2 = true;
  EXPECT_EQ(replyStatus(l, Bytes{2, 0, 5}), 5);
  // A reply that ends before the status byte gives no value, so it cannot be mistaken for status
  // 0.
  EXPECT_EQ(replyStatus(l, Bytes{2, 0}), std::nullopt);
}

TEST(BootloaderReplies, BytesArePrintedSafely) {
  const Bytes b = {0x02, 0x0a, 0xff, 'O', 'k', '\n', 0x07, '\\', 0x00};
  EXPECT_EQ(hexBytes(std::span(b).first(3)), "02 0a ff");
  EXPECT_EQ(decimalList(std::span(b).first(3)), "[2, 10, 255]");
  EXPECT_EQ(decimalList({}), "[]");
  // Printable characters stay as they are, the line feed and the backslash get their short
  // escapes, and the other bytes become a two-digit hex escape. Doubling the backslash keeps a
  // real one distinct from an escape.
  EXPECT_EQ(escapedText(b), "\\x02\\n\\xffOk\\n\\x07\\\\\\x00");
}

}  // namespace
}  // namespace quillon::firmware
