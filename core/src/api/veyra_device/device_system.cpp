/*
 * Carries out the keyboard's system operations by framing each one as a request on the device
 * layer and turning the reply into a record, a text or a bool. Plain records share read_record and
 * write_record, and the three text tables share read_texts and write_text. The device name builds
 * its own requests because its payload length is chosen by the caller. Save-all and the restarts
 * send the same guard bytes but judge success in opposite ways: a save needs a reply, a restart
 * needs silence.
 */
#include "api/veyra_device/device_system.h"

#include "api/log.h"
#include "api/veyra_device/device_commands.h"
#include "api/veyra_device/record_requests.h"

namespace quillon {
namespace {

// The system records are single records at index 0.
template <class R>
std::optional<R> read_record(DeviceLayer& layer, DeviceId id, uint8_t cmd) {
  return record_requests::read_one<R>(layer, id, cmd, 0);
}

template <class R>
std::optional<R> write_record(DeviceLayer& layer, DeviceId id, uint8_t cmd, const R& record) {
  // A record whose view lies outside its buffer throws Panic from here before anything is sent, so
  // an empty result is not the only way a write can fail.
  return record_requests::write_one(layer, id, cmd, 0, record);
}

std::vector<StringContent> read_texts(DeviceLayer& layer, DeviceId id, uint8_t cmd) {
  return layer.request_all_index_text(id, layer.report_id_for(id), cmd);
}

// A text write answers its echo as the text record written (record_requests::echo_of_write).
std::optional<StringContent> write_text(DeviceLayer& layer, DeviceId id, uint8_t cmd, uint8_t index,
                                        StringContent text) {
  const uint8_t report_id = layer.report_id_for(id);
  // Taken from the text before the request, as the measure for the echo: for 6 bytes sent, a reply
  // of 10 is cut to 6 and a reply of 4 gives nothing. An empty text accepts the reply at its full
  // length.
  const uint64_t sent = text.bytes().len();
  auto echo = layer.request_payload_text(id, report_id, kRequestEcho, cmd, index, text);
  if (!echo) return std::nullopt;
  auto bytes = record_requests::echo_of_write(echo->bytes(), sent, cmd, index);
  if (!bytes) return std::nullopt;
  // The encoding byte is the one in the reply, not the one the caller passed in.
  return StringContent(std::move(*bytes), echo->auto_accessor_get_encoding_byte());
}

// Low byte first: a guard of 0x1234 would be sent as 0x34, 0x12.
std::vector<uint8_t> guard_bytes() {
  return {static_cast<uint8_t>(kCommandGuard & 0xFF), static_cast<uint8_t>(kCommandGuard >> 8)};
}

// Success here is a timeout, so a call that returns true has blocked for the whole wait.
bool restart(DeviceLayer& layer, DeviceId id, uint8_t action) {
  std::vector<uint8_t> payload = guard_bytes();
  payload.push_back(action);
  // The action is followed by its complement, for example 0x01 by 0xFE. The operator works on an
  // int, so the cast keeps just the low byte.
  payload.push_back(static_cast<uint8_t>(~action));
  const uint8_t report_id = layer.report_id_for(id);
  // Uses the plain request because the kind of error decides the result below.
  auto reply = layer.request(id, report_id, kCmdRestart, 0, RwBytes::new_(std::move(payload)));
  if (reply) return false;  // the keyboard answered instead of restarting, or refused
  // Only a wait that ran out follows a written request; every other error (no channel, a
  // request that could not be framed or written) means the keyboard never got it.
  return reply.error().kind == CodecError::Kind::RequestResponseTimeout;
}

// The longest run of whole UTF-16 code units of `encoded` (a surrogate pair counts as one)
// within `length` bytes, then zero bytes up to `length`.
std::vector<uint8_t> fit_utf16(const std::vector<uint8_t>& encoded, size_t length) {
  // Filled with zeros up front, so whatever the loop does not reach is already the padding.
  std::vector<uint8_t> out(length, 0);
  size_t at = 0;
  // Two bytes are needed to read a unit; an odd byte at the end of the input is left out.
  while (at + 2 <= encoded.size()) {
    const unsigned unit = encoded[at] | (unsigned{encoded[at + 1]} << 8);
    // A high surrogate opens a pair, so its four bytes are kept or dropped together.
    const size_t width = (unit >= 0xD800 && unit <= 0xDBFF) ? 4 : 2;
    // Stops at the first unit that does not fit instead of trying later, shorter ones, so the
    // result stays a prefix of the name. With a length of 5, one letter and then a surrogate pair
    // keep the letter's 2 bytes, since the pair would end at 6, and 3 zero bytes follow.
    if (at + width > encoded.size() || at + width > length) break;
    for (size_t i = 0; i < width; ++i) out[at + i] = encoded[at + i];
    at += width;
  }
  return out;
}

}  // namespace

std::optional<DeviceInfo> veyra_device_get_device_info(VeyraDevice device, DeviceLayer& layer) {
  auto info = read_record<DeviceInfo>(layer, device.id, kCmdDeviceInfo);
  if (!info) return std::nullopt;
  // A reply too short to carry the Fn key says nothing about the layer: keep the one known.
  if (const auto key_fn = info->key_fn()) layer.set_fn_layer(device.id, *key_fn);
  return info;
}

std::optional<DeviceInfo> veyra_device_set_device_info(VeyraDevice device, const DeviceInfo& info,
                                                       DeviceLayer& layer) {
  // Only the read passes the Fn key to set_fn_layer; the echo of this write is returned without
  // doing so.
  return write_record(layer, device.id, kCmdDeviceInfo, info);
}

std::optional<SystemInfo> veyra_device_get_system_info(VeyraDevice device, DeviceLayer& layer) {
  return read_record<SystemInfo>(layer, device.id, kCmdSystemInfo);
}

std::optional<SystemInfo> veyra_device_set_system_info(VeyraDevice device, const SystemInfo& info,
                                                       DeviceLayer& layer) {
  return write_record(layer, device.id, kCmdSystemInfo, info);
}

std::optional<OptionalBytes> veyra_device_get_optional_bytes(VeyraDevice device,
                                                             DeviceLayer& layer) {
  return read_record<OptionalBytes>(layer, device.id, kCmdOptionalBytes);
}

std::optional<OptionalBytes> veyra_device_set_optional_bytes(VeyraDevice device,
                                                             const OptionalBytes& options,
                                                             DeviceLayer& layer) {
  return write_record(layer, device.id, kCmdOptionalBytes, options);
}

std::optional<RFConfig> veyra_device_get_rf_config(VeyraDevice device, DeviceLayer& layer) {
  return read_record<RFConfig>(layer, device.id, kCmdRfConfig);
}

std::optional<RFConfig> veyra_device_set_rf_config(VeyraDevice device, const RFConfig& config,
                                                   DeviceLayer& layer) {
  return write_record(layer, device.id, kCmdRfConfig, config);
}

std::optional<std::pair<std::string, uint64_t>> veyra_device_get_device_name(VeyraDevice device,
                                                                             DeviceLayer& layer) {
  const uint8_t report_id = layer.report_id_for(device.id);
  // The empty payload makes this a read. The encoding byte is still given, because a text without
  // one is not sent.
  auto reply = layer.request_payload_text(device.id, report_id, kRequestEcho, kCmdDeviceName, 0,
                                          StringContent(RwBytes(), kEncodingByteUtf16Le));
  if (!reply) return std::nullopt;
  // Counts payload bytes, not the characters of the decoded name: a four-letter name in a 32-byte
  // reply gives 32. That number suits the `length` of veyra_device_set_device_name.
  const uint64_t length = reply->bytes_len();
  return std::make_pair(reply->str().value_or(std::string()), length);
}

std::optional<std::string> veyra_device_set_device_name(VeyraDevice device, std::string_view name,
                                                        uint64_t length, DeviceLayer& layer) {
  // Checked before the name is encoded and the payload allocated, which also keeps the later cast
  // to size_t from losing bits.
  if (length > kMaxDeviceNameBytes) {
    print_line("set_device_name: length " + std::to_string(length) + " is above " +
               std::to_string(kMaxDeviceNameBytes));
    return std::nullopt;
  }
  const auto encoded = RwBytes::from_str(Encoding::Utf16Le, name).into_vec();
  if (!encoded) return std::nullopt;
  // The payload has exactly `length` bytes whatever the name's size. With `length` 0 it is empty,
  // as in the name read.
  auto payload = fit_utf16(encoded.value(), static_cast<size_t>(length));
  const uint8_t report_id = layer.report_id_for(device.id);
  auto reply = layer.request_payload(device.id, report_id, kRequestEcho, kCmdDeviceName, 0,
                                     RwBytes::new_(std::move(payload)));
  if (!reply) return std::nullopt;
  // Decoded with the encoding the name was sent in, whatever the reply's status says. The reply is
  // not compared with the length sent, as record and text writes do.
  return reply->str(kEncodingByteUtf16Le, 0);
}

bool veyra_device_save_all(VeyraDevice device, DeviceLayer& layer) {
  const uint8_t report_id = layer.report_id_for(device.id);
  // An accepted reply is the confirmation; its contents are not looked at.
  return layer
      .request_payload(device.id, report_id, kRequestEcho, kCmdSaveAll, 0,
                       RwBytes::new_(guard_bytes()))
      .has_value();
}

bool veyra_device_reboot(VeyraDevice device, DeviceLayer& layer) {
  // The three restart commands differ only in the action byte.
  return restart(layer, device.id, kRestartReboot);
}

bool veyra_device_recovery(VeyraDevice device, DeviceLayer& layer) {
  return restart(layer, device.id, kRestartRecovery);
}

bool veyra_device_into_bootloader(VeyraDevice device, DeviceLayer& layer) {
  return restart(layer, device.id, kRestartBootloader);
}

std::vector<StringContent> veyra_device_get_passwords(VeyraDevice device, DeviceLayer& layer) {
  return read_texts(layer, device.id, kCmdPassword);
}

std::optional<StringContent> veyra_device_set_password(VeyraDevice device, uint8_t index,
                                                       StringContent password, DeviceLayer& layer) {
  // The lines echo_of_write prints about a wrong echo length hold the command, index and byte
  // counts, never the text, which matters for passwords.
  return write_text(layer, device.id, kCmdPassword, index, std::move(password));
}

std::vector<StringContent> veyra_device_get_strings(VeyraDevice device, DeviceLayer& layer) {
  // The walk starts at index 0 and ends at the first refusal, so an entry's position in the list
  // is the index to pass to veyra_device_set_string.
  return read_texts(layer, device.id, kCmdStrings);
}

std::optional<StringContent> veyra_device_set_string(VeyraDevice device, uint8_t index,
                                                     StringContent text, DeviceLayer& layer) {
  return write_text(layer, device.id, kCmdStrings, index, std::move(text));
}

std::vector<StringContent> veyra_device_get_script_names(VeyraDevice device, DeviceLayer& layer) {
  return read_texts(layer, device.id, kCmdScriptNames);
}

std::optional<StringContent> veyra_device_set_script_name(VeyraDevice device, uint8_t index,
                                                          StringContent name, DeviceLayer& layer) {
  // The returned name comes from the echo; the table is not read again after the write.
  return write_text(layer, device.id, kCmdScriptNames, index, std::move(name));
}

}  // namespace quillon
