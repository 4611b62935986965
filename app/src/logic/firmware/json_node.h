// A read-only view of a decoded JSON document that keeps what Qt's own reader forgets: which
// numbers were written as integers (4) and which as reals (4.0, 4e0), and the order in which
// an object's keys were written. The firmware documents need both: a real where an integer is
// required is a wrong type, and a later duplicate entry replaces an earlier one.
//
//   JsonNode doc = JsonNode::parse(bytes);        // FirmwareFormatError unless a JSON object
//   std::optional<int64_t> n = doc["addr_len"].optInteger();
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillon::firmware {

// A firmware document (information asset, store configuration) that cannot be read.
class FirmwareFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class JsonNode {
 public:
  // Decodes `text`, which must hold one JSON object (FirmwareFormatError otherwise).
  static JsonNode parse(const QByteArray& text);

  // The member `key` of an object (an absent node when there is none or this is no object).
  JsonNode operator[](const QString& key) const;
  JsonNode operator[](const char* key) const { return (*this)[QString::fromUtf8(key)]; }
  // Element `i` of an array.
  JsonNode at(size_t i) const;
  size_t size() const;
  // An object's keys in the order the document wrote them (a repeated key once, last place).
  std::vector<QString> keys() const;

  bool isAbsent() const { return value_.isUndefined(); }
  bool isAbsentOrNull() const { return value_.isUndefined() || value_.isNull(); }
  bool isObject() const { return value_.isObject(); }
  bool isArray() const { return value_.isArray(); }
  bool isText() const { return value_.isString(); }
  bool isBool() const { return value_.isBool(); }
  // A number written without fraction or exponent that fits 64 bits.
  bool isInteger() const;

  // The typed reads: FirmwareFormatError naming the path when the value has another type.
  // The opt forms answer none for an absent key or a JSON null.
  std::optional<int64_t> optInteger() const;
  std::optional<bool> optBool() const;
  std::optional<std::string> optText() const;
  int64_t integer() const;
  std::string text() const;
  // Throws unless this node is an object / an array.
  const JsonNode& object() const;
  const JsonNode& array() const;

  // Where the node lies in its document ("data/0/file_path").
  std::string path() const;
  [[noreturn]] void fail(const std::string& expected) const;

 private:
  struct Scan {
    std::set<std::string> reals;                            // paths of real literals
    std::map<std::string, std::vector<QString>> key_order;  // object path -> keys in order
  };
  JsonNode(QJsonValue value, std::string path, std::shared_ptr<const Scan> scan)
      : value_(std::move(value)), path_(std::move(path)), scan_(std::move(scan)) {}
  QJsonValue value_;
  std::string path_;  // JSON-pointer form, "" for the root
  std::shared_ptr<const Scan> scan_;
  friend class JsonScanner;
};

}  // namespace quillon::firmware
