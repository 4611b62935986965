#include "logic/firmware/json_node.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QVariant>

#include <algorithm>
#include <string_view>

namespace quillon::firmware {

// Walks the raw text of a document that Qt has already accepted, recording the paths of real
// literals and the key order of every object.
class JsonScanner {
 public:
  explicit JsonScanner(const QByteArray& text) : text_(text) {}

  std::shared_ptr<JsonNode::Scan> run() {
    auto scan = std::make_shared<JsonNode::Scan>();
    scan_ = scan.get();
    value("", 0);
    return scan;
  }

  static std::string child(const std::string& path, const QString& key) {
    std::string escaped;
    for (char c : key.toStdString()) {
      if (c == '~') {
        escaped += "~0";
      } else if (c == '/') {
        escaped += "~1";
      } else {
        escaped += c;
      }
    }
    return path + "/" + escaped;
  }

 private:
  // Qt refuses documents nested deeper than this, so the walk never recurses further.
  static constexpr int kMaxDepth = 1100;

  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  void space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  void expect(char c) {
    space();
    if (peek() != c) throw FirmwareFormatError("malformed JSON");
    ++at_;
  }

  // A string token, decoded (Qt decodes the escapes).
  QString string() {
    space();
    const qsizetype start = at_;
    if (peek() != '"') throw FirmwareFormatError("malformed JSON");
    ++at_;
    while (at_ < text_.size() && text_[at_] != '"') {
      if (text_[at_] == '\\') ++at_;
      ++at_;
    }
    ++at_;
    const QByteArray token = "[" + text_.mid(start, at_ - start) + "]";
    return QJsonDocument::fromJson(token).array().at(0).toString();
  }

  void value(const std::string& path, int depth) {
    if (depth > kMaxDepth) throw FirmwareFormatError("JSON nested too deeply");
    space();
    const char c = peek();
    if (c == '{') {
      ++at_;
      auto& order = scan_->key_order[path];
      space();
      if (peek() == '}') {
        ++at_;
        return;
      }
      for (;;) {
        const QString key = string();
        expect(':');
        value(child(path, key), depth + 1);
        std::erase(order, key);
        order.push_back(key);
        space();
        if (peek() == ',') {
          ++at_;
          continue;
        }
        expect('}');
        return;
      }
    }
    if (c == '[') {
      ++at_;
      space();
      if (peek() == ']') {
        ++at_;
        return;
      }
      for (size_t i = 0;; ++i) {
        value(path + "/" + std::to_string(i), depth + 1);
        space();
        if (peek() == ',') {
          ++at_;
          continue;
        }
        expect(']');
        return;
      }
    }
    if (c == '"') {
      (void)string();
      return;
    }
    bool real = false;
    while (at_ < text_.size()) {
      const char d = text_[at_];
      if (d == '.' || d == 'e' || d == 'E') real = true;
      if (!(d == '-' || d == '+' || d == '.' || d == 'e' || d == 'E' || (d >= '0' && d <= '9') ||
            (d >= 'a' && d <= 'z'))) {
        break;
      }
      ++at_;
    }
    // true, false and null pass here too; they have no 'e' before a letter that matters,
    // but "true" and "false" hold an 'e': only numbers count as reals.
    if (real && (c == '-' || (c >= '0' && c <= '9'))) scan_->reals.insert(path);
  }

  const QByteArray& text_;
  qsizetype at_ = 0;
  JsonNode::Scan* scan_ = nullptr;
};

JsonNode JsonNode::parse(const QByteArray& text) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError) {
    throw FirmwareFormatError("not JSON: " + error.errorString().toStdString() + " at offset " +
                              std::to_string(error.offset));
  }
  if (!doc.isObject()) throw FirmwareFormatError("the document is not a JSON object");
  return JsonNode(QJsonValue(doc.object()), "", JsonScanner(text).run());
}

JsonNode JsonNode::operator[](const QString& key) const {
  const QJsonValue v = value_.isObject() ? value_.toObject().value(key) : QJsonValue::Undefined;
  return JsonNode(v, JsonScanner::child(path_, key), scan_);
}

JsonNode JsonNode::at(size_t i) const {
  const QJsonArray array = value_.toArray();
  const QJsonValue v = i < static_cast<size_t>(array.size())
                           ? array.at(static_cast<qsizetype>(i))
                           : QJsonValue(QJsonValue::Undefined);
  return JsonNode(v, path_ + "/" + std::to_string(i), scan_);
}

size_t JsonNode::size() const {
  if (value_.isArray()) return static_cast<size_t>(value_.toArray().size());
  if (value_.isObject()) return static_cast<size_t>(value_.toObject().size());
  return 0;
}

std::vector<QString> JsonNode::keys() const {
  if (!value_.isObject()) return {};
  auto it = scan_->key_order.find(path_);
  if (it != scan_->key_order.end()) return it->second;
  const QStringList keys = value_.toObject().keys();
  return {keys.begin(), keys.end()};
}

bool JsonNode::isInteger() const {
  return value_.isDouble() && !scan_->reals.contains(path_) &&
         value_.toVariant().metaType().id() == QMetaType::LongLong;
}

std::string JsonNode::path() const {
  std::string out;
  for (size_t i = 0; i < path_.size(); ++i) {
    if (path_[i] == '~' && i + 1 < path_.size()) {
      out += path_[i + 1] == '1' ? '/' : '~';
      ++i;
    } else {
      out += path_[i];
    }
  }
  return out.empty() ? std::string("(document)") : out.substr(1);
}

void JsonNode::fail(const std::string& expected) const {
  throw FirmwareFormatError(path() + ": " +
                            (isAbsent() ? std::string("missing") : "expected " + expected));
}

std::optional<int64_t> JsonNode::optInteger() const {
  if (isAbsentOrNull()) return std::nullopt;
  return integer();
}

std::optional<bool> JsonNode::optBool() const {
  if (isAbsentOrNull()) return std::nullopt;
  if (!value_.isBool()) fail("a boolean");
  return value_.toBool();
}

std::optional<std::string> JsonNode::optText() const {
  if (isAbsentOrNull()) return std::nullopt;
  return text();
}

int64_t JsonNode::integer() const {
  if (!isInteger()) fail("an integer");
  return value_.toInteger();
}

std::string JsonNode::text() const {
  if (!value_.isString()) fail("text");
  return value_.toString().toStdString();
}

const JsonNode& JsonNode::object() const {
  if (!value_.isObject()) fail("an object");
  return *this;
}

const JsonNode& JsonNode::array() const {
  if (!value_.isArray()) fail("a list");
  return *this;
}

}  // namespace quillon::firmware
