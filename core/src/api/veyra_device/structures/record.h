// Record views: the common shape of every device record.
//
// A record is a typed name for one RwBytes view; its fields lie at fixed offsets from the
// view's base offset and are tested against the whole buffer (see byte_converter.h). The
// library fixes and checks no record length: a record is as long as the view it was made
// over, and a field past the end of the buffer answers absent.
//
// A record type is one short declaration:
//
//   class TouchSensitivity final : public Record<TouchSensitivity> {
//    public:
//     static constexpr std::string_view kBridgeName = "TouchSensitivity";
//     using Record::Record;
//     QUILLON_U16_FIELD(trigger_value, 0)
//     QUILLON_U16_FIELD(trigger_value_range, 2)
//     ...
//   };
//
// Every accessor takes an optional new value and answers an optional value, so that the call
// bridge derives each wire function's argument and result codec from the member function's
// signature alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/result.h"
#include "api/veyra_device/byte_converter.h"

namespace quillon {

class RecordView {
 public:
  // A record over a new empty buffer: every field answers absent.
  RecordView() = default;
  explicit RecordView(RwBytes bytes) : bytes_(std::move(bytes)) {}

  // _auto_accessor_get_bytes: the record's view, sharing its buffer.
  RwBytes auto_accessor_get_bytes() const { return bytes_; }
  // _auto_accessor_set_bytes: the record views `bytes` from now on.
  void auto_accessor_set_bytes(RwBytes bytes) { bytes_ = std::move(bytes); }
  // _into_vec: the bytes of the record's view.
  Result<std::vector<uint8_t>> into_vec() const { return bytes_.into_vec(); }

  const RwBytes& bytes() const { return bytes_; }

 protected:
  RwBytes bytes_;
};

template <class Derived>
class Record : public RecordView {
 public:
  using RecordView::RecordView;

  // _new: a record over exactly that view; nothing is tested.
  static Derived new_(RwBytes bytes) { return Derived(std::move(bytes)); }
  // _empty: a record over a new empty buffer.
  static Derived empty() { return Derived(RwBytes()); }
  // _deep_clone: a record over a copy of the whole buffer, same offset and length.
  Derived deep_clone() const { return Derived(bytes_.deep_clone()); }
};

// Field declarations. Offsets count from the record's base offset.

// u8: the byte read back.
#define QUILLON_U8_FIELD(name, off)                                              \
  std::optional<uint8_t> name(std::optional<uint8_t> value = std::nullopt) {     \
    return bytes_.u8(off, value);                                                \
  }

// i8: the byte carried unchanged, read as two's complement.
#define QUILLON_I8_FIELD(name, off)                                              \
  std::optional<int8_t> name(std::optional<int8_t> value = std::nullopt) {       \
    std::optional<uint8_t> raw;                                                  \
    if (value) raw = static_cast<uint8_t>(*value);                               \
    const auto r = bytes_.u8(off, raw);                                          \
    if (!r) return std::nullopt;                                                 \
    return static_cast<int8_t>(*r);                                              \
  }

#define QUILLON_U16_FIELD(name, off)                                             \
  std::optional<uint16_t> name(std::optional<uint16_t> value = std::nullopt) {   \
    return bytes_.u16(off, value);                                               \
  }

#define QUILLON_I16_FIELD(name, off)                                             \
  std::optional<int16_t> name(std::optional<int16_t> value = std::nullopt) {     \
    return bytes_.i16(off, value);                                               \
  }

#define QUILLON_U32_FIELD(name, off)                                             \
  std::optional<uint32_t> name(std::optional<uint32_t> value = std::nullopt) {   \
    return bytes_.u32(off, value);                                               \
  }

// level-coded: one stored byte, a 16-bit level across the bridge; a write answers the given
// level (not read back).
#define QUILLON_LEVEL_FIELD(name, off)                                           \
  std::optional<uint16_t> name(std::optional<uint16_t> value = std::nullopt) {   \
    return bytes_.level(off, value);                                             \
  }

// bytes of a fixed length: a write needs at least `n` bytes and stores the first `n`;
// answers the given list whole.
#define QUILLON_BYTES_FIELD(name, off, n)                                        \
  std::optional<std::vector<uint8_t>> name(                                      \
      std::optional<std::vector<uint8_t>> value = std::nullopt) {                \
    return bytes_.vec(off, uint64_t{n}, std::move(value));                       \
  }

// bytes without a length: a read runs to the end of the whole buffer, a write stores the
// whole list when it fits.
#define QUILLON_OPEN_BYTES_FIELD(name, off)                                      \
  std::optional<std::vector<uint8_t>> name(                                      \
      std::optional<std::vector<uint8_t>> value = std::nullopt) {                \
    return bytes_.vec(off, std::nullopt, std::move(value));                      \
  }

// text in a fixed encoding (encoding byte 2, 3 or 4).
#define QUILLON_TEXT_FIELD(name, off, encoding_byte)                             \
  std::optional<std::string> name(std::optional<std::string> value = std::nullopt) { \
    return bytes_.str(encoding_byte, off, std::move(value));                     \
  }

// sub-view of record type T with a fixed length: shares the record's buffer; absent (after
// the out-of-bounds line) when it does not fit.
#define QUILLON_SUBVIEW_FIELD(T, name, off, n)                                   \
  std::optional<T> name() {                                                      \
    auto view = bytes_.ref_at(off, n);                                           \
    if (!view) return std::nullopt;                                              \
    return T(std::move(*view));                                                  \
  }

}  // namespace quillon
