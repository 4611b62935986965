#include "logic/firmware/update_page_rules.h"

#include <algorithm>
#include <cmath>

namespace quillon::firmware {

using l10n::TextKey;
using Part = UpdatePagePart;

std::vector<UpdatePageItem> updatePageItems(FirmwareUpdateState state) {
  switch (state) {
    case FirmwareUpdateState::allowUpdate:
      return {{Part::logo, {}},
              {Part::title, TextKey::firmwareUpdateTitle},
              {Part::description, TextKey::firmwareUpdateDescription},
              {Part::browserIllustration, {}},
              {Part::allowButton, TextKey::allowBrowserAccess},
              {Part::cancelButton, TextKey::cancel}};
    case FirmwareUpdateState::updating:
      return {{Part::logo, {}},
              {Part::title, TextKey::updatingTitle},
              {Part::subtitle, TextKey::updatingSubtitle},
              {Part::warning, TextKey::updatingWarning},
              {Part::progressBar, {}},
              {Part::logLine, {}},
              {Part::cancelButton, TextKey::cancel}};
    case FirmwareUpdateState::updateSuccessful:
      return {{Part::logo, {}},
              {Part::title, TextKey::updateSuccessfulTitle},
              {Part::subtitle, TextKey::updateSuccessfulSubtitle},
              {Part::description, TextKey::updateSuccessfulDescription},
              {Part::doneButton, TextKey::done}};
  }
  return {};
}

double progressFillWidth(const std::optional<double>& progress, double width) {
  if (!progress || std::isnan(*progress) || !(width > 0)) return 0;
  return std::clamp(*progress * width, 0.0, width);
}

std::optional<std::string> shownLogLine(const std::optional<std::vector<std::string>>& lines) {
  if (!lines || lines->empty()) return std::nullopt;
  return lines->back();
}

CancelButtonState cancelButtonState(const std::optional<bool>& canCancel) {
  const bool enabled = canCancel.value_or(false);
  return {enabled, !enabled};
}

}  // namespace quillon::firmware
