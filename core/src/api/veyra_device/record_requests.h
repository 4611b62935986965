// The three shapes of a record command, over the device layer's request path: a single read
// of one record, a record write answered by the keyboard's echo, and the indexed list read.
//
// Each asks the keyboard's report id once, at its start, and uses it for every request it
// makes (echo 0x13). A reply counts only when its status is accepted (0, 2 or 3); the reply
// record views a buffer of its own that holds exactly the reply payload, but for a write's
// echo, which is the record written: as many bytes as were sent, none when it holds fewer.
// Nothing is retried beyond what the list read itself does, and nothing is read back after a
// write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/log.h"
#include "api/result.h"
#include "api/veyra_device/byte_converter.h"
#include "api/veyra_device/device.h"
#include "api/veyra_device/report_codec.h"
#include "api/veyra_device/structures/record.h"

namespace quillon::record_requests {

// What a record write sends: exactly the bytes the record views. A record whose view does not
// lie within its buffer is an internal failure of the call (Panic with the out-of-bounds
// text), and nothing is sent: sending it empty would turn the write into a read.
inline RwBytes write_payload(const RecordView& record) {
  auto bytes = record.into_vec();
  if (!bytes) throw Panic(bytes.error());
  return RwBytes::new_(std::move(bytes).value());
}

// One request with an empty payload; the accepted reply as a T.
template <class T>
std::optional<T> read_one(DeviceLayer& layer, DeviceId id, uint8_t cmd, uint8_t index) {
  const uint8_t report_id = layer.report_id_for(id);
  auto payload = layer.request_payload(id, report_id, kRequestEcho, cmd, index, RwBytes());
  if (!payload) return std::nullopt;
  return T::new_(std::move(*payload));
}

// The echo of a write that sent `sent` bytes, as the record the keyboard took: the first `sent`
// bytes of the reply (bytes past them are not the record written), or none when the reply holds
// fewer (the keyboard did not give back the whole record, so it cannot be told what it took).
// A write of no bytes is a read, answered as it came.
inline std::optional<RwBytes> echo_of_write(RwBytes reply, uint64_t sent, uint8_t cmd,
                                            uint8_t index) {
  const uint64_t got = reply.len();
  // An empty record is sent as the read's request: what comes back is the record read.
  if (got == sent || sent == 0) return reply;
  const std::string key = hex_byte(cmd) + " " + hex_byte(index);
  if (got < sent) {
    print_line("Echo cut short: " + key + " " + std::to_string(got) + " of " +
               std::to_string(sent) + " bytes");
    return std::nullopt;
  }
  print_line("Echo longer than the record written: " + key + " " + std::to_string(got) +
             " bytes for " + std::to_string(sent));
  auto bytes = reply.into_vec();
  if (!bytes) return std::nullopt;
  bytes->resize(static_cast<size_t>(sent));
  return RwBytes::new_(std::move(bytes).value());
}

// One request carrying the record's bytes; the accepted reply as a new T (never `record`),
// as long as the record sent (echo_of_write).
template <class T>
std::optional<T> write_one(DeviceLayer& layer, DeviceId id, uint8_t cmd, uint8_t index,
                           const T& record) {
  RwBytes payload = write_payload(record);
  const uint64_t sent = payload.len();
  const uint8_t report_id = layer.report_id_for(id);
  auto reply = layer.request_payload(id, report_id, kRequestEcho, cmd, index, payload);
  if (!reply) return std::nullopt;
  auto echo = echo_of_write(std::move(*reply), sent, cmd, index);
  if (!echo) return std::nullopt;
  return T::new_(std::move(*echo));
}

// The indexed list read of `cmd`: the records read before the list ended, in index order.
template <class T>
std::vector<T> read_all(DeviceLayer& layer, DeviceId id, uint8_t cmd) {
  const uint8_t report_id = layer.report_id_for(id);
  std::vector<RwBytes> payloads = layer.request_all_index(id, report_id, cmd);
  std::vector<T> records;
  records.reserve(payloads.size());
  for (auto& payload : payloads) records.push_back(T::new_(std::move(payload)));
  return records;
}

}  // namespace quillon::record_requests
