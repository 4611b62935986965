// Device operations: device information and name, system information, device options,
// radio configuration, save-all and the restart commands, and the keyboard's three text
// tables (strings, stored passwords, script names).
//
// Every operation is a blocking call that runs one request (a list read: one per index)
// through the device channel: report id 0x22 when the keyboard declares it, else 0x21,
// chosen once per call; echo 0x13; index 0 unless the caller gives one. A failure is told
// only through the result (no record, an empty or shorter list, false) and the lines the
// channel prints. The last parameter is the device layer to use; the process has one.
//
// Records passed to a write are borrowed: their bytes are sent as they are viewed and the
// record is never changed; the result is the keyboard's answer as a new record. The text
// writes take their record over.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/veyra_device/device.h"
#include "api/veyra_device/structures/system_records.h"
#include "api/veyra_device/structures/text_records.h"

namespace quillon {

// The longest device name payload a caller may ask for, in bytes.
inline constexpr uint64_t kMaxDeviceNameBytes = 4096;

// --- records ---

// Also sets the Fn layer of the keyboard's live status from the reply's Fn key (byte 9)
// when the reply carries one; a shorter reply leaves the status as it was.
std::optional<DeviceInfo> veyra_device_get_device_info(VeyraDevice device,
                                                       DeviceLayer& layer = device_layer());
std::optional<DeviceInfo> veyra_device_set_device_info(VeyraDevice device, const DeviceInfo& info,
                                                       DeviceLayer& layer = device_layer());
std::optional<SystemInfo> veyra_device_get_system_info(VeyraDevice device,
                                                       DeviceLayer& layer = device_layer());
std::optional<SystemInfo> veyra_device_set_system_info(VeyraDevice device, const SystemInfo& info,
                                                       DeviceLayer& layer = device_layer());
std::optional<OptionalBytes> veyra_device_get_optional_bytes(VeyraDevice device,
                                                             DeviceLayer& layer = device_layer());
std::optional<OptionalBytes> veyra_device_set_optional_bytes(VeyraDevice device,
                                                             const OptionalBytes& options,
                                                             DeviceLayer& layer = device_layer());
std::optional<RFConfig> veyra_device_get_rf_config(VeyraDevice device,
                                                   DeviceLayer& layer = device_layer());
std::optional<RFConfig> veyra_device_set_rf_config(VeyraDevice device, const RFConfig& config,
                                                   DeviceLayer& layer = device_layer());

// --- name ---

// The name as the keyboard sent it (read in the encoding its reply status names; empty
// when no text can be read) and the number of payload bytes of the reply, which is the
// longest name the keyboard keeps.
std::optional<std::pair<std::string, uint64_t>> veyra_device_get_device_name(
    VeyraDevice device, DeviceLayer& layer = device_layer());
// Sends the name as UTF-16LE in exactly `length` bytes: the code units that fit whole
// (a surrogate pair is kept or dropped together), then zero bytes; `length` 0 sends an empty
// payload. Answers the keyboard's reply read as UTF-16LE, or nothing when it is empty. A
// length above kMaxDeviceNameBytes sends nothing and answers nothing.
std::optional<std::string> veyra_device_set_device_name(VeyraDevice device, std::string_view name,
                                                        uint64_t length,
                                                        DeviceLayer& layer = device_layer());

// --- commands ---

// The keyboard stores its working configuration; true when it confirmed.
bool veyra_device_save_all(VeyraDevice device, DeviceLayer& layer = device_layer());
// A keyboard restarts without answering: these are true when the request was written and no
// reply came within the wait. No device, a request that could not be written, and any reply
// (the keyboard refused, or answered instead of restarting) give false.
bool veyra_device_reboot(VeyraDevice device, DeviceLayer& layer = device_layer());
bool veyra_device_recovery(VeyraDevice device, DeviceLayer& layer = device_layer());
bool veyra_device_into_bootloader(VeyraDevice device, DeviceLayer& layer = device_layer());

// --- text tables ---
// A read walks the table from index 0 until the keyboard refuses an index (at most 255
// entries); each entry carries the reply's status as its encoding byte. A write sends the
// text's bytes with its encoding byte in the last packet's status field; a text without an
// encoding byte sends nothing. Stored passwords never appear in a printed line.

std::vector<StringContent> veyra_device_get_passwords(VeyraDevice device,
                                                      DeviceLayer& layer = device_layer());
std::optional<StringContent> veyra_device_set_password(VeyraDevice device, uint8_t index,
                                                       StringContent password,
                                                       DeviceLayer& layer = device_layer());
std::vector<StringContent> veyra_device_get_strings(VeyraDevice device,
                                                    DeviceLayer& layer = device_layer());
std::optional<StringContent> veyra_device_set_string(VeyraDevice device, uint8_t index,
                                                     StringContent text,
                                                     DeviceLayer& layer = device_layer());
std::vector<StringContent> veyra_device_get_script_names(VeyraDevice device,
                                                         DeviceLayer& layer = device_layer());
std::optional<StringContent> veyra_device_set_script_name(VeyraDevice device, uint8_t index,
                                                          StringContent name,
                                                          DeviceLayer& layer = device_layer());

}  // namespace quillon
