/*
 * Runs the traffic with open keyboards: it keeps a channel and a status per device, sends framed
 * commands and matches incoming reports to the requests that wait for them. Opening a device, by a
 * connection event or by hand, creates both entries and then a report listener. Reports go from
 * that listener into the channel's decoder, which serves waiting requests and passes broadcasts on
 * to the stored status. A request registers its waiter, writes its packets and then waits without
 * holding a lock. Mutexes nest from the send lock to the decoder to the status map, and callers
 * must keep that order.
 */
#include "api/veyra_device/device.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "api/log.h"
#include "api/veyra_device/device_status.h"

namespace quillon {
namespace {

// A lock that serves its callers in the order they asked for it.
class TicketLock {
 public:
  // The first caller draws ticket 0 while serving_ is 0 and goes straight on; the second draws 1
  // and sleeps until unlock raises serving_ to 1. A plain mutex would give no such promise of
  // order.
  void lock() {
    std::unique_lock lock(mutex_);
    const uint64_t ticket = next_++;
    turn_.wait(lock, [&] { return serving_ == ticket; });
  }
  void unlock() {
    {
      std::lock_guard lock(mutex_);
      ++serving_;
    }
    // All sleepers are woken because each waits for its own number. Waking a single one could pick
    // a thread whose turn has not come, and the one that is due would sleep on.
    turn_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  uint64_t next_ = 0;
  uint64_t serving_ = 0;
};

}  // namespace

// The decoder's callback keeps a pointer to this object and a reference to the layer, so a channel
// has to stay at one address. It is created in a shared_ptr and its mutexes rule out copying and
// moving.
struct DeviceLayer::Channel {
  Channel(DeviceLayer& layer, DeviceId id, ReassemblyLimits limits)
      : decoder(id,
                [this, &layer](DeviceId device, BroadCast& broadcast) {
                  // Runs under decoder_mutex; feed_report calls the callback after it.
                  if (auto snapshot = layer.handle_broadcast(device, broadcast)) {
                    pending_status.push_back(std::move(*snapshot));
                  }
                },
                limits) {}
  std::mutex decoder_mutex;  // around every call into the decoder
  ReportDecoder decoder;
  // Snapshots for the status callback, taken under decoder_mutex, delivered after it.
  std::vector<DeviceStatus> pending_status;
  TicketLock send_lock;  // waiter registration and packet writes, in arrival order
};

// The HID layer may still call a listener of the layer once after its removal: every
// listener runs under a shared hold of this lock and only while the layer is alive.
struct DeviceLayer::Life {
  std::shared_mutex mutex;
  bool alive = true;
};

struct DeviceLayer::State {
  std::mutex change_mutex;  // one open or close at a time
  mutable std::mutex codec_mutex;
  // The pointers are shared so that a request or report that has looked up its channel can go on
  // using it after a disconnect has taken it out of the map.
  std::unordered_map<DeviceId, std::shared_ptr<Channel>, DeviceIdHash> codec_map;
  std::mutex status_mutex;
  // The map mutex guards which devices exist, and the mutex in each entry guards that device's
  // status. Code that needs both takes the map's first.
  std::unordered_map<DeviceId, std::shared_ptr<std::pair<std::mutex, DeviceStatus>>, DeviceIdHash>
      status_map;
  std::mutex listener_mutex;
  // Kept because the HID layer is given the same listener again when it is to be removed.
  std::unordered_map<DeviceId, ReportListener, DeviceIdHash> listener_map;
  std::mutex callback_mutex;
  std::unordered_map<DeviceId, StatusCallback, DeviceIdHash> status_callbacks;
  std::mutex init_mutex;
  ConnectionListener connection_listener;
  // Guarded by init_mutex, like the connection listener. True only after the HID layer has
  // accepted the subscription.
  bool registered = false;
};

Result<uint8_t> Reply::status() const { return reply_status(header); }

DeviceLayer::DeviceLayer(HidHost& host, ChannelTimings timings)
    : host_(host),
      timings_(timings),
      life_(std::make_shared<Life>()),
      state_(std::make_unique<State>()) {}

// Must not run inside one of the layer's own listeners or a status callback: those run under a
// shared hold of the life lock, and the exclusive hold taken here would wait for its own thread.
DeviceLayer::~DeviceLayer() {
  {
    // Waits for listener calls in progress; later ones return at once.
    std::unique_lock lock(life_->mutex);
    // The hold ends with this block, before the HID layer is called. Unsubscribing below calls the
    // connection listener, which asks for a shared hold and would otherwise block on this thread;
    // now it sees the cleared flag and returns.
    life_->alive = false;
  }
  // Take the layer's listeners out of the HID layer, which may outlive it.
  std::vector<std::pair<DeviceId, ReportListener>> listeners;
  {
    std::lock_guard lock(state_->listener_mutex);
    // Copied out so that listener_mutex is not held during the calls into the HID layer.
    listeners.assign(state_->listener_map.begin(), state_->listener_map.end());
    state_->listener_map.clear();
  }
  for (auto& [id, listener] : listeners) (void)host_.remove_report_listener(id, listener);
  std::lock_guard lock(state_->init_mutex);
  if (state_->registered) {
    // Removing the connection listener reports every keyboard as gone to it first; the
    // layer's own maps are dropped with it anyway.
    (void)host_.unsub_connection_changed(state_->connection_listener);
  }
}

// May be called again: after a success it only prints, and after a failure it tries the
// subscription once more with the listener it already made.
void DeviceLayer::init_app() {
  std::lock_guard lock(state_->init_mutex);
  if (state_->registered) {
    print_line("device_api init success");
    return;
  }
  if (!state_->connection_listener) {
    // The listener owns a share of the life lock, so a late call can still lock it when the layer
    // is gone. It touches `this` only after it has seen the flag set, under the same hold.
    state_->connection_listener = std::make_shared<const std::function<void(DeviceId, bool)>>(
        [this, life = life_](DeviceId id, bool connected) {
          std::shared_lock hold(life->mutex);
          if (life->alive) device_connection_changed(id, connected);
        });
  }
  auto result = host_.sub_connection_changed(state_->connection_listener);
  if (result) {
    state_->registered = true;
    print_line("device_api init success");
  } else {
    print_line("device_api init failed: " + result.error().debug_string());
  }
}

// On connect the status entry and the channel are in place before the report listener is added, so
// the first report finds both. Disconnect goes the other way: listener, channel, status.
// Connecting a device that is already open gives it a fresh status and channel but keeps its
// listener, so reports are not delivered twice.
void DeviceLayer::device_connection_changed(DeviceId id, bool connected) {
  std::lock_guard serial(state_->change_mutex);
  print_line("Device connection changed " + id.to_decimal() + (connected ? " true" : " false"));
  if (connected) {
    {
      std::lock_guard lock(state_->status_mutex);
      state_->status_map[id] = std::make_shared<std::pair<std::mutex, DeviceStatus>>();
    }
    {
      // Built before the map lock is taken, which keeps the time that lookups by other threads are
      // held up short.
      auto fresh = std::make_shared<Channel>(*this, id, timings_.reassembly);
      std::lock_guard lock(state_->codec_mutex);
      state_->codec_map[id] = std::move(fresh);
    }
    bool registered = false;
    {
      std::lock_guard lock(state_->listener_mutex);
      registered = state_->listener_map.contains(id);
    }
    if (!registered) {
      // Only this routine changes the listener map, and it runs one at a time.
      auto listener = std::make_shared<const std::function<void(DeviceId, std::vector<uint8_t>)>>(
          [this, life = life_](DeviceId device, std::vector<uint8_t> report) {
            std::shared_lock hold(life->mutex);
            if (life->alive) feed_report(device, std::move(report));
          });
      // Called without listener_mutex held. The change mutex, held for the whole routine, keeps a
      // second open from adding another listener between the test above and the store below.
      auto added = host_.add_report_listener(id, listener);
      if (!added) print_line("Failed to add report listener: " + added.error().debug_string());
      std::lock_guard lock(state_->listener_mutex);
      state_->listener_map[id] = std::move(listener);
    }
  } else {
    {
      std::lock_guard lock(state_->listener_mutex);
      auto it = state_->listener_map.find(id);
      if (it != state_->listener_map.end()) {
        auto removed = host_.remove_report_listener(id, it->second);
        if (!removed) {
          print_line("Failed to remove report listener: " + removed.error().debug_string());
        }
        state_->listener_map.erase(it);
      }
    }
    std::shared_ptr<Channel> gone;
    {
      std::lock_guard lock(state_->codec_mutex);
      auto it = state_->codec_map.find(id);
      if (it != state_->codec_map.end()) {
        gone = std::move(it->second);
        state_->codec_map.erase(it);
      }
    }
    gone.reset();  // outside the map lock: a request in progress may still hold it
    std::lock_guard lock(state_->status_mutex);
    state_->status_map.erase(id);
  }
  print_line("Device connection changed done");
}

// Opens a device by hand, without waiting for a connection event. A device that offers none of the
// three report ids is refused and nothing is changed for it.
bool DeviceLayer::active_mode(DeviceId id) {
  HidDevice device{id};
  if (!device.has_report_id(kReportId64, host_) && !device.has_report_id(kReportId1024, host_) &&
      !device.has_report_id(0x02, host_)) {
    return false;
  }
  device_connection_changed(id, true);
  return true;
}

// Answers true even for a device that is not open: the close path then finds nothing in the maps
// and leaves them as they are.
bool DeviceLayer::passiv_mode(DeviceId id) {
  device_connection_changed(id, false);
  return true;
}

bool DeviceLayer::is_active_mode(DeviceId id) const {
  std::lock_guard lock(state_->codec_mutex);
  return state_->codec_map.contains(id);
}

// Hands out a share of the channel, so the caller may use it after codec_mutex is released, even
// if the device is closed meanwhile. Null means the device is not open.
std::shared_ptr<DeviceLayer::Channel> DeviceLayer::channel(DeviceId id) const {
  std::lock_guard lock(state_->codec_mutex);
  auto it = state_->codec_map.find(id);
  return it == state_->codec_map.end() ? nullptr : it->second;
}

void DeviceLayer::feed_report(DeviceId id, std::vector<uint8_t> report) {
  auto ch = channel(id);
  if (!ch) {
    print_line("No codec found for device " + id.to_decimal());
    return;
  }
  std::vector<DeviceStatus> snapshots;
  {
    std::lock_guard lock(ch->decoder_mutex);
    auto decoded = ch->decoder.decode_report(report);
    if (!decoded) print_line("Failed to join packet: " + decoded.error().text());
    // Taken whether or not the report decoded, so snapshots do not stay behind for a later report.
    // The swap leaves an empty list for the next one.
    snapshots.swap(ch->pending_status);
  }
  if (snapshots.empty()) return;
  StatusCallback callback;
  {
    std::lock_guard lock(state_->callback_mutex);
    auto it = state_->status_callbacks.find(id);
    // Copied so that the callback runs with no map or decoder mutex held and may itself call
    // get_status or end its subscription. An unsubscription that comes after this copy does not
    // stop the snapshots already in hand.
    if (it != state_->status_callbacks.end()) callback = it->second;
  }
  if (!callback || !*callback) return;
  for (auto& snapshot : snapshots) {
    // Each snapshot has its own try block: a callback that throws loses only that delivery, and
    // the exception does not travel up into the HID layer's thread.
    try {
      (*callback)(std::move(snapshot));
    } catch (const std::exception& e) {
      print_line(std::string("Status callback failed: ") + e.what());
    } catch (...) {
      print_line("Status callback failed");
    }
  }
}

// A failed listing and a host without devices both give an empty list, so callers cannot tell the
// two apart.
std::vector<DeviceId> DeviceLayer::get_device_list() {
  auto list = hid_api::get_device_list(host_);
  return list ? std::move(list).value() : std::vector<DeviceId>{};
}

bool DeviceLayer::sub_connection_changed(ConnectionListener listener) {
  if (host_.sub_connection_changed(std::move(listener))) return true;
  print_line("sub_connection_changed failed");
  return false;
}

void DeviceLayer::unsub_connection_changed(ConnectionListener listener) {
  if (!host_.unsub_connection_changed(std::move(listener))) {
    print_line("unsub_connection_changed failed");
  }
}

void DeviceLayer::sub_device_status_changed(DeviceId id, StatusCallback callback) {
  // Declared before the guard and therefore destroyed after it: the old callback is let go once
  // callback_mutex is free, so whatever its destruction runs may use the layer again.
  StatusCallback old;
  std::lock_guard lock(state_->callback_mutex);
  auto& slot = state_->status_callbacks[id];
  old = std::move(slot);
  slot = std::move(callback);
}

void DeviceLayer::unsub_device_status_changed(DeviceId id) {
  StatusCallback old;
  std::lock_guard lock(state_->callback_mutex);
  auto it = state_->status_callbacks.find(id);
  if (it == state_->status_callbacks.end()) return;
  old = std::move(it->second);
  state_->status_callbacks.erase(it);
}

// Called by the decoder while feed_report holds decoder_mutex, and takes the two status locks
// inside it. Code that holds status_mutex must therefore not call into a decoder, or the two could
// wait for each other.
std::optional<DeviceStatus> DeviceLayer::handle_broadcast(DeviceId id, BroadCast& broadcast) {
  std::lock_guard map_lock(state_->status_mutex);
  auto it = state_->status_map.find(id);
  if (it == state_->status_map.end()) {
    print_line("No status found for device " + id.to_decimal());
    return std::nullopt;
  }
  std::lock_guard lock(it->second->first);
  apply_broadcast(it->second->second, broadcast);
  return it->second->second;
}

DeviceStatus DeviceLayer::get_status(DeviceId id) {
  std::lock_guard map_lock(state_->status_mutex);
  auto it = state_->status_map.find(id);
  // A device that is not open gets a new status rather than an error; is_active_mode tells the
  // cases apart.
  if (it == state_->status_map.end()) return DeviceStatus::new_();
  std::lock_guard lock(it->second->first);
  return it->second->second;
}

// Reads the flag and clears it under one hold, so one refresh is reported to one caller only: of
// two callers that ask after it, the first gets true and the second false.
bool DeviceLayer::status_levels_updated(DeviceId id) {
  std::lock_guard map_lock(state_->status_mutex);
  auto it = state_->status_map.find(id);
  if (it == state_->status_map.end()) return false;
  std::lock_guard lock(it->second->first);
  DeviceStatus& status = it->second->second;
  const bool refreshed = status.auto_accessor_get_levels_refreshed();
  if (refreshed) status.auto_accessor_set_levels_refreshed(false);
  return refreshed;
}

// Changes only the stored status and sends nothing to the keyboard. A device without a status
// entry is ignored.
void DeviceLayer::set_fn_layer(DeviceId id, uint8_t layer) {
  std::lock_guard map_lock(state_->status_mutex);
  auto it = state_->status_map.find(id);
  if (it == state_->status_map.end()) return;
  std::lock_guard lock(it->second->first);
  it->second->second.auto_accessor_set_fn_layer(layer);
}

uint8_t DeviceLayer::report_id_for(DeviceId id) {
  return HidDevice{id}.has_report_id(kReportId1024, host_) ? kReportId1024 : kReportId64;
}

// Writes the packets in order and stops at the first failure, so the packets before it have
// already gone out. It takes no lock itself; callers with a channel hold its send lock, which
// keeps the packets of two messages from mixing.
Result<Unit, std::string> DeviceLayer::send_report(DeviceId id, Packets packets) {
  HidDevice device{id};
  for (auto& packet : packets) {
    // Refuses a short packet before its command byte and header are read below.
    if (packet.size() < kHeaderSize) return Err{std::string("Send report failed")};
    const uint8_t cmd = packet[6];
    if (cmd != 0x13 && cmd != 0x15 && cmd != kCmdScreenBuffer && cmd != 0x27) {
      std::span<const uint8_t> bytes(packet);
      // For the password command only the header and the number of payload bytes are printed,
      // which keeps the password out of the log. A new command that carries secrets needs the same
      // treatment.
      const std::string rest = cmd == kCmdPassword
                                   ? "[<" + std::to_string(packet.size() - kHeaderSize) +
                                         " bytes hidden>]"
                                   : hex_list(bytes.subspan(kHeaderSize));
      print_line("Sending report: " + hex_list(bytes.first(kHeaderSize)) + " " + rest);
    }
    // The printing has to come before this step, since the packet is moved away here. The time
    // limit is given to each packet, not to the whole list, so a message of three packets has
    // three limits to use up.
    auto written = device.send_report_within(std::move(packet), timings_.write_limit, host_);
    if (!written) {
      if (written.error().timed_out) return Err{std::string("Send report Timeout")};
      print_line("Send report failed: " + written.error().error.debug_string());
      return Err{std::string("Send report failed")};
    }
  }
  return Unit{};
}

Result<Unit, std::string> DeviceLayer::send_unanswered(DeviceId id, Packets packets) {
  auto ch = channel(id);
  // Without a channel there is no send lock to take, and the packets are written directly; unlike
  // a request, this path does not need the device to be open.
  if (!ch) return send_report(id, std::move(packets));
  std::lock_guard send(ch->send_lock);
  return send_report(id, std::move(packets));
}

// The shared body of the request methods, which differ only in how `frame` builds the packets. It
// finds the channel, frames, registers and sends under the send lock, and then waits with the lock
// released, so other requests to the same device can go out while this one awaits its answer.
template <class Frame>
Result<Reply, CodecError> DeviceLayer::run_request(
    DeviceId id, MessageKey key, Frame&& frame,
    std::optional<std::chrono::milliseconds> reply_wait) {
  auto ch = channel(id);
  if (!ch) {
    print_line("No codec found for device");
    return Err{CodecError::of(CodecError::Kind::ChannelError)};
  }
  // Frame first: a request that cannot be framed never queues a waiter.
  Result<Packets, CodecError> packets = frame();
  if (!packets) {
    print_line("Request with header: Encode report failed: " + packets.error().text());
    return Err{packets.error()};
  }
  std::optional<ReplyReceiver> receiver;
  Result<Unit, std::string> sent = Unit{};
  {
    // One hold covers registration and writing, so waiters are queued in the order in which their
    // packets go out. The waiter comes first because a reply may arrive while the write is still
    // returning. decoder_mutex is released before the write, so incoming reports can be decoded
    // while a write blocks.
    std::lock_guard send(ch->send_lock);
    {
      std::lock_guard lock(ch->decoder_mutex);
      receiver.emplace(ch->decoder.add_waiter(key));
    }
    sent = send_report(id, std::move(packets).value());
  }
  if (!sent) {
    print_line("Request with header: Send report failed");
    return Err{CodecError::of(CodecError::Kind::ChannelError)};
  }
  // The time runs from the end of the last write, so a slow write or a wait for the send lock does
  // not use up the reply's time.
  const auto deadline = std::chrono::steady_clock::now() + reply_wait.value_or(timings_.reply_wait);
  switch (receiver->wait_until(deadline)) {
    case ReplyReceiver::Outcome::Reply: {
      ReplyMessage message = receiver->take();
      return Reply{std::move(message.header), RwBytes::new_(std::move(message.payload))};
    }
    case ReplyReceiver::Outcome::Closed:
      print_line("rx Error");
      print_line("Request with header: No response from device");
      return Err{CodecError::of(CodecError::Kind::ChannelError)};
    case ReplyReceiver::Outcome::TimedOut:
      break;
  }
  // Reached only after a timeout, as the other two outcomes have returned above.
  receiver->close();
  print_line("request_response Timeout");
  print_line("Request with header: No response from device");
  return Err{CodecError::of(CodecError::Kind::RequestResponseTimeout)};
}

Result<Reply, CodecError> DeviceLayer::request(DeviceId id, uint8_t report_id, uint8_t cmd,
                                               uint8_t index, const RwBytes& payload,
                                               std::optional<std::chrono::milliseconds> wait) {
  // The key repeats the report id, command and index that go into the packets, because the reply
  // is matched by them. The lambda may hold references to the arguments, as run_request calls it
  // before returning.
  return run_request(
      id, MessageKey{report_id, cmd, index},
      [&] { return encode_report(report_id, kRequestEcho, cmd, index, payload); }, wait);
}

Result<Reply, CodecError> DeviceLayer::request_text(
    DeviceId id, uint8_t report_id, uint8_t cmd, uint8_t index, const StringContent& text,
    std::optional<std::chrono::milliseconds> wait) {
  return run_request(
      id, MessageKey{report_id, cmd, index},
      [&] { return encode_string_report(report_id, kRequestEcho, cmd, index, text); }, wait);
}

// Lets the caller choose the echo value, which is not part of the key, and uses the default reply
// time. Failures of all kinds become an absent answer, with the reason only in the printed lines.
// The reply's status is not judged here.
std::optional<std::pair<HidReportHeader, RwBytes>> DeviceLayer::request_response(
    DeviceId id, uint8_t report_id, uint8_t echo, uint8_t cmd, uint8_t index,
    const RwBytes& payload) {
  auto reply = run_request(
      id, MessageKey{report_id, cmd, index},
      [&] { return encode_report(report_id, echo, cmd, index, payload); }, std::nullopt);
  if (!reply) return std::nullopt;
  return std::make_pair(std::move(reply->header), std::move(reply->payload));
}

std::optional<std::pair<HidReportHeader, StringContent>> DeviceLayer::request_response_text(
    DeviceId id, uint8_t report_id, uint8_t echo, uint8_t cmd, uint8_t index,
    const StringContent& text) {
  auto reply = run_request(
      id, MessageKey{report_id, cmd, index},
      [&] { return encode_string_report(report_id, echo, cmd, index, text); }, std::nullopt);
  if (!reply) return std::nullopt;
  // A text's status is its encoding byte; a reply without one is no text.
  const auto status = reply->status();
  if (!status) {
    print_line("Request with header: " + status.error());
    return std::nullopt;
  }
  // The reply's own status byte, not the encoding of the request, decides how the text is read. It
  // was copied out before the header is moved.
  return std::make_pair(std::move(reply->header), StringContent(std::move(reply->payload), *status));
}

std::optional<RwBytes> DeviceLayer::request_payload(DeviceId id, uint8_t report_id, uint8_t echo,
                                                    uint8_t cmd, uint8_t index,
                                                    const RwBytes& payload) {
  auto reply = request_response(id, report_id, echo, cmd, index, payload);
  if (!reply) return std::nullopt;
  // This test is what sets the method apart from request_response: a reply whose status is not
  // accepted counts as no answer.
  if (!accepted_reply_status(reply->first, ReplyForm::Bytes)) return std::nullopt;
  return std::move(reply->second);
}

std::optional<StringContent> DeviceLayer::request_payload_text(DeviceId id, uint8_t report_id,
                                                               uint8_t echo, uint8_t cmd,
                                                               uint8_t index,
                                                               const StringContent& text) {
  auto reply = request_response_text(id, report_id, echo, cmd, index, text);
  if (!reply) return std::nullopt;
  if (!accepted_reply_status(reply->first, ReplyForm::Text)) return std::nullopt;
  return std::move(reply->second);
}

// Asks for index 0, 1, 2 and so on until the device refuses one. If 0 to 2 are accepted and 3
// comes back with a bad status, the list has three elements. What was gathered is returned however
// the loop ends, so a list cut short by failures looks like a complete one.
template <class Element, class Ask>
std::vector<Element> DeviceLayer::all_index(uint8_t cmd, bool text, Ask&& ask) {
  std::vector<Element> list;
  uint8_t index = 0;
  unsigned failures = 0;
  for (;;) {
    // Eight failures in a row end the loop, and a reply in between sets the count back to 0. A
    // device that stays silent can therefore cost eight full reply times.
    if (failures > 7) {
      print_line("Request all index: Too many consecutive failures for cmd " + hex_byte(cmd));
      break;
    }
    std::optional<std::pair<HidReportHeader, Element>> reply = ask(index);
    if (!reply) {
      print_line("Request all index: No response from device " + hex_byte(cmd) + " " +
                 hex_byte(index));
      ++failures;
      // The index is left as it is, so the same element is asked for again. Skipping it would
      // shift the later elements, whose place in the list is their index.
      continue;
    }
    failures = 0;
    const auto status = reply_status(reply->first);
    if (!status) {
      print_line("Request all index: " + status.error());
      break;
    }
    if (!accepts_status(text ? ReplyForm::Text : ReplyForm::Bytes, *status)) {
      print_line("Request all index: Response from device with bad status " + hex_byte(cmd) +
                 " " + hex_byte(index) + " " + hex_byte(*status));
      break;
    }
    list.push_back(std::move(reply->second));
    ++index;
    // Index 0xFE is the last one asked for, which limits the list to 255 elements. Stopping here
    // also keeps the 8-bit index from wrapping to 0 and starting over.
    if (index == 0xFF) {
      print_line("Request all index: Reached end of index " + hex_byte(cmd) + " ");
      break;
    }
  }
  print_line("Request all index: Done with " + std::to_string(list.size()) + " elements");
  return list;
}

std::vector<RwBytes> DeviceLayer::request_all_index(DeviceId id, uint8_t report_id, uint8_t cmd) {
  return all_index<RwBytes>(cmd, false, [&](uint8_t index) {
    return request_response(id, report_id, kRequestEcho, cmd, index, RwBytes());
  });
}

std::vector<StringContent> DeviceLayer::request_all_index_text(DeviceId id, uint8_t report_id,
                                                               uint8_t cmd) {
  return all_index<StringContent>(cmd, true, [&](uint8_t index) {
    // The request carries an empty UTF-16LE text, but each element takes its encoding from its own
    // reply.
    return request_response_text(id, report_id, kRequestEcho, cmd, index,
                                 StringContent(RwBytes(), kEncodingByteUtf16Le));
  });
}

// Holds decoder_mutex so that the size does not change while a report is being decoded. False
// means the device is not open.
bool DeviceLayer::resize_screen_buffer(DeviceId id, uint64_t length) {
  auto ch = channel(id);
  if (!ch) return false;
  std::lock_guard lock(ch->decoder_mutex);
  ch->decoder.resize_screen_buffer(length);
  return true;
}

std::optional<std::vector<uint8_t>> DeviceLayer::screen_buffer(DeviceId id) {
  auto ch = channel(id);
  if (!ch) return std::nullopt;
  std::lock_guard lock(ch->decoder_mutex);
  // The answer is built before the guard is released, so it shows the buffer between two reports
  // and not halfway through one.
  return ch->decoder.screen_buffer();
}

std::optional<size_t> DeviceLayer::queued_waiters(DeviceId id, MessageKey key) {
  auto ch = channel(id);
  if (!ch) return std::nullopt;
  return ch->decoder.queued_waiters(key);
}

DeviceLayer& device_layer() {
  // Made on the first call and never deleted, so its destructor does not run at exit and listeners
  // that are still registered keep a living layer.
  static auto* layer = new DeviceLayer(hid_host());
  return *layer;
}

// --- quick questions ---

uint16_t VeyraDevice::vid(HidHost& host) const {
  auto r = HidDevice{id}.vid(host);
  // 0 stands for a failed query, here and in pid.
  return r ? r.value() : 0;
}
uint16_t VeyraDevice::pid(HidHost& host) const {
  auto r = HidDevice{id}.pid(host);
  return r ? r.value() : 0;
}
bool VeyraDevice::has_report_id(uint8_t report_id, HidHost& host) const {
  return HidDevice{id}.has_report_id(report_id, host);
}
// Makes the same choice as report_id_for, but asks the host it is given instead of the layer's
// own.
uint8_t VeyraDevice::get_report_id(HidHost& host) const {
  return has_report_id(kReportId1024, host) ? kReportId1024 : kReportId64;
}
bool VeyraDevice::is_hispeed(HidHost& host) const { return has_report_id(kReportId1024, host); }
std::optional<std::string> VeyraDevice::get_product_name(HidHost& host) const {
  auto r = HidDevice{id}.get_product_name(host);
  // Absent both when the query fails and when it succeeds without a name.
  return r ? r.value() : std::nullopt;
}
DeviceStatus VeyraDevice::get_status(DeviceLayer& layer) const { return layer.get_status(id); }
// Asking clears the flag, so a second call answers false until the levels are refreshed again.
bool VeyraDevice::levels_updated(DeviceLayer& layer) const {
  return layer.status_levels_updated(id);
}

void debug_log(std::string_view text) { print_line(text); }

}  // namespace quillon
