// The report codec: how a message to or from the keyboard travels as HID reports.
//
// Every packet opens with an eight-byte header (HidReportHeader): report id, echo, a 16-bit
// checksum, a word holding the length (bits 0-9: payload bytes + 4) and the status (bits
// 10-15), the command and the index. Report 0x21 carries at most 56 payload bytes per packet,
// report 0x22 at most 1016. Status 1 marks a packet after which more of the same message
// follow; a text's last packet carries the text's encoding byte.
//
// encode_report and encode_string_report cut a request into packets. A ReportDecoder is the
// receiving half for one keyboard: it checks every input report, joins continuation packets
// under their key (report id, command, index), and hands each whole message to the oldest
// live request waiting under that key, to its broadcast handler (command 0xFF, echo 0) or
// into its screen buffer (command 0x25).
//
// Threads: the encoders keep no state. A decoder is not locked by itself: its owner (the
// device channel) holds one lock around every call into it; inside, the partial packets and
// the waiter queues have locks of their own, held for one map operation each, so a request
// waiting for its reply never needs the owner's lock.
#pragma once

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
#include <unordered_map>
#include <vector>

#include "api/device_id.h"
#include "api/result.h"
#include "api/spin_wait.h"
#include "api/veyra_device/byte_converter.h"
#include "api/veyra_device/structures/broadcast_records.h"
#include "api/veyra_device/structures/report_header.h"
#include "api/veyra_device/structures/text_records.h"

namespace quillon {

inline constexpr uint8_t kReportId64 = 0x21;
inline constexpr uint8_t kReportId1024 = 0x22;
inline constexpr uint8_t kRequestEcho = 0x13;
inline constexpr size_t kHeaderSize = 8;
inline constexpr uint8_t kStatusMore = 1;

inline constexpr uint8_t kCmdBroadcast = 0xFF;
inline constexpr uint8_t kCmdScreenBuffer = 0x25;
// Passwords travel under this command: their bytes never appear in any diagnostic line.
inline constexpr uint8_t kCmdPassword = 0x16;

// Payload bytes per packet: 56 for report 0x21, 1016 for 0x22, absent for any other id.
std::optional<size_t> packet_capacity(uint8_t report_id);

// The codec's errors; the kind's number is how it crosses the library interface.
struct CodecError {
  enum class Kind : uint32_t {
    BadReportHeaderLength = 0,
    BadReportHeader = 1,
    BadReportLength = 2,
    CrcError = 3,
    RequestResponseTimeout = 4,
    ChannelError = 5,
    UnsupportedReportId = 6,
    BadScreenBuffer = 7,
    BadEncodingByte = 8,
  };
  Kind kind = Kind::BadReportHeader;
  uint64_t length = 0;    // BadReportHeaderLength, BadReportLength
  uint8_t report_id = 0;  // UnsupportedReportId

  static CodecError of(Kind kind) { return CodecError{kind, 0, 0}; }
  static CodecError bad_header_length(uint64_t n) { return {Kind::BadReportHeaderLength, n, 0}; }
  static CodecError bad_length(uint64_t n) { return {Kind::BadReportLength, n, 0}; }
  static CodecError unsupported_report_id(uint8_t id) {
    return {Kind::UnsupportedReportId, 0, id};
  }

  // The display text ("Unsupported report id: 32").
  std::string text() const;
  friend bool operator==(const CodecError&, const CodecError&) = default;
};

// The key under which packets are joined and replies matched to requests.
struct MessageKey {
  uint8_t report_id = 0;
  uint8_t cmd = 0;
  uint8_t index = 0;
  friend bool operator==(const MessageKey&, const MessageKey&) = default;
};
struct MessageKeyHash {
  size_t operator()(const MessageKey& k) const noexcept {
    return (size_t{k.report_id} << 16) | (size_t{k.cmd} << 8) | k.index;
  }
};

// The 16-bit sum of the bytes as little-endian words (an odd last byte is a low byte),
// wrapping. The caller zeroes the checksum field first.
uint16_t report_checksum(std::span<const uint8_t> bytes);

// "[21, 13, 4B]": two-digit upper-case hexadecimal, ", " between.
std::string hex_list(std::span<const uint8_t> bytes);
// "[33, 19]": decimal.
std::string decimal_list(std::span<const uint8_t> bytes);
// Two upper-case hexadecimal digits.
std::string hex_byte(uint8_t value);

using Packets = std::vector<std::vector<uint8_t>>;

// The packets of one request, in sending order: header, payload share, zero padding to a
// multiple of four. Fails with UnsupportedReportId for an id other than 0x21 and 0x22.
Result<Packets, CodecError> encode_report(uint8_t report_id, uint8_t echo, uint8_t cmd,
                                          uint8_t index, const RwBytes& payload);
// The same over a text; the last packet's status is the text's encoding byte. A text whose
// encoding byte is absent or not one of 2 (GB18030), 3 (UTF-16LE) and 4 (UTF-8) fails with
// BadEncodingByte and nothing is built.
Result<Packets, CodecError> encode_string_report(uint8_t report_id, uint8_t echo, uint8_t cmd,
                                                 uint8_t index, const StringContent& text);

// The status bits (10-15) of a packet's length word.
constexpr uint8_t status_of_word(uint16_t word) { return static_cast<uint8_t>(word >> 10); }

// The one rule for the status of a reply, used by every path that judges a reply: the status
// bits of the header word at offset 4. A header too short to hold that word has no status:
// "sta_len not found in HidReportHeader", and the reply is refused.
Result<uint8_t> reply_status(const HidReportHeader& header);

// How a request reads its reply: as bytes, or as a text (whose status is its encoding byte).
enum class ReplyForm { Bytes, Text };
// Whether a request of that form accepts a reply with this status: 0, 2 and 3; a text also 4
// (a UTF-8 text). Status 1 (more packets follow) and every error status are refused.
bool accepts_status(ReplyForm form, uint8_t status);
// The reply's status when the request accepts it; otherwise the refusal: the missing-word
// text, or "Refused status " and the status in two hexadecimal digits.
Result<uint8_t> accepted_reply_status(const HidReportHeader& header, ReplyForm form);

// A whole message: the header of its last packet (its own eight-byte buffer) and the joined
// payload.
struct ReplyMessage {
  HidReportHeader header;
  std::vector<uint8_t> payload;
  Result<uint8_t> status() const;  // reply_status of the header
  // "(HidReportHeader { bytes: RwBytes { ... } }, [1, 2])"
  std::string debug_string() const;
};

// The one-shot slot between a waiting request and the decoder. The decoder keeps the
// sending end (ResponseWaiter) in its queue; the request keeps the receiving end. Dropping
// either end closes the slot.
class ReplySlot;

class ResponseWaiter {
 public:
  explicit ResponseWaiter(std::shared_ptr<ReplySlot> slot);
  ResponseWaiter(ResponseWaiter&&) noexcept = default;
  ResponseWaiter& operator=(ResponseWaiter&&) noexcept;
  ~ResponseWaiter();
  // Whether the receiving end still waits.
  bool live() const;
  // Fills the slot; gives the message back when the receiving end went away meanwhile.
  std::optional<ReplyMessage> send(ReplyMessage message);

 private:
  void close();
  std::shared_ptr<ReplySlot> slot_;
};

class ReplyReceiver {
 public:
  enum class Outcome { Reply, Closed, TimedOut };
  explicit ReplyReceiver(std::shared_ptr<ReplySlot> slot);
  ReplyReceiver(ReplyReceiver&&) noexcept = default;
  ReplyReceiver& operator=(ReplyReceiver&&) noexcept;
  ~ReplyReceiver();
  // Waits until a reply is there, the sending end is gone, or the deadline (monotonic clock)
  // passed. A reply present at the deadline is still taken.
  Outcome wait_until(std::chrono::steady_clock::time_point deadline);
  // The reply after Outcome::Reply (once).
  ReplyMessage take();
  // Gives up: the slot takes no reply from now on.
  void close();

 private:
  std::shared_ptr<ReplySlot> slot_;
};

// The decoder's limits on joining: a message longer than max_message_bytes is dropped, and
// collected bytes older than max_partial_age are discarded, never joined to a later packet.
struct ReassemblyLimits {
  size_t max_message_bytes = 64 * 1024;
  std::chrono::milliseconds max_partial_age{1000};
  // The screen buffer grows from keyboard data only up to this size.
  size_t max_screen_buffer_bytes = 4 * 1024 * 1024;
};

class ReportDecoder {
 public:
  using BroadcastHandler = std::function<void(DeviceId, BroadCast&)>;

  ReportDecoder(DeviceId device_id, BroadcastHandler handler, ReassemblyLimits limits = {});
  ReportDecoder(const ReportDecoder&) = delete;
  ReportDecoder& operator=(const ReportDecoder&) = delete;

  DeviceId device_id() const { return device_id_; }

  // Checks one input report (report id first; it may hold padding after the packet), joins
  // it and dispatches whole messages. The checksum check zeroes bytes 2 and 3 of `report`.
  Result<Unit, CodecError> decode_report(std::vector<uint8_t>& report);
  // Routes one whole message (called by decode_report).
  void dispatch_report(ReplyMessage message);

  // Appends a waiter under the key and answers its receiving end. Waiters of the key whose
  // requests gave up are discarded first; when none is left, so are the bytes collected
  // under the key (they belong to a reply nobody waits for).
  ReplyReceiver add_waiter(MessageKey key);
  // Waiters in the key's queue, closed ones included (for tests).
  size_t queued_waiters(MessageKey key) const;
  // Keys with collected bytes of an unfinished message.
  size_t partial_messages() const;

  const std::vector<uint8_t>& screen_buffer() const { return screen_buffer_; }
  void resize_screen_buffer(uint64_t length);

 private:
  struct Partial {
    std::vector<uint8_t> bytes;
    std::chrono::steady_clock::time_point updated;
    bool poisoned = false;  // a packet of this message was lost or rejected
  };
  void reject_partial(std::span<const uint8_t> report);
  void fill_screen_buffer(const std::vector<uint8_t>& payload);

  const DeviceId device_id_;
  const BroadcastHandler broadcast_handler_;
  const ReassemblyLimits limits_;
  mutable std::mutex partial_mutex_;
  std::unordered_map<MessageKey, Partial, MessageKeyHash> partial_packets_;
  mutable std::mutex waiter_mutex_;
  std::unordered_map<MessageKey, std::deque<ResponseWaiter>, MessageKeyHash> waiters_;
  std::vector<uint8_t> screen_buffer_;
  // How soon this keyboard's replies used to come, for the requests' wait.
  std::shared_ptr<SpinHistory> reply_time_ = std::make_shared<SpinHistory>();
};

// The diagnostic line for a reply status that names a condition ("Index does not exist: 10
// 03"), or nothing.
void log_reply_status(uint8_t status, uint8_t cmd, uint8_t index,
                      std::span<const uint8_t> payload);

}  // namespace quillon
