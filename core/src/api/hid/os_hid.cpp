#include "api/hid/os_hid.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <utility>

#include "api/debug_text.h"
#include "api/log.h"
#include "api/spin_wait.h"

namespace quillon {
namespace {

using Clock = std::chrono::steady_clock;

constexpr bool is_protocol_report_id(uint8_t id) { return id == 2 || id == 0x21 || id == 0x22; }

std::string hex2(uint8_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[value >> 4], kDigits[value & 0xF]};
}

// "[ 2, 21]": upper-case hexadecimal, padded with blanks to two characters.
std::string report_id_list(const std::vector<uint8_t>& ids) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "[";
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i) out += ", ";
    const uint8_t id = ids[i];
    if (id < 0x10) {
      out += ' ';
      out += kDigits[id];
    } else {
      out += hex2(id);
    }
  }
  return out + "]";
}

std::string thread_identity() {
  std::ostringstream s;
  s << "ThreadId(" << std::this_thread::get_id() << ")";
  return s.str();
}

// Runs a listener; a listener that throws is logged and the caller goes on.
template <class F>
void call_guarded(std::string_view what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    print_line(std::string(what) + " failed: " + printable_text(e.what()));
  } catch (...) {
    print_line(std::string(what) + " failed: unknown exception");
  }
}

// ---------------------------------------------------------------------------------------
// The HID library handle: the started library and its list of enumerated interfaces.

class HidApi {
 public:
  static Result<std::unique_ptr<HidApi>, std::string> create(std::shared_ptr<HidBackend> backend) {
    auto started = backend->init();
    if (!started.ok()) return Err{started.error()};
    auto api = std::unique_ptr<HidApi>(new HidApi(std::move(backend)));
    auto all = api->backend_->enumerate(0, 0);
    if (!all.ok()) return Err{all.error()};
    api->records_ = std::move(all.value());
    return api;
  }
  ~HidApi() { backend_->exit(); }
  HidApi(const HidApi&) = delete;
  HidApi& operator=(const HidApi&) = delete;

  HidBackend& backend() { return *backend_; }
  const std::vector<HidInterfaceRecord>& records() const { return records_; }
  void reset_records() { records_.clear(); }
  // Errors of the library are ignored: a filter that lists nothing adds nothing.
  void add_records(uint16_t vendor_id, uint16_t product_id) {
    auto found = backend_->enumerate(vendor_id, product_id);
    if (!found.ok()) return;
    for (auto& r : found.value()) records_.push_back(std::move(r));
  }

 private:
  explicit HidApi(std::shared_ptr<HidBackend> backend) : backend_(std::move(backend)) {}
  std::shared_ptr<HidBackend> backend_;
  std::vector<HidInterfaceRecord> records_;
};

// ---------------------------------------------------------------------------------------
// InterfaceHandle: one open interface. Its I/O lock ("device mutex") serialises the writes
// and look-ups on it; the interface's reader waits for input outside it, so a write never
// waits for a read. Writes run on a writer thread of the interface, so that a caller can stop
// waiting for a write that the OS does not finish (a hidraw write blocks until the device
// took the report, and the kernel says it is always writable, so there is no asking first);
// the writer starts with the first write and ends when the handle is gone and its queue is
// empty.
//
// The hand-off is kept cheap: after a write the writer watches its queue for a short while
// before it sleeps, so the next packet of a request, or a request that follows at once, is
// taken without waking it; and the caller watches its write for a short while before it
// sleeps, so a write the OS takes at once is answered without waking the caller.

// How long the writer looks for the next write before it sleeps, and how long a caller looks
// for the end of its write before it sleeps.
constexpr auto kWriterLinger = std::chrono::microseconds(50);
constexpr auto kWriteSpin = std::chrono::microseconds(50);

struct InterfaceCore {
  std::mutex io;
  std::unique_ptr<HidOpenDevice> device;
  // Runs on the writer thread when a write fails whose caller stopped waiting; set before
  // the first write.
  std::function<void(const std::string&)> on_abandoned_failure;
};

struct WriteJob {
  enum class Stage { Queued, Writing, Done };
  std::vector<uint8_t> bytes;
  std::mutex mutex;
  std::condition_variable done;
  // Changed under `mutex`; read without it by a caller that watches for the end.
  std::atomic<Stage> stage{Stage::Queued};
  bool abandoned = false;  // the caller stopped waiting
  std::optional<std::string> failure;
};

struct WriterQueue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::shared_ptr<WriteJob>> jobs;
  bool stop = false;
  // Jobs queued and not yet taken, and the stop flag, for the writer's look before it sleeps.
  std::atomic<size_t> queued{0};
  std::atomic<bool> stopping{false};
};

void writer_loop(std::shared_ptr<InterfaceCore> core, std::shared_ptr<WriterQueue> queue) {
  SpinHistory next_write;  // whether the next write used to come within the linger
  auto last_end = Clock::now();
  for (;;) {
    std::shared_ptr<WriteJob> job;
    if (next_write.worth_spinning()) {
      (void)spin_until(
          [&] {
            return queue->queued.load(std::memory_order_acquire) != 0 ||
                   queue->stopping.load(std::memory_order_acquire);
          },
          kWriterLinger);
    }
    {
      std::unique_lock lock(queue->mutex);
      queue->wake.wait(lock, [&] { return queue->stop || !queue->jobs.empty(); });
      if (queue->jobs.empty()) return;  // stopped and drained
      job = std::move(queue->jobs.front());
      queue->jobs.pop_front();
      queue->queued.fetch_sub(1, std::memory_order_relaxed);
    }
    next_write.record(Clock::now() - last_end <= kWriterLinger);
    {
      std::lock_guard lock(job->mutex);
      if (job->abandoned) continue;  // its caller gave up before it started: never written
      job->stage.store(WriteJob::Stage::Writing, std::memory_order_relaxed);
    }
    std::optional<std::string> failure;
    {
      std::lock_guard io(core->io);
      auto written = core->device->write(job->bytes);
      if (!written.ok()) failure = written.error();
    }
    bool abandoned = false;
    {
      std::lock_guard lock(job->mutex);
      job->failure = failure;
      job->stage.store(WriteJob::Stage::Done, std::memory_order_release);
      abandoned = job->abandoned;
    }
    job->done.notify_all();
    last_end = Clock::now();
    if (abandoned && failure && core->on_abandoned_failure) core->on_abandoned_failure(*failure);
  }
}

class InterfaceHandle {
 public:
  explicit InterfaceHandle(std::unique_ptr<HidOpenDevice> device)
      : core_(std::make_shared<InterfaceCore>()), queue_(std::make_shared<WriterQueue>()) {
    core_->device = std::move(device);
  }
  ~InterfaceHandle() {
    {
      std::lock_guard lock(queue_->mutex);
      queue_->stop = true;
      queue_->stopping.store(true, std::memory_order_release);
    }
    queue_->wake.notify_all();
    // The writer may be inside a write that the OS holds up: it ends by itself afterwards,
    // owning what it uses.
    std::lock_guard lock(start_mutex_);
    if (writer_.joinable()) writer_.detach();
  }
  InterfaceHandle(const InterfaceHandle&) = delete;
  InterfaceHandle& operator=(const InterfaceHandle&) = delete;

  // Before the handle is shared: what the writer does when an abandoned write fails.
  void set_on_abandoned_failure(std::function<void(const std::string&)> f) {
    core_->on_abandoned_failure = std::move(f);
  }

  // Runs f(HidOpenDevice&) under the I/O lock.
  template <class F>
  decltype(auto) with_device(F&& f) {
    std::lock_guard io(core_->io);
    return f(*core_->device);
  }

  // The reader's wait for the next input report; the device pointer never changes, and the
  // backend lets this one call run beside the others.
  Result<size_t, std::string> read_within(std::span<uint8_t> buffer,
                                          std::chrono::milliseconds timeout) {
    return core_->device->read_within(buffer, timeout);
  }
  void interrupt_read() { core_->device->interrupt_read(); }

  // Whether its callers' writes used to end within their spin.
  SpinHistory& write_end() { return write_end_; }

  void enqueue(std::shared_ptr<WriteJob> job) {
    if (!writer_started_.load(std::memory_order_acquire)) {
      std::lock_guard lock(start_mutex_);
      if (!writer_.joinable()) writer_ = std::thread(writer_loop, core_, queue_);
      writer_started_.store(true, std::memory_order_release);
    }
    {
      std::lock_guard lock(queue_->mutex);
      queue_->jobs.push_back(std::move(job));
      queue_->queued.fetch_add(1, std::memory_order_release);
    }
    queue_->wake.notify_one();
  }

 private:
  std::shared_ptr<InterfaceCore> core_;
  std::shared_ptr<WriterQueue> queue_;
  std::mutex start_mutex_;
  std::atomic<bool> writer_started_{false};
  std::thread writer_;
  SpinHistory write_end_;
};

// What a reader is given when it starts.
struct ReaderStart {
  DeviceId id;
  std::string path;
  std::vector<uint8_t> report_ids;  // the interface's input report ids
  std::shared_ptr<std::atomic<bool>> abort;
  std::shared_ptr<InterfaceHandle> handle;
  std::shared_ptr<std::atomic<bool>> finished;  // set as the reader's last act
};

// HidDevicePackage: one keyboard.
struct HidDevicePackage {
  DeviceId uuid;
  std::string serial_number;
  std::set<std::string> paths;
  std::unordered_map<uint8_t, std::shared_ptr<InterfaceHandle>> devices;
  HidReportDescriptor descriptors;
  std::unordered_map<uint8_t, HidReportInfo> report_info;
  // The reader of the interface that declares each output report id (its "finished" flag);
  // kept for the record only.
  std::unordered_map<uint8_t, std::shared_ptr<std::atomic<bool>>> reading_thread_handles;
  std::shared_ptr<std::atomic<bool>> abort = std::make_shared<std::atomic<bool>>(false);

  std::string debug_string() const {
    std::string out = "HidDevicePackage { uuid: " + uuid.to_hex() +
                      ", serial_number: " + quoted_text(serial_number) + ", paths: {";
    bool first = true;
    for (const auto& p : paths) {
      out += first ? "" : ", ";
      out += quoted_text(p);
      first = false;
    }
    const auto ids_of = [](const auto& map) {
      std::vector<uint8_t> ids;
      for (const auto& [id, value] : map) ids.push_back(id);
      std::sort(ids.begin(), ids.end());
      return ids;
    };
    out += "}, devices: " + report_id_list(ids_of(devices));
    const auto report_ids = [](const std::vector<HidReportInfo>& reports) {
      std::vector<uint8_t> ids;
      for (const auto& r : reports) ids.push_back(r.report_id);
      return report_id_list(ids);
    };
    out += ", descriptors: HidReportDescriptor { input_reports: " + report_ids(descriptors.input_reports) +
           ", output_reports: " + report_ids(descriptors.output_reports) +
           ", feature_reports: " + report_ids(descriptors.feature_reports) + " }";
    out += ", report_info: " + report_id_list(ids_of(report_info));
    out += ", reading_thread_handles: " + report_id_list(ids_of(reading_thread_handles));
    out += ", abort: " + std::string(abort->load() ? "true" : "false") + " }";
    return out;
  }
};

struct DeviceEntry {
  std::mutex lock;  // "device lock"
  HidDevicePackage package;
};

using DeviceTable = std::unordered_map<DeviceId, std::shared_ptr<DeviceEntry>, DeviceIdHash>;

}  // namespace

// ---------------------------------------------------------------------------------------

struct HidHost::State : std::enable_shared_from_this<HidHost::State> {
  State(std::shared_ptr<HidBackend> b, HidTimings t) : backend(std::move(b)), timings(t) {}

  std::shared_ptr<HidBackend> backend;
  const HidTimings timings;

  // HIDAPI
  std::mutex hidapi_mutex;
  std::unique_ptr<HidApi> hidapi;
  std::atomic<bool> library_failed{false};

  // VID_PID_LIST
  mutable std::mutex filter_mutex;
  std::vector<VidPidFilter> filter{{kKeyboardVendorId, std::nullopt}};

  // DEVICE_LIST
  mutable std::shared_mutex table_mutex;
  DeviceTable table;

  // SERIAL_TO_UUID
  std::shared_mutex serial_mutex;
  std::unordered_map<std::string, DeviceId> serial_to_uuid;

  // CONNECTION_LISTENERS, REPORT_LISTENERS and the order of connection news.
  std::recursive_mutex connection_order;
  std::shared_mutex connection_mutex;
  std::vector<ConnectionListener> connection_listeners;
  std::shared_mutex report_mutex;
  std::unordered_map<DeviceId, std::vector<ReportListener>, DeviceIdHash> report_listeners;

  // Threads.
  std::atomic<bool> stopping{false};
  std::mutex stop_mutex;
  std::condition_variable stop_wake;
  std::mutex threads_mutex;
  std::thread watcher;
  struct Reader {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
    std::weak_ptr<InterfaceHandle> handle;  // to end its wait early when the host stops
  };
  std::vector<Reader> readers;
  // Removals after an abandoned write failed, each on a short thread of its own; the host
  // waits for them before it goes, so no listener is called after it.
  size_t removals_running = 0;  // under stop_mutex
  std::condition_variable removals_done;

  // Sleeps, waking early when the host stops. False when it stops.
  bool pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(stop_mutex);
    return !stop_wake.wait_for(lock, duration, [&] { return stopping.load(); });
  }

  // ----- device table

  Result<bool, HidError> add_device(HidDevicePackage& package, const HidInterfaceRecord& record,
                                    HidApi& api, std::vector<ReaderStart>& starts);
  Result<Unit, HidError> refresh_devices(const std::vector<VidPidFilter>& filters);
  // The part of a pass under the HID library's lock: keyboards it adds are listed, their
  // news and readers left in `arrivals` for after the lock.
  template <class Arrivals>
  Result<Unit, HidError> add_listed_devices(const std::vector<VidPidFilter>& filters,
                                            Arrivals& arrivals);
  Result<bool, HidError> remove_device(DeviceId id);
  std::string table_debug_string() const;  // needs table_mutex held
  void start_reader(ReaderStart start);
  void report_reader(ReaderStart start);
  void watcher_loop();

  // An entry's first interface (for the identity look-ups), without the table held after.
  Result<std::shared_ptr<InterfaceHandle>, HidError> first_interface(DeviceId id) const {
    std::shared_lock table_lock(table_mutex);
    const auto it = table.find(id);
    if (it == table.end()) return Err{HidError("Device not found")};
    std::lock_guard entry_lock(it->second->lock);
    const auto& devices = it->second->package.devices;
    if (devices.empty()) return Err{HidError("No devices found for this UUID")};
    return devices.begin()->second;
  }

  void write_failed(DeviceId id, const std::string& library_error) {
    print_line("Failed to write report: " + printable_text(library_error));
    (void)remove_device(id);
  }

  Result<Unit, WriteFailure> write_report(DeviceId id, std::vector<uint8_t> bytes,
                                          std::optional<std::chrono::milliseconds> limit);

  void notify_connection_listeners(DeviceId id, bool connected);
  void notify_report_listeners(DeviceId id, std::vector<uint8_t> report);
};

// add_device: opens one interface and adds it to the keyboard's package. Every step that can
// fail comes before the package changes. The interface's reader is not started here but
// handed back in `starts`: the caller starts it once the keyboard is in the table (and its
// arrival told), so a reader that fails at once removes a listed keyboard.
Result<bool, HidError> HidHost::State::add_device(HidDevicePackage& package,
                                                  const HidInterfaceRecord& record, HidApi& api,
                                                  std::vector<ReaderStart>& starts) {
  if (!record.path) return Err{HidError("Failed to get device path")};
  const std::string& path = *record.path;
  if (package.paths.count(path)) return false;

  auto opened = api.backend().open_path(path);
  if (!opened.ok()) return Err{HidError("Failed to open device")};
  auto handle = std::make_shared<InterfaceHandle>(std::move(opened.value()));
  std::weak_ptr<State> weak = weak_from_this();
  handle->set_on_abandoned_failure([weak, id = package.uuid](const std::string& error) {
    // Off the writer thread: the removal waits for the connection order lock, and whoever
    // holds it may be waiting for this interface's next write.
    auto self = weak.lock();
    if (!self) return;
    {
      std::lock_guard lock(self->stop_mutex);
      if (self->stopping) return;  // the host is going: its table goes with it
      ++self->removals_running;
    }
    std::thread([self, id, error] {
      self->write_failed(id, error);
      std::lock_guard lock(self->stop_mutex);
      --self->removals_running;
      self->removals_done.notify_all();
    }).detach();
  });

  std::vector<uint8_t> buffer(kDescriptorBufferSize, 0);
  auto length = handle->with_device([&](HidOpenDevice& d) { return d.report_descriptor(buffer); });
  if (!length.ok()) return Err{HidError("Failed to get report descriptor")};
  const size_t n = std::min(length.value(), buffer.size());
  auto parsed = parse_report_descriptor(std::span<const uint8_t>(buffer.data(), n));
  if (!parsed.ok()) return Err{HidError("Failed to parse report descriptor")};
  HidReportDescriptor summary = summarize_descriptor(std::move(parsed.value()));

  const bool usable = std::any_of(summary.output_reports.begin(), summary.output_reports.end(),
                                  [](const HidReportInfo& r) { return is_protocol_report_id(r.report_id); });
  if (!usable) return false;

  std::vector<uint8_t> input_ids;
  for (const auto& r : summary.input_reports) input_ids.push_back(r.report_id);

  auto nonblocking = handle->with_device([](HidOpenDevice& d) { return d.set_nonblocking(true); });
  if (!nonblocking.ok()) return Err{HidError("Failed to set blocking mode")};
  print_line(quoted_text(path) + " " + report_id_list(input_ids) + " Set blocking mode to false");

  auto finished = std::make_shared<std::atomic<bool>>(false);
  starts.push_back(ReaderStart{package.uuid, path, input_ids, package.abort, handle, finished});

  package.paths.insert(path);
  auto& d = package.descriptors;
  d.output_reports.insert(d.output_reports.end(), summary.output_reports.begin(), summary.output_reports.end());
  d.input_reports.insert(d.input_reports.end(), summary.input_reports.begin(), summary.input_reports.end());
  d.feature_reports.insert(d.feature_reports.end(), summary.feature_reports.begin(), summary.feature_reports.end());
  for (const auto& report : summary.output_reports) {
    print_line("Adding report id: " + hex2(report.report_id));
    package.devices[report.report_id] = handle;
    package.report_info[report.report_id] = report;
    package.reading_thread_handles[report.report_id] = finished;
  }
  return true;
}

Result<Unit, HidError> HidHost::State::refresh_devices(const std::vector<VidPidFilter>& filters) {
  // The pass holds the order lock throughout, so a subscription sees each keyboard it adds
  // either in its first calls or in the pass's news, never in both or neither. The news are
  // told after the HID library's lock is released: a listener may use the HID layer (look
  // devices up, open, even run a pass) without waiting for this one.
  std::lock_guard order(connection_order);
  struct Arrival {
    DeviceId id;
    std::vector<ReaderStart> starts;
  };
  std::vector<Arrival> arrivals;
  Result<Unit, HidError> outcome = Unit{};
  {
    std::lock_guard hidapi_lock(hidapi_mutex);
    if (!hidapi) return Err{HidError("HidApi is not initialized")};
    outcome = add_listed_devices(filters, arrivals);
  }
  for (auto& arrival : arrivals) {
    notify_connection_listeners(arrival.id, true);
    for (auto& s : arrival.starts) start_reader(std::move(s));
  }
  return outcome;
}

template <class Arrivals>
Result<Unit, HidError> HidHost::State::add_listed_devices(const std::vector<VidPidFilter>& filters,
                                                          Arrivals& arrivals) {
  HidApi& api = *hidapi;
  api.reset_records();
  for (const auto& f : filters) api.add_records(f.vendor_id, f.product_id.value_or(0));

  for (const auto& record : api.records()) {
    if (stopping) break;
    if (!record.serial_number) {
      print_line("Device without serial number");
      continue;
    }
    const std::string& serial = *record.serial_number;
    std::optional<DeviceId> known;
    {
      std::shared_lock serial_lock(serial_mutex);
      if (auto it = serial_to_uuid.find(serial); it != serial_to_uuid.end()) known = it->second;
    }

    std::vector<ReaderStart> starts;
    if (known) {
      std::shared_lock table_lock(table_mutex);
      const auto it = table.find(*known);
      if (it == table.end()) {
        return Err{HidError("Device exists in serial number mapping but not in device list")};
      }
      std::lock_guard entry_lock(it->second->lock);
      auto added = add_device(it->second->package, record, api, starts);
      if (added.ok() && added.value()) print_line("Sub device updated");
      // A keyboard whose arrival this pass has still to tell starts its readers after it.
      auto arrival = std::find_if(arrivals.begin(), arrivals.end(),
                                  [&](const auto& a) { return a.id == *known; });
      for (auto& s : starts) {
        if (arrival != arrivals.end()) {
          arrival->starts.push_back(std::move(s));
        } else {
          start_reader(std::move(s));
        }
      }
      continue;
    }

    auto entry = std::make_shared<DeviceEntry>();
    entry->package.uuid = DeviceId::random_v4();
    entry->package.serial_number = serial;
    const DeviceId id = entry->package.uuid;
    auto added = add_device(entry->package, record, api, starts);
    if (!added.ok()) {
      print_line("Failed to add device: " + added.error().debug_string());
      continue;
    }
    if (!added.value()) continue;
    print_line("New device added");
    {
      std::unique_lock table_lock(table_mutex);
      table[id] = std::move(entry);
    }
    {
      std::unique_lock serial_lock(serial_mutex);
      serial_to_uuid[serial] = id;
    }
    arrivals.push_back({id, std::move(starts)});
  }
  return Unit{};
}

std::string HidHost::State::table_debug_string() const {
  std::string out = "{";
  bool first = true;
  for (const auto& [id, entry] : table) {
    out += first ? "" : ", ";
    first = false;
    out += id.to_hex() + ": ";
    // An entry that is busy (a pass adding an interface to it) is not waited for.
    std::unique_lock lock(entry->lock, std::try_to_lock);
    out += lock.owns_lock() ? entry->package.debug_string() : std::string("<locked>");
  }
  return out + "}";
}

Result<bool, HidError> HidHost::State::remove_device(DeviceId id) {
  const std::string me = thread_identity();
  print_line(me + " Removing device " + id.to_hex());
  // Unlisting and telling go together (see refresh_devices).
  std::lock_guard order(connection_order);
  std::shared_ptr<DeviceEntry> entry;
  {
    std::unique_lock table_lock(table_mutex);
    print_line(me + " Get device list binding DeviceList " + table_debug_string());
    print_line(me + " Get device binding " + std::to_string(table.size()) + " entries");
    const auto it = table.find(id);
    if (it == table.end()) {
      print_line("Device not found");
      return false;
    }
    entry = std::move(it->second);
    table.erase(it);
    print_line(me + " Removing device from list done");
  }
  {
    std::lock_guard entry_lock(entry->lock);
    entry->package.abort->store(true);
    // The readers see the flag now rather than at the end of their wait.
    for (const auto& [report_id, handle] : entry->package.devices) handle->interrupt_read();
    print_line(me + " About reading thread done");
    std::unique_lock serial_lock(serial_mutex);
    const auto it = serial_to_uuid.find(entry->package.serial_number);
    // Only this keyboard's own mapping: the serial number cannot have a newer id while this
    // entry was listed, but nothing is taken from another keyboard should it ever have one.
    if (it != serial_to_uuid.end() && it->second == id) serial_to_uuid.erase(it);
  }
  print_line("Device removed");
  notify_connection_listeners(id, false);
  return true;
}

void HidHost::State::start_reader(ReaderStart start) {
  std::lock_guard lock(threads_mutex);
  // Join the readers that have ended.
  for (auto it = readers.begin(); it != readers.end();) {
    if (it->finished->load()) {
      it->thread.join();
      it = readers.erase(it);
    } else {
      ++it;
    }
  }
  auto finished = start.finished;
  std::weak_ptr<InterfaceHandle> handle = start.handle;
  auto self = shared_from_this();
  readers.push_back(Reader{std::thread([self, s = std::move(start)]() mutable {
                             auto flag = s.finished;
                             self->report_reader(std::move(s));
                             flag->store(true);
                           }),
                           std::move(finished), std::move(handle)});
}

void HidHost::State::report_reader(ReaderStart start) {
  const std::string ids = report_id_list(start.report_ids);
  print_line("Reading thread running for device " + start.id.to_hex() + " " + quoted_text(start.path));
  std::vector<uint8_t> buffer(kReadBufferSize, 0);
  for (;;) {
    if (start.abort->load() || stopping.load()) {
      print_line("Reading thread aborting");
      break;
    }
    // Waits for the next report without the I/O lock: a write goes out meanwhile.
    auto got = start.handle->read_within(buffer, timings.read_timeout);
    if (!got.ok()) {
      print_line(ids + " Failed to read report: " + printable_text(got.error()));
      pause(timings.read_error_pause);
      break;
    }
    const size_t n = std::min(got.value(), buffer.size());
    if (n == 0) continue;  // nothing came in time: look at the flags again
    notify_report_listeners(start.id, std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n)));
  }
  if (stopping.load()) return;  // the host is going away: no removal, no news
  const bool protocol = std::any_of(start.report_ids.begin(), start.report_ids.end(), is_protocol_report_id);
  if (protocol) {
    print_line("Reading thread exit " + ids + ", remove device");
    auto removed = remove_device(start.id);
    if (!removed.ok()) print_line("Failed to remove device: " + removed.error().debug_string());
  } else {
    print_line("Reading thread exit " + ids + ", keep others listening");
  }
}

void HidHost::State::watcher_loop() {
  while (!stopping.load()) {
    std::vector<VidPidFilter> filters;
    {
      std::lock_guard lock(filter_mutex);
      filters = filter;
    }
    auto refreshed = refresh_devices(filters);
    if (!refreshed.ok()) print_line("Failed to update device list: " + refreshed.error().details);
    if (!pause(timings.watcher_period)) break;
  }
}

Result<Unit, WriteFailure> HidHost::State::write_report(
    DeviceId id, std::vector<uint8_t> bytes, std::optional<std::chrono::milliseconds> limit) {
  const auto fail = [](std::string text) { return Err{WriteFailure{false, HidError(std::move(text))}}; };
  if (bytes.empty()) return fail("Data cannot be empty");
  const uint8_t report_id = bytes[0];
  std::shared_ptr<InterfaceHandle> handle;
  size_t size = 0;
  {
    std::shared_lock table_lock(table_mutex);
    const auto it = table.find(id);
    if (it == table.end()) return fail("Device not found");
    std::lock_guard entry_lock(it->second->lock);
    const auto& package = it->second->package;
    const auto device = package.devices.find(report_id);
    if (device == package.devices.end()) return fail("Report id not found");
    handle = device->second;
    const auto info = package.report_info.find(report_id);
    if (info == package.report_info.end()) return fail("Report info not found");
    size = info->second.size;
  }
  if (bytes.size() > size) {
    return fail("Data size too large max: " + std::to_string(size) + ", got: " + std::to_string(bytes.size()));
  }
  bytes.resize(size, 0);

  const auto started = Clock::now();
  auto job = std::make_shared<WriteJob>();
  job->bytes = std::move(bytes);
  handle->enqueue(job);

  const auto finished = [&] { return job->stage.load(std::memory_order_acquire) == WriteJob::Stage::Done; };
  const auto spin = limit ? std::min<std::chrono::nanoseconds>(kWriteSpin, *limit) : kWriteSpin;
  const bool quick = spin_until(finished, handle->write_end().worth_spinning()
                                              ? spin
                                              : std::chrono::nanoseconds::zero());
  std::unique_lock lock(job->mutex);
  if (!quick) {
    const auto done = [&] { return job->stage.load(std::memory_order_relaxed) == WriteJob::Stage::Done; };
    if (limit) {
      if (!job->done.wait_until(lock, started + *limit, done)) {
        job->abandoned = true;
        handle->write_end().record(false);
        return Err{WriteFailure{true, HidError("Write timed out")}};
      }
    } else {
      job->done.wait(lock, done);
    }
  }
  handle->write_end().record(quick || Clock::now() - started <= kWriteSpin);
  const auto failure = job->failure;
  lock.unlock();
  if (failure) {
    write_failed(id, *failure);
    return fail("Failed to write report");
  }
  return Unit{};
}

void HidHost::State::notify_connection_listeners(DeviceId id, bool connected) {
  std::lock_guard order(connection_order);
  std::vector<ConnectionListener> listeners;
  {
    std::shared_lock lock(connection_mutex);
    listeners = connection_listeners;
  }
  for (const auto& listener : listeners) {
    call_guarded("Connection listener", [&] { (*listener)(id, connected); });
  }
}

void HidHost::State::notify_report_listeners(DeviceId id, std::vector<uint8_t> report) {
  std::vector<ReportListener> listeners;
  {
    std::shared_lock lock(report_mutex);
    const auto it = report_listeners.find(id);
    if (it == report_listeners.end()) return;
    listeners = it->second;
  }
  for (const auto& listener : listeners) {
    call_guarded("Report listener", [&] { (*listener)(id, report); });
  }
}

// ---------------------------------------------------------------------------------------

HidHost::HidHost(std::shared_ptr<HidBackend> backend, HidTimings timings)
    : state_(std::make_shared<State>(std::move(backend), timings)) {}

HidHost::~HidHost() {
  {
    std::lock_guard lock(state_->stop_mutex);
    state_->stopping = true;
  }
  state_->stop_wake.notify_all();
  std::vector<State::Reader> readers;
  std::thread watcher;
  {
    std::lock_guard lock(state_->threads_mutex);
    readers = std::move(state_->readers);
    watcher = std::move(state_->watcher);
  }
  for (auto& r : readers) {
    if (auto handle = r.handle.lock()) handle->interrupt_read();
  }
  if (watcher.joinable()) watcher.join();
  {
    std::unique_lock lock(state_->stop_mutex);
    state_->removals_done.wait(lock, [&] { return state_->removals_running == 0; });
  }
  // A pass run by another thread may still start readers; take those too.
  {
    std::lock_guard hidapi_lock(state_->hidapi_mutex);
    std::lock_guard lock(state_->threads_mutex);
    for (auto& r : state_->readers) {
      if (auto handle = r.handle.lock()) handle->interrupt_read();
      readers.push_back(std::move(r));
    }
    state_->readers.clear();
  }
  for (auto& r : readers) r.thread.join();
  std::unique_lock table_lock(state_->table_mutex);
  state_->table.clear();
}

const HidTimings& HidHost::timings() const { return state_->timings; }

Result<Unit, HidError> HidHost::start_library() {
  // Under the handle's lock: the HID library's start and a watcher pass's enumeration must
  // not overlap.
  std::lock_guard lock(state_->hidapi_mutex);
  auto created = HidApi::create(state_->backend);
  if (!created.ok()) {
    print_line("Failed to create HidApi: " + printable_text(created.error()));
    state_->library_failed = true;
    return Err{HidError("Failed to create HidApi")};
  }
  // The new handle starts the library once more before the old one stops it.
  state_->hidapi = std::move(created.value());
  state_->library_failed = false;
  return Unit{};
}

bool HidHost::library_usable() const { return !state_->library_failed.load(); }

void HidHost::start_watcher() {
  std::lock_guard lock(state_->threads_mutex);
  if (state_->watcher.joinable() || state_->stopping) return;
  state_->watcher = std::thread([s = state_] { s->watcher_loop(); });
}

Result<Unit, HidError> HidHost::refresh_now() {
  return state_->refresh_devices(filters());
}

std::vector<VidPidFilter> HidHost::filters() const {
  std::lock_guard lock(state_->filter_mutex);
  return state_->filter;
}

Result<Unit, HidError> HidHost::set_filters(std::vector<VidPidFilter> filters) {
  for (const auto& f : filters) {
    if (f.vendor_id == 0) return Err{HidError("Vendor id 0 would match every HID device")};
  }
  std::lock_guard lock(state_->filter_mutex);
  state_->filter = std::move(filters);
  return Unit{};
}

bool HidHost::device_available(DeviceId id) const {
  std::shared_lock lock(state_->table_mutex);
  return state_->table.count(id) != 0;
}

std::vector<DeviceId> HidHost::list_device_ids() const {
  std::shared_lock lock(state_->table_mutex);
  std::vector<DeviceId> ids;
  ids.reserve(state_->table.size());
  for (const auto& [id, entry] : state_->table) ids.push_back(id);
  return ids;
}

Result<uint16_t, HidError> HidHost::device_vendor_id(DeviceId id) {
  auto handle = state_->first_interface(id);
  if (!handle.ok()) return Err{handle.error()};
  auto identity = handle.value()->with_device([](HidOpenDevice& d) { return d.identity(); });
  if (!identity.ok()) return Err{HidError("Failed to get vendor id")};
  return identity->vendor_id;
}

Result<uint16_t, HidError> HidHost::device_product_id(DeviceId id) {
  auto handle = state_->first_interface(id);
  if (!handle.ok()) return Err{handle.error()};
  auto identity = handle.value()->with_device([](HidOpenDevice& d) { return d.identity(); });
  if (!identity.ok()) return Err{HidError("Failed to get product id")};
  return identity->product_id;
}

Result<std::optional<std::string>, HidError> HidHost::device_product_name(DeviceId id) {
  auto handle = state_->first_interface(id);
  if (!handle.ok()) return Err{handle.error()};
  auto name = handle.value()->with_device([](HidOpenDevice& d) { return d.product_string(); });
  if (!name.ok()) return Err{HidError("Failed to get product name")};
  return std::move(name.value());
}

Result<HidReportDescriptor, HidError> HidHost::device_collections(DeviceId id) const {
  std::shared_lock table_lock(state_->table_mutex);
  const auto it = state_->table.find(id);
  if (it == state_->table.end()) return Err{HidError("Device not found")};
  std::lock_guard entry_lock(it->second->lock);
  return it->second->package.descriptors;
}

Result<bool, HidError> HidHost::device_has_report_id(DeviceId id, uint8_t report_id) const {
  std::shared_lock table_lock(state_->table_mutex);
  const auto it = state_->table.find(id);
  if (it == state_->table.end()) return Err{HidError("Device not found in device list")};
  std::lock_guard entry_lock(it->second->lock);
  return it->second->package.report_info.count(report_id) != 0;
}

Result<bool, HidError> HidHost::remove_device(DeviceId id) { return state_->remove_device(id); }

Result<Unit, HidError> HidHost::write_report(DeviceId id, std::vector<uint8_t> bytes) {
  auto written = state_->write_report(id, std::move(bytes), std::nullopt);
  if (!written.ok()) return Err{written.error().error};
  return Unit{};
}

Result<Unit, WriteFailure> HidHost::write_report_within(DeviceId id, std::vector<uint8_t> bytes,
                                                        std::chrono::milliseconds limit) {
  return state_->write_report(id, std::move(bytes), limit);
}

void HidHost::notify_connection_listeners(DeviceId id, bool connected) {
  state_->notify_connection_listeners(id, connected);
}

void HidHost::notify_report_listeners(DeviceId id, std::vector<uint8_t> report) {
  state_->notify_report_listeners(id, std::move(report));
}

Result<Unit, HidError> HidHost::sub_connection_changed(ConnectionListener listener) {
  if (!listener) return Err{HidError("Listener is empty")};
  std::lock_guard order(state_->connection_order);
  for (const auto& id : list_device_ids()) {
    call_guarded("Connection listener", [&] { (*listener)(id, true); });
  }
  std::unique_lock lock(state_->connection_mutex);
  state_->connection_listeners.push_back(std::move(listener));
  return Unit{};
}

Result<Unit, HidError> HidHost::unsub_connection_changed(ConnectionListener listener) {
  if (!listener) return Err{HidError("Listener is empty")};
  std::lock_guard order(state_->connection_order);
  for (const auto& id : list_device_ids()) {
    call_guarded("Connection listener", [&] { (*listener)(id, false); });
  }
  std::unique_lock lock(state_->connection_mutex);
  auto& list = state_->connection_listeners;
  const auto it = std::find(list.begin(), list.end(), listener);
  if (it != list.end()) list.erase(it);
  return Unit{};
}

Result<Unit, HidError> HidHost::add_report_listener(DeviceId id, ReportListener listener) {
  if (!listener) return Err{HidError("Listener is empty")};
  std::unique_lock lock(state_->report_mutex);
  state_->report_listeners[id].push_back(std::move(listener));
  return Unit{};
}

Result<Unit, HidError> HidHost::remove_report_listener(DeviceId id, ReportListener listener) {
  std::unique_lock lock(state_->report_mutex);
  const auto it = state_->report_listeners.find(id);
  if (it == state_->report_listeners.end()) return Unit{};
  auto& list = it->second;
  const auto found = std::find(list.begin(), list.end(), listener);
  if (found != list.end()) list.erase(found);
  return Unit{};
}

size_t HidHost::running_reader_count() const {
  std::lock_guard lock(state_->threads_mutex);
  return static_cast<size_t>(std::count_if(state_->readers.begin(), state_->readers.end(),
                                           [](const State::Reader& r) { return !r.finished->load(); }));
}

namespace {
std::shared_ptr<HidBackend>& installed_backend() {
  static auto* backend = new std::shared_ptr<HidBackend>();
  return *backend;
}
}  // namespace

void install_process_hid_backend(std::shared_ptr<HidBackend> backend) {
  installed_backend() = std::move(backend);
}

HidHost& hid_host() {
  // Never destroyed: its threads run until the process ends.
  static auto* host = new HidHost(installed_backend() ? installed_backend() : hidapi_backend());
  return *host;
}

}  // namespace quillon
