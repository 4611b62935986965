/*
 * Decides what the firmware update page shows, as functions from state to plain values. The update
 * state and an optional failure first give a view; the view, the failure and the state of the
 * keyboard restart then give an ordered list of parts with their texts. Small helpers settle the
 * progress bar's width, the log line and which buttons can be pressed. Nothing is stored between
 * calls, so the caller has to ask again when its inputs change.
 */
#include "logic/firmware/update_page_rules.h"

#include <algorithm>
#include <cmath>

namespace quillon::firmware {

using l10n::TextKey;
using Part = UpdatePagePart;

// A failure counts only in the allowUpdate state, where it selects the failed view; while updating
// or after success it is ignored.
UpdatePageView updatePageView(FirmwareUpdateState state,
                              const std::optional<UpdateFailure>& failure) {
  switch (state) {
    case FirmwareUpdateState::allowUpdate:
      return failure ? UpdatePageView::failed : UpdatePageView::allowUpdate;
    case FirmwareUpdateState::updating: return UpdatePageView::updating;
    case FirmwareUpdateState::updateSuccessful: return UpdatePageView::updateSuccessful;
  }
  return UpdatePageView::allowUpdate;
}

std::vector<UpdatePageItem> updatePageItems(UpdatePageView view,
                                            const std::optional<UpdateFailure>& failure,
                                            KeyboardRestart restart) {
  switch (view) {
    case UpdatePageView::allowUpdate:
      return {{Part::logo, {}},
              {Part::title, TextKey::firmwareUpdateTitle},
              {Part::description, TextKey::firmwareUpdateDescription},
              {Part::browserIllustration, {}},
              {Part::allowButton, TextKey::allowBrowserAccess},
              {Part::cancelButton, TextKey::cancel}};
    case UpdatePageView::updating:
      return {{Part::logo, {}},
              {Part::title, TextKey::updatingTitle},
              {Part::subtitle, TextKey::updatingSubtitle},
              {Part::warning, TextKey::updatingWarning},
              {Part::progressBar, {}},
              {Part::logLine, {}},
              {Part::cancelButton, TextKey::cancel}};
    case UpdatePageView::failed: {
      // With no failure given, the page falls back to the connection texts instead of lacking a
      // reason.
      const FailureTexts texts = failureTexts(failure.value_or(UpdateFailure::connection));
      std::vector<UpdatePageItem> items = {{Part::logo, {}},
                                           {Part::failureTitle, TextKey::updateFailedTitle},
                                           {Part::subtitle, texts.reason}};
      if (texts.detail) items.push_back({Part::description, texts.detail});
      // While sending, the restart button stays in the list and restartButtonEnabled() disables
      // it. With writeTimeOut and a failed restart the list is logo, title, reason, time-out text,
      // unchanged text, warning, restart button, cancel button.
      switch (restart) {
        case KeyboardRestart::offered:
        case KeyboardRestart::sending:
        case KeyboardRestart::failed:
          items.push_back({Part::description, TextKey::updateFailedUnchanged});
          if (restart == KeyboardRestart::failed) {
            items.push_back({Part::warning, TextKey::restartKeyboardFailed});
          }
          items.push_back({Part::restartButton, TextKey::restartKeyboard});
          break;
        case KeyboardRestart::unavailable:
        case KeyboardRestart::sent:
          items.push_back({Part::description, TextKey::updateFailedHint});
          break;
      }
      items.push_back({Part::cancelButton, TextKey::cancel});
      return items;
    }
    case UpdatePageView::updateSuccessful:
      return {{Part::logo, {}},
              {Part::title, TextKey::updateSuccessfulTitle},
              {Part::subtitle, TextKey::updateSuccessfulSubtitle},
              {Part::description, TextKey::updateSuccessfulDescription},
              {Part::doneButton, TextKey::done}};
  }
  return {};
}

// A time-out variant shares the reason of its plain counterpart and differs only in the added
// detail. The switch has no default label, so a compiler that warns about unhandled enumerators
// can point out a new one here.
FailureTexts failureTexts(UpdateFailure failure) {
  const std::optional<TextKey> late = TextKey::updateFailedTimeOut;
  switch (failure) {
    case UpdateFailure::bootloaderEntry: return {TextKey::updateFailedBootloader, {}};
    case UpdateFailure::connection: return {TextKey::updateFailedConnection, {}};
    case UpdateFailure::connectionTimeOut: return {TextKey::updateFailedConnection, late};
    case UpdateFailure::noFirmware: return {TextKey::updateFailedNoFirmware, {}};
    case UpdateFailure::download: return {TextKey::updateFailedDownload, {}};
    case UpdateFailure::badFile: return {TextKey::updateFailedBadFile, {}};
    case UpdateFailure::erase: return {TextKey::updateFailedErase, {}};
    case UpdateFailure::eraseTimeOut: return {TextKey::updateFailedErase, late};
    case UpdateFailure::write: return {TextKey::updateFailedWrite, {}};
    case UpdateFailure::writeTimeOut: return {TextKey::updateFailedWrite, late};
    case UpdateFailure::verify: return {TextKey::updateFailedVerify, {}};
    case UpdateFailure::verifyTimeOut: return {TextKey::updateFailedVerify, late};
  }
  return {TextKey::updateFailedConnection, {}};
}

double progressFillWidth(const std::optional<double>& progress, double width) {
  // NaN is caught first because clamp would pass it on. The test !(width > 0) also refuses a NaN
  // width and keeps clamp's upper bound above its lower one.
  if (!progress || std::isnan(*progress) || !(width > 0)) return 0;
  // With a width of 200, a progress of 0.25 gives 50, 1.3 gives 200 and -0.1 gives 0.
  return std::clamp(*progress * width, 0.0, width);
}

std::optional<std::string> shownLogLine(const std::optional<std::vector<std::string>>& lines) {
  if (!lines || lines->empty()) return std::nullopt;
  return lines->back();
}

// An empty optional equals neither value, so an unknown restart state leaves the button disabled.
bool restartButtonEnabled(const std::optional<KeyboardRestart>& restart) {
  return restart == KeyboardRestart::offered || restart == KeyboardRestart::failed;
}

// An unknown answer counts as no: an empty canCancel gives {false, true}.
CancelButtonState cancelButtonState(const std::optional<bool>& canCancel) {
  const bool enabled = canCancel.value_or(false);
  return {enabled, !enabled};
}

}  // namespace quillon::firmware
