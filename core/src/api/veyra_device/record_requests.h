// The three shapes of a record command, over the device layer's request path: a single read
// of one record, a record write answered by the keyboard's echo, and the indexed list read.
//
// Each asks the keyboard's report id once, at its start, and uses it for every request it
// makes (echo 0x13). A reply counts only when its status is accepted (0, 2 or 3); the reply
// record views a buffer of its own that holds exactly the reply payload. Nothing is retried
// beyond what the list read itself does, and nothing is read back after a write.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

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

// One request carrying the record's bytes; the accepted reply as a new T (never `record`).
template <class T>
std::optional<T> write_one(DeviceLayer& layer, DeviceId id, uint8_t cmd, uint8_t index,
                           const T& record) {
  RwBytes payload = write_payload(record);
  const uint8_t report_id = layer.report_id_for(id);
  auto reply = layer.request_payload(id, report_id, kRequestEcho, cmd, index, payload);
  if (!reply) return std::nullopt;
  return T::new_(std::move(*reply));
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
