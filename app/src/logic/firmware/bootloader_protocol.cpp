/*
 * Builds the packets for a keyboard's bootloader and takes its replies apart, without sending
 * anything or keeping state. BootloaderLayout::fromConfig checks a firmware configuration once,
 * and the erase, write, verify and run builders then rely on the layout for byte order, address
 * width or command codes. A packet is the report id, the command, a length byte, the data and a
 * closing checksum, which a layout can switch off for writes. The replies parsed here have their
 * data length in byte 2 and their checksum right after the data.
 */
#include "logic/firmware/bootloader_protocol.h"

#include <cstdio>
#include <iterator>

namespace quillon::firmware {
namespace {

// Writes `value` in exactly `width` bytes: 0x1234 in four bytes is 34 12 00 00, or 00 00 12 34
// when big-endian.
void putNumber(Bytes& out, const BootloaderLayout& layout, uint64_t value, unsigned width) {
  for (unsigned i = 0; i < width; ++i) {
    const unsigned shift = layout.bigEndian ? width - 1 - i : i;
    // Addresses may be wider than the 8 bytes of the value, and shifting a 64-bit number by 64 or
    // more is undefined, so the extra bytes are written as zero.
    out.push_back(shift < 8 ? static_cast<uint8_t>((value >> (8 * shift)) & 0xFF) : uint8_t{0});
  }
}

Bytes finish(Bytes packet) {
  // The sum covers everything before it, report id included, so this must be the last step in
  // building a packet.
  packet.push_back(checksum8(packet));
  return packet;
}

std::optional<uint8_t> byteCode(int64_t value, const char* name, std::string& why) {
  // Without the test the cast would wrap, turning 256 into command 0.
  if (value < 0 || value > 255) {
    why = std::string("the command code ") + name + " is not a byte";
    return std::nullopt;
  }
  return static_cast<uint8_t>(value);
}

}  // namespace

std::optional<BootloaderLayout> BootloaderLayout::fromConfig(const FirmwareConfig& config,
                                                             std::string& why) {
  if (!config.eraseFlash || !config.addrLen) {
    why = "\"erase_flash\" and \"addr_len\" must be given";
    return std::nullopt;
  }
  if (*config.addrLen < 1 || *config.addrLen > kMaxAddrLen) {
    why = "\"addr_len\" must be 1 to 27, not " + std::to_string(*config.addrLen);
    return std::nullopt;
  }
  BootloaderLayout l;
  l.addrLen = static_cast<unsigned>(*config.addrLen);
  // Options left out fall back to little-endian, no encrypt flag, a checksum on writes and the
  // status in byte 1. Only the two settings tested above have no default.
  l.bigEndian = config.addrByteOrderBe.value_or(false);
  l.encrypt = config.encryptFlag.value_or(false);
  l.writeChecksum = config.hidChecksum.value_or(true);
  l.statusAt2 = config.hidErrForSize.value_or(false);
  l.eraseFirst = *config.eraseFlash;
  // All three codes are converted before the test, so when several are bad, `why` names the last
  // one.
  const auto write = byteCode(config.writeCode(), "WRITE_DATA", why);
  const auto verify = byteCode(config.verifyCode(), "VERIFY", why);
  const auto run = byteCode(config.executeCode(), "EXECUTE_APP", why);
  if (!write || !verify || !run) return std::nullopt;
  // A code that is also another command's would send that command instead: an erase, a
  // query or a bootloader entry in the middle of the write, or a write taken for the run.
  const struct {
    const char* name;
    uint8_t code;
  } configured[] = {{"WRITE_DATA", *write}, {"VERIFY", *verify}, {"EXECUTE_APP", *run}};
  for (size_t i = 0; i < std::size(configured); ++i) {
    const auto& c = configured[i];
    for (uint8_t fixed : kFixedCommands) {
      if (c.code == fixed) {
        why = std::string("the command code ") + c.name + " " + std::to_string(c.code) +
              " is a fixed command's";
        return std::nullopt;
      }
    }
    // Comparing only with earlier entries tests each pair once and no code against itself.
    for (size_t j = 0; j < i; ++j) {
      if (c.code == configured[j].code) {
        why = std::string("the command codes ") + configured[j].name + " and " + c.name +
              " are both " + std::to_string(c.code);
        return std::nullopt;
      }
    }
  }
  l.writeCmd = *write;
  l.verifyCmd = *verify;
  l.runCmd = *run;
  return l;
}

bool BootloaderLayout::addresses(size_t imageSize) const {
  // An empty image would wrap in the subtraction below, and from 8 bytes up the shift would be
  // undefined while any size fits anyway.
  if (imageSize == 0 || addrLen >= 8) return true;
  // The highest offset counts, not the size: with 2 address bytes 65536 bytes still fit, as 65535
  // >> 16 is 0, but 65537 do not.
  return (uint64_t{imageSize} - 1) >> (8 * addrLen) == 0;
}

uint8_t checksum8(std::span<const uint8_t> bytes) {
  unsigned sum = 0;
  for (uint8_t b : bytes) sum += b;
  return static_cast<uint8_t>(sum & 0xFF);
}

Bytes identifyQuery() { return finish({kBootReportId, kIdentifyCommand, 0}); }

Bytes bootloaderEntry() {
  // The guard goes out low byte first whatever the layout says; this packet does not depend on
  // one.
  return finish({kBootReportId, kBootloaderEntryCommand, 2,
                 static_cast<uint8_t>(kBootloaderEntryGuard & 0xFF),
                 static_cast<uint8_t>(kBootloaderEntryGuard >> 8)});
}

Bytes deviceInfoQuery() { return finish({kBootReportId, kDeviceInfoCommand, 0}); }

Bytes eraseCommand(const BootloaderLayout& layout, uint32_t imageSize) {
  Bytes p = {kBootReportId, kEraseCommand, 4};
  putNumber(p, layout, imageSize, 4);
  return finish(std::move(p));
}

Bytes writeCommand(const BootloaderLayout& layout, uint32_t offset,
                   std::span<const uint8_t> block) {
  Bytes p = {kBootReportId, layout.writeCmd,
             static_cast<uint8_t>(layout.addrLen + block.size() + (layout.encrypt ? 1 : 0))};
  putNumber(p, layout, offset, layout.addrLen);
  if (layout.encrypt) p.push_back(1);
  p.insert(p.end(), block.begin(), block.end());
  return layout.writeChecksum ? finish(std::move(p)) : p;
}

Bytes verifyCommand(const BootloaderLayout& layout, uint32_t imageSize) {
  Bytes p = {kBootReportId, layout.verifyCmd, 4};
  // The size sent leaves out the trailer, so the image must be at least kVerifyTrailer bytes long;
  // a smaller one would wrap to a huge number.
  putNumber(p, layout, static_cast<uint32_t>(imageSize - kVerifyTrailer), 4);
  return finish(std::move(p));
}

Bytes runCommand(const BootloaderLayout& layout) {
  return finish({kBootReportId, layout.runCmd, 0});
}

bool replyChecksumHolds(std::span<const uint8_t> reply) {
  if (reply.size() < 4) return false;
  // With a length byte of 8 the checksum is expected at index 11, so the reply needs at least 12
  // bytes. Anything after it is ignored.
  const size_t at = size_t{reply[2]} + 3;
  return at < reply.size() && checksum8(reply.first(at)) == reply[at];
}

std::optional<Bytes> identifyApis(std::span<const uint8_t> reply) {
  if (!replyChecksumHolds(reply)) return std::nullopt;
  const size_t end = size_t{reply[2]} + 3;  // one past the data
  // The list starts at byte 11, after 8 other data bytes. A length of 10 leaves bytes 11 and 12; 8
  // or less gives an empty list, which differs from nullopt, the answer for a damaged reply.
  if (end < 11) return Bytes{};
  return Bytes(reply.begin() + 11, reply.begin() + static_cast<std::ptrdiff_t>(end));
}

std::optional<BootDeviceInfo> parseDeviceInfo(std::span<const uint8_t> reply, std::string& why) {
  if (reply.size() < 3) {
    why = "the reply is too short";
    return std::nullopt;
  }
  // Any other reply (a late or repeated answer to another command, a refusal) is not it.
  if (reply[1] != 0) {
    why = "its status is " + std::to_string(reply[1]);
    return std::nullopt;
  }
  if (reply[2] != kDeviceInfoLength) {
    why = "it holds " + std::to_string(reply[2]) + " data bytes, not " +
          std::to_string(kDeviceInfoLength);
    return std::nullopt;
  }
  if (!replyChecksumHolds(reply)) {
    why = "the reply's checksum does not match";
    return std::nullopt;
  }
  BootDeviceInfo info;
  // Both numbers arrive high byte first, independent of the layout's byte order: 01 02 is 0x0102.
  info.version = static_cast<uint16_t>(reply[3] << 8 | reply[4]);
  info.modelCode = static_cast<uint16_t>(reply[5] << 8 | reply[6]);
  return info;
}

std::optional<uint8_t> replyStatus(const BootloaderLayout& layout, std::span<const uint8_t> reply) {
  const size_t at = layout.statusAt2 ? 2 : 1;
  // Nullopt marks a reply too short to hold a status, so it cannot be mistaken for a status of 0.
  if (reply.size() <= at) return std::nullopt;
  return reply[at];
}

std::string hexBytes(std::span<const uint8_t> bytes) {
  std::string out;
  char two[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(two, sizeof two, "%02x", unsigned{bytes[i]});
    if (i > 0) out += ' ';
    out += two;
  }
  return out;
}

std::string decimalList(std::span<const uint8_t> bytes) {
  std::string out = "[";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(bytes[i]);
  }
  return out + "]";
}

std::string escapedText(std::span<const uint8_t> bytes) {
  std::string out;
  char hex[5];
  for (uint8_t b : bytes) {
    if (b == '\n') {
      out += "\\n";
    } else if (b == '\t') {
      out += "\\t";
    } else if (b == '\\') {
      // Doubling the backslash keeps the text unambiguous: a backslash in the input cannot be
      // taken for the start of one of the escapes written here.
      out += "\\\\";
    } else if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02x", unsigned{b});
      out += hex;
    }
  }
  return out;
}

}  // namespace quillon::firmware
