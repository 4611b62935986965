// The keyboard bootloader's packets on HID report 2: command byte, payload length, payload,
// and a checksum byte (the sum of the bytes before it, modulo 256). Replies carry a status
// byte (0: success), a data length, the data and the same kind of checksum.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "logic/firmware/firmware_config.h"
#include "quillon/command_guard.h"

namespace quillon::firmware {

using Bytes = std::vector<uint8_t>;

inline constexpr uint8_t kBootReportId = 2;
inline constexpr uint8_t kIdentifyCommand = 0x00;
inline constexpr uint8_t kDeviceInfoCommand = 0x01;
inline constexpr uint8_t kEraseCommand = 0x04;
// Restarts application firmware that listens on report 2 into its bootloader; the API list
// of its identify reply names this code.
inline constexpr uint8_t kBootloaderEntryCommand = 0xFF;
// The commands whose codes are fixed: no configured code may be one of them.
inline constexpr uint8_t kFixedCommands[] = {kIdentifyCommand, kDeviceInfoCommand, kEraseCommand,
                                             kBootloaderEntryCommand};
// The device information's data: the version word and the model code.
inline constexpr uint8_t kDeviceInfoLength = 4;
// The guard word that the keyboard's application firmware demands before it restarts into
// its bootloader: the same word as the guard of the library's restart commands, sent
// least significant byte first.
inline constexpr uint16_t kBootloaderEntryGuard = kCommandGuard;

inline constexpr size_t kBootPacketSize = 64;  // the report, report id included
inline constexpr size_t kBlockSize = 32;       // image bytes per write packet
inline constexpr int64_t kMaxAddrLen = 27;     // the longest offset that fits a full packet
inline constexpr size_t kWriteWindow = 3;      // write packets left unanswered at most
inline constexpr size_t kVerifyTrailer = 16;   // image bytes the verify length leaves out
inline constexpr size_t kMinImageSize = 4096;
inline constexpr size_t kSmallFlashImageSize = 65536;  // products 2 and 6

// The packet layout that a product's configuration selects.
struct BootloaderLayout {
  unsigned addrLen = 4;
  bool bigEndian = false;
  bool encrypt = false;
  bool writeChecksum = true;
  bool statusAt2 = false;
  bool eraseFirst = true;
  uint8_t writeCmd = 2;
  uint8_t verifyCmd = 5;
  uint8_t runCmd = 3;

  // The layout of a configuration, or none with the reason when "addr_len" or "erase_flash"
  // is missing, "addr_len" lies outside 1..27, or a command code is not a byte, is one of
  // kFixedCommands or is another configured command's.
  static std::optional<BootloaderLayout> fromConfig(const FirmwareConfig& config, std::string& why);
  // True when every offset below `imageSize` fits addrLen bytes.
  bool addresses(size_t imageSize) const;
};

// Packets (unpadded; the HID layer pads a report to its size).
Bytes identifyQuery();
Bytes bootloaderEntry();
Bytes deviceInfoQuery();
Bytes eraseCommand(const BootloaderLayout& layout, uint32_t imageSize);
Bytes writeCommand(const BootloaderLayout& layout, uint32_t offset, std::span<const uint8_t> block);
Bytes verifyCommand(const BootloaderLayout& layout, uint32_t imageSize);
Bytes runCommand(const BootloaderLayout& layout);

uint8_t checksum8(std::span<const uint8_t> bytes);

// True when a reply holds its declared data and its checksum matches (byte 2 = L, checksum at
// 3 + L).
bool replyChecksumHolds(std::span<const uint8_t> reply);
// The identify reply's API list (bytes 11 .. 2 + L), or none when the reply is too short or
// its checksum fails.
std::optional<Bytes> identifyApis(std::span<const uint8_t> reply);

struct BootDeviceInfo {
  uint16_t version = 0;
  uint16_t modelCode = 0;
};
// The device-information reply: version word and model code, most significant byte first;
// none (with the reason) unless its status (byte 1) is 0, it holds exactly those four data
// bytes and its checksum holds.
std::optional<BootDeviceInfo> parseDeviceInfo(std::span<const uint8_t> reply, std::string& why);

// A reply's status (byte 1, or byte 2 with statusAt2); none for a reply too short for it.
std::optional<uint8_t> replyStatus(const BootloaderLayout& layout, std::span<const uint8_t> reply);

// "02 04 04 00 10 00 00 1a": two-digit lowercase hexadecimal, single blanks.
std::string hexBytes(std::span<const uint8_t> bytes);
// "[2, 5, 4, 240]".
std::string decimalList(std::span<const uint8_t> bytes);
// The bytes as text: printable ASCII as it is, everything else escaped (\n, \t, \xNN).
std::string escapedText(std::span<const uint8_t> bytes);

}  // namespace quillon::firmware
