/*
 * Makes random 128-bit identifiers and converts them to and from text. The value is held as two
 * 64-bit halves: decimal goes through the wire helpers, while hex joins the halves into one
 * integer and peels off digits. Random bytes come from getrandom, with a fallback when it falls
 * short.
 */
#include "api/device_id.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <random>

#include "quillon/bridge_wire.h"

namespace quillon {
namespace {

__extension__ typedef unsigned __int128 U128;

U128 join(const DeviceId& id) { return (static_cast<U128>(id.high) << 64) | id.low; }

void fill_random(std::array<uint8_t, 16>& bytes) {
  size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may deliver fewer bytes than asked, so each pass requests only the rest.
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
  // Replaces all 16 bytes, including those getrandom already filled.
  for (auto& b : bytes) b = static_cast<uint8_t>(device());
}

}  // namespace

DeviceId DeviceId::random_v4() {
  std::array<uint8_t, 16> b{};
  fill_random(b);
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // variant 10
  DeviceId id;
  // Big-endian: b[0] becomes the top byte of high, which puts the version digit in bits 12 to 15
  // of high.
  for (size_t i = 0; i < 8; ++i) id.high = (id.high << 8) | b[i];
  for (size_t i = 8; i < 16; ++i) id.low = (id.low << 8) | b[i];
  return id;
}

std::string DeviceId::to_decimal() const { return wire::format_u128_decimal({high, low}); }

std::optional<DeviceId> DeviceId::from_decimal(std::string_view text) {
  // Digits only: the "+" that the bridge's text form allows is the bridge codec's to strip.
  if (!text.empty() && text.front() == '+') return std::nullopt;
  const auto value = wire::parse_u128_decimal(text);
  if (!value) return std::nullopt;
  return DeviceId{value->high, value->low};
}

std::string DeviceId::to_hex() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  U128 v = join(*this);
  // Zero needs its own case, as the loop below would emit nothing.
  if (v == 0) return "0";
  std::string out;
  while (v != 0) {
    out.push_back(kDigits[static_cast<size_t>(v & 0xF)]);
    v >>= 4;
  }
  // Digits were collected lowest first, so 0x1F stands as F1 until reversed. Leading zeros are not
  // padded.
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace quillon
