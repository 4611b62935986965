// The eight-byte header at the start of every keyboard report.
//
//   0 report id | 1 echo | 2-3 checksum | 4-5 word: bits 0-9 length, bits 10-15 status |
//   6 command | 7 index
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "api/result.h"
#include "api/veyra_device/structures/record.h"

namespace quillon {

class HidReportHeader final : public Record<HidReportHeader> {
 public:
  static constexpr std::string_view kBridgeName = "HidReportHeader";
  using Record::Record;

  QUILLON_U8_FIELD(report_id, 0)
  QUILLON_U8_FIELD(echo, 1)
  QUILLON_U16_FIELD(crc, 2)
  QUILLON_U8_FIELD(cmd, 6)
  QUILLON_U8_FIELD(index, 7)

  // Bits 0-9 of the word at 4. A write keeps the status bits, stores the low 10 bits of
  // `value` and answers `value` itself (not masked, not read back). Fails with
  // "sta_len not found in HidReportHeader" (nothing written) when the word lies outside the
  // buffer.
  Result<std::optional<uint16_t>> len(std::optional<uint16_t> value = std::nullopt);

  // Bits 10-15 of the word at 4 (0 to 63). A write keeps the length bits, stores the low 6
  // bits of `value` and answers `value` itself. Fails as `len` does.
  Result<std::optional<uint8_t>> status(std::optional<uint8_t> value = std::nullopt);
};

}  // namespace quillon
