// The backup file dialogs of the frames, answered by the test: the save dialog answers the path
// it is given (none: cancelled); the open dialog answers the path of a file of its own that
// holds the given contents (none: cancelled), or a path it is given as it is.
#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/backup.h"
#include "logic/shell/profile_backup.h"

namespace quillon::testing {

class FakeSaveDialog : public model::SaveDialog {
 public:
  std::optional<std::string> answer;
  std::string suggested;
  client::Future<std::optional<std::string>> pickSavePath(const std::string&,
                                                          const std::string& name) override {
    suggested = name;
    return client::Future<std::optional<std::string>>::ready(answer);
  }
};

class FakeOpenDialog : public shell::OpenFileDialog {
 public:
  // What the picked file holds.
  std::optional<std::vector<uint8_t>> contents;
  // The path picked instead (a file that cannot be read, say).
  std::optional<std::string> path;
  // The extension asked for.
  std::string extension;

  client::Future<std::optional<std::string>> pickOpenPath(const std::string& ext) override {
    using Answer = std::optional<std::string>;
    extension = ext;
    if (path) return client::Future<Answer>::ready(path);
    if (!contents) return client::Future<Answer>::ready(std::nullopt);
    const QString file = dir_.filePath(QStringLiteral("picked.bak"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(reinterpret_cast<const char*>(contents->data()), static_cast<qint64>(contents->size())) !=
            static_cast<qint64>(contents->size())) {
      return client::Future<Answer>::ready(std::nullopt);
    }
    return client::Future<Answer>::ready(file.toStdString());
  }

 private:
  QTemporaryDir dir_;
};

}  // namespace quillon::testing
