// A read-only view of a JSON document that keeps what a plain JSON object model forgets:
// which numbers were written as integers (4) and which as reals (4.0, 4e0), and the order in
// which an object's keys were written. The firmware documents need both: a real where an
// integer is required is a wrong type, and of two keys that name one product ("9220", then
// "0x2404") the later one counts. It reads strictly: a key written twice in one object makes
// the document unreadable (readers that take the first and readers that take the last would
// see two different documents: a wrong "sha256" before the right one).
//
//   JsonNode doc = JsonNode::parse(bytes);        // FirmwareFormatError unless a JSON object
//   std::optional<int64_t> n = doc["addr_len"].optInteger();
//
// The reader does work in proportion to the text (each member is found through a hash, a
// repeated key is found without a search), nests at most kMaxJsonDepth levels and keeps one small node
// per value, so a hostile document within the callers' size caps costs little time and memory.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillon::firmware {

// A firmware document (information asset, store configuration) that cannot be read.
class FirmwareFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Arrays and objects nested deeper than this make a document unreadable.
inline constexpr int kMaxJsonDepth = 64;

class JsonNode {
 public:
  // Decodes `text`, which must hold one JSON object with no key twice in any of its objects
  // (FirmwareFormatError otherwise).
  static JsonNode parse(const QByteArray& text);

  // The member `key` of an object (an absent node when there is none or this is no object).
  JsonNode operator[](const QString& key) const;
  JsonNode operator[](const char* key) const { return (*this)[QString::fromUtf8(key)]; }
  // Element `i` of an array.
  JsonNode at(size_t i) const;
  size_t size() const;
  // An object's keys in the order the document wrote them.
  std::vector<QString> keys() const;

  bool isAbsent() const;
  bool isAbsentOrNull() const;
  bool isObject() const;
  bool isArray() const;
  bool isText() const;
  bool isBool() const;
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

  struct Document;

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  JsonNode(std::shared_ptr<const Document> doc, uint32_t node, uint32_t parent, QString key)
      : doc_(std::move(doc)), node_(node), parent_(parent), missingKey_(std::move(key)) {}
  std::shared_ptr<const Document> doc_;
  uint32_t node_ = kNone;    // kNone: absent
  uint32_t parent_ = kNone;  // of an absent node: where it was looked for
  QString missingKey_;       // of an absent node: the key or index looked for
};

}  // namespace quillon::firmware
