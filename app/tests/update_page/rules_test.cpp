// The update page's decisions without a window: the parts of each view, the bar's filled
// width, the log line shown and the Cancel button's state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "logic/firmware/update_page_rules.h"

namespace quillon::firmware {
namespace {

using l10n::TextKey;
using Part = UpdatePagePart;

TEST(UpdatePageRules, EachStateShowsItsViewTopToBottom) {
  EXPECT_EQ(updatePageItems(FirmwareUpdateState::allowUpdate),
            (std::vector<UpdatePageItem>{{Part::logo, {}},
                                         {Part::title, TextKey::firmwareUpdateTitle},
                                         {Part::description, TextKey::firmwareUpdateDescription},
                                         {Part::browserIllustration, {}},
                                         {Part::allowButton, TextKey::allowBrowserAccess},
                                         {Part::cancelButton, TextKey::cancel}}));
  EXPECT_EQ(updatePageItems(FirmwareUpdateState::updating),
            (std::vector<UpdatePageItem>{{Part::logo, {}},
                                         {Part::title, TextKey::updatingTitle},
                                         {Part::subtitle, TextKey::updatingSubtitle},
                                         {Part::warning, TextKey::updatingWarning},
                                         {Part::progressBar, {}},
                                         {Part::logLine, {}},
                                         {Part::cancelButton, TextKey::cancel}}));
  EXPECT_EQ(updatePageItems(FirmwareUpdateState::updateSuccessful),
            (std::vector<UpdatePageItem>{{Part::logo, {}},
                                         {Part::title, TextKey::updateSuccessfulTitle},
                                         {Part::subtitle, TextKey::updateSuccessfulSubtitle},
                                         {Part::description, TextKey::updateSuccessfulDescription},
                                         {Part::doneButton, TextKey::done}}));
}

TEST(UpdatePageRules, TheBarFillsOverTheProgressWithinItsWidth) {
  struct Case {
    std::optional<double> progress;
    double fill;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const Case& c : std::vector<Case>{{std::nullopt, 0},
                                         {0.0, 0},
                                         {0.5, 299.5},
                                         {1.0 / 6, 599.0 / 6},
                                         {1.0, 599},
                                         {1.7, 599},
                                         {-0.2, 0},
                                         {nan, 0},
                                         {inf, 599},
                                         {-inf, 0}}) {
    SCOPED_TRACE(c.progress ? std::to_string(*c.progress) : "none");
    EXPECT_DOUBLE_EQ(progressFillWidth(c.progress), c.fill);
  }
  EXPECT_DOUBLE_EQ(progressFillWidth(0.5, 100), 50);
  EXPECT_DOUBLE_EQ(progressFillWidth(0.5, 0), 0);
}

TEST(UpdatePageRules, TheLogBoxShowsTheNewestLineOnly) {
  using Lines = std::optional<std::vector<std::string>>;
  EXPECT_EQ(shownLogLine(std::nullopt), std::nullopt);
  EXPECT_EQ(shownLogLine(Lines{std::vector<std::string>{}}), std::nullopt);
  EXPECT_EQ(shownLogLine(Lines{{"Waiting for device..."}}), "Waiting for device...");
  EXPECT_EQ(shownLogLine(Lines{{"Writing flash...", "Write flash progress: 32/4100"}}),
            "Write flash progress: 32/4100");
  EXPECT_EQ(shownLogLine(Lines{{"a", ""}}), "") << "an empty newest line shows empty";
}

TEST(UpdatePageRules, CancelIsEnabledOnlyWhileAllowed) {
  EXPECT_EQ(cancelButtonState(true), (CancelButtonState{true, false}));
  EXPECT_EQ(cancelButtonState(false), (CancelButtonState{false, true}));
  EXPECT_EQ(cancelButtonState(std::nullopt), (CancelButtonState{false, true}));
}

}  // namespace
}  // namespace quillon::firmware
