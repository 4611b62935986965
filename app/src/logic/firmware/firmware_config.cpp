/*
 * Turns a product's JSON configuration into structs whose members are all optional, and writes
 * JSON from them. Reading starts at the outer object, which hands "cmd" and each "data" element to
 * their own readers; a value of the wrong type anywhere ends the whole read with an exception.
 * Absent values stay empty rather than taking a default here. Looking up an image by model code
 * relies on the uniqueness that reading enforces.
 */
#include "logic/firmware/firmware_config.h"

#include <QJsonArray>
#include <QJsonValue>

#include <set>

namespace quillon::firmware {
namespace {

// The cast picks one QJsonValue constructor: where int64_t is long and qint64 is long long, the
// uncast value would be ambiguous.
QJsonValue orNull(const std::optional<int64_t>& v) {
  return v ? QJsonValue(static_cast<qint64>(*v)) : QJsonValue(QJsonValue::Null);
}
QJsonValue orNull(const std::optional<bool>& v) {
  return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}
QJsonValue orNull(const std::optional<std::string>& v) {
  return v ? QJsonValue(QString::fromStdString(*v)) : QJsonValue(QJsonValue::Null);
}

}  // namespace

Cmd Cmd::fromJson(const JsonNode& node) {
  // Called for its type check alone, so that a "cmd" that is a number or a list fails here.
  node.object();
  Cmd c;
  c.getBootVersion = node["GET_BOOT_VERSION"].optInteger();
  c.checkFw = node["CHECK_FW"].optInteger();
  c.writeData = node["WRITE_DATA"].optInteger();
  c.executeApp = node["EXECUTE_APP"].optInteger();
  c.verify = node["VERIFY"].optInteger();
  return c;
}

QJsonObject Cmd::toJson() const {
  return {{"GET_BOOT_VERSION", orNull(getBootVersion)},
          {"CHECK_FW", orNull(checkFw)},
          {"WRITE_DATA", orNull(writeData)},
          {"EXECUTE_APP", orNull(executeApp)},
          {"VERIFY", orNull(verify)}};
}

Data Data::fromJson(const JsonNode& node) {
  node.object();
  Data d;
  d.model = node["model"].optText();
  d.modelCode = node["model_code"].optInteger();
  d.version = node["version"].optInteger();
  d.filePath = node["file_path"].optText();
  d.sha256 = node["sha256"].optText();
  return d;
}

std::optional<uint16_t> Data::versionWord() const {
  // The range is tested before the cast, which would otherwise turn 65536 into 0 and -1 into
  // 65535, both of which look like real versions.
  if (!version || *version < 0 || *version > UINT16_MAX) return std::nullopt;
  return static_cast<uint16_t>(*version);
}

QJsonObject Data::toJson() const {
  QJsonObject o{{"model", orNull(model)},
                {"model_code", orNull(modelCode)},
                {"version", orNull(version)},
                {"file_path", orNull(filePath)}};
  // Without a hash the key is left out, unlike the keys above, which are written as null.
  if (sha256) o.insert("sha256", QString::fromStdString(*sha256));
  return o;
}

FirmwareConfig FirmwareConfig::fromJson(const JsonNode& document) {
  document.object();
  FirmwareConfig c;
  c.vid = document["vid"].optInteger();
  c.pid = document["pid"].optInteger();
  c.pid2 = document["pid2"].optInteger();
  c.bootInfoAddr = document["boot_info_addr"].optInteger();
  c.addrLen = document["addr_len"].optInteger();
  c.addrByteOrderBe = document["addr_byte_order_be"].optBool();
  c.encryptFlag = document["encrypt_flag"].optBool();
  c.hidChecksum = document["hid_checksum"].optBool();
  c.hidErrForSize = document["hid_err_for_size"].optBool();
  c.eraseFlash = document["erase_flash"].optBool();
  if (const JsonNode cmd = document["cmd"]; !cmd.isAbsentOrNull()) c.cmd = Cmd::fromJson(cmd);
  if (const JsonNode data = document["data"]; !data.isAbsentOrNull()) {
    data.array();
    std::vector<Data> list;
    std::set<int64_t> models;
    for (size_t i = 0; i < data.size(); ++i) {
      Data entry = Data::fromJson(data.at(i));
      // insert() reports false in `second` when the code is already in the set. Entries without a
      // model code skip the test, so there may be several of them.
      if (entry.modelCode && !models.insert(*entry.modelCode).second) {
        throw FirmwareFormatError(data.at(i)["model_code"].path() + ": a second image for model code " +
                                  std::to_string(*entry.modelCode));
      }
      list.push_back(std::move(entry));
    }
    c.data = std::move(list);
  }
  return c;
}

QJsonObject FirmwareConfig::toJson() const {
  QJsonObject o{{"vid", orNull(vid)},
                {"pid", orNull(pid)},
                {"pid2", orNull(pid2)},
                {"boot_info_addr", orNull(bootInfoAddr)},
                {"addr_len", orNull(addrLen)},
                {"erase_flash", orNull(eraseFlash)}};
  if (cmd) o.insert("cmd", cmd->toJson());
  if (data) {
    QJsonArray list;
    for (const Data& d : *data) list.append(d.toJson());
    o.insert("data", list);
  }
  return o;
}

const Data* FirmwareConfig::entryFor(int64_t modelCode) const {
  if (!data) return nullptr;
  for (const Data& d : *data) {
    // An empty modelCode equals no number, so entries without one are never found. The pointer
    // refers into this object's own list and is valid only while that list is unchanged.
    if (d.modelCode == modelCode) return &d;
  }
  return nullptr;
}

}  // namespace quillon::firmware
