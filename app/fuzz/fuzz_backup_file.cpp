// Feeds hostile backup files to their reader and to the restore's check.
//
// Input: the file's bytes. Checked: a file that is read has the one header and its segments
// cover the file after the product byte exactly; written again and read back, it gives the
// same segments. The file is then checked against a keyboard whose records are as long as the
// file's own (so that most files reach the content checks), with the key places, a measured
// maximum and the unread commands taken from the header area's bytes after its text (which the
// reader ignores). Checked: a refused file writes nothing; a file that fits writes every
// restorable segment once, each as long as the keyboard's record, except the key records of
// places where the keyboard has no key (those keep the keyboard's own record and the ones that
// held a key are counted); no key record without a key where the keyboard has one, and no
// analog record that asks for a measurement.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <map>
#include <vector>

#include "device/backup.h"

namespace {
void check(bool ok) {
  if (!ok) std::abort();
}

constexpr uint8_t kKeyInfo = 0x10, kAnalog = 0x1C, kAdvanced = 0x1D, kLed = 0x26;
constexpr uint16_t kMeasure = 0xFFFF;

bool restorable(uint8_t command) {
  return command == kKeyInfo || command == kAnalog || command == kAdvanced || command == kLed;
}

// Where the header area's free bytes start: after the header text and its terminator.
constexpr size_t kFree = std::char_traits<char>::length(quillon::model::kBackupHeader) + 1;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillon::model;
  const std::vector<uint8_t> bytes(data, data + size);
  const auto bak = VeyraBak::fromBytes(bytes);
  if (!bak) return 0;
  check(bak->header == kBackupHeader);
  size_t covered = kBackupHeaderSize + 1;
  for (const auto& s : bak->segments) covered += s.bytes.size();
  check(covered == size);
  const auto again = VeyraBak::fromBytes(bak->bytes());
  check(again.has_value() && again->segments.size() == bak->segments.size());
  for (size_t i = 0; i < bak->segments.size(); ++i) {
    check(again->segments[i].bytes == bak->segments[i].bytes);
  }

  // The keyboard: one record per segment of a restorable command, as long as the segment's.
  const uint8_t places = bytes[kFree];
  const uint16_t ownMax = static_cast<uint16_t>(bytes[kFree + 1] | (bytes[kFree + 2] << 8));
  const uint8_t unreadMask = bytes[kFree + 3];
  KeyboardProfile profile;
  for (const auto& s : bak->segments) {
    if (!restorable(s.command())) continue;
    auto& lengths = profile.lengths[s.command()];
    lengths.push_back(s.bytes.size() - 6);
    if (s.command() == kKeyInfo) profile.keyPlaces.push_back(((places >> (lengths.size() % 8)) & 1) != 0);
    if (s.command() == kAnalog) profile.analogMaxima.push_back(lengths.size() % 5 == 0 ? kMeasure : ownMax);
  }
  // A keyboard's lists end before index 255.
  for (const auto& [command, lengths] : profile.lengths) {
    if (lengths.size() > 255) return 0;
  }
  const uint8_t commands[] = {kKeyInfo, kAnalog, kAdvanced, kLed};
  for (size_t i = 0; i < 4; ++i) {
    if ((unreadMask >> i) & 1) profile.unread[commands[i]] = {.kind = RestoreReason::Kind::listUnread, .command = commands[i]};
  }
  const CheckedBackup checked = checkBackup(bak->segments, profile);
  if (!checked.why.empty()) {
    check(checked.writes.empty());
    return 0;
  }
  size_t restorableCount = 0, keptPlaces = 0, keysKept = 0;
  for (const auto& s : bak->segments) {
    if (!restorable(s.command())) continue;
    if (s.command() == kKeyInfo && s.index() < profile.keyPlaces.size() && !profile.keyPlaces[s.index()]) {
      ++keptPlaces;
      if (s.bytes.size() > 6 && s.bytes[6] == 1) ++keysKept;
      continue;
    }
    ++restorableCount;
  }
  check(checked.writes.size() == restorableCount);
  check(checked.kept == keysKept && keysKept <= keptPlaces);
  for (const auto& w : checked.writes) {
    const auto own = profile.lengths.find(w.command());
    check(own != profile.lengths.end() && w.index() < own->second.size());
    const auto record = w.data();
    check(record.size() == own->second[w.index()]);
    if (w.command() == kKeyInfo) check(profile.keyPlaces[w.index()] && !record.empty() && record[0] == 1);
    if (w.command() == kAnalog && record.size() >= 8) check((record[6] | (record[7] << 8)) != kMeasure);
  }
  return 0;
}
