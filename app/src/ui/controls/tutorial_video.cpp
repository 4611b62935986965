#include "ui/controls/tutorial_video.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPluginLoader>
#include <QSettings>
#include <QShowEvent>
#include <QTimer>

#include <string>
#include <utility>

#include "bridge/diagnostics.h"
#include "ui/controls/painted_button.h"
#include "ui/controls/tutorial_view_module.h"
#include "ui/texts.h"
#include "ui/theme/frame_theme.h"
#include "ui/theme/look.h"

namespace quillon::ui::controls {

// The poster: the video's colour with a round play button in its middle and the caption
// under it; a click opens the video in the desktop's browser. Without a video it shows only
// the text that none is configured, and takes no click.
class TutorialPoster : public PaintedButton {
 public:
  TutorialPoster(QString caption, bool playable, QWidget* parent)
      : PaintedButton(parent), _caption(std::move(caption)), _playable(playable) {
    if (_playable) setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("tutorialPoster"));
    repaintOnThemeChange(this);
  }

 protected:
  bool disabledNow() const override { return !_playable; }
  void paintButton(QPainter& p, const ButtonState& state) override {
    const auto& look = Look::of(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(box, look.videoFill);
    if (state.hovered && _playable) p.fillPath(box, QColor(255, 255, 255, 20));
    if (look.videoOutline) {
      QPainterPath edge;
      edge.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
      p.strokePath(edge, QPen(*look.videoOutline, 1));
    }
    const QRectF area(rect());
    QString text = _caption;
    QRectF textBox = area.adjusted(16, 8, -16, -8);
    int align = Qt::AlignCenter | Qt::TextWordWrap;
    if (_playable) {
      const QPointF c = area.center();
      const double r = std::min(width(), height()) * 0.18;
      p.setPen(Qt::NoPen);
      p.setBrush(look.videoPlay);
      p.drawEllipse(c, r, r);
      QPainterPath triangle;
      triangle.moveTo(c.x() - r * 0.35, c.y() - r * 0.5);
      triangle.lineTo(c.x() + r * 0.55, c.y());
      triangle.lineTo(c.x() - r * 0.35, c.y() + r * 0.5);
      triangle.closeSubpath();
      p.setBrush(look.videoPlayMark);
      p.drawPath(triangle);
      textBox.setTop(c.y() + r + 10);
      align = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    } else {
      text = texts()->text(l10n::TextKey::noTutorialConfigured);
    }
    if (text.isEmpty()) return;
    p.setFont(look.style(14, 700, look.videoText).font());
    p.setPen(look.videoText);
    p.drawText(textBox, align, text);
  }

 private:
  QString _caption;
  bool _playable;
};

namespace {

QString& modulePathSetting() {
  static QString path;
  static bool set = false;
  if (!set) {
    set = true;
    path = QCoreApplication::applicationDirPath() +
           QStringLiteral("/../lib/libquillon_tutorial_view.so");
  }
  return path;
}

// The module, opened once and kept for the process (an engine is never unloaded); a module
// that could not be opened is not tried again until the path changes. Whether its engine can
// run here is asked each time.
struct Module {
  QString path;
  TutorialViewFactory* factory = nullptr;
  bool tried = false;
};

TutorialViewFactory* load(const QString& path) {
  static Module m;
  if (m.tried && m.path == path) return m.factory;
  m.tried = true;
  m.path = path;
  m.factory = nullptr;
  if (path.isEmpty() || !QFileInfo::exists(path)) {
    client::printLine("Tutorial view module not found: " + path.toStdString());
    return nullptr;
  }
  auto* loader = new QPluginLoader(path, qApp);
  m.factory = qobject_cast<TutorialViewFactory*>(loader->instance());
  if (m.factory == nullptr) {
    client::printLine("Tutorial view module not loaded: " + loader->errorString().toStdString());
  }
  return m.factory;
}

TutorialViewFactory* factory(const QString& path) {
  TutorialViewFactory* made = load(path);
  if (made == nullptr) return nullptr;
  const QString missing = made->unavailable();
  if (!missing.isEmpty()) {
    client::printLine("Tutorial view unavailable: " + missing.toStdString());
    return nullptr;
  }
  return made;
}

}  // namespace

std::function<tutorial::TutorialVideos()>& TutorialVideo::videosSource() {
  static std::function<tutorial::TutorialVideos()> source = [] {
    return tutorial::TutorialVideos::fromSettings(QSettings());
  };
  return source;
}

void TutorialVideo::setModulePath(const QString& path) { modulePathSetting() = path; }

QString TutorialVideo::modulePath() { return modulePathSetting(); }

TutorialVideo::Scoped::Scoped(std::function<tutorial::TutorialVideos()> videos,
                              const QString& modulePath)
    : _videos(std::exchange(videosSource(), std::move(videos))),
      _modulePath(std::exchange(modulePathSetting(), modulePath)) {}

TutorialVideo::Scoped::~Scoped() {
  videosSource() = std::move(_videos);
  modulePathSetting() = _modulePath;
}

TutorialVideo::TutorialVideo(tutorial::Tutorial which, QString caption, Opener openOutside,
                             QWidget* parent)
    : QWidget(parent),
      _address(videosSource()().address(which, texts()->localeName)),
      _navigator(std::make_shared<tutorial::TutorialNavigator>(std::move(openOutside))),
      _modulePath(modulePath()) {
  _poster = new TutorialPoster(std::move(caption), _address.has_value(), this);
  connect(_poster, &PaintedButton::clicked, this, [this] {
    // The poster plays the video where the view cannot: in the desktop's browser.
    if (_address) _navigator->open(*_address);
  });
}

TutorialVideo::~TutorialVideo() = default;

QWidget* TutorialVideo::poster() const { return _poster; }

void TutorialVideo::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_tried || !_address) return;
  _tried = true;
  // The poster is painted first; the module opens on the next turn of the event loop.
  QTimer::singleShot(0, this, &TutorialVideo::openView);
}

void TutorialVideo::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _poster->setGeometry(rect());
  if (_view) _view->setGeometry(rect());
}

void TutorialVideo::openView() {
  // An address that is no embedded player (a watch page) would go to the browser at once,
  // without the user asking: the poster plays it there when clicked.
  if (tutorial::navigationFor(_address->toString()) == tutorial::Navigation::outside) {
    client::printLine("Tutorial address is no embedded player: " +
                      _address->toString().toStdString());
    Q_EMIT viewUnavailable();
    return;
  }
  TutorialViewFactory* made = factory(_modulePath);
  if (made == nullptr) {
    Q_EMIT viewUnavailable();
    return;
  }
  TutorialViewHooks hooks;
  hooks.navigate = [navigator = _navigator](const QUrl& url) {
    return navigator->allowInView(url);
  };
  hooks.failed = [self = QPointer<TutorialVideo>(this)] {
    if (self) QMetaObject::invokeMethod(self, [self] { if (self) self->fallBack(); },
                                        Qt::QueuedConnection);
  };
  _view = made->createView(*_address, Look::of(this).videoFill, std::move(hooks), this);
  if (!_view) {
    Q_EMIT viewUnavailable();
    return;
  }
  _view->setGeometry(rect());
  _view->show();
  _poster->hide();
  Q_EMIT viewReady();
}

void TutorialVideo::fallBack() {
  if (!_view) return;
  client::printLine("Tutorial view stopped: the poster stands in");
  _view->hide();
  _view->deleteLater();
  _view = nullptr;
  _poster->show();
  Q_EMIT viewUnavailable();
}

}  // namespace quillon::ui::controls
