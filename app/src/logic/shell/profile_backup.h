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

namespace quillon::shell {

// The platform's file picker: the contents of one file with the given extension ("bak"), or
// none when the user cancelled or the file could not be read.
class OpenFileDialog {
 public:
  virtual ~OpenFileDialog() = default;
  virtual client::Future<std::optional<std::vector<uint8_t>>> pickFile(
      const std::string& extension) = 0;
};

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

enum class BackupSave { saved, nothingToSave, notSaved };
// Collects the backup and saves it through the dialog. nothingToSave: the keyboard could not
// give one (no device information); notSaved: cancelled or the file could not be written.
client::Future<BackupSave> saveProfileBackup(std::shared_ptr<model::VeyraDevice> device,
                                             model::SaveDialog& dialog, std::string profileText,
                                             int64_t shownNumber);

struct BackupRestore {
  enum class Kind {
    cancelled,   // "Can't read file or canceled"
    unreadable,  // "Can't read file": not a backup
    refused,     // the file does not fit the keyboard; nothing was written
    restored,    // the records were written (see result for failures)
  };
  Kind kind = Kind::cancelled;
  model::RestoreResult result;
};
// Picks a file and writes it to the keyboard's active profile.
client::Future<BackupRestore> restoreProfileBackup(std::shared_ptr<model::VeyraDevice> device,
                                                   OpenFileDialog& dialog);

}  // namespace quillon::shell
