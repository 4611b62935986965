/*
 * Cuts outgoing payloads into checksummed HID packets and joins incoming reports into whole
 * messages for whoever waits for them. An input report runs through decode_report, which verifies
 * it and collects continuation packets per key, then through dispatch_report, which picks the
 * broadcast handler, the screen buffer or a waiting request. A request has to call add_waiter
 * before its reply can arrive, because a message that finds no live waiter is logged and dropped.
 * Request and decoder then meet in a shared ReplySlot with its own mutex, so the wait itself holds
 * no decoder lock. Where locks nest, the order is waiter_mutex_ first, then partial_mutex_ or a
 * slot's mutex.
 */
#include "api/veyra_device/report_codec.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "api/log.h"
#include "api/spin_wait.h"

namespace quillon {

// Owned jointly by one ResponseWaiter and one ReplyReceiver, so it lives until the later of the
// two lets go. `reply` and the two alive flags are touched only under `mutex`; `settled` merely
// ends the spin early, and wait_until decides again under the lock.
class ReplySlot {
 public:
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<ReplyMessage> reply;
  bool sender_alive = true;
  bool receiver_alive = true;
  // Set under `mutex` once a reply is there or the sending end is gone; read without it by
  // a receiver that watches for the answer before it sleeps.
  std::atomic<bool> settled{false};
  // Whether the replies of this keyboard used to come within the spin; shared by its slots.
  std::shared_ptr<SpinHistory> reply_time;
};

namespace {
// How long a request looks for its reply before it sleeps: a keyboard that answers at once
// is answered without waking the request.
constexpr auto kReplySpin = std::chrono::microseconds(50);
}  // namespace

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Every line that prints payload bytes asks this first, so another command to be hidden is added
// here alone.
bool hides_payload(uint8_t cmd) { return cmd == kCmdPassword; }

// Payload rendering for diagnostic lines: a password's bytes are never shown.
std::string payload_hex(uint8_t cmd, std::span<const uint8_t> payload) {
  if (hides_payload(cmd)) return "[<" + std::to_string(payload.size()) + " bytes hidden>]";
  return hex_list(payload);
}

// Low byte first; the caller makes sure that at + 1 lies inside the buffer.
void put_u16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t get_u16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Example for report 0x21 and 100 payload bytes: the first packet takes 56 bytes with status 1, so
// its word is 60 | (1 << 10) = 0x043C, sent as 3C 04; the second takes 44 bytes, length 48, with
// `last_status` or 0.
Result<Packets, CodecError> frame(uint8_t report_id, uint8_t echo, uint8_t cmd, uint8_t index,
                                  const std::vector<uint8_t>& payload,
                                  std::optional<uint8_t> last_status) {
  const auto capacity = packet_capacity(report_id);
  if (!capacity) return Err{CodecError::unsupported_report_id(report_id)};
  Packets packets;
  const size_t total = payload.size();
  size_t offset = 0;
  // The body runs once even for an empty payload, which gives a single header-only packet with
  // length 4.
  do {
    const size_t chunk = std::min(total - offset, *capacity);
    // Strictly greater: a payload of exactly 56 bytes under report 0x21 is one last packet, with
    // no empty one after it.
    const bool more = total - offset > *capacity;
    std::vector<uint8_t> packet(kHeaderSize + chunk, 0);
    packet[0] = report_id;
    packet[1] = echo;
    packet[6] = cmd;
    packet[7] = index;
    const uint8_t status = more ? kStatusMore : last_status.value_or(0);
    // The 4 counts header bytes 4 to 7 (word, command, index). The largest value, 1016 + 4 = 1020,
    // still fits in the ten length bits.
    const auto len = static_cast<uint16_t>((chunk + 4) & 0x3FF);
    put_u16(packet, 4, static_cast<uint16_t>(len | ((status & 0x3F) << 10)));
    std::copy_n(payload.begin() + static_cast<std::ptrdiff_t>(offset), chunk,
                packet.begin() + kHeaderSize);
    // Has to come after every other field and the payload are in place, while bytes 2 and 3 are
    // still zero, because the sum covers them.
    put_u16(packet, 2, report_checksum(packet));
    // Rounds up to a multiple of four, so 13 bytes become 16. Zeros add nothing to the sum, so
    // padding after the checksum leaves it valid.
    packet.resize((packet.size() + 3) / 4 * 4, 0);
    packets.push_back(std::move(packet));
    offset += chunk;
  } while (offset < total);
  return packets;
}

std::vector<uint8_t> view_bytes(const RwBytes& view) {
  auto bytes = view.into_vec();
  // A view that does not lie within its buffer has no bytes to send.
  return bytes ? std::move(bytes).value() : std::vector<uint8_t>{};
}

}  // namespace

// Capacity plus the eight header bytes makes 64 or 1024 bytes, the full packet for that id.
std::optional<size_t> packet_capacity(uint8_t report_id) {
  if (report_id == kReportId64) return size_t{56};
  if (report_id == kReportId1024) return size_t{1016};
  return std::nullopt;
}

std::string CodecError::text() const {
  switch (kind) {
    case Kind::BadReportHeaderLength:
      return "Bad Report Header Length: " + std::to_string(length);
    case Kind::BadReportHeader:
      return "Bad Report Header";
    case Kind::BadReportLength:
      return "Bad Report Length: " + std::to_string(length);
    case Kind::CrcError:
      return "CRC error, broken packet";
    case Kind::RequestResponseTimeout:
      return "Request response timeout";
    case Kind::ChannelError:
      return "Channel error";
    case Kind::UnsupportedReportId:
      return "Unsupported report id: " + std::to_string(report_id);
    case Kind::BadScreenBuffer:
      return "Bad Screen Buffer";
    case Kind::BadEncodingByte:
      return "Bad encoding byte in StringContent";
  }
  // Reached only when `kind` holds a number outside the enumerators.
  return "Bad Report Header";
}

uint16_t report_checksum(std::span<const uint8_t> bytes) {
  // Wrapping at 32 bits would not disturb the low 16 bits that are kept. Example: 21 13 01 sums to
  // 0x21 + 0x1300 + 0x01 = 0x1322.
  uint32_t sum = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    sum += (i % 2 == 0) ? uint32_t{bytes[i]} : (uint32_t{bytes[i]} << 8);
  }
  return static_cast<uint16_t>(sum & 0xFFFF);
}

std::string hex_byte(uint8_t value) {
  std::string out(2, '0');
  out[0] = kHexDigits[value >> 4];
  out[1] = kHexDigits[value & 0x0F];
  return out;
}

std::string hex_list(std::span<const uint8_t> bytes) {
  std::string out = "[";
  // Four characters per byte cover two digits and a separator; the last byte has no separator, so
  // this is two more than needed: 14 for three bytes, 12 used.
  out.reserve(2 + bytes.size() * 4);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) out += ", ";
    out += hex_byte(bytes[i]);
  }
  out += ']';
  return out;
}

std::string decimal_list(std::span<const uint8_t> bytes) {
  std::string out = "[";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) out += ", ";
    out += std::to_string(bytes[i]);
  }
  out += ']';
  return out;
}

Result<Packets, CodecError> encode_report(uint8_t report_id, uint8_t echo, uint8_t cmd,
                                          uint8_t index, const RwBytes& payload) {
  // frame tests the id as well; testing it here refuses a bad id before the payload is copied out
  // of its view.
  if (!packet_capacity(report_id)) return Err{CodecError::unsupported_report_id(report_id)};
  return frame(report_id, echo, cmd, index, view_bytes(payload), std::nullopt);
}

Result<Packets, CodecError> encode_string_report(uint8_t report_id, uint8_t echo, uint8_t cmd,
                                                 uint8_t index, const StringContent& text) {
  // Comes before the encoding test, so a request wrong in both gets UnsupportedReportId.
  if (!packet_capacity(report_id)) return Err{CodecError::unsupported_report_id(report_id)};
  const auto encoding = text.auto_accessor_get_encoding_byte();
  // The range test works because the accepted encoding bytes are consecutive, 2 to 4. It also
  // keeps out 1, which on the last packet would announce a further one.
  if (!encoding || *encoding < kEncodingByteGb18030 || *encoding > kEncodingByteUtf8) {
    return Err{CodecError::of(CodecError::Kind::BadEncodingByte)};
  }
  return frame(report_id, echo, cmd, index, view_bytes(text.bytes()), encoding);
}

Result<uint8_t> reply_status(const HidReportHeader& header) {
  // Read through a copy of the view: the accessor can write, this never does.
  auto status = HidReportHeader(header.bytes()).status();
  if (!status) return Err{std::move(status).error()};
  return **status;
}

bool accepts_status(ReplyForm form, uint8_t status) {
  if (status == 0 || status == 2 || status == 3) return true;
  return form == ReplyForm::Text && status == kEncodingByteUtf8;
}

Result<uint8_t> accepted_reply_status(const HidReportHeader& header, ReplyForm form) {
  auto status = reply_status(header);
  if (!status) return status;
  if (!accepts_status(form, *status)) return Err{"Refused status " + hex_byte(*status)};
  return status;
}

Result<uint8_t> ReplyMessage::status() const { return reply_status(header); }

// The header bytes are printed for every command; for a hidden one only the payload is replaced by
// its size.
std::string ReplyMessage::debug_string() const {
  const uint8_t cmd = header.bytes().u8(6).value_or(0);
  std::string payload_text =
      hides_payload(cmd) ? "[<" + std::to_string(payload.size()) + " bytes hidden>]"
                         : decimal_list(payload);
  return "(HidReportHeader { bytes: " + header.bytes().debug_string() + " }, " + payload_text +
         ")";
}

// --- reply slot ---

ResponseWaiter::ResponseWaiter(std::shared_ptr<ReplySlot> slot) : slot_(std::move(slot)) {}

// Closes the slot held so far, so that its receiver wakes with Closed instead of sleeping until
// its deadline. std::erase_if in add_waiter moves waiters over discarded ones through this
// operator.
ResponseWaiter& ResponseWaiter::operator=(ResponseWaiter&& other) noexcept {
  if (this != &other) {
    close();
    slot_ = std::move(other.slot_);
  }
  return *this;
}

ResponseWaiter::~ResponseWaiter() { close(); }

// A reply already in the slot stays there, and the receiver can still take it. The flags change
// under the mutex so that a receiver between its check and its sleep cannot miss the wake-up. Once
// `slot_` is reset, or moved away, a further call does nothing.
void ResponseWaiter::close() {
  if (!slot_) return;
  {
    std::lock_guard lock(slot_->mutex);
    slot_->sender_alive = false;
    slot_->settled.store(true, std::memory_order_release);
  }
  slot_->changed.notify_all();
  slot_.reset();
}

// The answer can be out of date as soon as the lock is released, which is why send tests the same
// conditions again.
bool ResponseWaiter::live() const {
  if (!slot_) return false;
  std::lock_guard lock(slot_->mutex);
  return slot_->receiver_alive && !slot_->reply;
}

// An empty result means delivered; otherwise the caller gets its message back unchanged.
std::optional<ReplyMessage> ResponseWaiter::send(ReplyMessage message) {
  if (!slot_) return message;
  {
    std::lock_guard lock(slot_->mutex);
    if (!slot_->receiver_alive || slot_->reply) return message;
    slot_->reply = std::move(message);
    slot_->settled.store(true, std::memory_order_release);
  }
  slot_->changed.notify_all();
  return std::nullopt;
}

ReplyReceiver::ReplyReceiver(std::shared_ptr<ReplySlot> slot) : slot_(std::move(slot)) {}

ReplyReceiver& ReplyReceiver::operator=(ReplyReceiver&& other) noexcept {
  if (this != &other) {
    close();
    slot_ = std::move(other.slot_);
  }
  return *this;
}

ReplyReceiver::~ReplyReceiver() { close(); }

// Keeps `slot_` and wakes nobody, since the sending end never sleeps on the slot. The closed
// waiter stays in the decoder's queue until add_waiter or dispatch_report comes across it.
void ReplyReceiver::close() {
  if (!slot_) return;
  std::lock_guard lock(slot_->mutex);
  slot_->receiver_alive = false;
}

// Works in two phases: an optional short spin on `settled` without the lock, then a sleep on the
// condition variable. The spin's result is ignored, because the loop below reads the real state
// under the mutex.
ReplyReceiver::Outcome ReplyReceiver::wait_until(std::chrono::steady_clock::time_point deadline) {
  if (!slot_) return Outcome::Closed;
  const auto start = std::chrono::steady_clock::now();
  SpinHistory* history = slot_->reply_time.get();
  if (!history || history->worth_spinning()) {
    (void)spin_until([&] { return slot_->settled.load(std::memory_order_acquire); },
                     std::min<std::chrono::nanoseconds>(kReplySpin, deadline - start));
  }
  std::unique_lock lock(slot_->mutex);
  // A wake-up proves nothing by itself, as it may be spurious, so each round tests all the
  // conditions again.
  for (;;) {
    // Must be tested before `sender_alive`: dispatch_report destroys its waiter right after
    // sending, so a delivered reply is often found with the sender already gone. Testing it before
    // the deadline lets a reply win that arrives just in time.
    if (slot_->reply) {
      // Records whether a spin would have caught the reply: 30 microseconds counts as true, 80 as
      // false. A closed slot records nothing, as it says nothing about the keyboard's speed.
      if (history) history->record(std::chrono::steady_clock::now() - start <= kReplySpin);
      return Outcome::Reply;
    }
    if (!slot_->sender_alive) return Outcome::Closed;
    if (std::chrono::steady_clock::now() >= deadline) {
      if (history) history->record(false);
      return Outcome::TimedOut;
    }
    slot_->changed.wait_until(lock, deadline);
  }
}

// Call only after wait_until returned Reply; dereferencing an empty `reply` is undefined. The
// reset is needed because an optional that was moved from still counts as filled.
ReplyMessage ReplyReceiver::take() {
  std::lock_guard lock(slot_->mutex);
  ReplyMessage message = std::move(*slot_->reply);
  slot_->reply.reset();
  return message;
}

// --- decoder ---

void log_reply_status(uint8_t status, uint8_t cmd, uint8_t index,
                      std::span<const uint8_t> payload) {
  const std::string key = hex_byte(cmd) + " " + hex_byte(index);
  switch (status) {
    case 0:
    case 1:
    case 2:
      return;
    // Status 3 is one that accepts_status takes, so this line is information and not a refusal.
    case 3:
      print_line("UTF16LE string: " + key);
      return;
    case 16:
      print_line("Index does not exist: " + key);
      return;
    case 17:
      // The payload is printed as the keyboard's answer to what length it allows, through
      // payload_hex so that a hidden command shows only a size.
      print_line("Data length too long: " + key + " max len " + payload_hex(cmd, payload));
      return;
    case 18:
      print_line("Data length too short: " + key);
      return;
    case 19:
      print_line("Data mismatch: " + key);
      return;
    case 20:
      print_line("Alignment error: " + key);
      return;
    case 60:
      print_line("CRC error: " + key);
      return;
    case 61:
      print_line("Data length too long: " + key);
      return;
    case 62:
      print_line("Index cannot be written: " + key);
      return;
    case 63:
      print_line("Cmd does not exist: " + key);
      return;
    default:
      // The second number here is the status, where the other lines print the index.
      print_line("Unknown status: " + hex_byte(cmd) + " " + hex_byte(status));
      return;
  }
}

ReportDecoder::ReportDecoder(DeviceId device_id, BroadcastHandler handler,
                             ReassemblyLimits limits)
    : device_id_(device_id), broadcast_handler_(std::move(handler)), limits_(limits) {}

// Needs a report of at least kHeaderSize bytes; decode_report calls it only after that check.
void ReportDecoder::reject_partial(std::span<const uint8_t> report) {
  // The rejected packet's own header says which message it belonged to. Bytes collected for
  // that message are never joined to what follows: when more packets of it are still to
  // come, they are dropped up to and including its last packet.
  const MessageKey key{report[0], report[6], report[7]};
  const bool more = status_of_word(get_u16(report, 4)) == kStatusMore;
  std::lock_guard lock(partial_mutex_);
  if (more) {
    // Replaces whatever was collected with an empty poisoned entry, which swallows the following
    // packets; its fresh time lets it expire like any other entry.
    partial_packets_[key] = Partial{{}, std::chrono::steady_clock::now(), true};
  } else {
    // The rejected packet was the last one, so nothing is left to swallow and the key is free
    // again.
    partial_packets_.erase(key);
  }
}

// An error means a malformed report. Unit covers everything else: a message dispatched, a packet
// stored, a message dropped, or a report with a foreign id or echo that is ignored.
Result<Unit, CodecError> ReportDecoder::decode_report(std::vector<uint8_t>& report) {
  const size_t n = report.size();
  if (n < kHeaderSize) {
    print_line("Bad Report Header Length " + std::to_string(n));
    return Err{CodecError::bad_header_length(n)};
  }
  // Copied before the checksum field is zeroed, so the dispatched header still shows the checksum
  // as received.
  std::vector<uint8_t> header_bytes(report.begin(), report.begin() + kHeaderSize);
  const uint8_t report_id = header_bytes[0];
  if (report_id != kReportId64 && report_id != kReportId1024) return Unit{};
  const uint8_t echo = header_bytes[1];
  // The checksum is compared only for echo 0x13; a report with echo 0 goes straight to the length
  // check, and any other echo is ignored.
  if (echo == kRequestEcho) {
    const uint16_t received = get_u16(report, 2);
    // The sender summed with this field at zero. The sum runs over the whole report, so nonzero
    // bytes after the packet would change it.
    report[2] = 0;
    report[3] = 0;
    if (report_checksum(report) != received) {
      const uint8_t cmd = report[6];
      if (hides_payload(cmd)) {
        print_line("CRC error, broken packet: " +
                   hex_list(std::span<const uint8_t>(report).first(kHeaderSize)) + " [<" +
                   std::to_string(n - kHeaderSize) + " bytes hidden>]");
      } else {
        print_line("CRC error, broken packet: " + hex_list(report));
      }
      reject_partial(report);
      return Err{CodecError::of(CodecError::Kind::CrcError)};
    }
  } else if (echo != 0) {
    return Unit{};
  }
  const MessageKey key{report_id, header_bytes[6], header_bytes[7]};
  const uint16_t word = get_u16(header_bytes, 4);
  const size_t len = word & 0x3FF;
  // len + 4 is the packet's full size, header included. In a 64-byte report len may be 4 to 60; 61
  // would need 65 bytes and is refused.
  if (len < 4 || len + 4 > n) {
    print_line("Bad Report Length " + std::to_string(n));
    reject_partial(report);
    return Err{CodecError::bad_length(n)};
  }
  // Leaves out padding behind the packet: len 10 takes bytes 8 to 13, six payload bytes.
  std::vector<uint8_t> payload(report.begin() + kHeaderSize,
                               report.begin() + static_cast<std::ptrdiff_t>(len + 4));
  const uint8_t status = status_of_word(word);
  log_reply_status(status, key.cmd, key.index, payload);

  const auto now = std::chrono::steady_clock::now();
  {
    // Released before dispatch_report runs. That call takes waiter_mutex_, and add_waiter takes
    // partial_mutex_ while holding waiter_mutex_, so holding this lock longer could deadlock.
    std::lock_guard lock(partial_mutex_);
    auto it = partial_packets_.find(key);
    // The age counts from the latest packet stored, not the first, so a long message stays valid
    // while its packets keep coming.
    if (it != partial_packets_.end() && now - it->second.updated > limits_.max_partial_age) {
      // Left over from a message whose last packet never came.
      partial_packets_.erase(it);
      it = partial_packets_.end();
    }
    // Status 1 says that more packets of the message follow, and every packet but the last of
    // a message fills its report: a status-1 packet that does not is the last one, and the
    // message is the keyboard's answer with status 1, which every request refuses (a refusal,
    // not a reply still coming).
    if (status == kStatusMore && len + 4 == n) {
      Partial& partial = it != partial_packets_.end() ? it->second : partial_packets_[key];
      partial.updated = now;
      if (!partial.poisoned) {
        // With the default limit of 65536 bytes, 64 full packets of report 0x22 (65024 bytes) fit
        // and the 65th is too much.
        if (partial.bytes.size() + payload.size() > limits_.max_message_bytes) {
          print_line("Message too long, dropped: " + hex_byte(key.cmd) + " " +
                     hex_byte(key.index));
          partial.bytes.clear();
          partial.bytes.shrink_to_fit();
          // The entry stays although its bytes are gone: without it, the next packet would start a
          // new message from the middle of this one.
          partial.poisoned = true;
        } else {
          partial.bytes.insert(partial.bytes.end(), payload.begin(), payload.end());
        }
      }
      return Unit{};
    }
    if (it != partial_packets_.end()) {
      // Taken out of the map first, so that each way out below leaves the key free for the next
      // message.
      Partial partial = std::move(it->second);
      partial_packets_.erase(it);
      // The last packet of a poisoned message ends the dropping and is itself discarded.
      if (partial.poisoned) {
        print_line("Incomplete message dropped: " + hex_byte(key.cmd) + " " +
                   hex_byte(key.index));
        return Unit{};
      }
      if (partial.bytes.size() + payload.size() > limits_.max_message_bytes) {
        print_line("Message too long, dropped: " + hex_byte(key.cmd) + " " +
                   hex_byte(key.index));
        return Unit{};
      }
      partial.bytes.insert(partial.bytes.end(), payload.begin(), payload.end());
      payload = std::move(partial.bytes);
    }
  }
  dispatch_report(ReplyMessage{HidReportHeader(RwBytes::new_(std::move(header_bytes))),
                               std::move(payload)});
  return Unit{};
}

// The payload is a 32-bit little-endian address followed by the data to store there. Failures are
// only logged; decode_report still returns Unit.
void ReportDecoder::fill_screen_buffer(const std::vector<uint8_t>& payload) {
  if (payload.size() < 4) {
    print_line("Failed to fill screen buffer: " +
               CodecError::of(CodecError::Kind::BadScreenBuffer).text());
    return;
  }
  // Each byte is widened before its shift, so the top one cannot run into a sign bit. Example: 00
  // 01 00 00 is address 256.
  const uint64_t address = uint64_t{payload[0]} | (uint64_t{payload[1]} << 8) |
                           (uint64_t{payload[2]} << 16) | (uint64_t{payload[3]} << 24);
  const uint64_t data_len = payload.size() - 4;
  // The keyboard writes inside the buffer the pull has sized, or extends it at its end; an
  // address past the end, or growth past the limit, is refused.
  const uint64_t end = address + data_len;  // both below 2^33: no overflow
  // An address equal to the size appends. With 1012 bytes held, address 1012 extends the buffer,
  // while 1013 would leave a gap and is refused. The limit applies to growth only: a buffer
  // already sized larger can be written throughout.
  if (address > screen_buffer_.size() ||
      (end > screen_buffer_.size() && end > limits_.max_screen_buffer_bytes)) {
    print_line("Failed to fill screen buffer: " +
               CodecError::of(CodecError::Kind::BadScreenBuffer).text());
    return;
  }
  // Must precede the copy, since growing may move the storage and invalidate iterators.
  if (end > screen_buffer_.size()) screen_buffer_.resize(static_cast<size_t>(end), 0);
  std::copy(payload.begin() + 4, payload.end(),
            screen_buffer_.begin() + static_cast<std::ptrdiff_t>(address));
}

// The order of the tests decides the route: broadcast, then screen buffer, then waiters.
void ReportDecoder::dispatch_report(ReplyMessage message) {
  const uint8_t echo = message.header.bytes().u8(1).value_or(0);
  const uint8_t cmd = message.header.bytes().u8(6).value_or(0);
  if (cmd != 0x13 && cmd != 0x15 && cmd != kCmdScreenBuffer && cmd != 0x27 &&
      cmd != kCmdBroadcast) {
    const auto header = message.header.bytes().into_vec();
    print_line("Report arrived: " + hex_list(header ? header.value() : std::vector<uint8_t>{}) +
               " " + payload_hex(cmd, message.payload));
  }
  // Command 0xFF with a nonzero echo is no broadcast and goes on to the waiters like any reply.
  if (cmd == kCmdBroadcast && echo == 0) {
    BroadCast broadcast(RwBytes::new_(std::move(message.payload)));
    // Runs on the decoding thread with neither decoder mutex held. The test is needed because
    // calling an empty std::function throws.
    if (broadcast_handler_) broadcast_handler_(device_id_, broadcast);
    return;
  }
  const MessageKey key{message.header.bytes().u8(0).value_or(0), cmd,
                       message.header.bytes().u8(7).value_or(0)};
  // Returns before the queues are looked at, so a waiter under this command gets nothing from
  // here; the data is read through screen_buffer().
  if (cmd == kCmdScreenBuffer) {
    fill_screen_buffer(message.payload);
    return;
  }
  // Declared outside the locked block so that the send happens after waiter_mutex_ is released.
  std::optional<ResponseWaiter> waiter;
  {
    std::lock_guard lock(waiter_mutex_);
    auto it = waiters_.find(key);
    // Tells a key that never had a waiter from one whose queue has run empty, since queues stay in
    // the map.
    if (it == waiters_.end()) {
      print_line("No waiter list found for: " + hex_byte(cmd));
      return;
    }
    auto& queue = it->second;
    // Takes waiters oldest first. Those whose request gave up are popped and destroyed on the way,
    // so the reply reaches the first that still waits.
    while (!queue.empty()) {
      ResponseWaiter front = std::move(queue.front());
      queue.pop_front();
      if (front.live()) {
        waiter.emplace(std::move(front));
        break;
      }
    }
  }
  if (!waiter) {
    print_line("No waiter found");
    return;
  }
  // The receiver can give up between live() and this call. The message is then logged and not
  // offered to the next waiter.
  if (auto back = waiter->send(std::move(message))) {
    print_line("tx send Error: " + back->debug_string());
  }
}

// Register before sending the request, or a quick reply finds nobody waiting.
ReplyReceiver ReportDecoder::add_waiter(MessageKey key) {
  auto slot = std::make_shared<ReplySlot>();
  slot->reply_time = reply_time_;
  {
    std::lock_guard lock(waiter_mutex_);
    auto& queue = waiters_[key];
    // Requests that gave up leave their waiters behind; removing them here keeps the queue from
    // growing when no replies come.
    std::erase_if(queue, [](const ResponseWaiter& w) { return !w.live(); });
    if (queue.empty()) {
      // Nobody waits under the key: bytes collected for it belong to a reply whose request
      // gave up, and never go in front of the reply to this one.
      std::lock_guard partial_lock(partial_mutex_);
      partial_packets_.erase(key);
    }
    // The queue gets a copy of the pointer and the returned receiver takes the other, one owner
    // for each end.
    queue.emplace_back(slot);
  }
  return ReplyReceiver(std::move(slot));
}

size_t ReportDecoder::queued_waiters(MessageKey key) const {
  std::lock_guard lock(waiter_mutex_);
  auto it = waiters_.find(key);
  return it == waiters_.end() ? 0 : it->second.size();
}

size_t ReportDecoder::partial_messages() const {
  std::lock_guard lock(partial_mutex_);
  return partial_packets_.size();
}

// Keeps the bytes that still fit and fills new ones with zero. The growth limit is not applied
// here, and the buffer has no mutex of its own, so calls rely on the owner's lock.
void ReportDecoder::resize_screen_buffer(uint64_t length) {
  screen_buffer_.resize(static_cast<size_t>(length), 0);
}

}  // namespace quillon
