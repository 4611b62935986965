// Feeds hostile update feeds and build file lists to the self-update's readers.
//
// Input: one byte (even: a feed, odd: a file list), then the document. Checked: a file list
// that is read holds confined paths, each once, with lengths within the caps, and the time a
// file's bytes earn stays within what the size cap allows; the newest build of a feed is one
// of its items.
#include <QByteArray>
#include <QSet>

#include <cstdint>
#include <cstdlib>

#include "logic/shell/self_update.h"

namespace {
void check(bool ok) {
  if (!ok) std::abort();
}
constexpr int64_t kMaxFile = 1000;
constexpr int64_t kMaxTotal = 3000;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillon::shell;
  if (size == 0) return 0;
  const QByteArray text(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  QString error;
  if ((data[0] & 1) == 0) {
    const auto feed = parseFeed(text, &error);
    if (!feed) return 0;
    if (const auto best = newestBuild(*feed, QStringLiteral("linux"))) {
      check(best->platform == QStringLiteral("linux"));
      for (const auto& item : feed->items) {
        if (item.platform == best->platform) check(item.shortVersion <= best->shortVersion);
      }
    }
    return 0;
  }
  const auto files = parseHashes(text, kMaxFile, &error, kMaxTotal);
  if (!files) return 0;
  QSet<QString> seen;
  int64_t total = 0;
  UpdateSettings settings;
  settings.maxFileBytes = kMaxFile;
  settings.minimumBytesPerSecond = 7;
  const auto most = transferDeadline(settings, kMaxFile);
  for (const auto& f : *files) {
    check(isConfinedPath(f.path));
    check(!seen.contains(f.path));
    seen.insert(f.path);
    check(f.length >= 0 && f.length <= kMaxFile);
    check(blake2bForDigest(f.hash.size()).has_value());
    const auto earned = transferDeadline(settings, f.length);
    check(earned >= settings.requestDeadline && earned <= most);
    total += f.length;
  }
  check(total <= kMaxTotal);
  return 0;
}
