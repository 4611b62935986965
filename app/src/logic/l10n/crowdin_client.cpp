/*
 * Fetches the texts of one locale at a time from the translation service and keeps them in a disk
 * cache. init() checks the settings and takes the cached manifest; until it has enabled the
 * client, loadTranslations() only drops the held texts. A load publishes the cached texts first,
 * then either starts the content download or leaves its language in waiting_ for the manifest
 * reply to pick up. Replies pass through get(), which limits their size, to callbacks that parse
 * and merge them; finishContent() then writes the cache and sets `texts`. While downloads are
 * held, the decided request is parked and releaseDownloads() starts it.
 */
#include "logic/l10n/crowdin_client.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "bridge/diagnostics.h"

namespace quillon::l10n {
namespace {

void print(const QString& line) {
  client::printLine(std::string("Translations: ") + line.toStdString());
}

// The identifier becomes both a segment of the service address and a folder name in the cache, so
// a slash or a dot must not get into it. Its length is 1 to 64 characters.
bool validDistribution(const QString& id) {
  if (id.isEmpty() || id.size() > 64) return false;
  for (const QChar c : id) {
    if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))) return false;
  }
  return true;
}

// https anywhere; plain http only to this machine (test servers).
bool validService(const QUrl& url) {
  // A query or fragment is refused because serviceUrl() replaces only the path, so either would be
  // carried into the request addresses.
  if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment()) return false;
  if (url.scheme() == u"https") return true;
  if (url.scheme() != u"http") return false;
  if (url.host() == u"localhost") return true;
  const QHostAddress address(url.host());
  return !address.isNull() && address.isLoopback();
}

// A path of the manifest's "files": in the distribution's content folder, of plain characters,
// without "..", empty segments, a query or a fragment.
bool validFilePath(const QString& path) {
  if (path.size() > 200 || !path.startsWith(u"/content/")) return false;
  for (const QChar c : path) {
    // The percent sign is allowed for the sake of the "%locale%" placeholder, which startContent()
    // replaces later.
    const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                       (c >= u'0' && c <= u'9') || c == u'/' || c == u'.' || c == u'-' ||
                       c == u'_' || c == u'%';
    if (!plain) return false;
  }
  // The leading slash is dropped first, since it would give an empty first segment and refuse
  // every path. "/content//a.json" splits into "content", "" and "a.json" and is refused; so is a
  // path that ends in a slash.
  const QStringList segments = path.mid(1).split(u'/');
  for (const QString& segment : segments) {
    if (segment.isEmpty() || segment == u"." || segment == u"..") return false;
  }
  return true;
}

std::optional<int64_t> integer(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const double d = value.toDouble();
  // JSON numbers arrive as doubles. The upper limit lies just below 2^53, up to which a double
  // holds each whole number exactly, so the cast loses nothing. Writing the test as !(d >= 0) also
  // refuses NaN. 1700000000 passes; -1 and 1.5 do not.
  if (!(d >= 0) || d > 9.0e15 || std::floor(d) != d) return std::nullopt;
  return static_cast<int64_t>(d);
}

// All or nothing: one element that is not a text refuses the whole list, and so does a list longer
// than maxCount.
std::optional<QStringList> strings(const QJsonValue& value, int maxCount) {
  if (!value.isArray()) return std::nullopt;
  const QJsonArray array = value.toArray();
  if (array.size() > maxCount) return std::nullopt;
  QStringList out;
  for (const QJsonValue& item : array) {
    if (!item.isString()) return std::nullopt;
    out.push_back(item.toString());
  }
  return out;
}

// Writes `error` only on failure and without a null check, so callers must pass a valid pointer.
std::optional<QJsonObject> object(const QByteArray& json, QString* error) {
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    *error = QStringLiteral("not valid JSON (%1 at byte %2)")
                 .arg(parseError.errorString())
                 .arg(parseError.offset);
    return std::nullopt;
  }
  if (!document.isObject()) {
    *error = QStringLiteral("not a JSON object");
    return std::nullopt;
  }
  return document.object();
}

// Used for the downloaded manifest and for the cached one, so a file on disk has to pass the same
// checks as an answer of the service.
std::optional<ParsedManifest> manifestFrom(const QJsonObject& root, QString* error) {
  ParsedManifest manifest;
  const auto files = strings(root.value(u"files"), kMaxContentFiles);
  const auto languages = strings(root.value(u"languages"), 1000);
  const auto timestamp = integer(root.value(u"timestamp"));
  if (!files) {
    *error = QStringLiteral("\"files\" is not a list of at most %1 texts").arg(kMaxContentFiles);
    return std::nullopt;
  }
  if (!languages) {
    *error = QStringLiteral("\"languages\" is not a list of texts");
    return std::nullopt;
  }
  if (!timestamp) {
    *error = QStringLiteral("\"timestamp\" is not a whole number");
    return std::nullopt;
  }
  // One unacceptable path refuses the whole manifest, so startContent() can use the listed paths
  // without checking them again.
  for (const QString& file : *files) {
    if (!validFilePath(file)) {
      *error = QStringLiteral("the file path \"%1\" is not a plain path").arg(file.left(100));
      return std::nullopt;
    }
  }
  manifest.files = *files;
  manifest.languages = *languages;
  manifest.timestamp = *timestamp;
  return manifest;
}

// Lenient where the manifest is strict: an unusable entry is counted and skipped, and the others
// are kept. Members starting with "@" are not counted. A text of exactly kMaxTextLength is still
// taken.
std::map<TextKey, QString> contentFrom(const QJsonObject& root, int* ignored) {
  std::map<TextKey, QString> texts;
  int skipped = 0;
  for (auto it = root.begin(); it != root.end(); ++it) {
    if (it.key().startsWith(u'@')) continue;  // metadata of a text file
    const auto key = keyFromName(it.key());
    if (!key || !it.value().isString() || it.value().toString().size() > kMaxTextLength) {
      ++skipped;
      continue;
    }
    texts[*key] = it.value().toString();
  }
  if (ignored) *ignored = skipped;
  return texts;
}

// The counterpart of contentFrom() for the cache files. Keys without a text are left out, so they
// come back as "none" and not as empty texts.
QJsonObject contentObject(const RuntimeTexts& texts) {
  QJsonObject object;
  for (size_t k = 0; k < kTextKeyCount; ++k) {
    if (!texts.texts[k]) continue;
    const std::string_view name = keyName(static_cast<TextKey>(k));
    object.insert(QLatin1String(name.data(), static_cast<qsizetype>(name.size())),
                  *texts.texts[k]);
  }
  return object;
}

std::shared_ptr<const RuntimeTexts> runtimeTexts(const QString& language,
                                                 const std::map<TextKey, QString>& texts) {
  auto out = std::make_shared<RuntimeTexts>();
  out->language = language;
  for (const auto& [key, text] : texts) out->texts[static_cast<size_t>(key)] = text;
  return out;
}

}  // namespace

// A default applies only when its key is absent. A key that is set to an empty text stays empty,
// and init() then turns the service off.
CrowdinSettings CrowdinSettings::fromSettings(const QSettings& settings) {
  CrowdinSettings out;
  out.distribution =
      settings.value(QLatin1String(kDistributionKey), QLatin1String(kDefaultDistribution))
          .toString();
  out.service = QUrl(
      settings.value(QLatin1String(kServiceKey), QLatin1String(kDefaultService)).toString());
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  if (!cache.isEmpty()) out.cacheFolder = cache + QStringLiteral("/translations");
  return out;
}

std::optional<ParsedManifest> parseManifest(const QByteArray& json, QString* error) {
  const auto root = object(json, error);
  if (!root) return std::nullopt;
  return manifestFrom(*root, error);
}

// Fails only when the document is not a JSON object. An object without one usable entry succeeds
// with an empty map, and an `ignored` count is written only on success.
std::optional<std::map<TextKey, QString>> parseContent(const QByteArray& json, QString* error,
                                                       int* ignored) {
  const auto root = object(json, error);
  if (!root) return std::nullopt;
  return contentFrom(*root, ignored);
}

// One download of all the files of a language. `remaining` counts the replies still awaited, and
// `failed` stays set once any of them fails. The replies are weak pointers because get() lets each
// reply delete itself after it finishes.
struct CrowdinClient::ContentLoad {
  uint64_t id = 0;
  QString language;
  int64_t timestamp = 0;
  int remaining = 0;
  bool failed = false;
  std::map<TextKey, QString> texts;
  std::vector<QPointer<QNetworkReply>> replies;
};

CrowdinClient::CrowdinClient(CrowdinSettings settings, Clock clock)
    : settings_(std::move(settings)),
      clock_(clock ? std::move(clock) : [] { return QDateTime::currentSecsSinceEpoch(); }),
      network_(std::make_unique<QNetworkAccessManager>()),
      context_(std::make_unique<QObject>()) {}

CrowdinClient::~CrowdinClient() {
  // No callback may run from here on: the replies' connections go with their receiver, then
  // the access manager aborts and deletes the replies still running.
  context_.reset();
  network_.reset();
}

QString CrowdinClient::serviceLanguage(const Locale& locale) {
  if (!isSupportedEntry(locale)) return {};
  const QString& language = locale.languageCode();
  if (language == u"es") return QStringLiteral("es-ES");
  if (language == u"pt") return QStringLiteral("pt-PT");
  if (language == u"zh") return QStringLiteral("zh-CN");
  return language;
}

bool CrowdinClient::stale(int64_t fetched) const {
  const int64_t age = clock_() - fetched;
  // A negative age means that the clock was set back since the fetch; without this test such an
  // entry would count as fresh until the clock caught up. With the interval of 900 s, texts
  // fetched at 1000 are fresh at 1899 and stale at 1900.
  return age < 0 || age >= settings_.updateInterval.count();
}

bool CrowdinClient::isBusy() const {
  // A held manifest request needs no test of its own, since fetchManifest() sets manifestRunning_
  // before it looks at the hold.
  return manifestRunning_ || content_ != nullptr || !contentHeld_.isEmpty();
}

void CrowdinClient::holdDownloads() { held_ = true; }

void CrowdinClient::releaseDownloads() {
  // The flag must be down before startContent() runs, which would otherwise park the language
  // again. A release without a hold does nothing.
  if (!std::exchange(held_, false)) return;
  if (std::exchange(manifestHeld_, false)) sendManifestRequest();
  if (!contentHeld_.isEmpty()) startContent(std::exchange(contentHeld_, QString()));
}

void CrowdinClient::init() {
  if (started_) return;
  // Set before the checks, so that refused settings are reported once and not tried again in this
  // run.
  started_ = true;
  if (!validDistribution(settings_.distribution)) {
    print(QStringLiteral("the distribution identifier \"%1\" is not lower-case letters and "
                         "digits; only the built-in texts show")
              .arg(settings_.distribution.left(80)));
    return;
  }
  if (!validService(settings_.service)) {
    print(QStringLiteral("the service address \"%1\" is neither https nor a loopback address; "
                         "only the built-in texts show")
              .arg(settings_.service.toString().left(200)));
    return;
  }
  enabled_ = true;
  manifest_ = readCachedManifest();
  // A stale manifest stays in manifest_ while the new one is fetched, so content can still be
  // loaded from it if that request fails.
  if (!manifest_ || stale(manifest_->fetched)) fetchManifest();
}

void CrowdinClient::loadTranslations(const Locale& locale) {
  // The former locale's download, parked or running, and its wait for the manifest end first;
  // otherwise its texts could later replace those of the new locale.
  cancelContent();
  waiting_.clear();
  const QString language = serviceLanguage(locale);
  std::optional<CachedTexts> cached;
  if (enabled_ && !language.isEmpty()) cached = readCachedTexts(language);
  const std::shared_ptr<const RuntimeTexts> held = cached ? cached->texts : nullptr;
  // Without cached texts this sets null, which drops the former locale's texts. When nothing was
  // held either, the set is skipped, as nothing changes.
  if (held || texts.value().value_or(nullptr)) texts.set(held);
  if (!enabled_ || language.isEmpty()) return;

  if (cached && !stale(cached->fetched)) return;
  // Limits the tries when the service keeps failing, because a failure leaves the cached time old.
  // With the interval of 900 s, a try at 1000 blocks another at 1500 and allows one at 1900.
  const auto tried = lastTried_.find(language);
  if (tried != lastTried_.end() && !stale(tried->second)) return;
  lastTried_[language] = clock_();

  // The content depends on the manifest's file list, languages and timestamp, so a fresh manifest
  // is awaited first. Only the latest language waits, and a manifest request already under way is
  // shared.
  if (!manifest_ || stale(manifest_->fetched)) {
    waiting_ = language;
    if (!manifestRunning_) fetchManifest();
    return;
  }
  startContent(language);
}

// The language has to match exactly: while "es-ES" is held, asking for "es" gives none. Callers
// should pass the result of serviceLanguage().
std::optional<QString> CrowdinClient::getText(QStringView language, TextKey key) const {
  const auto& held = texts.value();
  if (!held || !*held || (*held)->language != language) return std::nullopt;
  return (*held)->texts[static_cast<size_t>(key)];
}

// `path` must begin with a slash. Slashes at the end of the configured address are cut, so "/t"
// and "/t/" give the same result.
QUrl CrowdinClient::serviceUrl(const QString& path) const {
  QUrl url = settings_.service;
  QString base = url.path();
  while (base.endsWith(u'/')) base.chop(1);
  url.setPath(base + u'/' + settings_.distribution + path);
  return url;
}

// Calls `done` from the finished signal, with either a body or an error text, and not at all once
// context_ is gone. The returned reply deletes itself after finishing, so a caller that keeps it
// needs a QPointer.
QNetworkReply* CrowdinClient::get(const QUrl& url, int64_t maxBytes, Done done) {
  QNetworkRequest request(url);
  request.setTransferTimeout(static_cast<int>(settings_.requestTimeout.count()));
  // Redirects are followed, except from https to http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply* reply = network_->get(request);
  auto body = std::make_shared<QByteArray>();
  auto tooLarge = std::make_shared<bool>(false);
  const auto take = [reply, body, tooLarge, maxBytes] {
    if (*tooLarge) return;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > maxBytes) *tooLarge = true;
    // Reads at most one byte past the limit, which is enough to prove the excess without buffering
    // more. With a limit of 65536 and 65000 bytes held, at most 537 are read; a body of exactly
    // 65536 still passes.
    if (reply->isOpen()) body->append(reply->read(maxBytes + 1 - body->size()));
    if (body->size() > maxBytes) *tooLarge = true;
    // The abort makes the reply finish, and its handler calls `take` again; the flag, already set,
    // makes that call return at once.
    if (*tooLarge) reply->abort();
  };
  // The headers are checked as soon as they arrive, so a declared length above the limit ends the
  // request before its body is collected.
  QObject::connect(reply, &QNetworkReply::metaDataChanged, context_.get(), take);
  QObject::connect(reply, &QNetworkReply::readyRead, context_.get(), take);
  QObject::connect(reply, &QNetworkReply::finished, context_.get(),
                   [reply, body, tooLarge, maxBytes, take, done = std::move(done)] {
                     reply->deleteLater();
                     // Collects what is still unread before the outcome is judged.
                     take();
                     const QString where = reply->url().toString(QUrl::RemoveQuery);
                     // Must come before the test for a cancelled reply: an abort for size reports
                     // the same error and would be printed as a time-out.
                     if (*tooLarge) {
                       done(std::nullopt,
                            QStringLiteral("%1 is larger than %2 bytes").arg(where).arg(maxBytes));
                       return;
                     }
                     if (reply->error() == QNetworkReply::OperationCanceledError) {
                       // Only the transfer time-out cancels a reply whose answer is awaited.
                       done(std::nullopt, QStringLiteral("%1: no answer in time").arg(where));
                       return;
                     }
                     if (reply->error() != QNetworkReply::NoError) {
                       done(std::nullopt, QStringLiteral("%1: %2").arg(where, reply->errorString()));
                       return;
                     }
                     // A reply can end without a network error and still not be a 200, for example
                     // a 204 with no body; only a 200 counts as a document.
                     const int status =
                         reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                     if (status != 200) {
                       done(std::nullopt, QStringLiteral("%1 answered %2").arg(where).arg(status));
                       return;
                     }
                     done(*body, {});
                   });
  return reply;
}

void CrowdinClient::fetchManifest() {
  // Set even when the request is only parked, so that a load in the meantime waits for it and does
  // not start a second one.
  manifestRunning_ = true;
  if (held_) {
    manifestHeld_ = true;
    return;
  }
  sendManifestRequest();
}

void CrowdinClient::sendManifestRequest() {
  get(serviceUrl(QStringLiteral("/manifest.json")), kMaxManifestBytes,
      [this](std::optional<QByteArray> body, const QString& error) {
        manifestRunning_ = false;
        QString why = error;
        std::optional<ParsedManifest> parsed;
        if (body) parsed = parseManifest(*body, &why);
        if (parsed) {
          // The fetch time is the client's own clock, while the timestamp is the service's mark of
          // its content. stale() looks at the first, and startContent() compares the second.
          manifest_ = Manifest{parsed->timestamp, parsed->files, parsed->languages, clock_()};
          writeCache(QStringLiteral("manifest.json"),
                     QJsonObject{{"fetched", static_cast<double>(manifest_->fetched)},
                                 {"timestamp", static_cast<double>(manifest_->timestamp)},
                                 {"files", QJsonArray::fromStringList(manifest_->files)},
                                 {"languages", QJsonArray::fromStringList(manifest_->languages)}});
        } else if (body) {
          print(QStringLiteral("the manifest is ignored: %1").arg(why));
        } else {
          print(QStringLiteral("no manifest: %1").arg(why));
        }
        // Runs after a failure too: startContent() then works from the older manifest, or returns
        // if there is none.
        if (!waiting_.isEmpty()) {
          const QString language = std::exchange(waiting_, QString());
          startContent(language);
        }
      });
}

// Checks everything that needs no network before it looks at the hold, so only a real download is
// parked. A release calls it again from the top.
void CrowdinClient::startContent(const QString& language) {
  if (!manifest_) return;  // printed when the manifest failed
  if (!manifest_->languages.contains(language)) {
    print(QStringLiteral("the distribution has no texts for %1").arg(language));
    return;
  }
  const auto cached = readCachedTexts(language);
  // Only the fetch time is renewed, which keeps the texts fresh for another interval. `texts` is
  // not set, because loadTranslations() has already published this cached copy.
  if (cached && cached->timestamp == manifest_->timestamp) {
    // The distribution has not changed since those texts were downloaded.
    writeCache(QStringLiteral("texts-%1.json").arg(language),
               QJsonObject{{"fetched", static_cast<double>(clock_())},
                           {"timestamp", static_cast<double>(cached->timestamp)},
                           {"texts", contentObject(*cached->texts)}});
    return;
  }
  if (held_) {
    contentHeld_ = language;
    return;
  }
  auto load = std::make_unique<ContentLoad>();
  load->id = nextLoadId_++;
  load->language = language;
  load->timestamp = manifest_->timestamp;
  for (const QString& file : manifest_->files) {
    QString path = file;
    // For es-ES, "/content/%locale%.json" becomes "/content/es-ES.json".
    path.replace(QStringLiteral("%locale%"), language);
    QUrl url = serviceUrl(path);
    url.setQuery(QStringLiteral("timestamp=%1").arg(manifest_->timestamp));
    ++load->remaining;
    const uint64_t id = load->id;
    load->replies.push_back(
        get(url, kMaxContentBytes, [this, id](std::optional<QByteArray> body, const QString& error) {
          // A reply of a cancelled load stops here. Load ids are counted upwards, so a later load
          // for the same language does not match an old reply.
          if (!content_ || content_->id != id) return;
          --content_->remaining;
          QString why = error;
          std::optional<std::map<TextKey, QString>> parsed;
          int ignored = 0;
          if (body) parsed = parseContent(*body, &why, &ignored);
          if (!parsed) {
            print(body ? QStringLiteral("a text file of %1 is ignored: %2").arg(content_->language, why)
                       : QStringLiteral("no texts for %1: %2").arg(content_->language, why));
            // One failed file spoils the whole load, but the remaining replies are still counted
            // down, and finishContent() then discards the result.
            content_->failed = true;
          } else {
            if (ignored > 0) {
              print(QStringLiteral("%1 entries of the %2 texts are ignored (not a known key, not a "
                                   "text, or longer than %3 characters)")
                        .arg(ignored)
                        .arg(content_->language)
                        .arg(kMaxTextLength));
            }
            for (auto& [key, text] : *parsed) content_->texts[key] = std::move(text);
          }
          if (content_->remaining == 0) finishContent(id);
        }));
  }
  // A manifest with an empty file list starts nothing. Kept in content_, such a load would never
  // finish and isBusy() would stay true.
  if (load->remaining == 0) return;
  // Replies finish from the event loop, after this function has returned, so their callbacks find
  // the load in place.
  content_ = std::move(load);
}

void CrowdinClient::finishContent(uint64_t id) {
  if (!content_ || content_->id != id) return;
  // Taken out of content_ first, so the client no longer counts as busy with this load when
  // `texts` is set.
  const std::unique_ptr<ContentLoad> load = std::move(content_);
  // The cache file is left alone as well, so its old fetch time still marks it as stale.
  if (load->failed) return;  // the held texts stay
  auto fresh = runtimeTexts(load->language, load->texts);
  // Must come before the set below, which moves `fresh` away.
  writeCache(QStringLiteral("texts-%1.json").arg(load->language),
             QJsonObject{{"fetched", static_cast<double>(clock_())},
                         {"timestamp", static_cast<double>(load->timestamp)},
                         {"texts", contentObject(*fresh)}});
  texts.set(std::move(fresh));
}

void CrowdinClient::cancelContent() {
  contentHeld_.clear();
  if (!content_) return;
  // content_ has to be empty before the aborts, since an abort can run the reply's callback at
  // once.
  const std::unique_ptr<ContentLoad> load = std::move(content_);
  // Their callbacks find no load of their id and do nothing.
  for (const QPointer<QNetworkReply>& reply : load->replies) {
    // The pointer is null for a reply that finished earlier and has been deleted.
    if (reply) reply->abort();
  }
}

// An empty result means that no cache is kept; readers and writer both accept it. The folder per
// distribution keeps the texts of two distributions apart.
QString CrowdinClient::cachePath(const QString& fileName) const {
  if (settings_.cacheFolder.isEmpty()) return {};
  return settings_.cacheFolder + u'/' + settings_.distribution + u'/' + fileName;
}

void CrowdinClient::writeCache(const QString& fileName, const QJsonObject& document) const {
  const QString path = cachePath(fileName);
  if (path.isEmpty()) return;
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    print(QStringLiteral("cannot make the cache folder of %1").arg(path));
    return;
  }
  // QSaveFile replaces the target only on commit, so a write that fails halfway leaves the former
  // cache file as it was. A failure is printed and otherwise has no effect on the download.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(QJsonDocument(document).toJson(QJsonDocument::Compact)) < 0 || !file.commit()) {
    print(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
  }
}

namespace {

std::optional<QJsonObject> readCacheFile(const QString& path, int64_t maxBytes) {
  if (path.isEmpty()) return std::nullopt;
  QFile file(path);
  // A missing file is normal before the first download, so nothing is printed.
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes) {
    print(QStringLiteral("the cached %1 is ignored: unreadable or too large").arg(path));
    return std::nullopt;
  }
  QString error;
  auto root = object(file.readAll(), &error);
  if (!root) print(QStringLiteral("the cached %1 is ignored: %2").arg(path, error));
  return root;
}

}  // namespace

std::optional<CrowdinClient::Manifest> CrowdinClient::readCachedManifest() const {
  const QString path = cachePath(QStringLiteral("manifest.json"));
  const auto root = readCacheFile(path, kMaxManifestBytes);
  if (!root) return std::nullopt;
  QString error;
  const auto parsed = manifestFrom(*root, &error);
  // This member exists only in the cached copy, where sendManifestRequest() adds it; the cached
  // manifest is useless without it, as its age could not be told.
  const auto fetched = integer(root->value(u"fetched"));
  if (!parsed || !fetched) {
    print(QStringLiteral("the cached %1 is ignored: %2").arg(path, parsed ? QStringLiteral("no time") : error));
    return std::nullopt;
  }
  return Manifest{parsed->timestamp, parsed->files, parsed->languages, *fetched};
}

std::optional<CrowdinClient::CachedTexts> CrowdinClient::readCachedTexts(
    const QString& language) const {
  const QString path = cachePath(QStringLiteral("texts-%1.json").arg(language));
  const auto root = readCacheFile(path, kMaxContentBytes);
  if (!root) return std::nullopt;
  const auto fetched = integer(root->value(u"fetched"));
  const auto timestamp = integer(root->value(u"timestamp"));
  if (!fetched || !timestamp || !root->value(u"texts").isObject()) {
    print(QStringLiteral("the cached %1 is ignored: not a cache of texts").arg(path));
    return std::nullopt;
  }
  // The language comes from the argument that chose the file, not from the document. Unusable
  // entries are dropped without a line here, so a cache holding keys unknown to the table still
  // serves its other texts.
  return CachedTexts{runtimeTexts(language, contentFrom(root->value(u"texts").toObject(), nullptr)),
                     *timestamp, *fetched};
}

}  // namespace quillon::l10n
