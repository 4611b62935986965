/*
 * Forwards HID calls to a HidHost and gives their failures a common form. HidDevice methods that
 * return a Result pass it through a helper that leaves a success alone and prints and wraps an
 * error. The module-level functions hand host errors back without printing them, except for
 * start-up, which prints its outcome, and the report senders, which go through HidDevice and so
 * print there.
 */
#include "api/hid/hid_api.h"

#include <utility>

#include "api/log.h"

namespace quillon {
namespace {

// Prints "NAME failed: HidError { ... }" and answers the error wrapped once in its rendering.
HidError failed(std::string_view name, const HidError& error) {
  // One rendering serves both the printed line and the returned error. The returned details are
  // therefore already in debug form, and calling debug_string() on them again would quote the text
  // a second time.
  const std::string rendering = error.debug_string();
  print_line(std::string(name) + " failed: " + rendering);
  return HidError(rendering);
}

// The host call has already run when this is entered, as its result is the argument. The template
// lets one helper serve every value type.
template <class T>
Result<T, HidError> reported(std::string_view name, Result<T, HidError> result) {
  if (result.ok()) return result;
  return Err{failed(name, result.error())};
}

}  // namespace

Result<uint16_t, HidError> HidDevice::vid(HidHost& host) const {
  return reported("vid", host.device_vendor_id(id));
}

Result<uint16_t, HidError> HidDevice::pid(HidHost& host) const {
  return reported("pid", host.device_product_id(id));
}

Result<std::optional<std::string>, HidError> HidDevice::get_product_name(HidHost& host) const {
  return reported("get_product_name", host.device_product_name(id));
}

Result<HidReportDescriptor, HidError> HidDevice::get_collections(HidHost& host) const {
  return reported("get_collections", host.device_collections(id));
}

bool HidDevice::has_report_id(uint8_t report_id, HidHost& host) const {
  auto has = host.device_has_report_id(id, report_id);
  // The caller cannot tell a failed look-up from a plain "no"; only the printed line shows the
  // difference.
  if (has.ok()) return has.value();
  (void)failed("has_report_id", has.error());
  return false;
}

bool HidDevice::available(HidHost& host) const { return host.device_available(id); }

Result<Unit, HidError> HidDevice::send_report(std::vector<uint8_t> bytes, HidHost& host) const {
  return reported("send_report", host.write_report(id, std::move(bytes)));
}

Result<Unit, WriteFailure> HidDevice::send_report_within(std::vector<uint8_t> bytes,
                                                         std::chrono::milliseconds limit,
                                                         HidHost& host) const {
  auto written = host.write_report_within(id, std::move(bytes), limit);
  // A time-out must leave here untouched, as the wrapping below would print it and clear
  // timed_out. Real failures are printed under the name send_report, the same as for the unlimited
  // write.
  if (written.ok() || written.error().timed_out) return written;
  return Err{WriteFailure{false, failed("send_report", written.error().error)}};
}

Result<Unit, HidError> HidDevice::add_report_listener(const ReportListener& listener,
                                                      HidHost& host) const {
  return reported("add_report_listener", host.add_report_listener(id, listener));
}

Result<Unit, HidError> HidDevice::remove_report_listener(const ReportListener& listener,
                                                         HidHost& host) const {
  return reported("remove_report_listener", host.remove_report_listener(id, listener));
}

namespace hid_api {

// A failed start is only printed, since nothing is returned; callers can ask is_supported
// afterwards.
void init_app(HidHost& host) {
  auto started = host.start_library();
  if (!started.ok()) {
    print_line("hid_api init failed: " + started.error().debug_string());
    return;
  }
  // Reached only once the library has started, so a failed start leaves no watcher running.
  host.start_watcher();
  print_line("hid_api init success");
}

bool is_supported(HidHost& host) { return host.library_usable(); }

Result<std::vector<DeviceId>, std::string> request_device(std::vector<VidPidFilter> filters,
                                                          HidHost& host) {
  auto set = host.set_filters(std::move(filters));
  // The error type here is plain text, so the debug rendering is returned directly and nothing is
  // printed.
  if (!set.ok()) return Err{set.error().debug_string()};
  return std::vector<DeviceId>{};
}

Result<std::vector<DeviceId>, std::string> get_device_list(HidHost& host) {
  return host.list_device_ids();
}

// Unlike the report listeners of HidDevice, these two subscriptions return the host's error as it
// is, neither printed nor wrapped.
Result<Unit, HidError> sub_connection_changed(ConnectionListener listener, HidHost& host) {
  return host.sub_connection_changed(std::move(listener));
}

Result<Unit, HidError> unsub_connection_changed(ConnectionListener listener, HidHost& host) {
  return host.unsub_connection_changed(std::move(listener));
}

Result<Unit, HidError> hid_device_send_report(const HidDevice& device, std::vector<uint8_t> bytes,
                                              HidHost& host) {
  return device.send_report(std::move(bytes), host);
}

Result<Unit, HidError> hid_device_send_report_slice(const HidDevice& device,
                                                    std::span<const uint8_t> bytes,
                                                    HidHost& host) {
  // send_report takes ownership of a vector, so the borrowed bytes are copied before the host is
  // called.
  return device.send_report(std::vector<uint8_t>(bytes.begin(), bytes.end()), host);
}

// The parameters are unnamed because none is used: the progress callback is never called, and the
// 0 is a constant, not a count of bytes sent.
uint64_t hid_device_send_firmware(const HidDevice&, std::vector<uint8_t>, uint8_t, uint8_t,
                                  uint8_t, uint8_t, uint8_t, uint8_t, std::function<void(double)>) {
  print_line(
      "Send firmware intended for quick firmware transfer on web. This is not supposed to be "
      "called on desktop");
  return 0;
}

}  // namespace hid_api
}  // namespace quillon
