// Before CoreLib::init every generated wrapper throws the not-initialised state error and
// calls nothing. This program never initialises the bridge.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bridge/core_lib.h"
#include "support/fake_core_library.h"

namespace quillon::testing {
namespace {

using namespace client;

// Runs one case per kind of generated wrapper against a bridge left uninitialised. Each call must
// throw StateError with kNotInitialisedMessage, and afterwards the fake library's records must
// show that nothing was looked up and no buffer was made.
TEST(Uninitialised, EveryKindOfWrapperThrowsTheStateErrorAndCallsNothing) {
  auto& fake = FakeCoreLibrary::get();
  fake.reset();
  // Building the two device objects sits outside the cases: only the calls made through them are
  // expected to throw.
  const VeyraDevice device(DeviceId{0, 1});
  const HidDevice hid(DeviceId{0, 1});
  struct Case {
    const char* name;
    std::function<void()> call;
  };
  const std::vector<Case> cases = {
      {"synchronous device method", [&] { device.pid(); }},
      {"asynchronous device method", [&] { device.getLedEffect(); }},
      {"HID method", [&] { hid.sendReport({2, 0}); }},
      {"record constructor", [] { RwBytes::create({1, 2}); }},
      {"free synchronous function", [] { utility::getScreensRect(); }},
      {"free asynchronous function", [] { hid_api::isSupported(); }},
      {"callback maker", [] { utility::createSafeCallbackU128Bool([](DeviceId, bool) { return true; }); }},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      // ADD_FAILURE does not return, so one wrapper that fails to throw still leaves the remaining
      // cases to run, each reported by its name.
      ADD_FAILURE() << c.name << " did not throw";
    } catch (const StateError& e) {
      EXPECT_STREQ(e.what(), kNotInitialisedMessage) << c.name;
    }
  }
  EXPECT_FALSE(CoreLib::instance().isInitialised());
  EXPECT_TRUE(fake.lookups.empty());
  EXPECT_EQ(fake.buffers_made, 0);
}

}  // namespace
}  // namespace quillon::testing
