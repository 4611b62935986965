// Feeds hostile firmware information documents to their reader.
//
// Input: the document's bytes. Checked: reading ends in a value or FirmwareFormatError, and
// every model's notes lie under the model code they were read with.
#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "logic/firmware/firmware_info.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillon::firmware;
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  try {
    const FirmwareInfo info = FirmwareInfo::fromJsonText(text);
    for (const auto& [key, desc] : info.firmwareDesc) {
      if (desc.modelCode != key.second) std::abort();
    }
  } catch (const FirmwareFormatError&) {
  }
  return 0;
}
