// Readers for the real report descriptors of the shared test data: the descriptor bytes out
// of its text dump, and the operating system's own parse of the same descriptor.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillon::test {

// The descriptor bytes of a dump in one of the formats the test data uses: a C array
// ("0x05, 0x01, // Usage Page"), one item per line with the bytes at its end
// ("Usage Page (Generic Desktop) 05 01"), or plain hexadecimal lines.
std::vector<uint8_t> descriptor_bytes_from_dump(const std::string& text);

// One field ("cap") of the OS parse.
struct OsCap {
  uint8_t report_id = 0;
  uint16_t usage_page = 0;
  uint16_t usage_min = 0;  // the usage itself when the cap is no range
  uint16_t usage_max = 0;
  uint32_t next_byte_position = 0;  // one past the field's last byte, report id byte counted
  bool padding = false;
};

// The OS parse of one top-level collection, per report kind (0 input, 1 output, 2 feature).
struct OsParse {
  uint32_t report_byte_length[3] = {0, 0, 0};  // the longest report of the kind
  std::vector<OsCap> caps[3];
};

std::optional<OsParse> os_parse_from_dump(const std::string& text);

std::optional<std::string> read_file(const std::string& path);

}  // namespace quillon::test
