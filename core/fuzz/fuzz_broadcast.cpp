// Splits hostile broadcast payloads and reads every entry.
//
// Input: byte 0 picks the view's offset, byte 1 how its length relates to the buffer, the
// rest is the buffer. Checked: the walk ends, every entry lies inside the buffer, entries
// follow each other from the view's offset without gap, no entry is a stop entry, only the
// last one may be a key-travel entry, each entry is 1 + D bytes long, and reading or
// rewriting an entry's payload never changes its size or touches another byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "api/veyra_device/structures/broadcast_records.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

std::vector<uint8_t> snapshot(const quillon::RwBytes& view) {
  return view.buffer()->locked([](std::vector<uint8_t>& b) { return b; });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The walk prints a line for each stop; keep the fuzzer's output readable.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::vector<uint8_t> bytes(data + 2, data + size);
  const uint64_t n = bytes.size();
  const uint64_t offset = data[0] % 8;
  uint64_t len = 0;
  switch (data[1] % 4) {
    case 0: len = offset <= n ? n - offset : 0; break;      // to the end of the buffer
    case 1: len = data[1] / 4; break;                        // shorter or longer
    case 2: len = UINT64_MAX - (data[1] / 4); break;         // near the top of the range
    default: len = offset <= n ? (n - offset) / 2 : 1; break;
  }

  const auto whole = quillon::RwBytes::new_(bytes);
  const quillon::RwBytes view(whole.buffer(), offset, len);
  const auto broadcast = quillon::BroadCast::new_(view);
  const auto entries = broadcast.data();
  check(entries.has_value());

  uint64_t pos = offset;
  for (size_t i = 0; i < entries->size(); ++i) {
    auto entry = (*entries)[i];
    const auto& b = entry.bytes();
    check(b.shares_buffer_with(whole));
    check(b.offset() == pos);
    check(b.offset() - offset < len);
    check(b.len() >= 1 && b.len() <= 256);
    check(b.offset() <= n && b.len() <= n - b.offset());

    const auto type = entry.type_();
    check(type.has_value() && *type != 0x00);
    check(*type != 0xE1 || i + 1 == entries->size());
    const auto d = entry.len();
    check(d.has_value() && uint64_t{*d} + 1 == b.len());
    check(entry.type_str().ok());

    const auto before = snapshot(whole);
    const auto payload = entry.data();
    if (payload) {
      check(payload->size() + 1 + (*type >= 0xE0 ? 1u : 0u) == b.len());
      // Rewriting the payload with itself changes nothing; one byte more is ignored.
      auto longer = *payload;
      longer.push_back(0xEE);
      check(entry.data(longer) == longer);
      check(snapshot(whole) == before);
      if (!payload->empty()) {
        check(!entry.data(std::vector<uint8_t>(payload->size() - 1, 0)).has_value());
        check(snapshot(whole) == before);
      }
    } else {
      check(*type >= 0xE0 && *d == 0);
    }
    pos += b.len();
  }
  return 0;
}
