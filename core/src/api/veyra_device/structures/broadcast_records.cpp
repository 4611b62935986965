#include "api/veyra_device/structures/broadcast_records.h"

#include <utility>

#include "api/log.h"

namespace quillon {
namespace {

constexpr uint8_t kTypeStop = 0x00;
constexpr uint8_t kTypeKeyPressLenUm = 0xE1;
constexpr uint8_t kFirstVariableType = 0xE0;

std::string_view type_name(uint8_t type) {
  switch (type) {
    case 0x00: return "BRD_STOP";
    case 0x01: return "BRD_TYPE_SYS_CMD";
    case 0x02: return "BRD_TYPE_SYS_KB_LED";
    case 0x03: return "BRD_TYPE_SYS_KEY_LAY";
    case 0x04: return "BRD_TYPE_SYS_CPU_LOAD";
    case 0x05: return "BRD_TYPE_SYS_PROFILE";
    case 0x10: return "BRD_TYPE_KB_KEY_PRESS";
    case 0x11: return "BRD_TYPE_KB_KEY_RELEASE";
    case 0x12: return "BRD_TYPE_KB_VALUE_SK_ADD";
    case 0x13: return "BRD_TYPE_KB_VALUE_SK_DEL";
    case 0x14: return "BRD_TYPE_KB_VALUE_GK_ADD";
    case 0x15: return "BRD_TYPE_KB_VALUE_GK_DEL";
    case 0x16: return "BRD_TYPE_KB_VALUE_JOYSTICK_ADD";
    case 0x17: return "BRD_TYPE_KB_VALUE_JOYSTICK_DEL";
    case 0x18: return "BRD_TYPE_KB_VALUE_JOYSTICK_HAT";
    case 0x80: return "BRD_TYPE_SYS_TIME_MS";
    case 0x81: return "BRD_TYPE_MU_DATA";
    case 0xC0: return "BRD_TYPE_SYS_TIME";
    case 0xC1: return "BRD_TYPE_SYS_CON";
    case 0xC2: return "BRD_TYPE_MO_DATA";
    case 0xC3: return "BRD_TYPE_POINT";
    case 0xE0: return "BRD_TYPE_EX";
    case 0xE1: return "BRD_TYPE_KEY_PRESS_LEN_UM";
    default: return "Unknown";
  }
}

}  // namespace

std::optional<uint8_t> BroadCastData::len() const {
  const auto type = bytes_.u8(0);
  if (!type) return std::nullopt;
  if (*type < 0x80) return 1;
  if (*type < 0xC0) return 2;
  if (*type < kFirstVariableType) return 4;
  return bytes_.u8(1);
}

std::optional<bool> BroadCastData::should_skip_first_byte() const {
  const auto type = bytes_.u8(0);
  if (!type) return std::nullopt;
  return *type >= kFirstVariableType;
}

std::optional<std::vector<uint8_t>> BroadCastData::data(std::optional<std::vector<uint8_t>> value) {
  const auto d = len();
  if (!d) {
    print_line("BroadCastData::data: len is None");
    return std::nullopt;
  }
  const auto skip_flag = should_skip_first_byte();
  if (!skip_flag) {
    print_line("BroadCastData::data: should_skip_first_byte is None");
    return std::nullopt;
  }
  const uint64_t skip = *skip_flag ? 1 : 0;
  // A length byte of 0 does not even count itself: there is no payload.
  if (uint64_t{*d} < skip) return std::nullopt;
  return bytes_.vec(1 + skip, uint64_t{*d} - skip, std::move(value));
}

Result<std::string> BroadCastData::type_str() const {
  const auto type = bytes_.u8(0);
  if (!type) return Err{"Can not get type in BroadCastData::type_str"};
  return std::string(type_name(*type));
}

std::optional<std::vector<BroadCastData>> BroadCast::data() const {
  std::vector<BroadCastData> entries;
  const uint64_t n = bytes_.len();
  uint64_t pos = 0;
  while (pos < n) {
    // The rest of the view must lie in the buffer; this also refuses a view that reaches
    // past its buffer before any entry is read.
    auto rest = bytes_.ref_at(pos, n - pos);
    if (!rest) {
      print_line("BroadCast::data: ref bytes is None");
      break;
    }
    const auto d = BroadCastData(std::move(*rest)).len();
    if (!d) {
      print_line("BroadCast::data: len is None");
      break;
    }
    // 1 to 256 bytes: never zero, so the walk always moves on.
    const uint64_t entry_len = 1 + uint64_t{*d};
    auto view = bytes_.ref_at(pos, entry_len);
    if (!view) {
      print_line("BroadCast::data: ref bytes is None");
      break;
    }
    BroadCastData entry(std::move(*view));
    const auto type = entry.type_();
    if (!type) break;  // cannot happen: the entry lies in the buffer
    if (*type == kTypeStop) {
      print_line("BroadCast::data: end");
      break;
    }
    entries.push_back(std::move(entry));
    if (*type == kTypeKeyPressLenUm) break;
    // The entry fits in the buffer, so offset + pos + entry_len did not pass 2^64.
    pos += entry_len;
  }
  return entries;
}

}  // namespace quillon
