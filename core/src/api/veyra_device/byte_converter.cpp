/*
 * Reads and writes numbers, levels, byte runs and texts in a byte buffer that several views share.
 * A call adds its offset to the view's base, refuses a sum that wraps, and then tests the range
 * and touches the bytes under a single hold of the buffer lock. The number accessors run through
 * one shared template, and levels build on the byte accessor. Texts are encoded before the lock is
 * taken and decoded after it is released, so only copying and the search for a terminator happen
 * under it.
 */
#include "api/veyra_device/byte_converter.h"

#include <algorithm>
#include <array>
#include <span>

#include "api/log.h"
#include "api/veyra_device/text_codec.h"
#include "quillon/bridge_wire.h"

namespace quillon {
namespace {

// Wide enough for the sum of two 64-bit positions, so an out-of-bounds text can show the true
// start even where 64-bit addition would wrap.
__extension__ typedef unsigned __int128 U128;

// p = base + at, absent when it passes the 64-bit range.
std::optional<uint64_t> position(uint64_t base, uint64_t at) {
  uint64_t p = 0;
  if (__builtin_add_overflow(base, at, &p)) return std::nullopt;
  return p;
}

// Whether n bytes from p lie within a buffer of `size` bytes.
bool fits(uint64_t p, uint64_t n, uint64_t size) { return p <= size && n <= size - p; }

std::string decimal(U128 v) {
  return wire::format_u128_decimal({static_cast<uint64_t>(v >> 64), static_cast<uint64_t>(v)});
}

std::string oob_text(U128 start, uint64_t length, uint64_t size) {
  return "Index out of bounds for bytes: " + decimal(start) + " + " + std::to_string(length) +
         " > " + std::to_string(size);
}

// A null `write` makes this a plain read. Otherwise the bytes are stored and read back under the
// same hold of the lock, so another view's write cannot slip in between and the answer is what
// this call stored.
template <size_t N>
std::optional<std::array<uint8_t, N>> access(ByteBuffer& buffer, uint64_t base, uint64_t at,
                                             const std::array<uint8_t, N>* write) {
  const auto p = position(base, at);
  if (!p) return std::nullopt;
  return buffer.locked([&](std::vector<uint8_t>& bytes) -> std::optional<std::array<uint8_t, N>> {
    // The position is tested before the count, and the count is compared with size - p rather than
    // p + N with size, so nothing can wrap: 4 bytes at position 6 of an 8-byte buffer fail because
    // 4 > 2.
    if (!fits(*p, N, bytes.size())) return std::nullopt;
    auto* at_p = bytes.data() + *p;
    if (write) std::copy(write->begin(), write->end(), at_p);
    std::array<uint8_t, N> out{};
    std::copy(at_p, at_p + N, out.begin());
    return out;
  });
}

// A little-endian number of the buffer: read, or written first and read back.
template <class T>
std::optional<T> number(ByteBuffer& buffer, uint64_t base, uint64_t at, std::optional<T> value) {
  std::array<uint8_t, sizeof(T)> w{};
  if (value) wire::store_le(w.data(), *value);
  const auto r = access<sizeof(T)>(buffer, base, at, value ? &w : nullptr);
  if (!r) return std::nullopt;
  return wire::load_le<T>(r->data());
}

// The bytes of the text stored at p, without its terminator (see RwBytes::str).
std::optional<std::vector<uint8_t>> stored_text(const std::vector<uint8_t>& bytes, uint64_t p,
                                                bool utf16) {
  const uint64_t size = bytes.size();
  uint64_t end = p;
  if (utf16) {
    // The search moves in whole units from p, so two zero bytes that straddle a unit boundary do
    // not end the text: 41 00 00 42 is two units, not a terminator after the first byte. Without a
    // terminator the text ends at the last whole unit, and a single byte left over is dropped.
    if (!fits(p, 2, size)) return std::nullopt;
    while (fits(end, 2, size) && !(bytes[end] == 0 && bytes[end + 1] == 0)) end += 2;
  } else {
    // A position equal to the size is already outside, as at least one byte is needed. When no
    // zero follows, the search ends at the end of the buffer and the rest of the buffer is the
    // text.
    if (p >= size) return std::nullopt;
    const auto zero = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(p), bytes.end(), 0);
    end = static_cast<uint64_t>(zero - bytes.begin());
  }
  if (end == p) return std::nullopt;
  return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(p),
                              bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace

std::string out_of_bounds_text(uint64_t start, uint64_t length, uint64_t buffer_len) {
  return oob_text(start, length, buffer_len);
}

std::optional<Encoding> encoding_from_tag(uint32_t tag) {
  // The range is tested before the cast, so the result is one of the three enumerators that the
  // switches below handle.
  if (tag > 2) return std::nullopt;
  return static_cast<Encoding>(tag);
}

uint8_t encoding_byte(Encoding encoding) {
  switch (encoding) {
    case Encoding::Gb18030: return kEncodingByteGb18030;
    case Encoding::Utf16Le: return kEncodingByteUtf16Le;
    case Encoding::Utf8: return kEncodingByteUtf8;
  }
  return kEncodingByteUtf8;
}

std::string_view encoding_name(Encoding encoding) {
  switch (encoding) {
    case Encoding::Gb18030: return "GB18030";
    case Encoding::Utf16Le: return "UTF-16LE";
    case Encoding::Utf8: return "UTF-8";
  }
  return "?";
}

std::optional<std::vector<uint8_t>> encode_text(uint8_t encoding_byte, std::string_view text) {
  std::vector<uint8_t> out;
  switch (encoding_byte) {
    case kEncodingByteGb18030:
      out = text::encode_gb18030(text);
      out.push_back(0);
      return out;
    case kEncodingByteUtf16Le:
      out = text::encode_utf16le(text);
      out.push_back(0);
      out.push_back(0);
      return out;
    case kEncodingByteUtf8:
      out = text::encode_utf8(text);
      out.push_back(0);
      return out;
    default:
      return std::nullopt;
  }
}

// Both branches meet at 100, and above it a step of one byte is a step of two levels: 101 stands
// for 102, 175 for 250 and 255 for 410.
uint16_t level_from_byte(uint8_t stored) {
  return stored <= 100 ? stored : static_cast<uint16_t>(2 * stored - 100);
}

// Halving rounds odd levels above 100 down to the even level below: 250 and 251 both give 125 + 50
// = 175, which reads back as 250. The limit is applied in 32 bits before narrowing, so 412 gives
// 256, held at 255, instead of wrapping to 0.
uint8_t level_to_byte(uint16_t level) {
  if (level <= 100) return static_cast<uint8_t>(level);
  return static_cast<uint8_t>(std::min<uint32_t>(level / 2u + 50u, 255u));
}

void BufferLock::lock() {
  // Only a caller that fails to get the mutex at once is counted as a waiter, and it stops
  // counting as one as soon as it holds the mutex.
  if (!mutex_.try_lock()) {
    waiters_.fetch_add(1, std::memory_order_relaxed);
    mutex_.lock();
    waiters_.fetch_sub(1, std::memory_order_relaxed);
  }
  locked_.store(true, std::memory_order_relaxed);
}

void BufferLock::unlock() {
  // The flag is cleared while the mutex is still held. Cleared afterwards, it could overwrite the
  // true that the next holder has just stored.
  locked_.store(false, std::memory_order_relaxed);
  mutex_.unlock();
}

RwBytes::RwBytes() : buffer_(std::make_shared<ByteBuffer>()) {}

// A null buffer is replaced by an empty one, so the methods can use buffer_ without a test. Offset
// and length are taken as given; a view that reaches past its buffer can exist, and its accesses
// are tested one by one.
RwBytes::RwBytes(std::shared_ptr<ByteBuffer> buffer, uint64_t offset, uint64_t len)
    : buffer_(buffer ? std::move(buffer) : std::make_shared<ByteBuffer>()),
      offset_(offset),
      len_(len) {}

RwBytes RwBytes::new_(std::vector<uint8_t> bytes) {
  // Counted before the bytes are moved into the buffer.
  const uint64_t n = bytes.size();
  return RwBytes(std::make_shared<ByteBuffer>(std::move(bytes)), 0, n);
}

RwBytes RwBytes::from_str(Encoding encoding, std::string_view text) {
  // The three encodings each map to a byte that encode_text knows, so the empty fallback only
  // satisfies the type. The printed count includes the terminator.
  auto bytes = encode_text(encoding_byte(encoding), text).value_or(std::vector<uint8_t>{});
  print_line("from_str: " + std::to_string(bytes.size()) + " bytes, " +
             std::string(encoding_name(encoding)));
  return new_(std::move(bytes));
}

uint64_t RwBytes::buffer_len() const {
  return buffer_->locked([](std::vector<uint8_t>& bytes) { return uint64_t{bytes.size()}; });
}

std::optional<uint8_t> RwBytes::u8(uint64_t at, std::optional<uint8_t> value) const {
  return number(*buffer_, offset_, at, value);
}

std::optional<uint16_t> RwBytes::u16(uint64_t at, std::optional<uint16_t> value) const {
  return number(*buffer_, offset_, at, value);
}

std::optional<int16_t> RwBytes::i16(uint64_t at, std::optional<int16_t> value) const {
  std::optional<uint16_t> raw;
  // The sign travels through the unsigned accessor as a bit pattern: -2 is stored as 0xFFFE, bytes
  // FE FF, and converts back to -2.
  if (value) raw = static_cast<uint16_t>(*value);
  auto r = u16(at, raw);
  if (!r) return std::nullopt;
  return static_cast<int16_t>(*r);
}

std::optional<uint32_t> RwBytes::u32(uint64_t at, std::optional<uint32_t> value) const {
  return number(*buffer_, offset_, at, value);
}

std::optional<uint16_t> RwBytes::level(uint64_t at, std::optional<uint16_t> value) const {
  if (value) {
    // The given level is answered even where the stored byte stands for another one: writing 251
    // answers 251, while a later read gives 250.
    if (!u8(at, level_to_byte(*value))) return std::nullopt;
    return value;
  }
  const auto b = u8(at);
  if (!b) return std::nullopt;
  return level_from_byte(*b);
}

std::optional<std::vector<uint8_t>> RwBytes::vec(uint64_t at, std::optional<uint64_t> length,
                                                 std::optional<std::vector<uint8_t>> value) const {
  const auto p = position(offset_, at);
  if (!p) return std::nullopt;
  if (!value) {
    return buffer_->locked([&](std::vector<uint8_t>& bytes) -> std::optional<std::vector<uint8_t>> {
      const uint64_t size = bytes.size();
      // Without a length, a position equal to the size gives an empty run. A position past the
      // size gets a count of 0 here and is then refused by the range test.
      const uint64_t n = length ? *length : (*p <= size ? size - *p : 0);
      if (!fits(*p, n, size)) return std::nullopt;
      const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(*p);
      return std::vector<uint8_t>(first, first + static_cast<std::ptrdiff_t>(n));
    });
  }
  // With 5 bytes and a length of 3, the first 3 are written and all 5 are answered. A length of 6
  // is refused before the buffer is touched.
  const uint64_t n = length ? *length : value->size();
  if (n > value->size()) return std::nullopt;
  const bool written = buffer_->locked([&](std::vector<uint8_t>& bytes) {
    if (!fits(*p, n, bytes.size())) return false;
    std::copy_n(value->begin(), n, bytes.begin() + static_cast<std::ptrdiff_t>(*p));
    return true;
  });
  if (!written) return std::nullopt;
  return value;
}

std::optional<std::string> RwBytes::str(uint8_t encoding_byte, uint64_t at,
                                        std::optional<std::string> value) const {
  if (encoding_byte != kEncodingByteGb18030 && encoding_byte != kEncodingByteUtf16Le &&
      encoding_byte != kEncodingByteUtf8) {
    return std::nullopt;
  }
  const auto p = position(offset_, at);
  if (!p) return std::nullopt;

  if (value) {
    // The encoding byte was tested above, so encode_text has an answer here. Its size includes the
    // terminator, which therefore has to fit as well.
    const auto encoded = encode_text(encoding_byte, *value);
    const bool written = buffer_->locked([&](std::vector<uint8_t>& bytes) {
      if (!fits(*p, encoded->size(), bytes.size())) return false;
      std::copy(encoded->begin(), encoded->end(), bytes.begin() + static_cast<std::ptrdiff_t>(*p));
      return true;
    });
    if (!written) return std::nullopt;
    return value;
  }

  const bool utf16 = encoding_byte == kEncodingByteUtf16Le;
  const auto raw = buffer_->locked(
      [&](std::vector<uint8_t>& bytes) { return stored_text(bytes, *p, utf16); });
  if (!raw) return std::nullopt;
  if (encoding_byte == kEncodingByteUtf8) {
    // check_utf8 answers the error it found, so a value here means malformed text, which is
    // refused rather than repaired.
    if (text::check_utf8(std::span<const uint8_t>(*raw))) return std::nullopt;
    return std::string(raw->begin(), raw->end());
  }
  return text::decode_sniffing_bom(utf16 ? text::Codec::Utf16Le : text::Codec::Gb18030, *raw);
}

std::optional<RwBytes> RwBytes::ref_at(uint64_t at, uint64_t length) const {
  // Added in 128 bits, so a start past 2^64 fails the comparison below and is printed in full. The
  // cast back to 64 bits is made only once the start is known to lie within the buffer.
  const U128 start = U128{offset_} + at;
  const uint64_t size = buffer_len();
  if (start <= size && length <= size - static_cast<uint64_t>(start)) {
    return RwBytes(buffer_, static_cast<uint64_t>(start), length);
  }
  print_line(oob_text(start, length, size));
  return std::nullopt;
}

Result<std::vector<uint8_t>> RwBytes::into_vec() const {
  return buffer_->locked([&](std::vector<uint8_t>& bytes) -> Result<std::vector<uint8_t>> {
    // The view is tested at the time of the copy because its constructor accepts an offset and
    // length that do not fit the buffer.
    if (!fits(offset_, len_, bytes.size())) return Err{oob_text(offset_, len_, bytes.size())};
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(offset_);
    return std::vector<uint8_t>(first, first + static_cast<std::ptrdiff_t>(len_));
  });
}

RwBytes RwBytes::deep_clone() const {
  // The whole buffer is copied, not just the view's range, so the unchanged offset still points at
  // the same bytes and converters can reach past the view as before.
  auto copy = buffer_->locked([](std::vector<uint8_t>& bytes) { return bytes; });
  return RwBytes(std::make_shared<ByteBuffer>(std::move(copy)), offset_, len_);
}

// Reads the lock's two flags without taking the lock, so it does not block while another thread
// holds the buffer. The flags are a momentary picture and may have changed by the time the text is
// used.
std::string RwBytes::debug_string() const {
  const auto flag = [](bool b) { return b ? "true" : "false"; };
  return std::string("RwBytes { bytes: Mutex { is_locked: ") + flag(buffer_->lock().is_locked()) +
         ", has_waiters: " + flag(buffer_->lock().has_waiters()) +
         " }, offset: " + std::to_string(offset_) + ", len: " + std::to_string(len_) + " }";
}

}  // namespace quillon
