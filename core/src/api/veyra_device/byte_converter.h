// RwBytes: the device library's view of bytes, and the converters that read and write them.
//
// A view is a shared, lock-protected byte buffer with a base offset and a length. Copying a
// view shares the buffer; `deep_clone` copies it. Every device record is such a view.
//
// Two lengths matter and they differ: `len()`, the view's own length, and L, the length of
// the whole buffer. The field converters (u8 ... u32, the read_ forms, level, vec, str) test
// the bytes they touch against L only, never against `len()`. `len()` matters to `into_vec`
// (which copies exactly the view), to `ref_at` (which sets it) and to the record lists that
// stop at the end of the view.
//
// Positions are the view's offset plus the given offset, in unsigned 64-bit arithmetic; a
// position or end that would pass 2^64 lies outside the buffer. No converter ever reads or
// writes outside the buffer, and no converter changes the buffer's length.
//
// Locking: each converter takes the buffer lock once, for its single access, and releases it
// before it returns. The lock is not re-entrant. A method that makes several converter calls
// is therefore not atomic against other views of the same buffer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/result.h"

namespace quillon {

// Text encoding bytes as the keyboard stores them.
inline constexpr uint8_t kEncodingByteGb18030 = 2;
inline constexpr uint8_t kEncodingByteUtf16Le = 3;
inline constexpr uint8_t kEncodingByteUtf8 = 4;

// The encodings the application can choose for `RwBytes::from_str`, by bridge tag.
enum class Encoding : uint32_t {
  Gb18030 = 0,
  Utf16Le = 1,
  Utf8 = 2,
};

// Tag -> Encoding; absent for tags 3 and above.
std::optional<Encoding> encoding_from_tag(uint32_t tag);
uint8_t encoding_byte(Encoding encoding);
std::string_view encoding_name(Encoding encoding);

// The text encoder: the bytes of `text` in the encoding named by `encoding_byte`, followed
// by its terminator (one zero byte; two for UTF-16LE). Absent for an encoding byte that
// names no encoding. `text` is UTF-8; malformed input is read as U+FFFD.
std::optional<std::vector<uint8_t>> encode_text(uint8_t encoding_byte, std::string_view text);

// Level encoding: a stored byte b stands for b up to 100 and for 2*b - 100 above.
uint16_t level_from_byte(uint8_t stored);
// The byte that stands for `level`: levels above 410 saturate at 255 (410).
uint8_t level_to_byte(uint16_t level);

// The lock of one buffer. It can tell whether it is held and whether callers wait for it,
// which the text form of a view shows.
class BufferLock {
 public:
  void lock();
  void unlock();
  bool is_locked() const { return locked_.load(std::memory_order_relaxed); }
  bool has_waiters() const { return waiters_.load(std::memory_order_relaxed) != 0; }

 private:
  std::mutex mutex_;
  std::atomic<bool> locked_{false};
  std::atomic<uint32_t> waiters_{0};
};

// A byte array guarded by its own lock; shared by every view of it.
class ByteBuffer {
 public:
  explicit ByteBuffer(std::vector<uint8_t> bytes = {}) : bytes_(std::move(bytes)) {}
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  // Runs f(std::vector<uint8_t>&) with the buffer lock held and answers what f answers.
  // f must not call a converter on this buffer.
  template <class F>
  decltype(auto) locked(F&& f) {
    std::lock_guard guard(lock_);
    return f(bytes_);
  }

  const BufferLock& lock() const { return lock_; }

 private:
  BufferLock lock_;
  std::vector<uint8_t> bytes_;
};

class RwBytes {
 public:
  // A view of a new empty buffer.
  RwBytes();
  RwBytes(std::shared_ptr<ByteBuffer> buffer, uint64_t offset, uint64_t len);

  // A new buffer holding exactly `bytes`; offset 0, len their count.
  static RwBytes new_(std::vector<uint8_t> bytes);
  // A new buffer holding `text` encoded with its terminator. Prints one line with the
  // byte count and the encoding (never the bytes: the text may be a password).
  static RwBytes from_str(Encoding encoding, std::string_view text);

  uint64_t len() const { return len_; }
  uint64_t offset() const { return offset_; }
  const std::shared_ptr<ByteBuffer>& buffer() const { return buffer_; }
  bool shares_buffer_with(const RwBytes& other) const { return buffer_ == other.buffer_; }
  // L, the length of the whole buffer (takes the buffer lock).
  uint64_t buffer_len() const;

  // Fixed-width accessors: absent when the field does not fit in the buffer (nothing is
  // written then); otherwise write the given value little-endian and answer the value read
  // back.
  std::optional<uint8_t> u8(uint64_t at, std::optional<uint8_t> value = std::nullopt) const;
  std::optional<uint16_t> u16(uint64_t at, std::optional<uint16_t> value = std::nullopt) const;
  std::optional<int16_t> i16(uint64_t at, std::optional<int16_t> value = std::nullopt) const;
  std::optional<uint32_t> u32(uint64_t at, std::optional<uint32_t> value = std::nullopt) const;

  std::optional<uint8_t> read_u8(uint64_t at) const { return u8(at); }
  std::optional<uint16_t> read_u16(uint64_t at) const { return u16(at); }
  std::optional<int16_t> read_i16(uint64_t at) const { return i16(at); }
  std::optional<uint32_t> read_u32(uint64_t at) const { return u32(at); }

  // The u8 accessor with the level encoding. A write stores level_to_byte(value) and
  // answers the given value unchanged, without reading it back.
  std::optional<uint16_t> level(uint64_t at, std::optional<uint16_t> value = std::nullopt) const;

  // Byte run. Read: `length` bytes, or without a length everything to the end of the
  // buffer. Write: the first `length` bytes of `value` (all of it without a length), only
  // when `value` holds that many and they fit; answers `value` whole.
  std::optional<std::vector<uint8_t>> vec(
      uint64_t at, std::optional<uint64_t> length = std::nullopt,
      std::optional<std::vector<uint8_t>> value = std::nullopt) const;

  // Text in the encoding named by `encoding_byte` (2, 3 or 4; others answer absent and
  // touch nothing). Read: up to the terminator or the end of the buffer; an empty text is
  // absent; UTF-8 must be valid; GB18030 and UTF-16LE honour a byte-order mark and replace
  // malformed input by U+FFFD. Write: the encoded text and its terminator, all or nothing;
  // answers the given text.
  std::optional<std::string> str(uint8_t encoding_byte, uint64_t at,
                                 std::optional<std::string> value = std::nullopt) const;

  // A view of `length` bytes at `at` that shares this buffer; absent (after the
  // out-of-bounds line on standard output) when it does not fit.
  std::optional<RwBytes> ref_at(uint64_t at, uint64_t length) const;

  // The view's bytes; fails with the out-of-bounds text when the view does not lie within
  // its buffer.
  Result<std::vector<uint8_t>> into_vec() const;

  // A view with the same offset and len over a copy of the whole buffer.
  RwBytes deep_clone() const;

  // "RwBytes { bytes: Mutex { is_locked: false, has_waiters: false }, offset: 0, len: 3 }"
  std::string debug_string() const;

 private:
  std::shared_ptr<ByteBuffer> buffer_;
  uint64_t offset_ = 0;
  uint64_t len_ = 0;
};

// "Index out of bounds for bytes: S + N > L"
std::string out_of_bounds_text(uint64_t start, uint64_t length, uint64_t buffer_len);

}  // namespace quillon
