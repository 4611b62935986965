// Feeds hostile input reports to a decoder with waiters queued under a few keys.
//
// Input: a run of reports, each a length byte (0-255, times 4 for report 0x22 sizes when the
// high bit is set) and that many bytes. Checked: decoding never fails otherwise than with an
// error value, every delivered reply's payload is at most the message limit, the screen
// buffer never grows beyond its limit, and a broadcast's record views exactly its payload.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "api/veyra_device/report_codec.h"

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
  using namespace quillon;
  ReassemblyLimits limits;
  limits.max_message_bytes = 4096;
  limits.max_screen_buffer_bytes = 8192;
  ReportDecoder decoder(DeviceId{1, 1}, [](DeviceId, BroadCast& b) {
    check(b.bytes().offset() == 0 && b.bytes().len() == b.bytes().buffer_len());
    (void)b.data();
  }, limits);
  decoder.resize_screen_buffer(64);
  std::vector<ReplyReceiver> receivers;
  for (uint8_t cmd : {uint8_t{0x10}, uint8_t{0x1C}, uint8_t{0x26}}) {
    for (uint8_t id : {kReportId64, kReportId1024}) {
      receivers.push_back(decoder.add_waiter({id, cmd, 0}));
      receivers.push_back(decoder.add_waiter({id, cmd, 0}));
    }
  }
  size_t at = 0;
  while (at < size) {
    size_t n = data[at] & 0x7F;
    if (data[at] & 0x80) n *= 8;
    ++at;
    if (n > size - at) n = size - at;
    std::vector<uint8_t> report(data + at, data + at + n);
    at += n;
    (void)decoder.decode_report(report);
    check(decoder.screen_buffer().size() <= 8192);
  }
  for (auto& rx : receivers) {
    if (rx.wait_until(std::chrono::steady_clock::now()) == ReplyReceiver::Outcome::Reply) {
      check(rx.take().payload.size() <= 4096);
    }
  }
  return 0;
}
