// Tests of texts in GB18030 and UTF-16 need the real text codecs. While the codec source is
// the UTF-8 passthrough stand-in (UTF-16 "A" encodes as the single byte 41), such a test
// reports itself as skipped with this reason instead of failing on the stand-in's bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "api/veyra_device/text_codec.h"

namespace quillon::layout {

inline bool text_codecs_are_stand_in() {
  return text::encode_utf16le("A") == std::vector<uint8_t>{0x41} &&
         text::encode_gb18030("\xE4\xB8\xAD") == std::vector<uint8_t>{0xE4, 0xB8, 0xAD};
}

}  // namespace quillon::layout

#define QUILLON_NEEDS_TEXT_CODECS()                                                    \
  do {                                                                                 \
    if (::quillon::layout::text_codecs_are_stand_in())                                 \
      GTEST_SKIP() << "needs the GB18030/UTF-16 text codecs (stand-in codec in place)"; \
  } while (0)
