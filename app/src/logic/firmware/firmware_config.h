// The firmware store's configuration of one product ("config.json"): how its bootloader is
// driven and which images it offers per model code.
#pragma once

#include <QJsonObject>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "logic/firmware/json_node.h"

namespace quillon::firmware {

// Command codes; each may be absent. The erase code is fixed (kEraseCommand).
struct Cmd {
  std::optional<int64_t> getBootVersion;  // "GET_BOOT_VERSION"
  std::optional<int64_t> checkFw;         // "CHECK_FW"
  std::optional<int64_t> writeData;       // "WRITE_DATA", 2 when absent
  std::optional<int64_t> executeApp;      // "EXECUTE_APP", 3 when absent
  std::optional<int64_t> verify;          // "VERIFY", 5 when absent

  static Cmd fromJson(const JsonNode& node);
  QJsonObject toJson() const;
};

// One firmware image of the store.
struct Data {
  std::optional<std::string> model;      // "model"
  std::optional<int64_t> modelCode;      // "model_code"
  std::optional<int64_t> version;        // "version", as the document writes it
  std::optional<std::string> filePath;   // "file_path", below the product's folder
  // "sha256": the image's SHA-256 in hexadecimal; when given, an image that does not match
  // is refused.
  std::optional<std::string> sha256;

  static Data fromJson(const JsonNode& node);
  QJsonObject toJson() const;

  // The image's firmware version word: none when the document gives no version, or one that
  // the keyboard's 16-bit version field cannot hold (-1, 65536: such an entry offers nothing).
  std::optional<uint16_t> versionWord() const;
  // A version is written and is no version word.
  bool hasUnusableVersion() const { return version && !versionWord(); }
};

struct FirmwareConfig {
  std::optional<int64_t> vid;
  std::optional<int64_t> pid;           // the product folder of the images
  std::optional<int64_t> pid2;
  std::optional<int64_t> bootInfoAddr;
  std::optional<int64_t> addrLen;       // offset bytes of a write packet
  std::optional<bool> addrByteOrderBe;  // sizes and offsets most significant byte first
  std::optional<bool> encryptFlag;      // a marker byte 1 before each block's data
  std::optional<bool> hidChecksum;      // false: write packets carry no checksum
  std::optional<bool> hidErrForSize;    // true: a reply's status is byte 2
  std::optional<bool> eraseFlash;
  std::optional<Cmd> cmd;
  std::optional<std::vector<Data>> data;

  // FirmwareFormatError when a present value has the wrong JSON type, or "data" lists two
  // images for one model code (which of them is meant cannot be told).
  static FirmwareConfig fromJson(const JsonNode& document);
  QJsonObject toJson() const;

  // The command codes, with their defaults.
  int64_t writeCode() const { return cmd && cmd->writeData ? *cmd->writeData : 2; }
  int64_t executeCode() const { return cmd && cmd->executeApp ? *cmd->executeApp : 3; }
  int64_t verifyCode() const { return cmd && cmd->verify ? *cmd->verify : 5; }

  // The image for `modelCode` (a document lists at most one), or null.
  const Data* entryFor(int64_t modelCode) const;
};

}  // namespace quillon::firmware
