#include "ui/controls/tutorial_video.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QPluginLoader>
#include <QSettings>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <string>
#include <utility>

#include "bridge/diagnostics.h"
#include "ui/controls/painted_button.h"
#include "ui/controls/tutorial_view_module.h"
#include "ui/texts.h"
#include "ui/theme/frame_theme.h"
#include "ui/theme/look.h"
#include "ui/theme/look_style.h"

namespace quillon::ui::controls {

// The poster: the video's colour with the tutorial's title over its picture. With a video
// configured a round play button stands on the picture and a click opens the video in the
// desktop's browser; without one the picture stays dim under a caption that no video is
// configured, and the poster takes no click.
class TutorialPoster : public PaintedButton {
 public:
  TutorialPoster(tutorial::Tutorial which, QString caption, bool playable, QWidget* parent)
      : PaintedButton(parent), _which(which), _caption(std::move(caption)), _playable(playable) {
    if (_playable) setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("tutorialPoster"));
    repaintOnThemeChange(this);
  }
  void setLit(bool lit) {
    if (_lit == lit) return;
    _lit = lit;
    update();
  }
  bool lit() const { return _lit; }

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
    const QRectF area = QRectF(rect()).adjusted(16, 12, -16, -12);
    const QFont titleFont = look.style(14, 700, look.videoText).font();
    const QFont captionFont = look.style(12, 400, look.videoText).font();
    const QString note = _playable ? QString() : texts()->text(l10n::TextKey::noTutorialConfigured);
    // The title at the top and the caption at the bottom, each wrapped to the box's width.
    const int wrap = Qt::AlignHCenter | Qt::TextWordWrap;
    const QRectF titleBox =
        _caption.isEmpty() ? QRectF(area.topLeft(), QSizeF(area.width(), 0))
                           : QFontMetricsF(titleFont).boundingRect(area, wrap | Qt::AlignTop, _caption);
    const QRectF noteBox =
        note.isEmpty() ? QRectF(area.bottomLeft(), QSizeF(area.width(), 0))
                       : QFontMetricsF(captionFont).boundingRect(area, wrap | Qt::AlignBottom, note);
    const QRectF picture(area.left(), titleBox.bottom() + 10, area.width(),
                         std::max(0.0, noteBox.top() - 10 - titleBox.bottom() - 10));
    paintPicture(p, picture, look);
    if (_playable) paintPlay(p, picture.center(), std::min(picture.width(), picture.height()) * 0.22, look);
    p.setPen(look.videoText);
    if (!_caption.isEmpty()) {
      p.setFont(titleFont);
      p.drawText(area, wrap | Qt::AlignTop, _caption);
    }
    if (!note.isEmpty()) {
      p.setFont(captionFont);
      p.setPen(mixColours(look.videoText, look.videoFill, 0.8));
      p.drawText(area, wrap | Qt::AlignBottom, note);
    }
  }

 private:
  // The tutorial's picture in the poster's text colour over its fill, full while the video
  // plays from here and faint while none is configured: the light bar lit in a row of
  // colours (unlit, its LEDs grey and without glow, where there is no light bar), or a row of
  // keys with the one to press lit.
  void paintPicture(QPainter& p, const QRectF& r, const Look& look) const {
    if (r.height() < 8) return;
    p.save();
    p.setOpacity(_playable ? 0.9 : 0.55);
    const QColor line = mixColours(look.videoText, look.videoFill, 0.35);
    if (_which == tutorial::Tutorial::ambientLight) {
      // The bar across the picture with its LEDs, a glow of each colour under it.
      const double w = std::min(r.width(), 220.0), h = 22;
      const QRectF bar(r.center().x() - w / 2, r.center().y() - h / 2, w, h);
      constexpr int kLeds = 10;
      const double step = (w - 16) / kLeds;
      const QColor unlit = mixColours(look.videoText, look.videoFill, 0.3);
      for (int i = 0; i < kLeds && _lit; ++i) {
        const QColor led = ledColour(i, kLeds);
        const QPointF c(bar.left() + 8 + step * (i + 0.5), bar.center().y());
        QRadialGradient glow(c + QPointF(0, 14), step * 1.2);
        QColor halo = led;
        halo.setAlphaF(0.45F);
        glow.setColorAt(0, halo);
        halo.setAlphaF(0.0F);
        glow.setColorAt(1, halo);
        p.fillRect(QRectF(c.x() - step * 1.2, c.y(), step * 2.4, step * 2.4 + 14), glow);
      }
      QPainterPath shape;
      shape.addRoundedRect(bar, h / 2, h / 2);
      p.fillPath(shape, mixColours(look.videoText, look.videoFill, 0.12));
      p.strokePath(shape, QPen(line, 1.5));
      p.setPen(Qt::NoPen);
      for (int i = 0; i < kLeds; ++i) {
        p.setBrush(_lit ? ledColour(i, kLeds) : unlit);
        p.drawEllipse(QPointF(bar.left() + 8 + step * (i + 0.5), bar.center().y()), 3.5, 3.5);
      }
    } else {
      // Three keys, the middle one lit and pressed.
      const double k = std::min({r.height() * 0.6, r.width() / 4, 56.0});
      for (int i = -1; i <= 1; ++i) {
        const QRectF key(r.center().x() + i * (k + 10) - k / 2, r.center().y() - k / 2 + (i == 0 ? 4 : 0), k, k);
        QPainterPath cap;
        cap.addRoundedRect(key, 8, 8);
        p.fillPath(cap, i == 0 ? look.videoPlay : mixColours(look.videoText, look.videoFill, 0.12));
        p.strokePath(cap, QPen(line, 1.5));
      }
    }
    p.restore();
  }
  // The i-th of n LEDs: the hues from red to violet along the bar.
  static QColor ledColour(int i, int n) {
    return QColor::fromHsvF(static_cast<float>((i + 0.5) / n * 0.83), 0.75F, 1.0F);
  }
  void paintPlay(QPainter& p, QPointF c, double r, const Look& look) const {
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
  }

  tutorial::Tutorial _which;
  QString _caption;
  bool _playable;
  bool _lit = true;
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
  _poster = new TutorialPoster(which, std::move(caption), _address.has_value(), this);
  connect(_poster, &PaintedButton::clicked, this, [this] {
    // The poster plays the video where the view cannot: in the desktop's browser.
    if (_address) _navigator->open(*_address);
  });
}

TutorialVideo::~TutorialVideo() = default;

QWidget* TutorialVideo::poster() const { return _poster; }

void TutorialVideo::setPictureLit(bool lit) { _poster->setLit(lit); }

bool TutorialVideo::pictureLit() const { return _poster->lit(); }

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
