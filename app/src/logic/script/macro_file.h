// The ".macro" file: a 128-byte name area (one byte per character of the name, '?' for a
// character above U+00FF, then zero bytes), then the script bytes as stored in the slot. No header, magic or
// checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::script {

inline constexpr size_t kMacroNameAreaSize = 128;
inline constexpr std::string_view kMacroFileExtension = ".macro";

struct MacroFile {
  std::string name;  // UTF-8
  std::vector<uint8_t> script;
};

// The file of a macro's name (UTF-8) and script. A name longer than the name area keeps its
// first 128 characters.
std::vector<uint8_t> writeMacroFile(std::string_view name, std::span<const uint8_t> script);

// The name and script of a file, or none for a file too short to hold the name area and a
// script. Every non-zero byte of the name area is one character of the name, wherever it
// stands.
std::optional<MacroFile> readMacroFile(std::span<const uint8_t> file);

// The file name offered for a macro's export: its name without path separators and control
// characters, then ".macro"; `fallback` stands in for a name that nothing is left of.
std::string suggestedFileName(std::string_view macroName, std::string_view fallback);

}  // namespace quillon::script
