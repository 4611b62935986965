/*
 * Works out the TKL frame's look, scale, enlarge tip and profile handling, mostly in small
 * functions that answer what the window does next. Profile changes take one route: the device
 * model's selection is set, the listener made in the constructor copies it to
 * AppContext::activeProfile, and the pages follow that, so setCurrentProfile() and restoreBackup()
 * do not write activeProfile themselves. The theme is held both in the frame and in a process-wide
 * instance that outlasts it, and the two are written together.
 */
#include "logic/shell/tkl_frame.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "bridge/diagnostics.h"
#include "logic/firmware/firmware_version_checker.h"
#include "logic/keys/key_data.h"

namespace quillon::shell {

using client::Future;

// Created on the first call and returned by reference, so an assignment through it is seen by each
// later caller.
TklTheme& tklThemeInstance() {
  static TklTheme theme{TklLook::tavrin, Brightness::light};
  return theme;
}

TklTheme resolveTheme(Brightness brightness, const std::string& typeName) {
  return {typeName == "Tavrin" ? TklLook::tavrin : TklLook::tkl, brightness};
}

// From Tavrin light, the press gives TKL light with numpad 9 held and Tavrin dark without it.
TklTheme nextTheme(const TklTheme& current, bool numpad9Held) {
  if (numpad9Held) {
    const std::string next = current.typeName() == "Tavrin" ? "TKL" : "Tavrin";
    return resolveTheme(current.brightness, next);
  }
  return resolveTheme(current.brightness == Brightness::dark ? Brightness::light : Brightness::dark,
                      current.typeName());
}

double canvasScale(double boxWidth, double boxHeight) {
  // Written as negated comparisons so that NaN also ends in 0, as a zero or negative size does.
  if (!(boxWidth > 0) || !(boxHeight > 0)) return 0;
  // The tighter side decides: 960 x 980 gives min(1, 0.5, 1) = 0.5, and 3840 x 1960 stays at 1.
  return std::min({1.0, boxWidth / kCanvasWidth, boxHeight / kCanvasHeight});
}

bool needsEnlargeTip(double physicalWidth, double physicalHeight, double devicePixelRatio) {
  // A ratio that is not positive counts as 1, which avoids a division by zero. A window of 1920 x
  // 1080 pixels is 1280 x 720 at ratio 1.5 and needs no tip; at ratio 2 it is 960 x 540 and does.
  const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
  return physicalWidth / ratio < kMinWindowWidth || physicalHeight / ratio < kMinWindowHeight;
}

std::vector<PageKind> tabPages() { return allPages(); }

bool LanguageDropdownCount::closed() {
  --openCount_;
  if (openCount_ < 0) {
    client::printLine("_openCount < 0, this should not happen");
    // A close without its open would leave -1, and the next opened() would then count 0 with a
    // menu open. After the reset the answer is true, as for the last menu.
    openCount_ = 0;
  }
  return openCount_ == 0;
}

TklFrame::TklFrame(std::shared_ptr<model::VeyraDevice> model, TklLook look,
                   std::function<void(std::shared_ptr<model::VeyraDevice>)> startFirmwareCheck,
                   model::AppContext& context)
    : model_(std::move(model)), context_(context) {
  // The keyboard's layout captions and palette keys, so that none stay from the keyboard of
  // an earlier frame.
  keys::setKeyNameByLauyout(model_->modelCode(), context_);
  const TklTheme initial{look, Brightness::light};
  // Written before theme.set(), so a listener that reads tklThemeInstance() already gets the new
  // look; pressThemeButton() keeps the same order.
  tklThemeInstance() = initial;
  theme.set(initial);
  auto& selection = model_->systemInfo.cfgSelectionData;
  // The subscription is the last member declared and so the first destroyed, while model_ still
  // holds the state it listens to. An empty selection is passed over and activeProfile keeps its
  // value.
  selection_ = selection.listen([this](const std::optional<int64_t>& value) {
    if (value) context_.activeProfile.set(*value);
  });
  if (startFirmwareCheck) startFirmwareCheck(model_);
}

TklTheme TklFrame::pressThemeButton(bool numpad9Held) {
  client::printLine("Theme button pressed");
  const TklTheme current = theme.value().value_or(tklThemeInstance());
  const TklTheme next = nextTheme(current, numpad9Held);
  client::printLine("nextType: " + next.typeName() + ", nextBrightness: " +
                    (next.brightness == Brightness::dark ? "Brightness.dark" : "Brightness.light"));
  tklThemeInstance() = next;
  theme.set(next);
  return next;
}

// Answers only the change, with tipShown_ as memory: small, small, large, large gives show, none,
// remove, none.
TklFrame::TipAction TklFrame::windowSizeCheck(double physicalWidth, double physicalHeight,
                                              double devicePixelRatio) {
  TipAction action = TipAction::none;
  if (needsEnlargeTip(physicalWidth, physicalHeight, devicePixelRatio)) {
    if (!tipShown_) action = TipAction::show;
    tipShown_ = true;
  } else {
    if (tipShown_) action = TipAction::remove;
    tipShown_ = false;
  }
  client::printLine("ConfigAppTKL didChangeMetrics");
  return action;
}

void TklFrame::measuredScale(double boxWidth, double boxHeight) {
  const double x = boxWidth / kCanvasWidth;
  const double y = boxHeight / kCanvasHeight;
  // Not capped at 1 as canvasScale() is: a box of 3840 x 1960 sets 2.
  context_.windowScale = std::min(x, y);
  client::printLine("ConfigAppTKL scaleX: " + std::to_string(x) + ", scaleY: " +
                    std::to_string(y) + ", used: " + std::to_string(context_.windowScale));
}

// The first call of a burst answers true and the rest false, until takePendingCheck() clears the
// mark; the caller must therefore run the check it was told to schedule.
bool TklFrame::metricsChanged() {
  if (checkPending_) return false;
  checkPending_ = true;
  return true;
}

bool TklFrame::takePendingCheck() { return std::exchange(checkPending_, false); }

bool TklFrame::bellEnabled(std::optional<int64_t> current, std::optional<int64_t> latest) {
  return firmware::isNewerFirmware(current, latest);
}

TklFrame::ProfileState TklFrame::profileState() {
  if (!model_->systemInfo.data.hasValue()) {
    if (!systemInfoAsked_) {
      // Marked before the request, so further calls while loading do not ask again.
      systemInfoAsked_ = true;
      model_->getReady({model::VeyraDeviceApis::systemInfo})
          .then([](const Future<model::ReadyAnswer>& done) { (void)done.error(); });
    }
    return ProfileState::loading;
  }
  // The record has arrived but holds no profile count, which is told apart from still loading.
  if (!model_->systemInfo.cfgRange()) return ProfileState::noSystemInfo;
  return ProfileState::ready;
}

int64_t TklFrame::currentProfile() const {
  return model_->systemInfo.cfgSelectionData.value().value_or(0);
}

Future<std::optional<ProfileSwitchNotice>> TklFrame::setCurrentProfile(int64_t index) {
  const int64_t current = currentProfile();
  client::printLine("Changing profile from " + std::to_string(current) + " to " +
                    std::to_string(index));
  if (profilesHeld()) {
    client::printLine("The profile is held: no switch");
    co_return std::nullopt;
  }
  // Without a known count no index can be checked, so nothing is switched.
  const auto range = profileCount();
  if (!range || index < 0 || index >= *range) co_return std::nullopt;
  // While the profile is in doubt the keyboard may be on any one: choosing the one shown is a
  // switch too.
  if (index == current && !model_->profileInDoubt()) co_return std::nullopt;
  auto model = model_;  // the switch finishes even when the frame closes meanwhile
  auto switched = model->switchProfile(index);
  // Only locals are used after this wait, so it needs no tie to the frame.
  const auto answer = co_await switched;
  if (!answer.failure.empty()) client::printLine(answer.failure);
  // The selection names what the keyboard holds (read again); the drop-down, which showed the
  // chosen entry, shows the selection again (TklProfileDropdown).
  co_return noticeOf(answer);
}

Future<BackupSave> TklFrame::saveBackup(model::SaveDialog& dialog, std::string profileText) {
  if (profilesHeld()) return Future<BackupSave>::ready(BackupSave::cancelled);
  // The current profile counts from 0 and is passed on counting from 1.
  return saveProfileBackup(model_, dialog, std::move(profileText), currentProfile() + 1);
}

Future<BackupRestore> TklFrame::restoreBackup(OpenFileDialog& dialog) {
  if (profilesHeld()) co_return BackupRestore{};
  auto model = model_;
  auto outcome = co_await restoreProfileBackup(model, dialog);
  if (outcome.kind == BackupRestore::Kind::restored) {
    // Cleared before the listeners are told, or they could read the parts cached from before the
    // restore. notify() is enough because the profile number itself has not changed. Both calls go
    // through the local model, so they also work when the frame has closed.
    model->profileChangedClearAllCache();
    model->systemInfo.cfgSelectionData.notify();
  }
  co_return outcome;
}

}  // namespace quillon::shell
