// Reading and writing the files a user picks: a backup, a macro. A picked path may name
// anything the file system holds (a folder, a pipe, a device, a file of /proc whose read waits
// for the kernel); only a regular file is read or written, and a read never waits for data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon::model {

struct PlainFileRead {
  // Why a file was not read: nothing at the path, not allowed, not a regular file, a read that
  // would wait for data, more than the limit (bytes then holds nothing), any other error.
  enum class Failure : uint8_t { none, notFound, noAccess, notAFile, noData, tooLarge, other };
  std::optional<std::vector<uint8_t>> bytes;  // none: failure says why
  std::string failure;  // in the console's words
  Failure why = Failure::none;
  bool tooLarge = false;  // why == tooLarge
};

// Reads the regular file at `path`, at most `limit` bytes (a longer file is refused as too
// large). A path that names no regular file, or one whose read would wait, is refused.
PlainFileRead readPlainFile(const std::string& path, size_t limit);

// Why `path` cannot be written as a file (it names a folder, a pipe, a device or another
// special file); none when it names a regular file or nothing yet.
std::optional<std::string> notAWritableFile(const std::string& path);

}  // namespace quillon::model
