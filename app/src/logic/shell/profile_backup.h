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

// What a picked file holds: its bytes, or why they could not be read.
struct FileContents {
  std::optional<std::vector<uint8_t>> bytes;
  std::string failure;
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

enum class BackupSave { saved, nothingToSave, notSaved, cancelled, profileUnknown };
// Collects the backup and saves it through the dialog. nothingToSave: the keyboard could not
// give one (no device information); notSaved: the file could not be written; cancelled: the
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
  // Why the picked file could not be read (fileNotRead).
  std::string failure;
};
// Picks a file and writes it to the keyboard's active profile.
client::Future<BackupRestore> restoreProfileBackup(std::shared_ptr<model::VeyraDevice> device,
                                                   OpenFileDialog& dialog);

// What the window tells the user of a backup or restore that did not go through: a title and
// a text of the texts' table, and the failure's own text (empty when the text says it all).
// None when there is nothing to tell (done, or cancelled).
struct BackupNotice {
  l10n::TextKey title;
  l10n::TextKey text;
  std::string detail;
  bool operator==(const BackupNotice&) const = default;
};
std::optional<BackupNotice> noticeOf(BackupSave saved);
std::optional<BackupNotice> noticeOf(const BackupRestore& restore);
// What the window tells of a profile switch that did not go through: the switch was not taken
// and the keyboard stays on (or went to) the profile `profile` (0-based) that it names now
// (profileSwitchFailed), or its profile is not known (profileUnknown, no profile). None when the
// keyboard took the switch.
struct ProfileSwitchNotice {
  l10n::TextKey text;
  std::optional<int64_t> profile;
  bool operator==(const ProfileSwitchNotice&) const = default;
};
std::optional<ProfileSwitchNotice> noticeOf(const model::ProfileSwitchAnswer& answer);

// A failure text of the model as a sentence of its own: its first letter upper case, a full
// stop at its end.
std::string asSentence(std::string text);

}  // namespace quillon::shell
