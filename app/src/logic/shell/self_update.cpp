/*
 * Looks for a newer build in a feed, downloads the files that differ from the installed ones and
 * swaps them in before a restart. A check is a chain of callbacks: the feed, the build's
 * hashes.json, a thread that hashes the installed files, then onCompared, which keeps build_ and
 * changed_ for the later steps. download fills a staging folder file by file through downloadNext,
 * and restartToUpdate moves the files in once finished is set. Parsing and hashing run off the
 * event loop, but their results are taken up on it. Progress and errors go out through
 * UpdateState.
 */
#include "logic/shell/self_update.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include "bridge/diagnostics.h"
#include "device/off_thread.h"
#include "device/shown_name.h"

namespace quillon::shell {

namespace fs = std::filesystem;

namespace {

void print(const QString& line) { client::printLine(line.toStdString()); }

constexpr const char* kStagingName = kStagingFolderName;

// Counts 1024 * 1024 bytes to the megabyte and shows two decimals: 1572864 gives "1.50".
QString megabytes(int64_t bytes) {
  return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 2);
}

fs::path toPath(const QString& s) { return fs::path(s.toStdString()); }

QString notJsonText(const QJsonParseError& parse) {
  return parse.errorString() + QStringLiteral(" at byte ") + QString::number(parse.offset);
}

// Redirects one request follows; more are taken for a loop.
constexpr int kMaxRedirects = 8;

QString redirectLoopText(const QUrl& url) {
  return QStringLiteral("a redirect loop: ") + url.toString() +
         QStringLiteral(" was redirected more than ") + QString::number(kMaxRedirects) +
         QStringLiteral(" times");
}

// Whole seconds are shown as seconds and the rest in milliseconds: 30000 gives "30 s", 1500 gives
// "1500 ms".
QString durationText(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return QString::number(d.count() / 1000) + QStringLiteral(" s");
  return QString::number(d.count()) + QStringLiteral(" ms");
}

}  // namespace

// The time a transfer may take in all once `received` bytes are in: the request deadline plus what
// those bytes need at the minimum rate. At 1000 bytes a second, 2500 bytes earn 2 * 1000 + 500 *
// 1000 / 1000 = 2500 ms.
std::chrono::milliseconds transferDeadline(const UpdateSettings& settings, int64_t received) {
  // At least 1, because it is a divisor below.
  const int64_t rate = std::max<int64_t>(settings.minimumBytesPerSecond, 1);
  // A negative limit would put clamp's upper bound below its lower one, which is undefined.
  const int64_t cap = std::max<int64_t>(settings.maxFileBytes, 0);
  const int64_t bytes = std::clamp<int64_t>(received, 0, cap);
  // Whole seconds and the remainder are worked out apart, so a large count is divided before it is
  // multiplied and the part of a second still counts.
  const int64_t extra = bytes / rate * 1000 + (bytes % rate) * 1000 / rate;
  return settings.requestDeadline + std::chrono::milliseconds(extra);
}

// --- Settings and checks ---

UpdateSettings UpdateSettings::fromSettings(const QSettings& settings, QString installDir,
                                            std::optional<int64_t> runningBuild) {
  UpdateSettings out;
  const QVariant feed = settings.value(QLatin1String(kFeedKey));
  // Only a non-empty string replaces the default feed; a missing value or one of another type
  // leaves it. The address is not judged here but in fetch, when it is asked.
  if (feed.typeId() == QMetaType::QString && !feed.toString().isEmpty()) {
    out.feed = QUrl(feed.toString());
  }
  out.installDir = std::move(installDir);
  out.runningBuild = runningBuild;
  return out;
}

bool isAllowedUpdateUrl(const QUrl& url, bool allowLoopbackHttp) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  // Refused for both schemes: in an address like "name@host" the part before the @ can be mistaken
  // for the host.
  if (!url.userInfo().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http") || !allowLoopbackHttp) return false;
  if (url.host() == QLatin1String("localhost")) return true;
  // A host name does not parse as an address and is refused without being resolved, so apart from
  // "localhost" only a literal loopback address passes.
  const QHostAddress address(url.host());
  return !address.isNull() && address.isLoopback();
}

bool isAllowedUpdateRedirect(const QUrl& from, const QUrl& to, bool allowLoopbackHttp) {
  // Once on https, a redirect may not leave it, not even for a loopback http address that
  // isAllowedUpdateUrl would accept on its own.
  if (from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
      to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
    return false;
  }
  return isAllowedUpdateUrl(to, allowLoopbackHttp);
}

// Accepts plain relative paths with forward slashes: "bin/app" passes, while "/bin/app",
// "bin//app", "../app" and "C:app" do not. It judges the text alone; targetPath looks at what is
// on the disk.
bool isConfinedPath(const QString& path) {
  if (path.isEmpty() || path.size() > 1024) return false;
  for (const QChar c : path) {
    // On Windows a backslash separates folders and a colon marks a drive or a stream, so either
    // would give the path a structure that the split at "/" below does not see.
    if (c.unicode() < 0x20 || c == u'\\' || c == u':' || c.unicode() == 0x7F) return false;
  }
  if (path.startsWith(u'/')) return false;
  const auto parts = path.split(u'/');
  // split keeps empty parts, so a doubled or trailing slash turns up here as an empty one.
  for (const auto& part : parts) {
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
  }
  // The staging folder is the client's own: a build never writes into it.
  if (parts.front().compare(QLatin1String(kStagingFolderName), Qt::CaseInsensitive) == 0) {
    return false;
  }
  return true;
}

// The digest's length in bytes picks the algorithm, so 32 bytes mean Blake2b_256. parseHashes
// refuses a hash that gets none here, which is why downloadNext can use the result without a test.
std::optional<QCryptographicHash::Algorithm> blake2bForDigest(qsizetype bytes) {
  switch (bytes) {
    case 20: return QCryptographicHash::Blake2b_160;
    case 32: return QCryptographicHash::Blake2b_256;
    case 48: return QCryptographicHash::Blake2b_384;
    case 64: return QCryptographicHash::Blake2b_512;
    default: return std::nullopt;
  }
}

// --- Documents ---

std::optional<Feed> parseFeed(const QByteArray& json, QString* error) {
  QJsonParseError parse{};
  const auto doc = QJsonDocument::fromJson(json, &parse);
  if (parse.error != QJsonParseError::NoError) {
    if (error) *error = QStringLiteral("the feed is not JSON: ") + notJsonText(parse);
    return std::nullopt;
  }
  if (!doc.isObject()) {
    if (error) *error = QStringLiteral("the feed is not a JSON object");
    return std::nullopt;
  }
  const auto root = doc.object();
  Feed feed;
  feed.appName = root.value(QLatin1String("appName")).toString();
  feed.description = root.value(QLatin1String("description")).toString();
  const auto items = root.value(QLatin1String("items"));
  if (!items.isArray()) {
    if (error) *error = QStringLiteral("the feed has no items");
    return std::nullopt;
  }
  for (const auto& value : items.toArray()) {
    // A bad item is skipped, so the builds around it can still be found. parseHashes is stricter
    // and fails on any bad entry, since leaving out a file would leave the build incomplete.
    if (!value.isObject()) continue;
    const auto o = value.toObject();
    const auto shortVersion = o.value(QLatin1String("shortVersion"));
    if (!shortVersion.isDouble()) continue;
    const double n = shortVersion.toDouble();
    // JSON numbers arrive as doubles. 9.0e15 lies just below 2^53, up to which a double holds each
    // whole number exactly, so the cast below loses nothing.
    if (n != std::floor(n) || n < 0 || n > 9.0e15) continue;
    FeedItem item;
    item.version = o.value(QLatin1String("version")).toString();
    item.shortVersion = static_cast<int64_t>(n);
    item.date = o.value(QLatin1String("date")).toString();
    item.mandatory = o.value(QLatin1String("mandatory")).toBool(false);
    item.url = o.value(QLatin1String("url")).toString();
    item.platform = o.value(QLatin1String("platform")).toString();
    for (const auto& c : o.value(QLatin1String("changes")).toArray()) {
      const auto co = c.toObject();
      item.changes.push_back({co.value(QLatin1String("type")).toString(),
                              co.value(QLatin1String("message")).toString()});
    }
    feed.items.push_back(std::move(item));
  }
  return feed;
}

std::optional<FeedItem> newestBuild(const Feed& feed, const QString& platform) {
  std::optional<FeedItem> best;
  for (const auto& item : feed.items) {
    if (item.platform != platform) continue;
    // With >= the later of two equal entries wins: of builds 7, 9 and 9 the third is taken.
    if (!best || item.shortVersion >= best->shortVersion) best = item;
  }
  return best;
}

std::optional<std::vector<BuildFile>> parseHashes(const QByteArray& json, int64_t maxFileBytes,
                                                  QString* error, int64_t maxTotalBytes) {
  // Gives back nullopt itself, so each check can return the call directly; error may be null.
  const auto failWith = [error](const QString& text) {
    if (error) *error = text;
    return std::nullopt;
  };
  QJsonParseError parse{};
  const auto doc = QJsonDocument::fromJson(json, &parse);
  if (parse.error != QJsonParseError::NoError) {
    return failWith(QStringLiteral("hashes.json is not JSON: ") + notJsonText(parse));
  }
  if (!doc.isArray()) return failWith(QStringLiteral("hashes.json is not a JSON list"));
  std::vector<BuildFile> files;
  QSet<QString> seen;
  qsizetype width = 0;
  int64_t total = 0;
  for (const auto& value : doc.array()) {
    // A value that is not an object becomes an empty one here, and its missing path fails the test
    // below.
    const auto o = value.toObject();
    const auto path = o.value(QLatin1String("path"));
    const auto hash = o.value(QLatin1String("calculatedHash"));
    const auto length = o.value(QLatin1String("length"));
    if (!path.isString() || !hash.isString() || !length.isDouble()) {
      return failWith(QStringLiteral("a malformed entry in hashes.json"));
    }
    const QString p = path.toString();
    if (!isConfinedPath(p)) return failWith(QStringLiteral("a path outside the install folder: ") + p);
    // Two entries for one path would share one staging file but could ask for different lengths
    // and hashes.
    if (seen.contains(p)) return failWith(QStringLiteral("a path named twice: ") + p);
    seen.insert(p);
    // Strict decoding: a stray character makes the hash malformed instead of being passed over.
    const auto decoded = QByteArray::fromBase64Encoding(hash.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || !blake2bForDigest(decoded.decoded.size())) {
      return failWith(QStringLiteral("a malformed hash for ") + p);
    }
    // One build uses one digest width. width is 0 until the first entry sets it.
    if (width != 0 && decoded.decoded.size() != width) {
      return failWith(QStringLiteral("hashes of different widths"));
    }
    width = decoded.decoded.size();
    const double n = length.toDouble();
    // Tested while still a double, because casting a value outside the integer's range is
    // undefined.
    if (n != std::floor(n) || n < 0 || n > static_cast<double>(maxFileBytes)) {
      return failWith(QStringLiteral("a malformed length for ") + p);
    }
    total += static_cast<int64_t>(n);  // each at most maxFileBytes: no overflow here
    // Tested after each entry, so the sum never runs past the limit by more than one file. With a
    // limit of 100, lengths 60, 30 and 20 give 60, 90 and 110, and the third entry fails.
    if (total > maxTotalBytes) {
      return failWith(QStringLiteral("the build's files add up to more than ") +
                      QString::number(maxTotalBytes) + QStringLiteral(" bytes"));
    }
    files.push_back({p, decoded.decoded, static_cast<int64_t>(n)});
  }
  return files;
}

QString updateAvailableText(const QString& appName, const QString& version, int64_t bytes) {
  // The feed's texts, as shown.
  const auto shown = [](const QString& text) {
    return QString::fromStdString(model::shownName(text.toStdString()));
  };
  // Both texts go in with one arg call, so a "%1" inside the app's name is not taken for a
  // placeholder.
  return QStringLiteral("%1 %2 is available").arg(shown(appName), shown(version)) + QStringLiteral(", ") +
         QStringLiteral("New version is ready to download, click the button below to start "
                        "downloading. This will download %1 MB of data.")
             .arg(megabytes(bytes));
}

QString downloadProgressText(int64_t done, int64_t total) {
  // Rounded down, so 100 appears only when done reaches total. An empty download counts as
  // complete instead of dividing by zero. 1048576 of 4194304 bytes gives "25% (1.00 MB / 4.00
  // MB)".
  const int64_t percent = total > 0 ? (done * 100) / total : 100;
  return QString::number(percent) + QStringLiteral("% (") + megabytes(done) +
         QStringLiteral(" MB / ") + megabytes(total) + QStringLiteral(" MB)");
}

bool showUpdateBanner(const UpdateState& state) {
  // Hidden while downloading and shown again when the download has finished or failed, since
  // neither clears needed.
  return state.enabled && state.needed && !state.skipped && !state.downloading;
}

// --- Files ---

namespace update_files {

// Walks from the install folder down, one part at a time, and gives none if a part is a link, as
// following it could lead a write elsewhere. For "bin/app", bin must be a real folder and app a
// regular file. The walk ends at the first part that does not exist yet. symlink_status is used
// because status would look through the link.
std::optional<QString> targetPath(const QString& installDir, const QString& path) {
  if (!isConfinedPath(path)) return std::nullopt;
  std::error_code ec;
  fs::path at = toPath(installDir);
  const auto parts = path.split(u'/');
  for (qsizetype i = 0; i < parts.size(); ++i) {
    at /= parts[i].toStdString();
    const auto status = fs::symlink_status(at, ec);
    if (ec || status.type() == fs::file_type::not_found) break;  // the rest is created
    if (status.type() == fs::file_type::symlink) return std::nullopt;
    const bool last = i + 1 == parts.size();
    if (last && status.type() != fs::file_type::regular) return std::nullopt;
    if (!last && status.type() != fs::file_type::directory) return std::nullopt;
  }
  return QDir(installDir).filePath(path);
}

std::optional<QByteArray> fileDigest(const QString& file, QCryptographicHash::Algorithm algorithm) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  QCryptographicHash hash(algorithm);
  // Reads from the open file piece by piece, so a large file is not held in memory; a read that
  // fails gives no digest.
  if (!hash.addData(&f)) return std::nullopt;
  return hash.result();
}

// Runs on the hashing thread, so it must keep to its arguments and the disk. One path that
// targetPath refuses fails the whole comparison.
std::optional<std::vector<BuildFile>> changedFiles(const QString& installDir,
                                                   const std::vector<BuildFile>& files,
                                                   QString* error) {
  std::vector<BuildFile> changed;
  for (const auto& file : files) {
    const auto target = targetPath(installDir, file.path);
    if (!target) {
      if (error) *error = QStringLiteral("a path leaves the install folder: ") + file.path;
      return std::nullopt;
    }
    const QFileInfo info(*target);
    bool same = false;
    // The length is compared first: it costs little and spares hashing a file that has to be
    // replaced anyway.
    if (info.exists() && info.size() == file.length) {
      const auto algorithm = blake2bForDigest(file.hash.size());
      const auto digest = algorithm ? fileDigest(*target, *algorithm) : std::nullopt;
      // An installed file that can't be read has no digest and counts as changed, so it is
      // downloaded rather than ending the check.
      same = digest && *digest == file.hash;
    }
    if (!same) changed.push_back(file);
  }
  return changed;
}

// Moves the staged files over the installed ones, and on the first failure undoes the moves
// already made. Each replaced file first gets a hard link under ".originals" in the staging
// folder, and done records how to undo the step. The staging folder must stay until this returns,
// and it must be on the install folder's file system, since neither hard links nor renames cross
// to another.
bool swapIn(const QString& installDir, const QString& stagingDir,
            const std::vector<BuildFile>& files, QString* error) {
  struct Done {
    fs::path target;
    std::optional<fs::path> original;  // where the replaced file was kept
  };
  std::vector<Done> done;
  const fs::path keep = toPath(stagingDir) / ".originals";
  std::error_code ec;
  const auto rollBack = [&] {
    // Undone from the newest step back. A replaced file returns by renaming its kept link over the
    // new one; a file without an original was added by the update and is removed. A step that
    // can't be undone is printed, and the others still go ahead.
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
      std::error_code e;
      if (it->original) {
        fs::rename(*it->original, it->target, e);
      } else {
        fs::remove(it->target, e);
      }
      if (e) client::printLine("Can't put back " + it->target.string() + ": " + e.message());
    }
  };
  const auto failWith = [&](const QString& text) {
    rollBack();
    if (error) *error = text;
    return false;
  };
  for (const auto& file : files) {
    // Checked again: the folder may have changed since the download.
    const auto target = targetPath(installDir, file.path);
    if (!target) return failWith(QStringLiteral("a path leaves the install folder: ") + file.path);
    const fs::path to = toPath(*target);
    const fs::path staged = toPath(QDir(stagingDir).filePath(file.path));
    fs::create_directories(to.parent_path(), ec);
    if (ec) return failWith(QString::fromStdString("Can't create a folder: " + ec.message()));
    // A folder made just now may not be a link either.
    if (!targetPath(installDir, file.path)) {
      return failWith(QStringLiteral("a path leaves the install folder: ") + file.path);
    }
    Done step{to, std::nullopt};
    // After the checks above the target is absent or a regular file, and only the latter has
    // something to keep.
    if (fs::exists(fs::symlink_status(to, ec))) {
      const fs::path original = keep / toPath(file.path);
      fs::create_directories(original.parent_path(), ec);
      // A link rather than a move: the installed file stays under its own name until the rename
      // below replaces it, so at no moment is it missing.
      if (!ec) fs::create_hard_link(to, original, ec);
      if (ec) return failWith(QString::fromStdString("Can't keep the installed file: " + ec.message()));
      // The new file keeps the installed file's permissions (an executable stays one).
      fs::permissions(staged, fs::status(to, ec).permissions(), ec);
      step.original = original;
    }
    fs::rename(staged, to, ec);  // replaces the target in one step
    if (ec) {
      if (step.original) fs::remove(*step.original, ec);
      return failWith(QString::fromStdString("Can't move a file in: " + ec.message()));
    }
    // Recorded after the rename has succeeded, so rollBack does not touch a target that was never
    // replaced.
    done.push_back(step);
  }
  return true;
}

}  // namespace update_files

// --- Controller ---

struct UpdateController::Hashing {
  // Written by the hashing thread and read on the event loop only after the thread has finished,
  // so it needs no lock. The shared pointer to it keeps it alive for whichever side is last.
  std::optional<std::vector<BuildFile>> changed;
  QString error;
};

UpdateController::UpdateController(UpdateSettings settings, RestartAction restart)
    : settings_(std::move(settings)),
      restart_(std::move(restart)),
      network_(std::make_unique<QNetworkAccessManager>()) {
  const QFileInfo folder(settings_.installDir);
  const bool writable = !settings_.installDir.isEmpty() && folder.isDir() && folder.isWritable();
  if (!writable) {
    print(QStringLiteral("Self-update is off: the install folder is not writable: ") +
          settings_.installDir);
    // With enabled false, check and download return at once, so nothing is asked for that could
    // not be installed.
    update([](UpdateState& s) { s.enabled = false; });
  }
}

UpdateController::~UpdateController() {
  // Disconnected first: the abort reports nothing to a controller that is going.
  if (active_) {
    active_->disconnect();
    active_->abort();
  }
  if (hashThread_) {
    // The thread works on its own copies and is simply waited for. The finished handler that would
    // delete it belongs to this object and may no longer run, so it is deleted here.
    hashThread_->wait();
    delete hashThread_;
  }
}

QString UpdateController::stagingDir() const {
  return QDir(settings_.installDir).filePath(QLatin1String(kStagingName));
}

// Changes go through a copy that is set as a whole, so fields changed in one call are published
// together and never half done.
void UpdateController::update(const std::function<void(UpdateState&)>& change) {
  UpdateState next = current();
  change(next);
  state.set(std::move(next));
}

// Ends a check. needed is cleared as well, so the banner for a build found earlier does not stand
// next to the error.
void UpdateController::fail(const QString& error) {
  print(QStringLiteral("Update check failed: ") + error);
  update([&](UpdateState& s) {
    s.checking = false;
    s.needed = false;
    s.error = error;
  });
}

// Starts one request and answers through whenDone, with the body or with an error. A refused
// address is answered before fetch returns, and the reply is then null, so callers must be ready
// for the callback to run inside the call. The other outcomes come from the finished handler. A
// handler that stops the reply first writes its reason to refused and then aborts; the abort ends
// the reply, and the finished handler reports that reason.
QNetworkReply* UpdateController::fetch(const QUrl& url, int64_t maxBytes, Deadline deadlineKind,
                                       Done whenDone) {
  // Answers while the controller lives.
  const Done done = model::bound(this, std::move(whenDone));
  if (!isAllowedUpdateUrl(url, settings_.allowLoopbackHttp)) {
    done(std::nullopt, QStringLiteral("not an https address: ") + url.toString());
    return nullptr;
  }
  QNetworkRequest request(url);
  // Under this policy a redirect waits until redirectAllowed is emitted, so the handler below
  // judges the new address before it is asked.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::UserVerifiedRedirectPolicy);
  // One more than the handler below allows, so that it can name the loop itself. asked starts with
  // one address and holds nine after eight redirects; the ninth redirect is then stopped there,
  // before Qt's own limit.
  request.setMaximumRedirectsAllowed(kMaxRedirects + 1);
  request.setTransferTimeout(static_cast<int>(settings_.requestTimeout.count()));
  QNetworkReply* reply = network_->get(request);
  // Why the client stopped the reply itself, when it did.
  auto refused = std::make_shared<QString>();
  // These values outlive this call in the handlers, so they are shared by pointer. at is the
  // address reached so far. asked holds the addresses requested, without their fragments, as a
  // fragment is not sent to the server.
  auto at = std::make_shared<QUrl>(url);
  auto asked = std::make_shared<QSet<QUrl>>(QSet<QUrl>{url.adjusted(QUrl::RemoveFragment)});
  // The transfer time-out only notices silence: this ends a reply that trickles on. A file
  // earns more time with each byte that arrives (transferDeadline), never by what it claims.
  auto deadline = std::make_shared<std::chrono::milliseconds>(settings_.requestDeadline);
  const auto started = std::chrono::steady_clock::now();
  // A child of the reply, so it goes when the reply is deleted.
  auto* overall = new QTimer(reply);
  overall->setSingleShot(true);
  QObject::connect(overall, &QTimer::timeout, reply, [reply, refused, url, deadline] {
    *refused = QStringLiteral("no complete answer from ") + url.toString() +
               QStringLiteral(" within ") + durationText(*deadline);
    reply->abort();
  });
  // Sets the timer to what is left, counted from the start of the request and not from now: with a
  // deadline of 32 s and 10 s gone, it runs for 22 s. The clamp turns a deadline already passed
  // into 0 and keeps the value within an int.
  const auto arm = [overall, started, deadline] {
    const auto left = *deadline - std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - started);
    overall->start(std::clamp(left, std::chrono::milliseconds(0),
                              std::chrono::milliseconds(std::numeric_limits<int>::max())));
  };
  arm();
  QObject::connect(reply, &QNetworkReply::redirected, reply,
                   [reply, refused, at, url, asked, allow = settings_.allowLoopbackHttp](
                       const QUrl& to) {
                     const QUrl target = to.adjusted(QUrl::RemoveFragment);
                     // Qt asks again when it had to repeat the request of the last hop.
                     if (asked->size() > 1 && target == at->adjusted(QUrl::RemoveFragment)) {
                       Q_EMIT reply->redirectAllowed();
                       return;
                     }
                     // Caught here: Qt may end a loop as if it had been answered.
                     if (asked->contains(target)) {
                       *refused = QStringLiteral("a redirect loop: ") + at->toString() +
                                  QStringLiteral(" redirected back to ") + to.toString();
                       reply->abort();
                     } else if (asked->size() > kMaxRedirects) {
                       *refused = redirectLoopText(url);
                       reply->abort();
                     } else if (isAllowedUpdateRedirect(*at, to, allow)) {
                       *at = to;
                       asked->insert(target);
                       Q_EMIT reply->redirectAllowed();
                     } else {
                       *refused = at->toString() + QStringLiteral(" redirected to ") +
                                  to.toString() + QStringLiteral(", which is refused");
                       reply->abort();
                     }
                   });
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                   [this, reply, refused, maxBytes, deadlineKind, deadline, arm](qint64 received,
                                                                                 qint64) {
                     // Counts what has really arrived, so a body that is too long is stopped on
                     // its way, whatever length the server announced.
                     if (received > maxBytes) {
                       *refused = QStringLiteral("more than ") + QString::number(maxBytes) +
                                  QStringLiteral(" bytes from ") + reply->url().toString();
                       reply->abort();
                       return;
                     }
                     // Documents keep the fixed deadline. A reply that already has a reason to end
                     // earns no more time.
                     if (deadlineKind == Deadline::file && refused->isEmpty()) {
                       const auto earned = transferDeadline(settings_, received);
                       // The deadline only ever grows, and the timer is set anew only when it did.
                       if (earned > *deadline) {
                         *deadline = earned;
                         arm();
                       }
                     }
                   });
  QObject::connect(reply, &QNetworkReply::finished, reply,
                   [reply, refused, url, at, overall, maxBytes, done] {
    // Deleted later, because the reply is still delivering this signal.
    reply->deleteLater();
    overall->stop();
    // Asked before Qt's own error, because an abort leaves an error there too, and that one would
    // hide the real reason.
    if (!refused->isEmpty()) {
      done(std::nullopt, *refused);
      return;
    }
    if (reply->error() == QNetworkReply::TooManyRedirectsError) {
      done(std::nullopt, redirectLoopText(url));
      return;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt ends some broken exchanges without an error and with no final status read.
    if (status.isValid() && status.toInt() < 200) {
      done(std::nullopt, QStringLiteral("no final answer from ") + at->toString() +
                             QStringLiteral(" (status ") + QString::number(status.toInt()) +
                             QStringLiteral(")"));
      return;
    }
    // A status names the failure better than Qt's error text, which only repeats it.
    if (status.isValid() && status.toInt() != 200) {
      done(std::nullopt, reply->url().toString() + QStringLiteral(": the server answered HTTP ") +
                             QString::number(status.toInt()) + QStringLiteral(" instead of 200"));
      return;
    }
    if (reply->error() != QNetworkReply::NoError || !status.isValid()) {
      done(std::nullopt, reply->url().toString() + QStringLiteral(": ") + reply->errorString());
      return;
    }
    // For a file, the readyRead handler in downloadNext has already taken the earlier chunks, so
    // this is only what is left; for a document it is the whole body.
    QByteArray body = reply->readAll();
    if (body.size() > maxBytes) {
      done(std::nullopt, QStringLiteral("the document is too long"));
      return;
    }
    done(std::move(body), QString());
  });
  return reply;
}

void UpdateController::check() {
  // One check at a time: checking stays set until fail, the up-to-date exit or onCompared clears
  // it. A running download also blocks a check, which would otherwise replace build_ and changed_
  // beneath it.
  if (!current().enabled || current().checking || current().downloading) return;
  update([](UpdateState& s) {
    s.checking = true;
    s.error.clear();
  });
  active_ = fetch(settings_.feed, settings_.maxDocumentBytes, Deadline::document,
                  [this](std::optional<QByteArray> body, const QString& error) {
                    // The reply is about to delete itself, so the pointer is dropped before
                    // anything else and the destructor can't reach a dead reply.
                    active_ = nullptr;
                    if (!body) return fail(error);
                    onFeed(*body);
                  });
}

void UpdateController::onFeed(const QByteArray& body) {
  // Read off the event loop; the answer comes back on it.
  auto parsed = model::offThread([body] {
    QString error;
    auto feed = parseFeed(body, &error);
    return std::make_pair(std::move(feed), error);
  });
  model::thenIn(parsed, this, [this](const client::Future<std::pair<std::optional<Feed>, QString>>& done) {
    const auto result = done.get();
    onFeedParsed(result.first, result.second);
  });
}

void UpdateController::onFeedParsed(const std::optional<Feed>& feed, const QString& error) {
  if (!feed) return fail(error);
  const auto item = newestBuild(*feed, settings_.platform);
  if (!item) return fail(QStringLiteral("no build for ") + settings_.platform);
  if (!settings_.runningBuild) return fail(QStringLiteral("the running build is not known"));
  // An equal number counts as up to date: with build 12 running and 12 the newest, the check ends
  // without an error.
  if (*settings_.runningBuild >= item->shortVersion) {
    update([](UpdateState& s) { s.checking = false; });
    return;  // up to date
  }
  const QUrl folder(item->url);
  // fetch would refuse it too, but here the error shows the address as the feed gives it, without
  // "/hashes.json".
  if (!isAllowedUpdateUrl(folder, settings_.allowLoopbackHttp)) return fail(QStringLiteral("not an https address: ") + item->url);
  update([&](UpdateState& s) { s.appName = feed->appName; });
  // Copied for the callback, which runs after item is gone.
  const FeedItem build = *item;
  active_ = fetch(QUrl(item->url + QStringLiteral("/hashes.json")), settings_.maxDocumentBytes,
                  Deadline::document, [this, build](std::optional<QByteArray> hashes, const QString& e) {
                    active_ = nullptr;
                    if (!hashes) return fail(e);
                    onHashes(build, *hashes);
                  });
}

void UpdateController::onHashes(const FeedItem& item, const QByteArray& body) {
  // The body and both limits are copied in, since the lambda runs off the event loop and must not
  // reach into the controller.
  auto parsed = model::offThread(
      [body, maxFile = settings_.maxFileBytes, maxTotal = settings_.maxTotalBytes] {
        QString error;
        auto files = parseHashes(body, maxFile, &error, maxTotal);
        return std::make_pair(std::move(files), error);
      });
  model::thenIn(parsed, this, [this, item](
                  const client::Future<std::pair<std::optional<std::vector<BuildFile>>, QString>>& done) {
    auto result = done.get();
    onHashesParsed(item, std::move(result.first), result.second);
  });
}

void UpdateController::onHashesParsed(const FeedItem& item,
                                      std::optional<std::vector<BuildFile>> files,
                                      const QString& error) {
  if (!files) return fail(error);
  // Installed files are hashed on a thread of their own; the answer comes back on the loop.
  auto result = std::make_shared<Hashing>();
  const QString dir = settings_.installDir;
  hashThread_ = QThread::create([result, dir, list = std::move(*files)] {
    result->changed = update_files::changedFiles(dir, list, &result->error);
  });
  // With this object as the context, the handler runs on the event loop, where the state may be
  // changed.
  QObject::connect(hashThread_, &QThread::finished, this,
                   [this, result, item] {
                     hashThread_->deleteLater();
                     hashThread_ = nullptr;
                     if (!result->changed) return fail(result->error);
                     onCompared(item, std::move(*result->changed), QString());
                   });
  hashThread_->start();
}

void UpdateController::onCompared(const FeedItem& item, std::vector<BuildFile> changed,
                                  QString) {
  int64_t total = 0;
  // The files are part of a list whose sum parseHashes held to the total limit, so this sum can't
  // overflow.
  for (const auto& f : changed) total += f.length;
  build_ = item;
  // May be empty when the newer build's files all match the installed ones. The update is still
  // offered, and downloadNext then finishes at once.
  changed_ = std::move(changed);
  print(QStringLiteral("Update available: ") + item.version + QStringLiteral(", ") +
        QString::number(changed_.size()) + QStringLiteral(" files"));
  update([&](UpdateState& s) {
    s.checking = false;
    s.needed = true;
    s.mandatory = item.mandatory;
    s.version = item.version;
    s.totalBytes = total;
    s.doneBytes = 0;
  });
}

void UpdateController::skip() {
  // A mandatory build can't be put aside, so its banner stays.
  if (current().mandatory) return;
  update([](UpdateState& s) { s.skipped = true; });
}

void UpdateController::removeStaging() const {
  std::error_code ec;
  // An error is not reported here. If the folder could not be removed, the next download notices,
  // because it can't create the folder anew.
  fs::remove_all(toPath(stagingDir()), ec);
}

void UpdateController::download() {
  if (!build_ || current().downloading || !current().enabled) return;
  removeStaging();
  std::error_code ec;
  // create_directory returns false without an error when the folder still exists, so leftovers
  // that could not be removed count as a failure and never mix with the new files.
  if (!fs::create_directory(toPath(stagingDir()), ec) || ec) {
    return failDownload(QStringLiteral("Can't create the staging folder"));
  }
  update([](UpdateState& s) {
    s.downloading = true;
    s.finished = false;
    s.doneBytes = 0;
    s.error.clear();
  });
  downloadNext(0);
}

void UpdateController::failDownload(const QString& error) {
  print(QStringLiteral("Update download failed: ") + error);
  // Closes the staging file before its folder is removed, as Windows does not delete a file that
  // is open.
  staging_.reset();
  fileHash_.reset();
  removeStaging();
  update([&](UpdateState& s) {
    s.downloading = false;
    s.finished = false;
    s.doneBytes = 0;
    s.error = error;
  });
}

// Stages changed_[index] and goes on to the next file from the reply's callback, so files arrive
// one after another and finished is set when index passes the last. The readyRead handler at the
// end writes and hashes the chunks as they come; the callback takes what is left and checks the
// length, then the hash.
void UpdateController::downloadNext(size_t index) {
  if (index == changed_.size()) {
    update([](UpdateState& s) {
      s.downloading = false;
      s.finished = true;
    });
    return;
  }
  const BuildFile file = changed_[index];
  const QString stagedPath = QDir(stagingDir()).filePath(file.path);
  std::error_code ec;
  fs::create_directories(toPath(stagedPath).parent_path(), ec);
  staging_ = std::make_unique<QFile>(stagedPath);
  if (ec || !staging_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    return failDownload(QStringLiteral("Can't stage ") + file.path);
  }
  fileHash_ = std::make_unique<QCryptographicHash>(*blake2bForDigest(file.hash.size()));
  fileBytes_ = 0;

  QStringList parts;
  for (const auto& part : file.path.split(u'/')) {
    // Encoded part by part, so the slashes stay separators while a blank or a "#" in a name does
    // not break the address: "a b/c#" becomes "a%20b/c%23".
    parts << QString::fromLatin1(QUrl::toPercentEncoding(part));
  }
  const QUrl url(build_->url + u'/' + parts.join(u'/'), QUrl::StrictMode);
  // The body is written to the staging file as it arrives; `done` only checks the end.
  auto reply = fetch(url, file.length, Deadline::file,
                     [this, index, file](std::optional<QByteArray> rest,
                                                           const QString& error) {
    active_ = nullptr;
    if (!rest) return failDownload(error);
    if (!rest->isEmpty()) {
      fileBytes_ += rest->size();
      fileHash_->addData(*rest);
      staging_->write(*rest);
    }
    // Asked before the hash, which would fail as well for a body cut short but would tell less.
    if (fileBytes_ != file.length) {
      return failDownload(QStringLiteral("wrong length of ") + file.path);
    }
    if (fileHash_->result() != file.hash) {
      return failDownload(QStringLiteral("the hash of ") + file.path +
                          QStringLiteral(" does not match"));
    }
    // Pushes out buffered data, so a write error shows up here and not after the file has counted
    // as staged.
    if (!staging_->flush()) return failDownload(QStringLiteral("Can't stage ") + file.path);
    staging_->close();
    downloadNext(index + 1);
  });
  active_ = reply;
  // The address was refused: the callback has already run inside fetch, and failDownload has ended
  // the download.
  if (!reply) return;
  QObject::connect(reply, &QNetworkReply::readyRead, reply, model::bound(this, [this, reply, file] {
    const QByteArray chunk = reply->readAll();
    fileBytes_ += chunk.size();
    // The abort leads to the callback and from there to failDownload, which lets go of staging_
    // and fileHash_, so nothing may use them after it.
    if (fileBytes_ > file.length) {
      reply->abort();
      return;
    }
    fileHash_->addData(chunk);
    if (staging_->write(chunk) != chunk.size()) reply->abort();
    const int64_t chunkSize = chunk.size();
    update([chunkSize](UpdateState& s) { s.doneBytes += chunkSize; });
  }));
}

bool UpdateController::restartToUpdate() {
  // finished is set only when the last file has passed its checks, so no partly filled staging
  // folder is swapped in.
  if (!current().finished) return false;
  QString error;
  if (!update_files::swapIn(settings_.installDir, stagingDir(), changed_, &error)) {
    print(QStringLiteral("Update failed, the installed application is unchanged: ") + error);
    // Removed only now that swapIn has returned, since it puts files back from the originals kept
    // in there.
    removeStaging();
    update([&](UpdateState& s) {
      // The staged files are gone, so another attempt has to start with download, for which build_
      // and changed_ are still there.
      s.finished = false;
      s.error = error;
    });
    return false;
  }
  // Takes the kept originals with it; after this the replaced files can't be brought back.
  removeStaging();
  print(QStringLiteral("Update installed, restarting"));
  if (restart_) restart_();
  return true;
}

UpdateController::RestartAction UpdateController::standardRestart() {
  return [] {
    const QString program = QCoreApplication::applicationFilePath();
    QStringList arguments = QCoreApplication::arguments();
    // The first argument is the program itself, which startDetached is given separately.
    if (!arguments.isEmpty()) arguments.removeFirst();
    // Quits only when the new process has started; otherwise the running application stays open.
    if (QProcess::startDetached(program, arguments)) QCoreApplication::exit(0);
  };
}

}  // namespace quillon::shell
