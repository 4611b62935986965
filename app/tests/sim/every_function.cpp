// This program calls every function of the application's half of the bridge: its end
// checks that none went uncalled.
#include "sim_support/sim_fixture.h"

namespace {
[[maybe_unused]] const bool kRequired = [] {
  quillon::testing::SimLibrary::get().requireEveryAppFunctionCalled();
  return true;
}();
}  // namespace
