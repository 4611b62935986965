// Feeds hostile bootloader replies to the reply readers.
//
// Input: one byte of layout (bit 0: the status in byte 2), then replies, each a length byte
// and that many bytes. Checked: an API list or device information is only read from a reply
// whose checksum holds, and an API list lies within it; device information only from a reply
// of status 0 with exactly its four data bytes; a status is only read from a byte the reply has.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "logic/firmware/bootloader_protocol.h"

namespace {
void check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillon::firmware;
  if (size == 0) return 0;
  BootloaderLayout layout;
  layout.statusAt2 = (data[0] & 1) != 0;
  size_t at = 1;
  while (at < size) {
    const size_t n = std::min<size_t>(data[at], size - at - 1);
    const std::span<const uint8_t> reply(data + at + 1, n);
    at += 1 + n;
    const bool holds = replyChecksumHolds(reply);
    if (const auto apis = identifyApis(reply)) {
      check(holds);
      check(apis->empty() || apis->size() + 11 <= reply.size());
    }
    std::string why;
    if (const auto info = parseDeviceInfo(reply, why)) {
      check(holds && reply.size() >= 8 && reply[1] == 0 && reply[2] == kDeviceInfoLength);
      check(info->version == (reply[3] << 8 | reply[4]));
      check(info->modelCode == (reply[5] << 8 | reply[6]));
    } else {
      check(!why.empty());
    }
    if (replyStatus(layout, reply)) check(reply.size() > (layout.statusAt2 ? 2u : 1u));
    (void)escapedText(reply);
    check(hexBytes(reply).size() == (n == 0 ? 0 : n * 3 - 1));
  }
  return 0;
}
