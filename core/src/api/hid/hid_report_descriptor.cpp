/*
 * Reads the items of a HID report descriptor in one pass, collects their fields into reports by
 * direction and report id, and reduces these to sizes and usages. Global items change state that
 * lasts, local items pile up for the next main item, and an input, output or feature item combines
 * both into a field. The first bad item ends the parse with its message and starting offset, and
 * no partial result is returned. Limits on nesting, report size and usage count bound what a
 * descriptor can make the parser store.
 */
#include "api/hid/hid_report_descriptor.h"

#include <algorithm>
#include <utility>

namespace quillon {
namespace {

// Item types and tags of short items.
constexpr uint8_t kTypeMain = 0;
constexpr uint8_t kTypeGlobal = 1;
constexpr uint8_t kTypeLocal = 2;

constexpr uint8_t kMainInput = 0x8;
constexpr uint8_t kMainOutput = 0x9;
constexpr uint8_t kMainCollection = 0xA;
constexpr uint8_t kMainFeature = 0xB;
constexpr uint8_t kMainEndCollection = 0xC;

constexpr uint8_t kGlobalUsagePage = 0x0;
constexpr uint8_t kGlobalReportSize = 0x7;
constexpr uint8_t kGlobalReportId = 0x8;
constexpr uint8_t kGlobalReportCount = 0x9;
constexpr uint8_t kGlobalPush = 0xA;
constexpr uint8_t kGlobalPop = 0xB;

constexpr uint8_t kLocalUsage = 0x0;
constexpr uint8_t kLocalUsageMinimum = 0x1;
constexpr uint8_t kLocalUsageMaximum = 0x2;

constexpr uint8_t kLongItemPrefix = 0xFE;

// State that stays in force from item to item; push copies it whole and pop restores it whole, the
// report id included. The id is absent until a report id item sets one, which marks reports sent
// without an id byte.
struct Globals {
  uint32_t usage_page = 0;
  uint32_t report_size = 0;
  uint32_t report_count = 0;
  std::optional<uint8_t> report_id;
};

// Usages keep the order in which they were declared. The minimum waits here for its maximum.
struct Locals {
  std::vector<uint32_t> usages;
  std::optional<uint32_t> usage_minimum;  // full 32-bit usage
};

std::string at_offset(std::string what, size_t offset) {
  return what + " at offset " + std::to_string(offset);
}

class Parser {
 public:
  explicit Parser(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  Result<ParsedReportDescriptor, std::string> run() {
    size_t pos = 0;
    while (pos < bytes_.size()) {
      const size_t item_start = pos;
      const uint8_t prefix = bytes_[pos];
      // Must come before the short-item decoding, which would read 0xFE as a short item with two
      // data bytes.
      if (prefix == kLongItemPrefix) {
        // Long item: data size, tag, data. Nothing in a summary uses them; skip whole.
        if (bytes_.size() - pos < 3) return Err{at_offset("truncated long item", item_start)};
        const size_t data_size = bytes_[pos + 1];
        // The check above leaves at least three bytes, so this subtraction cannot wrap.
        if (bytes_.size() - pos - 3 < data_size) {
          return Err{at_offset("truncated long item", item_start)};
        }
        pos += 3 + data_size;
        continue;
      }
      // Size codes 0, 1 and 2 are byte counts, but 3 means four bytes. Prefix 0x85, for example,
      // has size 1, type 1 (global) and tag 8 (report id).
      const size_t size_code = prefix & 0x3u;
      const size_t data_size = size_code == 3 ? 4 : size_code;
      if (bytes_.size() - pos - 1 < data_size) {
        return Err{at_offset("truncated item", item_start)};
      }
      // Data is little-endian and kept unsigned: bytes 0x34 0x12 give 0x1234. An item without data
      // has the value 0.
      uint32_t value = 0;
      for (size_t k = 0; k < data_size; ++k) {
        value |= static_cast<uint32_t>(bytes_[pos + 1 + k]) << (8 * k);
      }
      pos += 1 + data_size;
      const auto type = static_cast<uint8_t>((prefix >> 2) & 0x3u);
      const auto tag = static_cast<uint8_t>(prefix >> 4);
      std::optional<std::string> failure;
      switch (type) {
        case kTypeMain:
          failure = main_item(tag, value);
          break;
        case kTypeGlobal:
          failure = global_item(tag, value);
          break;
        case kTypeLocal:
          failure = local_item(tag, value, data_size);
          break;
        default:
          break;  // reserved item type: carries nothing we use
      }
      if (failure) return Err{at_offset(std::move(*failure), item_start)};
    }
    return std::move(out_);
  }

 private:
  std::optional<std::string> main_item(uint8_t tag, uint32_t value) {
    std::optional<std::string> failure;
    switch (tag) {
      case kMainInput:
        failure = field(out_.input_reports, value);
        break;
      case kMainOutput:
        failure = field(out_.output_reports, value);
        break;
      case kMainFeature:
        failure = field(out_.feature_reports, value);
        break;
      case kMainCollection:
        if (collection_depth_ >= kMaxCollectionDepth) failure = "collections nested too deep";
        ++collection_depth_;
        break;
      case kMainEndCollection:
        if (collection_depth_ == 0) {
          failure = "end collection without collection";
        } else {
          --collection_depth_;
        }
        break;
      default:
        break;  // reserved main item
    }
    // Clearing happens after a collection item as well, so usages that describe a collection do
    // not end up in its first field. field() has moved the usages out by now, and this gives the
    // next item a fresh list.
    locals_ = Locals{};  // local items apply to the next main item only
    return failure;
  }

  std::optional<std::string> field(std::vector<ParsedReport>& reports, uint32_t flags) {
    // Fields of one id join the same report even when other reports lie between them. Two absent
    // ids compare equal, so all fields without an id share one report per direction.
    auto it = std::find_if(reports.begin(), reports.end(), [&](const ParsedReport& r) {
      return r.report_id == globals_.report_id;
    });
    if (it == reports.end()) {
      ParsedReport report;
      report.report_id = globals_.report_id;
      // The id travels as the first byte of the report, so its 8 bits count towards the size.
      report.bit_size = globals_.report_id ? 8 : 0;
      reports.push_back(std::move(report));
      // push_back may move the vector's storage, so the iterator is taken again.
      it = reports.end() - 1;
    }
    // Both factors are bounded (size <= 256, count < 2^32): the product fits in 64 bits.
    const uint64_t bits = static_cast<uint64_t>(globals_.report_size) * globals_.report_count;
    // The stored size has passed the limit below before, so adding to it cannot overflow. With an
    // id, eight one-bit values give 8 + 8 = 16 bits, or 2 bytes.
    const uint64_t total = it->bit_size + bits;
    if ((total + 7) / 8 > kMaxReportBytes) return std::string("report too large");
    it->bit_size = total;
    ParsedField f;
    f.constant = (flags & 0x1u) != 0;
    f.variable = (flags & 0x2u) != 0;
    f.report_size = globals_.report_size;
    f.report_count = globals_.report_count;
    f.usages = std::move(locals_.usages);
    it->fields.push_back(std::move(f));
    return std::nullopt;
  }

  std::optional<std::string> global_item(uint8_t tag, uint32_t value) {
    switch (tag) {
      case kGlobalUsagePage:
        // A page fills the upper half of a 32-bit usage; a larger value would lose its top bits in
        // the shift.
        if (value > 0xFFFF) return std::string("usage page out of range");
        globals_.usage_page = value;
        break;
      case kGlobalReportSize:
        if (value > kMaxReportSizeBits) return std::string("report size out of range");
        globals_.report_size = value;
        break;
      case kGlobalReportId:
        // The HID standard reserves id 0, and the upper bound keeps the cast to one byte exact.
        if (value == 0 || value > 0xFF) return std::string("report id out of range");
        globals_.report_id = static_cast<uint8_t>(value);
        break;
      case kGlobalReportCount:
        // Stored without a limit of its own; field() checks the size that results from it.
        globals_.report_count = value;
        break;
      case kGlobalPush:
        if (stack_.size() >= kMaxGlobalStackDepth) return std::string("push nested too deep");
        stack_.push_back(globals_);
        break;
      case kGlobalPop:
        if (stack_.empty()) return std::string("pop without push");
        globals_ = stack_.back();
        stack_.pop_back();
        break;
      default:
        break;  // logical and physical extents, units: not part of a summary
    }
    return std::nullopt;
  }

  uint32_t full_usage(uint32_t value, size_t data_size) const {
    // A four-byte usage carries its own page; shorter ones take the current usage page.
    if (data_size == 4) return value;
    // The page is the one in force when the usage item is read, so a later page item does not
    // change usages already collected. Page 0x01 with usage 0x06 gives 0x00010006.
    return (globals_.usage_page << 16) | (value & 0xFFFFu);
  }

  std::optional<std::string> add_usage(uint32_t usage) {
    // The count covers the whole descriptor and is not reset with the local items, so many small
    // fields cannot get past the limit together.
    if (usage_count_ >= kMaxUsages) return std::string("too many usages");
    ++usage_count_;
    locals_.usages.push_back(usage);
    return std::nullopt;
  }

  std::optional<std::string> local_item(uint8_t tag, uint32_t value, size_t data_size) {
    switch (tag) {
      case kLocalUsage:
        return add_usage(full_usage(value, data_size));
      case kLocalUsageMinimum:
        locals_.usage_minimum = full_usage(value, data_size);
        break;
      case kLocalUsageMaximum: {
        if (!locals_.usage_minimum) return std::string("usage maximum without minimum");
        const uint32_t first = *locals_.usage_minimum;
        const uint32_t last = full_usage(value, data_size);
        // A minimum serves one maximum only; the next range must bring its own.
        locals_.usage_minimum.reset();
        if ((first >> 16) != (last >> 16)) return std::string("usage range across pages");
        if (first > last) return std::string("usage range reversed");
        // The whole range is checked before any of it is stored. usage_count_ never exceeds
        // kMaxUsages, so the subtraction cannot wrap.
        if (static_cast<size_t>(last - first) + 1 > kMaxUsages - usage_count_) {
          return std::string("too many usages");
        }
        // The end test comes after the push, so a range that ends at 0xFFFFFFFF stops there, where
        // a test of u <= last would wrap and never end. The range 0x000700E0 to 0x000700E7 adds
        // eight usages.
        for (uint32_t u = first;; ++u) {
          locals_.usages.push_back(u);
          ++usage_count_;
          if (u == last) break;
        }
        break;
      }
      default:
        break;  // designators, strings, delimiters
    }
    return std::nullopt;
  }

  std::span<const uint8_t> bytes_;
  ParsedReportDescriptor out_;
  Globals globals_;
  Locals locals_;
  std::vector<Globals> stack_;
  size_t collection_depth_ = 0;
  size_t usage_count_ = 0;
};

std::string join_numbers(const std::vector<uint32_t>& values) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(values[i]);
  }
  return out + "]";
}

std::string join_reports(const std::vector<HidReportInfo>& reports) {
  std::string out = "[";
  for (size_t i = 0; i < reports.size(); ++i) {
    if (i) out += ", ";
    out += reports[i].debug_string();
  }
  return out + "]";
}

}  // namespace

Result<ParsedReportDescriptor, std::string> parse_report_descriptor(
    std::span<const uint8_t> descriptor) {
  // Each call uses a new parser, so no state passes from one descriptor to the next.
  return Parser(descriptor).run();
}

// Usages print as full 32-bit numbers in decimal: 0x00010006 appears as 65542.
std::string HidReportInfo::debug_string() const {
  return "HidReportInfo { report_id: " + std::to_string(report_id) +
         ", size: " + std::to_string(size) + ", usages: " + join_numbers(usages) + " }";
}

std::string HidReportDescriptor::debug_string() const {
  return "HidReportDescriptor { input_reports: " + join_reports(input_reports) +
         ", output_reports: " + join_reports(output_reports) +
         ", feature_reports: " + join_reports(feature_reports) + " }";
}

std::vector<HidReportInfo> summarize_reports(const std::vector<ParsedReport>& reports) {
  std::vector<HidReportInfo> out;
  for (const auto& report : reports) {
    // The summary identifies a report by its id, so reports without one are left out.
    if (!report.report_id) continue;
    HidReportInfo info;
    info.report_id = *report.report_id;
    // Rounded up to whole bytes with the id byte included: 8 + 512 bits give 65.
    info.size = static_cast<size_t>((report.bit_size + 7) / 8);
    for (const auto& f : report.fields) {
      // Constant fields are padding: they already count in the size but add no usages.
      if (f.constant) continue;
      info.usages.insert(info.usages.end(), f.usages.begin(), f.usages.end());
    }
    out.push_back(std::move(info));
  }
  return out;
}

// Directions are summarised separately, so one id can appear in more than one list with different
// sizes.
HidReportDescriptor summarize_descriptor(ParsedReportDescriptor parsed) {
  HidReportDescriptor out;
  out.input_reports = summarize_reports(parsed.input_reports);
  out.output_reports = summarize_reports(parsed.output_reports);
  out.feature_reports = summarize_reports(parsed.feature_reports);
  return out;
}

}  // namespace quillon
