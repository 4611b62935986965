/*
 * Reads and writes the keyboard's addressable data (scripts and display assets), its screen layer
 * records and its screen buffer. An Area binds keyboard, command, index and report id. Reads ask
 * it for the length, then for packets at rising addresses; writes cut whole pages into packets
 * that each carry their own address. Once the packet loop of a whole-area transfer ends, one more
 * length request follows. Nothing is kept here between calls, and no lock spans a transfer, so
 * another thread's requests to the same keyboard can fall between its packets.
 */
#include "api/veyra_device/device_data.h"

#include <algorithm>
#include <string>

#include "api/log.h"
#include "api/result.h"
#include "api/veyra_device/device_commands.h"
#include "api/veyra_device/record_requests.h"

namespace quillon {
namespace {

constexpr size_t kChunk1024 = 1012;  // 1016 payload bytes less the address
constexpr size_t kChunk64 = 52;      // 56 less the address
// One past the highest 32-bit address, held in 64 bits because 2^32 itself does not fit in 32.
constexpr uint64_t kAddressSpace = uint64_t{1} << 32;
// Failures in a row that the stream forgives at one address; the fourth ends it.
constexpr unsigned kStreamRetries = 3;

// Lowest byte first, the order data_packet reads back: 5000 (0x1388) becomes 88 13 00 00.
std::vector<uint8_t> le32(uint32_t value) {
  return {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>((value >> 8) & 0xFF),
          static_cast<uint8_t>((value >> 16) & 0xFF), static_cast<uint8_t>(value >> 24)};
}

// One kind and index of addressable data on one keyboard, with the report id of the call.
struct Area {
  // Held by reference, so an Area must not outlive its layer.
  DeviceLayer& layer;
  DeviceId id;
  uint8_t report_id;
  uint8_t cmd;
  uint8_t index;

  // The reported length; 0 without a reply of status 17 that carries one.
  uint32_t length() const {
    // The all-ones address asks for the length instead of data, so it cannot be used to read a
    // packet.
    auto reply = layer.request(id, report_id, cmd, index, RwBytes::new_(le32(kAddressLengthQuery)));
    if (!reply) return 0;
    const auto status = reply->status();
    // Status 17 tells a length reply from a data reply, whose first four bytes are an address and
    // would otherwise pass for a length.
    if (!status || *status != kStatusAreaLength) return 0;
    return reply->payload.u32(0).value_or(0);
  }

  // The payload of an accepted packet-read reply.
  std::optional<RwBytes> packet(uint32_t address) const {
    // Only statuses 0, 2 and 3 count as accepted here, so a length reply (17) is never taken for
    // data.
    return layer.request_payload(id, report_id, kRequestEcho, cmd, index,
                                 RwBytes::new_(le32(address)));
  }
};

// Asks the layer for the report id once; every request made through the returned Area uses that
// same id.
Area area_of(DeviceLayer& layer, DeviceId id, uint8_t cmd, uint8_t index) {
  return Area{layer, id, layer.report_id_for(id), cmd, index};
}

struct DataPacket {
  uint32_t address = 0;
  std::vector<uint8_t> data;
};

// Splits a payload into its leading address and the data behind it. Fewer than four bytes throw
// Panic; exactly four give a packet with empty data, which the read loops check for themselves.
DataPacket data_packet(const RwBytes& payload) {
  auto bytes = payload.into_vec();
  if (!bytes || bytes.value().size() < 4) throw Panic("Can not get address for data_packet");
  const auto& b = bytes.value();
  DataPacket packet;
  packet.address =
      uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
  packet.data.assign(b.begin() + 4, b.end());
  return packet;
}

// Bounds a length reported by the keyboard before anything is gathered on the strength of it. The
// limit itself is still accepted; `what` names the caller in the printed line.
bool length_accepted(uint32_t length, const char* what) {
  if (length <= kMaxAreaBytes) return true;
  print_line(std::string(what) + ": length " + std::to_string(length) + " is above " +
             std::to_string(kMaxAreaBytes));
  return false;
}

// The whole area: the reported length and every byte gathered, or nothing.
std::optional<std::pair<uint32_t, std::vector<uint8_t>>> get_addressable_data(const Area& area) {
  const uint32_t length = area.length();
  // A length of 0 stands for an empty area as well as for a failed length request, so both end
  // here with nothing.
  if (length == 0 || !length_accepted(length, "get_addressable_data")) return std::nullopt;
  std::vector<uint8_t> gathered;
  // Remembers a failure instead of returning at once, so that the closing length request below
  // also goes out after a broken read.
  bool complete = true;
  while (gathered.size() < length) {
    // gathered.size() < length <= kMaxAreaBytes, so the address fits.
    const auto address = static_cast<uint32_t>(gathered.size());
    // One attempt per address: unlike the stream further down, a single missing packet discards
    // the whole read.
    auto payload = area.packet(address);
    if (!payload) {
      print_line("get_addressable_data: no packet at address " + std::to_string(address));
      complete = false;
      break;
    }
    DataPacket packet = data_packet(*payload);
    // Data is appended by position alone, so a packet for another address would shift every byte
    // after it.
    if (packet.address != address) {
      print_line("Data addr not match");
      complete = false;
      break;
    }
    // Without this the address would not advance and the loop would ask for the same packet
    // forever.
    if (packet.data.empty()) {
      print_line("get_addressable_data: packet without data at address " + std::to_string(address));
      complete = false;
      break;
    }
    gathered.insert(gathered.end(), packet.data.begin(), packet.data.end());
  }
  (void)area.length();  // closes the transfer on the keyboard's side
  if (!complete) return std::nullopt;
  // The last packet is not cut to the reported length, so the vector can hold more bytes than the
  // first member says.
  return std::make_pair(length, std::move(gathered));
}

std::string number_list(const std::vector<size_t>& numbers) {
  std::string out = "[";
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(numbers[i]);
  }
  return out + "]";
}

// Writes `data` as an image of the area from address 0: byte n goes to address n, and `start` only
// selects the page where writing begins. True only when every packet was accepted.
bool set_addressable_data(DeviceLayer& layer, DeviceId id, uint8_t cmd, uint8_t index,
                          std::vector<uint8_t> data, uint64_t start,
                          const ProgressCallable& progress) {
  const RwBytes view = RwBytes::new_(std::move(data));
  print_line("set_addressable_data: " + view.debug_string() + " at " + std::to_string(start));
  if (start >= kAddressSpace) {
    print_line("set_addressable_data: start address " + std::to_string(start) +
               " does not fit in 32 bits");
    return false;
  }
  const Area area = area_of(layer, id, cmd, index);
  const size_t chunk = area.report_id == kReportId1024 ? kChunk1024 : kChunk64;

  const uint64_t length = view.len();  // a vector's size: far below 2^63
  // Rounds down to the page start, so bytes before `start` in that page are sent too: start 5000
  // gives address 4096.
  const uint64_t address = start / kAreaPageSize * kAreaPageSize;
  // With no data and address 0 this makes end 1, which rounds up to 4096, so empty data writes one
  // page of zeros. The other equal case, a length above 0, is refused below.
  const uint64_t end = length == address ? length + 1 : length;
  const uint64_t addr_end = (end + kAreaPageSize - 1) / kAreaPageSize * kAreaPageSize;
  // An end of exactly 2^32 is allowed, since the last byte then sits at the highest 32-bit
  // address.
  if (addr_end > kAddressSpace) {
    print_line("set_addressable_data: data of " + std::to_string(length) +
               " bytes does not fit in 32-bit addresses");
    return false;
  }
  print_line("set_addressable_data: address: " + std::to_string(address) +
             " addr_end: " + std::to_string(addr_end) + " data len: " + std::to_string(length));
  // Has to come before the range is sized: with 100 bytes and start 8192, addr_end is 4096 and the
  // unsigned addr_end - address would wrap to a huge size.
  if (address > length) {
    (void)view.ref_at(address, 0);  // prints the out-of-bounds line
    print_line("Can not get ref_at in set_addressable_data 0");
    return false;
  }
  if (address == length && length > 0) {
    // The range would hold zeros only and overwrite whatever the keyboard keeps there.
    print_line("set_addressable_data: nothing to write from address " + std::to_string(address));
    return false;
  }

  // The range: the data from `address` on, then zeros up to `addr_end`.
  std::vector<uint8_t> range_bytes(static_cast<size_t>(addr_end - address), 0);
  view.buffer()->locked([&](std::vector<uint8_t>& bytes) {
    const size_t from = static_cast<size_t>(address);
    // Rounding up keeps addr_end at or above the length, so this yields the length. With 5000
    // bytes from address 4096, 904 are copied and 3192 zeros fill the page.
    const size_t to = static_cast<size_t>(std::min<uint64_t>(length, addr_end));
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(from),
              bytes.begin() + static_cast<std::ptrdiff_t>(to), range_bytes.begin());
  });
  const RwBytes range = RwBytes::new_(std::move(range_bytes));
  print_line("set_addressable_data: bytes: " + range.debug_string());

  // Every packet is made before the first goes out.
  const size_t size = static_cast<size_t>(range.len());
  // Rounds up, so a short last packet is counted: 8192 bytes in chunks of 1012 make 9 packets, the
  // last with 96 bytes. The range holds at least one page, so count is never 0 where progress
  // divides by it.
  const size_t count = (size + chunk - 1) / chunk;
  std::vector<RwBytes> packets;
  packets.reserve(count);
  range.buffer()->locked([&](std::vector<uint8_t>& bytes) {
    for (size_t offset = 0; offset < size; offset += chunk) {
      const size_t take = std::min(chunk, size - offset);
      // The sum stays below addr_end, which is at most 2^32, so the cast loses nothing.
      std::vector<uint8_t> payload = le32(static_cast<uint32_t>(address + offset));
      payload.insert(payload.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                     bytes.begin() + static_cast<std::ptrdiff_t>(offset + take));
      packets.push_back(RwBytes::new_(std::move(payload)));
    }
  });

  std::vector<size_t> failed;
  size_t done = 0;
  for (size_t i = 0; i < packets.size(); ++i) {
    // Waits for each packet's reply before sending the next. A refused or unanswered packet is
    // noted and the rest still go out, so a false result can leave the area partly written.
    if (!layer.request_payload(id, area.report_id, kRequestEcho, cmd, index, packets[i])) {
      failed.push_back(i);
    }
    ++done;
    // Counts packets tried, failed ones included, so it reaches 1.0 even when the write fails. The
    // callable's result is ignored and cannot stop the write.
    if (progress) (void)progress(static_cast<float>(done) / static_cast<float>(count));
  }
  (void)area.length();  // closes the transfer on the keyboard's side
  if (failed.empty()) {
    print_line("send addressable data complate with len " + std::to_string(size) + " in " +
               std::to_string(count) + " packets");
    return true;
  }
  // The numbers are zero-based packet positions: with chunks of 1012, packet 3 starts 3036 bytes
  // after the first address written.
  print_line("send addressable data failed with packets " + number_list(failed));
  return false;
}

// Pairs the reported length with the gathered bytes wrapped in the caller's record type.
template <class AreaRecord>
std::optional<std::pair<uint32_t, AreaRecord>> read_area(const Area& area) {
  auto whole = get_addressable_data(area);
  if (!whole) return std::nullopt;
  return std::make_pair(whole->first, AreaRecord(RwBytes::new_(std::move(whole->second))));
}

// Fetches a single packet without asking for the length before or after, and hands the payload on
// with its address bytes still in front.
template <class PacketRecord>
std::optional<PacketRecord> read_packet(DeviceLayer& layer, DeviceId id, uint8_t cmd, uint8_t index,
                                        uint32_t address) {
  auto payload = area_of(layer, id, cmd, index).packet(address);
  if (!payload) return std::nullopt;
  return PacketRecord(std::move(*payload));
}

}  // namespace

// Turns a number from outside into a layer; checking before the cast keeps values past the last
// layer out of the enum.
std::optional<ScreenLayer> screen_layer_from_tag(uint32_t tag) {
  if (tag > static_cast<uint32_t>(ScreenLayer::Layer2)) return std::nullopt;
  return static_cast<ScreenLayer>(tag);
}

// The layers' commands are consecutive, so the layer's value is the offset: value 1 gives 0x22.
uint8_t screen_layer_command(ScreenLayer screen) {
  return static_cast<uint8_t>(kCmdFirstScreenLayer + static_cast<uint32_t>(screen));
}

uint32_t veyra_device_get_script_address_len(VeyraDevice device, uint8_t index,
                                             DeviceLayer& layer) {
  return area_of(layer, device.id, kCmdScripts, index).length();
}

std::optional<VeyraScriptPacket> veyra_device_get_script_with_addr(VeyraDevice device,
                                                                   uint8_t index, uint32_t address,
                                                                   DeviceLayer& layer) {
  return read_packet<VeyraScriptPacket>(layer, device.id, kCmdScripts, index, address);
}

std::optional<std::pair<uint32_t, VeyraScript>> veyra_device_get_script(VeyraDevice device,
                                                                        uint8_t index,
                                                                        DeviceLayer& layer) {
  return read_area<VeyraScript>(area_of(layer, device.id, kCmdScripts, index));
}

std::vector<std::pair<uint32_t, VeyraScript>> veyra_device_get_all_scripts(VeyraDevice device,
                                                                           DeviceLayer& layer) {
  std::vector<std::pair<uint32_t, VeyraScript>> scripts;
  Area area = area_of(layer, device.id, kCmdScripts, 0);
  // Stops at the first index that gives no script, whether its length is 0 or its read failed, so
  // scripts behind a gap are not returned. Index 0xFF is never asked for.
  for (unsigned index = 0; index <= 254; ++index) {
    area.index = static_cast<uint8_t>(index);
    auto script = read_area<VeyraScript>(area);
    if (!script) break;
    scripts.push_back(std::move(*script));
  }
  return scripts;
}

bool veyra_device_set_script(VeyraDevice device, uint8_t index, std::vector<uint8_t> script,
                             uint64_t start_address, ProgressCallable progress,
                             DeviceLayer& layer) {
  return set_addressable_data(layer, device.id, kCmdScripts, index, std::move(script),
                              start_address, progress);
}

uint32_t veyra_device_get_display_assets_address_len(VeyraDevice device, uint8_t index,
                                                     DeviceLayer& layer) {
  return area_of(layer, device.id, kCmdDisplayAssets, index).length();
}

std::optional<DisplayAssetsPacket> veyra_device_get_display_assets_with_addr(VeyraDevice device,
                                                                             uint8_t index,
                                                                             uint32_t address,
                                                                             DeviceLayer& layer) {
  return read_packet<DisplayAssetsPacket>(layer, device.id, kCmdDisplayAssets, index, address);
}

std::optional<std::pair<uint32_t, DisplayAssets>> veyra_device_get_display_assets(
    VeyraDevice device, uint8_t index, DeviceLayer& layer) {
  return read_area<DisplayAssets>(area_of(layer, device.id, kCmdDisplayAssets, index));
}

// Delivers the assets piece by piece: first the length as four little-endian bytes, then each
// packet's data in address order, and an empty vector at the end. Without a usable length only the
// empty vector comes. A stream cut short ends the same way, so the receiver must compare the bytes
// it got with the announced length.
void veyra_device_get_display_assets_data_stream(VeyraDevice device, uint8_t index,
                                                 DataCallable on_data, DeviceLayer& layer) {
  const auto give = [&](std::vector<uint8_t> bytes) {
    // Without a callable every piece counts as taken and the transfer runs to its end.
    return on_data ? on_data(std::move(bytes)) : true;
  };
  const Area area = area_of(layer, device.id, kCmdDisplayAssets, index);
  const uint32_t length = area.length();
  if (length == 0 || !length_accepted(length, "get_display_assets_data_stream")) {
    (void)give({});
    return;
  }
  (void)give(le32(length));
  uint64_t received = 0;
  unsigned failures = 0;
  while (received < length) {
    const auto address = static_cast<uint32_t>(received);  // below length
    auto payload = area.packet(address);
    if (!payload) {
      // Repeats the same address, because `received` has not moved.
      if (failures < kStreamRetries) {
        ++failures;
        continue;
      }
      break;
    }
    // Any reply clears the count, so the retries apply to each address and not to the whole
    // stream.
    failures = 0;
    DataPacket packet = data_packet(*payload);
    if (packet.address != address) {
      (void)give({});
      break;
    }
    if (packet.data.empty()) {
      // Asking again would get the same nothing without end.
      print_line("get_display_assets_data_stream: packet without data at address " +
                 std::to_string(address));
      break;
    }
    // Taken before the move below, which leaves the vector's size unspecified.
    const size_t size = packet.data.size();
    // A false answer stops the reading, but the closing length request and the final empty vector
    // still follow.
    if (!give(std::move(packet.data))) {
      print_line("on_data_recv done");
      break;
    }
    received += size;
  }
  (void)area.length();  // closes the transfer on the keyboard's side
  (void)give({});
}

bool veyra_device_set_display_assets(VeyraDevice device, uint8_t index, std::vector<uint8_t> assets,
                                     uint64_t start_address, ProgressCallable progress,
                                     DeviceLayer& layer) {
  return set_addressable_data(layer, device.id, kCmdDisplayAssets, index, std::move(assets),
                              start_address, progress);
}

std::vector<LcdDrawData> veyra_device_get_lcd_draw_datas(VeyraDevice device, ScreenLayer screen,
                                                         DeviceLayer& layer) {
  return record_requests::read_all<LcdDrawData>(layer, device.id, screen_layer_command(screen));
}

std::optional<LcdDrawData> veyra_device_set_lcd_draw_data(VeyraDevice device, uint8_t cmd,
                                                          uint8_t index, const LcdDrawData& data,
                                                          DeviceLayer& layer) {
  // The command comes from the caller as a plain byte; the check keeps a draw record from being
  // written under a command outside 0x21 to 0x23.
  if (cmd < kCmdFirstScreenLayer || cmd > kCmdLastScreenLayer) {
    print_line("set_lcd_draw_data: command " + hex_byte(cmd) + " is not a screen layer");
    return std::nullopt;
  }
  return record_requests::write_one(layer, device.id, cmd, index, data);
}

// Answers with the buffer as it stood before this call's request goes out, so what the keyboard
// sends in response can only show in a later pull. A failed encode or send is printed and the copy
// is still returned; an empty vector comes back for an oversized request or a keyboard without a
// channel.
std::vector<uint8_t> veyra_device_pull_screen_buffer(VeyraDevice device, uint32_t size,
                                                     DeviceLayer& layer) {
  if (size > kMaxScreenBufferBytes) {
    print_line("Pull screen buffer: size " + std::to_string(size) + " is above " +
               std::to_string(kMaxScreenBufferBytes));
    return {};
  }
  if (!layer.resize_screen_buffer(device.id, size)) {
    print_line("No codec found for device");
    return {};
  }
  // The channel may close after the sizing; the empty fallback is then filled with zeros to
  // `size`.
  std::vector<uint8_t> copy = layer.screen_buffer(device.id).value_or(std::vector<uint8_t>{});
  // A screen-buffer report may have landed between sizing and copying.
  copy.resize(size, 0);
  const uint8_t report_id = layer.report_id_for(device.id);
  auto packets = encode_report(report_id, kRequestEcho, kCmdScreenBuffer, 0, RwBytes());
  if (!packets) {
    print_line("Pull screen buffer: Encode report failed: " + packets.error().text());
    return copy;
  }
  // No waiter is registered for this request, so the call does not block for a reply.
  if (!layer.send_unanswered(device.id, std::move(packets).value())) {
    print_line("Pull screen buffer: Send report failed");
  }
  return copy;
}

}  // namespace quillon
