// The application's function ids and content hash against the library's own table, as the
// library's build generated it from the same function table: every row the application calls
// has the library's id, name, owner and call kind, and both carry one hash.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

#include "bridge/core_lib.h"
#include "bridge_table.h"

namespace quillon::testing {
namespace {

namespace lib = ::quillon::bridge::table;

client::CallKind app_kind(lib::CallKind kind) {
  switch (kind) {
    case lib::CallKind::sync: return client::CallKind::Sync;
    case lib::CallKind::normal: return client::CallKind::Normal;
    case lib::CallKind::async: return client::CallKind::Async;
  }
  return client::CallKind::Sync;
}

TEST(TableAgreement, EveryApplicationRowIsTheLibrarysRow) {
  std::map<int32_t, const lib::FunctionInfo*> by_id;
  size_t marked = 0;
  for (const auto& f : lib::kFunctions) {
    by_id[f.id] = &f;
    marked += f.app;
  }
  size_t rows = 0;
  for (const auto& f : client::kAppFunctions) {
    ++rows;
    const auto it = by_id.find(f.id);
    ASSERT_NE(it, by_id.end()) << f.name << ": the library has no id " << f.id;
    const lib::FunctionInfo& row = *it->second;
    EXPECT_EQ(std::string_view(f.name), row.name) << f.id;
    EXPECT_EQ(std::string_view(f.owner), row.owner) << f.id;
    EXPECT_EQ(f.kind, app_kind(row.kind)) << f.name;
    EXPECT_TRUE(row.app) << f.name << " is called but not marked for the application";
  }
  EXPECT_EQ(rows, marked);
}

TEST(TableAgreement, RepeatedNamesGetTheIdsOfTheirOwners) {
  EXPECT_EQ(client::fn::hid_api_init_app, 571);
  EXPECT_EQ(client::fn::device_init_app, 574);
  EXPECT_EQ(client::fn::device_sub_connection_changed, 661);
  const auto key_val = std::find_if(lib::kFunctions.begin(), lib::kFunctions.end(),
                                    [](const auto& f) { return f.name == "KeyData_key_val"; });
  ASSERT_NE(key_val, lib::kFunctions.end());
  EXPECT_EQ(client::fn::KeyData_key_val, key_val->id);
}

TEST(TableAgreement, BothHalvesCarryOneContentHash) {
  EXPECT_EQ(client::kContentHash, static_cast<int32_t>(lib::kContentHash));
}

}  // namespace
}  // namespace quillon::testing
