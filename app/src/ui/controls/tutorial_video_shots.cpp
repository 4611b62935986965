// Gallery entries of the tutorial video: its poster without a video configured, its poster
// with one where the web view module is missing (the poster plays it in the browser), and
// the module's web view showing a page (where Qt WebEngine is installed and the module
// built; the poster stands in elsewhere).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include "ui/controls/tutorial_video.h"
#include "ui/shots/shot_registry.h"

namespace quillon::ui::controls {
namespace {

// A page of the gallery's own, in the colours of a player that is about to play.
QUrl galleryPage() {
  return QUrl(QStringLiteral(
      "data:text/html,<html><body style='margin:0;background:%2300a060;color:white;"
      "font:bold 20px sans-serif;display:flex;align-items:center;justify-content:center;"
      "height:100vh'>Embedded tutorial</body></html>"));
}

QUILLON_SHOT(tutorial_video, QSize(1160, 310)) {
  // The gallery's pages are its own: no other address resolves for its engine.
  if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--host-resolver-rules=\"MAP * ~NOTFOUND\"");
  }
  const QString path = TutorialVideo::modulePath();
  const struct {
    std::optional<QUrl> address;
    bool module;
    const char* caption;
  } cases[] = {
      {std::nullopt, false, ""},
      {QUrl(QStringLiteral("https://video.example/embed/light")), false,
       "How to set up the light bar"},
      {galleryPage(), true, "How to set up the light bar"},
  };
  TutorialVideo* live = nullptr;
  int x = 20;
  for (const auto& c : cases) {
    const TutorialVideo::Scoped videos(
        [address = c.address] {
          tutorial::TutorialVideos v;
          v.ambientLight = address;
          return v;
        },
        c.module ? path : QString());
    auto* video = new TutorialVideo(tutorial::Tutorial::ambientLight,
                                    QString::fromUtf8(c.caption), {}, ctx.frame());
    video->setGeometry(x, 20, 360, 270);
    x += 380;
    if (c.module) live = video;
  }
  ctx.showMade();
  // The web view paints once its engine has started and loaded the page.
  QElapsedTimer started;
  started.start();
  // Painted: the page's colour at the top, and its white text along the middle.
  const auto painted = [live] {
    if (!live->view()) return false;
    const QImage image = live->view()->grab().toImage();
    const QColor c = image.pixelColor(180, 20);
    if (c.green() < 120 || c.red() > 40) return false;
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, image.height() / 2).red() > 200) return true;
    }
    return false;
  };
  while (started.elapsed() < 60000 && !painted()) {
    if (!live->view() && live->poster()->isVisible() && started.elapsed() > 5000) break;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  ctx.settle();
}

}  // namespace
}  // namespace quillon::ui::controls
