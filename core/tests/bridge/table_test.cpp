// The function table as the build generated it: its figures, the split between the two
// dispatchers, the content hash in both halves, and which rows reach code.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "bridge_fixture.h"
#include "bridge_generated/dispatch.h"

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
  // The application's constants are held against this table by the application's tests.
}

TEST(FunctionTable, ContentHashIsTheSameInBothHalves) {
  // The export answers the hash of the generated table; the application's side of it is
  // checked by the application's tests.
  EXPECT_EQ(bridge_content_hash(), static_cast<int32_t>(table::kContentHash));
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

// Every row reaches its code: one without a body, record member or device operation of its
// signature fails the build (tools/test_gen_bridge.py shows it). A row given a bad argument
// fails in decoding, before any code runs.
TEST_F(Dispatchers, BadArgumentsFailInDecoding) {
  const int32_t id = function_id("ReportDecoder_new");
  // A device id and a handler handle that does not exist.
  const auto bad_handle = panic_text(call_primary(id, cat({text("1"), handle_arg(77)})));
  ASSERT_TRUE(bad_handle);
  EXPECT_NE(bad_handle->find("no BroadCastHandler handle with id 77"), std::string::npos)
      << *bad_handle;
}

}  // namespace
}  // namespace quillon::bridge::test
