// A display listing with a fixed answer, for the screen bounds' tests.
#pragma once

#include <utility>
#include <vector>

#include "api/screens.h"

namespace quillon::testing {

class FakeDisplaySource final : public DisplaySource {
 public:
  explicit FakeDisplaySource(Result<std::vector<DisplayRect>> answer)
      : answer_(std::move(answer)) {}

  Result<std::vector<DisplayRect>> list_displays() override {
    ++listings_;
    return answer_;
  }

  int listings() const { return listings_; }

 private:
  Result<std::vector<DisplayRect>> answer_;
  int listings_ = 0;
};

}  // namespace quillon::testing
