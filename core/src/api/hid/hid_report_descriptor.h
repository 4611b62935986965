// Report descriptors: a bounded parser of HID report descriptors and the summary of input,
// output and feature reports that the HID layer measures every write against.
//
// The parser walks the descriptor's items once. It merges all main items of one report kind
// that carry the same report id into one report, counts 8 bits for the report id of a report
// that has one, and collects every field's usages (usage page in the upper 16 bits, usage id in
// the lower 16; a usage range contributes every usage from its minimum to its maximum).
//
// Everything in a descriptor comes from a device and is hostile, so the parser refuses
// (rather than expands) what no real device declares: truncated items, report id 0 or above
// 255, a report size above 256 bits, a report of more than kMaxReportBytes bytes, a usage
// range whose minimum lies above its maximum or whose ends name different pages, more than
// kMaxUsages usages in all, unbalanced or too deep push/pop and collections.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "api/result.h"

namespace quillon {

// The parser's bounds.
inline constexpr size_t kMaxUsages = 65536;          // usages of all fields together
inline constexpr uint32_t kMaxReportSizeBits = 256;  // one Report Size item
inline constexpr uint64_t kMaxReportBytes = 16384;   // one report, report id byte included
inline constexpr size_t kMaxGlobalStackDepth = 16;   // Push without Pop
inline constexpr size_t kMaxCollectionDepth = 64;

enum class ReportKind { Input, Output, Feature };

// One main item (Input, Output or Feature) of a report.
struct ParsedField {
  bool constant = false;  // bit 0 of the main item: a constant (padding) field
  bool variable = false;  // bit 1: variable, else array
  uint32_t report_size = 0;
  uint32_t report_count = 0;
  std::vector<uint32_t> usages;
};

struct ParsedReport {
  std::optional<uint8_t> report_id;
  uint64_t bit_size = 0;  // 8 for the report id, when there is one, plus every field's bits
  std::vector<ParsedField> fields;
};

struct ParsedReportDescriptor {
  std::vector<ParsedReport> input_reports;
  std::vector<ParsedReport> output_reports;
  std::vector<ParsedReport> feature_reports;
};

// Parses a whole descriptor. Fails with a short text that says what was malformed.
Result<ParsedReportDescriptor, std::string> parse_report_descriptor(
    std::span<const uint8_t> descriptor);

// One report with a report id.
struct HidReportInfo {
  uint8_t report_id = 0;
  size_t size = 0;  // bytes, report id byte included, rounded up
  std::vector<uint32_t> usages;

  // HidReportInfo { report_id: 33, size: 64, usages: [4278255617] }
  std::string debug_string() const;
  friend bool operator==(const HidReportInfo&, const HidReportInfo&) = default;
};

struct HidReportDescriptor {
  std::vector<HidReportInfo> input_reports;
  std::vector<HidReportInfo> output_reports;
  std::vector<HidReportInfo> feature_reports;

  std::string debug_string() const;
  friend bool operator==(const HidReportDescriptor&, const HidReportDescriptor&) = default;
};

// Reports without a report id are left out; constant fields contribute no usages.
std::vector<HidReportInfo> summarize_reports(const std::vector<ParsedReport>& reports);
HidReportDescriptor summarize_descriptor(ParsedReportDescriptor parsed);

}  // namespace quillon
