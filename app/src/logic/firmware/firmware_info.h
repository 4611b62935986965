// What the application knows about firmware releases without a bootloader: the packaged
// firmware information document (the firmware store's base address, release notes per
// keyboard model and of the application), and the text form of a firmware version word.
#pragma once

#include <QByteArray>
#include <QDateTime>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "logic/firmware/json_node.h"

namespace quillon::firmware {

// A firmware version word: major in bits 11-15, minor in bits 6-10, patch in bits 0-5, as
// "major.minor.patch"; bits above 15 are ignored.
std::string toStrVersion(int64_t word);

// One release's notes.
struct Changes {
  std::string version;  // an integer version word in its text form, or the document's text
  QDateTime date;
  // Message groups by kind, in first-seen order; groups of the same kind are merged.
  std::vector<std::pair<std::string, std::vector<std::string>>> changeLogs;

  static Changes fromJson(const JsonNode& entry);
  static std::string toStrVersion(int64_t word) { return firmware::toStrVersion(word); }
};

struct FirmwareDesc {
  int64_t modelCode = 0;
  std::string modelName;
  std::vector<Changes> changes;
};

struct DriverDesc {
  std::vector<Changes> changes;
};

struct FirmwareInfo {
  std::optional<std::string> firmwareUrl;
  // By (USB product id, model code).
  std::map<std::pair<int64_t, int64_t>, FirmwareDesc> firmwareDesc;
  DriverDesc driverDesc;

  // FirmwareFormatError when a required key is missing or has the wrong type.
  static FirmwareInfo fromJson(const JsonNode& document);
  // The document's text; an empty text counts as an empty object (and so fails).
  static FirmwareInfo fromJsonText(const QByteArray& text);
};

// A key of "firmware_desc": decimal, or hexadecimal after 0x (FirmwareFormatError otherwise).
int64_t parseIntegerKey(const std::string& key);

// The packaged "assets/app_config/firmware_info.json", embedded in the application.
QByteArray packagedFirmwareInfo();

// Reads the packaged document and, when it names a store address that the firmware store
// accepts, makes it the process's firmwareBaseUrl. A malformed document or an address that
// is refused is logged (one line on standard output) and leaves the address unchanged.
// Answers the parsed document, or none when it was malformed.
std::optional<FirmwareInfo> loadFirmwareInfo(const QByteArray& text = packagedFirmwareInfo());

}  // namespace quillon::firmware
