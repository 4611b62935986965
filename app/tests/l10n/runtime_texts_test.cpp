// Texts delivered at run time by the translation service (the loopback server stands in for
// it): they take precedence key by key over the built-in texts, arrive without start-up ever
// waiting for them, replace the texts already shown, come from the disk cache at the next start,
// are downloaded at most once per update interval, and anything malformed, too large, late or
// unsafe leaves the built-in texts showing.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "logic/l10n/crowdin_localizations.h"
#include "support/event_loop.h"
#include "support/loopback_http.h"
#include "testing/time_budget.h"

namespace quillon::l10n {
namespace {

using namespace std::chrono_literals;
using quillon::testing::HttpReply;
using quillon::testing::LoopbackHttpServer;
using quillon::testing::runUntil;

// 27 characters, the same length that DefaultsAndOverrides expects of the built-in identifier.
const QString kDistribution = "testdistribution0123456789a";
// Every request the client may send starts with this path: settings() gives "/svc" as the service
// and the client appends the distribution. It is built from kDistribution, so it must stay below
// it in the file.
const std::string kBase = "/svc/" + kDistribution.toStdString();

QByteArray json(const QJsonObject& object) { return QJsonDocument(object).toJson(); }

// Goes to the built-in tables directly, past any client or scope, so it gives the expected value
// for a text that the service did not deliver.
QString builtIn(const char* tag, TextKey key) {
  return lookupAppLocalizations(Locale::fromTag(QString::fromLatin1(tag)))->text(key);
}

// Members are destroyed in reverse order, so the client goes before the clock value, the cache
// folder and the server that it uses. Keep it declared below them.
class RuntimeTextsTest : public ::testing::Test {
 protected:
  LoopbackHttpServer server;
  QTemporaryDir cache;
  QTemporaryDir preferencesDir;
  // The initializer reads preferencesDir, which therefore has to be declared above it.
  QSettings preferences{preferencesDir.filePath("prefs.ini"), QSettings::IniFormat};
  // The client's clock, in seconds. Tests move it to pass the update interval without waiting;
  // request timeouts and server delays still run in real time.
  int64_t now = 1'700'000'000;
  std::unique_ptr<CrowdinClient> client;
  model::StateData<Locale> appLocale;

  void SetUp() override {
    ASSERT_TRUE(server.isListening());
    // Comes after the listening check because settings() takes the service address from the
    // server.
    client = makeClient();
  }

  CrowdinSettings settings() {
    CrowdinSettings s;
    s.distribution = kDistribution;
    s.service = server.url("/svc");
    s.cacheFolder = cache.path();
    // Two requests in a row that both time out take 4 s, which still ends within the 5 s that
    // settle() waits.
    s.requestTimeout = 2s;
    return s;
  }
  // A second client made here has the same cache folder and the same clock as the first, so
  // replacing the client plays the next start of the app. Without an argument it uses settings().
  std::unique_ptr<CrowdinClient> makeClient(std::optional<CrowdinSettings> s = std::nullopt) {
    return std::make_unique<CrowdinClient>(s ? *s : settings(), [this] { return now; });
  }

  // The default languages are codes of the service, not app locales: es-ES stands for es too, and
  // zh-CN for zh. The client replaces %locale% in each file path with such a code.
  void serveManifest(int64_t timestamp, QStringList languages = {"de", "es-ES", "fr", "zh-CN"},
                     QStringList files = {"/content/%locale%.json"}) {
    server.route(kBase + "/manifest.json",
                 {200, json({{"files", QJsonArray::fromStringList(files)},
                             {"languages", QJsonArray::fromStringList(languages)},
                             {"timestamp", static_cast<double>(timestamp)}})});
  }
  // The timestamp is part of the route: serveTexts("fr", 6, ...) answers only
  // /content/fr.json?timestamp=6 below kBase. A client that asks with the stamp of an older
  // manifest does not get these texts. A file name is given only when the manifest has another
  // path pattern.
  void serveTexts(const std::string& language, int64_t timestamp, HttpReply reply,
                  const std::string& file = "") {
    server.route(kBase + "/content/" + (file.empty() ? language + ".json" : file) +
                     "?timestamp=" + std::to_string(timestamp),
                 std::move(reply));
  }
  // Counts over the server's whole life. clearRoutes() drops the routes but not the recorded
  // requests, so tests compare with an earlier count or expect the running total.
  size_t contentRequests() const {
    size_t n = 0;
    for (const auto& r : server.requests()) n += r.find("/content/") != std::string::npos ? 1u : 0u;
    return n;
  }
  // Runs the event loop until the client has nothing open, and returns false after 5 s. Held
  // downloads count as busy, so call this only after releaseDownloads().
  bool settle() {
    return runUntil([&] { return !client->isBusy(); }, 5s);
  }
};

TEST_F(RuntimeTextsTest, DeliveredTextsWinKeyByKeyAndReplaceTheShownOnes) {
  serveManifest(5);
  // The stored locale is es, but its texts are asked for as es-ES, the code serviceLanguage()
  // gives for it.
  serveTexts("es-ES", 5,
             {200, json({{"@@locale", "es-ES"},
                         {"recordStart", "Grabar ya"},
                         {"cancel", ""},
                         {"default_", "Por defecto (servicio)"},
                         {"delete", "Borrar (servicio)"}})});
  preferences.setValue("app_locale", "es");

  const auto locale = startLocalization(*client, preferences);
  ASSERT_TRUE(locale);
  appLocale.set(*locale);
  // The scope is also offered de. The checks for es below show that the locale set in appLocale
  // goes first.
  LocalizationScope scope(client.get(), [] { return std::vector<Locale>{Locale(u"de")}; });
  int shown = 0;
  auto sub = scope.texts.listen([&](const auto&) { ++shown; }, false);
  scope.follow(appLocale);
  // The first frame has texts: the built-in ones.
  EXPECT_EQ(scope.current()->localeName, u"es");
  EXPECT_EQ(scope.current()->recordStart(), builtIn("es", TextKey::recordStart));
  // Taken after follow(), whose own change may already have been counted. The event loop has not
  // run yet, so a later increase can only come from the delivered texts.
  const int before = shown;

  ASSERT_TRUE(runUntil([&] { return shown > before; }, 5s)) << "the texts never arrived";
  const auto texts = AppLocalizations::of(&scope);
  EXPECT_EQ(texts->recordStart(), u"Grabar ya");
  EXPECT_EQ(texts->cancel(), u"");  // a delivered empty text shows as empty
  // The delivered key of this getter keeps its underscore, while the key of delete_() is plain
  // "delete"; the getter's name alone does not tell which.
  EXPECT_EQ(texts->default_(), u"Por defecto (servicio)");
  EXPECT_EQ(texts->delete_(), u"Borrar (servicio)");
  EXPECT_EQ(texts->macroList(), builtIn("es", TextKey::macroList));  // missing: built-in

  // es-ES receives the same run-time texts; its own built-in texts fill the rest.
  chooseLanguage(Locale(u"es", u"ES"), *client, appLocale, preferences);
  // No event loop runs between the choice and these checks: es and es-ES share one service
  // language, so the texts already loaded must serve at once.
  EXPECT_EQ(scope.current()->localeName, u"es_ES");
  EXPECT_EQ(scope.current()->recordStart(), u"Grabar ya");
  EXPECT_EQ(scope.current()->macroList(), builtIn("es-ES", TextKey::macroList));
  EXPECT_TRUE(settle());

  // A language without delivered texts shows the built-in ones.
  chooseLanguage(Locale(u"ja"), *client, appLocale, preferences);
  EXPECT_TRUE(settle());
  EXPECT_EQ(scope.current()->recordStart(), builtIn("ja", TextKey::recordStart));
  // No value and a null pointer both count as no delivered texts, and value_or(nullptr) folds the
  // two into one check.
  EXPECT_EQ(client->texts.value().value_or(nullptr), nullptr);
}

TEST_F(RuntimeTextsTest, AHangingServiceDoesNotDelayStartUp) {
  server.route(kBase + "/manifest.json", {.hang = true});
  CrowdinSettings s = settings();
  // Longer than the test takes, so the request is still open when the client is destroyed at the
  // end and has not simply timed out.
  s.requestTimeout = 10s;
  client = makeClient(s);
  preferences.setValue("app_locale", "fr");

  QElapsedTimer timer;
  // The time covers everything from reading the preference to the first text. The event loop does
  // not run in between, so a wait inside one of these calls would show here.
  timer.start();
  const auto locale = startLocalization(*client, preferences);
  appLocale.set(locale);
  // This scope lives until the end of the test and so outlives the client, which is reset before
  // that. Its destructor has to cope with the client being gone.
  LocalizationScope scope(client.get());
  scope.follow(appLocale);
  const auto shown = scope.current()->effectWave();
  EXPECT_LT(std::chrono::milliseconds(timer.elapsed()), test::budget(std::chrono::milliseconds(500)));
  EXPECT_EQ(shown, builtIn("fr", TextKey::effectWave));
  EXPECT_TRUE(client->isBusy());
  // Waits until the request has reached the server; otherwise the client could be destroyed before
  // anything was sent, and the open request would not be tested.
  ASSERT_TRUE(runUntil([&] { return server.requestCount(kBase + "/manifest.json") == 1; }, 5s));
  // The window stays usable and the client goes with its request still open.
  client.reset();
}

TEST_F(RuntimeTextsTest, ARequestThatGetsNoAnswerIsAbandoned) {
  serveManifest(5);
  // The manifest is answered and only the texts hang, so it is the second request that has to time
  // out.
  serveTexts("de", 5, {.hang = true});
  CrowdinSettings s = settings();
  // Far below the 5 s of settle(): a failure there means that the timeout did not work, not that
  // the test was impatient.
  s.requestTimeout = 200ms;
  client = makeClient(s);
  client->init();
  client->loadTranslations(Locale(u"de"));
  ASSERT_TRUE(settle()) << "the hanging download was never given up";
  EXPECT_EQ(client->texts.value().value_or(nullptr), nullptr);
  // std::nullopt means that no text was delivered for this key, which differs from a delivered
  // empty text.
  EXPECT_EQ(client->getText(u"de", TextKey::led), std::nullopt);
}

TEST_F(RuntimeTextsTest, TheDiskCacheServesAtOnceAndIsRefreshedAtMostEveryInterval) {
  serveManifest(5);
  serveTexts("fr", 5, {200, json({{"macro", "MACRO (v5)"}})});
  client->init();
  client->loadTranslations(Locale(u"fr"));
  ASSERT_TRUE(settle());
  EXPECT_EQ(client->getText(u"fr", TextKey::macro), u"MACRO (v5)");

  // The next start, 100 s later and without the service: the cached texts at once, and no
  // request, since they are fresh.
  server.clearRoutes();
  // The request log still holds the first start's requests, so the check is for no growth rather
  // than for an empty log.
  const size_t requests = server.requests().size();
  // 100 s is within the update interval of 900 s, so the cached texts still count as fresh.
  now += 100;
  client = makeClient();
  client->init();
  client->loadTranslations(Locale(u"fr"));
  // Checked before the event loop runs again: the text can only come from the disk, read during
  // init() or loadTranslations().
  EXPECT_EQ(client->getText(u"fr", TextKey::macro), u"MACRO (v5)");
  EXPECT_FALSE(client->isBusy());
  EXPECT_EQ(server.requests().size(), requests);

  // After the interval a load asks again; an unchanged distribution is not downloaded again.
  now += 900;
  // The routes were cleared above, so the manifest is served again, with the same timestamp 5. The
  // texts are not, as no request for them is expected.
  serveManifest(5);
  client->loadTranslations(Locale(u"fr"));
  EXPECT_EQ(client->getText(u"fr", TextKey::macro), u"MACRO (v5)");  // meanwhile: the cache
  ASSERT_TRUE(settle());
  // One manifest request from the first start and one from this load; the start in between sent
  // none.
  EXPECT_EQ(server.requestCount(kBase + "/manifest.json"), 2u);
  EXPECT_EQ(contentRequests(), 1u);

  // A changed distribution is, once the interval passed again; loads in between ask nothing.
  serveManifest(6);
  serveTexts("fr", 6, {200, json({{"macro", "MACRO (v6)"}})});
  // Only 10 s after the last manifest request. That check found nothing new and still started a
  // new interval, so this load has to stay quiet although version 6 is waiting.
  now += 10;
  client->loadTranslations(Locale(u"fr"));
  EXPECT_FALSE(client->isBusy());
  // 910 s after the last manifest request, so this load asks again, sees timestamp 6 and downloads
  // the texts a second time.
  now += 900;
  client->loadTranslations(Locale(u"fr"));
  ASSERT_TRUE(settle());
  EXPECT_EQ(client->getText(u"fr", TextKey::macro), u"MACRO (v6)");
  EXPECT_EQ(contentRequests(), 2u);
}

TEST_F(RuntimeTextsTest, AFailedDownloadKeepsTheCachedTextsAndIsNotRetriedAtOnce) {
  serveManifest(5);
  serveTexts("de", 5, {200, json({{"led", "LED (cached)"}})});
  client->init();
  client->loadTranslations(Locale(u"de"));
  ASSERT_TRUE(settle());
  // Past the interval of 900 s, so that the next load really tries the service.
  now += 1000;
  serveManifest(6);
  // The new manifest arrives and only its texts fail. The older texts must survive even though the
  // distribution is known to have changed.
  serveTexts("de", 6, {500, "down"});
  client->loadTranslations(Locale(u"de"));
  ASSERT_TRUE(settle());
  EXPECT_EQ(client->getText(u"de", TextKey::led), u"LED (cached)");
  const size_t requests = server.requests().size();
  // The clock has not moved since the failure. A failed attempt starts the interval just as a
  // successful one does, so a service that is down is not asked on every load.
  client->loadTranslations(Locale(u"de"));
  EXPECT_FALSE(client->isBusy());
  EXPECT_EQ(server.requests().size(), requests);
}

TEST_F(RuntimeTextsTest, ALaterPickWinsOverADownloadStillRunning) {
  serveManifest(5);
  serveTexts("de", 5, {.status = 200, .body = json({{"led", "LED de"}}), .delay = 300ms});
  serveTexts("fr", 5, {200, json({{"led", "LED fr"}})});
  client->init();
  // Lets whatever init() started finish first, so that the content requests counted below come
  // from the two picks alone.
  ASSERT_TRUE(settle());
  client->loadTranslations(Locale(u"de"));
  // The de request must be at the server before fr is picked, or the pick would merely replace a
  // download that had not begun.
  ASSERT_TRUE(runUntil([&] { return contentRequests() == 1; }, 5s));
  client->loadTranslations(Locale(u"fr"));
  ASSERT_TRUE(settle());
  EXPECT_EQ(client->getText(u"fr", TextKey::led), u"LED fr");
  // The condition is never true, so this just runs the event loop for 400 ms, longer than the 300
  // ms the de reply is delayed. The result is ignored on purpose.
  runUntil([] { return false; }, 400ms);  // the de reply would have come by now
  EXPECT_EQ(client->getText(u"fr", TextKey::led), u"LED fr");
  EXPECT_EQ(client->getText(u"de", TextKey::led), std::nullopt);
}

TEST_F(RuntimeTextsTest, HeldDownloadsStartOnReleaseForTheLocaleHeldThen) {
  serveManifest(5);
  serveTexts("de", 5, {200, json({{"led", "LED de"}})});
  serveTexts("fr", 5, {200, json({{"led", "LED fr"}})});
  // Held before init(), since init() may already start a download.
  client->holdDownloads();
  client->init();
  client->loadTranslations(Locale(u"de"));
  client->loadTranslations(Locale(u"fr"));
  // Gives a request sent by mistake the time to arrive; without running the event loop the empty
  // log would prove nothing.
  runUntil([] { return false; }, 100ms);
  EXPECT_TRUE(server.requests().empty()) << "a held download was sent";
  EXPECT_TRUE(client->isBusy());

  client->releaseDownloads();
  ASSERT_TRUE(settle());
  EXPECT_EQ(client->getText(u"fr", TextKey::led), u"LED fr");
  // One manifest and one content request for two loads: the hold keeps the last locale, not a
  // queue of them.
  EXPECT_EQ(server.requestCount(kBase + "/manifest.json"), 1u);
  EXPECT_EQ(contentRequests(), 1u) << "the locale left while held was downloaded too";

  // With the manifest known a content download is held the same way, and leaving its locale
  // (for one whose texts are cached and fresh) drops it.
  const size_t requests = server.requests().size();
  client->holdDownloads();
  client->loadTranslations(Locale(u"es"));  // not tried yet
  EXPECT_TRUE(client->isBusy());
  client->loadTranslations(Locale(u"fr"));
  // The fr texts are fresh because the clock has not moved, so nothing is left to do and the held
  // es download is forgotten.
  EXPECT_FALSE(client->isBusy());
  client->releaseDownloads();
  runUntil([] { return false; }, 100ms);
  EXPECT_EQ(server.requests().size(), requests);
  EXPECT_EQ(client->getText(u"fr", TextKey::led), u"LED fr");
}

TEST_F(RuntimeTextsTest, WhatTheServiceMustNotDeliverIsIgnored) {
  // One character over the limit, the shortest text that must be refused.
  const QString longText(kMaxTextLength + 1, u'x');
  struct Case {
    const char* what;
    QByteArray manifest;  // empty: a good one
    HttpReply content;
    // Tells only whether "led" arrives. The cases that also deliver "macro" expect false, because
    // their "led" is the bad entry.
    bool someTexts;  // "led" arrives
  };
  const QByteArray good = json({{"led", "LED ok"}});
  // Each row breaks one reply and leaves the other good, so a failure points to the check for that
  // reply. The last row shows that an unknown key does not spoil its neighbours.
  const Case cases[] = {
      {"manifest not JSON", "{files:", {200, good}, false},
      {"manifest not an object", "[1, 2]", {200, good}, false},
      {"manifest without languages", json({{"files", QJsonArray{"/content/%locale%.json"}}, {"timestamp", 5}}),
       {200, good}, false},
      {"manifest with a path out of the content",
       json({{"files", QJsonArray{"/../../evil/%locale%.json"}}, {"languages", QJsonArray{"de"}},
             {"timestamp", 5}}),
       {200, good}, false},
      {"manifest with an address for a path",
       json({{"files", QJsonArray{"//evil.example/%locale%.json"}}, {"languages", QJsonArray{"de"}},
             {"timestamp", 5}}),
       {200, good}, false},
      {"manifest larger than its limit", QByteArray(kMaxManifestBytes + 10, ' ') + "{}", {200, good},
       false},
      {"language not in the distribution",
       json({{"files", QJsonArray{"/content/%locale%.json"}}, {"languages", QJsonArray{"fr"}},
             {"timestamp", 5}}),
       {200, good}, false},
      {"texts not JSON", {}, {200, "{\"led\": "}, false},
      {"texts an array", {}, {200, "[\"led\"]"}, false},
      {"texts with an error status", {}, {404, good}, false},
      {"texts larger than their limit", {}, {200, QByteArray(kMaxContentBytes + 1, ' ')}, false},
      {"a value that is no text", {}, {200, json({{"led", 5}, {"macro", "M"}})}, false},
      {"a text over its length",
       {}, {200, json({{"led", longText}, {"macro", "M"}})}, false},
      {"a key of no text", {}, {200, json({{"ledd", "x"}, {"led", "LED ok"}})}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Routes, disk cache and client are all renewed for each case; otherwise texts accepted in one
    // case could show up in the next.
    server.clearRoutes();
    QDir(cache.path()).removeRecursively();
    if (c.manifest.isEmpty()) {
      serveManifest(5);
    } else {
      server.route(kBase + "/manifest.json", {200, c.manifest});
    }
    serveTexts("de", 5, c.content);
    client = makeClient();
    ::testing::internal::CaptureStdout();
    client->init();
    client->loadTranslations(Locale(u"de"));
    // The result is kept and asserted only after the capture has ended, because a failing ASSERT
    // returns at once and would leave stdout captured.
    const bool settled = settle();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(settled);
    EXPECT_EQ(client->getText(u"de", TextKey::led).has_value(), c.someTexts);
    if (!c.someTexts) {
      EXPECT_NE(printed.find("Translations: "), std::string::npos) << printed;
    }
    for (const auto& request : server.requests()) {
      // rfind with position 0 is a test for the prefix. The log is not cleared between cases, so
      // it covers the requests of all cases so far.
      EXPECT_EQ(request.rfind(kBase + "/", 0), 0u) << request;
      EXPECT_EQ(request.find(".."), std::string::npos) << request;
    }
    // The built-in text shows for each key that did not arrive.
    LocalizationScope scope(client.get());
    appLocale.set(Locale(u"de"));
    scope.follow(appLocale);
    if (!c.someTexts) {
      EXPECT_EQ(scope.current()->led(), builtIn("de", TextKey::led));
    }
  }
}

TEST_F(RuntimeTextsTest, ADistributionOfSeveralFilesIsMerged) {
  // Here %locale% names a folder and not a file, so the languages and both files have to be given
  // explicitly.
  serveManifest(7, {"zh-CN"}, {"/content/%locale%/a.json", "/content/%locale%/b.json"});
  serveTexts("zh-CN", 7, {200, json({{"led", "A"}})}, "zh-CN/a.json");
  serveTexts("zh-CN", 7, {200, json({{"macro", "B"}})}, "zh-CN/b.json");
  client->init();
  client->loadTranslations(Locale(u"zh"));
  ASSERT_TRUE(settle());
  // Asked by the service's code zh-CN although the locale loaded was zh. Both files end up in one
  // set of texts.
  EXPECT_EQ(client->getText(u"zh-CN", TextKey::led), u"A");
  EXPECT_EQ(client->getText(u"zh-CN", TextKey::macro), u"B");
}

TEST_F(RuntimeTextsTest, UnsafeSettingsTurnTheServiceOff) {
  struct Case {
    const char* what;
    QString distribution;
    QUrl service;
  };
  // Plain http as such is accepted, since the other tests reach the loopback server with it; it is
  // refused for another machine.
  const Case cases[] = {
      {"a path in the identifier", "../../etc", server.url("/svc")},
      {"an identifier with a slash", "abc/def", server.url("/svc")},
      {"an empty identifier", "", server.url("/svc")},
      {"plain http to another machine", kDistribution, QUrl("http://192.0.2.1/svc")},
      {"another scheme", kDistribution, QUrl("file:///tmp/svc")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CrowdinSettings s = settings();
    s.distribution = c.distribution;
    s.service = c.service;
    client = makeClient(s);
    ::testing::internal::CaptureStdout();
    client->init();
    client->loadTranslations(Locale(u"de"));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // Asked right after the load, without running the event loop: no download may even be waiting.
    EXPECT_FALSE(client->isBusy());
    EXPECT_NE(printed.find("only the built-in texts show"), std::string::npos) << printed;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(RuntimeTextsTest, ABrokenCacheIsIgnored) {
  serveManifest(5);
  serveTexts("de", 5, {200, json({{"led", "LED net"}})});
  // The cache keeps one folder per distribution, with the manifest and one texts file per service
  // language.
  const QString folder = cache.filePath(kDistribution);
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const char* name : {"manifest.json", "texts-de.json"}) {
    // The file object ends with each round of the loop, which closes and flushes it before the
    // client reads the folder.
    QFile f(folder + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Broken in two ways: the object is never closed, and "fetched" holds a word.
    f.write("{\"fetched\": \"soon\"");
  }
  ::testing::internal::CaptureStdout();
  // The client was made in SetUp(), before these files existed, so it has to read its cache here
  // and not in its constructor.
  client->init();
  client->loadTranslations(Locale(u"de"));
  // The event loop has not run, so the network text cannot be here yet; a value would have come
  // from the broken file.
  EXPECT_EQ(client->getText(u"de", TextKey::led), std::nullopt);
  ASSERT_TRUE(settle());
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("is ignored"), std::string::npos) << printed;
  EXPECT_EQ(client->getText(u"de", TextKey::led), u"LED net");
}

TEST(RuntimeTextSettings, DefaultsAndOverrides) {
  QTemporaryDir dir;
  QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
  CrowdinSettings s = CrowdinSettings::fromSettings(settings);
  EXPECT_EQ(s.distribution, u"3c1b2a0d9e8f7c6b5a4d3e2f1t0");
  EXPECT_EQ(s.distribution.size(), 27);
  EXPECT_EQ(s.service.scheme(), u"https");
  EXPECT_EQ(s.updateInterval, std::chrono::seconds(900));
  settings.setValue("translations/distribution", "abc");
  settings.setValue("translations/service", "https://texts.example/ota");
  s = CrowdinSettings::fromSettings(settings);
  EXPECT_EQ(s.distribution, u"abc");
  EXPECT_EQ(s.service, QUrl("https://texts.example/ota"));
  // es and zh get a region added, pt-PT keeps its own and fil stays bare, so the service code
  // cannot be built from the locale's tag by one simple rule.
  EXPECT_EQ(CrowdinClient::serviceLanguage(Locale(u"es")), u"es-ES");
  EXPECT_EQ(CrowdinClient::serviceLanguage(Locale(u"pt", u"PT")), u"pt-PT");
  EXPECT_EQ(CrowdinClient::serviceLanguage(Locale(u"zh")), u"zh-CN");
  EXPECT_EQ(CrowdinClient::serviceLanguage(Locale(u"fil")), u"fil");
  EXPECT_EQ(CrowdinClient::serviceLanguage(Locale(u"en", u"US")), u"");
}

}  // namespace
}  // namespace quillon::l10n
