// Bodies of the device layer's functions and of the device operations that take more than
// plain values: each turns the bridge's values into the operation's (callback objects and
// application callables into the layer's listeners and the operations' callables, borrowed
// records into their bytes) and calls the operation on the process's device layer. The other
// operations are called by the wire functions directly.
//
// Callables from the application run on the thread that calls them and wait for its answer.
// A call that fails (the application answered an error, or its messaging shut down) throws:
// inside an operation that ends the operation with the call's panic result; on the HID
// layer's watcher or a keyboard's reader (connection listeners, status callbacks) the layer
// prints the failure and goes on with the next listener or report.
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "api/hid/os_hid.h"
#include "api/veyra_device/device.h"
#include "api/veyra_device/device_data.h"
#include "bridge_generated/bodies.h"
#include "bridge_generated/bodies_host.h"
#include "bridge_generated/subscriptions.h"

namespace quillon::bridge::body::device {
namespace {

VeyraDevice keyboard(DeviceId id) { return VeyraDevice{id}; }

// The connection listeners that the application subscribed through the device layer, by the
// application object each one calls.
Subscriptions<QuillonHostObject, ConnectionListener>& connection_subscriptions() {
  // Never destroyed: listeners may run at exit.
  static auto* subscriptions = new Subscriptions<QuillonHostObject, ConnectionListener>();
  return *subscriptions;
}

ConnectionListener connection_listener(SafeCallback2u128bool callback) {
  return ::quillon::bridge::connection_listener(
      std::make_shared<const SafeCallback2u128bool>(std::move(callback)));
}

ProgressCallable progress_callable(HeldCallable callable) {
  auto held = std::make_shared<const HeldCallable>(std::move(callable));
  return [held](float share) {
    std::vector<OutMessage> arguments;
    arguments.push_back(OutMessage::real(static_cast<double>(share)));
    static_cast<void>(held->call(std::move(arguments)));
    return true;
  };
}

// The bytes of a record that a write borrows, copied under the record's lock.
template <class T>
std::vector<uint8_t> record_bytes(const Borrowed<T, false>& record) {
  auto bytes = record.read([](const T& r) { return r.into_vec(); });
  if (!bytes) throw Panic(bytes.error());
  return std::move(bytes).value();
}

}  // namespace

void init_app() { device_layer().init_app(); }

std::vector<DeviceId> get_device_list() { return device_layer().get_device_list(); }

void sub_connection_changed(SafeCallback2u128bool callback) {
  const QuillonHostObject object = application_object(callback.callable());
  ConnectionListener listener = connection_listener(std::move(callback));
  connection_subscriptions().add(object, listener);
  // The layer prints a failure; the listener is then not registered and goes.
  if (!device_layer().sub_connection_changed(listener)) connection_subscriptions().drop(listener);
}

void unsub_connection_changed(SafeCallback2u128bool callback) {
  const QuillonHostObject object = application_object(callback.callable());
  ConnectionListener listener = object ? connection_subscriptions().take(object) : nullptr;
  // Without a subscription of that application object the given callback still hears of
  // every keyboard as gone, and nothing is removed.
  if (!listener) listener = connection_listener(std::move(callback));
  device_layer().unsub_connection_changed(std::move(listener));
}

void veyra_device_sub_device_status_changed(DeviceId device, SafeCallbackDeviceStatus callback) {
  auto held = std::make_shared<const SafeCallbackDeviceStatus>(std::move(callback));
  device_layer().sub_device_status_changed(
      device, std::make_shared<const std::function<void(DeviceStatus)>>(
                  [held](DeviceStatus status) { static_cast<void>(held->call(std::move(status))); }));
}

void veyra_device_unsub_device_status_changed(DeviceId device) {
  device_layer().unsub_device_status_changed(device);
}

bool veyra_device_active_mode(DeviceId device) { return device_layer().active_mode(device); }
bool veyra_device_passiv_mode(DeviceId device) { return device_layer().passiv_mode(device); }
bool veyra_device_is_active_mode(DeviceId device) { return device_layer().is_active_mode(device); }

// --- addressable data with progress, streamed display assets ---

bool veyra_device_set_script(DeviceId device, uint8_t index,
                             const Borrowed<VeyraScript, false>& script, uint64_t address,
                             HeldCallable progress) {
  return quillon::veyra_device_set_script(keyboard(device), index, record_bytes(script), address,
                                          progress_callable(std::move(progress)));
}
void veyra_device_get_display_assets_data_stream(DeviceId device, uint8_t index,
                                                 SafeCallbackVecu8 callback) {
  auto held = std::make_shared<const SafeCallbackVecu8>(std::move(callback));
  quillon::veyra_device_get_display_assets_data_stream(
      keyboard(device), index,
      [held](std::vector<uint8_t> bytes) { return held->call(std::move(bytes)); });
}
bool veyra_device_set_display_assets(DeviceId device, uint8_t index,
                                     const Borrowed<DisplayAssets, false>& assets,
                                     uint64_t address, HeldCallable progress) {
  return quillon::veyra_device_set_display_assets(keyboard(device), index, record_bytes(assets),
                                                  address, progress_callable(std::move(progress)));
}

}  // namespace quillon::bridge::body::device
