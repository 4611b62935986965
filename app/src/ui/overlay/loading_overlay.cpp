#include "ui/overlay/loading_overlay.h"

#include <QPainter>
#include <QPointer>
#include <QResizeEvent>

#include <memory>

#include "ui/anim/clock.h"
#include "ui/theme/text_style.h"
#include "ui/widgets/painting.h"

namespace quillon::ui {

namespace {
constexpr QRgb kIndicatorColor = 0xFF0080FF;
constexpr double kIndicatorSize = 36;
constexpr double kBlurSigma = 5;
}  // namespace

LoadingOverlay::LoadingOverlay(const LoadingOverlayStyle& style, QWidget* parent)
    : OverlayEntry(parent), _style(style), _spin(new UiTimer(this)) {
  setObjectName(QStringLiteral("loadingOverlay"));
  setPassThrough(!_style.absorbPointer);
  _spin->setSingleShot(false);
  _spin->setBackground(true);
  connect(_spin, &UiTimer::timeout, this, [this] {
    _angle = std::fmod(_angle + 8, 360);
    update();
  });
  _spin->start(16);
}

QRect LoadingOverlay::coveredArea() const { return rect().marginsRemoved(_style.contentMargins); }

void LoadingOverlay::setBeneath(const QImage& beneath) {
  _blurred = gaussianBlur(beneath, kBlurSigma);
  update();
}

void LoadingOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect area = coveredArea();
  p.setClipRect(area);
  if (_style.blur && !_blurred.isNull()) p.drawImage(QRectF(area), _blurred);
  if (_style.progressIndicator) {
    paintProgressIndicator(p, QRectF(area).center(), kIndicatorSize, QColor::fromRgba(kIndicatorColor),
                           _angle);
  } else {
    paintText(p, area, Qt::AlignCenter, QStringLiteral("Loading..."),
              TextStyle{FontFace::visby, 16, 500, 1.0, Argb(0xFF000000)});
  }
}

void showLoadingOverlay(Completion* done, QWidget* page, const LoadingOverlayStyle& style,
                        std::function<void()> onRemoved) {
  // onRemoved runs once, whichever path ends the overlay.
  auto finished = std::make_shared<std::function<void()>>(std::move(onRemoved));
  auto finish = [finished] {
    if (auto fn = std::exchange(*finished, nullptr)) fn();
  };
  if (!done || done->isCompleted() || !page) {
    finish();
    return;
  }
  QPointer<Completion> signal(done);
  QPointer<QWidget> owner(page);
  auto put = [signal, owner, style, finish] {
    if (!signal || signal->isCompleted() || !owner) {
      finish();
      return;
    }
    OverlayHost* host = OverlayHost::of(owner);
    auto* overlay = new LoadingOverlay(style);
    if (style.blur) {
      // What lies beneath is taken once, before the overlay covers it.
      QWidget* window = host->window();
      overlay->setBeneath(window->grab(window->rect().marginsRemoved(style.contentMargins)).toImage());
    }
    host->insert(overlay);
    QPointer<LoadingOverlay> entry(overlay);
    auto takeDown = [entry] {
      if (entry) entry->remove();
    };
    QObject::connect(signal, &Completion::completed, overlay, takeDown);
    QObject::connect(signal, &QObject::destroyed, overlay, takeDown);
    QObject::connect(owner, &QObject::destroyed, overlay, takeDown);
    QObject::connect(overlay, &OverlayEntry::removed, overlay, finish);
    QObject::connect(overlay, &QObject::destroyed, overlay, finish);
  };
  // A page that is not in a shown window yet (a load started while it is being built) gets
  // its overlay on the next turn of the event loop.
  if (page->isVisible()) {
    put();
  } else {
    QMetaObject::invokeMethod(page, put, Qt::QueuedConnection);
    // The page may go before the deferred call runs: its call is dropped with it.
    QObject::connect(page, &QObject::destroyed, [finish] { finish(); });
  }
}

}  // namespace quillon::ui
