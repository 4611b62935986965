// The device channel: what the device layer keeps for each connected keyboard so that
// requests are answered and status is followed, and the request path that every device
// operation runs through.
//
// Per keyboard, while its channel is open (active mode): a ReportDecoder, a DeviceStatus and
// one report listener registered with the HID layer that feeds every input report to the
// decoder. init_app registers the layer's connection listener, so channels open when a
// keyboard is added and close when it is removed; passive mode closes a channel by hand (the
// firmware update speaks raw reports), active mode opens it again.
//
// Requests. request() frames a request, writes its packets (each within the write limit) and
// waits for the reply under the key (report id, command, index), at most the reply wait (800
// ms). Registering the waiter and writing the packets happen under the keyboard's send lock,
// which serves callers strictly in the order they arrive: the waiter queue order is the wire
// order, and an operation never overtakes one that was called before it. A reply whose key
// has no live waiter is stale and dropped.
//
// Every function is a blocking C++ function, safe to call from several threads at once. The
// process uses one DeviceLayer over hid_host() (device_layer()); tests build their own over a
// HidHost of the simulated bus.
//
// Threads and locks. Reports are decoded on the keyboard's reader thread under the decoder's
// lock; a status callback runs on that thread after the decoder's lock is released, before
// the next report is read, so a slow application never blocks requests to that keyboard. No
// map lock is held while the HID layer or an application callable is called, except the
// listener map around the removal of a report listener.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/device_id.h"
#include "api/hid/hid_api.h"
#include "api/hid/os_hid.h"
#include "api/result.h"
#include "api/veyra_device/byte_converter.h"
#include "api/veyra_device/report_codec.h"
#include "api/veyra_device/structures/status_records.h"
#include "api/veyra_device/structures/text_records.h"
#include "quillon/channel_timing.h"

namespace quillon {

struct ChannelTimings {
  std::chrono::milliseconds reply_wait{channel_timing::kReplyWait};  // after the last packet was written
  std::chrono::milliseconds write_limit{1000};  // per packet
  ReassemblyLimits reassembly{};
};

// The status callback of one keyboard; called with a copy of the record after each broadcast.
using StatusCallback = std::shared_ptr<const std::function<void(DeviceStatus)>>;

// A reply as request() answers it: the header of its last packet and its payload.
struct Reply {
  HidReportHeader header;
  RwBytes payload;  // a new buffer holding exactly the payload
  Result<uint8_t> status() const;  // reply_status of the header
};

class DeviceLayer {
 public:
  explicit DeviceLayer(HidHost& host, ChannelTimings timings = {});
  ~DeviceLayer();
  DeviceLayer(const DeviceLayer&) = delete;
  DeviceLayer& operator=(const DeviceLayer&) = delete;

  HidHost& host() { return host_; }
  const ChannelTimings& timings() const { return timings_; }

  // --- set-up and modes ---
  // Registers the layer's connection listener (a second call does nothing); prints
  // "device_api init success" or "device_api init failed: " and the error.
  void init_app();
  // Opens (connected) or closes the keyboard's channel. Serialised: one open or close runs
  // at a time. Opening an open channel keeps its registered report listener and starts a
  // fresh decoder and status record.
  void device_connection_changed(DeviceId id, bool connected);
  // Opens the channel when the keyboard declares report 0x21, 0x22 or 2; false otherwise.
  bool active_mode(DeviceId id);
  // Closes the channel; always true.
  bool passiv_mode(DeviceId id);
  bool is_active_mode(DeviceId id) const;
  // The body of a channel's report listener.
  void feed_report(DeviceId id, std::vector<uint8_t> report);

  std::vector<DeviceId> get_device_list();
  // Hand the listener to the HID layer; a failure prints "sub_connection_changed failed"
  // (or "unsub_connection_changed failed"). True when the listener was registered.
  bool sub_connection_changed(ConnectionListener listener);
  void unsub_connection_changed(ConnectionListener listener);
  // One callback per keyboard: a second subscription replaces the first.
  void sub_device_status_changed(DeviceId id, StatusCallback callback);
  void unsub_device_status_changed(DeviceId id);

  // --- status ---
  // Applies a broadcast to the keyboard's record and answers the snapshot for its status
  // callback (absent without a record), which feed_report delivers once it released the
  // decoder.
  std::optional<DeviceStatus> handle_broadcast(DeviceId id, BroadCast& broadcast);
  // A copy of the live status; a fresh record when the channel keeps none.
  DeviceStatus get_status(DeviceId id);
  // Whether key travel samples arrived since the last question (clears the flag).
  bool status_levels_updated(DeviceId id);
  // Sets the function layer (the device information read does).
  void set_fn_layer(DeviceId id, uint8_t layer);

  // --- requests ---
  // 0x22 when the keyboard declares the 1024-byte report, else 0x21.
  uint8_t report_id_for(DeviceId id);
  // Writes the packets in order, each within the write limit. Errors: "Send report failed",
  // "Send report Timeout".
  Result<Unit, std::string> send_report(DeviceId id, Packets packets);
  // send_report for a request that expects no reply, in turn with the keyboard's other
  // requests (under its send lock), so that it never falls between another request's packets.
  Result<Unit, std::string> send_unanswered(DeviceId id, Packets packets);

  // The request API of the device operations: one request (echo 0x13) and its reply, or
  // the codec error that says why there is none: UnsupportedReportId, BadEncodingByte,
  // RequestResponseTimeout (no reply within `reply_wait`, the layer's 800 ms by default),
  // ChannelError (no channel, a failed or timed-out write, the slot closed). The reply's
  // status is not judged.
  Result<Reply, CodecError> request(DeviceId id, uint8_t report_id, uint8_t cmd, uint8_t index,
                                    const RwBytes& payload,
                                    std::optional<std::chrono::milliseconds> reply_wait = {});
  Result<Reply, CodecError> request_text(
      DeviceId id, uint8_t report_id, uint8_t cmd, uint8_t index, const StringContent& text,
      std::optional<std::chrono::milliseconds> reply_wait = {});

  // The forms the device operations were described with: nothing on any failure (a line
  // says why).
  std::optional<std::pair<HidReportHeader, RwBytes>> request_response(
      DeviceId id, uint8_t report_id, uint8_t echo, uint8_t cmd, uint8_t index,
      const RwBytes& payload);
  std::optional<std::pair<HidReportHeader, StringContent>> request_response_text(
      DeviceId id, uint8_t report_id, uint8_t echo, uint8_t cmd, uint8_t index,
      const StringContent& text);
  // The reply's payload when its status is accepted (0, 2, 3).
  std::optional<RwBytes> request_payload(DeviceId id, uint8_t report_id, uint8_t echo,
                                         uint8_t cmd, uint8_t index, const RwBytes& payload);
  // The text form: the reply's text with its status as encoding byte.
  std::optional<StringContent> request_payload_text(DeviceId id, uint8_t report_id,
                                                    uint8_t echo, uint8_t cmd, uint8_t index,
                                                    const StringContent& text);
  // Index 0, 1, ... until the keyboard refuses one (status 1 or 4 and above), index 0xFF
  // would be next, or eight attempts in a row failed.
  std::vector<RwBytes> request_all_index(DeviceId id, uint8_t report_id, uint8_t cmd);
  std::vector<StringContent> request_all_index_text(DeviceId id, uint8_t report_id,
                                                    uint8_t cmd);

  // The screen buffer of an open channel (the screen-buffer pull sizes it, then reads it);
  // absent without a channel.
  bool resize_screen_buffer(DeviceId id, uint64_t length);
  std::optional<std::vector<uint8_t>> screen_buffer(DeviceId id);
  // Waiters queued under a key of an open channel, closed ones included.
  std::optional<size_t> queued_waiters(DeviceId id, MessageKey key);

 private:
  struct Channel;
  struct Life;
  struct State;
  std::shared_ptr<Channel> channel(DeviceId id) const;
  template <class Frame>
  Result<Reply, CodecError> run_request(DeviceId id, MessageKey key, Frame&& frame,
                                        std::optional<std::chrono::milliseconds> reply_wait);
  template <class Element, class Ask>
  std::vector<Element> all_index(uint8_t cmd, bool text, Ask&& ask);

  HidHost& host_;
  const ChannelTimings timings_;
  std::shared_ptr<Life> life_;
  std::unique_ptr<State> state_;
};

// The process's device layer, over hid_host(): created at first use, never destroyed.
DeviceLayer& device_layer();

// The device layer's handle of a keyboard: its id and nothing else.
struct VeyraDevice {
  DeviceId id;

  static VeyraDevice from_uuid(DeviceId id) { return VeyraDevice{id}; }
  DeviceId get_uuid() const { return id; }
  // The quick questions: neutral answers (0, false, absent) when the HID layer fails.
  uint16_t vid(HidHost& host = hid_host()) const;
  uint16_t pid(HidHost& host = hid_host()) const;
  bool has_report_id(uint8_t report_id, HidHost& host = hid_host()) const;
  uint8_t get_report_id(HidHost& host = hid_host()) const;
  bool is_hispeed(HidHost& host = hid_host()) const;
  std::optional<std::string> get_product_name(HidHost& host = hid_host()) const;
  DeviceStatus get_status(DeviceLayer& layer = device_layer()) const;
  bool levels_updated(DeviceLayer& layer = device_layer()) const;
};

// The library's identity, fixed when the library is built.
std::string get_lib_name();
std::string get_lib_version();     // "<project version>.<build number>-<revision, 8 digits>"
std::string get_lib_build_time();  // RFC 3339 local time with its offset
// Writes the application's text as one line on standard output.
void debug_log(std::string_view text);

}  // namespace quillon
