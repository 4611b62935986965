/*
 * Holds the process-wide context and counts the holds on the profile: a ProfileHold raises the
 * count when made and lowers it once, on release or destruction.
 */
#include "device/app_context.h"

#include "device/device.h"

namespace quillon::model {

AppContext& AppContext::instance() {
  static AppContext* context = new AppContext;  // never destroyed: views may read it to the end
  return *context;
}

void AppContext::reset() {
  currentModelCode.reset();
  supportedApis.clear();
  hasNewFirmware.set(false);
  activeProfile.set(0);
  deviceStatus.set(std::nullopt);
  profileHolds.set(0);
  bootloaderPending = false;
  windowScale = 1.0;
  firmwareBaseUrl.clear();
  recordMousePosition = false;
  recordMouseOnlyPressed = false;
  hiddenKeys.clear();
  captionOverrides.clear();
  availableMacros.clear();
  isClassicGamepad = false;
}

ProfileHold::ProfileHold(AppContext& context) : context_(&context) {
  context.profileHolds.set(context.profileHolds.value().value_or(0) + 1);
}

// The source gives up its context, so the count is lowered once for the two objects.
ProfileHold::ProfileHold(ProfileHold&& other) noexcept : context_(std::exchange(other.context_, nullptr)) {}

ProfileHold& ProfileHold::operator=(ProfileHold&& other) noexcept {
  if (this != &other) {
    release();
    context_ = std::exchange(other.context_, nullptr);
  }
  return *this;
}

void ProfileHold::release() {
  AppContext* context = std::exchange(context_, nullptr);
  if (!context) return;
  const int64_t held = context->profileHolds.value().value_or(0);
  // A hold that outlives reset() finds the count at 0 already. Going to -1 would make the next
  // hold bring it to 0 and go unnoticed by profileHeld().
  context->profileHolds.set(held > 0 ? held - 1 : 0);
}

}  // namespace quillon::model
