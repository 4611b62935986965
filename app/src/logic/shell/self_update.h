// The self-update client: reads the update feed, finds the newest build for this platform,
// compares its file list with the installed files, downloads the changed files into a staging
// folder (each checked against its length and BLAKE2b hash before it is kept) and, when asked,
// swaps them into the install folder and restarts.
//
// Feed ("app-archive.json" at the feed address, a setting):
//   {"appName": "...", "description": "...", "items": [{"version": "1.4.0", "shortVersion": 14,
//    "changes": [{"type": "...", "message": "..."}], "date": "...", "mandatory": false,
//    "url": "https://.../1.4.0", "platform": "linux"}, ...]}
// Build files ("hashes.json" in the build's folder, "url" + "/hashes.json"):
//   [{"path": "bin/quillon_ui", "calculatedHash": "<Base64 BLAKE2b digest>", "length": 1234}]
//   The digest's width (160, 256, 384 or 512 bits) tells the BLAKE2b variant; each file is
//   fetched from "url" + "/" + its path.
//
// Safety: only https addresses are fetched, redirects included (plain http to this machine
// only when a test's settings allow it, and never after an https address); a path must stay
// inside the install folder and out of the staging folder (relative, no "." or ".." parts, no
// links on the way), and the files listed may not add up to more than a cap; every file is verified before it is staged, and the swap moves the
// originals aside first, so a failed update leaves the installed application as it was. With
// an install folder that is not writable the client stays off.
//
// Every request ends by a deadline however slowly its answer trickles in, and a failure says
// what failed: a redirect loop, the server's HTTP status, a document that is not JSON.
//
// Single-threaded on the event loop, but for the hashing of installed files, which runs on a
// thread of its own.
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "device/continuation.h"
#include "device/state_data.h"

class QNetworkAccessManager;
class QNetworkReply;
class QSettings;
class QThread;
class QFile;

namespace quillon::shell {

struct UpdateSettings {
  static constexpr const char* kFeedKey = "update/feed";
  static constexpr const char* kDefaultFeed = "https://updates.quillon.example/app-archive.json";

  QUrl feed = QUrl(QString::fromLatin1(kDefaultFeed));
  QString platform = QStringLiteral("linux");
  // The running build's number; none: unknown (no update is offered).
  std::optional<int64_t> runningBuild;
  // The folder of the installed application.
  QString installDir;
  // A request that receives nothing for this long is abandoned.
  std::chrono::milliseconds requestTimeout{15000};
  // A document (the feed, a build's file list) that has not arrived whole this long after it
  // was asked for is abandoned, however steadily it trickles in.
  std::chrono::milliseconds requestDeadline{60000};
  // A build's file gets the document's deadline and, on top, the time the bytes that have
  // come take at this many bytes a second (transferDeadline).
  int64_t minimumBytesPerSecond = 64 * 1024;
  int64_t maxDocumentBytes = 4 * 1024 * 1024;
  int64_t maxFileBytes = int64_t{1} << 30;
  int64_t maxTotalBytes = int64_t{2} << 30;  // all the files of one build together
  // Plain http to this machine: only the tests' local feeds set it.
  bool allowLoopbackHttp = false;

  // The feed address from the settings (kFeedKey), else the default.
  static UpdateSettings fromSettings(const QSettings& settings, QString installDir,
                                     std::optional<int64_t> runningBuild);
};

// The folder inside the install folder where a download is staged.
inline constexpr const char* kStagingFolderName = ".quillon-update";

// https, or (only with `allowLoopbackHttp`, for tests) http to this machine.
bool isAllowedUpdateUrl(const QUrl& url, bool allowLoopbackHttp = false);
// A redirect from `from` to `to`: `to` is allowed, and an https address is never redirected
// to plain http (this machine included).
bool isAllowedUpdateRedirect(const QUrl& from, const QUrl& to, bool allowLoopbackHttp = false);
// A path of "hashes.json" that stays inside the install folder: relative, "/"-separated, no
// empty, "." or ".." parts, no backslash, colon or control character, and not in the staging
// folder.
bool isConfinedPath(const QString& path);
// The BLAKE2b variant of a digest width in bytes (20, 32, 48, 64).
std::optional<QCryptographicHash::Algorithm> blake2bForDigest(qsizetype bytes);

struct FeedItem {
  QString version;
  int64_t shortVersion = 0;
  QString date;
  bool mandatory = false;
  QString url;
  QString platform;
  struct Change {
    QString type;
    QString message;
  };
  std::vector<Change> changes;
};
struct Feed {
  QString appName;
  QString description;
  std::vector<FeedItem> items;
};
std::optional<Feed> parseFeed(const QByteArray& json, QString* error);
// The platform's item with the highest "shortVersion" (of equal ones the later).
std::optional<FeedItem> newestBuild(const Feed& feed, const QString& platform);

struct BuildFile {
  QString path;
  QByteArray hash;  // raw digest
  int64_t length = 0;
};
// Refuses the whole list when one entry is malformed or escapes (see isConfinedPath), names a
// path twice, the digests differ in width, or the lengths add up to more than maxTotalBytes.
std::optional<std::vector<BuildFile>> parseHashes(const QByteArray& json, int64_t maxFileBytes,
                                                  QString* error,
                                                  int64_t maxTotalBytes = int64_t{2} << 30);

// How long a file's download may have taken once `received` bytes of it came: the document's
// deadline and the time those bytes take at the slowest accepted rate (counted up to the
// file size cap). The length that the file list claims adds nothing: a file that trickles in
// below the rate is cut off, however large it says it is.
std::chrono::milliseconds transferDeadline(const UpdateSettings& settings, int64_t received);

// The dialog's texts (the feed's name and version as shown, model::shownName).
QString updateAvailableText(const QString& appName, const QString& version, int64_t bytes);
QString downloadProgressText(int64_t done, int64_t total);

struct UpdateState {
  bool enabled = true;      // off when the install folder is not writable
  bool checking = false;
  bool needed = false;
  bool mandatory = false;
  bool skipped = false;
  bool downloading = false;
  bool finished = false;    // every changed file is staged and verified
  QString appName;
  QString version;
  int64_t doneBytes = 0;
  int64_t totalBytes = 0;   // the changed files' lengths
  QString error;            // the last failure, for the diagnostic output
};

// The banner shows while an update is needed, not skipped and not being downloaded.
bool showUpdateBanner(const UpdateState& state);
// The dialog can be dismissed by a click outside it, and offers "Skip this version", only
// for an update that is not mandatory.
inline bool dialogDismissible(const UpdateState& state) { return !state.mandatory; }

class UpdateController : public QObject {
 public:
  // Restarts the application into the swapped files.
  using RestartAction = std::function<void()>;

  UpdateController(UpdateSettings settings, RestartAction restart);
  ~UpdateController();
  UpdateController(const UpdateController&) = delete;
  UpdateController& operator=(const UpdateController&) = delete;

  // Set on every change.
  model::StateData<UpdateState> state{UpdateState{}};
  const UpdateState& current() const { return *state.value(); }

  // Starts the check; never waits. Failures leave `needed` false (written to the output).
  void check();
  // Hides the banner for the rest of the run.
  void skip();
  // Downloads and verifies the changed files into the staging folder.
  void download();
  // Swaps the staged files in and restarts; false (the installed files as they were) when
  // the swap failed or nothing is staged.
  bool restartToUpdate();

  const std::vector<BuildFile>& changedFiles() const { return changed_; }
  QString stagingDir() const;

  // The application's restart: starts the installed executable again and ends this one at
  // once (the window asks nothing more: the user was told unsaved changes would be lost).
  static RestartAction standardRestart();

 private:
  struct Hashing;
  using Done = std::function<void(std::optional<QByteArray> body, const QString& error)>;
  // A document has the fixed deadline; a file the one its received bytes earn.
  enum class Deadline { document, file };
  void update(const std::function<void(UpdateState&)>& change);
  void fail(const QString& error);
  QNetworkReply* fetch(const QUrl& url, int64_t maxBytes, Deadline deadline, Done done);
  void onFeed(const QByteArray& body);
  void onFeedParsed(const std::optional<Feed>& feed, const QString& error);
  void onHashes(const FeedItem& item, const QByteArray& body);
  void onHashesParsed(const FeedItem& item, std::optional<std::vector<BuildFile>> files,
                      const QString& error);
  void onCompared(const FeedItem& item, std::vector<BuildFile> changed, QString error);
  void downloadNext(size_t index);
  void failDownload(const QString& error);
  void removeStaging() const;

  UpdateSettings settings_;
  RestartAction restart_;
  std::unique_ptr<QNetworkAccessManager> network_;
  std::optional<FeedItem> build_;
  std::vector<BuildFile> changed_;
  QThread* hashThread_ = nullptr;
  std::unique_ptr<QFile> staging_;
  std::unique_ptr<QCryptographicHash> fileHash_;
  int64_t fileBytes_ = 0;
  QNetworkReply* active_ = nullptr;
};

// The checks and the swap, exposed for tests.
namespace update_files {
// The install folder's file for a confined path, when no existing part of the way (the folder
// itself excepted) is a link and it is not a folder; else none.
std::optional<QString> targetPath(const QString& installDir, const QString& path);
// The digest of a file with the algorithm; none when it cannot be read.
std::optional<QByteArray> fileDigest(const QString& file, QCryptographicHash::Algorithm algorithm);
// The entries whose installed file is missing or differs (length or digest); none with the
// error when an entry cannot be placed.
std::optional<std::vector<BuildFile>> changedFiles(const QString& installDir,
                                                   const std::vector<BuildFile>& files,
                                                   QString* error);
// Moves each staged file over its target; on a failure the targets are put back as they were.
bool swapIn(const QString& installDir, const QString& stagingDir,
            const std::vector<BuildFile>& files, QString* error);
}  // namespace update_files

}  // namespace quillon::shell
