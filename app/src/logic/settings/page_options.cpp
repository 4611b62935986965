/*
 * Builds the option sets of two keyboard models. Each factory starts from the member defaults in
 * PageOptions and overrides some, so a changed default reaches whichever model does not set that
 * field.
 */
#include "logic/settings/page_options.h"

#include <algorithm>

namespace quillon::settings {

int PageOptions::firmwareTabIndex() const {
  const auto at = std::find(tabs.begin(), tabs.end(), SettingsTab::firmware);
  // The position in `tabs`, 2 for both lists below, or -1 when a list has no firmware tab.
  return at == tabs.end() ? -1 : static_cast<int>(at - tabs.begin());
}

PageOptions PageOptions::sixty() {
  PageOptions o;
  o.tabs = {SettingsTab::keyboard, SettingsTab::gamepad, SettingsTab::firmware, SettingsTab::guide,
            SettingsTab::bothLogs};
  // Matched to `tabs` by position, so a tab inserted above needs its entry at the same place here.
  o.fixedLabels = {"", "", "", "", ""};
  o.powerSaving = false;
  o.rewriteSelectedRate = true;
  o.unknownRateIsFirst = false;
  o.calibrationVideo = true;
  o.calibrationDescribed = true;
  o.calibrateCaption = "START";
  o.contactBadge = true;
  o.gamepadApi = 40;
  o.gamepadBytesInHex = false;
  o.firmwareCaution = false;
  o.firmwareOwnLookups = true;
  o.firmwareTextKeys = true;
  o.firmwareMissing = MissingVersion::keyboardsOwn;
  o.driverColumn = {true, "QUILLON", "", false, " Update : v", false};
  // Filled in LogColumn's field order: here the title is the model's name and no heading stands
  // over the first release.
  o.firmwareColumn = {false, "FIRMWARE", "", true, " Update : v", false};
  return o;
}

PageOptions PageOptions::tkl() {
  PageOptions o;
  o.tabs = {SettingsTab::keyboard, SettingsTab::gamepad,     SettingsTab::firmware,
            SettingsTab::guide,    SettingsTab::firmwareLog, SettingsTab::driverLog};
  o.fixedLabels = {"", "", "", "", "Firmware History", "Drv History"};
  // As the first step of the update's guide names it.
  o.updateCaption = "update";
  o.driverColumn = {true, "", "Web Drv Latest Firmware Version", false, "  :  ", true};
  o.firmwareColumn = {false, "", "Latest Firmware Version", false, "  :  ", true};
  return o;
}

}  // namespace quillon::settings
