// KeyLayoutsBuilder: the drawable keys of a keyboard, made from its key records (one per
// physical key, in the keyboard's order; a drawn key's code is its record index).
#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <vector>

#include "core_lib_generated.h"
#include "device/state_data.h"
#include "logic/keys/key_layout.h"

namespace quillon::keys {

// One drawn key, shared by the page and the views that show it; a change made in place is
// announced with notify on it.
using KeyState = model::StateData<std::shared_ptr<KeyLayout>>;
using DrawnKeys = std::vector<std::shared_ptr<KeyState>>;

class KeyLayoutsBuilder {
 public:
  // One key per record, in record order, invalid keys included: code = the index, the
  // record's class, centre, size and fillet in its layout units, valid when the record's valid
  // value is present and not 0, no caption, mode 0. None, with a printed line, when a record
  // lacks its class, centre, size or fillet (or is missing, or cannot be read).
  static std::optional<std::vector<std::shared_ptr<KeyLayout>>> fromKeyInfos(
      const std::vector<std::shared_ptr<const client::KeyInfo>>& records);
  // The same over the caller's own copies.
  template <class R>
    requires std::same_as<R, client::KeyInfo>
  static std::optional<std::vector<std::shared_ptr<KeyLayout>>> fromKeyInfos(
      const std::vector<std::shared_ptr<R>>& records) {
    return fromKeyInfos(std::vector<std::shared_ptr<const client::KeyInfo>>(records.begin(), records.end()));
  }

  // Each key in an observable of its own, in the same order.
  static DrawnKeys toDrawnKeys(const std::vector<std::shared_ptr<KeyLayout>>& keys);
};

}  // namespace quillon::keys
