// Feeds hostile store configuration documents to the reader and the packet layout.
//
// Input: the document's bytes. Checked: reading ends in a value or FirmwareFormatError, never
// otherwise; a document read names each model once, with its version word or none; a layout
// taken from a document has command codes of their own (none a fixed command's, no two
// alike) and builds packets that fit the bootloader's report.
#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "logic/firmware/bootloader_protocol.h"
#include "logic/firmware/firmware_config.h"

namespace {
void check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillon::firmware;
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  FirmwareConfig config;
  try {
    config = FirmwareConfig::fromJson(JsonNode::parse(text));
  } catch (const FirmwareFormatError&) {
    return 0;
  }
  (void)config.toJson();
  if (config.data) {
    for (const auto& d : *config.data) {
      // A document read lists each model once; a version word is one the keyboard holds.
      if (d.modelCode) check(config.entryFor(*d.modelCode) == &d);
      if (const auto word = d.versionWord()) check(d.version == int64_t{*word});
      check(d.hasUnusableVersion() == (d.version && (*d.version < 0 || *d.version > 0xFFFF)));
    }
  }
  std::string why;
  const auto layout = BootloaderLayout::fromConfig(config, why);
  if (!layout) return 0;
  const uint8_t codes[] = {layout->writeCmd, layout->verifyCmd, layout->runCmd};
  for (size_t i = 0; i < 3; ++i) {
    for (uint8_t fixed : kFixedCommands) check(codes[i] != fixed);
    for (size_t j = 0; j < i; ++j) check(codes[i] != codes[j]);
  }
  const std::vector<uint8_t> block(kBlockSize, 0x5A);
  const Bytes write = writeCommand(*layout, 0, block);
  check(write.size() <= kBootPacketSize);
  check(eraseCommand(*layout, 4096).size() <= kBootPacketSize);
  check(verifyCommand(*layout, 4096).size() <= kBootPacketSize);
  return 0;
}
