// What the firmware update page shows for the procedure's values: the view, the parts of each
// view top to bottom, the words for a failure, the progress bar's filled width, the update log's
// line and the Cancel button's state. Plain decisions, without widgets; the page
// builds and paints from them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "logic/firmware/firmware_upgrade.h"
#include "logic/l10n/texts_table.h"

namespace quillon::firmware {

// One part of a view. Texts name their key in the localization table.
enum class UpdatePagePart {
  logo,
  title,
  failureTitle,  // the title of the failed view, in the warning colour
  subtitle,
  warning,
  description,
  browserIllustration,  // the picture of a browser's device-permission dialog
  allowButton,          // pressing it changes nothing
  progressBar,
  logLine,  // the newest line of the update log
  cancelButton,
  doneButton,
  restartButton,  // starts the firmware of a keyboard left in its bootloader
};

struct UpdatePageItem {
  UpdatePagePart part;
  std::optional<l10n::TextKey> text;  // the caption of texts and buttons
  friend bool operator==(const UpdatePageItem&, const UpdatePageItem&) = default;
};

// The page's views: the procedure's three states and the failed view, which takes the place
// of the allow-update view once an attempt has failed.
enum class UpdatePageView { allowUpdate, updating, failed, updateSuccessful };

UpdatePageView updatePageView(FirmwareUpdateState state,
                              const std::optional<UpdateFailure>& failure);

// The view's parts, top to bottom; the failed view names `failure` (a lost connection when
// none is given). While the keyboard of the failure can be restarted (`restart` offered, or
// failed and offered again) the failed view says that its firmware was not changed and shows
// the restart button in place of the hint to reconnect.
std::vector<UpdatePageItem> updatePageItems(
    UpdatePageView view, const std::optional<UpdateFailure>& failure = {},
    KeyboardRestart restart = KeyboardRestart::unavailable);

// The restart button takes a press only while no run command is on its way.
bool restartButtonEnabled(const std::optional<KeyboardRestart>& restart);

// The words for a failure: what went wrong and, for a keyboard that did not answer, that.
struct FailureTexts {
  l10n::TextKey reason;
  std::optional<l10n::TextKey> detail;
  friend bool operator==(const FailureTexts&, const FailureTexts&) = default;
};
FailureTexts failureTexts(UpdateFailure failure);

inline constexpr double kUpdateProgressWidth = 599;
inline constexpr double kUpdateProgressHeight = 30;

// The filled width of a bar `width` wide: progress x width, clamped to 0 .. width. No
// progress (or a value that is not a number) fills nothing.
double progressFillWidth(const std::optional<double>& progress,
                         double width = kUpdateProgressWidth);

// The newest entry of the log (the write's byte counter, a failure's text), none while there
// is none.
std::optional<std::string> shownLogLine(const std::optional<std::vector<std::string>>& lines);

struct CancelButtonState {
  bool enabled = true;
  bool greyed = false;  // the label is drawn grey
  friend bool operator==(const CancelButtonState&, const CancelButtonState&) = default;
};

// Cancel is enabled only while the procedure allows it (an unknown value does not).
CancelButtonState cancelButtonState(const std::optional<bool>& canCancel);

}  // namespace quillon::firmware
