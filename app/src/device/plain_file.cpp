/*
 * Reads a regular file whole, up to a size limit, and words the reason when a path is refused.
 * readPlainFile opens the path, checks the type of what it opened and then collects chunks until
 * the end of the file. bytes is set only at that end, so a failure partway hands out no partial
 * content.
 */
#include "device/plain_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillon::model {

namespace {

std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string notAFile(const std::string& path, mode_t mode) {
  return "the path " + path + " names " + kindOf(mode) + ", not a file";
}

// On Linux, opening a socket's path fails with ENXIO, so that case never reaches the type check
// and is sorted here.
PlainFileRead::Failure failureOf(int error) {
  using Failure = PlainFileRead::Failure;
  switch (error) {
    case ENOENT:
    case ENOTDIR: return Failure::notFound;
    case EACCES:
    case EPERM: return Failure::noAccess;
    case ENXIO:
    case EISDIR: return Failure::notAFile;
    case EAGAIN: return Failure::noData;
    default: return Failure::other;
  }
}

}  // namespace

PlainFileRead readPlainFile(const std::string& path, size_t limit) {
  PlainFileRead out;
  // Non-blocking: neither the open of a pipe nor a read of a file that waits for data (kmsg)
  // holds the caller.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    out.why = failureOf(errno);
    out.failure = std::strerror(errno);
    return out;
  }
  struct stat st {};
  // Asks the open descriptor, not the path, so the answer holds for the very file being read even
  // if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) {
    out.why = failureOf(errno);
    out.failure = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    out.why = PlainFileRead::Failure::notAFile;
    out.failure = notAFile(path, st.st_mode);
  } else {
    std::vector<uint8_t> bytes;
    uint8_t chunk[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      // A signal interrupted the read before it gave data; nothing is lost by repeating it.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        out.why = failureOf(errno);
        out.failure = errno == EAGAIN ? "the file gives no data to read" : std::strerror(errno);
        break;
      }
      if (n == 0) {
        out.bytes = std::move(bytes);
        break;
      }
      // Counts the bytes read instead of relying on st_size, which is 0 for many /proc files. A
      // file of exactly limit bytes passes; with a limit of 100000, a chunk of 65536 is kept and a
      // following 40000 is refused.
      if (bytes.size() + static_cast<size_t>(n) > limit) {
        out.tooLarge = true;
        out.why = PlainFileRead::Failure::tooLarge;
        out.failure = "the file is larger than " + std::to_string(limit) + " bytes";
        break;
      }
      bytes.insert(bytes.end(), chunk, chunk + n);
    }
  }
  ::close(fd);
  return out;
}

std::optional<std::string> notAWritableFile(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a folder is refused like the folder itself.
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;  // nothing there yet (or unreachable: the write says)
  if (S_ISREG(st.st_mode)) return std::nullopt;
  return notAFile(path, st.st_mode);
}

}  // namespace quillon::model
