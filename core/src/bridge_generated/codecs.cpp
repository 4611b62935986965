/*
 * Turns the text form of a device id into its value, or fails the call with a panic that quotes at
 * most the first 48 bytes of the text.
 */
#include "bridge_generated/codecs.h"

#include "api/debug_text.h"

namespace quillon::bridge {

namespace {

// The start of a rejected text, for the panic message.
std::string shown(std::string_view text) {
  constexpr size_t kShown = 48;
  if (text.size() <= kShown) return quoted_text(text);
  return quoted_text(text.substr(0, kShown)) + "...";
}

}  // namespace

DeviceId parse_device_id(std::string_view text) {
  std::string_view digits = text;
  // One leading plus is dropped: "+42" parses as 42, while "+" alone leaves nothing and is refused
  // below.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) {
    throw Panic("invalid device id " + shown(text) + ": no digits");
  }
  const auto id = DeviceId::from_decimal(digits);
  if (!id) {
    throw Panic("invalid device id " + shown(text) +
                ": not a decimal number below 2^128");
  }
  return *id;
}

}  // namespace quillon::bridge
