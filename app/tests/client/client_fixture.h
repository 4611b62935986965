// The client suite: CoreLib::instance() bound to the fake library once for the program; each
// test starts from a reset fake.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "bridge/core_lib.h"
#include "support/event_loop.h"
#include "support/fake_core_library.h"

namespace quillon::testing {

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override { fake().reset(); }
  static FakeCoreLibrary& fake() { return FakeCoreLibrary::get(); }
  static client::CoreLib::Options fakeOptions(std::set<std::string> missing = {}) {
    client::CoreLib::Options options;
    options.open = [missing] { return FakeCoreLibrary::get().open(missing); };
    return options;
  }
  // The one synchronous call that the test made.
  static const FakeCoreLibrary::Call& onlySyncCall() {
    EXPECT_EQ(fake().sync_calls.size(), 1u);
    return fake().sync_calls.at(0);
  }
};

// The arguments that start with a device id.
inline Bytes deviceArgs(const std::string& decimal, const Bytes& rest = {}) {
  return ByteBuilder().text(decimal).raw(rest);
}

}  // namespace quillon::testing
