// Every function id through the exports, with arguments made from the function table's own
// metadata: a fresh object of the right type for each handle, a device that is not connected,
// small values otherwise. Each row is called with its optional values absent and (where it
// has any) present; the result frame must be of the kind the function's contract gives for
// those arguments, and a success or error frame must hold exactly a value of the declared
// type.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/hid/os_hid.h"
#include "table_types.h"
#include "wire_fixture.h"

namespace quillon::bridge::test {
namespace {

using table::CallKind;

// ---- arguments ------------------------------------------------------------------------

// One call's arguments, and the handles in them: those passed by reference (the
// application's own reference stays, released after the call) and those passed by value
// (the call takes them over, whatever it answers).
struct Arguments {
  Bytes bytes;
  std::vector<std::pair<std::string, uint64_t>> by_reference;
  std::vector<std::pair<std::string, uint64_t>> by_value;
};

void encode(const Type& t, bool present, QuillonPort port, Arguments& a) {
  Bytes& out = a.bytes;
  auto add = [&](const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); };
  if (is_primitive(t.head)) {
    if (t.head == "f32") return add(le(std::bit_cast<uint32_t>(1.0f), 4));
    if (t.head == "f64") return add(le(std::bit_cast<uint64_t>(1.0), 8));
    return add(le(1, width(t.head)));
  }
  if (t.head == "text") return add(text("a"));
  if (t.head == "bytes") return add(cat({le(3, 4), {1, 2, 3}}));
  if (t.head == "device") return add(text(kNoKeyboard));
  if (t.head == "enum") return add(le(0, 4));
  if (t.head == "opt") {
    out.push_back(present ? 1 : 0);
    if (present) encode(t.args[0], present, port, a);
    return;
  }
  if (t.head == "list" || t.head == "map") {
    add(le(1, 4));
    for (const auto& member : t.args) encode(member, present, port, a);
    return;
  }
  if (t.head == "pair" || t.head == "triple") {
    for (const auto& member : t.args) encode(member, present, port, a);
    return;
  }
  if (t.head == "ref" || t.head == "mut") {
    const uint64_t id = fresh_handle(t.name, port);
    retain_named(t.name, id);  // the reference that the call takes and drops
    a.by_reference.emplace_back(t.name, id);
    return add(handle_arg(id));
  }
  if (t.head == "own") {
    const uint64_t id = fresh_handle(t.name, port);
    a.by_value.emplace_back(t.name, id);
    return add(handle_arg(id));
  }
  if (t.head == "callable") {
    static int object = 0;
    return add(le(static_cast<uint64_t>(bridge_host_handle_encode(&object, port)), 8));
  }
  ADD_FAILURE() << "no argument for " << t.head;
}

// ---- what each function answers for these arguments -----------------------------------

struct Expected {
  Kind absent = Kind::success;   // optional values absent
  Kind present = Kind::success;  // optional values present
};

// The rows that do not answer success, and why.
const std::map<std::string, Expected, std::less<>>& expectations() {
  static const auto* e = new std::map<std::string, Expected, std::less<>>{
      // The HID layer answers HidError for a device that is not in its table.
      {"hid_device_get_collections", {Kind::error, Kind::error}},
      {"hid_device_get_product_name", {Kind::error, Kind::error}},
      {"hid_device_pid", {Kind::error, Kind::error}},
      {"hid_device_vid", {Kind::error, Kind::error}},
      {"hid_device_send_report", {Kind::error, Kind::error}},
      {"hid_device_send_report_slice", {Kind::error, Kind::error}},
      // Three bytes where one is expected.
      {"validate_data_length", {Kind::error, Kind::error}},
      // Three bytes are no report: the header alone needs eight.
      {"ReportDecoder_join", {Kind::error, Kind::error}},
  };
  return *e;
}

class EveryId : public WireTest {};

TEST_F(EveryId, AnswersWhatItsContractSays) {
  // request_device replaces the watcher's filter: the other tests of this program keep theirs.
  const auto filters = hid_host().filters();
  std::vector<std::string> wrong;
  size_t calls = 0;
  for (const auto& f : table::kFunctions) {
    const std::vector<Type> params = parse_params(f.params);
    const Type result = parse_type(f.result);
    const bool optional = std::any_of(params.begin(), params.end(), has_optional);
    const auto it = expectations().find(f.name);
    const Expected expected = it == expectations().end() ? Expected{} : it->second;
    for (const bool present : {false, true}) {
      if (present && !optional) break;
      const QuillonPort callbacks = answering_port();
      Arguments a;
      for (const auto& p : params) encode(p, present, callbacks, a);
      const Bytes frame = f.kind == CallKind::sync ? call_sync(f.id, a.bytes)
                                                  : call_primary(f.id, a.bytes);
      ++calls;
      for (const auto& [type, id] : a.by_reference) {
        // The call dropped the reference it was given: the application's is left.
        if (count_named(type, id) != 1) {
          wrong.push_back(std::string(f.name) + ": a handle passed by reference lost its count");
        }
        release_named(type, id);
      }
      for (const auto& [type, id] : a.by_value) {
        if (count_named(type, id)) {
          wrong.push_back(std::string(f.name) + ": a handle passed by value is still there");
        }
      }
      const Outcome o = judge(frame, result, [](const std::string& type, uint64_t id, size_t) {
        release_named(type, id);
      });
      const std::string what = std::string(f.name) + (optional ? (present ? " (present)" : " (absent)") : "");
      if (!o.kind) {
        wrong.push_back(what + ": malformed frame " + hex(frame));
        continue;
      }
      // Every row has its code (the build sees to it): a panic is due nowhere.
      const Kind want = present ? expected.present : expected.absent;
      if (*o.kind != want) {
        wrong.push_back(what + ": " + kind_name(*o.kind) + " instead of " + kind_name(want) +
                        (o.panic.empty() ? "" : " \"" + o.panic + "\""));
      }
    }
  }
  ASSERT_TRUE(hid_host().set_filters(filters).ok());
  EXPECT_GE(calls, table::kFunctions.size());
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " rows:\n" << ::testing::PrintToString(wrong);
}

}  // namespace
}  // namespace quillon::bridge::test
