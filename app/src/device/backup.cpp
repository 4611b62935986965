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

namespace quillon::model {

using client::Future;

namespace {
constexpr uint8_t kKeyInfo = 0x10;
constexpr uint8_t kAnalog = 0x1C;
constexpr uint8_t kAdvanced = 0x1D;
constexpr uint8_t kLed = 0x26;
constexpr size_t kSegmentHead = 6;
// Segments whose parse is printed; a larger file prints how many more it held.
constexpr size_t kPrintedSegments = 64;
constexpr uint8_t kRestored[] = {kKeyInfo, kAnalog, kAdvanced, kLed};

std::string hexCommand(uint8_t command) {
  static const char* digits = "0123456789ABCDEF";
  return std::string("0x") + digits[command >> 4] + digits[command & 0xF];
}

bool restorable(uint8_t command) {
  return command == kKeyInfo || command == kAnalog || command == kAdvanced || command == kLed;
}
}  // namespace

VeyraBakSegment::VeyraBakSegment(uint8_t command, const std::vector<uint8_t>& data,
                                 uint8_t index) {
  const auto n = static_cast<uint32_t>(data.size());
  bytes = {command, index, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
           static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)};
  bytes.insert(bytes.end(), data.begin(), data.end());
}

std::optional<VeyraBakSegment> VeyraBakSegment::fromBytes(const uint8_t* bytes, size_t size) {
  if (size < kSegmentHead) return std::nullopt;
  const uint64_t n = uint64_t{bytes[2]} | uint64_t{bytes[3]} << 8 | uint64_t{bytes[4]} << 16 |
                     uint64_t{bytes[5]} << 24;
  if (uint64_t{size} < n + kSegmentHead) return std::nullopt;
  VeyraBakSegment segment;
  segment.bytes.assign(bytes, bytes + kSegmentHead + static_cast<size_t>(n));
  return segment;
}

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
    offset += segment->bytes.size();
    bak.segments.push_back(std::move(*segment));
  }
  if (bak.segments.size() > kPrintedSegments) {
    client::printLine("... and " + std::to_string(bak.segments.size() - kPrintedSegments) +
                      " more segments");
  }
  return bak;
}

Future<std::shared_ptr<const VeyraBak>> VeyraBak::parseShared(std::vector<uint8_t> bytes) {
  return offThread([bytes = std::move(bytes)]() mutable -> std::shared_ptr<const VeyraBak> {
    const auto owned = std::move(bytes);  // released here, not on the event loop
    auto parsed = fromBytes(owned);
    if (!parsed) return nullptr;
    return std::make_shared<const VeyraBak>(std::move(*parsed));
  });
}

namespace {

// The record lengths of every command the keyboard has, by index.
using ProfileLengths = std::map<uint8_t, std::vector<size_t>>;
// The commands the keyboard lists whose records could not be read (the read gave none), with
// what they are called in a refusal ("key records").
using UnreadRecords = std::map<uint8_t, std::string>;

// A file checked against the keyboard's profile: why it does not fit (empty: it fits), else
// the records to write in file order and how many segments are skipped.
struct CheckedFile {
  std::string refusal;
  std::vector<VeyraBakSegment> writes;
  size_t skipped = 0;
};

CheckedFile checkFile(const std::vector<VeyraBakSegment>& segments, const ProfileLengths& lengths,
                      const UnreadRecords& unread) {
  CheckedFile out;
  auto refuse = [&out](std::string why) {
    out.refusal = std::move(why);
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
  if (held.empty()) return refuse("the backup holds no records");
  for (const auto& [command, list] : held) {
    // A keyboard whose records could not be read says nothing of the file: the read failed.
    if (const auto failed = unread.find(command); failed != unread.end()) {
      return refuse("the keyboard's " + failed->second + " cannot be read");
    }
    if (!lengths.contains(command)) {
      return refuse("the keyboard has no records of command " + hexCommand(command));
    }
  }
  // The key records tell the models apart where the product byte cannot (both models share
  // it): their number, then their lengths.
  for (const uint8_t command : kRestored) {
    const auto own = lengths.find(command);
    if (own == lengths.end()) continue;
    const auto& list = held[command];
    const size_t expected = own->second.size();
    // Key records that stop short where the file ends are a cut file; any other count is
    // another model's.
    const bool cutShort = list.size() < expected && !list.empty() && list.back() == &segments.back();
    if (command == kKeyInfo && !list.empty() && list.size() != expected && !cutShort) {
      return refuse("the backup was made on another keyboard model: it holds " +
                    std::to_string(list.size()) + " key records, this keyboard has " +
                    std::to_string(expected));
    }
    if (list.size() != expected) {
      return refuse("the backup is incomplete: it holds " + std::to_string(list.size()) +
                    " of the keyboard's " + std::to_string(expected) + " records of command " +
                    hexCommand(command));
    }
    for (size_t i = 0; i < expected; ++i) {
      const VeyraBakSegment& s = *list[i];
      if (s.index() != static_cast<uint8_t>(i)) {
        return refuse("record " + std::to_string(i) + " of command " + hexCommand(command) +
                      " is missing or out of order");
      }
      const size_t size = s.bytes.size() - kSegmentHead;
      if (size != own->second[i]) {
        return refuse(std::string(command == kKeyInfo ? "the backup was made on another "
                                                        "keyboard model: "
                                                      : "") +
                      "record " + std::to_string(i) + " of command " + hexCommand(command) +
                      " holds " + std::to_string(size) + " bytes, the keyboard's holds " +
                      std::to_string(own->second[i]));
      }
    }
  }
  // Every restorable record passed the check, so there are as many as the keyboard has.
  for (const auto& s : segments) {
    if (restorable(s.command())) out.writes.push_back(s);
  }
  return out;
}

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

std::vector<uint8_t> VeyraBak::bytes() const {
  std::vector<uint8_t> out(kBackupHeaderSize + 1, 0);
  std::copy_n(header.begin(), std::min(header.size(), kBackupHeaderSize - 1), out.begin());
  out[kBackupHeaderSize] = static_cast<uint8_t>(pid);
  for (const auto& s : segments) out.insert(out.end(), s.bytes.begin(), s.bytes.end());
  return out;
}

Future<std::optional<VeyraBak>> VeyraBak::fromDevice(client::VeyraDevice handle,
                                                     std::vector<uint8_t> commands) {
  auto queue = DeviceWriteQueue::of(handle.id());
  auto info = co_await handle.getDeviceInfo();
  if (!info) co_return std::nullopt;
  const auto apis = info->apiList();
  if (!apis) co_return std::nullopt;
  auto chosen = [&](uint8_t c) {
    return std::find(apis->begin(), apis->end(), c) != apis->end() &&
           std::find(commands.begin(), commands.end(), c) != commands.end();
  };
  VeyraBak bak;
  bak.pid = handle.pid();
  if (chosen(kKeyInfo)) {
    client::printLine("get api 0x10");
    co_await queue->drained(kKeyInfo);
    const auto records = co_await handle.getKeyInfos();
    for (size_t i = 0; i < records.size(); ++i) {
      bak.segments.emplace_back(kKeyInfo, records[i]->bytes()->intoVec(), static_cast<uint8_t>(i));
    }
  }
  if (chosen(kAnalog)) {
    client::printLine("get api 0x1C");
    co_await queue->drained(kAnalog);
    const auto records = co_await handle.getAnalogKeyInfos2();
    for (size_t i = 0; i < records.size(); ++i) {
      bak.segments.emplace_back(kAnalog, records[i]->bytes()->intoVec(), static_cast<uint8_t>(i));
    }
  }
  if (chosen(kAdvanced)) {
    client::printLine("get api 0x1D");
    co_await queue->drained(kAdvanced);
    const auto records = co_await handle.getAdvancedKeys();
    for (size_t i = 0; i < records.size(); ++i) {
      bak.segments.emplace_back(kAdvanced, records[i]->bytes()->intoVec(),
                                static_cast<uint8_t>(i));
    }
  }
  if (chosen(kLed)) {
    client::printLine("get api 0x26");
    co_await queue->drained(kLed);
    const auto effect = co_await handle.getLedEffect();
    if (!effect) co_return std::nullopt;
    bak.segments.emplace_back(kLed, effect->bytes()->intoVec(), uint8_t{0});
  }
  co_return bak;
}

Future<RestoreResult> VeyraBak::writeToRawDevice(client::VeyraDevice handle) const& {
  return restore(handle, std::make_shared<const VeyraBak>(*this));
}

Future<RestoreResult> VeyraBak::writeToRawDevice(client::VeyraDevice handle) && {
  return restore(handle, std::make_shared<const VeyraBak>(std::move(*this)));
}

Future<std::optional<VeyraBak>> VeyraBak::fromDevice(const VeyraDevice& model,
                                                     std::vector<uint8_t> commands) {
  return fromDevice(model.handle(), std::move(commands));
}

Future<RestoreResult> VeyraBak::writeTo(const VeyraDevice& model) && {
  return restore(model.handle(), std::make_shared<const VeyraBak>(std::move(*this)));
}

Future<RestoreResult> VeyraBak::restore(const VeyraDevice& model,
                                        std::shared_ptr<const VeyraBak> file) {
  return restore(model.handle(), std::move(file));
}

Future<RestoreResult> VeyraBak::restore(client::VeyraDevice handle,
                                        std::shared_ptr<const VeyraBak> file) {
  RestoreResult result;
  auto refuse = [&result](std::string why) {
    result.refused = true;
    result.message = std::move(why);
    client::printLine("Backup refused: " + result.message);
    return result;
  };
  if (!file) co_return refuse("the backup holds no records");
  if ((handle.pid() & 0xFF) != (file->pid & 0xFF)) {
    releaseOffThread(std::move(file));
    co_return refuse("the backup belongs to another keyboard model");
  }
  // The keyboard's profile: the record lengths of every command it has, by index.
  auto infoRead = handle.getDeviceInfo();
  const auto info = co_await infoRead;
  const auto apis = info ? info->apiList() : std::nullopt;
  if (!apis) {
    releaseOffThread(std::move(file));
    co_return refuse("the keyboard's device information cannot be read");
  }
  auto has = [&apis](uint8_t c) { return std::find(apis->begin(), apis->end(), c) != apis->end(); };
  ProfileLengths lengths;
  UnreadRecords unread;
  // The lengths of a list as the keyboard gave it; a list that came back empty is unread.
  const auto keep = [&lengths, &unread](uint8_t command, const auto& records, const char* what) {
    if (records.empty()) {
      unread.emplace(command, what);
      return;
    }
    auto& l = lengths[command];
    for (const auto& r : records) l.push_back(recordReach(*r));
  };
  auto queue = DeviceWriteQueue::of(handle.id());
  if (has(kKeyInfo)) {
    co_await queue->drained(kKeyInfo);
    const auto records = co_await handle.getKeyInfos();
    keep(kKeyInfo, records, "key records");
  }
  if (has(kAnalog)) {
    co_await queue->drained(kAnalog);
    const auto records = co_await handle.getAnalogKeyInfos2();
    keep(kAnalog, records, "analog key records");
  }
  if (has(kAdvanced)) {
    co_await queue->drained(kAdvanced);
    const auto records = co_await handle.getAdvancedKeys();
    keep(kAdvanced, records, "advanced keys");
  }
  if (has(kLed)) {
    co_await queue->drained(kLed);
    const auto effect = co_await handle.getLedEffect();
    if (!effect) {
      releaseOffThread(std::move(file));
      co_return refuse("the keyboard's LED effect cannot be read");
    }
    lengths[kLed].push_back(recordReach(*effect));
  }

  // The file is checked and let go off the event loop: only the records to write come back.
  auto checking = offThread([file = std::move(file), lengths, unread]() mutable {
    auto checked = checkFile(file->segments, lengths, unread);
    file.reset();
    return checked;
  });
  const CheckedFile checked = co_await checking;
  if (!checked.refusal.empty()) co_return refuse(checked.refusal);
  result.skipped = checked.skipped;

  for (const auto& s : checked.writes) {
    auto bytes = client::RwBytes::create(s.data());
    const uint8_t index = s.index();
    bool took = false;
    try {
      switch (s.command()) {
        case kKeyInfo: {
          auto record = client::KeyInfo::create(*bytes);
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
  if (result.failed != 0) {
    result.message = std::to_string(result.failed) + " of " +
                     std::to_string(result.failed + result.written) +
                     " records were not written";
    client::printLine("Backup restore: " + result.message);
    co_return result;
  }
  auto saved = queue->run<bool>(command::kSaveAll, [handle] { return handle.saveAll(); });
  result.saved = co_await saved;
  if (!result.saved) result.message = "the keyboard did not save the restored profile";
  co_return result;
}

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
  if (file.write(reinterpret_cast<const char*>(bytes.data()), size) != size || !file.commit()) {
    co_return failed();
  }
  co_return FileSaved{FileSaved::Kind::saved, {}};
}

}  // namespace quillon::model
