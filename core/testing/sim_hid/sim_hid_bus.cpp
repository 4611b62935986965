/*
 * Simulates HID keyboards in memory behind the HidBackend and HidOpenDevice interfaces. A
 * SimHidBus holds the plugged keyboards; its backend lists their interfaces and opens them by
 * path, and each open handle forwards to a shared SimInterface. Reports pushed into an interface
 * queue up for read, while write records a report and passes it to the peer function, which may
 * push answers. One mutex guards an interface's state, with input_changed_ waking readers and
 * changed_ waking those who wait for writes, stalls or readers. The bus has a mutex of its own and
 * lets go of it before calls that take an interface's mutex.
 */
#include "testing/sim_hid/sim_hid_bus.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <optional>
#include <utility>

namespace quillon::sim {
namespace {

using Clock = std::chrono::steady_clock;

// The transfer times are the benchmarks' floor, so waits for them end on time: a thread's
// sleep overshoots by its timer slack and more, which would add to every report. The last
// stretch is waited out by yielding.
constexpr auto kSpinStretch = std::chrono::microseconds(200);

// For a deadline 1000 µs away the thread sleeps for about 800 µs and yields through the remaining
// 200. A deadline in the past returns at once.
void sleep_precisely_until(Clock::time_point deadline) {
  if (Clock::now() + kSpinStretch < deadline) std::this_thread::sleep_until(deadline - kSpinStretch);
  while (Clock::now() < deadline) std::this_thread::yield();
}

// The longest a write in step waits for the readers; it then returns all the same.
constexpr auto kInStepLimit = std::chrono::seconds(30);

// While a peer runs for a write, the time at which that write reached the keyboard: the
// answers it pushes leave from then, however late the writer's thread woke.
thread_local std::optional<Clock::time_point> peer_time;

// Uses the one-byte item where the count fits and otherwise two bytes, low byte first: 63 becomes
// 0x95 0x3F, and 1023 becomes 0x96 0xFF 0x03. Counts must not exceed 0xFFFF.
void append_count(std::vector<uint8_t>& d, size_t count) {
  if (count <= 0xFF) {
    d.insert(d.end(), {0x95, static_cast<uint8_t>(count)});
  } else {
    d.insert(d.end(), {0x96, static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>((count >> 8) & 0xFF)});
  }
}

// An open handle on an interface. It shares ownership, so the interface outlives the bus if need
// be. Each handle accounts for one successful open and its destructor reports one close, which is
// why it cannot be copied.
class SimOpenDevice final : public HidOpenDevice {
 public:
  explicit SimOpenDevice(std::shared_ptr<SimInterface> iface) : iface_(std::move(iface)) {}
  ~SimOpenDevice() override { iface_->closed(); }
  SimOpenDevice(const SimOpenDevice&) = delete;
  SimOpenDevice& operator=(const SimOpenDevice&) = delete;

  Result<Unit, std::string> set_nonblocking(bool nonblocking) override {
    if (iface_->unplugged()) return Err{std::string("sim: device disconnected")};
    (void)nonblocking;  // every read says how long it waits
    return Unit{};
  }
  Result<size_t, std::string> read_within(std::span<uint8_t> buffer,
                                          std::chrono::milliseconds timeout) override {
    return iface_->read(buffer, timeout);
  }
  void interrupt_read() override { iface_->interrupt_reads(); }
  Result<size_t, std::string> write(std::span<const uint8_t> report) override {
    return iface_->write(report);
  }
  Result<size_t, std::string> report_descriptor(std::span<uint8_t> buffer) override {
    return iface_->report_descriptor(buffer);
  }
  Result<HidDeviceIdentity, std::string> identity() override {
    if (iface_->unplugged()) return Err{std::string("sim: device disconnected")};
    return HidDeviceIdentity{iface_->keyboard().vendor_id, iface_->keyboard().product_id};
  }
  Result<std::optional<std::string>, std::string> product_string() override {
    if (iface_->unplugged()) return Err{std::string("sim: device disconnected")};
    const auto& product = iface_->keyboard().product;
    // A keyboard configured without a product name reports that it has no string, as opposed to an
    // empty one.
    if (product.empty()) return std::optional<std::string>{};
    return std::optional<std::string>{product};
  }

 private:
  std::shared_ptr<SimInterface> iface_;
};

// Forwards each call to the bus and keeps it alive for as long as a backend exists.
class SimBackend final : public HidBackend {
 public:
  explicit SimBackend(std::shared_ptr<SimHidBus> bus) : bus_(std::move(bus)) {}
  Result<Unit, std::string> init() override { return bus_->init(); }
  void exit() override { bus_->exit(); }
  Result<std::vector<HidInterfaceRecord>, std::string> enumerate(uint16_t vendor_id,
                                                                uint16_t product_id) override {
    return bus_->enumerate(vendor_id, product_id);
  }
  Result<std::unique_ptr<HidOpenDevice>, std::string> open_path(const std::string& path) override {
    return bus_->open_path(path);
  }

 private:
  std::shared_ptr<SimHidBus> bus_;
};

}  // namespace

// Wraps all reports in one collection. A direction whose size is 0 gets no item, so a report can
// exist for input alone, for example. The sizes count data bytes without the report ID.
std::vector<uint8_t> vendor_descriptor(const std::vector<VendorReport>& reports) {
  std::vector<uint8_t> d = {0x06, 0x60, 0xFF, 0x09, 0x61, 0xA1, 0x01};
  for (const auto& r : reports) {
    d.insert(d.end(), {0x85, r.id, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08});
    if (r.input_bytes) {
      d.insert(d.end(), {0x09, 0x62});
      append_count(d, r.input_bytes);
      d.insert(d.end(), {0x81, 0x02});
    }
    if (r.output_bytes) {
      d.insert(d.end(), {0x09, 0x63});
      append_count(d, r.output_bytes);
      d.insert(d.end(), {0x91, 0x02});
    }
    if (r.feature_bytes) {
      d.insert(d.end(), {0x09, 0x64});
      append_count(d, r.feature_bytes);
      d.insert(d.end(), {0xB1, 0x02});
    }
  }
  d.push_back(0xC0);
  return d;
}

std::vector<uint8_t> keyboard_descriptor(bool small_reports, bool large_reports) {
  std::vector<VendorReport> reports;
  // 63 data bytes and the report ID make 64 bytes; the large report makes 1024 in the same way.
  if (small_reports) reports.push_back({kReportIdSmall, 63, 63, 0});
  if (large_reports) reports.push_back({kReportIdLarge, 1023, 1023, 0});
  return vendor_descriptor(reports);
}

std::vector<uint8_t> bootloader_descriptor() {
  return vendor_descriptor({{kReportIdBootloader, 63, 63, 0}});
}

std::vector<uint8_t> boot_keyboard_descriptor() {
  return {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00,
          0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01,
          0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01,
          0x75, 0x03, 0x91, 0x01, 0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07,
          0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0};
}

// ----- SimInterface

SimInterface::SimInterface(std::string path, InterfaceConfig config,
                           std::shared_ptr<const KeyboardConfig> keyboard)
    : path_(std::move(path)), config_(std::move(config)), keyboard_(std::move(keyboard)) {}

// Queues a report with the time at which it becomes readable. Without latency that is now. With a
// latency of 1000 µs, two reports pushed together at time 0 become readable at 1000 and 2000,
// since each transfer starts when the one before it has ended.
void SimInterface::push_input(std::vector<uint8_t> report) {
  {
    std::lock_guard lock(mutex_);
    auto ready = Clock::now();
    if (latency_.count() > 0) {
      // If the write arrived at 500 µs but its thread woke at 560, the answer's transfer still
      // starts at 500. This applies to pushes made on the writer's own thread, because peer_time
      // is thread-local.
      if (peer_time) ready = std::min(ready, *peer_time);
      ready = std::max(ready, last_ready_) + latency_;
      last_ready_ = ready;
    }
    input_.emplace_back(ready, std::move(report));
    ++pushed_;
  }
  input_changed_.notify_all();
}

size_t SimInterface::input_count() const {
  std::lock_guard lock(mutex_);
  // Counts the reports ever pushed, including those already read; pending_input counts those still
  // queued.
  return pushed_;
}

void SimInterface::set_latency(std::chrono::microseconds per_report) {
  std::lock_guard lock(mutex_);
  // Reports already queued keep the times they were given.
  latency_ = per_report;
}

size_t SimInterface::pending_input() const {
  std::lock_guard lock(mutex_);
  return input_.size();
}

void SimInterface::set_peer(std::function<void(std::span<const uint8_t>)> peer) {
  std::lock_guard lock(mutex_);
  // A write that has already copied the old peer still calls that one.
  peer_ = std::move(peer);
}

std::vector<std::vector<uint8_t>> SimInterface::written_reports() const {
  std::lock_guard lock(mutex_);
  return written_.held();
}

std::vector<std::vector<uint8_t>> SimInterface::written_reports_since(size_t from) const {
  std::lock_guard lock(mutex_);
  return written_.since(from);
}

size_t SimInterface::write_count() const {
  std::lock_guard lock(mutex_);
  return written_.count();
}

bool SimInterface::wait_for_writes(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Returns true at once if the count has been reached already, and false if the timeout passes
  // first.
  return changed_.wait_for(lock, timeout, [&] { return written_.count() >= count; });
}

void SimInterface::set_write_fault(WriteFault fault) {
  std::lock_guard lock(mutex_);
  // Does not wake writes that are already stalled; they wait for release_stalled_writes or unplug.
  write_fault_ = fault;
}

void SimInterface::release_stalled_writes() {
  {
    std::lock_guard lock(mutex_);
    // Each stalled write remembers the generation it began in, so a release frees the writes
    // waiting now and leaves later ones to stall again.
    ++release_generation_;
  }
  changed_.notify_all();
}

size_t SimInterface::stalled_writes() const {
  std::lock_guard lock(mutex_);
  return stalled_;
}

bool SimInterface::wait_for_stalled_writes(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return stalled_ >= count; });
}

void SimInterface::set_read_fault(bool fail) {
  std::lock_guard lock(mutex_);
  read_fault_ = fail;
}

void SimInterface::set_open_fault(bool fail) {
  std::lock_guard lock(mutex_);
  open_fault_ = fail;
}

void SimInterface::set_descriptor_fault(bool fail) {
  std::lock_guard lock(mutex_);
  descriptor_fault_ = fail;
}

size_t SimInterface::open_count() const {
  std::lock_guard lock(mutex_);
  return open_count_;
}

size_t SimInterface::open_now() const {
  std::lock_guard lock(mutex_);
  return open_now_;
}

bool SimInterface::unplugged() const {
  std::lock_guard lock(mutex_);
  return unplugged_;
}

void SimInterface::unplug() {
  {
    std::lock_guard lock(mutex_);
    unplugged_ = true;
  }
  // Both groups are woken: readers, and writes that are stalled or waiting in step. Each then
  // finds unplugged_ set.
  input_changed_.notify_all();
  changed_.notify_all();
}

Result<std::unique_ptr<HidOpenDevice>, std::string> SimInterface::open() {
  {
    std::lock_guard lock(mutex_);
    if (unplugged_) return Err{std::string("sim: no such device")};
    if (open_fault_) return Err{std::string("sim: permission denied")};
    // open_count_ keeps growing with every successful open, while open_now_ falls again when a
    // handle closes.
    ++open_count_;
    ++open_now_;
  }
  return std::unique_ptr<HidOpenDevice>(std::make_unique<SimOpenDevice>(shared_from_this()));
}

void SimInterface::use_manual_clock() {
  std::lock_guard lock(mutex_);
  // From now on new reads measure their timeouts against manual_now_. The transfer times of
  // reports remain on the steady clock.
  manual_clock_ = true;
}

void SimInterface::advance_clock(std::chrono::milliseconds by) {
  {
    std::lock_guard lock(mutex_);
    // A read fixes its deadline when it starts: with a timeout of 100 ms begun at 0, the second of
    // two advances by 60 ms ends it.
    manual_now_ += by;
  }
  input_changed_.notify_all();
}

size_t SimInterface::waiting_reads() const {
  std::lock_guard lock(mutex_);
  return waiting_reads_;
}

bool SimInterface::wait_for_waiting_reads(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Lets a test make sure that a read has begun before it advances the manual clock. A read that
  // began later would count its timeout from the advanced time.
  return changed_.wait_for(lock, timeout, [&] { return waiting_reads_ >= count; });
}

size_t SimInterface::empty_reads() const {
  std::lock_guard lock(mutex_);
  return empty_reads_;
}

void SimInterface::interrupt_reads() {
  {
    std::lock_guard lock(mutex_);
    // The request stays pending until a read ends, so one made between two reads still cuts the
    // next one short.
    interrupt_pending_ = true;
  }
  input_changed_.notify_all();
}

// Waits for a report, an interrupt, the timeout or a failure, and returns the number of bytes
// copied, with 0 meaning no report. A report that is ready goes ahead of an interrupt or timeout,
// while an unplug or read fault goes ahead of reports still queued.
Result<size_t, std::string> SimInterface::read(std::span<uint8_t> buffer,
                                               std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!taker_back_ && std::this_thread::get_id() == last_taker_) {
    // The reader handled the report it took last: a write in step may return.
    taker_back_ = true;
  }
  const auto manual_deadline = manual_now_ + timeout;
  const auto deadline = Clock::now() + timeout;
  const auto timed_out = [&] {
    return manual_clock_ ? manual_now_ >= manual_deadline : Clock::now() >= deadline;
  };
  ++waiting_reads_;
  // Announces both the waiting read and the reader's return, which a write in step may be waiting
  // for.
  changed_.notify_all();
  for (;;) {
    if (unplugged_ || read_fault_) break;
    // A report in transfer becomes readable at its time, on the steady clock.
    if (!input_.empty() && Clock::now() >= input_.front().first) break;
    if (interrupt_pending_ || timed_out()) break;
    // On the manual clock no moment of real time ends the wait; advance_clock wakes the loop to
    // check again.
    auto until = manual_clock_ ? Clock::time_point::max() : deadline;
    // A report due after the deadline is left to the wait further down, and the read then ends
    // empty at its timeout.
    if (!input_.empty() && input_.front().first <= until) {
      // A report in transfer: it becomes readable at its time, not at a late wake-up.
      const auto ready = input_.front().first;
      if (Clock::now() + kSpinStretch < ready) {
        input_changed_.wait_until(lock, ready - kSpinStretch);
      } else {
        // The lock is dropped while yielding, so that pushes, interrupts and an unplug can get in
        // during the last stretch.
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
      }
      continue;
    }
    if (until == Clock::time_point::max()) {
      input_changed_.wait(lock);
    } else {
      input_changed_.wait_until(lock, until);
    }
  }
  --waiting_reads_;
  // Cleared however the read ended, so an interrupt does not carry over to the read after it.
  interrupt_pending_ = false;
  if (unplugged_) return Err{std::string("sim: device disconnected")};
  if (read_fault_) return Err{std::string("sim: read failed")};
  // Checked again because the loop may have ended by interrupt or timeout. A report that became
  // ready in the meantime is still delivered.
  if (input_.empty() || Clock::now() < input_.front().first) {
    ++empty_reads_;
    return size_t{0};
  }
  auto report = std::move(input_.front().second);
  input_.pop_front();
  ++taken_;
  // Remembers who took the report: that thread's next read is the sign that it has finished
  // handling it.
  last_taker_ = std::this_thread::get_id();
  taker_back_ = false;
  // A report longer than the buffer is cut to fit, and the remainder is lost.
  const size_t n = std::min(report.size(), buffer.size());
  std::copy_n(report.begin(), n, buffer.begin());
  return n;
}

// Passes through any fault, records the report, waits out the transfer, runs the peer and, in
// step, waits for the readers. A failed write is not recorded; a stalled one is recorded once it
// is released.
Result<size_t, std::string> SimInterface::write(std::span<const uint8_t> report) {
  std::function<void(std::span<const uint8_t>)> peer;
  std::optional<Clock::time_point> arrival;
  {
    std::unique_lock lock(mutex_);
    if (unplugged_) return Err{std::string("sim: device disconnected")};
    if (write_fault_ == WriteFault::Fail) return Err{std::string("sim: write failed")};
    if (write_fault_ == WriteFault::Stall) {
      const uint64_t generation = release_generation_;
      ++stalled_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return unplugged_ || release_generation_ != generation; });
      --stalled_;
      if (unplugged_) return Err{std::string("sim: device disconnected")};
    }
    written_.push({report.begin(), report.end()});
    // Copied so that it can run without the mutex: a peer answers through push_input, which locks
    // the same mutex.
    peer = peer_;
    if (latency_.count() > 0) {
      // Reports go out one after another, each taking the transfer time.
      arrival = std::max(Clock::now(), last_arrival_) + latency_;
      last_arrival_ = *arrival;
    }
  }
  // Those waiting for writes learn of the report here, before its transfer time has passed.
  changed_.notify_all();
  if (arrival) sleep_precisely_until(*arrival);
  if (peer) {
    // Empty when there is no latency; push_input then goes by the current time.
    peer_time = arrival;
    peer(report);
    peer_time.reset();
  }
  if (in_step_.load(std::memory_order_acquire)) {
    std::unique_lock lock(mutex_);
    // Includes the answers the peer has just pushed. If 5 reports were pushed before and the peer
    // adds 2, the write waits until 7 have been taken and the last taker has come back to read.
    // The reader must be a different thread from the writer, which cannot come back while it waits
    // here.
    const size_t answers = pushed_;
    const size_t handles = open_now_;
    // A reader whose handle closed does not come back.
    (void)changed_.wait_for(lock, kInStepLimit, [&] {
      return unplugged_ || open_now_ < handles || (taken_ >= answers && taker_back_);
    });
  }
  return report.size();
}

void SimInterface::set_answers_in_step(bool in_step) {
  // An atomic flag that needs no lock, so plug and add_interface can set it while holding the
  // bus's mutex.
  in_step_.store(in_step, std::memory_order_release);
}

Result<size_t, std::string> SimInterface::report_descriptor(std::span<uint8_t> buffer) const {
  std::lock_guard lock(mutex_);
  if (unplugged_) return Err{std::string("sim: device disconnected")};
  if (descriptor_fault_) return Err{std::string("sim: no report descriptor")};
  const auto& d = config_.report_descriptor;
  // Copies as much as the buffer holds and returns that number, not the descriptor's full length.
  const size_t n = std::min(d.size(), buffer.size());
  std::copy_n(d.begin(), n, buffer.begin());
  return n;
}

void SimInterface::closed() {
  {
    std::lock_guard lock(mutex_);
    if (open_now_ > 0) --open_now_;
  }
  // A write in step may be waiting for the reader behind this handle and has to see that it is
  // gone.
  changed_.notify_all();
}

// ----- SimHidBus

std::shared_ptr<SimHidBus> SimHidBus::create() { return std::shared_ptr<SimHidBus>(new SimHidBus()); }

std::shared_ptr<HidBackend> SimHidBus::backend() { return std::make_shared<SimBackend>(shared_from_this()); }

// The caller must hold the bus's mutex, which guards the counter. With next_path_ at 4 this
// returns "/sim/hidraw4" and leaves 5.
std::string SimHidBus::new_path() { return "/sim/hidraw" + std::to_string(next_path_++); }

size_t SimHidBus::plug(KeyboardConfig config) {
  std::lock_guard lock(mutex_);
  Keyboard k;
  k.config = std::make_shared<KeyboardConfig>(std::move(config));
  for (const auto& i : k.config->interfaces) {
    auto path = i.path ? *i.path : new_path();
    k.interfaces.push_back(std::make_shared<SimInterface>(std::move(path), i, k.config));
    if (in_step_) k.interfaces.back()->set_answers_in_step(true);
  }
  keyboards_.push_back(std::move(k));
  // The index stays valid for the life of the bus, since unplug marks a keyboard and leaves its
  // entry in place.
  return keyboards_.size() - 1;
}

void SimHidBus::set_answers_in_step(bool in_step) {
  std::vector<std::shared_ptr<SimInterface>> interfaces;
  {
    std::lock_guard lock(mutex_);
    // Kept for interfaces that are plugged or added later; the present ones are switched below.
    in_step_ = in_step;
    for (const auto& k : keyboards_) {
      interfaces.insert(interfaces.end(), k.interfaces.begin(), k.interfaces.end());
    }
  }
  for (auto& i : interfaces) i->set_answers_in_step(in_step);
}

void SimHidBus::unplug(size_t keyboard) {
  std::vector<std::shared_ptr<SimInterface>> interfaces;
  {
    std::lock_guard lock(mutex_);
    if (keyboard >= keyboards_.size()) return;
    // Marked first, so that enumerate and open_path stop finding the keyboard before its
    // interfaces begin to fail.
    keyboards_[keyboard].plugged = false;
    interfaces = keyboards_[keyboard].interfaces;
  }
  for (auto& i : interfaces) i->unplug();
}

std::shared_ptr<SimInterface> SimHidBus::add_interface(size_t keyboard, InterfaceConfig config) {
  std::lock_guard lock(mutex_);
  if (keyboard >= keyboards_.size()) return nullptr;
  auto& k = keyboards_[keyboard];
  // Taken before the config is moved into the interface.
  auto path = config.path ? *config.path : new_path();
  auto iface = std::make_shared<SimInterface>(std::move(path), std::move(config), k.config);
  if (in_step_) iface->set_answers_in_step(true);
  k.interfaces.push_back(iface);
  return iface;
}

std::shared_ptr<SimInterface> SimHidBus::interface(size_t keyboard, size_t index) const {
  std::lock_guard lock(mutex_);
  if (keyboard >= keyboards_.size() || index >= keyboards_[keyboard].interfaces.size()) return nullptr;
  return keyboards_[keyboard].interfaces[index];
}

std::vector<std::shared_ptr<SimInterface>> SimHidBus::interfaces(size_t keyboard) const {
  std::lock_guard lock(mutex_);
  if (keyboard >= keyboards_.size()) return {};
  return keyboards_[keyboard].interfaces;
}

void SimHidBus::set_init_fault(bool fail) {
  std::lock_guard lock(mutex_);
  init_fault_ = fail;
}

int SimHidBus::library_users() const {
  std::lock_guard lock(mutex_);
  return users_;
}

size_t SimHidBus::enumerations() const {
  std::lock_guard lock(mutex_);
  return enumerations_;
}

Result<Unit, std::string> SimHidBus::init() {
  std::lock_guard lock(mutex_);
  // A failed init adds no user, so it needs no matching exit.
  if (init_fault_) return Err{std::string("sim: HID library unavailable")};
  ++users_;
  return Unit{};
}

void SimHidBus::exit() {
  std::lock_guard lock(mutex_);
  // An exit without a matching init leaves the count at zero.
  if (users_ > 0) --users_;
}

// An ID of 0 matches any, separately for vendor and product: a vendor ID with product 0 lists all
// plugged keyboards of that vendor. Each call is counted, even when it finds nothing.
std::vector<HidInterfaceRecord> SimHidBus::enumerate(uint16_t vendor_id, uint16_t product_id) {
  std::lock_guard lock(mutex_);
  ++enumerations_;
  std::vector<HidInterfaceRecord> out;
  for (const auto& k : keyboards_) {
    if (!k.plugged) continue;
    if (vendor_id != 0 && k.config->vendor_id != vendor_id) continue;
    if (product_id != 0 && k.config->product_id != product_id) continue;
    for (const auto& i : k.interfaces) {
      HidInterfaceRecord r;
      r.path = i->path();
      r.vendor_id = k.config->vendor_id;
      r.product_id = k.config->product_id;
      r.serial_number = k.config->serial_number;
      r.release_number = k.config->release_number;
      r.manufacturer = k.config->manufacturer;
      // Left unset for an empty name, in line with what an open handle's product_string reports.
      if (!k.config->product.empty()) r.product = k.config->product;
      r.usage_page = i->config().usage_page;
      r.usage = i->config().usage;
      r.interface_number = i->config().interface_number;
      r.bus_type = 1;  // USB
      out.push_back(std::move(r));
    }
  }
  return out;
}

Result<std::unique_ptr<HidOpenDevice>, std::string> SimHidBus::open_path(const std::string& path) {
  std::shared_ptr<SimInterface> found;
  {
    std::lock_guard lock(mutex_);
    for (const auto& k : keyboards_) {
      if (!k.plugged) continue;
      for (const auto& i : k.interfaces) {
        // The search goes on after a match, so if plugged interfaces share a path the last one is
        // opened.
        if (i->path() == path) found = i;
      }
    }
  }
  if (!found) return Err{std::string("sim: no such device")};
  // Called without the bus's mutex. If the keyboard is unplugged in between, the interface itself
  // refuses the open.
  return found->open();
}

}  // namespace quillon::sim
