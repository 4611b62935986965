// What the bodies of the HID layer, the input recorder and the log hand to those modules in
// place of the application's callback objects, and the registrations that let a later call
// find a listener again.
//
// A callback object that a call takes over (connection listeners, the input-event callback)
// lives inside the callable made of it; a report listener is borrowed, and the callable keeps
// a reference to the shared object, so that it outlives the application's handle while it is
// registered.
//
// An error that the application answers to one call (or its messaging being shut down) is
// printed and the calling thread goes on: the HID layer prints what a connection or report
// listener throws and goes on with the next listener or report; the input-event callable
// prints its own failure, since the recorder would drop it silently.
#pragma once

#include <memory>

#include "api/hid/os_hid.h"
#include "api/input_recorder.h"
#include "bridge_generated/bridge_types.h"
#include "bridge_generated/handles.h"

namespace quillon::bridge {

ConnectionListener connection_listener(std::shared_ptr<const SafeCallback2u128bool> callback);
ReportListener report_listener(std::shared_ptr<SharedObject<SafeCallback2u128Vecu8>> callback);
InputEventCallback input_event_callback(std::shared_ptr<const SafeCallbackInputEvent> callback);

// start_input_record on a given recorder (the body uses the process's recorder).
bool start_input_record_on(InputRecorder& recorder, SafeCallbackInputEvent callback);

// The HID layer's connection subscriptions made through the bridge, by the application
// object of their callable: unsubscribing with a callback object over the same application
// object removes the listener that subscribing registered.
Result<Unit, HidError> subscribe_connections(HidHost& host, SafeCallback2u128bool callback);
Result<Unit, HidError> unsubscribe_connections(HidHost& host, SafeCallback2u128bool callback);
// Subscriptions registered through subscribe_connections on `host` (for tests).
size_t connection_subscriptions(const HidHost& host);

// The report listeners added through the bridge, by device and callback object; removing
// drops the library's reference to the object.
Result<Unit, HidError> add_report_listener(
    HidHost& host, DeviceId device, std::shared_ptr<SharedObject<SafeCallback2u128Vecu8>> callback);
Result<Unit, HidError> remove_report_listener(
    HidHost& host, DeviceId device, const std::shared_ptr<SharedObject<SafeCallback2u128Vecu8>>& callback);
// Report listeners registered through add_report_listener on `host` (for tests).
size_t report_listener_registrations(const HidHost& host);

}  // namespace quillon::bridge
