#include "logic/shell/profile_backup.h"

#include <utility>

#include "bridge/diagnostics.h"

namespace quillon::shell {

using client::Future;

const std::vector<uint8_t>& backupCommands() {
  static const std::vector<uint8_t> commands = {0x10, 0x1C, 0x1D, 0x26};
  return commands;
}

FileDialogRequest saveDialogRequest(const std::string& title, const std::string& suggestedName) {
  FileDialogRequest r{title, {}, suggestedName};
  const auto dot = suggestedName.find_last_of('.');
  const auto slash = suggestedName.find_last_of('/');
  if (dot != std::string::npos && dot > 0 && dot + 1 < suggestedName.size() &&
      (slash == std::string::npos || dot > slash + 1)) {
    r.filter = "*" + suggestedName.substr(dot);
  }
  return r;
}

FileDialogRequest openDialogRequest(const std::string& extension) {
  return FileDialogRequest{{}, extension.empty() ? std::string() : "*." + extension, {}};
}

std::string backupFileName(const std::string& profileText, int64_t shownNumber) {
  return profileText + " " + std::to_string(shownNumber) + ".bak";
}

Future<BackupSave> saveProfileBackup(std::shared_ptr<model::VeyraDevice> device,
                                     model::SaveDialog& dialog, std::string profileText,
                                     int64_t shownNumber) {
  client::printLine("save");
  auto backup = co_await model::VeyraBak::fromDevice(*device, backupCommands());
  if (!backup) {
    client::printLine("Can't make a backup of the keyboard");
    co_return BackupSave::nothingToSave;
  }
  const bool saved = co_await model::FileSave::save(
      dialog, backupFileName(profileText, shownNumber), backup->bytes());
  co_return saved ? BackupSave::saved : BackupSave::notSaved;
}

Future<BackupRestore> restoreProfileBackup(std::shared_ptr<model::VeyraDevice> device,
                                           OpenFileDialog& dialog) {
  BackupRestore out;
  auto contents = co_await dialog.pickFile("bak");
  if (!contents) {
    client::printLine("Can't read file or canceled");
    out.kind = BackupRestore::Kind::cancelled;
    co_return out;
  }
  // Read and checked off the event loop: a file of millions of tiny records takes a while.
  std::shared_ptr<const model::VeyraBak> backup;
  {
    auto parsed = model::VeyraBak::parseShared(std::move(*contents));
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
    out.kind = BackupRestore::Kind::restored;
  }
  co_return out;
}

}  // namespace quillon::shell
