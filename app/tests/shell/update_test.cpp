// The self-update client against a loopback feed: the newest build of the platform, the
// changed files, download, verification, the swap and restart; a tampered file, an escaping
// path, a link out of the install folder, a plain-http build and a read-only folder leave the
// installed application as it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "logic/shell/self_update.h"
#include "support/event_loop.h"
#include "support/loopback_http.h"

namespace quillon::testing {
namespace {

using shell::UpdateController;
using shell::UpdateSettings;

// The default for the file lists built here. HashesDocument passes the 512-bit variant instead to
// cover the other accepted length.
constexpr auto kAlgorithm = QCryptographicHash::Blake2b_256;

// Returns the raw hash bytes. The file lists carry them as Base64, so callers encode the result
// themselves.
QByteArray digest(const QByteArray& data, QCryptographicHash::Algorithm a = kAlgorithm) {
  return QCryptographicHash::hash(data, a);
}

// Creates the parent folders first, since QFile does not. A failed assertion only leaves this
// helper, and the calling test goes on. The data is flushed when `f` is destroyed at the end.
void writeFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(data);
}

// A file that can't be opened reads as "(missing)", so a comparison fails with a telling text and
// a lost file is not taken for an empty one.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// One build as the feed describes it, with room to let the server deviate from the description.
struct Build {
  std::map<QString, QByteArray> files;  // path -> contents the feed promises
  // An entry here changes only the bytes sent. The listed hash and length still come from `files`,
  // which is how a tampered download is made.
  std::map<QString, QByteArray> served;  // path -> contents served (default: the promised)
  std::vector<QString> extraPaths;       // listed, never served
};

// Each test gets its own install folder and loopback server. Tests set `deadline` and `rate`
// before they call controller(), which copies them into the settings.
class UpdateTest : public ::testing::Test {
 protected:
  // Three kinds of file: one that the normal build changes, one that it lists with the same
  // contents, and one that it does not list and that has to survive the update.
  void SetUp() override {
    ASSERT_TRUE(install.isValid());
    writeFile(installPath("bin/app"), "old app");
    writeFile(installPath("lib/core.so"), "same core");
    writeFile(installPath("README"), "keep me");
  }
  QString installPath(const QString& p) const { return QDir(install.path()).filePath(p); }

  // Publishes the feed, the file list and the files. Routes set by a test after this call replace
  // the ones made here, so serve() has to come first.
  void serve(const Build& build, int64_t shortVersion = 20, bool mandatory = false,
             QString url = {}) {
    if (url.isEmpty()) url = server.url("/b/20").toString();
    QJsonArray items;
    // The highest number of the feed belongs to another platform. A client that ignored the
    // platform would choose 99 over 20.
    items.append(QJsonObject{{"version", "2.0.0"}, {"shortVersion", 99}, {"platform", "windows"},
                             {"url", url}, {"mandatory", false}});
    items.append(QJsonObject{{"version", "1.9.0"}, {"shortVersion", 19}, {"platform", "linux"},
                             {"url", url}, {"mandatory", false}});
    items.append(QJsonObject{{"version", "2.0.0"}, {"shortVersion", static_cast<double>(shortVersion)},
                             {"platform", "linux"}, {"url", url}, {"mandatory", mandatory},
                             {"changes", QJsonArray{QJsonObject{{"type", "fix"}, {"message", "m"}}}}});
    const QJsonObject feed{{"appName", "Quillon"}, {"description", "d"}, {"items", items}};
    server.route("/app-archive.json", {200, QJsonDocument(feed).toJson()});
    QJsonArray hashes;
    for (const auto& [path, data] : build.files) {
      // Hash and length are taken from the promised contents even when other bytes are served.
      hashes.append(QJsonObject{{"path", path},
                                {"calculatedHash", QString::fromLatin1(digest(data).toBase64())},
                                {"length", static_cast<double>(data.size())}});
      auto served = build.served.find(path);
      // The slash stays as it is and other special characters are encoded, so "share/new file.txt"
      // is served under "/b/20/share/new%20file.txt".
      server.route("/b/20/" + QUrl::toPercentEncoding(path, "/").toStdString(),
                   {200, served == build.served.end() ? data : served->second});
    }
    // These paths get a valid hash and length, so the path itself is the only reason to refuse
    // them. They have no route of their own.
    for (const auto& path : build.extraPaths) {
      hashes.append(QJsonObject{{"path", path},
                                {"calculatedHash", QString::fromLatin1(digest("x").toBase64())},
                                {"length", 1}});
    }
    server.route("/b/20/hashes.json", {200, QJsonDocument(hashes).toJson()});
  }

  // The default running build of 10 is older than the served 20, so an update is on offer unless a
  // test changes one of them.
  std::unique_ptr<UpdateController> controller(int64_t running = 10) {
    UpdateSettings settings;
    settings.feed = server.url("/app-archive.json");
    settings.installDir = install.path();
    settings.runningBuild = running;
    settings.requestTimeout = std::chrono::milliseconds(3000);
    if (deadline) {
      settings.requestDeadline = *deadline;
      // At 2^40 bytes a second even 1 GiB earns only about a millisecond, so the deadline set by
      // the test is in effect the whole allowance.
      settings.minimumBytesPerSecond = int64_t{1} << 40;  // a file gets the deadline alone
    }
    // Comes after the block above, so that a rate given by the test wins over the huge one set
    // along with a deadline.
    if (rate) settings.minimumBytesPerSecond = *rate;
    settings.allowLoopbackHttp = true;  // the feed is this test's loopback server
    // The restart is only counted. The callback holds `this`, so a controller must not call it
    // after the fixture is gone.
    return std::make_unique<UpdateController>(settings, [this] { ++restarts; });
  }
  // Turns the event loop until the check has ended. True says nothing about its result, so callers
  // look at `needed` and `error` afterwards.
  static bool checked(const UpdateController& c) {
    return runUntil([&] { return !c.current().checking; });
  }

  QTemporaryDir install;
  LoopbackHttpServer server;
  std::optional<std::chrono::milliseconds> deadline;  // else the settings' own
  std::optional<int64_t> rate;                        // else the settings' own (or the above)
  int restarts = 0;
  // "new app, longer" has 15 bytes and "added" has 5. lib/core.so matches the installed file and
  // should not be downloaded.
  const Build normal{{{"bin/app", "new app, longer"}, {"lib/core.so", "same core"},
                      {"share/new file.txt", "added"}},
                     {},
                     {}};
};

// The whole good path: check, download into the staging folder, then the swap on restart. The
// installed files may change only in the last step.
TEST_F(UpdateTest, ChangedFilesAreDownloadedVerifiedAndSwappedIn) {
  serve(normal);
  auto c = controller();
  EXPECT_FALSE(shell::showUpdateBanner(c->current()));
  c->check();
  ASSERT_TRUE(checked(*c));
  const auto& s = c->current();
  EXPECT_TRUE(s.needed) << s.error.toStdString();
  EXPECT_EQ(s.version, "2.0.0");
  EXPECT_TRUE(shell::showUpdateBanner(s));
  EXPECT_TRUE(shell::dialogDismissible(s));
  // Only the changed files count.
  ASSERT_EQ(c->changedFiles().size(), 2u);
  // 15 bytes for bin/app and 5 for the new file. The unchanged lib/core.so adds nothing.
  EXPECT_EQ(s.totalBytes, 15 + 5);
  // 10 KiB is 10/1024 of a MB, about 0.0098, so 5 MB and 10 KiB reads as 5.01 MB. A MB is 1024 *
  // 1024 bytes here.
  EXPECT_EQ(shell::updateAvailableText(s.appName, s.version, 5 * 1024 * 1024 + 10 * 1024),
            "Quillon 2.0.0 is available, New version is ready to download, click the button below "
            "to start downloading. This will download 5.01 MB of data.");

  // Sets the execute bit on the old file. A feed entry carries no permissions, so the new file has
  // to take the bit over from the one it replaces, or the application could not be started.
  std::filesystem::permissions(installPath("bin/app").toStdString(),
                               std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
  c->download();
  // Checked before the event loop turns again, so download() has to set the downloading state
  // before it returns.
  EXPECT_FALSE(shell::showUpdateBanner(c->current()));  // hidden while downloading
  ASSERT_TRUE(runUntil([&] { return !c->current().downloading; }));
  ASSERT_TRUE(c->current().finished) << c->current().error.toStdString();
  EXPECT_EQ(c->current().doneBytes, 20);
  EXPECT_EQ(readAll(installPath("bin/app")), "old app");  // nothing changes before the restart

  // The swap happens inside this call, and the restart callback runs once after a good one. The
  // staging folder has to be gone afterwards.
  EXPECT_TRUE(c->restartToUpdate());
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(readAll(installPath("bin/app")), "new app, longer");
  EXPECT_EQ(readAll(installPath("share/new file.txt")), "added");
  EXPECT_EQ(readAll(installPath("README")), "keep me");
  EXPECT_TRUE(QFileInfo(installPath("bin/app")).isExecutable());
  EXPECT_FALSE(QFileInfo::exists(c->stagingDir()));
}

// The first served text has the promised 15 bytes but other letters, so only the hash can tell.
// The others are too short, 7 bytes, and too long, 24 bytes.
TEST_F(UpdateTest, ATamperedOrShortFileIsRefusedAndNothingChanges) {
  for (const QByteArray& served : {QByteArray("new app, LONGER"), QByteArray("new app"),
                                  QByteArray("new app, longer and more")}) {
    Build build = normal;
    build.served["bin/app"] = served;
    server.clearRoutes();
    serve(build);
    auto c = controller();
    c->check();
    ASSERT_TRUE(checked(*c));
    // The file list itself is in order, so the check still offers the update. The mismatch can
    // only come out during the download.
    ASSERT_TRUE(c->current().needed);
    c->download();
    ASSERT_TRUE(runUntil([&] { return !c->current().downloading; }));
    EXPECT_FALSE(c->current().finished) << served.toStdString();
    EXPECT_FALSE(c->current().error.isEmpty());
    // Without a finished download the restart is refused: no file is swapped and the callback does
    // not run.
    EXPECT_FALSE(c->restartToUpdate());
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(readAll(installPath("bin/app")), "old app");
    // This file was served correctly, but one bad file holds back the whole build, so it must not
    // be installed either.
    EXPECT_FALSE(QFileInfo::exists(installPath("share/new file.txt")));
    EXPECT_FALSE(QFileInfo::exists(c->stagingDir()));
  }
}

TEST_F(UpdateTest, EscapingPathsRefuseTheWholeBuild) {
  QTemporaryDir outside;
  // A link inside the install folder that points out of it. "linked/evil" contains no ".." and is
  // relative, so only following the link shows where it would end up.
  std::filesystem::create_directory_symlink(outside.path().toStdString(),
                                            installPath("linked").toStdString());
  // Parent steps, absolute paths, a drive letter, a link, an empty path part and the client's own
  // staging folder. The last one differs in case, since some file systems treat both spellings as
  // the same folder.
  for (const QString& path : {QStringLiteral("../evil"), QStringLiteral("/etc/evil"),
                             QStringLiteral("bin/../../evil"), QStringLiteral("C:\\evil"),
                             QStringLiteral("linked/evil"), QStringLiteral("bin//app"),
                             QStringLiteral(".quillon-update/bin/app"),
                             QStringLiteral(".Quillon-Update/.originals/bin/app")}) {
    // The three normal files stay in the list, so this shows that one bad path refuses the build
    // instead of being left out of it.
    Build build = normal;
    build.extraPaths = {path};
    server.clearRoutes();
    serve(build);
    auto c = controller();
    c->check();
    ASSERT_TRUE(checked(*c));
    EXPECT_FALSE(c->current().needed) << path.toStdString();
    EXPECT_FALSE(shell::showUpdateBanner(c->current()));
  }
  // Nothing was written through the link.
  EXPECT_TRUE(QDir(outside.path()).isEmpty());
}

// In each of these cases the feed alone settles the matter, so the client must not go on to ask
// for the file list.
TEST_F(UpdateTest, NoUpdateWithoutANewerBuildAnHttpsFolderOrAKnownBuild) {
  struct Case {
    int64_t shortVersion;
    QString url;
    // Without a value there is no number to compare the feed's build with, so no update is
    // offered.
    std::optional<int64_t> running;
  };
  const std::vector<Case> cases = {
      {20, {}, 20},                                   // up to date
      {20, QStringLiteral("http://example.com/b"), 10},  // plain http off this machine
      {20, QStringLiteral("file:///tmp/b"), 10},
      {20, {}, std::nullopt},                         // the running build is not known
  };
  for (const auto& c : cases) {
    server.clearRoutes();
    serve(normal, c.shortVersion, false, c.url);
    UpdateSettings settings;
    settings.feed = server.url("/app-archive.json");
    settings.installDir = install.path();
    settings.runningBuild = c.running;
    settings.allowLoopbackHttp = true;
    // Counted before the check, so that requests from earlier cases don't matter. The count says
    // something for the two cases that keep the loopback address; the other two point away from
    // this server.
    const size_t before = server.requestCount("/b/20/hashes.json");
    // No restart callback is given, because none of these cases gets as far as a restart.
    UpdateController controller(settings, {});
    controller.check();
    ASSERT_TRUE(checked(controller));
    EXPECT_FALSE(controller.current().needed) << c.url.toStdString();
    EXPECT_EQ(server.requestCount("/b/20/hashes.json"), before);
  }
  EXPECT_FALSE(shell::isAllowedUpdateUrl(QUrl("http://updates.example/app-archive.json")));
  EXPECT_TRUE(shell::isAllowedUpdateUrl(QUrl("https://updates.example/app-archive.json")));
  EXPECT_FALSE(shell::isAllowedUpdateUrl(QUrl("http://127.0.0.1:8080/a"))) << "only for tests";
  // Plain http passes only with the flag set and a loopback address. The flag is off by default,
  // as the line above shows.
  EXPECT_TRUE(shell::isAllowedUpdateUrl(QUrl("http://127.0.0.1:8080/a"), true));
  // An address that carries a user name and password is refused even over https.
  EXPECT_FALSE(shell::isAllowedUpdateUrl(QUrl("https://user:pw@updates.example/a")));
}

TEST_F(UpdateTest, ARedirectOffTheAllowedAddressesEndsTheCheckWithItsReason) {
  serve(normal);
  // Replaces the feed route that serve() has just made. The first address is allowed, so it is the
  // target of the redirect that has to be checked.
  server.route("/app-archive.json", testing::redirectReply("http://updates.example/app-archive.json"));
  auto c = controller();
  c->check();
  ASSERT_TRUE(checked(*c));
  EXPECT_FALSE(c->current().needed);
  EXPECT_NE(c->current().error.indexOf("redirected to http://updates.example/app-archive.json"), -1)
      << c->current().error.toStdString();
  // https never goes to plain http, not even to this machine.
  EXPECT_FALSE(shell::isAllowedUpdateRedirect(QUrl("https://updates.example/a"),
                                              QUrl("http://127.0.0.1:1/a"), true));
  // Going to another host is fine as long as both ends are https.
  EXPECT_TRUE(shell::isAllowedUpdateRedirect(QUrl("https://updates.example/a"),
                                             QUrl("https://cdn.example/a")));
  // Between two loopback ports the redirect needs the same flag as a plain loopback address, and
  // without it the pair below is refused.
  EXPECT_TRUE(shell::isAllowedUpdateRedirect(QUrl("http://127.0.0.1:1/a"),
                                             QUrl("http://127.0.0.1:2/a"), true));
  EXPECT_FALSE(shell::isAllowedUpdateRedirect(QUrl("http://127.0.0.1:1/a"),
                                              QUrl("http://127.0.0.1:2/a")));
}

// Each way a check or a download can fail ends it with a text that names the failure; a
// server that keeps trickling, well inside the silence time-out, is cut off at the deadline.
TEST_F(UpdateTest, AFailedCheckOrDownloadSaysWhatFailed) {
  using namespace std::chrono_literals;
  const QString feed = server.url("/app-archive.json").toString();
  // `says` holds the start of the expected error, and `inDownload` tells whether the failure
  // belongs to the download or already to the check.
  const struct Case {
    const char* name;
    std::string path;  // the route replaced (none: left out, a 404)
    std::optional<testing::HttpReply> reply;
    QString says;
    bool inDownload = false;
    std::optional<std::chrono::milliseconds> deadline;  // else the settings' own
  } cases[] = {
      // Some 20 s of drip, each byte well inside the 3 s silence time-out.
      {"a trickling feed", "/app-archive.json", testing::dripReply(200, 1, 100ms),
       "no complete answer from " + feed + " within 1500 ms", false, 1500ms},
      {"a trickling file", "/b/20/bin/app", testing::dripReply(15, 1, 1500ms),
       "no complete answer from " + server.url("/b/20/bin/app").toString() + " within 1500 ms",
       true, 1500ms},
      {"a redirect loop", "/app-archive.json", testing::redirectReply(feed),
       "a redirect loop: " + feed + " redirected back to " + feed},
      {"a missing feed", "/app-archive.json", std::nullopt,
       feed + ": the server answered HTTP 404 instead of 200"},
      {"a refused file list", "/b/20/hashes.json", testing::HttpReply{503, "busy"},
       server.url("/b/20/hashes.json").toString() + ": the server answered HTTP 503"},
      {"an error page as the feed", "/app-archive.json",
       testing::HttpReply{200, "<html><body>Not Found</body></html>"}, "the feed is not JSON: "},
      {"a feed that is no object", "/app-archive.json", testing::HttpReply{200, "[1, 2]"},
       "the feed is not a JSON object"},
      {"an error page as the file list", "/b/20/hashes.json", testing::HttpReply{200, "oops"},
       "hashes.json is not JSON: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before controller() reads it. A case without a deadline resets it, so the short one of
    // an earlier case does not carry over.
    deadline = c.deadline;
    server.clearRoutes();
    serve(normal);
    if (c.reply) {
      // Has to follow serve(), which has just filled in the good routes. Only the one under test
      // is replaced.
      server.route(c.path, *c.reply);
    } else {
      server.route(c.path, {404, "not found"});
    }
    auto u = controller();
    u->check();
    ASSERT_TRUE(checked(*u));
    // Here the check has to succeed first, since the failing route is that of a file. Otherwise
    // the test would not reach the download at all.
    if (c.inDownload) {
      ASSERT_TRUE(u->current().needed) << u->current().error.toStdString();
      u->download();
      ASSERT_TRUE(runUntil([&] { return !u->current().downloading; }));
      EXPECT_FALSE(u->current().finished);
      // A failed download must not leave partly loaded files behind in the staging folder.
      EXPECT_FALSE(QFileInfo::exists(u->stagingDir()));
    } else {
      EXPECT_FALSE(u->current().needed);
    }
    // Only the beginning is compared, because some messages go on with details, such as what the
    // JSON parser found.
    EXPECT_TRUE(u->current().error.startsWith(c.says)) << u->current().error.toStdString();
  }
  EXPECT_EQ(readAll(installPath("bin/app")), "old app");
}

// A file list that claims a huge file buys its server no time: a file earns time beyond the
// deadline only with the bytes that arrive, at the slowest accepted rate. Here a file claimed
// at 1 GiB drips a byte every 100 ms (each well inside the silence time-out), which at
// 1000 bytes a second earns next to nothing: it is cut off just after the deadline, where
// the claim would have allowed some 12 days.
TEST_F(UpdateTest, AClaimedLengthDoesNotStretchTheDeadline) {
  using namespace std::chrono_literals;
  // Sets up a good feed first, then the list below replaces the normal one with a single huge
  // entry.
  serve(normal);
  QJsonArray hashes;
  // The hash need not fit anything, because the download is cut off before there is a whole file
  // to verify.
  hashes.append(QJsonObject{{"path", "bin/app"},
                            {"calculatedHash", QString::fromLatin1(digest("x").toBase64())},
                            {"length", static_cast<double>(int64_t{1} << 30)}});
  server.route("/b/20/hashes.json", {200, QJsonDocument(hashes).toJson()});
  HttpReply drip;
  // The header announces 1073741824 bytes, which is the 1 GiB of the file list, so the length
  // alone gives no reason to refuse the answer.
  drip.raw.push_back({"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                      "Content-Length: 1073741824\r\nConnection: close\r\n\r\n"});
  // 600 bytes at 100 ms make about 60 s of drip, well past the 15 s this test waits. The body
  // can't run out before the cut-off is due.
  for (int i = 0; i < 600; ++i) drip.raw.push_back({"d", 100ms});
  drip.hang = true;
  server.route("/b/20/bin/app", drip);
  deadline = 1500ms;
  // Takes the place of the huge rate that controller() would otherwise set along with the
  // deadline. About 15 bytes arrive in 1500 ms, and at 1000 bytes a second they earn some 15 ms
  // more.
  rate = 1000;
  auto u = controller();
  u->check();
  ASSERT_TRUE(checked(*u));
  ASSERT_TRUE(u->current().needed) << u->current().error.toStdString();
  // The claimed size is taken over for display, but it must not count towards the time allowed.
  EXPECT_EQ(u->current().totalBytes, int64_t{1} << 30);
  u->download();
  // 15 s leaves ample room beyond the expected 1.5 s or so, while a deadline stretched by the
  // claim would fail here.
  ASSERT_TRUE(runUntil([&] { return !u->current().downloading; }, 15s))
      << "still downloading " << u->current().doneBytes << " bytes in";
  EXPECT_FALSE(u->current().finished);
  // Stops before the number of milliseconds, which depends on how many bytes had come in by then.
  const QString says = "no complete answer from " + server.url("/b/20/bin/app").toString() + " within ";
  EXPECT_TRUE(u->current().error.startsWith(says)) << u->current().error.toStdString();
  EXPECT_FALSE(QFileInfo::exists(u->stagingDir()));
  EXPECT_EQ(readAll(installPath("bin/app")), "old app");
}

// What a file's download may have taken once some bytes came: the document's deadline and
// those bytes at the slowest rate, counted up to the size cap.
TEST(UpdateFiles, TheTimeAFileEarnsFollowsItsBytes) {
  using namespace std::chrono_literals;
  // Only the three values that the calculation needs are set, with round figures that make the
  // results easy to follow.
  UpdateSettings s;
  s.requestDeadline = 60s;
  s.minimumBytesPerSecond = 64 * 1024;
  s.maxFileBytes = int64_t{1} << 30;
  EXPECT_EQ(shell::transferDeadline(s, 0), 60s);
  // A negative count earns nothing and must not shorten the deadline.
  EXPECT_EQ(shell::transferDeadline(s, -5), 60s);
  EXPECT_EQ(shell::transferDeadline(s, 64 * 1024), 61s);
  // 96 KiB at 64 KiB a second is 1.5 s, so fractions of a second are kept and not rounded away.
  EXPECT_EQ(shell::transferDeadline(s, 96 * 1024), 61500ms);
  // 2^30 bytes at 2^16 bytes a second take 2^14, that is 16384, seconds on top of the 60.
  EXPECT_EQ(shell::transferDeadline(s, int64_t{1} << 30), 60s + 16384s);
  // 2^40 bytes count only as the cap of 2^30, so the result is the same as above.
  EXPECT_EQ(shell::transferDeadline(s, int64_t{1} << 40), 60s + 16384s) << "the cap bounds it";
  // Dividing by this value as it stands would be a division by zero. At one byte a second, 3 bytes
  // add 3 s.
  s.minimumBytesPerSecond = 0;  // read as one byte a second
  EXPECT_EQ(shell::transferDeadline(s, 3), 63s);
}

// The same skip() is tried on both kinds of update. It has no effect on the banner of a mandatory
// one and hides that of an optional one.
TEST_F(UpdateTest, AMandatoryUpdateCannotBeSkippedAndASkippedOneHidesTheBanner) {
  serve(normal, 20, true);
  auto c = controller();
  c->check();
  ASSERT_TRUE(checked(*c));
  EXPECT_TRUE(c->current().mandatory);
  EXPECT_FALSE(shell::dialogDismissible(c->current()));
  c->skip();
  EXPECT_TRUE(shell::showUpdateBanner(c->current()));

  server.clearRoutes();
  serve(normal);
  // A new controller starts without the state of the first, so the skip below is the only one that
  // counts for it.
  auto optional = controller();
  optional->check();
  ASSERT_TRUE(checked(*optional));
  optional->skip();
  EXPECT_FALSE(shell::showUpdateBanner(optional->current()));
}

// Staging and swapping both need to write into the install folder, so without that permission the
// client has to stay off and send no request.
TEST_F(UpdateTest, AReadOnlyInstallFolderTurnsTheClientOff) {
  serve(normal);
  std::filesystem::permissions(install.path().toStdString(), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  // A privileged user can write in spite of the removed permission, and then the case can't be set
  // up. The permission is put back before the skip, as the rest of the test does not run.
  if (QFileInfo(install.path()).isWritable()) {
    std::filesystem::permissions(install.path().toStdString(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    GTEST_SKIP() << "running with permission to write anywhere";
  }
  // Created after the permission was taken away, since the client is expected to be off from the
  // start.
  auto c = controller();
  EXPECT_FALSE(c->current().enabled);
  c->check();
  EXPECT_TRUE(runUntil([&] { return !c->current().checking; }));
  EXPECT_EQ(server.requestCount("/app-archive.json"), 0u);
  // Removing entries from a folder needs write permission on it, so the temporary folder could not
  // be cleaned up without this. The checks above use EXPECT, which does not return early, so this
  // line is reached when one fails.
  std::filesystem::permissions(install.path().toStdString(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add);
}

// Calls the swap directly, without a server, to fail it halfway and see that the steps already
// done are undone.
TEST(UpdateFiles, AFailedSwapPutsEveryFileBack) {
  QTemporaryDir install;
  const QDir dir(install.path());
  writeFile(dir.filePath("a"), "old a");
  writeFile(dir.filePath("b"), "old b");
  const QString staging = dir.filePath(".quillon-update");
  writeFile(QDir(staging).filePath("a"), "new a");
  writeFile(QDir(staging).filePath("c"), "new c");
  // "b" was never staged: its move fails after "a" and "c" went in.
  const std::vector<shell::BuildFile> files = {{"a", {}, 5}, {"c", {}, 5}, {"b", {}, 5}};
  QString error;
  EXPECT_FALSE(shell::update_files::swapIn(install.path(), staging, files, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(readAll(dir.filePath("a")), "old a");
  EXPECT_EQ(readAll(dir.filePath("b")), "old b");
  // "c" was not installed before, so putting things back means removing it.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("c")));
}

// The parser takes a list with 256-bit or with 512-bit hashes, and refuses the whole document as
// soon as one entry breaks a rule.
TEST(UpdateFiles, HashesDocument) {
  const QString h256 = QString::fromLatin1(digest("x").toBase64());
  const QString h512 = QString::fromLatin1(digest("x", QCryptographicHash::Blake2b_512).toBase64());
  QString error;
  const auto ok = shell::parseHashes(
      QStringLiteral(R"([{"path": "a/b", "calculatedHash": "%1", "length": 1}])").arg(h512).toUtf8(),
      100, &error);
  ASSERT_TRUE(ok.has_value()) << error.toStdString();
  // 64 bytes after decoding from Base64, the length of a 512-bit hash.
  EXPECT_EQ((*ok)[0].hash.size(), 64);
  // One broken rule each, in this order: mixed hash lengths, a path listed twice, a hash of only 3
  // bytes, a negative length, one over the limit of 100, a fraction, a "." path part, an object
  // where an array is due, and a path in the staging folder.
  const std::vector<QString> bad = {
      QStringLiteral(R"([{"path": "a", "calculatedHash": "%1", "length": 1},
                        {"path": "b", "calculatedHash": "%2", "length": 1}])").arg(h256, h512),
      QStringLiteral(R"([{"path": "a", "calculatedHash": "%1", "length": 1},
                        {"path": "a", "calculatedHash": "%1", "length": 1}])").arg(h256),
      QStringLiteral(R"([{"path": "a", "calculatedHash": "AAAA", "length": 1}])"),
      QStringLiteral(R"([{"path": "a", "calculatedHash": "%1", "length": -1}])").arg(h256),
      QStringLiteral(R"([{"path": "a", "calculatedHash": "%1", "length": 101}])").arg(h256),
      QStringLiteral(R"([{"path": "a", "calculatedHash": "%1", "length": 1.5}])").arg(h256),
      QStringLiteral(R"([{"path": "./a", "calculatedHash": "%1", "length": 1}])").arg(h256),
      QStringLiteral(R"({"path": "a"})"),
      QStringLiteral(R"([{"path": ".quillon-update/a", "calculatedHash": "%1", "length": 1}])").arg(h256),
  };
  for (const auto& doc : bad) EXPECT_FALSE(shell::parseHashes(doc.toUtf8(), 100, &error)) << doc.toStdString();
  // The files together may not offer more than the total cap.
  const QByteArray three = QStringLiteral(R"([{"path": "a", "calculatedHash": "%1", "length": 60},
      {"path": "b", "calculatedHash": "%1", "length": 60}, {"path": "c", "calculatedHash": "%1",
      "length": 60}])").arg(h256).toUtf8();
  // Each 60 is under the limit of 100 per file, and together they make 180. A total cap of exactly
  // 180 is still accepted, while 179 is exceeded.
  EXPECT_TRUE(shell::parseHashes(three, 100, &error, 180).has_value()) << error.toStdString();
  EXPECT_FALSE(shell::parseHashes(three, 100, &error, 179).has_value());
  EXPECT_NE(error.indexOf("add up to more than 179 bytes"), -1) << error.toStdString();
}

TEST(UpdateFiles, NewestBuildOfThePlatform) {
  shell::Feed feed;
  feed.items = {{"1", 5, {}, false, "u1", "linux", {}}, {"2", 7, {}, false, "u2", "linux", {}},
                {"3", 7, {}, false, "u3", "linux", {}}, {"4", 9, {}, false, "u4", "windows", {}}};
  // The windows build 9 is left out, and 7 beats 5. Two linux entries share the 7, "u2" and "u3".
  EXPECT_EQ(shell::newestBuild(feed, "linux")->url, "u3");  // of equal ones the later
  EXPECT_FALSE(shell::newestBuild(feed, "macos").has_value());
  // 512 KiB of 1024 KiB is half, and the sizes are shown in MB of 1024 * 1024 bytes with two
  // decimals.
  EXPECT_EQ(shell::downloadProgressText(512 * 1024, 1024 * 1024), "50% (0.50 MB / 1.00 MB)");
}

}  // namespace
}  // namespace quillon::testing
