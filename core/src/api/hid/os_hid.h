// The HID layer's state and its operations: the HID library handle, the vendor/product
// filter, the device table with one id per keyboard, the device-list watcher, one report
// reader per usable interface, report writes checked against the report descriptor, and the
// connection and report listeners.
//
// All of it lives in a HidHost. The library uses one for the whole process (hid_host(), over
// hidapi, created at first use and never destroyed, so process exit never tears it down under
// running threads); tests build their own over the simulated HID bus with short timings.
//
// Threads. The watcher and every reader run on threads of their own (std::thread) with a
// stop flag; a reader waits for the next input report (at most read_timeout, so it sees its
// flags in time) and hands it on as soon as it arrives. The operations below are plain
// blocking functions that any thread (a worker of the call bridge's pool) may call. No registry or table lock is held while a listener runs:
// lists are copied, the lock released, then the listeners are called in turn, each awaited.
// A listener that throws is caught and logged, and the notification goes on.
//
// Connection news are serialised: a watcher pass, taking a keyboard out of the table, and
// every subscription take one re-entrant order lock, and the listeners run with that lock
// alone held (no lock of the HID library, the table or an interface), so a new subscriber
// hears of every keyboard exactly once, either in its first calls or by the notification of
// its arrival, and a listener may use the whole HID layer: look devices up, write, subscribe
// or unsubscribe, start the library or run a pass itself. While a listener runs it must not
// wait for another thread that does any of those connection changes.
//
// Locks, in the order they may nest: the connection order lock, the HID library handle (held
// by a pass while it enumerates and opens, never while listeners run), the device table, a
// keyboard's entry lock, an interface's I/O lock. The serial-number map and the table are
// never held together, and no look-up holds the table while it waits for an interface's I/O.
// A reader waits for input with no lock held.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/device_id.h"
#include "api/hid/hid_backend.h"
#include "api/hid/hid_error.h"
#include "api/hid/hid_report_descriptor.h"
#include "api/result.h"

namespace quillon {

struct HidTimings {
  std::chrono::milliseconds watcher_period{1000};   // pause between two watcher passes
  // The longest a reader's read waits for input before it looks at its stop flags again; a
  // report that arrives ends the wait at once.
  std::chrono::milliseconds read_timeout{100};
  std::chrono::milliseconds read_error_pause{500};  // a reader's pause before it stops
  std::chrono::milliseconds write_limit{1000};      // the default limit of a bounded write
};

// One entry of the vendor/product filter; no product id means every product of the vendor.
struct VidPidFilter {
  uint16_t vendor_id = 0;
  std::optional<uint16_t> product_id;
  friend bool operator==(const VidPidFilter&, const VidPidFilter&) = default;
};

inline constexpr uint16_t kKeyboardVendorId = 0x3710;
inline constexpr size_t kReadBufferSize = 1024;
// The kernel's largest report descriptor; a descriptor is read whole, never cut.
inline constexpr size_t kDescriptorBufferSize = 4096;

// Listeners are shared callables, identified by the object they point to. Each call blocks
// the notifying thread until the callable returns.
using ConnectionListener = std::shared_ptr<const std::function<void(DeviceId id, bool connected)>>;
using ReportListener =
    std::shared_ptr<const std::function<void(DeviceId id, std::vector<uint8_t> report)>>;

// Why a bounded write did not succeed.
struct WriteFailure {
  bool timed_out = false;  // the limit passed; whether the bytes went out is unknown
  HidError error;          // the writer's error; "Write timed out" for a time-out
};

class HidHost {
 public:
  explicit HidHost(std::shared_ptr<HidBackend> backend, HidTimings timings = {});
  // Stops the watcher and every reader and waits for them; keyboards are dropped without
  // notifications. Writer threads that are stuck in the OS end on their own later.
  ~HidHost();
  HidHost(const HidHost&) = delete;
  HidHost& operator=(const HidHost&) = delete;

  const HidTimings& timings() const;

  // The HID library handle (create_hidapi): starts the library, enumerates once and stores
  // the handle, replacing an earlier one. Prints "Failed to create HidApi: " and the
  // library's error and answers "Failed to create HidApi" when the library cannot start.
  Result<Unit, HidError> start_library();
  // False after the last start_library failed; true otherwise (also before the first).
  bool library_usable() const;

  // The device-list watcher: a pass every watcher_period on a thread of its own. A second
  // call while it runs does nothing.
  void start_watcher();
  // One watcher pass now, on the calling thread (serialised with the watcher's passes).
  Result<Unit, HidError> refresh_now();

  // VID_PID_LIST. set_filters replaces the whole list, from the next pass on; it refuses
  // vendor id 0, which would match every HID device of the machine.
  std::vector<VidPidFilter> filters() const;
  Result<Unit, HidError> set_filters(std::vector<VidPidFilter> filters);

  // The device table.
  bool device_available(DeviceId id) const;
  std::vector<DeviceId> list_device_ids() const;
  Result<uint16_t, HidError> device_vendor_id(DeviceId id);
  Result<uint16_t, HidError> device_product_id(DeviceId id);
  Result<std::optional<std::string>, HidError> device_product_name(DeviceId id);
  Result<HidReportDescriptor, HidError> device_collections(DeviceId id) const;
  Result<bool, HidError> device_has_report_id(DeviceId id, uint8_t report_id) const;
  // Takes the keyboard out of the table, stops its readers, forgets its serial number (a
  // replugged keyboard gets a new id) and tells the connection listeners (id, false).
  // False when the id is not in the table.
  Result<bool, HidError> remove_device(DeviceId id);

  // Writes one output report (report id in byte 0), zero-padded to the size the descriptor
  // declares, on the interface that declares that output report. A failed write removes the
  // keyboard. write_report waits for the OS however long it takes; write_report_within gives
  // up after `limit` (a write that has not started by then is never made).
  Result<Unit, HidError> write_report(DeviceId id, std::vector<uint8_t> bytes);
  Result<Unit, WriteFailure> write_report_within(DeviceId id, std::vector<uint8_t> bytes,
                                                 std::chrono::milliseconds limit);

  // Listeners.
  void notify_connection_listeners(DeviceId id, bool connected);
  void notify_report_listeners(DeviceId id, std::vector<uint8_t> report);
  // Calls the listener (id, true) for every keyboard in the table, then registers it.
  Result<Unit, HidError> sub_connection_changed(ConnectionListener listener);
  // Calls the listener (id, false) for every keyboard in the table, then takes its first
  // registration out (if any).
  Result<Unit, HidError> unsub_connection_changed(ConnectionListener listener);
  Result<Unit, HidError> add_report_listener(DeviceId id, ReportListener listener);
  Result<Unit, HidError> remove_report_listener(DeviceId id, ReportListener listener);

  // Readers that have not ended yet.
  size_t running_reader_count() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The process's HID layer, over hidapi: created at first use, never destroyed.
HidHost& hid_host();
// The backend hid_host() is made over: hidapi unless another was installed before its first
// use (the simulated build of the library installs the simulated bus while it loads).
void install_process_hid_backend(std::shared_ptr<HidBackend> backend);

}  // namespace quillon
