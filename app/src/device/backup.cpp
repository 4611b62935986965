/*
 * Reads a keyboard's records into a backup, turns backups into bytes and back, and writes a backup
 * to a keyboard. collect() reads the chosen lists into segments; bytes() and fromBytes() convert
 * between segments and the file's layout. restore() reads the keyboard's own lists into a
 * KeyboardProfile, has checkBackup() compare the file with it on a pool thread, and only then
 * writes the records and asks the keyboard to save. A refusal comes before the first write, while
 * a failed write is counted and the rest still go out. List reads wait for the device's write
 * queue, and the writes go through it.
 */
#include "device/backup.h"

#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "bridge/diagnostics.h"
#include "device/device.h"
#include "device/plain_file.h"
#include "device/off_thread.h"
#include "device/record_reach.h"
#include "device/shown_name.h"
#include "device/write_queue.h"
#include "quillon/record_layouts.h"

namespace quillon::model {

using client::Future;

namespace {
constexpr uint8_t kKeyInfo = 0x10;
constexpr uint8_t kAnalog = 0x1C;
constexpr uint8_t kAdvanced = 0x1D;
constexpr uint8_t kLed = 0x26;
// A segment starts with the command, the record's index and the record's length in four bytes,
// lowest byte first; the record itself follows.
constexpr size_t kSegmentHead = 6;
// Segments whose parse is printed; a larger file prints how many more it held.
constexpr size_t kPrintedSegments = 64;
// Key records stand first, so a backup from another model is refused for its key count before a
// later list can give a less telling reason.
constexpr uint8_t kRestored[] = {kKeyInfo, kAnalog, kAdvanced, kLed};

std::string hexCommand(uint8_t command) {
  static const char* digits = "0123456789ABCDEF";
  return std::string("0x") + digits[command >> 4] + digits[command & 0xF];
}

bool restorable(uint8_t command) {
  return command == kKeyInfo || command == kAnalog || command == kAdvanced || command == kLed;
}

const char* listName(uint8_t command) {
  switch (command) {
    case kKeyInfo: return "key records";
    case kAnalog: return "analog key records";
    case kAdvanced: return "advanced keys";
    case kLed: return "LED effect";
    default: return "records";
  }
}

using Reason = RestoreReason;
using Why = RestoreReason::Kind;
}  // namespace

// A reason needs only the fields that its kind's sentence uses; `none` gives an empty text.
// restore() puts the sentence into the result's message and prints it.
std::string describe(const RestoreReason& r) {
  const auto n = [](size_t v) { return std::to_string(v); };
  const std::string command = hexCommand(r.command);
  const std::string list = std::string("the keyboard's ") + listName(r.command);
  switch (r.kind) {
    case Why::none: return {};
    case Why::noRecords: return "the backup holds no records";
    case Why::otherProduct: return "the backup belongs to another keyboard model";
    case Why::deviceInfoUnread: return "the keyboard's device information cannot be read";
    case Why::listUnread: return list + " cannot be read";
    case Why::listCutShort:
      return list + " came back cut short (record " + n(r.record) + " holds " + n(r.bytes) + " bytes)";
    case Why::listStopped:
      return list + " could not all be read: the read stopped after " + n(r.count) +
             " records, the keyboard has " + n(r.expected) + " keys";
    case Why::commandNotOnKeyboard: return "the keyboard has no records of command " + command;
    case Why::otherModelKeyCount:
      return "the backup was made on another keyboard model: it holds " + n(r.count) +
             " key records, this keyboard has " + n(r.expected);
    case Why::incomplete:
      return "the backup is incomplete: it holds " + n(r.count) + " of the keyboard's " + n(r.expected) +
             " records of command " + command;
    case Why::recordOutOfOrder:
      return "record " + n(r.record) + " of command " + command + " is missing or out of order";
    case Why::otherModelRecordLength:
    case Why::recordLength:
      return std::string(r.kind == Why::otherModelRecordLength ? "the backup was made on another keyboard model: "
                                                                : "") +
             "record " + n(r.record) + " of command " + command + " holds " + n(r.bytes) +
             " bytes, the keyboard's holds " + n(r.expected);
    case Why::noKey:
      return "key record " + n(r.record) + " holds no key, the keyboard has a key there";
    case Why::keyMeasured:
      return "the keyboard is measuring key " + n(r.record) + ", so its maximum cannot be kept";
    case Why::notWritten:
      return n(r.count) + " of " + n(r.expected) + " records were not written";
    case Why::notSaved: return "the keyboard did not save the restored profile";
  }
  return {};
}

VeyraBakSegment::VeyraBakSegment(uint8_t command, const std::vector<uint8_t>& data,
                                 uint8_t index) {
  const auto n = static_cast<uint32_t>(data.size());
  // The length goes in lowest byte first: 300 bytes, 0x12C, become 2C 01 00 00, which fromBytes()
  // puts together again.
  bytes = {command, index, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
           static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)};
  bytes.insert(bytes.end(), data.begin(), data.end());
}

std::optional<VeyraBakSegment> VeyraBakSegment::fromBytes(const uint8_t* bytes, size_t size) {
  if (size < kSegmentHead) return std::nullopt;
  // Summed in 64 bits, so a length field near 2^32 plus the head cannot wrap round and pass the
  // size test. `size` may be larger than the segment, since the following segments come after it.
  // The segment takes a copy of its bytes and does not point into the file.
  const uint64_t n = uint64_t{bytes[2]} | uint64_t{bytes[3]} << 8 | uint64_t{bytes[4]} << 16 |
                     uint64_t{bytes[5]} << 24;
  if (uint64_t{size} < n + kSegmentHead) return std::nullopt;
  VeyraBakSegment segment;
  segment.bytes.assign(bytes, bytes + kSegmentHead + static_cast<size_t>(n));
  return segment;
}

// The layout is a header text ended by a zero within a field of kBackupHeaderSize bytes, one
// product byte, then segments back to back to the end. Nothing partial comes back: one segment cut
// short, or a stray tail of under six bytes, gives nullopt for the whole file. A file without
// segments does parse, and is refused in restore().
std::optional<VeyraBak> VeyraBak::fromBytes(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < kBackupHeaderSize + 1) return std::nullopt;
  const auto zero = std::find(bytes.begin(), bytes.begin() + kBackupHeaderSize, uint8_t{0});
  if (zero == bytes.begin() + kBackupHeaderSize) return std::nullopt;
  VeyraBak bak;
  bak.header.assign(bytes.begin(), zero);
  client::printLine(std::to_string(bak.header.size()) + " version: " + shownName(bak.header));
  if (bak.header != kBackupHeader) return std::nullopt;
  bak.pid = bytes[kBackupHeaderSize];
  uint64_t offset = kBackupHeaderSize + 1;
  while (offset < bytes.size()) {
    const size_t available = bytes.size() - static_cast<size_t>(offset);
    auto segment = VeyraBakSegment::fromBytes(bytes.data() + offset, available);
    if (!segment) return std::nullopt;
    // A file of many tiny records prints its first ones only.
    if (bak.segments.size() < kPrintedSegments) {
      client::printLine("cmd:" + std::to_string(segment->command()) + ", index:" +
                        std::to_string(segment->index()) + ", dataLen: " +
                        std::to_string(segment->bytes.size() - kSegmentHead) + ", bytes: " +
                        std::to_string(available));
    }
    // A segment is at least its six-byte head, so the offset advances each round and the loop ends
    // even on empty records.
    offset += segment->bytes.size();
    bak.segments.push_back(std::move(*segment));
  }
  if (bak.segments.size() > kPrintedSegments) {
    client::printLine("... and " + std::to_string(bak.segments.size() - kPrintedSegments) +
                      " more segments");
  }
  return bak;
}

// Parses on a pool thread and yields null for bytes that are no backup. The result is shared, so
// restore() can take it over without copying the segments.
Future<std::shared_ptr<const VeyraBak>> VeyraBak::parseShared(std::vector<uint8_t> bytes) {
  return offThread([bytes = std::move(bytes)]() mutable -> std::shared_ptr<const VeyraBak> {
    const auto owned = std::move(bytes);  // released here, not on the event loop
    auto parsed = fromBytes(owned);
    if (!parsed) return nullptr;
    return std::make_shared<const VeyraBak>(std::move(*parsed));
  });
}

namespace {

constexpr uint16_t kMeasurementRequest = record_layouts::kMeasurementRequest;
constexpr size_t kMaxAt = record_layouts::kAnalogMaxValueAt;

// Low byte first: 34 12 reads as 0x1234. Callers check beforehand that `at + 1` lies within the
// data.
uint16_t wordAt(const std::vector<uint8_t>& data, size_t at) {
  return static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
}

// Whether a key record of the file describes a key: its validity flag is set.
bool holdsKey(const VeyraBakSegment& s) { return s.bytes.size() > kSegmentHead && s.bytes[kSegmentHead] == 1; }

// The segment's record with the 16-bit word at `at` set to `word`.
VeyraBakSegment withWord(const VeyraBakSegment& s, size_t at, uint16_t word) {
  auto data = s.data();
  data[at] = static_cast<uint8_t>(word & 0xFF);
  data[at + 1] = static_cast<uint8_t>(word >> 8);
  return VeyraBakSegment(s.command(), data, s.index());
}

}  // namespace

// Yields either a refusal with no writes or the full list of records to write. The order of the
// checks picks the reason: lists the keyboard failed to give, commands it lacks, then count, order
// and lengths for each list, then places left without a key. The file must hold each restorable
// list that the profile has lengths for, not just agree in the ones it brings.
CheckedBackup checkBackup(const std::vector<VeyraBakSegment>& segments, const KeyboardProfile& profile) {
  const auto& lengths = profile.lengths;
  CheckedBackup out;
  // Moves `out` away, so each call has to be returned at once; writes gathered so far are dropped.
  auto refuse = [&out](Reason reason, RestoreRefusal refusal = RestoreRefusal::notFitting) {
    out.refusal = refusal;
    out.reason = reason;
    out.why = describe(reason);
    out.writes.clear();
    return std::move(out);
  };
  // The file's records by command, in file order.
  std::map<uint8_t, std::vector<const VeyraBakSegment*>> held;
  for (const auto& s : segments) {
    if (restorable(s.command())) {
      held[s.command()].push_back(&s);
    } else {
      ++out.skipped;
    }
  }
  if (held.empty()) return refuse({Why::noRecords});
  for (const auto& [command, list] : held) {
    // A keyboard whose records could not be read says nothing of the file: the read failed.
    if (const auto failed = profile.unread.find(command); failed != profile.unread.end()) {
      return refuse(failed->second, RestoreRefusal::keyboardUnread);
    }
    if (!lengths.contains(command)) {
      return refuse({.kind = Why::commandNotOnKeyboard, .command = command});
    }
  }
  // The key records tell the models apart where the product byte cannot (both models share
  // it): their number, then their lengths.
  for (const uint8_t command : kRestored) {
    const auto own = lengths.find(command);
    if (own == lengths.end()) continue;
    // For a command that the file lacks, operator[] adds an empty list, so the count test below
    // refuses the backup as incomplete with 0 records.
    const auto& list = held[command];
    const size_t expected = own->second.size();
    // Key records that stop short where the file ends are a cut file; any other count is
    // another model's.
    const bool cutShort = list.size() < expected && !list.empty() && list.back() == &segments.back();
    if (command == kKeyInfo && !list.empty() && list.size() != expected && !cutShort) {
      return refuse({.kind = Why::otherModelKeyCount, .command = command, .count = list.size(),
                     .expected = expected});
    }
    if (list.size() != expected) {
      return refuse({.kind = Why::incomplete, .command = command, .count = list.size(), .expected = expected});
    }
    for (size_t i = 0; i < expected; ++i) {
      const VeyraBakSegment& s = *list[i];
      // The index is one byte, so place 256 carries index 0 again. Comparing it with the place
      // catches a doubled or swapped record although the count is right.
      if (s.index() != static_cast<uint8_t>(i)) {
        return refuse({.kind = Why::recordOutOfOrder, .command = command, .record = i});
      }
      const size_t size = s.bytes.size() - kSegmentHead;
      if (size != own->second[i]) {
        return refuse({.kind = command == kKeyInfo ? Why::otherModelRecordLength : Why::recordLength,
                       .command = command,
                       .record = i,
                       .bytes = size,
                       .expected = own->second[i]});
      }
    }
  }
  // A key wherever the keyboard has one: a record without (all zero, all 0xFF, its validity flag
  // not set) would leave the keyboard with a key it cannot describe.
  const auto& keys = held[kKeyInfo];
  for (size_t i = 0; i < keys.size() && i < profile.keyPlaces.size(); ++i) {
    if (profile.keyPlaces[i] && !holdsKey(*keys[i])) {
      return refuse({.kind = Why::noKey, .command = kKeyInfo, .record = i}, RestoreRefusal::noKey);
    }
  }
  // Every restorable record passed the check, so there are as many as the keyboard has; an
  // analog record asking for a measurement keeps the keyboard's own maximum, and a place where
  // the keyboard has no key keeps its own key record (a key written there would stand where the
  // board has none).
  for (const auto& s : segments) {
    if (!restorable(s.command())) continue;
    if (s.command() == kKeyInfo && s.index() < profile.keyPlaces.size() && !profile.keyPlaces[s.index()]) {
      // Only a record that does hold a key is counted as kept; an empty one loses nothing by being
      // left out.
      if (holdsKey(s)) ++out.kept;
      continue;
    }
    // `s.bytes` includes the six-byte head, hence the added offset here, while withWord() takes
    // its offset from the start of the record.
    if (s.command() == kAnalog && s.bytes.size() >= kSegmentHead + kMaxAt + 2 &&
        wordAt(s.bytes, kSegmentHead + kMaxAt) == kMeasurementRequest) {
      // A place beyond the maxima that were read counts as being measured too, so it ends in a
      // refusal and not in a write of the request itself.
      const uint16_t own = s.index() < profile.analogMaxima.size() ? profile.analogMaxima[s.index()]
                                                                   : kMeasurementRequest;
      if (own == kMeasurementRequest) {
        return refuse({.kind = Why::keyMeasured, .command = kAnalog, .record = s.index()},
                      RestoreRefusal::keyboardUnread);
      }
      out.writes.push_back(withWord(s, kMaxAt, own));
      continue;
    }
    out.writes.push_back(s);
  }
  return out;
}

namespace {

// Whether the keyboard took a restored record: it echoed the whole record (an echo cut short is
// a refusal, as for every write of the model).
template <class R>
bool wholeEcho(const std::shared_ptr<R>& echo, R& sent) {
  return echo && echoIsWhole(*echo, recordReach(sent));
}

// Lets the last share of a file go on a pool thread: a file of millions of records takes a
// while to free.
void releaseOffThread(std::shared_ptr<const VeyraBak> file) {
  if (!file) return;
  offThread([file = std::move(file)]() mutable { file.reset(); }).then([](const Future<void>&) {});
}

}  // namespace

// The inverse of fromBytes(). At most kBackupHeaderSize - 1 header bytes are copied, so the field
// ends in at least one zero, without which fromBytes() rejects the file. Of the product id only
// the low byte fits: 0x1234 is written as 34.
std::vector<uint8_t> VeyraBak::bytes() const {
  std::vector<uint8_t> out(kBackupHeaderSize + 1, 0);
  std::copy_n(header.begin(), std::min(header.size(), kBackupHeaderSize - 1), out.begin());
  out[kBackupHeaderSize] = static_cast<uint8_t>(pid);
  for (const auto& s : segments) out.insert(out.end(), s.bytes.begin(), s.bytes.end());
  return out;
}

Future<std::optional<VeyraBak>> VeyraBak::fromDevice(client::VeyraDevice handle,
                                                     std::vector<uint8_t> commands) {
  return fromDevice(std::move(handle), std::move(commands), {});
}

Future<std::optional<VeyraBak>> VeyraBak::fromDevice(client::VeyraDevice handle,
                                                     std::vector<uint8_t> commands,
                                                     std::map<int64_t, uint16_t> maxima) {
  auto collecting = collect(std::move(handle), std::move(commands), std::move(maxima));
  co_return (co_await collecting).backup;
}

// Reads each list that is both asked for and in the keyboard's API list, and numbers the records
// by their place. The result holds no backup when the device information or the LED effect cannot
// be read, or when a key is being measured and `maxima` has no value for it; in that last case it
// names the key. The arguments are taken by value because the coroutine still uses them after its
// first suspension.
Future<BackupCollected> VeyraBak::collect(client::VeyraDevice handle, std::vector<uint8_t> commands,
                                          std::map<int64_t, uint16_t> maxima) {
  auto queue = DeviceWriteQueue::of(handle.id());
  auto info = co_await handle.getDeviceInfo();
  if (!info) co_return BackupCollected{};
  const auto apis = info->apiList();
  if (!apis) co_return BackupCollected{};
  auto chosen = [&](uint8_t c) {
    return std::find(apis->begin(), apis->end(), c) != apis->end() &&
           std::find(commands.begin(), commands.end(), c) != commands.end();
  };
  VeyraBak bak;
  bak.pid = handle.pid();
  if (chosen(kKeyInfo)) {
    client::printLine("get api 0x10");
    // The read starts only after the write queue reports this command drained, so it does not
    // overlap writes queued under it.
    co_await queue->drained(kKeyInfo);
    const auto records = co_await handle.getKeyInfos();
    for (size_t i = 0; i < records.size(); ++i) {
      bak.segments.emplace_back(kKeyInfo, records[i]->bytes()->intoVec(), static_cast<uint8_t>(i));
    }
  }
  if (chosen(kAnalog)) {
    client::printLine("get api 0x1C");
    co_await queue->drained(kAnalog);
    const auto records = ownLength(co_await handle.getAnalogKeyInfos2());
    for (size_t i = 0; i < records.size(); ++i) {
      auto data = records[i]->bytes()->intoVec();
      if (data.size() >= kMaxAt + 2 && wordAt(data, kMaxAt) == kMeasurementRequest) {
        // A key being measured: the backup holds its measured maximum, never the request.
        const auto known = maxima.find(static_cast<int64_t>(i));
        if (known == maxima.end()) {
          client::printLine("Key " + std::to_string(i) +
                            " is being measured and its maximum is not known: no backup");
          co_return BackupCollected{std::nullopt, static_cast<int64_t>(i)};
        }
        // With a known maximum of 700, 0x2BC, the bytes BC 02 replace the request, in the order
        // that wordAt() reads.
        data[kMaxAt] = static_cast<uint8_t>(known->second & 0xFF);
        data[kMaxAt + 1] = static_cast<uint8_t>(known->second >> 8);
      }
      bak.segments.emplace_back(kAnalog, data, static_cast<uint8_t>(i));
    }
  }
  if (chosen(kAdvanced)) {
    client::printLine("get api 0x1D");
    co_await queue->drained(kAdvanced);
    const auto records = ownLength(co_await handle.getAdvancedKeys());
    for (size_t i = 0; i < records.size(); ++i) {
      bak.segments.emplace_back(kAdvanced, records[i]->bytes()->intoVec(),
                                static_cast<uint8_t>(i));
    }
  }
  if (chosen(kLed)) {
    client::printLine("get api 0x26");
    co_await queue->drained(kLed);
    const auto effect = ownLength(co_await handle.getLedEffect());
    if (!effect) co_return BackupCollected{};
    // There is a single effect, so its segment has index 0, and restore() writes it without an
    // index.
    bak.segments.emplace_back(kLed, effect->bytes()->intoVec(), uint8_t{0});
  }
  co_return BackupCollected{std::move(bak), std::nullopt};
}

// Copies the whole backup so that this object stays usable; the overload for temporaries moves it
// instead. Either way restore() shares ownership of an object that lives on across its
// suspensions.
Future<RestoreResult> VeyraBak::writeToRawDevice(client::VeyraDevice handle) const& {
  return restore(handle, std::make_shared<const VeyraBak>(*this));
}

Future<RestoreResult> VeyraBak::writeToRawDevice(client::VeyraDevice handle) && {
  return restore(handle, std::make_shared<const VeyraBak>(std::move(*this)));
}

Future<std::optional<VeyraBak>> VeyraBak::fromDevice(const VeyraDevice& model,
                                                     std::vector<uint8_t> commands) {
  // Passing the model's known maxima lets a backup go through while keys are being measured, as
  // long as their values are among them.
  return fromDevice(model.handle(), std::move(commands), model.knownMaxima());
}

Future<BackupCollected> VeyraBak::collect(const VeyraDevice& model, std::vector<uint8_t> commands) {
  return collect(model.handle(), std::move(commands), model.knownMaxima());
}

Future<RestoreResult> VeyraBak::writeTo(const VeyraDevice& model) && {
  return restore(model.handle(), std::make_shared<const VeyraBak>(std::move(*this)));
}

Future<RestoreResult> VeyraBak::restore(const VeyraDevice& model,
                                        std::shared_ptr<const VeyraBak> file) {
  return restore(model.handle(), std::move(file));
}

// Works in three stages: read the keyboard's profile, check the file, write. Records go out in
// file order, and each is awaited before the next. saveAll() follows only when no write failed.
// The result tells the outcomes apart: `refused` with its reason, the counts `written` and
// `failed`, and `saved`.
Future<RestoreResult> VeyraBak::restore(client::VeyraDevice handle,
                                        std::shared_ptr<const VeyraBak> file) {
  RestoreResult result;
  auto refuse = [&result](Reason reason, RestoreRefusal refusal = RestoreRefusal::notFitting) {
    result.refused = true;
    result.refusal = refusal;
    result.reason = reason;
    result.message = describe(reason);
    client::printLine("Backup refused: " + result.message);
    return result;
  };
  if (!file) co_return refuse({Why::noRecords});
  // The file keeps one byte of the product id, so a keyboard with 0x0151 matches a file with 0x51.
  // Models that share the byte are told apart later, by their key records.
  if ((handle.pid() & 0xFF) != (file->pid & 0xFF)) {
    releaseOffThread(std::move(file));
    co_return refuse({Why::otherProduct});
  }
  // The keyboard's profile, from its own records.
  auto infoRead = handle.getDeviceInfo();
  const auto info = co_await infoRead;
  const auto apis = info ? info->apiList() : std::nullopt;
  if (!apis) {
    releaseOffThread(std::move(file));
    co_return refuse({Why::deviceInfoUnread}, RestoreRefusal::keyboardUnread);
  }
  auto has = [&apis](uint8_t c) { return std::find(apis->begin(), apis->end(), c) != apis->end(); };
  KeyboardProfile profile;
  // The lengths of a list as the keyboard gave it. A list that came back empty is unread, and so
  // is one whose records came back cut: shorter than `shortest`, or than the others of the list
  // (one layout serves every record of a list).
  const auto keep = [&profile](uint8_t command, const auto& records, size_t shortest) {
    if (records.empty()) {
      profile.unread.emplace(command, Reason{.kind = Why::listUnread, .command = command});
      return;
    }
    std::vector<size_t> lengths;
    for (const auto& r : records) lengths.push_back(recordReach(*r));
    const size_t longest = *std::max_element(lengths.begin(), lengths.end());
    for (size_t i = 0; i < lengths.size(); ++i) {
      if (lengths[i] < shortest || lengths[i] < longest) {
        profile.unread.emplace(
            command, Reason{.kind = Why::listCutShort, .command = command, .record = i, .bytes = lengths[i]});
        return;
      }
    }
    profile.lengths[command] = std::move(lengths);
  };
  auto queue = DeviceWriteQueue::of(handle.id());
  std::optional<size_t> keyCount, analogCount;
  if (has(kKeyInfo)) {
    co_await queue->drained(kKeyInfo);
    const auto records = co_await handle.getKeyInfos();
    keep(kKeyInfo, records, record_layouts::kShortestKeyInfo);
    keyCount = records.size();
    // A record whose validity byte is missing or not 1 counts as a place without a key, where no
    // key record gets written.
    for (const auto& r : records) profile.keyPlaces.push_back(r->valid() == std::optional<uint8_t>(1));
  }
  if (has(kAnalog)) {
    co_await queue->drained(kAnalog);
    const auto records = ownLength(co_await handle.getAnalogKeyInfos2());
    keep(kAnalog, records, record_layouts::kAnalogKeyInfo2);
    analogCount = records.size();
    // An unreadable maximum is treated as a measurement request, so a file record that needs this
    // value is refused and not filled with a made-up number.
    for (const auto& r : records) profile.analogMaxima.push_back(r->maxValue().value_or(kMeasurementRequest));
  }
  // Every key has its analog record: a list shorter than the other stopped part way.
  if (keyCount && analogCount && *keyCount != 0 && *analogCount != 0 && *keyCount != *analogCount) {
    const bool keysShort = *keyCount < *analogCount;
    const uint8_t command = keysShort ? kKeyInfo : kAnalog;
    // emplace() keeps a reason already stored, so a list that keep() found cut short is still
    // reported that way. checkBackup() looks at `unread` first, so lengths already filed for this
    // list do not let it through.
    profile.unread.emplace(command, Reason{.kind = Why::listStopped,
                                           .command = command,
                                           .count = keysShort ? *keyCount : *analogCount,
                                           .expected = keysShort ? *analogCount : *keyCount});
  }
  if (has(kAdvanced)) {
    co_await queue->drained(kAdvanced);
    const auto records = ownLength(co_await handle.getAdvancedKeys());
    keep(kAdvanced, records, record_layouts::kAdvancedKeyBinding);
  }
  if (has(kLed)) {
    co_await queue->drained(kLed);
    const auto effect = ownLength(co_await handle.getLedEffect());
    if (!effect) {
      releaseOffThread(std::move(file));
      co_return refuse({.kind = Why::listUnread, .command = kLed}, RestoreRefusal::keyboardUnread);
    }
    std::vector<std::shared_ptr<client::LedEffect>> effects{effect};
    keep(kLed, effects, record_layouts::kLedEffect);
  }

  // The file is checked and let go off the event loop: only the records to write come back.
  auto checking = offThread([file = std::move(file), profile]() mutable {
    auto checked = checkBackup(file->segments, profile);
    file.reset();
    return checked;
  });
  const CheckedBackup checked = co_await checking;
  if (checked.reason.kind != Why::none) co_return refuse(checked.reason, checked.refusal);
  result.skipped = checked.skipped;
  result.kept = checked.kept;
  if (result.kept != 0) {
    client::printLine("Backup restore: " + std::to_string(result.kept) +
                      " key records kept where the keyboard has no key");
  }

  for (const auto& s : checked.writes) {
    auto bytes = client::RwBytes::create(s.data());
    const uint8_t index = s.index();
    bool took = false;
    // Caught per record: an exception while building or writing it costs this record only, and the
    // rest are still tried.
    try {
      switch (s.command()) {
        case kKeyInfo: {
          auto record = client::KeyInfo::create(*bytes);
          // The lambda holds `handle`, `index` and `record` by value, so they live as long as the
          // queue keeps it. `record` is shared because it is needed again for the comparison with
          // the echo.
          auto written = queue->run<std::shared_ptr<client::KeyInfo>>(
              kKeyInfo, [handle, index, record] { return handle.setKeyInfo(index, *record); });
          took = wholeEcho(co_await written, *record);
          break;
        }
        case kAnalog: {
          auto record = client::AnalogKeyInfo2::create(*bytes);
          auto written = queue->run<std::shared_ptr<client::AnalogKeyInfo2>>(
              kAnalog, [handle, index, record] { return handle.setAnalogKeyInfo2(index, *record); });
          took = wholeEcho(co_await written, *record);
          break;
        }
        case kAdvanced: {
          auto record = client::AdvancedKeyBinding::create(*bytes);
          auto written = queue->run<std::shared_ptr<client::AdvancedKeyBinding>>(
              kAdvanced, [handle, index, record] { return handle.setAdvancedKey(index, *record); });
          took = wholeEcho(co_await written, *record);
          break;
        }
        // checkBackup() passes only the four restorable commands, so what is left here is the LED
        // effect.
        default: {
          auto record = client::LedEffect::create(*bytes);
          auto written = queue->run<std::shared_ptr<client::LedEffect>>(
              kLed, [handle, record] { return handle.setLedEffect(*record); });
          took = wholeEcho(co_await written, *record);
          break;
        }
      }
    } catch (const std::exception& e) {
      client::printLine(std::string("Backup write failed: ") + e.what());
      took = false;
    }
    if (took) {
      ++result.written;
    } else {
      ++result.failed;
    }
  }
  // A partly written profile is not saved: the function returns ahead of saveAll(). With 2 failed
  // and 198 written, the message says that 2 of 200 records were not written.
  if (result.failed != 0) {
    result.reason = {.kind = Why::notWritten, .count = result.failed, .expected = result.failed + result.written};
    result.message = describe(result.reason);
    client::printLine("Backup restore: " + result.message);
    co_return result;
  }
  auto saved = queue->run<bool>(command::kSaveAll, [handle] { return handle.saveAll(); });
  result.saved = co_await saved;
  if (!result.saved) {
    result.reason = {Why::notSaved};
    result.message = describe(result.reason);
  }
  co_return result;
}

// Asks for a path, turns down one that notAWritableFile() objects to, then writes through
// QSaveFile, which puts the data in a temporary file and replaces the target on commit(). A return
// without commit() therefore leaves a file that was already there as it was. When the dialog
// yields no path the result is `cancelled`, which callers can tell from `failed`.
Future<FileSaved> FileSave::save(SaveDialog& dialog, std::string suggestedName,
                                 std::vector<uint8_t> bytes) {
  const auto path = co_await dialog.pickSavePath("Save File:", suggestedName);
  if (!path) co_return FileSaved{FileSaved::Kind::cancelled, {}};
  if (auto special = notAWritableFile(*path)) {
    client::printLine("Can't write file: " + *special);
    co_return FileSaved{FileSaved::Kind::failed, std::move(*special)};
  }
  client::printLine("File saved: " + *path);
  QSaveFile file(QString::fromStdString(*path));
  const auto failed = [&file] {
    const std::string why = file.errorString().toStdString();
    client::printLine("Can't write file: " + why);
    return FileSaved{FileSaved::Kind::failed, why};
  };
  if (!file.open(QIODevice::WriteOnly)) co_return failed();
  const auto size = static_cast<qint64>(bytes.size());
  // A short write counts as a failure, and commit() is reached only after a full one, so a
  // truncated file does not replace the target.
  if (file.write(reinterpret_cast<const char*>(bytes.data()), size) != size || !file.commit()) {
    co_return failed();
  }
  co_return FileSaved{FileSaved::Kind::saved, {}};
}

}  // namespace quillon::model
