// The translation client: texts that the translation service delivers at run time, for one
// locale at a time, with a cache on disk.
//
// The service publishes, under its address and the distribution identifier, a manifest
//   GET <service>/<distribution>/manifest.json
//   {"files": ["/content/%locale%.json", ...], "languages": ["de", "es-ES", ...],
//    "timestamp": 1700000000}
// and, per target language, the files the manifest names (paths in the distribution's content
// folder), with "%locale%" replaced by the language:
//   GET <service>/<distribution>/content/<language>.json?timestamp=<timestamp>
//   {"recordStart": "...", ...}       (keys of the text table; "@" members are ignored)
//
// Nothing here ever waits on the network. init() and loadTranslations() answer at once: a load
// serves the texts cached on disk by the last download at once, and downloads the locale's
// texts only when the cached ones are older than the update interval (900 s) and no download
// for it was tried within that time. Texts that arrive later replace the held ones through
// `texts`. Every failure (no network, a time-out, an error status, a malformed or over-long
// document, a language that the distribution does not have) is printed as one line and leaves
// the held texts as they were; the built-in texts then show.
//
// Single-threaded: used on the thread of the Qt event loop.
#pragma once

#include <QString>
#include <QUrl>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "device/state_data.h"
#include "logic/l10n/locale.h"
#include "logic/l10n/texts_table.h"

class QNetworkAccessManager;
class QNetworkReply;
class QObject;
class QSettings;
class QByteArray;
class QJsonObject;

namespace quillon::l10n {

struct CrowdinSettings {
  // The keys of the two application settings.
  static constexpr const char* kDistributionKey = "translations/distribution";
  static constexpr const char* kServiceKey = "translations/service";
  static constexpr const char* kDefaultDistribution = "3c1b2a0d9e8f7c6b5a4d3e2f1t0";
  static constexpr const char* kDefaultService = "https://distributions.crowdin.net";

  QString distribution = QString::fromLatin1(kDefaultDistribution);
  QUrl service = QUrl(QString::fromLatin1(kDefaultService));
  std::chrono::seconds updateInterval{900};
  // A request that receives nothing for this long is abandoned.
  std::chrono::milliseconds requestTimeout{15000};
  // The folder of the cached downloads (empty: none are kept).
  QString cacheFolder;

  // The settings with the application's values: the two keys above where set, the cache in
  // the application's cache folder.
  static CrowdinSettings fromSettings(const QSettings& settings);
};

// Limits on what the service may deliver; anything larger is ignored.
inline constexpr int64_t kMaxManifestBytes = 64 * 1024;
inline constexpr int64_t kMaxContentBytes = 1024 * 1024;
inline constexpr int kMaxContentFiles = 16;
inline constexpr qsizetype kMaxTextLength = 2000;  // UTF-16 code units

// The run-time texts of one target language of the service.
struct RuntimeTexts {
  QString language;  // the service's language ("es-ES")
  std::array<std::optional<QString>, kTextKeyCount> texts;
};

class CrowdinClient {
 public:
  // Seconds since the epoch; the wall clock unless a test gives another.
  using Clock = std::function<int64_t()>;

  explicit CrowdinClient(CrowdinSettings settings, Clock clock = {});
  ~CrowdinClient();
  CrowdinClient(const CrowdinClient&) = delete;
  CrowdinClient& operator=(const CrowdinClient&) = delete;

  // Starts the client once: takes the cached manifest and, when it is missing or older than the
  // update interval, downloads the manifest in the background. Invalid settings (an identifier
  // that is not lower-case letters and digits, an address that is neither https nor a loopback
  // http address) turn the service off for the run, with a printed line.
  void init();

  // Makes `locale` the held locale: its cached run-time texts at once (or none), and a download
  // in the background when they are stale. A locale that is not one of the supported entries has
  // no run-time texts.
  void loadTranslations(const Locale& locale);

  // The run-time text of a key for a service language (serviceLanguage()); none when the client
  // holds no texts of that language or none for the key. Never waits.
  std::optional<QString> getText(QStringView language, TextKey key) const;

  // The held run-time texts; set whenever they change (none until a load found some).
  model::StateData<std::shared_ptr<const RuntimeTexts>> texts;

  // Whether a download is running or held.
  bool isBusy() const;

  // While held, downloads the client decides on wait and start on release, in the order they
  // were decided (a held download of a locale that was left since is dropped). The application
  // holds them until its first window is on the screen: setting up the first secure connection
  // takes a noticeable moment of the event loop.
  void holdDownloads();
  void releaseDownloads();

  // The service's target language for a supported entry: es, es-ES give "es-ES", pt and pt-PT
  // "pt-PT", zh and zh-CN "zh-CN", any other entry its language code; empty for other locales.
  static QString serviceLanguage(const Locale& locale);

 private:
  struct Manifest {
    int64_t timestamp = 0;
    QStringList files;
    QStringList languages;
    int64_t fetched = 0;
  };
  struct CachedTexts {
    std::shared_ptr<const RuntimeTexts> texts;
    int64_t timestamp = 0;
    int64_t fetched = 0;
  };
  struct ContentLoad;
  using Done = std::function<void(std::optional<QByteArray> body, const QString& error)>;

  bool stale(int64_t fetched) const;
  void fetchManifest();
  void sendManifestRequest();
  void startContent(const QString& language);
  void finishContent(uint64_t id);
  QNetworkReply* get(const QUrl& url, int64_t maxBytes, Done done);
  void cancelContent();
  QUrl serviceUrl(const QString& path) const;

  std::optional<Manifest> readCachedManifest() const;
  std::optional<CachedTexts> readCachedTexts(const QString& language) const;
  void writeCache(const QString& fileName, const QJsonObject& document) const;
  QString cachePath(const QString& fileName) const;

  CrowdinSettings settings_;
  Clock clock_;
  bool started_ = false;
  bool enabled_ = false;
  std::optional<Manifest> manifest_;
  bool manifestRunning_ = false;
  bool held_ = false;
  bool manifestHeld_ = false;
  QString contentHeld_;  // the language whose download waits for the release
  // The language of the latest load that waits for the manifest before its download.
  QString waiting_;
  std::unique_ptr<ContentLoad> content_;
  uint64_t nextLoadId_ = 1;
  // When a download of each language was last tried in this run.
  std::map<QString, int64_t> lastTried_;
  std::unique_ptr<QNetworkAccessManager> network_;
  // The receiver of every reply's signals; destroyed first, so that no callback runs while the
  // client goes.
  std::unique_ptr<QObject> context_;
};

// The parsers of the service's documents, exposed for tests; none (with `error` set) for a
// malformed document.
struct ParsedManifest {
  int64_t timestamp = 0;
  QStringList files;
  QStringList languages;
};
std::optional<ParsedManifest> parseManifest(const QByteArray& json, QString* error);
// The texts of a content document: keys of the table with text values, at most kMaxTextLength
// long; other members are left out (counted in `ignored`).
std::optional<std::map<TextKey, QString>> parseContent(const QByteArray& json, QString* error,
                                                       int* ignored = nullptr);

}  // namespace quillon::l10n
