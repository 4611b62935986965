/*
 * Decodes call arguments and encodes result frames. Reads go through one bounds-checked take and
 * counts through one routine per direction, so short, malformed or oversized values surface as a
 * Panic. On the failure path a caught exception becomes text and then a panic frame, which repairs
 * and shortens its message instead of rejecting it.
 */
#include "bridge_generated/wire_format.h"

#include <exception>
#include <limits>
#include <stdexcept>

#include "api/veyra_device/text_codec.h"

namespace quillon::bridge {

std::span<const uint8_t> Reader::take(size_t n) {
  const auto out = in_.take(n);
  if (!out) {
    throw Panic("argument bytes end early: " + std::to_string(n) + " needed at offset " +
                std::to_string(position()) + " of " + std::to_string(length()));
  }
  return *out;
}

uint32_t Reader::count() {
  // The cast brings back the sign: bytes FF FF FF FF are -1 and give 0, not 4294967295 elements.
  const auto raw = static_cast<int32_t>(u32());
  return raw <= 0 ? 0 : static_cast<uint32_t>(raw);
}

std::string Reader::text() {
  const auto n = count();
  const auto b = take(n);
  if (const auto error = text::check_utf8(b)) {
    throw Panic("text argument is not UTF-8: " + error->describe());
  }
  return std::string(b.begin(), b.end());
}

std::vector<uint8_t> Reader::bytes() {
  const auto n = count();
  const auto b = take(n);
  return std::vector<uint8_t>(b.begin(), b.end());
}

void Reader::finish() const {
  if (!in_.at_end()) {
    throw Panic("assertion `left == right` failed: arguments end at " +
                std::to_string(position()) + " but the message holds " +
                std::to_string(length()) + " bytes");
  }
}

void Writer::count(size_t n) {
  // A count of 2147483648 would set the sign bit, and Reader::count would read it back as an empty
  // value.
  if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw Panic("a result of " + std::to_string(n) + " elements does not fit a frame");
  }
  u32(static_cast<uint32_t>(n));
}

void Writer::text(std::string_view text) {
  count(text.size());
  append(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void Writer::bytes(std::span<const uint8_t> bytes) {
  count(bytes.size());
  append(bytes);
}

std::vector<uint8_t> panic_frame(std::string_view raw) {
  // A text on the bridge is well-formed UTF-8; malformed bytes of a message become U+FFFD.
  std::string repaired;
  std::string_view message = raw;
  // The check yields a value only for malformed text, so good text is not copied. `message` may
  // view `repaired`, which therefore lives until the frame is written.
  if (text::check_utf8(raw)) {
    repaired = text::decode(text::Codec::Utf8,
                            std::span(reinterpret_cast<const uint8_t*>(raw.data()), raw.size()));
    message = repaired;
  }
  // Far below the frame limit; a longer message is cut at a character boundary.
  constexpr size_t kMaxMessage = size_t{1} << 20;
  if (message.size() > kMaxMessage) {
    // message[cut] is the first byte dropped; while it is a continuation byte the cut moves back.
    // A three-byte character starting at 1048575 is thus dropped whole, leaving 1048575 bytes.
    size_t cut = kMaxMessage;
    while (cut > 0 && (static_cast<uint8_t>(message[cut]) & 0xC0) == 0x80) --cut;
    message = message.substr(0, cut);
  }
  Writer w(Action::panic);
  w.text(message);
  return std::move(w).take();
}

std::string current_exception_text() {
  try {
    // Rethrowing recovers the exception's type. With no exception in flight this statement would
    // terminate the process.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "a failure without a message";
  }
}

}  // namespace quillon::bridge
