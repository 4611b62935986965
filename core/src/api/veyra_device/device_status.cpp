/*
 * Folds the entries of a keyboard broadcast into the live status record. For each entry
 * apply_broadcast settles the kind first, then whether data is present, and only then changes the
 * status through its accessors. Key travel samples go on to a ring buffer kept inside the status,
 * together with its write position and a count of quiet entries. Error and log texts are printed
 * and leave the status alone.
 */
#include "api/veyra_device/device_status.h"

#include <algorithm>
#include <string>
#include <vector>

#include "api/debug_text.h"
#include "api/log.h"
#include "api/utility.h"
#include "api/veyra_device/report_codec.h"

namespace quillon {
namespace {

constexpr uint8_t kSysCmd = 1;
constexpr uint8_t kFnLayer = 3;
constexpr uint8_t kCpuLoad = 4;
constexpr uint8_t kProfile = 5;
constexpr uint8_t kKeyPress = 0x10;
constexpr uint8_t kKeyRelease = 0x11;
constexpr uint8_t kHallKeyReload = 0x19;
constexpr uint8_t kLevels = 0xE1;
constexpr uint8_t kErrText = 0xFE;
constexpr uint8_t kLogText = 0xFF;
constexpr uint8_t kSysCmdLed = 21;
// Each sample takes two bytes, so 17 samples fill the 34 bytes that apply_levels expects.
constexpr size_t kSamplesPerEntry = 17;
constexpr uint16_t kQuietSample = 50;
constexpr uint16_t kQuietEntriesKept = 8;

// A null result also serves as the test for an unknown kind: apply_broadcast skips such entries,
// so a new kind needs a case here as well as in its switch.
const char* missing_data_text(uint8_t type) {
  switch (type) {
    case kSysCmd: return "Bad led broadcast data";
    case kFnLayer: return "Bad fn layer broadcast data";
    case kCpuLoad: return "Bad cpu load broadcast data";
    case kProfile: return "Bad profile broadcast data";
    case kKeyPress: return "Bad key press broadcast data";
    case kKeyRelease: return "Bad key release broadcast data";
    case kHallKeyReload: return "Bad hall key reload broadcast data";
    case kLevels: return "Bad levels broadcast data";
    case kErrText: return "Bad err msg broadcast data";
    case kLogText: return "Bad log msg broadcast data";
    default: return nullptr;
  }
}

void apply_levels(DeviceStatus& status, const std::vector<uint8_t>& data) {
  size_t first = 0;
  // A 35-byte entry carries one extra byte ahead of the samples, which is skipped.
  if (data.size() == 35) {
    first = 1;
  } else if (data.empty()) {
    return;
  } else if (data.size() != 34) {
    print_line("Bad levels data length: " + std::to_string(data.size()));
    return;
  }
  uint16_t samples[kSamplesPerEntry];
  bool quiet = true;
  for (size_t j = 0; j < kSamplesPerEntry; ++j) {
    const uint8_t lo = data[first + 2 * j];
    const uint8_t hi = data[first + 2 * j + 1];
    // Low byte first, with the top two bits of the high byte dropped: 0x34 then 0xC1 gives 0x0134,
    // which is 308. The largest sample is 16383.
    samples[j] = static_cast<uint16_t>(((hi & 0x3F) << 8) | lo);
    if (samples[j] >= kQuietSample) quiet = false;
  }
  const uint16_t zeros = status.auto_accessor_get_levels_zeros();
  // Quiet entries are still stored until the count reaches 8, so the fall back to rest is
  // recorded. Later ones return here with the ring, its index and the refreshed flag untouched,
  // until a sample of 50 or more resets the count.
  if (quiet && zeros >= kQuietEntriesKept) return;
  auto levels = status.auto_accessor_get_levels();
  // The ring must have its full length before the writes below, which index it modulo
  // kLevelsCount.
  if (levels.size() != DeviceStatus::kLevelsCount) levels.resize(DeviceStatus::kLevelsCount, 0);
  const uint64_t index = status.auto_accessor_get_levels_index() % DeviceStatus::kLevelsCount;
  for (size_t j = 0; j < kSamplesPerEntry; ++j) {
    // Wraps at the end of the ring: starting two slots before the end, samples 0 and 1 fill those
    // slots and sample 2 lands in slot 0.
    levels[static_cast<size_t>((index + j) % DeviceStatus::kLevelsCount)] = samples[j];
  }
  status.auto_accessor_set_levels(std::move(levels));
  status.auto_accessor_set_levels_index((index + kSamplesPerEntry) % DeviceStatus::kLevelsCount);
  status.auto_accessor_set_levels_refreshed(true);
  status.auto_accessor_set_levels_zeros(quiet ? static_cast<uint16_t>(zeros + 1) : uint16_t{0});
}

void print_text_entry(uint8_t type, const std::vector<uint8_t>& data) {
  const std::string prefix = type == kErrText ? "Device msg err" : "Device msg log";
  auto text = safe_string_from_utf8(data);
  if (text) {
    // The keyboard's text cannot move the terminal's cursor or forge a line.
    print_line(prefix + ": " + printable_text(text.value()));
  } else {
    print_line(prefix + " (invalid UTF-8): " + decimal_list(data) + ", error: " +
               text.error().text);
  }
}

}  // namespace

void apply_broadcast(DeviceStatus& status, const BroadCast& broadcast) {
  const auto entries = broadcast.data();
  if (!entries) return;
  for (BroadCastData entry : *entries) {
    const auto bytes = entry.into_vec();
    // Bytes that cannot be read are printed as an empty list, and the entry is still processed.
    print_line("Broadcast arrived: " + hex_list(bytes ? bytes.value() : std::vector<uint8_t>{}));
    const auto type = entry.type_();
    if (!type) continue;
    const char* missing = missing_data_text(*type);
    if (!missing) continue;
    const auto data = entry.data();
    if (!data) {
      print_line(missing);
      continue;
    }
    // Handled before the empty check because the entry's arrival is what counts, not its bytes.
    // The counter wraps from 255 to 0, so it shows that a reload happened rather than a lasting
    // total.
    if (*type == kHallKeyReload) {
      status.auto_accessor_set_hall_key_reload(
          static_cast<uint8_t>(status.auto_accessor_get_hall_key_reload() + 1));
      continue;
    }
    // Guards the read of the first byte below. Empty data is passed over silently, unlike missing
    // data, which prints a line.
    if (data->empty()) continue;
    const uint8_t first = (*data)[0];
    switch (*type) {
      case kSysCmd:
        if (first == kSysCmdLed) {
          // Counts LED commands, starting at 1 when the status holds no count yet.
          const auto led = status.auto_accessor_get_led();
          status.auto_accessor_set_led(led ? static_cast<uint32_t>(*led + 1) : 1U);
        } else {
          print_line("Unknown sys cmd: " + hex_byte(first));
        }
        break;
      case kFnLayer: status.auto_accessor_set_fn_layer(first); break;
      case kCpuLoad: status.auto_accessor_set_cpu_usage(first); break;
      case kProfile: status.auto_accessor_set_profile(first); break;
      case kKeyPress:
      case kKeyRelease: {
        auto keys = status.auto_accessor_get_key_status();
        // A press stores true and a release false under the key number in the first byte; the
        // other keys keep their state.
        keys[first] = *type == kKeyPress;
        status.auto_accessor_set_key_status(std::move(keys));
        break;
      }
      case kLevels: apply_levels(status, *data); break;
      case kErrText:
      case kLogText: print_text_entry(*type, *data); break;
      default: break;
    }
  }
}

}  // namespace quillon
