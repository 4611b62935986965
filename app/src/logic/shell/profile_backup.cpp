/*
 * Saves the active profile to a file and restores one, and turns each outcome into what the user
 * is told. Save goes from the doubt check to collecting the records and then to the dialog;
 * restore goes from the same check to the picker, then to reading, parsing and writing. A step
 * runs only when the one before it succeeded, and an early end is an outcome value. The noticeOf
 * functions map an outcome to a title and text, linesOf supplies the detail, and noticeMessage
 * joins them. No mutable state is shared: what passes between the steps is in the values returned.
 */
#include "logic/shell/profile_backup.h"

#include <QString>

#include <utility>

#include "bridge/diagnostics.h"
#include "device/off_thread.h"
#include "device/plain_file.h"

namespace quillon::shell {

using client::Future;

const std::vector<uint8_t>& backupCommands() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. A command added here needs a case in partOf too, or the notice of a failed restore
  // leaves out the part's line.
  static const std::vector<uint8_t> commands = {0x10, 0x1C, 0x1D, 0x26};
  return commands;
}

FileDialogRequest saveDialogRequest(const std::string& title, const std::string& suggestedName) {
  FileDialogRequest r{title, {}, suggestedName};
  const auto dot = suggestedName.find_last_of('.');
  const auto slash = suggestedName.find_last_of('/');
  // Only a real extension becomes the filter: "Profile 2.bak" gives "*.bak", while ".bak", "name."
  // and "dir/.bak" give none. Neither does a dot that belongs to a folder, as in "a.b/name".
  if (dot != std::string::npos && dot > 0 && dot + 1 < suggestedName.size() &&
      (slash == std::string::npos || dot > slash + 1)) {
    r.filter = "*" + suggestedName.substr(dot);
  }
  return r;
}

FileDialogRequest openDialogRequest(const std::string& extension) {
  // An empty extension gives an empty filter rather than a bare "*.".
  return FileDialogRequest{{}, extension.empty() ? std::string() : "*." + extension, {}};
}

std::string backupFileName(const std::string& profileText, int64_t shownNumber) {
  return profileText + " " + std::to_string(shownNumber) + ".bak";
}

// The shared pointer and the text live in the coroutine's frame, so the device stays alive while
// the save is suspended. The dialog is a reference: the caller must keep it until the future has
// its result.
Future<BackupSave> saveProfileBackup(std::shared_ptr<model::VeyraDevice> device,
                                     model::SaveDialog& dialog, std::string profileText,
                                     int64_t shownNumber) {
  if (device->profileInDoubt()) {
    client::printLine(std::string(model::VeyraDevice::kProfileUnknown) + ": no backup");
    co_return BackupSave::profileUnknown;
  }
  client::printLine("save");
  auto collected = co_await model::VeyraBak::collect(*device, backupCommands());
  auto& backup = collected.backup;
  if (!backup) {
    client::printLine("Can't make a backup of the keyboard");
    // measuredKey separates the two causes of a missing backup, so the user hears of the key being
    // measured rather than of a general failure.
    co_return collected.measuredKey ? BackupSave::keyMeasured : BackupSave::nothingToSave;
  }
  const auto saved = co_await model::FileSave::save(
      dialog, backupFileName(profileText, shownNumber), backup->bytes());
  switch (saved.kind) {
    case model::FileSaved::Kind::saved:
      co_return BackupSave::saved;
    case model::FileSaved::Kind::cancelled:
      co_return BackupSave::cancelled;
    case model::FileSaved::Kind::failed:
      // Leaves the switch for the return below, which also gives the coroutine a result should the
      // kind hold none of the listed values.
      break;
  }
  co_return BackupSave::notSaved;
}

Future<FileContents> readBackupFile(std::string path) {
  // The lambda owns the path, so nothing refers to the caller's string while the read runs on the
  // other thread.
  return model::offThread([path = std::move(path)] {
    FileContents out;
    auto read = model::readPlainFile(path, kMaxBackupBytes);
    // Tested first, so a file over the limit gets its own wording and reason whatever else the
    // read reports.
    if (read.tooLarge) {
      out.failure = "the file is larger than a backup can be";
      out.why = model::PlainFileRead::Failure::tooLarge;
    } else if (!read.bytes) {
      out.failure = std::move(read.failure);
      out.why = read.why;
    } else {
      out.bytes = std::move(read.bytes);
    }
    return out;
  });
}

Future<BackupRestore> restoreProfileBackup(std::shared_ptr<model::VeyraDevice> device,
                                           OpenFileDialog& dialog) {
  // The early exits set kind and leave result at its default, so a reader of this record must look
  // at kind before result, as noticeOf does.
  BackupRestore out;
  if (device->profileInDoubt()) {
    client::printLine(std::string(model::VeyraDevice::kProfileUnknown) + ": nothing restored");
    out.kind = BackupRestore::Kind::profileUnknown;
    co_return out;
  }
  const auto path = co_await dialog.pickOpenPath("bak");
  if (!path) {
    client::printLine("Can't read file or canceled");
    out.kind = BackupRestore::Kind::cancelled;
    co_return out;
  }
  auto read = readBackupFile(*path);
  auto file = co_await read;
  if (!file.bytes) {
    client::printLine("Can't read file: " + file.failure);
    out.kind = BackupRestore::Kind::fileNotRead;
    out.failure = std::move(file.failure);
    out.fileFailure = file.why;
    co_return out;
  }
  auto contents = std::move(file.bytes);
  // Read and checked off the event loop: a file of millions of tiny records takes a while.
  std::shared_ptr<const model::VeyraBak> backup;
  {
    auto parsed = model::VeyraBak::parseShared(std::move(*contents));
    // Emptied before the wait, so this frame holds nothing of the file's bytes itself while the
    // parse runs.
    contents.reset();
    backup = co_await parsed;
  }
  if (!backup) {
    client::printLine("Can't read file");
    out.kind = BackupRestore::Kind::unreadable;
    co_return out;
  }
  auto restored = model::VeyraBak::restore(*device, std::move(backup));
  out.result = co_await restored;
  if (out.result.refused) {
    client::printLine("Backup refused: " + out.result.message);
    out.kind = BackupRestore::Kind::refused;
  } else {
    // Also covers a restore in which some records failed: noticeOf weighs result.failed and
    // result.saved to tell the two apart.
    out.kind = BackupRestore::Kind::restored;
  }
  co_return out;
}

namespace {

using l10n::TextKey;

// Names the part of the profile a command carries, so 0x1D gives backupPartAdvanced. An unlisted
// command gives none, and linesOf then writes no part line.
std::optional<TextKey> partOf(uint8_t command) {
  switch (command) {
    case 0x10: return TextKey::backupPartKeys;
    case 0x1C: return TextKey::backupPartAnalog;
    case 0x1D: return TextKey::backupPartAdvanced;
    case 0x26: return TextKey::backupPartLighting;
    default: return std::nullopt;
  }
}

NoticeLine line(TextKey text) { return NoticeLine{text, {}, std::nullopt}; }
// The count becomes decimal text here, so a value of 10 is held as "10" and noticeMessage treats
// numbers and words alike.
NoticeLine line(TextKey caption, size_t value) { return NoticeLine{caption, std::to_string(value), std::nullopt}; }

}  // namespace

// Which number a field of the reason holds depends on its kind, so each case picks its own
// captions. For listCutShort r.bytes is shown as the keyboard's byte count; for recordLength it is
// the record's, and r.expected is the keyboard's. Check the kind before reusing a caption for a
// new case.
std::vector<NoticeLine> linesOf(const model::RestoreReason& r) {
  using Why = model::RestoreReason::Kind;
  std::vector<NoticeLine> out;
  // Lets each case decide where the part's line goes among the others; it adds nothing for a
  // command partOf does not know.
  const auto part = [&out, &r] {
    if (const auto name = partOf(r.command)) out.push_back(NoticeLine{TextKey::backupPart, {}, name});
  };
  switch (r.kind) {
    case Why::none: break;
    case Why::noRecords: out.push_back(line(TextKey::backupNoRecords)); break;
    case Why::otherProduct: out.push_back(line(TextKey::backupOtherModel)); break;
    case Why::deviceInfoUnread: out.push_back(line(TextKey::backupDeviceInfoUnread)); break;
    case Why::listUnread:
      out.push_back(line(TextKey::backupListUnread));
      part();
      break;
    case Why::listCutShort:
      out.push_back(line(TextKey::backupListCutShort));
      part();
      out.push_back(line(TextKey::backupRecordNumber, r.record));
      out.push_back(line(TextKey::backupKeyboardBytes, r.bytes));
      break;
    case Why::listStopped:
      out.push_back(line(TextKey::backupListStopped));
      part();
      out.push_back(line(TextKey::backupReadRecords, r.count));
      out.push_back(line(TextKey::backupKeyboardKeys, r.expected));
      break;
    case Why::commandNotOnKeyboard:
      out.push_back(line(TextKey::backupPartMissing));
      part();
      break;
    // Both kinds carry the same numbers and differ only in their first line. With a count of 60
    // and 80 expected, the last two lines show 60 for the backup and 80 for the keyboard.
    case Why::otherModelKeyCount:
    case Why::incomplete:
      out.push_back(line(r.kind == Why::incomplete ? TextKey::backupIncompleteFile : TextKey::backupOtherModel));
      part();
      out.push_back(line(TextKey::backupHeldRecords, r.count));
      out.push_back(line(TextKey::backupKeyboardRecords, r.expected));
      break;
    case Why::recordOutOfOrder:
      out.push_back(line(TextKey::backupRecordOutOfOrder));
      part();
      out.push_back(line(TextKey::backupRecordNumber, r.record));
      break;
    case Why::otherModelRecordLength:
    case Why::recordLength:
      out.push_back(line(r.kind == Why::recordLength ? TextKey::backupRecordLength : TextKey::backupOtherModel));
      part();
      out.push_back(line(TextKey::backupRecordNumber, r.record));
      out.push_back(line(TextKey::backupRecordBytes, r.bytes));
      out.push_back(line(TextKey::backupKeyboardBytes, r.expected));
      break;
    // Starts with the part and names no cause, since noticeOf has backupNoKey as the message text
    // for that refusal.
    case Why::noKey:
      part();
      out.push_back(line(TextKey::backupRecordNumber, r.record));
      break;
    case Why::keyMeasured:
      out.push_back(line(TextKey::backupKeyMeasured));
      // Here r.record goes under the measured key's caption, not under the record number's.
      out.push_back(line(TextKey::backupMeasuredKey, r.record));
      break;
    case Why::notWritten:
      out.push_back(line(TextKey::backupUnwritten, r.count));
      out.push_back(line(TextKey::backupToWrite, r.expected));
      break;
    case Why::notSaved: out.push_back(line(TextKey::backupNotSavedReason)); break;
  }
  return out;
}

std::vector<NoticeLine> linesOf(model::PlainFileRead::Failure failure) {
  using Failure = model::PlainFileRead::Failure;
  switch (failure) {
    case Failure::notFound: return {line(TextKey::backupFileMissing)};
    case Failure::noAccess: return {line(TextKey::backupFileNoAccess)};
    case Failure::notAFile: return {line(TextKey::backupFileNotAFile)};
    case Failure::noData: return {line(TextKey::backupFileNoData)};
    case Failure::tooLarge: return {line(TextKey::backupFileTooLarge)};
    // Listed without lines of their own rather than caught by a default label, so a compiler that
    // warns of unhandled enum values still reports a new failure kind.
    case Failure::none:
    case Failure::other: break;
  }
  return {};
}

QString noticeMessage(const BackupNotice& notice, const l10n::AppLocalizations& texts) {
  QString message = texts.text(notice.text);
  for (size_t i = 0; i < notice.detail.size(); ++i) {
    const NoticeLine& l = notice.detail[i];
    message += i == 0 ? QStringLiteral("\n\n") : QStringLiteral("\n");
    const QString text = texts.text(l.text);
    message += text;
    // valueText wins when both are set. It is looked up in the same texts as the caption, so the
    // two are in one language.
    const QString value = l.valueText ? texts.text(*l.valueText) : QString::fromStdString(l.value);
    // A line without a value ends with its text, which leaves no trailing blank.
    if (value.isEmpty()) continue;
    // 0xFF1A is the full-width colon, whose glyph brings its own spacing. "Records:" and "10" give
    // "Records: 10", while a caption that ends in the full-width form is joined directly.
    if (!text.endsWith(QChar(0xFF1A))) message += QLatin1Char(' ');
    message += value;
  }
  return message;
}

std::optional<BackupNotice> noticeOf(BackupSave saved) {
  switch (saved) {
    case BackupSave::nothingToSave:
      return BackupNotice{TextKey::save, TextKey::backupNotMade, {}};
    case BackupSave::notSaved:
      return BackupNotice{TextKey::save, TextKey::backupNotWritten, {}};
    case BackupSave::profileUnknown:
      return BackupNotice{TextKey::save, TextKey::profileUnknown, {}};
    case BackupSave::keyMeasured:
      return BackupNotice{TextKey::save, TextKey::backupNotMadeMeasuring, {}};
    // A cancelled dialog was the user's own choice, so it is as silent as success.
    case BackupSave::saved:
    case BackupSave::cancelled:
      break;
  }
  return std::nullopt;
}

std::optional<BackupNotice> noticeOf(const BackupRestore& restore) {
  using Kind = BackupRestore::Kind;
  switch (restore.kind) {
    case Kind::cancelled:
      return std::nullopt;
    case Kind::profileUnknown:
      return BackupNotice{TextKey::openFile, TextKey::profileUnknown, {}};
    case Kind::fileNotRead:
      return BackupNotice{TextKey::openFile, TextKey::backupUnreadable, linesOf(restore.fileFailure)};
    case Kind::unreadable:
      return BackupNotice{TextKey::openFile, TextKey::backupBroken, {}};
    // The refusal picks the text and the reason fills the detail. notFitting keeps the general
    // text set before the inner switch.
    case Kind::refused: {
      TextKey text = TextKey::backupRefused;
      switch (restore.result.refusal) {
        case model::RestoreRefusal::notFitting: break;
        case model::RestoreRefusal::noKey: text = TextKey::backupNoKey; break;
        case model::RestoreRefusal::keyboardUnread: text = TextKey::backupKeyboardUnread; break;
      }
      return BackupNotice{TextKey::openFile, text, linesOf(restore.result.reason)};
    }
    case Kind::restored: {
      const model::RestoreResult& r = restore.result;
      // Places where this keyboard has no key kept its own records: the user hears how many.
      std::vector<NoticeLine> kept;
      if (r.kept != 0) kept.push_back(line(TextKey::backupKeptPlaces, r.kept));
      // Success takes both: no failed record and the keyboard having saved. With failed at 0 but
      // saved false, the notice is still backupIncomplete. Kept places alone turn a silent success
      // into a notice.
      if (r.failed == 0 && r.saved) {
        if (kept.empty()) return std::nullopt;
        return BackupNotice{TextKey::openFile, TextKey::backupKeptNoKey, std::move(kept)};
      }
      // What went wrong comes first and the kept count last, so three kept places add one closing
      // line with "3".
      auto detail = linesOf(r.reason);
      detail.insert(detail.end(), kept.begin(), kept.end());
      return BackupNotice{TextKey::openFile, TextKey::backupIncomplete, std::move(detail)};
    }
  }
  return std::nullopt;
}

std::optional<ProfileSwitchNotice> noticeOf(const model::ProfileSwitchAnswer& answer) {
  // A switch whose answer was lost or late but that the keyboard carried out went through.
  if (answer.carriedOut()) return std::nullopt;
  // Reached only for a switch that was not carried out, so a missing profile is never reported
  // when the switch went through.
  if (!answer.profile) return ProfileSwitchNotice{l10n::TextKey::profileUnknown, std::nullopt};
  return ProfileSwitchNotice{l10n::TextKey::profileSwitchFailed, answer.profile};
}

}  // namespace quillon::shell
