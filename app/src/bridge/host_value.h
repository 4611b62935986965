// Host values: the application's form of the native messages that the library posts to the
// application's ports (call results of primary calls, callback invocations and token
// releases; see quillon/bridge_host.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "quillon/bridge_host.h"

namespace quillon::client {

// Bytes that the library handed over without copying. Releases them through the library's
// routine exactly once, when the last copy of the value goes.
class ExternalBytes {
 public:
  ExternalBytes(uint8_t* data, size_t length, void* peer, QuillonReleaseBytes release)
      : data_(data), length_(length), peer_(peer), release_(release) {}
  ExternalBytes(const ExternalBytes&) = delete;
  ExternalBytes& operator=(const ExternalBytes&) = delete;
  ~ExternalBytes() {
    if (release_) release_(peer_, data_, length_);
  }
  std::span<const uint8_t> bytes() const { return {data_, data_ ? length_ : 0}; }

 private:
  uint8_t* data_;
  size_t length_;
  void* peer_;
  QuillonReleaseBytes release_;
};

struct HostObjectToken {
  int64_t token = 0;
  friend bool operator==(HostObjectToken, HostObjectToken) = default;
};

struct HostValue;
using HostArray = std::vector<HostValue>;

struct HostValue {
  using Bytes = std::vector<uint8_t>;
  using External = std::shared_ptr<const ExternalBytes>;
  std::variant<std::monostate, bool, int64_t, double, std::string, Bytes, External, HostArray,
               HostObjectToken>
      value;

  HostValue() = default;
  template <class T>
    requires(!std::is_same_v<std::decay_t<T>, HostValue>)
  HostValue(T v) : value(std::move(v)) {}  // NOLINT(google-explicit-constructor)

  template <class T>
  const T* get() const {
    return std::get_if<T>(&value);
  }
  // The bytes of a byte array, copied or external; null when the value is neither.
  std::span<const uint8_t> byteView(bool* is_bytes = nullptr) const;
  // A short text form for error messages: "[5, 1]", "text", "bytes(3)".
  std::string describe() const;
};

// How deep arrays may nest in a message; deeper messages are refused.
inline constexpr int kMaxMessageDepth = 16;

// True when `message` is well formed (known kinds, no null data with a length, nesting
// within kMaxMessageDepth). Reads the message only.
bool isAcceptableMessage(const QuillonMessage* message);

// The host value of an acceptable message. Copies everything but external bytes, whose
// ownership moves into the returned value.
HostValue takeMessage(const QuillonMessage* message);

}  // namespace quillon::client
