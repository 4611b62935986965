#include "api/device_id.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <random>

namespace quillon {
namespace {

__extension__ typedef unsigned __int128 U128;

U128 join(const DeviceId& id) { return (static_cast<U128>(id.high) << 64) | id.low; }
DeviceId split(U128 v) { return DeviceId{static_cast<uint64_t>(v >> 64), static_cast<uint64_t>(v)}; }

void fill_random(std::array<uint8_t, 16>& bytes) {
  size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got > 0) {
      filled += static_cast<size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  if (filled == bytes.size()) return;
  // getrandom is missing or failed: the standard library's source (also the OS's).
  std::random_device device;
  for (auto& b : bytes) b = static_cast<uint8_t>(device());
}

}  // namespace

DeviceId DeviceId::random_v4() {
  std::array<uint8_t, 16> b{};
  fill_random(b);
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // variant 10
  DeviceId id;
  for (size_t i = 0; i < 8; ++i) id.high = (id.high << 8) | b[i];
  for (size_t i = 8; i < 16; ++i) id.low = (id.low << 8) | b[i];
  return id;
}

std::string DeviceId::to_decimal() const {
  U128 v = join(*this);
  if (v == 0) return "0";
  std::string out;
  while (v != 0) {
    out.push_back(static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

std::optional<DeviceId> DeviceId::from_decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const U128 max = ~static_cast<U128>(0);
  U128 v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<unsigned>(c - '0');
    if (v > (max - digit) / 10) return std::nullopt;
    v = v * 10 + digit;
  }
  return split(v);
}

std::string DeviceId::to_hex() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  U128 v = join(*this);
  if (v == 0) return "0";
  std::string out;
  while (v != 0) {
    out.push_back(kDigits[static_cast<size_t>(v & 0xF)]);
    v >>= 4;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace quillon
