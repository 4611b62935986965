// The HID module of the library interface: the functions that the application calls
// through the call bridge (start-up, the filter, connection subscriptions, raw reports for
// the firmware update) and the HidDevice methods that the device layer calls directly.
//
// Every function here is a plain blocking function: the call bridge's pool runs it on one of
// its workers. Each takes the HidHost to work on, the process's own (hid_host()) by default.
//
// Failure convention of the HidDevice methods: a method prints its name, " failed: " and the
// debug rendering of the underlying error, and answers a HidError whose text is that debug
// rendering (HidError { details: "Device not found" }); has_report_id answers false instead.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "api/device_id.h"
#include "api/hid/hid_error.h"
#include "api/hid/hid_report_descriptor.h"
#include "api/hid/os_hid.h"
#include "api/result.h"

namespace quillon {

// A keyboard by its device id; holds nothing else. An id that is not in the device table is
// a valid value on which every look-up fails.
struct HidDevice {
  DeviceId id;

  Result<uint16_t, HidError> vid(HidHost& host = hid_host()) const;
  Result<uint16_t, HidError> pid(HidHost& host = hid_host()) const;
  Result<std::optional<std::string>, HidError> get_product_name(HidHost& host = hid_host()) const;
  Result<HidReportDescriptor, HidError> get_collections(HidHost& host = hid_host()) const;
  // Whether an interface of the keyboard declares an output report with that id.
  bool has_report_id(uint8_t report_id, HidHost& host = hid_host()) const;
  // True while the keyboard is in the device table.
  bool available(HidHost& host = hid_host()) const;

  // Writes one report (report id first), waiting for the OS however long it takes.
  Result<Unit, HidError> send_report(std::vector<uint8_t> bytes, HidHost& host = hid_host()) const;
  // The same, giving up after `limit`: a time-out prints nothing and is told apart from a
  // failure (which printed "send_report failed: ").
  Result<Unit, WriteFailure> send_report_within(std::vector<uint8_t> bytes,
                                                std::chrono::milliseconds limit,
                                                HidHost& host = hid_host()) const;

  Result<Unit, HidError> add_report_listener(const ReportListener& listener,
                                             HidHost& host = hid_host()) const;
  Result<Unit, HidError> remove_report_listener(const ReportListener& listener,
                                                HidHost& host = hid_host()) const;

  friend bool operator==(const HidDevice&, const HidDevice&) = default;
};

namespace hid_api {

// Starts the HID library and the device-list watcher; prints "hid_api init success", or
// "hid_api init failed: " and the error. Never fails.
void init_app(HidHost& host = hid_host());
// False when the HID library could not be started.
bool is_supported(HidHost& host = hid_host());
// Replaces the vendor/product filter (from the watcher's next pass on) and answers an empty
// list; fails, changing nothing, for a filter with vendor id 0.
Result<std::vector<DeviceId>, std::string> request_device(std::vector<VidPidFilter> filters,
                                                          HidHost& host = hid_host());
// The ids of the keyboards in the device table.
Result<std::vector<DeviceId>, std::string> get_device_list(HidHost& host = hid_host());
Result<Unit, HidError> sub_connection_changed(ConnectionListener listener,
                                              HidHost& host = hid_host());
Result<Unit, HidError> unsub_connection_changed(ConnectionListener listener,
                                                HidHost& host = hid_host());

Result<Unit, HidError> hid_device_send_report(const HidDevice& device, std::vector<uint8_t> bytes,
                                              HidHost& host = hid_host());
// As hid_device_send_report, over a copy of borrowed bytes.
Result<Unit, HidError> hid_device_send_report_slice(const HidDevice& device,
                                                    std::span<const uint8_t> bytes,
                                                    HidHost& host = hid_host());
// Not used on the desktop: prints its notice and answers 0 without touching the device.
uint64_t hid_device_send_firmware(const HidDevice& device, std::vector<uint8_t> firmware,
                                  uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4, uint8_t p5,
                                  uint8_t p6, std::function<void(double)> progress);

}  // namespace hid_api
}  // namespace quillon
