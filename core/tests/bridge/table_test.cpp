// The function table as the build generated it: its figures, the split between the two
// dispatchers, the content hash in both halves, and which rows reach code.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "bridge_fixture.h"
#include "bridge_generated/dispatch.h"
#include "bridge_ids.h"

namespace quillon::bridge::test {
namespace {

using table::CallKind;
using table::kFunctions;

TEST(FunctionTable, HasTheFiguresBothHalvesRelyOn) {
  EXPECT_EQ(kFunctions.size(), 658u);
  std::set<int32_t> ids;
  int32_t last = 0;
  size_t sync = 0, normal = 0, async = 0, app = 0;
  for (const auto& f : kFunctions) {
    EXPECT_TRUE(ids.insert(f.id).second) << "id " << f.id << " twice";
    EXPECT_GT(f.id, last) << "rows out of id order at " << f.id;
    last = f.id;
    EXPECT_GE(f.id, 1);
    EXPECT_LE(f.id, 664);
    EXPECT_FALSE(f.id >= 510 && f.id <= 515) << "id " << f.id << " is not assigned";
    sync += f.kind == CallKind::sync;
    normal += f.kind == CallKind::normal;
    async += f.kind == CallKind::async;
    app += f.app;
  }
  EXPECT_EQ(sync, 526u);
  EXPECT_EQ(normal, 45u);
  EXPECT_EQ(async, 87u);
  EXPECT_EQ(app, 201u);
  EXPECT_EQ(table::kHandleTypes.size(), 52u);
}

TEST(FunctionTable, RepeatedNamesAreToldApartByOwner) {
  struct Case {
    const char* owner;
    const char* name;
    int32_t id;
  };
  const Case cases[] = {
      {"hid_api", "get_device_list", 549},   {"device", "get_device_list", 550},
      {"hid_api", "init_app", 571},          {"input_recorder", "init_app", 572},
      {"log", "init_app", 573},              {"device", "init_app", 574},
      {"hid_api", "sub_connection_changed", 660}, {"device", "sub_connection_changed", 661},
      {"hid_api", "unsub_connection_changed", 662}, {"device", "unsub_connection_changed", 663},
  };
  for (const auto& c : cases) EXPECT_EQ(function_id(c.owner, c.name), c.id) << c.owner << " " << c.name;
  // The application's constants say the same.
  EXPECT_EQ(bridge_ids::hid_api::init_app, 571);
  EXPECT_EQ(bridge_ids::device::init_app, 574);
  EXPECT_EQ(bridge_ids::device::sub_connection_changed, 661);
  EXPECT_EQ(bridge_ids::KeyData::KeyData_key_val, function_id("KeyData_key_val"));
}

TEST(FunctionTable, ContentHashIsTheSameInBothHalves) {
  EXPECT_EQ(bridge_content_hash(), static_cast<int32_t>(table::kContentHash));
  EXPECT_EQ(bridge_content_hash(), bridge_ids::kContentHash);
}

class Dispatchers : public BridgeTest {};

// Each id reaches exactly the dispatcher of its kind; every other id, and every id of the
// other kind, is answered by a panic that names it, and the buffer is freed either way (the
// sanitizer build checks the frees).
TEST_F(Dispatchers, ServeExactlyTheIdsOfTheirKind) {
  std::set<int32_t> assigned;
  for (const auto& f : kFunctions) assigned.insert(f.id);
  const int32_t probes[] = {0, -1, -664, 510, 513, 515, 665, 100000, INT32_MIN, INT32_MAX};
  for (const int32_t id : probes) {
    ASSERT_EQ(assigned.count(id), 0u);
    const auto sync = panic_text(call_sync(id, Bytes{1, 2, 3}));
    ASSERT_TRUE(sync.has_value()) << id;
    EXPECT_NE(sync->find("id " + std::to_string(id)), std::string::npos) << *sync;
    const QuillonPort port = new_port();
    bridge_dispatch_primary(id, port, library_buffer({1, 2, 3}), 3, 3);
    const auto primary = panic_text(take_frame(port));
    ASSERT_TRUE(primary.has_value()) << id;
    EXPECT_NE(primary->find("id " + std::to_string(id)), std::string::npos) << *primary;
  }
  for (const auto& f : kFunctions) {
    if (f.kind == CallKind::sync) {
      const QuillonPort port = new_port();
      bridge_dispatch_primary(f.id, port, library_buffer({}), 0, 0);
      const auto text = panic_text(take_frame(port));
      ASSERT_TRUE(text.has_value()) << f.name;
      EXPECT_NE(text->find("bridge_dispatch_primary: no function with id " + std::to_string(f.id)),
                std::string::npos)
          << *text;
    } else {
      const auto text = panic_text(call_sync(f.id, {}));
      ASSERT_TRUE(text.has_value()) << f.name;
      EXPECT_NE(text->find("bridge_dispatch_sync: no function with id " + std::to_string(f.id)),
                std::string::npos)
          << *text;
    }
  }
}

// Rows without a body or record member answer "not implemented"; the build must not lose
// one silently (a member whose C++ signature drifted from the table lands here).
TEST(FunctionTable, RowsReachTheirCode) {
  // Record methods that no record member or body serves yet.
  const std::set<std::string> missing_record_methods = {};
  // Free functions with a hand-written body.
  const std::set<std::string> bodies = {
      "create_safe_callback_device_status", "create_safe_callback_f64", "create_safe_callback_str",
      "create_safe_callback_u128_bool", "create_safe_callback_u128_vecu8",
      "create_safe_callback_u8_bool", "debug_log", "get_gamepad_events",
      "get_gamepad_events_classic", "get_lib_build_time", "get_lib_name", "get_lib_version",
      "get_screens_rect", "hid_device_available", "hid_device_get_collections",
      "hid_device_get_product_name", "hid_device_has_report_id", "hid_device_new",
      "hid_device_pid", "hid_device_vid", "hid_error_new", "hid_report_descriptor_new",
      "log_performance", "now_millis", "safe_string_from_utf8", "validate_data_length",
      // The HID layer, the input recorder and the log's start-up.
      "hid_device_add_report_listener", "hid_device_remove_report_listener",
      "hid_device_send_firmware", "hid_device_send_report", "hid_device_send_report_slice",
      "is_supported", "request_device", "start_input_record",
  };
  // Free functions with a body whose name another owner shares, as "owner name".
  const std::set<std::string> owned_bodies = {
      "hid_api init_app",           "input_recorder init_app",
      "log init_app",               "hid_api get_device_list",
      "hid_api sub_connection_changed", "hid_api unsub_connection_changed",
      "device init_app",            "device get_device_list",
      "device sub_connection_changed", "device unsub_connection_changed",
  };
  std::vector<std::string> wrong;
  for (const auto& f : kFunctions) {
    const bool record = !f.handle.empty();
    const std::string name(f.name);
    // Every device operation has its body.
    const bool device_operation = f.owner == "device" && name.starts_with("veyra_device_");
    const bool expected =
        record ? missing_record_methods.count(name) == 0
               : bodies.count(name) != 0 || device_operation ||
                     owned_bodies.count(std::string(f.owner) + " " + name) != 0;
    if (function_implemented(f.id) != expected) {
      wrong.push_back(name + (expected ? " (expected code, has none)" : " (has code, not listed)"));
    }
  }
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

// A row without code still decodes its arguments first, then answers its name; a row with
// code that is given a bad argument fails in decoding the same way.
TEST_F(Dispatchers, UnimplementedRowsAnswerTheirNameAfterDecoding) {
  for (const auto& f : kFunctions) {
    if (function_implemented(f.id) || !f.params.empty()) continue;
    const Bytes frame = f.kind == CallKind::sync ? call_sync(f.id, {}) : call_primary(f.id, {});
    EXPECT_EQ(frame, panic_of("not implemented: " + std::string(f.name)));
  }
  const int32_t id = function_id("ReportDecoder_new");
  // A device id and a handler handle that does not exist.
  const auto bad_handle = panic_text(call_primary(id, cat({text("1"), handle_arg(77)})));
  ASSERT_TRUE(bad_handle);
  EXPECT_NE(bad_handle->find("no BroadCastHandler handle with id 77"), std::string::npos)
      << *bad_handle;
}

}  // namespace
}  // namespace quillon::bridge::test
