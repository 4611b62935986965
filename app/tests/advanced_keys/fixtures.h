// Key records, binding records and analog records made from bytes, for the advanced-key rules.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core_lib_generated.h"
#include "logic/advanced_keys/bindings.h"

namespace quillon::testing::adv {

using Bytes = std::vector<uint8_t>;

struct Assign {
  uint8_t mode = 0;
  uint8_t value0 = 0;
};
inline Assign plain(uint8_t usage) { return {0, usage}; }
inline Assign bound(uint8_t slot) { return {31, slot}; }

// A key record (16 bytes of description, then the main and the Fn layer).
inline std::shared_ptr<client::KeyInfo> keyRecord(Assign main, Assign fn) {
  Bytes b(32, 0);
  b[0] = 1;
  b[16] = main.mode;
  b[20] = main.value0;
  b[24] = fn.mode;
  b[28] = fn.value0;
  auto rw = client::RwBytes::create(b);
  return client::KeyInfo::create(*rw);
}

inline std::shared_ptr<client::AdvancedKeyBinding> bindingRecord(uint8_t mode) {
  Bytes b(48, 0);
  b[0] = mode;
  auto rw = client::RwBytes::create(b);
  return client::AdvancedKeyBinding::create(*rw);
}

inline std::shared_ptr<client::AnalogKeyInfo2> analogRecord(std::optional<uint8_t> stroke) {
  Bytes b(stroke ? 104 : 4, 0);
  if (stroke) b[8] = *stroke;
  auto rw = client::RwBytes::create(b);
  return client::AnalogKeyInfo2::create(*rw);
}

// Keys with plain assignments (usage 4 + index on the main layer, 0x3A + index on Fn), some
// of them changed.
inline advanced_keys::KeyInfos keyRecords(size_t count,
                                          std::vector<std::pair<size_t, std::pair<Assign, Assign>>> changed = {}) {
  advanced_keys::KeyInfos out;
  for (size_t i = 0; i < count; ++i) {
    Assign main = plain(static_cast<uint8_t>(4 + i));
    Assign fn = plain(static_cast<uint8_t>(0x3A + i));
    for (const auto& [at, a] : changed) {
      if (at == i) {
        main = a.first;
        fn = a.second;
      }
    }
    out.push_back(keyRecord(main, fn));
  }
  return out;
}

inline std::pair<uint8_t, uint8_t> assignmentOf(client::KeyData& d) {
  const auto v = d.keyVal();
  return {d.keyMode().value_or(0xFF), v && !v->empty() ? (*v)[0] : uint8_t{0xFF}};
}

}  // namespace quillon::testing::adv
