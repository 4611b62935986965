/*
 * Forwards calls on a plain device id to the bridge's two handles: client::VeyraDevice for the
 * device layer and client::HidDevice for raw HID. Each function builds a temporary handle from the
 * id, makes one call on it and drops it, so nothing is kept here between calls. openKeyboard alone
 * goes on to the model.
 */
#include "device/keyboards.h"

#include "device/device.h"

namespace quillon::model {

// Unqualified, VeyraDevice is the model's class in this namespace; client::VeyraDevice is the
// bridge handle it is opened with.
std::shared_ptr<VeyraDevice> openKeyboard(const client::DeviceId& id) {
  return VeyraDevice::open(client::VeyraDevice(id));
}

int64_t productIdOf(const client::DeviceId& id) { return client::VeyraDevice(id).pid(); }

std::optional<std::string> productNameOf(const client::DeviceId& id) {
  return client::VeyraDevice(id).getProductName();
}

bool declaresReport(const client::DeviceId& id, uint8_t reportId) {
  return client::VeyraDevice(id).hasReportId(reportId);
}

client::Future<std::shared_ptr<client::DeviceInfo>> readDeviceInfo(const client::DeviceId& id) {
  return client::VeyraDevice(id).getDeviceInfo();
}

uint16_t hidProductIdOf(const client::DeviceId& id) { return client::HidDevice(id).pid(); }

bool hidDeclaresReport(const client::DeviceId& id, uint8_t reportId) {
  return client::HidDevice(id).hasReportId(reportId);
}

client::Future<bool> isActiveMode(const client::DeviceId& id) {
  return client::VeyraDevice(id).isActiveMode();
}

client::Future<bool> passiveMode(const client::DeviceId& id) {
  return client::VeyraDevice(id).passivMode();
}

// The listener passes through by reference and no ownership is taken here.
client::Future<void> addReportListener(const client::DeviceId& id,
                                       client::SafeCallback2U128VecU8& listener) {
  return client::HidDevice(id).addReportListener(listener);
}

client::Future<void> removeReportListener(const client::DeviceId& id,
                                          client::SafeCallback2U128VecU8& listener) {
  return client::HidDevice(id).removeReportListener(listener);
}

client::Future<void> sendReport(const client::DeviceId& id, const std::vector<uint8_t>& report) {
  return client::HidDevice(id).sendReport(report);
}

}  // namespace quillon::model
