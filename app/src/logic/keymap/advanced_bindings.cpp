#include "logic/keymap/advanced_bindings.h"

#include <optional>
#include <string>

#include "bridge/diagnostics.h"
#include "logic/keys/key_data.h"

namespace quillon::keymap {
namespace {

using Kind = keys::AdvancedKeyUse::Kind;

std::optional<Kind> kindOf(int64_t mode) {
  switch (mode) {
    case 1: return Kind::DynamicKeystroke;
    case 2: return Kind::ModTap;
    case 3: return Kind::QuickTap;
    case 4: return Kind::ToggleKey;
    case 5: return Kind::UltraShot;
    default: return std::nullopt;
  }
}

std::shared_ptr<client::KeyData> layerData(client::KeyInfo& record, int64_t layer) {
  try {
    return record.keyData(static_cast<uint32_t>(layer));
  } catch (const std::exception& e) {
    client::Line() << "Failed to read key data: " << e.what();
    return nullptr;
  }
}

}  // namespace

std::vector<BindingInUse> bindingsInUse(const std::vector<std::shared_ptr<client::KeyInfo>>& records,
                                        BindingSlots& bindingSlots, size_t analogCount) {
  std::vector<BindingInUse> out;
  struct Parked {
    int64_t key;
    int64_t layer;
  };
  std::map<int64_t, Parked> parked;  // quick taps waiting for their second key
  const size_t count = std::min(analogCount, records.size());
  for (size_t i = 0; i < count; ++i) {
    if (!records[i]) continue;
    for (int64_t layer = 0; layer <= 1; ++layer) {
      auto data = layerData(*records[i], layer);
      if (!data) continue;
      const auto assignment = keys::readKeyData(*data);
      if (!assignment || assignment->mode != kAdvancedKeyMode) continue;
      const int64_t slot = assignment->value[0];
      const auto found = bindingSlots.find(slot);
      if (found == bindingSlots.end()) {
        client::Line() << "invalid adv key index " << slot;
        continue;
      }
      auto binding = found->second;
      std::optional<uint8_t> mode;
      try {
        mode = binding->mode();
      } catch (const std::exception&) {
      }
      const auto kind = kindOf(mode.value_or(0));
      if (!kind) {
        client::Line() << "unknown adv key mode " << static_cast<int>(mode.value_or(0));
        continue;
      }
      const auto key = static_cast<int64_t>(i);
      if (*kind != Kind::QuickTap) {
        bindingSlots.erase(found);
        out.push_back({slot, {*kind, binding, key, layer, -1}});
        continue;
      }
      const auto first = parked.find(slot);
      if (first == parked.end()) {
        parked[slot] = {key, layer};  // stays in the map until its pair is seen
        continue;
      }
      const Parked p = first->second;
      parked.erase(first);
      bindingSlots.erase(found);
      if (p.layer != layer) {
        client::Line() << "invalid adv key binding! pair fn is not same. adv: " << slot << " "
                       << p.key << " " << p.layer << " " << key << " " << layer;
        continue;
      }
      out.push_back({slot, {Kind::QuickTap, binding, std::min(p.key, key), layer, std::max(p.key, key)}});
    }
  }
  for (const auto& [slot, p] : parked) {
    client::Line() << "invalid quick tap adv key binding! no pair key. adv: " << slot << " "
                   << p.key << " " << p.layer;
  }
  return out;
}

std::vector<int64_t> restoreBindingKeys(const BindingInUse& b,
                                        const std::vector<std::shared_ptr<client::KeyInfo>>& records,
                                        const std::map<int64_t, const keys::KeyLayout*>& defaults) {
  std::vector<int64_t> changed;
  auto restore = [&](int64_t key, uint32_t fallbackData) {
    if (key < 0 || static_cast<size_t>(key) >= records.size() || !records[static_cast<size_t>(key)]) return;
    auto data = layerData(*records[static_cast<size_t>(key)], b.use.layer);
    if (!data) return;
    const auto preset = defaults.find(key);
    bool done = false;
    if (preset != defaults.end() && preset->second != nullptr) {
      done = keys::keyLayout2DevKeyData(*preset->second, *data);
    } else if (b.use.binding) {
      try {
        auto source = b.use.binding->keyData(fallbackData);
        if (source) {
          const auto a = keys::readKeyData(*source);
          if (a) {
            data->keyMode(a->mode);
            data->keyVal(std::vector<uint8_t>(a->value.begin(), a->value.end()));
            done = true;
          }
        }
      } catch (const std::exception& e) {
        client::Line() << "Failed to read advanced key data: " << e.what();
      }
    }
    if (done) changed.push_back(key);
  };
  restore(b.use.keyIndex, 0);
  if (b.use.kind == Kind::QuickTap) restore(b.use.pairKeyIndex, 1);
  return changed;
}

std::vector<keys::AdvancedKeyUse> usesOf(const std::vector<BindingInUse>& bindings) {
  std::vector<keys::AdvancedKeyUse> out;
  out.reserve(bindings.size());
  for (const auto& b : bindings) out.push_back(b.use);
  return out;
}

}  // namespace quillon::keymap
