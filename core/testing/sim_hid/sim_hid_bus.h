// The simulated HID bus: a HID backend with keyboards that tests plug in and out.
//
// A test builds a bus, hands bus->backend() to a HidHost, and plugs keyboards: each has a
// serial number, vendor and product id, and interfaces with report descriptors. Every
// interface keeps a queue of input reports for its readers and a record of the latest reports
// written to it, and has fault knobs (failing or stalled writes, failing reads, opens or
// descriptor reads). The bus has knobs of its own (the library fails to start).
//
// A protocol peer (the simulated keyboard) attaches to one interface:
//
//   auto iface = bus->interface(keyboard, 0);
//   iface->set_peer([iface](std::span<const uint8_t> written) {
//     iface->push_input(answer_to(written));
//   });
//
// The peer is called once for every report written to the interface, after the report was
// recorded, on the thread that wrote it (the HID layer's writer thread of that interface) and
// with no lock of the bus held, so it may push input reports at once. Written reports arrive
// as the HID layer sent them: report id first, padded to the declared report size.
//
// Reads block like hidraw's: a read waits for the next input report up to its time-out and
// wakes as soon as one is pushed; a read and a write on one interface run at the same time.
// The read time-outs run on the steady clock, or on a manual clock that only the test moves
// (use_manual_clock, advance_clock), so a test can tell a read woken by input from one that
// timed out without measuring time.
//
// Unplugging a keyboard makes every read and write on its open interfaces fail (stalled
// writes end failing) and hides it from enumeration; an unplugged keyboard cannot come back,
// plug a new one with the same serial number instead.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "api/hid/hid_backend.h"
#include "testing/counted_ring.h"

namespace quillon::sim {

// Report ids of the keyboard's protocol and of its bootloader.
inline constexpr uint8_t kReportIdSmall = 0x21;   // 64-byte reports
inline constexpr uint8_t kReportIdLarge = 0x22;   // 1024-byte reports
inline constexpr uint8_t kReportIdBootloader = 2; // 64-byte reports

// One vendor-defined report: its id and the data bytes (without the id byte) of its input,
// output and feature forms; 0 leaves that form out.
struct VendorReport {
  uint8_t id = 0;
  size_t input_bytes = 0;
  size_t output_bytes = 0;
  size_t feature_bytes = 0;
};

// A vendor-defined interface (usage page 0xFF60) declaring these reports.
std::vector<uint8_t> vendor_descriptor(const std::vector<VendorReport>& reports);
// The keyboard's configuration interface: input and output reports 0x21 (64 bytes with the
// id) and/or 0x22 (1024 bytes).
std::vector<uint8_t> keyboard_descriptor(bool small_reports = true, bool large_reports = true);
// The bootloader's interface: input and output report 2 only (64 bytes).
std::vector<uint8_t> bootloader_descriptor();
// A plain boot keyboard without report ids, as every keyboard also has (not usable by the
// configuration protocol).
std::vector<uint8_t> boot_keyboard_descriptor();

enum class WriteFault {
  None,   // writes succeed
  Fail,   // writes fail at once
  Stall,  // writes block until release_stalled_writes (then succeed) or unplug (then fail)
};

struct InterfaceConfig {
  std::vector<uint8_t> report_descriptor = keyboard_descriptor();
  uint16_t usage_page = 0xFF60;
  uint16_t usage = 0x61;
  int interface_number = 1;
  std::optional<std::string> path;  // default: a new path of the bus
};

struct KeyboardConfig {
  std::optional<std::string> serial_number = "SIM-0001";  // nullopt: the keyboard has none
  uint16_t vendor_id = 0x3710;
  uint16_t product_id = 0x2404;
  std::string manufacturer = "Sim";
  std::string product = "Sim Keyboard";  // empty: no product string
  uint16_t release_number = 0x0100;
  std::vector<InterfaceConfig> interfaces = {InterfaceConfig{}};
};

class SimInterface : public std::enable_shared_from_this<SimInterface> {
 public:
  SimInterface(std::string path, InterfaceConfig config, std::shared_ptr<const KeyboardConfig> keyboard);

  const std::string& path() const { return path_; }
  const InterfaceConfig& config() const { return config_; }
  const KeyboardConfig& keyboard() const { return *keyboard_; }

  // Input reports (report id first) for the interface's readers, in order.
  void push_input(std::vector<uint8_t> report);
  size_t pending_input() const;
  // Input reports pushed so far.
  size_t input_count() const;

  void set_peer(std::function<void(std::span<const uint8_t> written_report)> peer);

  // Transfer time of one report in each direction: a write reaches the peer that much after
  // it was made (or after the previous write arrived), and each input report becomes
  // readable that long after the previous one, or after it was pushed (by a peer: after the
  // write it answers arrived). A read that finds the next report still in transfer waits for
  // it. These waits end on time, not at a late wake-up of the thread.
  void set_latency(std::chrono::microseconds per_report);

  // Answers in step: a write returns only once the readers took every input report pushed
  // until the peer was done with it (the peer's answers to it) and the reader that took the
  // last of them came back for the next one, so the host has handled the answers before its
  // writer hears that the report went out (as can happen on a real bus when the reply comes
  // at once). A test that waits for time-outs with a short reply wait turns it on, so that
  // the answered requests between the time-outs do not depend on how soon the machine runs
  // the reader. The wait also ends when the interface is unplugged or a handle closes.
  void set_answers_in_step(bool in_step);

  // Read time-outs from now on expire only when advance_clock moves the clock past them.
  void use_manual_clock();
  void advance_clock(std::chrono::milliseconds by);
  // Reads waiting for input now; reads that ended without a report (timed out or woken).
  size_t waiting_reads() const;
  bool wait_for_waiting_reads(size_t count, std::chrono::milliseconds timeout) const;
  size_t empty_reads() const;

  // The reports written successfully, in order: the latest kWriteRecordCapacity of them (a
  // report 0x22 is 1 kB; a long run keeps only those). Report numbers and the count are of
  // every report written, held or dropped, so report number `write_count()` is the next one.
  static constexpr size_t kWriteRecordCapacity = 1024;
  std::vector<std::vector<uint8_t>> written_reports() const;
  // The held reports from report number `from` on.
  std::vector<std::vector<uint8_t>> written_reports_since(size_t from) const;
  size_t write_count() const;
  bool wait_for_writes(size_t count, std::chrono::milliseconds timeout) const;

  void set_write_fault(WriteFault fault);
  void release_stalled_writes();
  size_t stalled_writes() const;
  bool wait_for_stalled_writes(size_t count, std::chrono::milliseconds timeout) const;

  void set_read_fault(bool fail);
  void set_open_fault(bool fail);
  void set_descriptor_fault(bool fail);

  size_t open_count() const;  // opens so far
  size_t open_now() const;    // handles open now

  bool unplugged() const;

  // Used by the backend.
  void unplug();
  Result<std::unique_ptr<HidOpenDevice>, std::string> open();
  // The next input report, waiting up to `timeout` (0: none waits); 0 bytes when none came
  // or interrupt_reads ended the wait (that read's, or the next one's).
  Result<size_t, std::string> read(std::span<uint8_t> buffer, std::chrono::milliseconds timeout);
  void interrupt_reads();
  Result<size_t, std::string> write(std::span<const uint8_t> report);
  Result<size_t, std::string> report_descriptor(std::span<uint8_t> buffer) const;
  void closed();

 private:
  const std::string path_;
  const InterfaceConfig config_;
  const std::shared_ptr<const KeyboardConfig> keyboard_;

  mutable std::mutex mutex_;
  // Readers wait on input_changed_ alone (input, unplug, interrupts, the manual clock), as a
  // hidraw read is woken by input and not by a write; changed_ serves the tests' waits and
  // stalled writes.
  mutable std::condition_variable input_changed_;
  mutable std::condition_variable changed_;
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::vector<uint8_t>>> input_;
  std::chrono::microseconds latency_{0};
  size_t pushed_ = 0;
  std::chrono::steady_clock::time_point last_ready_{};
  std::chrono::steady_clock::time_point last_arrival_{};
  bool manual_clock_ = false;
  std::chrono::milliseconds manual_now_{0};
  size_t waiting_reads_ = 0;
  size_t empty_reads_ = 0;
  std::atomic<bool> in_step_{false};
  size_t taken_ = 0;            // input reports handed to readers
  std::thread::id last_taker_;  // the reader that took the latest of them
  bool taker_back_ = true;      // ... and came back for the next one since
  bool interrupt_pending_ = false;  // ends the read that waits now, or else the next one
  CountedRing<std::vector<uint8_t>> written_{kWriteRecordCapacity};
  std::function<void(std::span<const uint8_t>)> peer_;
  WriteFault write_fault_ = WriteFault::None;
  uint64_t release_generation_ = 0;
  size_t stalled_ = 0;
  bool read_fault_ = false;
  bool open_fault_ = false;
  bool descriptor_fault_ = false;
  bool unplugged_ = false;
  size_t open_count_ = 0;
  size_t open_now_ = 0;
};

class SimHidBus : public std::enable_shared_from_this<SimHidBus> {
 public:
  static std::shared_ptr<SimHidBus> create();

  // The backend over this bus, for a HidHost.
  std::shared_ptr<HidBackend> backend();

  // Plugs a keyboard in; answers its number on this bus.
  size_t plug(KeyboardConfig config);
  void unplug(size_t keyboard);
  // A further interface of a plugged keyboard (it appears at the next enumeration).
  std::shared_ptr<SimInterface> add_interface(size_t keyboard, InterfaceConfig config);
  std::shared_ptr<SimInterface> interface(size_t keyboard, size_t index) const;
  std::vector<std::shared_ptr<SimInterface>> interfaces(size_t keyboard) const;

  // set_answers_in_step on every interface, also on those plugged or added later (a keyboard
  // that restarts comes back on new interfaces).
  void set_answers_in_step(bool in_step);

  // The library fails to start.
  void set_init_fault(bool fail);
  int library_users() const;  // inits not yet matched by an exit
  size_t enumerations() const;

  // Used by the backend.
  Result<Unit, std::string> init();
  void exit();
  std::vector<HidInterfaceRecord> enumerate(uint16_t vendor_id, uint16_t product_id);
  Result<std::unique_ptr<HidOpenDevice>, std::string> open_path(const std::string& path);

 private:
  SimHidBus() = default;
  struct Keyboard {
    std::shared_ptr<KeyboardConfig> config;
    std::vector<std::shared_ptr<SimInterface>> interfaces;
    bool plugged = true;
  };
  std::string new_path();

  mutable std::mutex mutex_;
  std::vector<Keyboard> keyboards_;
  size_t next_path_ = 0;
  bool init_fault_ = false;
  bool in_step_ = false;
  int users_ = 0;
  size_t enumerations_ = 0;
};

}  // namespace quillon::sim
