/*
 * Parses the function table's type notation into a tree of Type nodes, then walks that tree over a
 * frame's bytes to tell whether they hold such a value. The first byte of the frame decides which
 * type judge expects, and read_value consumes the rest by recursion. Values are dropped once read,
 * except handles, which go to the visitor, and a panic's text. A Panic thrown by the reader
 * becomes a negative answer here and goes no further.
 */
#include "table_types.h"

#include <algorithm>
#include <set>

namespace quillon::bridge::test {
namespace {

const std::set<std::string_view> kPrimitives = {"u8",  "u16", "u32", "u64", "i8", "i16",
                                                "i32", "i64", "f32", "f64", "bool"};
const std::set<std::string_view> kEnums = {"InputEventType", "Encoding", "ScreenLayer"};
const std::set<std::string_view> kErrors = {"HidError", "CodecError", "ApiError"};

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Splits at commas outside brackets ("->" closes nothing).
std::vector<std::string_view> split_top(std::string_view s) {
  std::vector<std::string_view> parts;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '<' || c == '(') ++depth;
    // In "callable<(u8) -> unit>, u8" the arrow's '>' must not count: depth goes 1, 2, 1, 0 and
    // the comma splits. Counting it would leave depth at -1 there and give one part.
    if ((c == '>' && (i == 0 || s[i - 1] != '-')) || c == ')') --depth;
    if (c == ',' && depth == 0) {
      parts.push_back(trim(s.substr(start, i - start)));
      start = i + 1;
    }
  }
  // An empty tail is dropped, so a function without parameters yields no parts.
  if (!trim(s.substr(start)).empty()) parts.push_back(trim(s.substr(start)));
  return parts;
}

}  // namespace

bool is_primitive(std::string_view head) { return kPrimitives.count(head) != 0; }

size_t width(std::string_view prim) {
  if (prim == "u8" || prim == "i8" || prim == "bool") return 1;
  if (prim == "u16" || prim == "i16") return 2;
  if (prim == "u32" || prim == "i32" || prim == "f32") return 4;
  return 8;
}

Type parse_type(std::string_view s) {
  s = trim(s);
  if (kPrimitives.count(s) || s == "text" || s == "bytes" || s == "unit" || s == "device") {
    return Type{std::string(s), "", {}};
  }
  if (kEnums.count(s)) return Type{"enum", std::string(s), {}};
  if (kErrors.count(s)) return Type{"error", std::string(s), {}};
  const size_t open = s.find('<');
  // The npos test comes first, which keeps back() from running on an empty view.
  if (open == std::string_view::npos || s.back() != '>') {
    ADD_FAILURE() << "unknown type " << s;
    return {};
  }
  const std::string head(s.substr(0, open));
  const std::string_view inner = s.substr(open + 1, s.size() - open - 2);
  // The inner name is kept unparsed, since a record name such as LedEffect is not part of the
  // notation and would be reported as unknown.
  if (head == "ref" || head == "mut" || head == "own") return Type{head, std::string(inner), {}};
  Type t{head, "", {}};
  if (head == "callable") return t;  // its signature does not shape the argument
  for (const auto part : split_top(inner)) t.args.push_back(parse_type(part));
  return t;
}

std::vector<Type> parse_params(std::string_view params) {
  std::vector<Type> out;
  for (const auto part : split_top(params)) {
    // Without a colon, npos + 1 wraps to 0 and the whole part is parsed as a type.
    const size_t colon = part.find(':');
    out.push_back(parse_type(part.substr(colon + 1)));
  }
  return out;
}

bool has_optional(const Type& t) {
  if (t.head == "opt") return true;
  return std::any_of(t.args.begin(), t.args.end(), has_optional);
}

bool read_value(const Type& t, Reader& r, const HandleVisitor& on_handle) {
  try {
    if (kPrimitives.count(t.head)) {
      for (size_t i = 0; i < width(t.head); ++i) r.u8();
      return true;
    }
    if (t.head == "text" || t.head == "device") return (void)r.text(), true;
    if (t.head == "bytes") return (void)r.bytes(), true;
    if (t.head == "unit") return true;
    if (t.head == "enum") return (void)r.u32(), true;
    // A zero byte means absent and ends the value; any other byte is followed by the inner value.
    if (t.head == "opt") return r.u8() == 0 || read_value(t.args[0], r, on_handle);
    if (t.head == "list" || t.head == "map") {
      const uint32_t n = r.count();
      for (uint32_t i = 0; i < n; ++i) {
        // A list has one member type and a map two, so a map entry is read as key, then value.
        for (const auto& member : t.args) {
          if (!read_value(member, r, on_handle)) return false;
        }
      }
      return true;
    }
    if (t.head == "pair" || t.head == "triple") {
      return std::all_of(t.args.begin(), t.args.end(),
                         [&](const Type& m) { return read_value(m, r, on_handle); });
    }
    if (t.head == "own") {
      const uint64_t id = r.u64();
      (void)r.u32();  // the size figure
      // The position is taken 12 bytes past the handle's start (8 for the id, 4 for the size), and
      // callers cut handles out of a frame by it.
      on_handle(t.name, id, r.position());
      return true;
    }
    if (t.head == "error") {
      if (t.name == "HidError") return (void)r.text(), true;
      const uint32_t tag = r.u32();
      if (t.name == "CodecError") {
        // The tag decides the payload: eight bytes for 0 and 2, one byte for 6, nothing for the
        // others.
        if (tag == 0 || tag == 2) r.u64();
        if (tag == 6) r.u8();
        return tag <= 8;
      }
      if (tag != 2) r.text();  // ApiError
      return tag <= 7;
    }
  } catch (const Panic&) {
    return false;
  }
  // Heads that only describe arguments, such as ref or callable, end up here and fail the test,
  // unlike malformed bytes, which just answer false.
  ADD_FAILURE() << "no reader for " << t.head;
  return false;
}

const char* kind_name(Kind k) {
  return k == Kind::success ? "success" : k == Kind::error ? "error" : "panic";
}

Outcome judge(const Bytes& frame, const Type& result, const HandleVisitor& on_handle) {
  // Returning early also keeps size() - 1 from wrapping around.
  if (frame.empty()) return {};
  Reader r(frame.data() + 1, frame.size() - 1);
  const bool is_result = result.head == "result";
  const Type& ok = is_result ? result.args[0] : result;
  Outcome o;
  try {
    switch (frame[0]) {
      case 0:
        if (!read_value(ok, r, on_handle)) return {};
        o.kind = Kind::success;
        break;
      case 1:
        // A function not declared as a result has no error type, so action 1 does not fit it.
        if (!is_result || !read_value(result.args[1], r, on_handle)) return {};
        o.kind = Kind::error;
        break;
      case 3:
        o.panic = r.text();
        o.kind = Kind::panic;
        break;
      default:
        return {};
    }
    r.finish();
  } catch (const Panic&) {
    // A fresh Outcome is returned because kind may already be set when finish() throws.
    return {};
  }
  return o;
}

}  // namespace quillon::bridge::test
