// Bodies of the device layer's functions and of every device operation: each turns the
// bridge's values into the operation's (a device id into its VeyraDevice, callback objects
// and application callables into the layer's listeners and the operations' callables) and
// calls the operation on the process's device layer.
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
#include "api/veyra_device/device_keys.h"
#include "api/veyra_device/device_lighting.h"
#include "api/veyra_device/device_system.h"
#include "bridge_generated/bodies.h"

namespace quillon::bridge::body::device {
namespace {

VeyraDevice keyboard(DeviceId id) { return VeyraDevice{id}; }

// The connection listeners that the application subscribed through the device layer, with
// the application object each one calls.
//
// A callback object travels by value, so the one that an unsubscription brings is never the
// object that was subscribed (that one left its handle for good). The HID layer removes a
// listener only by identity; the unsubscription therefore finds the listener subscribed for
// the same application object and hands that one over.
struct ConnectionSubscriptions {
  struct Entry {
    QuillonHostObject object;
    ConnectionListener listener;
  };
  std::mutex mutex;
  std::vector<Entry> entries;

  void add(QuillonHostObject object, ConnectionListener listener) {
    std::lock_guard lock(mutex);
    entries.push_back(Entry{object, std::move(listener)});
  }
  // Takes out the first listener subscribed for `object` (none for a null object).
  ConnectionListener take(QuillonHostObject object) {
    if (object == nullptr) return nullptr;
    std::lock_guard lock(mutex);
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const Entry& e) { return e.object == object; });
    if (it == entries.end()) return nullptr;
    ConnectionListener found = std::move(it->listener);
    entries.erase(it);
    return found;
  }
  void drop(const ConnectionListener& listener) {
    ConnectionListener gone;  // released after the lock
    std::lock_guard lock(mutex);
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const Entry& e) { return e.listener == listener; });
    if (it == entries.end()) return;
    gone = std::move(it->listener);
    entries.erase(it);
  }
};

ConnectionSubscriptions& connection_subscriptions() {
  static auto* subscriptions = new ConnectionSubscriptions();  // never destroyed
  return *subscriptions;
}

QuillonHostObject application_object(const HeldCallable& callable) {
  return host_handle_decode(callable.token());
}

ConnectionListener connection_listener(SafeCallback2u128bool callback) {
  auto held = std::make_shared<const SafeCallback2u128bool>(std::move(callback));
  return std::make_shared<const std::function<void(DeviceId, bool)>>(
      [held](DeviceId id, bool connected) { static_cast<void>(held->call(id, connected)); });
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
  ConnectionListener listener = connection_subscriptions().take(application_object(callback.callable()));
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

// --- keys ---

std::vector<KeyInfo> veyra_device_get_key_infos(DeviceId device) {
  return quillon::veyra_device_get_key_infos(keyboard(device));
}
std::optional<KeyInfo> veyra_device_set_key_info(DeviceId device, uint8_t index,
                                                 const KeyInfo& info) {
  return quillon::veyra_device_set_key_info(keyboard(device), index, info);
}
std::vector<uint8_t> veyra_device_get_key_phyical_status(DeviceId device) {
  return quillon::veyra_device_get_key_phyical_status(keyboard(device));
}
bool veyra_device_set_key_phyical_status(DeviceId device, std::vector<uint8_t> bytes) {
  return quillon::veyra_device_set_key_phyical_status(keyboard(device), bytes);
}
std::optional<ByteArray> veyra_device_get_hall_50um(DeviceId device, std::optional<uint8_t> index) {
  return quillon::veyra_device_get_hall_50um(keyboard(device), index);
}
std::optional<ByteArray> veyra_device_get_hall_info_um(DeviceId device,
                                                       std::optional<uint8_t> index) {
  return quillon::veyra_device_get_hall_info_um(keyboard(device), index);
}
std::optional<TouchSensitivity> veyra_device_get_touch_sensitivity(DeviceId device, uint8_t index) {
  return quillon::veyra_device_get_touch_sensitivity(keyboard(device), index);
}
std::vector<TouchSensitivity> veyra_device_get_touch_sensitivitys(DeviceId device) {
  return quillon::veyra_device_get_touch_sensitivitys(keyboard(device));
}
std::optional<TouchSensitivity> veyra_device_set_touch_sensitivity(
    DeviceId device, uint8_t index, const TouchSensitivity& sensitivity) {
  return quillon::veyra_device_set_touch_sensitivity(keyboard(device), index, sensitivity);
}
std::optional<AnalogKeyInfo> veyra_device_get_analog_key_info(DeviceId device, uint8_t index) {
  return quillon::veyra_device_get_analog_key_info(keyboard(device), index);
}
std::vector<AnalogKeyInfo> veyra_device_get_analog_key_infos(DeviceId device) {
  return quillon::veyra_device_get_analog_key_infos(keyboard(device));
}
std::optional<AnalogKeyInfo> veyra_device_set_analog_key_info(DeviceId device, uint8_t index,
                                                              const AnalogKeyInfo& info) {
  return quillon::veyra_device_set_analog_key_info(keyboard(device), index, info);
}
std::optional<AnalogKeyInfo2> veyra_device_get_analog_key_info2(DeviceId device, uint8_t index) {
  return quillon::veyra_device_get_analog_key_info2(keyboard(device), index);
}
std::vector<AnalogKeyInfo2> veyra_device_get_analog_key_infos2(DeviceId device) {
  return quillon::veyra_device_get_analog_key_infos2(keyboard(device));
}
std::optional<AnalogKeyInfo2> veyra_device_set_analog_key_info2(DeviceId device, uint8_t index,
                                                                AnalogKeyInfo2& info) {
  return quillon::veyra_device_set_analog_key_info2(keyboard(device), index, info);
}
std::optional<AdvancedKeyBinding> veyra_device_get_advanced_key(DeviceId device, uint8_t index) {
  return quillon::veyra_device_get_advanced_key(keyboard(device), index);
}
std::vector<AdvancedKeyBinding> veyra_device_get_advanced_keys(DeviceId device) {
  return quillon::veyra_device_get_advanced_keys(keyboard(device));
}
std::optional<AdvancedKeyBinding> veyra_device_set_advanced_key(DeviceId device, uint8_t index,
                                                                const AdvancedKeyBinding& key) {
  return quillon::veyra_device_set_advanced_key(keyboard(device), index, key);
}
std::optional<::quillon::GamePadCfg> veyra_device_get_gamepad_cfg(DeviceId device) {
  return quillon::veyra_device_get_gamepad_cfg(keyboard(device));
}
std::optional<::quillon::GamePadCfg> veyra_device_set_gamepad_cfg(DeviceId device,
                                                                  const ::quillon::GamePadCfg& cfg) {
  return quillon::veyra_device_set_gamepad_cfg(keyboard(device), cfg);
}

// --- lighting ---

std::vector<LEDInfo> veyra_device_get_led_infos(DeviceId device) {
  return quillon::veyra_device_get_led_infos(keyboard(device));
}
std::optional<LEDInfo> veyra_device_set_led_info(DeviceId device, uint8_t index,
                                                 const LEDInfo& info) {
  return quillon::veyra_device_set_led_info(keyboard(device), index, info);
}
std::vector<ColorTable> veyra_device_get_color_tables(DeviceId device) {
  return quillon::veyra_device_get_color_tables(keyboard(device));
}
std::optional<ColorTable> veyra_device_set_color_table(DeviceId device, uint8_t index,
                                                       const ColorTable& table) {
  return quillon::veyra_device_set_color_table(keyboard(device), index, table);
}
std::optional<LedEffect> veyra_device_get_led_effect(DeviceId device) {
  return quillon::veyra_device_get_led_effect(keyboard(device));
}
std::optional<LedEffect> veyra_device_set_led_effect(DeviceId device, const LedEffect& effect) {
  return quillon::veyra_device_set_led_effect(keyboard(device), effect);
}
std::optional<ByteArray> veyra_device_get_led_status(DeviceId device, std::optional<uint8_t> index) {
  return quillon::veyra_device_get_led_status(keyboard(device), index);
}
uint8_t veyra_device_get_led_index_count(DeviceId device) {
  return quillon::veyra_device_get_led_index_count(keyboard(device));
}
std::optional<AmbientLED> veyra_device_get_ambient_led(DeviceId device, uint8_t index) {
  return quillon::veyra_device_get_ambient_led(keyboard(device), index);
}
std::vector<AmbientLED> veyra_device_get_ambient_leds(DeviceId device) {
  return quillon::veyra_device_get_ambient_leds(keyboard(device));
}
std::optional<AmbientLED> veyra_device_set_ambient_led(DeviceId device, uint8_t index,
                                                       const AmbientLED& led) {
  return quillon::veyra_device_set_ambient_led(keyboard(device), index, led);
}

// --- system, commands, texts ---

std::optional<DeviceInfo> veyra_device_get_device_info(DeviceId device) {
  return quillon::veyra_device_get_device_info(keyboard(device));
}
std::optional<DeviceInfo> veyra_device_set_device_info(DeviceId device, const DeviceInfo& info) {
  return quillon::veyra_device_set_device_info(keyboard(device), info);
}
std::optional<std::pair<std::string, uint64_t>> veyra_device_get_device_name(DeviceId device) {
  return quillon::veyra_device_get_device_name(keyboard(device));
}
std::optional<std::string> veyra_device_set_device_name(DeviceId device, std::string name,
                                                        uint64_t len) {
  return quillon::veyra_device_set_device_name(keyboard(device), name, len);
}
std::optional<SystemInfo> veyra_device_get_system_info(DeviceId device) {
  return quillon::veyra_device_get_system_info(keyboard(device));
}
std::optional<SystemInfo> veyra_device_set_system_info(DeviceId device, const SystemInfo& info) {
  return quillon::veyra_device_set_system_info(keyboard(device), info);
}
std::optional<OptionalBytes> veyra_device_get_optional_bytes(DeviceId device) {
  return quillon::veyra_device_get_optional_bytes(keyboard(device));
}
std::optional<OptionalBytes> veyra_device_set_optional_bytes(DeviceId device,
                                                             const OptionalBytes& options) {
  return quillon::veyra_device_set_optional_bytes(keyboard(device), options);
}
std::optional<RFConfig> veyra_device_get_rf_config(DeviceId device) {
  return quillon::veyra_device_get_rf_config(keyboard(device));
}
std::optional<RFConfig> veyra_device_set_rf_config(DeviceId device, const RFConfig& config) {
  return quillon::veyra_device_set_rf_config(keyboard(device), config);
}
bool veyra_device_save_all(DeviceId device) { return quillon::veyra_device_save_all(keyboard(device)); }
bool veyra_device_reboot(DeviceId device) { return quillon::veyra_device_reboot(keyboard(device)); }
bool veyra_device_recovery(DeviceId device) { return quillon::veyra_device_recovery(keyboard(device)); }
bool veyra_device_into_bootloader(DeviceId device) {
  return quillon::veyra_device_into_bootloader(keyboard(device));
}
std::vector<StringContent> veyra_device_get_passwords(DeviceId device) {
  return quillon::veyra_device_get_passwords(keyboard(device));
}
std::optional<StringContent> veyra_device_set_password(DeviceId device, uint8_t index,
                                                       StringContent password) {
  return quillon::veyra_device_set_password(keyboard(device), index, std::move(password));
}
std::vector<StringContent> veyra_device_get_strings(DeviceId device) {
  return quillon::veyra_device_get_strings(keyboard(device));
}
std::optional<StringContent> veyra_device_set_string(DeviceId device, uint8_t index,
                                                     StringContent text) {
  return quillon::veyra_device_set_string(keyboard(device), index, std::move(text));
}
std::vector<StringContent> veyra_device_get_script_names(DeviceId device) {
  return quillon::veyra_device_get_script_names(keyboard(device));
}
std::optional<StringContent> veyra_device_set_script_name(DeviceId device, uint8_t index,
                                                          StringContent name) {
  return quillon::veyra_device_set_script_name(keyboard(device), index, std::move(name));
}

// --- addressable data, draw data, screen buffer ---

uint32_t veyra_device_get_script_address_len(DeviceId device, uint8_t index) {
  return quillon::veyra_device_get_script_address_len(keyboard(device), index);
}
std::optional<VeyraScriptPacket> veyra_device_get_script_with_addr(DeviceId device, uint8_t index,
                                                                   uint32_t address) {
  return quillon::veyra_device_get_script_with_addr(keyboard(device), index, address);
}
std::optional<std::pair<uint32_t, VeyraScript>> veyra_device_get_script(DeviceId device,
                                                                        uint8_t index) {
  return quillon::veyra_device_get_script(keyboard(device), index);
}
std::vector<std::pair<uint32_t, VeyraScript>> veyra_device_get_all_scripts(DeviceId device) {
  return quillon::veyra_device_get_all_scripts(keyboard(device));
}
bool veyra_device_set_script(DeviceId device, uint8_t index,
                             const Borrowed<VeyraScript, false>& script, uint64_t address,
                             HeldCallable progress) {
  return quillon::veyra_device_set_script(keyboard(device), index, record_bytes(script), address,
                                          progress_callable(std::move(progress)));
}
uint32_t veyra_device_get_display_assets_address_len(DeviceId device, uint8_t index) {
  return quillon::veyra_device_get_display_assets_address_len(keyboard(device), index);
}
std::optional<DisplayAssetsPacket> veyra_device_get_display_assets_with_addr(DeviceId device,
                                                                             uint8_t index,
                                                                             uint32_t address) {
  return quillon::veyra_device_get_display_assets_with_addr(keyboard(device), index, address);
}
std::optional<std::pair<uint32_t, DisplayAssets>> veyra_device_get_display_assets(DeviceId device,
                                                                                  uint8_t index) {
  return quillon::veyra_device_get_display_assets(keyboard(device), index);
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
std::vector<LcdDrawData> veyra_device_get_lcd_draw_datas(DeviceId device, ScreenLayer layer) {
  return quillon::veyra_device_get_lcd_draw_datas(keyboard(device), layer);
}
std::optional<LcdDrawData> veyra_device_set_lcd_draw_data(DeviceId device, uint8_t cmd,
                                                          uint8_t index, const LcdDrawData& data) {
  return quillon::veyra_device_set_lcd_draw_data(keyboard(device), cmd, index, data);
}
std::vector<uint8_t> veyra_device_pull_screen_buffer(DeviceId device, uint32_t size) {
  return quillon::veyra_device_pull_screen_buffer(keyboard(device), size);
}

}  // namespace quillon::bridge::body::device
