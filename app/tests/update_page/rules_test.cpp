// The update page's decisions without a window: the view of each state and failure, the
// parts of each view, the words for each failure, the bar's filled width, the log
// line and the Cancel button's state.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <limits>

#include "logic/firmware/update_page_rules.h"

namespace quillon::firmware {
namespace {

using l10n::TextKey;
using Part = UpdatePagePart;

// Each expected list is compared as a whole vector, so a missing part, an extra part or a swapped
// pair fails the test. Only the view is passed here, so these lists also pin what the function
// returns when the failure and the restart state are left at their defaults.
TEST(UpdatePageRules, EachStateShowsItsViewTopToBottom) {
  // An empty second member marks a part that carries no text key, such as the logo or the
  // illustration.
  EXPECT_EQ(updatePageItems(UpdatePageView::allowUpdate),
            (std::vector<UpdatePageItem>{{Part::logo, {}},
                                         {Part::title, TextKey::firmwareUpdateTitle},
                                         {Part::description, TextKey::firmwareUpdateDescription},
                                         {Part::browserIllustration, {}},
                                         {Part::allowButton, TextKey::allowBrowserAccess},
                                         {Part::cancelButton, TextKey::cancel}}));
  // The bar and the log line carry no key either: what they show changes during the run and is
  // worked out by progressFillWidth and shownLogLine, tested below.
  EXPECT_EQ(updatePageItems(UpdatePageView::updating),
            (std::vector<UpdatePageItem>{{Part::logo, {}},
                                         {Part::title, TextKey::updatingTitle},
                                         {Part::subtitle, TextKey::updatingSubtitle},
                                         {Part::warning, TextKey::updatingWarning},
                                         {Part::progressBar, {}},
                                         {Part::logLine, {}},
                                         {Part::cancelButton, TextKey::cancel}}));
  // Done takes the place of Cancel here; no other view in these tests has it.
  EXPECT_EQ(updatePageItems(UpdatePageView::updateSuccessful),
            (std::vector<UpdatePageItem>{{Part::logo, {}},
                                         {Part::title, TextKey::updateSuccessfulTitle},
                                         {Part::subtitle, TextKey::updateSuccessfulSubtitle},
                                         {Part::description, TextKey::updateSuccessfulDescription},
                                         {Part::doneButton, TextKey::done}}));
}

// A failure that took the procedure back to its start shows as a failure, never as the
// allow-update view or as an update still running.
TEST(UpdatePageRules, AFailureShowsTheFailedView) {
  struct Case {
    FirmwareUpdateState state;
    std::optional<UpdateFailure> failure;
    UpdatePageView view;
  };
  // The state decides first, and the failure counts only in allowUpdate. The same erase failure
  // therefore gives the failed view in allowUpdate but leaves the updating view in place while the
  // state is still updating.
  for (const Case& c : std::vector<Case>{
           {FirmwareUpdateState::allowUpdate, std::nullopt, UpdatePageView::allowUpdate},
           {FirmwareUpdateState::allowUpdate, UpdateFailure::erase, UpdatePageView::failed},
           {FirmwareUpdateState::allowUpdate, UpdateFailure::connection, UpdatePageView::failed},
           // The procedure names the failure before it leaves the updating state.
           {FirmwareUpdateState::updating, UpdateFailure::erase, UpdatePageView::updating},
           {FirmwareUpdateState::updating, std::nullopt, UpdatePageView::updating},
           {FirmwareUpdateState::updateSuccessful, std::nullopt, UpdatePageView::updateSuccessful},
       }) {
    SCOPED_TRACE(toString(c.state) + (c.failure ? " with a failure" : ""));
    EXPECT_EQ(updatePageView(c.state, c.failure), c.view);
  }
}

// Each row is checked twice: failureTexts must give the reason and the optional detail, and
// updatePageItems must place those same keys in the failed view.
TEST(UpdatePageRules, TheFailedViewNamesTheFailureAndTheWayBack) {
  struct Case {
    UpdateFailure failure;
    TextKey reason;
    std::optional<TextKey> detail;
  };
  // Each time-out shares its reason with the plain failure of the same step and differs only by
  // this detail. For example, erase and eraseTimeOut both say updateFailedErase, and eraseTimeOut
  // adds updateFailedTimeOut.
  const std::optional<TextKey> late = TextKey::updateFailedTimeOut;
  for (const Case& c : std::vector<Case>{
           {UpdateFailure::bootloaderEntry, TextKey::updateFailedBootloader, std::nullopt},
           {UpdateFailure::connection, TextKey::updateFailedConnection, std::nullopt},
           {UpdateFailure::connectionTimeOut, TextKey::updateFailedConnection, late},
           {UpdateFailure::noFirmware, TextKey::updateFailedNoFirmware, std::nullopt},
           {UpdateFailure::download, TextKey::updateFailedDownload, std::nullopt},
           {UpdateFailure::badFile, TextKey::updateFailedBadFile, std::nullopt},
           {UpdateFailure::erase, TextKey::updateFailedErase, std::nullopt},
           {UpdateFailure::eraseTimeOut, TextKey::updateFailedErase, late},
           {UpdateFailure::write, TextKey::updateFailedWrite, std::nullopt},
           {UpdateFailure::writeTimeOut, TextKey::updateFailedWrite, late},
           {UpdateFailure::verify, TextKey::updateFailedVerify, std::nullopt},
           {UpdateFailure::verifyTimeOut, TextKey::updateFailedVerify, late},
       }) {
    SCOPED_TRACE(static_cast<int>(c.failure));
    EXPECT_EQ(failureTexts(c.failure), (FailureTexts{c.reason, c.detail}));
    std::vector<UpdatePageItem> items = {{Part::logo, {}},
                                         {Part::failureTitle, TextKey::updateFailedTitle},
                                         {Part::subtitle, c.reason}};
    // The detail uses the same part as the hint, so a part can occur twice in one list and only
    // its order tells the two apart. A time-out gives six items, with the detail before the hint;
    // a plain failure gives five.
    if (c.detail) items.push_back({Part::description, c.detail});
    items.push_back({Part::description, TextKey::updateFailedHint});
    items.push_back({Part::cancelButton, TextKey::cancel});
    // No restart state is passed, and the hint is expected, just as for unavailable and sent in
    // the next test.
    EXPECT_EQ(updatePageItems(UpdatePageView::failed, c.failure), items)
        << "no bar and no log line: nothing runs any more";
  }
}

// A keyboard left in its bootloader untouched: the failed view says so and offers its restart
// while one can be sent; once it was sent (or none is possible) the hint to reconnect is back.
TEST(UpdatePageRules, AStrandedKeyboardIsOfferedItsRestart) {
  struct Case {
    KeyboardRestart restart;
    bool offered;
    bool sendFailed;
    bool pressable;
  };
  // While sending, the button stays in view but can't be pressed, which keeps a second press from
  // sending another restart. After a failed send it can be pressed again, so the user can retry.
  for (const Case& c : std::vector<Case>{
           {KeyboardRestart::unavailable, false, false, false},
           {KeyboardRestart::offered, true, false, true},
           {KeyboardRestart::sending, true, false, false},
           {KeyboardRestart::failed, true, true, true},
           {KeyboardRestart::sent, false, false, false},
       }) {
    SCOPED_TRACE(static_cast<int>(c.restart));
    std::vector<UpdatePageItem> items = {{Part::logo, {}},
                                         {Part::failureTitle, TextKey::updateFailedTitle},
                                         {Part::subtitle, TextKey::updateFailedNoFirmware}};
    // The offer replaces the reconnect hint, so the two never appear together. For failed the list
    // has seven items: the warning stands between the unchanged text and the button.
    if (c.offered) {
      items.push_back({Part::description, TextKey::updateFailedUnchanged});
      if (c.sendFailed) items.push_back({Part::warning, TextKey::restartKeyboardFailed});
      items.push_back({Part::restartButton, TextKey::restartKeyboard});
    } else {
      items.push_back({Part::description, TextKey::updateFailedHint});
    }
    items.push_back({Part::cancelButton, TextKey::cancel});
    EXPECT_EQ(updatePageItems(UpdatePageView::failed, UpdateFailure::noFirmware, c.restart), items);
    EXPECT_EQ(restartButtonEnabled(c.restart), c.pressable);
  }
  // With no restart state at all the button is disabled.
  EXPECT_FALSE(restartButtonEnabled(std::nullopt));
  // Only the failed view offers it.
  for (auto view : {UpdatePageView::allowUpdate, UpdatePageView::updating,
                    UpdatePageView::updateSuccessful}) {
    // The offer is passed on purpose with a view that must ignore it.
    const auto items = updatePageItems(view, std::nullopt, KeyboardRestart::offered);
    EXPECT_TRUE(std::none_of(items.begin(), items.end(), [](const UpdatePageItem& i) {
      return i.part == Part::restartButton;
    }));
  }
}

TEST(UpdatePageRules, TheBarFillsOverTheProgressWithinItsWidth) {
  struct Case {
    std::optional<double> progress;
    double fill;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The default width is 599, so 0.5 fills 299.5 and 1/6 about 99.83. Values outside 0 to 1 are
  // held to the ends: 1.7 and infinity fill 599, -0.2 fills 0. NaN needs its own care, because its
  // comparisons are all false and a plain clamp would let it through; it must give 0.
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
    // This comparison allows a few units of rounding, which the 1/6 row may need.
    EXPECT_DOUBLE_EQ(progressFillWidth(c.progress), c.fill);
  }
  // The second argument replaces the default width, and a width of zero gives an empty bar.
  EXPECT_DOUBLE_EQ(progressFillWidth(0.5, 100), 50);
  EXPECT_DOUBLE_EQ(progressFillWidth(0.5, 0), 0);
}

TEST(UpdatePageRules, TheLogBoxShowsTheNewestLineOnly) {
  using Lines = std::optional<std::vector<std::string>>;
  EXPECT_EQ(shownLogLine(std::nullopt), std::nullopt);
  // The vector is spelled out so that the optional holds an empty list instead of being empty
  // itself. Both cases give no line.
  EXPECT_EQ(shownLogLine(Lines{std::vector<std::string>{}}), std::nullopt);
  EXPECT_EQ(shownLogLine(Lines{{"Waiting for device..."}}), "Waiting for device...");
  // The newest line is the last in the list.
  EXPECT_EQ(shownLogLine(Lines{{"Writing flash...", "Write flash progress: 32/4100"}}),
            "Write flash progress: 32/4100");
  // An empty string is still a line, so the result holds a value here, unlike the two cases
  // without any line.
  EXPECT_EQ(shownLogLine(Lines{{"a", ""}}), "") << "an empty newest line shows empty";
}

TEST(UpdatePageRules, CancelIsEnabledOnlyWhileAllowed) {
  EXPECT_EQ(cancelButtonState(true), (CancelButtonState{true, false}));
  EXPECT_EQ(cancelButtonState(false), (CancelButtonState{false, true}));
  // An unknown permission counts as not allowed. The second flag is the reverse of the first in
  // all three cases.
  EXPECT_EQ(cancelButtonState(std::nullopt), (CancelButtonState{false, true}));
}

}  // namespace
}  // namespace quillon::firmware
