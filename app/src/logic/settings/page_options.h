// How a model's settings page works: its tabs in order and the rules where the two models'
// tabs differ. The frames fill it (screens::FrameOptions); the page never asks for a model.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "logic/settings/settings_rules.h"

namespace quillon::settings {

enum class SettingsTab { keyboard, gamepad, firmware, guide, firmwareLog, driverLog, bothLogs };

// One column of a change-log tab.
struct LogColumn {
  bool driver = false;  // the application's releases, else the keyboard's firmware's
  std::string badge;    // a badge over the column ("" none)
  std::string title;    // the releases' title before the separator ("" none)
  bool titleIsModelName = false;
  std::string separator;           // between the title and the version
  bool mostRecentHeading = false;  // "Most Recent Update" over the first release
};

struct PageOptions {
  std::vector<SettingsTab> tabs;
  // Fixed label texts of tabs that have no text key (by position; "" takes the tab's key).
  std::vector<std::string> fixedLabels;
  // The keyboard tab: the power-saving panel; a click on the selected polling rate writes it
  // again (else does nothing); an unknown rate code selects the first button; the tutorial
  // video under the calibration guide.
  bool powerSaving = true;
  bool rewriteSelectedRate = false;
  bool unknownRateIsFirst = true;
  bool calibrationVideo = false;
  // The calibration guide: the first of its texts as a description over the heading (led by
  // the sync icon) and the five after it as the numbered steps (else the first five texts are
  // the steps); the calibrate button's caption ("" takes the start text).
  bool calibrationDescribed = false;
  std::string calibrateCaption;
  // The guide tab: a blue badge that says CONTACT US over the support address and the links,
  // all centred on the tab (else a card titled Contact Us).
  bool contactBadge = false;
  // The gamepad tab needs this API in the keyboard's list (none: always shown).
  std::optional<int64_t> gamepadApi;
  // The gamepad configuration's bytes on the console in lower-case hexadecimal (else decimal).
  bool gamepadBytesInHex = true;
  // The firmware tab: the caution panel; its own lookups (else the process-wide checker's
  // pair); the version lines' labels and waiting text from the text table (else fixed English
  // ones); how a version that is not known reads.
  bool firmwareCaution = true;
  // The update button's caption while it offers the update (a text key's name).
  std::string updateCaption = "updateNow";
  bool firmwareOwnLookups = false;
  bool firmwareTextKeys = false;
  MissingVersion firmwareMissing = MissingVersion::failed;
  // The log tabs' columns (bothLogs: driver then firmware).
  LogColumn firmwareColumn;
  LogColumn driverColumn;

  int firmwareTabIndex() const;

  static PageOptions sixty();
  static PageOptions tkl();
};

}  // namespace quillon::settings
