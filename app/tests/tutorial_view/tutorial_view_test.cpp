#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <csignal>
#include <map>
#include <memory>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

#include "support/event_loop.h"
#include "support/loopback_http.h"
#include "ui/controls/tutorial_video.h"
#include "widget_support/pointer_input.h"

namespace quillon::ui::controls {
namespace {

using namespace std::chrono_literals;
using quillon::testing::clickAt;
using quillon::testing::HttpReply;
using quillon::testing::LoopbackHttpServer;
using quillon::testing::runUntil;
using tutorial::Tutorial;
using tutorial::TutorialVideos;

// A web engine on two busy cores takes its time to start and to paint.
constexpr auto kEngineDeadline = 120s;

// Whether the process has mapped the web engine's library.
bool engineLoaded() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return false;
  return maps.readAll().contains("libQt6WebEngineCore");
}

// The tutorial's videos while a case runs, and the module's path.
class TutorialViewTest : public ::testing::Test {
 protected:
  void configure(std::optional<QUrl> ambient) {
    TutorialVideo::videosSource() = [ambient] {
      TutorialVideos v;
      v.ambientLight = ambient;
      return v;
    };
  }
  // A shown tutorial in a window of its own, or on a canvas that a scaled graphics view shows
  // through a proxy (as the TKL frame shows its pages); what it opens outside lands in opened.
  TutorialVideo* show(QSize size = QSize(360, 320), bool proxied = false) {
    _window = std::make_unique<QWidget>();
    _window->resize(size + QSize(40, 40));
    auto* video = new TutorialVideo(Tutorial::ambientLight, QStringLiteral("How to set it up"),
                                    [this](const QUrl& url) { opened.push_back(url); },
                                    _window.get());
    video->setGeometry(QRect(QPoint(20, 20), size));
    if (!proxied) {
      _window->show();
      return video;
    }
    _scene = std::make_unique<QGraphicsScene>();
    _scene->addWidget(_window.release());
    _view = std::make_unique<QGraphicsView>(_scene.get());
    _view->scale(0.8, 0.8);
    _view->resize(size + QSize(80, 80));
    _view->show();
    return video;
  }

  void walkTheTutorial(bool proxied);

  std::vector<QUrl> opened;

 private:
  // What a case sets is put back after it.
  TutorialVideo::Scoped _kept{TutorialVideo::videosSource(), TutorialVideo::modulePath()};
  std::unique_ptr<QWidget> _window;
  std::unique_ptr<QGraphicsScene> _scene;  // owns the proxied canvas
  std::unique_ptr<QGraphicsView> _view;
};

TEST_F(TutorialViewTest, WithoutAVideoThePosterSaysSoAndOpensNothing) {
  configure(std::nullopt);
  TutorialVideo* video = show();
  bool ready = false, unavailable = false;
  QObject::connect(video, &TutorialVideo::viewReady, [&] { ready = true; });
  QObject::connect(video, &TutorialVideo::viewUnavailable, [&] { unavailable = true; });
  QCoreApplication::processEvents();
  ASSERT_TRUE(video->poster()->isVisible());
  clickAt(video->poster());
  QCoreApplication::processEvents();
  EXPECT_TRUE(opened.empty()) << "no address is opened when none is configured";
  EXPECT_EQ(video->view(), nullptr);
  EXPECT_FALSE(ready || unavailable) << "the module is not even looked for";
}

TEST_F(TutorialViewTest, WithoutTheModuleThePosterPlaysTheVideoInTheBrowser) {
  const QUrl address(QStringLiteral("https://www.youtube.com/embed/light"));
  configure(address);
  TutorialVideo::setModulePath(QStringLiteral("/nonexistent/libquillon_tutorial_view.so"));
  TutorialVideo* video = show();
  bool unavailable = false;
  QObject::connect(video, &TutorialVideo::viewUnavailable, [&] { unavailable = true; });
  ASSERT_TRUE(runUntil([&] { return unavailable; }));
  EXPECT_EQ(video->view(), nullptr);
  ASSERT_TRUE(video->poster()->isVisible());
  clickAt(video->poster());
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], address);
}

// A configured address that is no embedded player is not opened in a view, which would send
// it to the browser unasked: the poster plays it there when clicked.
TEST_F(TutorialViewTest, AWatchPageAddressStaysOnThePosterUntilClicked) {
  const QUrl address(QStringLiteral("https://www.youtube.com/watch?v=abc"));
  configure(address);
#ifdef QUILLON_TUTORIAL_VIEW_MODULE
  TutorialVideo::setModulePath(QStringLiteral(QUILLON_TUTORIAL_VIEW_MODULE));
#endif
  TutorialVideo* video = show();
  bool unavailable = false;
  QObject::connect(video, &TutorialVideo::viewUnavailable, [&] { unavailable = true; });
  ASSERT_TRUE(runUntil([&] { return unavailable || video->view(); }));
  EXPECT_EQ(video->view(), nullptr);
  EXPECT_TRUE(opened.empty()) << "nothing is opened before the user asks";
  clickAt(video->poster());
  EXPECT_EQ(opened, std::vector<QUrl>{address});
}

// The served tutorial: four full-width bands, each a link, in colours that tell which page
// the view shows.
QByteArray tutorialPage(const QUrl& other) {
  const QByteArray band =
      "display:block;position:absolute;left:0;width:100%;height:70px;";
  return "<!doctype html><html><body style='margin:0;background:#ff0000'>"
         "<a id='watch' href='https://www.youtube.com/watch?v=abc' style='" + band +
         "top:0;background:#ff0000'>watch</a>"
         "<a id='short' target='_blank' href='https://youtu.be/abc' style='" + band +
         "top:75px;background:#ff0000'>short</a>"
         "<a id='channel' href='https://www.youtube.com/channel/xyz' style='" + band +
         "top:150px;background:#ff0000'>channel</a>"
         "<a id='other' href='" + other.toEncoded() + "' style='" + band +
         "top:225px;background:#ff0000'>other</a>"
         "</body></html>";
}

// The engine's page processes that this test started: its zygote's children, which are
// forked and not started anew (their command line is the zygote's).
std::vector<pid_t> rendererProcesses() {
  std::map<pid_t, pid_t> parents;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool number = false;
    const pid_t pid = entry.toInt(&number);
    if (!number) continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    // pid (comm) state ppid ...: the fields after the command's closing parenthesis.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 1) parents[pid] = static_cast<pid_t>(fields[1].toInt());
  }
  std::vector<pid_t> out;
  for (const auto& [pid, parent] : parents) {
    if (parent == getpid() || !parents.count(parent) || parents[parent] != getpid()) continue;
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(parent));
    if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("--type=zygote")) {
      out.push_back(pid);
    }
  }
  return out;
}

QRgb pixelAt(QWidget* w, QPoint at) { return w->grab().toImage().pixel(at); }

bool isColour(QWidget* w, QPoint at, QRgb colour) {
  const QRgb p = pixelAt(w, at);
  return qAbs(qRed(p) - qRed(colour)) < 8 && qAbs(qGreen(p) - qGreen(colour)) < 8 &&
         qAbs(qBlue(p) - qBlue(colour)) < 8;
}

// Shows the served tutorial and clicks each of its links as a user does: the service's pages
// go to the browser and the view stays; another address loads in the view.
void TutorialViewTest::walkTheTutorial(bool proxied) {
#ifdef QUILLON_TUTORIAL_VIEW_MODULE
  // Nothing but the loopback address resolves: a link that left the view would fail rather
  // than reach out.
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
          "--host-resolver-rules=\"MAP * ~NOTFOUND, EXCLUDE 127.0.0.1\"");
  TutorialVideo::setModulePath(QStringLiteral(QUILLON_TUTORIAL_VIEW_MODULE));
  LoopbackHttpServer server;
  ASSERT_TRUE(server.isListening());
  const QUrl embed = server.url(QStringLiteral("/embed/tutorial"));
  const QUrl other = server.url(QStringLiteral("/other"));
  server.route("/embed/tutorial", {200, tutorialPage(other), {{"Content-Type", "text/html"}}});
  server.route("/other", {200, "<html><body style='margin:0;background:#00ff00'>other</body></html>",
                          {{"Content-Type", "text/html"}}});
  configure(embed);

  TutorialVideo* video = show(QSize(360, 300), proxied);
  bool unavailable = false;
  QObject::connect(video, &TutorialVideo::viewUnavailable, [&] { unavailable = true; });
  ASSERT_TRUE(runUntil([&] { return video->view() != nullptr || unavailable; }, kEngineDeadline));
  ASSERT_FALSE(unavailable) << "the module is built, so the view must be made";
  EXPECT_TRUE(engineLoaded());
  EXPECT_FALSE(video->poster()->isVisible());

  QWidget* view = video->view();
  const auto band = [](int i) { return QPoint(180, 35 + 75 * i); };
  ASSERT_TRUE(runUntil([&] { return isColour(view, band(3), 0xFFFF0000); }, kEngineDeadline))
      << "the served tutorial page is not shown; the server saw " << server.requests().size()
      << " requests";
  EXPECT_EQ(server.requestCount("/embed/tutorial"), 1u);

  // Each link to the service's own pages opens in the browser; the view stays.
  QWidget* input = view->focusProxy() ? view->focusProxy() : view;
  const struct {
    int band;
    const char* url;
  } outside[] = {
      {0, "https://www.youtube.com/watch?v=abc"},
      {1, "https://youtu.be/abc"},  // a link that opens a window
      {2, "https://www.youtube.com/channel/xyz"},
  };
  for (const auto& link : outside) {
    SCOPED_TRACE(link.url);
    const size_t before = opened.size();
    clickAt(input, band(link.band));
    ASSERT_TRUE(runUntil([&] { return opened.size() > before; }, kEngineDeadline));
    EXPECT_EQ(opened.back(), QUrl(QString::fromLatin1(link.url)));
  }
  EXPECT_EQ(opened.size(), 3u) << "each link is opened once";

  // A link to another address loads in the view; the server sees it as the next request of
  // a page, so no navigation happened in between.
  clickAt(input, band(3));
  ASSERT_TRUE(runUntil([&] { return isColour(view, band(3), 0xFF00FF00); }, kEngineDeadline))
      << "the other page did not load in the view";
  std::vector<std::string> pages;
  for (const auto& r : server.requests()) {
    if (r != "/favicon.ico") pages.push_back(r);
  }
  EXPECT_EQ(pages, (std::vector<std::string>{"/embed/tutorial", "/other"}));
  EXPECT_EQ(opened.size(), 3u);

  // The page's process ends: the poster stands in again.
  if (proxied) {
    const auto renderers = rendererProcesses();
    ASSERT_FALSE(renderers.empty()) << "no page process of the engine found";
    for (const pid_t pid : renderers) kill(pid, SIGKILL);
    ASSERT_TRUE(runUntil([&] { return video->view() == nullptr; }, kEngineDeadline));
    EXPECT_TRUE(video->poster()->isVisible());
  }
#else
  (void)proxied;
#endif
}

TEST_F(TutorialViewTest, TheViewPlaysInPlaceAndSendsTheServicesPagesToTheBrowser) {
#ifndef QUILLON_TUTORIAL_VIEW_MODULE
  GTEST_SKIP() << "Qt WebEngine (Debian package qt6-webengine-dev) is not installed: the "
                  "tutorial view module is not built";
#else
  configure(QUrl(QStringLiteral("http://127.0.0.1:9/embed/tutorial")));
  TutorialVideo::setModulePath(QStringLiteral(QUILLON_TUTORIAL_VIEW_MODULE));
  {
    TutorialVideo hidden(Tutorial::ambientLight, QString(), {});
    QCoreApplication::processEvents();
    EXPECT_EQ(hidden.view(), nullptr);
    EXPECT_FALSE(engineLoaded()) << "a tutorial that is made but not shown opens no engine";
  }
  for (const bool proxied : {false, true}) {
    SCOPED_TRACE(proxied ? "on a proxied canvas" : "in a window");
    walkTheTutorial(proxied);
    if (HasFatalFailure()) return;
    opened.clear();
  }
#endif
}

// Where the module opens but its engine's process is missing, the poster stays and plays the
// video in the browser.
TEST_F(TutorialViewTest, WithoutTheEnginesProcessThePosterStays) {
#ifndef QUILLON_TUTORIAL_VIEW_MODULE
  GTEST_SKIP() << "Qt WebEngine (Debian package qt6-webengine-dev) is not installed: the "
                  "tutorial view module is not built";
#else
  const QByteArray process = qgetenv("QTWEBENGINE_PROCESS_PATH");
  qputenv("QTWEBENGINE_PROCESS_PATH", "/nonexistent/QtWebEngineProcess");
  const QUrl address(QStringLiteral("https://www.youtube.com/embed/light"));
  configure(address);
  TutorialVideo::setModulePath(QStringLiteral(QUILLON_TUTORIAL_VIEW_MODULE));
  TutorialVideo* video = show();
  bool unavailable = false;
  QObject::connect(video, &TutorialVideo::viewUnavailable, [&] { unavailable = true; });
  const bool answered = runUntil([&] { return unavailable || video->view(); }, kEngineDeadline);
  if (process.isNull()) {
    qunsetenv("QTWEBENGINE_PROCESS_PATH");
  } else {
    qputenv("QTWEBENGINE_PROCESS_PATH", process);
  }
  ASSERT_TRUE(answered);
  EXPECT_EQ(video->view(), nullptr);
  ASSERT_TRUE(video->poster()->isVisible());
  clickAt(video->poster());
  EXPECT_EQ(opened, std::vector<QUrl>{address});
#endif
}

}  // namespace
}  // namespace quillon::ui::controls
