// The connected keyboards by their device id, for the layers above the device model.
//
// The logic and the screens name a keyboard that is connected but not (or not yet) opened by
// its plain id (client::DeviceId): the device list, the selection dialog, the welcome page's
// routing and the firmware update. These functions are what they may ask of such a keyboard;
// an opened keyboard is asked through its model (device/device.h). Everything runs on the
// event loop's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/core_lib.h"

namespace quillon::model {

class VeyraDevice;

// The model of keyboard `id`, taken from the models' cache (made there when it is not).
std::shared_ptr<VeyraDevice> openKeyboard(const client::DeviceId& id);

// The keyboard's USB product id as the device layer reads it; 0 when the lookup fails.
int64_t productIdOf(const client::DeviceId& id);
// The HID product string; none when the keyboard gives none.
std::optional<std::string> productNameOf(const client::DeviceId& id);
// The keyboard's report descriptor declares `reportId` (false when the lookup fails).
bool declaresReport(const client::DeviceId& id, uint8_t reportId);
// The keyboard's device information as it answers now (none when it gives none).
client::Future<std::shared_ptr<client::DeviceInfo>> readDeviceInfo(const client::DeviceId& id);

// --- The raw HID side (the firmware update talks to the bootloader through it).
// The USB product id from the HID layer's device table; throws the HID layer's error when the
// lookup fails.
uint16_t hidProductIdOf(const client::DeviceId& id);
bool hidDeclaresReport(const client::DeviceId& id, uint8_t reportId);
// Whether the device layer holds a channel for the keyboard (active mode), and the switch to
// passive mode, after which only raw report listeners see its input reports.
client::Future<bool> isActiveMode(const client::DeviceId& id);
client::Future<bool> passiveMode(const client::DeviceId& id);
// The keyboard's raw input reports go to `listener` from the first call until the second.
client::Future<void> addReportListener(const client::DeviceId& id,
                                       client::SafeCallback2U128VecU8& listener);
client::Future<void> removeReportListener(const client::DeviceId& id,
                                          client::SafeCallback2U128VecU8& listener);
// One output report, report id first.
client::Future<void> sendReport(const client::DeviceId& id, const std::vector<uint8_t>& report);

}  // namespace quillon::model
