// Bodies of the HID layer, the input recorder, the log's start-up and the report decoder:
// each adapts the bridge's values (callback objects, filter pairs, handles) and calls the
// module that does the work.
#include "bridge_generated/bodies_host.h"

#include <exception>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "api/debug_text.h"
#include "api/hid/hid_api.h"
#include "api/log.h"
#include "bridge_generated/bodies.h"
#include "bridge_generated/host.h"
#include "bridge_generated/subscriptions.h"

namespace quillon::bridge {
namespace {

// Identifies a connection subscription by host and application object together, so one object
// subscribed on two hosts has two different keys. The host pointer serves as an identity: it is
// compared, not followed, and owns nothing.
struct ConnectionKey {
  const HidHost* host;
  QuillonHostObject object;
  friend bool operator==(const ConnectionKey&, const ConnectionKey&) = default;
};

// Adds the device to the key, so one callback object listening to two devices has two separate
// registrations.
struct ReportKey {
  const HidHost* host;
  DeviceId device;
  // Address of the shared callback object, used only for comparison. The registered listener holds
  // a reference to that object, so its address cannot be reused by another object while the
  // registration lasts.
  const void* object;
  friend bool operator==(const ReportKey&, const ReportKey&) = default;
};

// Never destroyed: listeners may run at exit.
Subscriptions<ConnectionKey, ConnectionListener>& connection_registry() {
  // A function static is initialised once, on first use, even when several threads get here
  // together.
  static auto* r = new Subscriptions<ConnectionKey, ConnectionListener>();
  return *r;
}
// Lives until the process ends, like the connection registry.
Subscriptions<ReportKey, ReportListener>& report_registry() {
  static auto* r = new Subscriptions<ReportKey, ReportListener>();
  return *r;
}

}  // namespace

// The closure owns a share of the callback, so the callback object lives as long as the last copy
// of the listener pointer, whoever holds it.
ConnectionListener connection_listener(std::shared_ptr<const SafeCallback2u128bool> callback) {
  return std::make_shared<const std::function<void(DeviceId, bool)>>(
      [callback = std::move(callback)](DeviceId id, bool connected) {
        // The answer's flag means nothing here; a failure reaches the HID layer, which
        // prints it and goes on with the next listener.
        (void)callback->call(id, connected);
      });
}

// Captures the shared object itself rather than a copy of its callback, so the listener calls the
// same object whose address serves as the registration's key. Each report arrives by value and can
// therefore be moved on.
ReportListener report_listener(std::shared_ptr<SharedObject<SafeCallback2u128Vecu8>> callback) {
  return std::make_shared<const std::function<void(DeviceId, std::vector<uint8_t>)>>(
      [callback = std::move(callback)](DeviceId id, std::vector<uint8_t> report) {
        (void)callback->value.call(id, std::move(report));
      });
}

InputEventCallback input_event_callback(std::shared_ptr<const SafeCallbackInputEvent> callback) {
  return [callback = std::move(callback)](const InputEvent& event) {
    // No exception leaves this callable: a failed call is printed and the recorder can go on with
    // the next event. The connection and report listeners, in contrast, let failures pass to their
    // caller.
    try {
      (void)callback->call(event);
    } catch (const std::exception& e) {
      print_line("Input event callback failed: " + printable_text(e.what()));
    } catch (...) {
      // Catches what is thrown without deriving from std::exception, which has no text to print.
      print_line("Input event callback failed: unknown exception");
    }
  };
}

// Takes the recorder as a parameter; the bridge's start_input_record supplies the default one.
bool start_input_record_on(InputRecorder& recorder, SafeCallbackInputEvent callback) {
  return input_recorder::start_input_record(
      input_event_callback(std::make_shared<const SafeCallbackInputEvent>(std::move(callback))),
      recorder);
}

Result<Unit, HidError> subscribe_connections(HidHost& host, SafeCallback2u128bool callback) {
  // The key has to be built before `callback` is moved from on the next statement, since it reads
  // the callable inside it.
  const ConnectionKey key{&host, application_object(callback.callable())};
  ConnectionListener listener =
      connection_listener(std::make_shared<const SafeCallback2u128bool>(std::move(callback)));
  // Registered before the layer is asked, so an unsubscribe that comes as soon as the layer
  // accepts the listener already finds it here.
  connection_registry().add(key, listener);
  auto subscribed = hid_api::sub_connection_changed(listener, host);
  // Undone by listener rather than by key, which aims at this entry and not at another
  // subscription of the same application object.
  if (!subscribed.ok()) connection_registry().drop(listener);
  return subscribed;
}

// The callback given here is usually a different object from the subscribed one, so the two are
// matched by the application object they wrap. If A was subscribed and B is passed now, both
// around object X, both give the key {host, X} and the listener made for A is removed.
Result<Unit, HidError> unsubscribe_connections(HidHost& host, SafeCallback2u128bool callback) {
  ConnectionListener listener =
      connection_registry().take(ConnectionKey{&host, application_object(callback.callable())});
  // A callable that never subscribed has nothing to remove.
  if (!listener) return Unit{};
  // The subscribed callback object goes with its listener; `callback`, which only named
  // the application object, goes at the end of the call.
  return hid_api::unsub_connection_changed(std::move(listener), host);
}

// Counts the entries of one host and ignores which application object each belongs to.
size_t connection_subscriptions(const HidHost& host) {
  return connection_registry().count_if([&](const ConnectionKey& k) { return k.host == &host; });
}

Result<Unit, HidError> add_report_listener(
    HidHost& host, DeviceId device, std::shared_ptr<SharedObject<SafeCallback2u128Vecu8>> callback) {
  // Reads the address before `callback` is moved into the listener; afterwards the pointer would
  // be null and the key would match no later removal.
  const ReportKey key{&host, device, callback.get()};
  ReportListener listener = report_listener(std::move(callback));
  report_registry().add(key, listener);
  auto added = HidDevice{device}.add_report_listener(listener, host);
  // A listener the layer refused must not stay registered, or it would keep its callback object
  // alive and be counted.
  if (!added.ok()) report_registry().drop(listener);
  return added;
}

// Looks up the callback by the address of its shared object, so the caller must pass the same
// object it added. Another object around the same application function is not found, and the call
// then succeeds without removing anything.
Result<Unit, HidError> remove_report_listener(
    HidHost& host, DeviceId device,
    const std::shared_ptr<SharedObject<SafeCallback2u128Vecu8>>& callback) {
  const ReportKey key{&host, device, callback.get()};
  ReportListener listener = report_registry().take(key);
  if (!listener) return Unit{};
  // The layer gets the very listener pointer it was given on adding; a newly built one would be a
  // different object.
  auto removed = HidDevice{device}.remove_report_listener(listener, host);
  // Still registered with the layer: keep it, so that a later removal can find it. Otherwise
  // the library's reference to the object goes with `listener`.
  if (!removed.ok()) report_registry().add(key, std::move(listener));
  return removed;
}

// Counts registrations, not callback objects: one object listening to two devices of this host
// counts as 2.
size_t report_listener_registrations(const HidHost& host) {
  return report_registry().count_if([&](const ReportKey& k) { return k.host == &host; });
}

namespace body {

namespace log {
// Nothing to switch on: this build's panic messages carry no captured trace.
void init_app() {}
}  // namespace log

namespace input_recorder {
// The leading `::quillon::` matters, because a bare `input_recorder::init_app` would name this
// body itself.
void init_app() { ::quillon::input_recorder::init_app(); }
bool start_input_record(SafeCallbackInputEvent callback) {
  return start_input_record_on(default_input_recorder(), std::move(callback));
}
}  // namespace input_recorder

namespace hid_api {

void init_app() { ::quillon::hid_api::init_app(); }

bool is_supported() { return ::quillon::hid_api::is_supported(); }

Result<std::vector<DeviceId>, HidError> get_device_list() {
  auto list = ::quillon::hid_api::get_device_list();
  // The layer's error is turned into a HidError here, as that is the error type the bridge
  // function declares.
  if (!list.ok()) return Err{HidError(list.error())};
  // Calling value() on the moved Result lets the list be moved out instead of copied.
  return std::move(list).value();
}

Result<std::vector<DeviceId>, HidError> request_device(
    std::vector<std::pair<uint16_t, std::optional<uint16_t>>> filters) {
  std::vector<VidPidFilter> converted;
  converted.reserve(filters.size());
  // An absent product stays absent in the filter and does not become 0: (1, absent) gives
  // VidPidFilter{1, absent}.
  for (const auto& [vendor, product] : filters) converted.push_back(VidPidFilter{vendor, product});
  auto devices = ::quillon::hid_api::request_device(std::move(converted));
  if (!devices.ok()) return Err{HidError(devices.error())};
  return std::move(devices).value();
}

// Uses the same process-wide host as unsub_connection_changed. The host is part of the key, so a
// subscription made on another host would not be found by it.
Result<Unit, HidError> sub_connection_changed(SafeCallback2u128bool callback) {
  return subscribe_connections(hid_host(), std::move(callback));
}

Result<Unit, HidError> unsub_connection_changed(SafeCallback2u128bool callback) {
  return unsubscribe_connections(hid_host(), std::move(callback));
}

Result<Unit, HidError> hid_device_add_report_listener(
    DeviceId device, const Borrowed<SafeCallback2u128Vecu8, false>& callback) {
  // shared() yields the pointer whose address becomes the key, and the listener then keeps its own
  // reference after this borrow ends.
  return add_report_listener(hid_host(), device, callback.shared());
}

Result<Unit, HidError> hid_device_remove_report_listener(
    DeviceId device, const Borrowed<SafeCallback2u128Vecu8, false>& callback) {
  return remove_report_listener(hid_host(), device, callback.shared());
}

Result<Unit, HidError> hid_device_send_report(DeviceId device, std::vector<uint8_t> bytes) {
  return ::quillon::hid_api::hid_device_send_report(HidDevice{device}, std::move(bytes));
}

Result<Unit, HidError> hid_device_send_report_slice(DeviceId device, std::vector<uint8_t> bytes) {
  // The span only views `bytes`, which belongs to this function and stays alive until the call
  // returns.
  return ::quillon::hid_api::hid_device_send_report_slice(HidDevice{device},
                                                         std::span<const uint8_t>(bytes));
}

uint64_t hid_device_send_firmware(DeviceId device, std::vector<uint8_t> firmware, uint8_t p1,
                                  uint8_t p2, uint8_t p3, uint8_t p4, uint8_t p5, uint8_t p6,
                                  SafeCallbackf64 progress) {
  // Held through a shared pointer so that the progress lambda can be copied while its copies still
  // call one callback object.
  auto held = std::make_shared<const SafeCallbackf64>(std::move(progress));
  return ::quillon::hid_api::hid_device_send_firmware(
      HidDevice{device}, std::move(firmware), p1, p2, p3, p4, p5, p6,
      [held](double share) { (void)held->call(share); });
}

}  // namespace hid_api

namespace ReportDecoder {

// Copies of the handle share one decoder through its pointer, so what one copy decodes or resizes
// is seen through the others.
ReportDecoderHandle new_(DeviceId device, BroadCastHandler handler) {
  return ReportDecoderHandle{
      std::make_shared<::quillon::ReportDecoder>(device, std::move(handler.handler))};
}

// Replaces whatever `buffer` held before instead of appending to it.
void get_screen_buffer(const ReportDecoderHandle& self, Vecu8& buffer) {
  buffer.bytes = self.decoder->screen_buffer();
}

Result<Unit, CodecError> join(ReportDecoderHandle& self, Vecu8& report) {
  return self.decoder->decode_report(report.bytes);
}

void resize_screen_buffer(ReportDecoderHandle& self, uint64_t length) {
  // A size beyond what the keyboard's data may grow the buffer to would only exhaust memory.
  const uint64_t largest = ReassemblyLimits{}.max_screen_buffer_bytes;
  // The limit itself is allowed: `largest` bytes pass and `largest` + 1 throws. The check comes
  // before the decoder is touched, so a refused size leaves its buffer as it was.
  if (length > largest) {
    throw Panic("resize_screen_buffer: " + std::to_string(length) +
                " bytes is more than the screen buffer's largest size of " +
                std::to_string(largest));
  }
  self.decoder->resize_screen_buffer(length);
}

}  // namespace ReportDecoder

}  // namespace body
}  // namespace quillon::bridge
