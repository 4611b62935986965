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

}  // namespace quillon::model
