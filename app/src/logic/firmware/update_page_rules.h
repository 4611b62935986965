// What the firmware update page shows for the procedure's values: the parts of each view top
// to bottom, the progress bar's filled width, the one log line shown and the Cancel button's
// state. Plain decisions, without widgets; the page builds and paints from them.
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
  subtitle,
  warning,
  description,
  browserIllustration,  // the picture of a browser's device-permission dialog
  allowButton,          // pressing it changes nothing
  progressBar,
  logLine,
  cancelButton,
  doneButton,
};

struct UpdatePageItem {
  UpdatePagePart part;
  std::optional<l10n::TextKey> text;  // the caption of texts and buttons
  friend bool operator==(const UpdatePageItem&, const UpdatePageItem&) = default;
};

// The view of a state (allow-update, updating, update-successful), top to bottom.
std::vector<UpdatePageItem> updatePageItems(FirmwareUpdateState state);

inline constexpr double kUpdateProgressWidth = 599;
inline constexpr double kUpdateProgressHeight = 30;

// The filled width of a bar `width` wide: progress x width, clamped to 0 .. width. No
// progress (or a value that is not a number) fills nothing.
double progressFillWidth(const std::optional<double>& progress,
                         double width = kUpdateProgressWidth);

// The line the log box shows: the newest entry, none while there is none.
std::optional<std::string> shownLogLine(const std::optional<std::vector<std::string>>& lines);

struct CancelButtonState {
  bool enabled = true;
  bool greyed = false;  // the label is drawn grey
  friend bool operator==(const CancelButtonState&, const CancelButtonState&) = default;
};

// Cancel is enabled only while the procedure allows it (an unknown value does not).
CancelButtonState cancelButtonState(const std::optional<bool>& canCancel);

}  // namespace quillon::firmware
