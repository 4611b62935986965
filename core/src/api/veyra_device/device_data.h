// Device operations: the keyboard's addressable data (macro scripts, command 0x1A; display
// assets, command 0x20), the draw data of the display's screen layers and the screen-buffer
// pull.
//
// Addressable data. For each kind and 8-bit index the keyboard keeps one area of bytes,
// addressed from 0. A length query (payload FF FF FF FF) is answered with status 17 and the
// area's length (32-bit little-endian); a packet read (payload: a 32-bit address) is answered
// with a packet, the address of its first data byte followed by data bytes; a write sends
// whole 4096-byte pages in packets of at most 1012 (report 0x22) or 52 (report 0x21) data
// bytes, each with its address in front. Every transfer ends with one more length query.
//
// Conventions as in device_system.h: blocking calls, report id chosen once per call, failure
// told through the result and printed lines. The callables (progress, data) run on the
// calling thread, which waits for each answer; an exception from one ends the call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "api/veyra_device/device.h"
#include "api/veyra_device/structures/buffer_records.h"
#include "api/veyra_device/structures/display_records.h"
#include "api/veyra_device/structures/lcd_records.h"

namespace quillon {

// The largest area a read accepts from the keyboard's length answer, and the largest screen
// buffer a pull may ask for. Above it nothing is allocated and the call fails.
inline constexpr uint32_t kMaxAreaBytes = 16u * 1024 * 1024;
inline constexpr uint32_t kMaxScreenBufferBytes = 16u * 1024 * 1024;

// The application's progress callable: the share of packets written (0 < p <= 1); its
// answer is not used.
using ProgressCallable = std::function<bool(float)>;
// The receiver of a streamed read: the length (four bytes), each packet's data, then an
// empty list; false stops the reading.
using DataCallable = std::function<bool(std::vector<uint8_t>)>;

// One of the display's three screen layers, by bridge tag; the layer's number (0x21 + tag)
// is the command that reads its draw data.
enum class ScreenLayer : uint32_t {
  Layer0 = 0,
  Layer1 = 1,
  Layer2 = 2,
};
// Tag -> layer; absent for tags 3 and above.
std::optional<ScreenLayer> screen_layer_from_tag(uint32_t tag);
uint8_t screen_layer_command(ScreenLayer screen);

// --- scripts ---

// The area's length; 0 when the keyboard does not answer with status 17.
uint32_t veyra_device_get_script_address_len(VeyraDevice device, uint8_t index,
                                             DeviceLayer& layer = device_layer());
// One packet read at `address`, the reply payload as it came.
std::optional<VeyraScriptPacket> veyra_device_get_script_with_addr(
    VeyraDevice device, uint8_t index, uint32_t address, DeviceLayer& layer = device_layer());
// The whole area: (reported length, the bytes gathered, at least that many; the last packet
// may reach past the length and is kept whole). Nothing when the length is 0 or above
// kMaxAreaBytes, or when any packet read fails, carries no data or another address than the
// one asked for: a partial area is never answered as a whole one. A packet too short to hold
// an address throws Panic("Can not get address for data_packet").
std::optional<std::pair<uint32_t, VeyraScript>> veyra_device_get_script(
    VeyraDevice device, uint8_t index, DeviceLayer& layer = device_layer());
// The whole areas of indexes 0, 1, ... up to the first that gives nothing, at most indexes 0
// to 254.
std::vector<std::pair<uint32_t, VeyraScript>> veyra_device_get_all_scripts(
    VeyraDevice device, DeviceLayer& layer = device_layer());
// Writes `script` (the caller's copy of the record's bytes) from `start_address` rounded
// down to a page, up to the end of the data rounded up to a page (zero bytes after the
// data), and calls `progress` after each packet. True when every packet was accepted.
// Sends nothing and answers false when the start lies past the data, when the start is at
// the end of non-empty data (there is nothing of it to write), or when an address would not
// fit in 32 bits. Empty data from address 0 writes one page of zeros.
bool veyra_device_set_script(VeyraDevice device, uint8_t index, std::vector<uint8_t> script,
                             uint64_t start_address, ProgressCallable progress,
                             DeviceLayer& layer = device_layer());

// --- display assets ---

uint32_t veyra_device_get_display_assets_address_len(VeyraDevice device, uint8_t index,
                                                     DeviceLayer& layer = device_layer());
std::optional<DisplayAssetsPacket> veyra_device_get_display_assets_with_addr(
    VeyraDevice device, uint8_t index, uint32_t address, DeviceLayer& layer = device_layer());
std::optional<std::pair<uint32_t, DisplayAssets>> veyra_device_get_display_assets(
    VeyraDevice device, uint8_t index, DeviceLayer& layer = device_layer());
// Hands the area to `on_data` packet by packet instead of gathering it: first the length
// (4 bytes, little-endian), then each packet's data, last an empty list. An unanswered packet
// read is asked again up to 3 more times; a packet with another address, or one without
// data, ends the stream. A length of 0 or above kMaxAreaBytes: one empty list and no more.
void veyra_device_get_display_assets_data_stream(VeyraDevice device, uint8_t index,
                                                 DataCallable on_data,
                                                 DeviceLayer& layer = device_layer());
bool veyra_device_set_display_assets(VeyraDevice device, uint8_t index, std::vector<uint8_t> assets,
                                     uint64_t start_address, ProgressCallable progress,
                                     DeviceLayer& layer = device_layer());

// --- display ---

// The draw data of one screen layer, index 0 upward until the keyboard refuses one.
std::vector<LcdDrawData> veyra_device_get_lcd_draw_datas(VeyraDevice device, ScreenLayer screen,
                                                         DeviceLayer& layer = device_layer());
// Writes one draw-data record under a layer command (0x21 to 0x23) and index; any other
// command sends nothing and answers nothing.
std::optional<LcdDrawData> veyra_device_set_lcd_draw_data(VeyraDevice device, uint8_t cmd,
                                                          uint8_t index, const LcdDrawData& data,
                                                          DeviceLayer& layer = device_layer());
// Sizes the library's copy of the keyboard's screen buffer to `size` bytes, answers that
// copy, and asks the keyboard (without waiting) for a fresh picture, which arrives as
// screen-buffer reports for the next pull. Empty without a channel, or when `size` is above
// kMaxScreenBufferBytes (nothing is sent then).
std::vector<uint8_t> veyra_device_pull_screen_buffer(VeyraDevice device, uint32_t size,
                                                     DeviceLayer& layer = device_layer());

}  // namespace quillon
