// The backup menu of both frames: save the keyboard's active profile to a backup file and
// restore one, through the device model's backup file (its checks refuse a file that does not
// fit the keyboard before anything is written).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/core_lib.h"
#include "device/backup.h"
#include "device/device.h"
#include "device/plain_file.h"
#include "logic/l10n/app_localizations.h"
#include "logic/l10n/texts_table.h"

namespace quillon::shell {

// The platform's file picker: the path of one file with the given extension ("bak"), or none
// when the user cancelled.
class OpenFileDialog {
 public:
  virtual ~OpenFileDialog() = default;
  virtual client::Future<std::optional<std::string>> pickOpenPath(const std::string& extension) = 0;
};

// A backup larger than this is not read.
inline constexpr size_t kMaxBackupBytes = 16 * 1024 * 1024;

// What a picked file holds: its bytes, or why they could not be read (failure in the console's
// words).
struct FileContents {
  std::optional<std::vector<uint8_t>> bytes;
  std::string failure;
  model::PlainFileRead::Failure why = model::PlainFileRead::Failure::none;
};
// Reads the file at `path` off the event loop; a file larger than kMaxBackupBytes is not read.
client::Future<FileContents> readBackupFile(std::string path);

// What a file dialog of the backups is opened with: its title, the file-type filter ("*.bak";
// empty: every file) and the file name it starts with (empty: none).
struct FileDialogRequest {
  std::string title;
  std::string filter;
  std::string defaultName;
  bool operator==(const FileDialogRequest&) const = default;
};
// The save dialog for a suggested name ("Profile 2.bak"): that name to start with, its
// extension as the filter.
FileDialogRequest saveDialogRequest(const std::string& title, const std::string& suggestedName);
// The open dialog for files with the given extension ("bak").
FileDialogRequest openDialogRequest(const std::string& extension);

// The commands a profile backup holds: key infos, analog key infos, advanced keys, LED effect.
const std::vector<uint8_t>& backupCommands();

// The suggested name: the `profile` text, a space, the profile's number as shown (index + 1)
// and ".bak" ("Profile 1.bak").
std::string backupFileName(const std::string& profileText, int64_t shownNumber);

enum class BackupSave { saved, nothingToSave, notSaved, cancelled, profileUnknown, keyMeasured };
// Collects the backup and saves it through the dialog. nothingToSave: the keyboard could not
// give one (no device information); keyMeasured: a key's maximum read 65535 (the keyboard is
// measuring it) and the one it had is not known; notSaved: the file could not be written; cancelled: the
// user picked no file; profileUnknown: the keyboard's profile is in doubt
// (VeyraDevice::profileInDoubt), so no file could name it; nothing is read or asked.
client::Future<BackupSave> saveProfileBackup(std::shared_ptr<model::VeyraDevice> device,
                                             model::SaveDialog& dialog, std::string profileText,
                                             int64_t shownNumber);

struct BackupRestore {
  enum class Kind {
    cancelled,   // "Can't read file or canceled"
    fileNotRead, // the picked file could not be read (failure says why)
    unreadable,  // "Can't read file": not a backup
    refused,     // the file does not fit the keyboard, or the keyboard's records could not be
                 // read (result.refusal says which); nothing was written
    restored,    // the records were written (see result for failures)
    profileUnknown,  // the keyboard's profile is in doubt: no file is asked for, nothing written
  };
  Kind kind = Kind::cancelled;
  model::RestoreResult result;
  // Why the picked file could not be read (fileNotRead), in the console's words and as a reason.
  std::string failure;
  model::PlainFileRead::Failure fileFailure = model::PlainFileRead::Failure::none;
};
// Picks a file and writes it to the keyboard's active profile.
client::Future<BackupRestore> restoreProfileBackup(std::shared_ptr<model::VeyraDevice> device,
                                                   OpenFileDialog& dialog);

// One line of a notice's detail: a text of the table, standing alone or, when it is a caption
// ("Records in the backup:"), completed with a value: a number ("10") or another text of the
// table (the part of the profile).
struct NoticeLine {
  l10n::TextKey text;
  std::string value;
  std::optional<l10n::TextKey> valueText;
  bool operator==(const NoticeLine&) const = default;
};

// What the window tells the user of a backup or restore that did not go through: a title and
// a text of the texts' table, and the lines that tell what went wrong (none when the text says
// it all). None when there is nothing to tell (done, or cancelled).
struct BackupNotice {
  l10n::TextKey title;
  l10n::TextKey text;
  std::vector<NoticeLine> detail;
  bool operator==(const BackupNotice&) const = default;
};
std::optional<BackupNotice> noticeOf(BackupSave saved);
std::optional<BackupNotice> noticeOf(const BackupRestore& restore);
// What the window tells of a profile switch that did not go through: the switch was not taken
// and the keyboard stays on (or went to) the profile `profile` (0-based) that it names now
// (profileSwitchFailed), or its profile is not known (profileUnknown, no profile). None when the
// keyboard is on the profile asked for (it took the switch, or its answer was lost or late but
// the keyboard carried it out).
struct ProfileSwitchNotice {
  l10n::TextKey text;
  std::optional<int64_t> profile;
  bool operator==(const ProfileSwitchNotice&) const = default;
};
std::optional<ProfileSwitchNotice> noticeOf(const model::ProfileSwitchAnswer& answer);

// The lines that tell a restore's reason, or why a picked file was not read (none for none, or
// for a failure the notice's text tells as well as can be: an error of the system's own).
std::vector<NoticeLine> linesOf(const model::RestoreReason& reason);
std::vector<NoticeLine> linesOf(model::PlainFileRead::Failure failure);
// The notice's message in the given texts: its text, then, after a blank line, its detail one
// line each, a caption and its value joined by a blank (none after a full-width colon).
QString noticeMessage(const BackupNotice& notice, const l10n::AppLocalizations& texts);

}  // namespace quillon::shell
