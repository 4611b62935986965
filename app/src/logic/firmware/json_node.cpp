/*
 * Parses strict JSON text into flat tables and answers queries on them through light handles. One
 * recursive pass appends each value to a node table, with strings and containers in two further
 * tables, all linked by index instead of by pointer. After parsing, the tables no longer change,
 * and a handle is a node index plus shared ownership of them, so it keeps the document alive by
 * itself. A lookup that finds nothing yields a handle that remembers where it looked, which lets a
 * later typed read throw an error naming the place.
 */
#include "logic/firmware/json_node.h"

#include <QHash>

#include <charconv>

#include "device/shown_name.h"

namespace quillon::firmware {

struct JsonNode::Document {
  enum class Kind : uint8_t { Null, Bool, Integer, Real, Text, Array, Object };
  struct Node {
    Kind kind = Kind::Null;
    bool boolean = false;
    // kNone for the outermost value, which is node 0.
    uint32_t parent = kNone;
    uint32_t name = kNone;      // in an object: the key's string; in an array: the index
    uint32_t payload = kNone;   // text: its string; array or object: its container
    int64_t integer = 0;
  };
  // For an object the children are held twice: the list keeps the order for keys(), the hash finds
  // a member without a scan. For an array the hash stays empty.
  struct Container {
    std::vector<uint32_t> children;    // in document order
    QHash<QString, uint32_t> members;  // an object's keys: the child of each
  };
  std::vector<Node> nodes;
  std::vector<QString> strings;
  std::vector<Container> containers;
};

namespace {

using Document = JsonNode::Document;
using Kind = Document::Kind;

class Reader {
 public:
  Reader(const QByteArray& text, Document& doc) : text_(text), doc_(doc) {}

  void run() {
    value(UINT32_MAX, UINT32_MAX, 0);
    space();
    if (at_ != text_.size()) fail("garbage after the document");
  }

 private:
  [[noreturn]] void fail(const char* what) const {
    throw FirmwareFormatError(std::string("not JSON: ") + what + " at offset " +
                              std::to_string(at_));
  }
  // A key of the document as an error names it: shown (its control characters visible) and
  // at most kShownKey characters long.
  static std::string escaped(const QString& key) {
    constexpr qsizetype kShownKey = 64;
    std::string out = model::shownName(key.left(kShownKey).toStdString());
    if (key.size() > kShownKey) out += "...";
    return out;
  }
  // A NUL stands for the end of the text. It matches no digit, literal or punctuation mark, so a
  // truncated text ends in an ordinary error.
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  void space() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++at_;
    }
  }
  void expect(char c) {
    space();
    if (peek() != c) fail("unexpected character");
    ++at_;
  }
  void literal(const char* word) {
    for (const char* p = word; *p; ++p) {
      if (peek() != *p) fail("unknown literal");
      ++at_;
    }
  }

  // The limit keeps every index below UINT32_MAX, the value that means no node. Appending may move
  // the table, so a reference to a node must not be held across a call.
  uint32_t addNode(Kind kind, uint32_t parent, uint32_t name) {
    if (doc_.nodes.size() >= UINT32_MAX - 1) fail("too many values");
    Document::Node n;
    n.kind = kind;
    n.parent = parent;
    n.name = name;
    doc_.nodes.push_back(n);
    return static_cast<uint32_t>(doc_.nodes.size() - 1);
  }
  uint32_t addString(QString s) {
    doc_.strings.push_back(std::move(s));
    return static_cast<uint32_t>(doc_.strings.size() - 1);
  }

  static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // The length test up front lets the loop index the text directly. For "00e9" v runs 0, 0, 14,
  // 233.
  char16_t hex4() {
    if (at_ + 4 > text_.size()) fail("a short \\u escape");
    int v = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = hexDigit(text_[at_++]);
      if (d < 0) fail("a malformed \\u escape");
      v = v * 16 + d;
    }
    return static_cast<char16_t>(v);
  }

  // Copies in stretches: `run` marks the first byte not yet taken over, and flush() decodes from
  // there up to an escape or the closing quote. Both are ASCII bytes, which never occur inside a
  // multi-byte UTF-8 sequence, so no character is split between two stretches.
  QString string() {
    space();
    if (peek() != '"') fail("a key must be text");
    ++at_;
    QString out;
    qsizetype run = at_;
    auto flush = [&] {
      if (at_ > run) out += QString::fromUtf8(text_.constData() + run, at_ - run);
    };
    for (;;) {
      if (at_ >= text_.size()) fail("unterminated text");
      // Unsigned, because with a signed char the bytes of non-ASCII characters would be negative
      // and be refused below as control characters.
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        flush();
        ++at_;
        return out;
      }
      if (c < 0x20) fail("a control character in text");
      if (c != '\\') {
        ++at_;
        continue;
      }
      flush();
      ++at_;
      if (at_ >= text_.size()) fail("unterminated text");
      const char e = text_[at_++];
      switch (e) {
        case '"': out += QChar(u'"'); break;
        case '\\': out += QChar(u'\\'); break;
        case '/': out += QChar(u'/'); break;
        case 'b': out += QChar(u'\b'); break;
        case 'f': out += QChar(u'\f'); break;
        case 'n': out += QChar(u'\n'); break;
        case 'r': out += QChar(u'\r'); break;
        case 't': out += QChar(u'\t'); break;
        case 'u': {
          // One escape is one UTF-16 unit. A character beyond the 16-bit range comes as two
          // escapes, and appending both units in turn forms its surrogate pair.
          const char16_t unit = hex4();
          out += QChar(unit);
          break;
        }
        default: fail("an unknown escape");
      }
      run = at_;
    }
  }

  // Records only the kind and, for an integer, the value; a real's value is not kept. After a
  // leading zero no further digit is consumed, so "01" stops at the 1 and the caller refuses what
  // is left.
  void number(uint32_t node) {
    const qsizetype start = at_;
    bool real = false;
    if (peek() == '-') ++at_;
    if (peek() == '0') {
      ++at_;
    } else if (peek() >= '1' && peek() <= '9') {
      while (peek() >= '0' && peek() <= '9') ++at_;
    } else {
      fail("a malformed number");
    }
    if (peek() == '.') {
      real = true;
      ++at_;
      if (!(peek() >= '0' && peek() <= '9')) fail("a malformed number");
      while (peek() >= '0' && peek() <= '9') ++at_;
    }
    if (peek() == 'e' || peek() == 'E') {
      real = true;
      ++at_;
      if (peek() == '+' || peek() == '-') ++at_;
      if (!(peek() >= '0' && peek() <= '9')) fail("a malformed number");
      while (peek() >= '0' && peek() <= '9') ++at_;
    }
    auto& n = doc_.nodes[node];
    if (!real) {
      int64_t v = 0;
      const char* first = text_.constData() + start;
      const char* last = text_.constData() + at_;
      // from_chars reports an overflow as an error, so 9223372036854775807 is an integer and
      // 9223372036854775808 falls through to the real kind.
      const auto [end, error] = std::from_chars(first, last, v);
      if (error == std::errc{} && end == last) {
        n.kind = Kind::Integer;
        n.integer = v;
        return;
      }
    }
    n.kind = Kind::Real;  // a real, or an integer beyond 64 bits
  }

  // Adds the node before reading its content, so a parent has a lower index than its children. The
  // kind starts as Null and is replaced once known. Text that begins no other kind of value goes
  // to number(), which refuses it: an empty document, or the "]" in "[1,]", is reported as a
  // malformed number.
  void value(uint32_t parent, uint32_t name, int depth) {
    space();
    const char c = peek();
    const uint32_t node = addNode(Kind::Null, parent, name);
    if (c == '{' || c == '[') {
      // The outermost container has depth 0, so 64 levels pass and the 65th is refused; this also
      // bounds the recursion on the stack.
      if (depth >= kMaxJsonDepth) fail("nested too deeply");
      ++at_;
      doc_.containers.emplace_back();
      const auto container = static_cast<uint32_t>(doc_.containers.size() - 1);
      doc_.nodes[node].kind = c == '{' ? Kind::Object : Kind::Array;
      doc_.nodes[node].payload = container;
      const char close = c == '{' ? '}' : ']';
      space();
      if (peek() == close) {
        ++at_;
        return;
      }
      for (uint32_t i = 0;; ++i) {
        uint32_t childName = i;
        QString key;
        if (c == '{') {
          key = string();
          expect(':');
          childName = addString(key);
        }
        // A key written twice is refused before its value is read: two readers of one
        // document (a person, another program) must not take two different values from it.
        if (c == '{' && doc_.containers[container].members.contains(key)) {
          throw FirmwareFormatError("the key \"" + escaped(key) + "\" twice in one object at offset " +
                                    std::to_string(at_));
        }
        // value() adds its own node before any other, so the child's index is the table's present
        // size.
        const auto child = static_cast<uint32_t>(doc_.nodes.size());
        value(node, childName, depth + 1);
        // Looked up again in each round, because the nested value() may have grown the container
        // table and moved it.
        auto& box = doc_.containers[container];
        box.children.push_back(child);
        if (c == '{') box.members.insert(key, child);
        space();
        if (peek() == ',') {
          ++at_;
          continue;
        }
        expect(close);
        return;
      }
    }
    if (c == '"') {
      const uint32_t s = addString(string());
      doc_.nodes[node].kind = Kind::Text;
      doc_.nodes[node].payload = s;
      return;
    }
    if (c == 't' || c == 'f') {
      literal(c == 't' ? "true" : "false");
      doc_.nodes[node].kind = Kind::Bool;
      doc_.nodes[node].boolean = c == 't';
      return;
    }
    if (c == 'n') {
      literal("null");
      return;
    }
    number(node);
  }

  const QByteArray& text_;
  Document& doc_;
  qsizetype at_ = 0;
};

}  // namespace

// Errors leave by exception, so no handle to a half-read document comes into being. The reader
// itself accepts any kind of value at the top; the restriction to an object is made here.
JsonNode JsonNode::parse(const QByteArray& text) {
  auto doc = std::make_shared<Document>();
  Reader(text, *doc).run();
  if (doc->nodes.empty() || doc->nodes[0].kind != Kind::Object) {
    throw FirmwareFormatError("the document is not a JSON object");
  }
  return JsonNode(std::move(doc), 0, kNone, QString());
}

// A miss is no error here: the result carries the key and the nearest node that exists, so lookups
// can be chained and the final read decides. On an absent node the parent stays and the newest key
// replaces the earlier one.
JsonNode JsonNode::operator[](const QString& key) const {
  if (isObject()) {
    const auto& box = doc_->containers[doc_->nodes[node_].payload];
    if (auto it = box.members.constFind(key); it != box.members.constEnd()) {
      return JsonNode(doc_, *it, kNone, QString());
    }
  }
  return JsonNode(doc_, kNone, node_ == kNone ? parent_ : node_, key);
}

// Works on arrays only: an object's members are counted by size() but cannot be reached by
// position.
JsonNode JsonNode::at(size_t i) const {
  if (isArray()) {
    const auto& box = doc_->containers[doc_->nodes[node_].payload];
    if (i < box.children.size()) return JsonNode(doc_, box.children[i], kNone, QString());
  }
  return JsonNode(doc_, kNone, node_ == kNone ? parent_ : node_, QString::number(i));
}

size_t JsonNode::size() const {
  if (!isArray() && !isObject()) return 0;
  const auto& box = doc_->containers[doc_->nodes[node_].payload];
  return box.children.size();
}

std::vector<QString> JsonNode::keys() const {
  if (!isObject()) return {};
  const auto& box = doc_->containers[doc_->nodes[node_].payload];
  std::vector<QString> out;
  out.reserve(box.children.size());
  for (uint32_t child : box.children) out.push_back(doc_->strings[doc_->nodes[child].name]);
  return out;
}

bool JsonNode::isAbsent() const { return node_ == kNone; }
bool JsonNode::isAbsentOrNull() const {
  return node_ == kNone || doc_->nodes[node_].kind == Kind::Null;
}
bool JsonNode::isObject() const { return node_ != kNone && doc_->nodes[node_].kind == Kind::Object; }
bool JsonNode::isArray() const { return node_ != kNone && doc_->nodes[node_].kind == Kind::Array; }
bool JsonNode::isText() const { return node_ != kNone && doc_->nodes[node_].kind == Kind::Text; }
bool JsonNode::isBool() const { return node_ != kNone && doc_->nodes[node_].kind == Kind::Bool; }
bool JsonNode::isInteger() const {
  return node_ != kNone && doc_->nodes[node_].kind == Kind::Integer;
}

// For doc["data"].at(0)["file_path"] the walk collects "file_path", "0", "data". The parent's kind
// decides whether a name is a string's index or an array position. Node 0 has no name and adds
// nothing, so the document itself comes out as "(document)".
std::string JsonNode::path() const {
  // Segments from the node up to the root, then joined in reverse.
  std::vector<std::string> segments;
  uint32_t at = node_;
  if (node_ == kNone) {
    segments.push_back(missingKey_.toStdString());
    at = parent_;
  }
  while (at != kNone && at != 0) {
    const auto& n = doc_->nodes[at];
    const auto& parent = doc_->nodes[n.parent];
    segments.push_back(parent.kind == Kind::Object ? doc_->strings[n.name].toStdString()
                                                   : std::to_string(n.name));
    at = n.parent;
  }
  std::string out;
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
    if (!out.empty()) out += '/';
    out += *it;
  }
  return out.empty() ? std::string("(document)") : out;
}

void JsonNode::fail(const std::string& expected) const {
  throw FirmwareFormatError(path() + ": " +
                            (isAbsent() ? std::string("missing") : "expected " + expected));
}

// Only absence and null give none; a value of another type still throws, so 4.0 is an error here
// and not an empty answer.
std::optional<int64_t> JsonNode::optInteger() const {
  if (isAbsentOrNull()) return std::nullopt;
  return integer();
}

std::optional<bool> JsonNode::optBool() const {
  if (isAbsentOrNull()) return std::nullopt;
  if (!isBool()) fail("a boolean");
  return doc_->nodes[node_].boolean;
}

std::optional<std::string> JsonNode::optText() const {
  if (isAbsentOrNull()) return std::nullopt;
  return text();
}

int64_t JsonNode::integer() const {
  if (!isInteger()) fail("an integer");
  return doc_->nodes[node_].integer;
}

std::string JsonNode::text() const {
  if (!isText()) fail("text");
  return doc_->strings[doc_->nodes[node_].payload].toStdString();
}

// Returns this very node for chaining. Called on a temporary, the reference is valid only until
// the end of the full expression, so keep a copy beyond that.
const JsonNode& JsonNode::object() const {
  if (!isObject()) fail("an object");
  return *this;
}

const JsonNode& JsonNode::array() const {
  if (!isArray()) fail("a list");
  return *this;
}

}  // namespace quillon::firmware
