// Fuzzes the walks over device records and the text record with keyboard-supplied bytes.
//
// Input: two control bytes that choose the view (its base offset and which length it
// claims), then the buffer. Every walk (display assets, LED entries, colour-table colours,
// the LED map, draw-item text) and every text-record operation runs over that view; a fixed
// failure text (Panic) is a defined outcome, anything else that goes wrong is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "api/result.h"
#include "api/veyra_device/structures/display_records.h"
#include "api/veyra_device/structures/lcd_records.h"
#include "api/veyra_device/structures/lighting_records.h"
#include "api/veyra_device/structures/text_records.h"

namespace {

using quillon::RwBytes;

template <class F>
void tolerating_panics(F&& f) {
  try {
    f();
  } catch (const quillon::Panic&) {
  }
}

uint64_t claimed_len(uint8_t choice, uint64_t offset, uint64_t size) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  switch (choice % 5) {
    case 0: return offset <= size ? size - offset : 0;
    case 1: return kMax;
    case 2: return kMax - offset;
    case 3: return uint64_t{choice} * 3;
    default: return 0;
  }
}

void walk(const RwBytes& view) {
  using namespace quillon;
  tolerating_panics([&] { (void)DisplayAssets::new_(view).used_len(); });
  tolerating_panics([&] {
    auto items = DisplayAssets::new_(view).datas();
    for (auto& item : *items) {
      (void)item.data();
      (void)item.packet_len(0);
    }
  });
  tolerating_panics([&] { (void)DisplayData::new_(view).packet_len(0); });
  (void)DisplayData::new_(view).data();

  auto entries = LEDInfo::new_(view).led_fn();
  for (auto& entry : *entries) {
    (void)entry.led_color_speed();
    (void)entry.color();
  }
  auto colours = ColorTable::new_(view).data();
  for (auto& colour : *colours) (void)colour.g();

  AmbientLED ambient = AmbientLED::new_(view);
  if (auto map = ambient.led_map()) (void)ambient.led_map(*map);
  (void)ambient.color2();

  LcdDrawData draw = LcdDrawData::new_(view);
  if (auto text = draw.str()) (void)draw.str(*text);
  if (auto info = draw.info()) (void)info->lcd_fill();

  tolerating_panics([&] {
    StringContent s = StringContent::create(view);
    const auto original = s.auto_accessor_get_encoding_byte();
    for (const uint8_t e : {kEncodingByteGb18030, kEncodingByteUtf16Le, kEncodingByteUtf8,
                            original.value_or(0)}) {
      s.auto_accessor_set_encoding_byte(e);
      if (auto text = s.str()) {
        (void)StringContent::get_str_len(kEncodingByteGb18030, *text);
        (void)StringContent::get_str_len(kEncodingByteUtf16Le, *text);
        (void)StringContent::get_str_len(kEncodingByteUtf8, *text);
      }
      (void)s.len();
      (void)s.encoding(kEncodingByteUtf16Le);
      (void)s.encoding(kEncodingByteGb18030);
      (void)s.encoding(kEncodingByteUtf8);
    }
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The walks print one line per stop; libFuzzer reports on standard error.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t offset_choice = data[0];
  const uint8_t len_choice = data[1];
  std::vector<uint8_t> bytes(data + 2, data + size);
  const uint64_t n = bytes.size();
  const uint64_t offset = offset_choice == 0xFF ? std::numeric_limits<uint64_t>::max() - 2
                                                : uint64_t{offset_choice} % (n + 2);
  const uint64_t len = claimed_len(len_choice, offset, n);
  const RwBytes view(std::make_shared<quillon::ByteBuffer>(std::move(bytes)), offset, len);
  walk(view);
  // The same buffer as a record over exactly its bytes.
  walk(RwBytes(view.buffer(), 0, n));
  return 0;
}
