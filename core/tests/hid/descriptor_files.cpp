/*
 * Turns text dumps of HID report descriptors into descriptor bytes, and reads the expected
 * capability values from dumps that list them. The byte reader tries three layouts in a fixed
 * order, from the most to the least specific, and the first that yields any bytes decides the
 * result. The capability reader goes through the same kind of text once and remembers which
 * section it is in. Both take text already in memory, which read_file can supply, and no state is
 * kept between calls.
 */
#include "hid/descriptor_files.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quillon::test {
namespace {

// Splits at newlines only, so a carriage return stays at the end of its line. It does no harm
// later, because tokens_of treats it as white space and stoul stops at it.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

std::vector<std::string> tokens_of(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string token;
  while (in >> token) out.push_back(token);
  return out;
}

bool is_hex_pair(const std::string& t) {
  // isxdigit is undefined for negative values, and char may be signed, hence the casts.
  return t.size() == 2 && std::isxdigit(static_cast<unsigned char>(t[0])) &&
         std::isxdigit(static_cast<unsigned char>(t[1]));
}

// Callers check the text with is_hex_pair first, because stoul throws on text that is no number.
uint8_t hex_byte(const std::string& t) { return static_cast<uint8_t>(std::stoul(t, nullptr, 16)); }

// "0x05," -> 0x05
std::optional<uint8_t> c_byte(std::string t) {
  if (!t.empty() && t.back() == ',') t.pop_back();
  // The size is tested first, so the characters read after it exist. Exactly two digits are
  // required: 0x5 is refused.
  if (t.size() != 4 || t[0] != '0' || (t[1] != 'x' && t[1] != 'X')) return std::nullopt;
  const std::string digits = t.substr(2);
  if (!is_hex_pair(digits)) return std::nullopt;
  return hex_byte(digits);
}

// Length of a short HID item including its prefix, whose low two bits give the data size, with 3
// standing for four bytes. 0x05 has code 1, so the item is two bytes long.
size_t item_length(uint8_t prefix) {
  const size_t code = prefix & 3u;
  return 1 + (code == 3 ? 4 : code);
}

}  // namespace

std::vector<uint8_t> descriptor_bytes_from_dump(const std::string& text) {
  const auto lines = lines_of(text);
  std::vector<uint8_t> out;

  // C array lines: bytes before the comment, the line starting with a byte (maybe after '#').
  for (const auto& line : lines) {
    // Without a comment, find gives npos and the whole line is kept.
    auto code = line.substr(0, line.find("//"));
    auto tokens = tokens_of(code);
    if (!tokens.empty() && tokens[0] == "#") tokens.erase(tokens.begin());
    if (tokens.empty() || !c_byte(tokens[0])) continue;
    for (const auto& t : tokens) {
      if (auto b = c_byte(t)) out.push_back(*b);
    }
  }
  if (!out.empty()) return out;

  // One item per line: "Name (...) 05 01". The item's length follows from its prefix byte,
  // which tells the bytes from a hexadecimal-looking last word of the name.
  bool item_format = false;
  for (const auto& line : lines) {
    const auto tokens = tokens_of(line);
    size_t trailing = 0;
    while (trailing < tokens.size() && is_hex_pair(tokens[tokens.size() - 1 - trailing])) ++trailing;
    // A line without trailing bytes holds no item. One made of bytes alone has no name and is left
    // to the plain layout below.
    if (trailing == 0 || trailing == tokens.size()) continue;
    // The longest run is tried first, since a shorter one can fit by chance: in 26 FF 00 the
    // prefix 0x26 asks for three bytes, but the final 00 alone would also pass as a one-byte item.
    for (size_t k = std::min<size_t>(trailing, 5); k >= 1; --k) {
      const auto prefix = hex_byte(tokens[tokens.size() - k]);
      if (item_length(prefix) == k) {
        for (size_t i = tokens.size() - k; i < tokens.size(); ++i) out.push_back(hex_byte(tokens[i]));
        item_format = true;
        break;
      }
    }
  }
  if (item_format) return out;

  // Plain hexadecimal lines, maybe after an address ("Raw Descriptor (hex) 0000: 05 01 ...").
  out.clear();
  for (const auto& line : lines) {
    std::string data = line;
    if (auto colon = data.find(':'); colon != std::string::npos && data.find("Raw") != std::string::npos) {
      data = data.substr(colon + 1);
    }
    const auto tokens = tokens_of(data);
    if (tokens.empty()) continue;
    bool all_hex = true;
    for (const auto& t : tokens) all_hex = all_hex && is_hex_pair(t);
    // One token that is no byte rules out the whole line, so words in a heading that look like
    // hexadecimal add nothing.
    if (!all_hex) continue;
    for (const auto& t : tokens) out.push_back(hex_byte(t));
  }
  return out;
}

std::optional<OsParse> os_parse_from_dump(const std::string& text) {
  OsParse parse;
  // The section the reader is in: 0 input, 1 output, 2 feature, and -1 outside them, where cap
  // lines are ignored.
  int kind = -1;
  // The fields of one cap come on separate lines, so they are gathered by index until the text
  // ends.
  std::map<int, OsCap> caps[3];
  std::map<int, bool> is_range[3];
  // Set only by a report length. A text without one is not taken for a capability dump, whatever
  // else it holds.
  bool any = false;
  for (const auto& line : lines_of(text)) {
    if (line.rfind("# Input hid_pp_cap", 0) == 0) kind = 0;
    if (line.rfind("# Output hid_pp_cap", 0) == 0) kind = 1;
    if (line.rfind("# Feature hid_pp_cap", 0) == 0) kind = 2;
    if (line.rfind("# Link Collections", 0) == 0) kind = -1;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    auto key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    if (key.rfind("pp_data->", 0) != 0) continue;
    unsigned long value = 0;
    try {
      // Base 0 takes decimal and 0x values alike. Text after the number is ignored, and a line
      // with no number is skipped.
      value = std::stoul(line.substr(eq + 1), nullptr, 0);
    } catch (const std::exception&) {
      continue;
    }
    for (int k = 0; k < 3; ++k) {
      const std::string prefix = "pp_data->caps_info[" + std::to_string(k) + "]->ReportByteLength";
      if (key == prefix) parse.report_byte_length[k] = static_cast<uint32_t>(value), any = true;
    }
    if (kind < 0 || key.rfind("pp_data->cap[", 0) != 0) continue;
    const auto close = key.find(']');
    // 13 is the length of "pp_data->cap[", so this reads the digits up to the bracket.
    const int index = std::stoi(key.substr(13, close - 13));
    const auto field = key.substr(close + 3);  // after "]->"
    auto& cap = caps[kind][index];
    if (field == "UsagePage") cap.usage_page = static_cast<uint16_t>(value);
    if (field == "ReportID") cap.report_id = static_cast<uint8_t>(value);
    if (field == "NextBytePosition") cap.next_byte_position = static_cast<uint32_t>(value);
    if (field == "IsPadding") cap.padding = value != 0;
    if (field == "IsRange") is_range[kind][index] = value != 0;
    if (field == "Range.UsageMin") cap.usage_min = static_cast<uint16_t>(value);
    if (field == "Range.UsageMax") cap.usage_max = static_cast<uint16_t>(value);
    // A single usage is stored as a range of one, so both ends get the same value.
    if (field == "NotRange.Usage") {
      cap.usage_min = static_cast<uint16_t>(value);
      cap.usage_max = static_cast<uint16_t>(value);
    }
  }
  if (!any) return std::nullopt;
  for (int k = 0; k < 3; ++k) {
    // The map gives the caps in ascending index order, whatever their order in the text. A missing
    // index leaves no gap in the list.
    for (auto& [index, cap] : caps[k]) parse.caps[k].push_back(cap);
  }
  return parse;
}

std::optional<std::string> read_file(const std::string& path) {
  // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives nullopt,
  // an empty one an empty string.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace quillon::test
