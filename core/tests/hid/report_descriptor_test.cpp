// The report-descriptor parser and its summary: hand-written descriptors of common devices,
// real descriptors checked against the operating system's own parse, and malformed input.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "api/hid/hid_report_descriptor.h"
#include "hid/descriptor_files.h"

namespace quillon {
namespace {

HidReportDescriptor summary_of(const std::vector<uint8_t>& bytes) {
  auto parsed = parse_report_descriptor(bytes);
  EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error());
  if (!parsed.ok()) return {};
  return summarize_descriptor(std::move(parsed.value()));
}

constexpr uint32_t usage(uint32_t page, uint32_t id) { return (page << 16) | id; }

std::vector<uint32_t> range(uint32_t page, uint32_t first, uint32_t last) {
  std::vector<uint32_t> out;
  for (uint32_t u = first; u <= last; ++u) out.push_back(usage(page, u));
  return out;
}

// A boot keyboard with report id 1 (input: modifiers, reserved byte, six key codes; output:
// five LEDs and padding) and a consumer-control report with id 2.
const std::vector<uint8_t> kKeyboard = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x01,  // Generic Desktop, Keyboard, report 1
    0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08,
    0x81, 0x02,                                      // Input: 8 modifier bits
    0x95, 0x01, 0x75, 0x08, 0x81, 0x01,              // Input: reserved byte (constant)
    0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05,
    0x91, 0x02,                                      // Output: 5 LEDs
    0x95, 0x01, 0x75, 0x03, 0x91, 0x01,              // Output: 3 bits padding
    0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65,
    0x81, 0x00,                                      // Input: 6 key codes (array)
    0xC0,
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x02,  // Consumer Control, report 2
    0x15, 0x00, 0x26, 0xFF, 0x03, 0x19, 0x00, 0x2A, 0xFF, 0x03, 0x75, 0x10, 0x95, 0x01,
    0x81, 0x00, 0xC0,
};

// A five-button mouse without report ids.
const std::vector<uint8_t> kMouse = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09, 0x19, 0x01,
    0x29, 0x05, 0x15, 0x00, 0x25, 0x01, 0x95, 0x05, 0x75, 0x01, 0x81, 0x02, 0x95, 0x01,
    0x75, 0x03, 0x81, 0x01, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x09, 0x38, 0x15, 0x81,
    0x25, 0x7F, 0x75, 0x08, 0x95, 0x03, 0x81, 0x06, 0xC0, 0xC0,
};

// A gamepad with report id 3: two 8-bit sticks, a hat switch in 4 bits, 12 buttons.
const std::vector<uint8_t> kGamepad = {
    0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0x85, 0x03, 0x09, 0x30, 0x09, 0x31, 0x09, 0x32,
    0x09, 0x35, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x04, 0x81, 0x02,
    0x09, 0x39, 0x15, 0x00, 0x25, 0x07, 0x75, 0x04, 0x95, 0x01, 0x81, 0x42,
    0x05, 0x09, 0x19, 0x01, 0x29, 0x0C, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x0C,
    0x81, 0x02, 0xC0,
};

// A vendor-defined interface as configuration keyboards have it: input and output reports
// 0x21 (63 data bytes) and 0x22 (1023), usages on page 0xFF60, and a feature report 0x30.
const std::vector<uint8_t> kVendor = {
    0x06, 0x60, 0xFF, 0x09, 0x61, 0xA1, 0x01,
    0x85, 0x21, 0x09, 0x62, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x3F, 0x81, 0x02,
    0x09, 0x63, 0x95, 0x3F, 0x91, 0x02,
    0x85, 0x22, 0x09, 0x64, 0x96, 0xFF, 0x03, 0x81, 0x02, 0x09, 0x65, 0x96, 0xFF, 0x03, 0x91, 0x02,
    0x85, 0x30, 0x09, 0x66, 0x95, 0x07, 0xB1, 0x02,
    0xC0,
};

TEST(ReportDescriptor, CommonDevicesSummarise) {
  std::vector<uint32_t> keyboard_input = range(0x07, 0xE0, 0xE7);
  const auto keys = range(0x07, 0x00, 0x65);
  keyboard_input.insert(keyboard_input.end(), keys.begin(), keys.end());
  struct Case {
    const char* name;
    const std::vector<uint8_t>& bytes;
    HidReportDescriptor expected;
  };
  const Case cases[] = {
      {"keyboard", kKeyboard,
       {{{1, 9, keyboard_input}, {2, 3, range(0x0C, 0, 0x3FF)}},
        {{1, 2, range(0x08, 1, 5)}},
        {}}},
      {"mouse without report ids", kMouse, {}},
      {"gamepad", kGamepad,
       {{{3, 7,
          [] {
            std::vector<uint32_t> u = {usage(1, 0x30), usage(1, 0x31), usage(1, 0x32),
                                       usage(1, 0x35), usage(1, 0x39)};
            const auto buttons = range(0x09, 1, 12);
            u.insert(u.end(), buttons.begin(), buttons.end());
            return u;
          }()}},
        {},
        {}}},
      {"vendor-defined", kVendor,
       {{{0x21, 64, {usage(0xFF60, 0x62)}}, {0x22, 1024, {usage(0xFF60, 0x64)}}},
        {{0x21, 64, {usage(0xFF60, 0x63)}}, {0x22, 1024, {usage(0xFF60, 0x65)}}},
        {{0x30, 8, {usage(0xFF60, 0x66)}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(summary_of(c.bytes), c.expected);
  }
}

TEST(ReportDescriptor, MouseWithoutIdsIsOneReportPerKind) {
  auto parsed = parse_report_descriptor(kMouse);
  ASSERT_TRUE(parsed.ok());
  ASSERT_EQ(parsed->input_reports.size(), 1u);
  EXPECT_FALSE(parsed->input_reports[0].report_id);
  EXPECT_EQ(parsed->input_reports[0].bit_size, 32u);  // 5 + 3 + 3 * 8
  EXPECT_TRUE(parsed->output_reports.empty());
}

TEST(ReportDescriptor, ItemsOfOneIdMergeAcrossCollections) {
  // Report 5 declared in two collections, with report 6 between: one report of 1 + 2 bytes.
  const std::vector<uint8_t> bytes = {
      0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x05, 0x09, 0x01, 0x75, 0x08, 0x95, 0x01,
      0x81, 0x02, 0x85, 0x06, 0x09, 0x02, 0x81, 0x02, 0xC0,
      0xA1, 0x01, 0x85, 0x05, 0x09, 0x03, 0x81, 0x02, 0xC0,
  };
  const auto s = summary_of(bytes);
  ASSERT_EQ(s.input_reports.size(), 2u);
  EXPECT_EQ(s.input_reports[0], (HidReportInfo{5, 3, {usage(0xFF00, 1), usage(0xFF00, 3)}}));
  EXPECT_EQ(s.input_reports[1], (HidReportInfo{6, 2, {usage(0xFF00, 2)}}));
}

TEST(ReportDescriptor, ExtendedUsagesPushPopAndLongItems) {
  const std::vector<uint8_t> bytes = {
      0x05, 0x01, 0x09, 0x00, 0xA1, 0x01, 0x85, 0x07,
      0xA4,                                      // Push (page 1)
      0x05, 0x0C, 0x0B, 0x30, 0x00, 0x01, 0x00,  // page 0x0C, then extended usage 1:0x30
      0x09, 0xE9,                                // usage 0x0C:0xE9
      0xB4,                                      // Pop: page 1 again
      0x09, 0x31,                                // usage 1:0x31
      0xFE, 0x02, 0x10, 0xAA, 0xBB,              // long item, skipped
      0x75, 0x04, 0x95, 0x03, 0x81, 0x02,        // 12 bits
      0xC0,
  };
  const auto s = summary_of(bytes);
  ASSERT_EQ(s.input_reports.size(), 1u);
  EXPECT_EQ(s.input_reports[0],
            (HidReportInfo{7, 3, {usage(1, 0x30), usage(0x0C, 0xE9), usage(1, 0x31)}}));
}

TEST(ReportDescriptor, MalformedDescriptorsAreRefused) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"truncated item", {0x05, 0x01, 0x26, 0xFF}},
      {"truncated four-byte item", {0x07, 0x01, 0x02}},
      {"truncated long item", {0xFE, 0x05, 0x00, 0x01}},
      {"report id 0", {0x85, 0x00}},
      {"report id above 255", {0x86, 0x00, 0x01}},
      {"report size above 256", {0x76, 0x01, 0x01}},
      {"report too large", {0x85, 0x01, 0x75, 0x08, 0x96, 0x00, 0x40, 0x81, 0x02}},
      {"usage range reversed", {0x05, 0x07, 0x19, 0x10, 0x29, 0x01, 0x81, 0x02}},
      {"usage range across pages", {0x1B, 0, 0, 1, 0, 0x2B, 0xFF, 0, 2, 0, 0x81, 0x02}},
      {"usage maximum alone", {0x29, 0x05}},
      {"end collection alone", {0xC0}},
      {"pop without push", {0xB4}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(parse_report_descriptor(c.bytes).ok()) << c.name;
  }

  std::vector<uint8_t> deep;
  for (int i = 0; i < 100; ++i) deep.insert(deep.end(), {0xA1, 0x01});
  EXPECT_FALSE(parse_report_descriptor(deep).ok()) << "collections too deep";
  std::vector<uint8_t> pushes(20, 0xA4);
  EXPECT_FALSE(parse_report_descriptor(pushes).ok()) << "push too deep";
}

TEST(ReportDescriptor, UsageRangesAreBoundedNotExpandedWithoutLimit) {
  // A whole page is fine once; a descriptor that repeats it would expand to millions.
  const std::vector<uint8_t> full_page = {0x06, 0x00, 0xFF, 0x19, 0x00, 0x2A, 0xFF, 0xFF};
  std::vector<uint8_t> once = full_page;
  once.insert(once.end(), {0x85, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x00});
  const auto s = summary_of(once);
  ASSERT_EQ(s.input_reports.size(), 1u);
  EXPECT_EQ(s.input_reports[0].usages.size(), 65536u);

  std::vector<uint8_t> repeated = {0x85, 0x01, 0x75, 0x08, 0x95, 0x01};
  for (int i = 0; i < 100; ++i) {
    repeated.insert(repeated.end(), full_page.begin(), full_page.end());
    repeated.insert(repeated.end(), {0x81, 0x00});
  }
  EXPECT_FALSE(parse_report_descriptor(repeated).ok());
}

TEST(ReportDescriptor, EmptyDescriptorHasNoReports) {
  EXPECT_EQ(summary_of({}), HidReportDescriptor{});
}

TEST(ReportDescriptor, DebugRendering) {
  const HidReportDescriptor d{{{0x21, 64, {1, 2}}}, {}, {}};
  EXPECT_EQ(d.debug_string(),
            "HidReportDescriptor { input_reports: [HidReportInfo { report_id: 33, size: 64, "
            "usages: [1, 2] }], output_reports: [], feature_reports: [] }");
}

// Real descriptors against the operating system's parse of the same descriptor. The OS parse
// covers one top-level collection while a dump may hold the whole device, so every report of
// the OS parse must be ours exactly (usages, size), not the other way round.
TEST(ReportDescriptor, RealDescriptorsAgreeWithTheOsParse) {
  const std::string dir = std::string(QUILLON_TESTDATA_DIR) + "/hid-report-descriptors";
  DIR* d = opendir(dir.c_str());
  if (!d) {
    // In CI the shared test data is there: missing, the real descriptors would go unchecked.
    const char* ci = std::getenv("CI");
    const bool in_ci = ci != nullptr && *ci != '\0' && std::string_view(ci) != "false" &&
                       std::string_view(ci) != "0";
    if (in_ci) FAIL() << "no test data in " << dir << " (CI must have it)";
    GTEST_SKIP() << "no test data in " << dir;
  }
  std::vector<std::string> names;
  while (auto* e = readdir(d)) {
    const std::string name = e->d_name;
    const std::string suffix = ".pp_data";
    if (name.size() > suffix.size() && name.ends_with(suffix)) {
      names.push_back(name.substr(0, name.size() - suffix.size()));
    }
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  ASSERT_FALSE(names.empty());

  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const auto dump = test::read_file(dir + "/" + name + "_real.rpt_desc");
    const auto pp = test::read_file(dir + "/" + name + ".pp_data");
    ASSERT_TRUE(dump && pp);
    const auto bytes = test::descriptor_bytes_from_dump(*dump);
    ASSERT_FALSE(bytes.empty());
    const auto os = test::os_parse_from_dump(*pp);
    ASSERT_TRUE(os);
    auto parsed = parse_report_descriptor(bytes);
    ASSERT_TRUE(parsed.ok()) << parsed.error();

    const std::vector<ParsedReport>* ours[3] = {&parsed->input_reports, &parsed->output_reports,
                                                &parsed->feature_reports};
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE(kind);
      std::map<uint8_t, std::set<uint32_t>> os_usages;
      std::map<uint8_t, uint32_t> os_end;
      for (const auto& cap : os->caps[kind]) {
        os_end[cap.report_id] = std::max(os_end[cap.report_id], cap.next_byte_position);
        auto& set = os_usages[cap.report_id];
        if (cap.padding) continue;
        for (uint32_t u = cap.usage_min; u <= cap.usage_max; ++u) set.insert(usage(cap.usage_page, u));
      }
      uint64_t longest = 0;
      for (const auto& [id, usages] : os_usages) {
        SCOPED_TRACE(static_cast<int>(id));
        const uint8_t wanted = id;
        const auto it = std::find_if(ours[kind]->begin(), ours[kind]->end(), [&](const ParsedReport& r) {
          return wanted == 0 ? !r.report_id : r.report_id == wanted;
        });
        ASSERT_NE(it, ours[kind]->end());
        // The OS counts a report id byte of 0 for a report without id.
        const uint64_t size = (it->bit_size + 7) / 8 + (it->report_id ? 0 : 1);
        longest = std::max(longest, size);
        EXPECT_GE(size, os_end[id]);
        std::set<uint32_t> mine;
        for (const auto& f : it->fields) {
          if (!f.constant) mine.insert(f.usages.begin(), f.usages.end());
        }
        EXPECT_EQ(mine, usages);
      }
      if (!os_usages.empty()) {
        EXPECT_EQ(longest, os->report_byte_length[kind]);
      }
    }
  }
}

}  // namespace
}  // namespace quillon
