/*
 * Turns a record into a number that grows with how much of it is there, and trims records that
 * carry too much. recordReach picks by overload one of three measures: a count of bytes, a count
 * of readable fields, or the longest text that fits. A number means something only against another
 * of the same record type, as in echoIsWhole, where the reach of the sent record is the bar. A
 * std::exception raised while measuring lowers the number instead of reaching the caller.
 */
#include "device/record_reach.h"

#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "quillon/record_layouts.h"

namespace quillon::model {

namespace {

// The number of the record's bytes; 0 when the bridge gives none.
template <class R>
size_t byteCount(const R& record) {
  // A raised exception counts as no bytes, so such an echo falls below a sent record that had at
  // least one byte.
  try {
    auto bytes = record.bytes();
    return bytes ? bytes->intoVec().size() : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

// How many of the reads answer a value (a read that fails counts as none).
size_t fieldsHeld(std::initializer_list<std::function<bool()>> reads) {
  size_t held = 0;
  for (const auto& read : reads) {
    // The try sits inside the loop, so a field that raises costs only itself and the reads after
    // it still count.
    try {
      if (read()) ++held;
    } catch (const std::exception&) {
      // A field outside the record: the library raises for the profile byte.
    }
  }
  return held;
}

// The longest text of single-byte characters that the record's buffer holds, found on a copy
// (the text accessor writes only a text that fits, with its terminator).
constexpr size_t kLongestProbe = 4096;

// Finds the limit by doubling, then by halving the gap between a length that fits and one that
// does not. With room for 10 characters, 1, 2, 4 and 8 fit and 16 does not; then 12 fails, 10
// fits, 11 fails, and 10 is returned.
size_t textRoom(const client::StringContent& record) {
  try {
    // Each probe writes its text into the buffer, so it works on a clone and the measured record
    // keeps its own text.
    auto probe = record.deepClone();
    const auto fits = [&probe](size_t n) { return probe->str(std::string(n, 'a')).has_value(); };
    if (!fits(1)) return 0;
    size_t held = 1;
    size_t over = 2;
    while (over <= kLongestProbe && fits(over)) {
      held = over;
      over *= 2;
    }
    // Each power of two up to 4096 fitted, so the answer stops at 4096 even when the buffer is
    // larger.
    if (over > kLongestProbe) return held;
    // held is a length that fits and over one that does not; the loop ends when they are
    // neighbours.
    while (over - held > 1) {
      const size_t middle = held + (over - held) / 2;
      (fits(middle) ? held : over) = middle;
    }
    return held;
  } catch (const std::exception&) {
    return 0;
  }
}

// `record` cut to `length` bytes when it holds more; `make` makes a record over bytes.
template <class R, class Make>
std::shared_ptr<R> cutTo(std::shared_ptr<R> record, size_t length, Make make) {
  if (!record) return record;
  auto view = record->bytes();
  if (!view) return record;
  auto bytes = view->intoVec();
  if (bytes.size() <= length) return record;
  // This can only shrink: a record within the length has returned above as the same object. With a
  // length of 8, a record of 10 bytes loses its last two.
  bytes.resize(length);
  auto cut = client::RwBytes::create(bytes);
  return make(*cut);
}

}  // namespace

std::shared_ptr<client::AnalogKeyInfo2> ownLength(std::shared_ptr<client::AnalogKeyInfo2> record) {
  return cutTo(std::move(record), record_layouts::kAnalogKeyInfo2,
               [](client::RwBytes& bytes) { return client::AnalogKeyInfo2::create(bytes); });
}

std::shared_ptr<client::AdvancedKeyBinding> ownLength(std::shared_ptr<client::AdvancedKeyBinding> record) {
  return cutTo(std::move(record), record_layouts::kAdvancedKeyBinding,
               [](client::RwBytes& bytes) { return client::AdvancedKeyBinding::create(bytes); });
}

std::shared_ptr<client::LedEffect> ownLength(std::shared_ptr<client::LedEffect> record) {
  return cutTo(std::move(record), record_layouts::kLedEffect,
               [](client::RwBytes& bytes) { return client::LedEffect::create(bytes); });
}

size_t recordReach(const client::KeyInfo& record) { return byteCount(record); }
size_t recordReach(const client::AdvancedKeyBinding& record) { return byteCount(record); }
size_t recordReach(const client::AnalogKeyInfo2& record) { return byteCount(record); }
size_t recordReach(const client::LedEffect& record) { return byteCount(record); }
size_t recordReach(const client::VeyraScript& record) { return byteCount(record); }

// GamePadCfg hands out its bytes by its own intoVec, without the bytes() step that byteCount
// relies on.
size_t recordReach(const client::GamePadCfg& record) {
  try {
    return record.intoVec().size();
  } catch (const std::exception&) {
    return 0;
  }
}

size_t recordReach(const client::AmbientLed& r) {
  return fieldsHeld({
      [&] { return r.brightness().has_value(); },
      [&] { return r.speed().has_value(); },
      [&] { return r.ledCount().has_value(); },
      [&] { return r.mode().has_value(); },
      [&] { return r.color().has_value(); },
      [&] { return r.subMode().has_value(); },
      [&] { return r.color1().has_value(); },
      [&] { return r.ledMap().has_value(); },  // the last bytes of the record
  });
}

size_t recordReach(const client::OptionalBytes& r) {
  return fieldsHeld({
      [&] { return r.displayWidth().has_value(); },
      [&] { return r.displayHeight().has_value(); },
      [&] { return r.devFeatureSelection0().has_value(); },
      [&] { return r.keyReleaseDelay().has_value(); },
      [&] { return r.lcdTimeout().has_value(); },
      [&] { return r.hidFeatureSelection0().has_value(); },
      [&] { return r.keyboardLayout().has_value(); },
      [&] { return r.keyboardLanguage().has_value(); },
      [&] { return r.devFeatureSelection1().has_value(); },
      [&] { return r.usbSpeed().has_value(); },
      [&] { return r.displayWidthNegative().has_value(); },
      [&] { return r.displayHeightNegative().has_value(); },
      [&] { return r.hkMultisampling().has_value(); },
      [&] { return r.hkMultisamplingSelectRange().has_value(); },
      [&] { return r.ledDimmingTime().has_value(); },
      [&] { return r.ledDimmingTimeRange().has_value(); },
      [&] { return r.ledTurnOffTime().has_value(); },
      [&] { return r.ledTurnOffTimeRange().has_value(); },  // the last byte the application reads
  });
}

size_t recordReach(const client::SystemInfo& r) {
  return fieldsHeld({
      [&] { return r.cfgSelection().has_value(); },
      [&] {
        // The range counts as held when the call returns without raising, whatever it answers, so
        // a full record reaches 5.
        r.cfgRange();
        return true;
      },
      [&] { return r.sysTimeS().has_value(); },
      [&] { return r.vid().has_value(); },
      [&] { return r.pid().has_value(); },
  });
}

size_t recordReach(const client::StringContent& record) { return textRoom(record); }

}  // namespace quillon::model
