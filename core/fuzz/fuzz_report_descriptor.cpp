// libFuzzer target: the report-descriptor parser and its summary on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "api/hid/hid_report_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parsed = quillon::parse_report_descriptor(std::span<const uint8_t>(data, size));
  // Refusing the bytes is a normal outcome; the limits below apply only to accepted descriptors.
  if (!parsed.ok()) return 0;
  size_t usages = 0;
  for (const auto* kind : {&parsed->input_reports, &parsed->output_reports, &parsed->feature_reports}) {
    for (const auto& report : *kind) {
      // The bounds hold for whatever the parser accepted.
      if ((report.bit_size + 7) / 8 > quillon::kMaxReportBytes) std::abort();
      for (const auto& field : report.fields) {
        if (field.report_size > quillon::kMaxReportSizeBits) std::abort();
        usages += field.usages.size();
      }
    }
  }
  // The limit covers the sum over input, output and feature reports, not each report separately.
  if (usages > quillon::kMaxUsages) std::abort();
  // The parsed value is moved from here, so every check on it has to come earlier.
  const auto summary = quillon::summarize_descriptor(std::move(parsed.value()));
  for (const auto* kind : {&summary.input_reports, &summary.output_reports, &summary.feature_reports}) {
    for (const auto& info : *kind) {
      // The summary must leave out report id 0 and empty reports, although the parsed form may
      // contain them.
      if (info.report_id == 0 || info.size == 0 || info.size > quillon::kMaxReportBytes) std::abort();
    }
  }
  (void)summary.debug_string();
  return 0;
}
