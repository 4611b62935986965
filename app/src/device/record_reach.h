// How much of a record the keyboard gave back, as far as the application can tell: the measure
// by which a write's echo is checked against the record written. An echo that reaches less far
// than the record sent (a reply cut short, or an empty one) is not the record the keyboard
// took: the write counts as refused, and no part ever takes such an echo (its next write would
// send the cut record). The library holds a write's echo to the record written already (as many
// bytes as were sent, none when fewer came back); this check guards the parts beside it.
//
// The measure grows with the record's length. Where the bridge gives a record's bytes it is
// their number; the option, system and light-bar records are measured by the fields the
// application reads that the record holds (a cut record holds fewer); a text record by the
// room its buffer has for a text.
//
// A record keeps its own length (ownLength): a record read longer than its layout (a reply with
// bytes past the record) is kept as the layout's bytes, so a write never sends the rest back.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "bridge/core_lib.h"

namespace quillon::model {

size_t recordReach(const client::KeyInfo& record);
size_t recordReach(const client::AdvancedKeyBinding& record);
size_t recordReach(const client::AnalogKeyInfo2& record);
size_t recordReach(const client::LedEffect& record);
size_t recordReach(const client::GamePadCfg& record);
size_t recordReach(const client::VeyraScript& record);
size_t recordReach(const client::AmbientLed& record);
size_t recordReach(const client::OptionalBytes& record);
size_t recordReach(const client::SystemInfo& record);
size_t recordReach(const client::StringContent& record);

// `record` at its own length: the first bytes of a record longer than its layout (as a record
// of its own), any other record (null included) as it is.
std::shared_ptr<client::AnalogKeyInfo2> ownLength(std::shared_ptr<client::AnalogKeyInfo2> record);
std::shared_ptr<client::AdvancedKeyBinding> ownLength(std::shared_ptr<client::AdvancedKeyBinding> record);
std::shared_ptr<client::LedEffect> ownLength(std::shared_ptr<client::LedEffect> record);
template <class R>
std::vector<std::shared_ptr<R>> ownLength(std::vector<std::shared_ptr<R>> records) {
  for (auto& r : records) r = ownLength(std::move(r));
  return records;
}

// Whether `echo` reaches as far as the record that was sent (its reach `sent`).
template <class R>
bool echoIsWhole(const R& echo, size_t sent) {
  return recordReach(echo) >= sent;
}

}  // namespace quillon::model
