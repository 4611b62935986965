// The transport under the HID layer: one interface, two implementations chosen when the HID
// layer is built (hidapi over the OS, in the product; the simulated HID bus, in the tests).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "api/result.h"

namespace quillon {

// One enumerated HID interface.
struct HidInterfaceRecord {
  std::optional<std::string> path;           // absent when the OS path is not valid text
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
  std::optional<std::string> serial_number;  // absent when missing or not valid text
  uint16_t release_number = 0;
  std::optional<std::string> manufacturer;
  std::optional<std::string> product;
  uint16_t usage_page = 0;
  uint16_t usage = 0;
  int interface_number = -1;
  int bus_type = 0;
};

struct HidDeviceIdentity {
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
};

// One open HID interface. Every failure carries the library's error text.
//
// Threads: read_within (and interrupt_read) may run on one thread while another makes any
// other call, so a write never waits for a read; the HID layer makes the other calls under
// the interface's lock, and only the interface's reader reads.
class HidOpenDevice {
 public:
  virtual ~HidOpenDevice() = default;

  virtual Result<Unit, std::string> set_nonblocking(bool nonblocking) = 0;
  // The next input report into `buffer`, report id first: waits until one arrives, at most
  // `timeout`, and answers its length, or 0 when none came in time.
  virtual Result<size_t, std::string> read_within(std::span<uint8_t> buffer,
                                                  std::chrono::milliseconds timeout) = 0;
  // Ends the read_within that waits now, or else the next one, as if its time were up (it
  // answers 0). Where the library cannot do that, the read ends at its time-out.
  virtual void interrupt_read() {}
  // One output report, report id first. Blocks until the OS took it; answers the count.
  virtual Result<size_t, std::string> write(std::span<const uint8_t> report) = 0;
  // The interface's report descriptor into `buffer`: its length.
  virtual Result<size_t, std::string> report_descriptor(std::span<uint8_t> buffer) = 0;
  virtual Result<HidDeviceIdentity, std::string> identity() = 0;
  // The USB product string; absent when the device has none.
  virtual Result<std::optional<std::string>, std::string> product_string() = 0;
};

// The HID library: started and stopped by the HID library handle, enumerates and opens
// interfaces. Thread-safe.
class HidBackend {
 public:
  virtual ~HidBackend() = default;

  // Starts the library; every successful init is matched by one exit.
  virtual Result<Unit, std::string> init() = 0;
  virtual void exit() = 0;
  // The interfaces of that vendor and product; 0 matches every vendor or every product.
  virtual Result<std::vector<HidInterfaceRecord>, std::string> enumerate(uint16_t vendor_id,
                                                                        uint16_t product_id) = 0;
  virtual Result<std::unique_ptr<HidOpenDevice>, std::string> open_path(
      const std::string& path) = 0;
};

// The sysfs file that holds the report descriptor of a hidraw node: for "/dev/hidrawN" (N of
// one to six digits) "/sys/class/hidraw/hidrawN/device/report_descriptor"; absent for every
// other path, so nothing the OS lists can steer the read elsewhere.
std::optional<std::string> hidraw_descriptor_file(const std::string& device_path);

// The product's backend: hidapi over Linux hidraw. One object for the whole process.
std::shared_ptr<HidBackend> hidapi_backend();

}  // namespace quillon
