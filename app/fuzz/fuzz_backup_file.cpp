// Feeds hostile backup files to their reader.
//
// Input: the file's bytes. Checked: a file that is read has the one header and its segments
// cover the file after the product byte exactly; written again and read back, it gives the
// same segments.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "device/backup.h"

namespace {
void check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillon::model;
  const std::vector<uint8_t> bytes(data, data + size);
  const auto bak = VeyraBak::fromBytes(bytes);
  if (!bak) return 0;
  check(bak->header == kBackupHeader);
  size_t covered = kBackupHeaderSize + 1;
  for (const auto& s : bak->segments) covered += s.bytes.size();
  check(covered == size);
  const auto again = VeyraBak::fromBytes(bak->bytes());
  check(again.has_value() && again->segments.size() == bak->segments.size());
  for (size_t i = 0; i < bak->segments.size(); ++i) {
    check(again->segments[i].bytes == bak->segments[i].bytes);
  }
  return 0;
}
