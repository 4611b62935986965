#include "ui/overlay/overlays.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "ui/anim/clock.h"
#include "ui/overlay/loading_overlay.h"

namespace quillon::ui {

QPointer<OverlayEntry> showGlobalClickDetectorOverlay(QWidget* context,
                                                      std::function<void(QPointF)> onPointerDown,
                                                      std::function<void(QPointF)> onPointerUp) {
  OverlayHost* host = OverlayHost::of(context);
  if (!host) return nullptr;
  auto* backdrop = new PassThroughBackdrop(
      [down = std::move(onPointerDown), up = std::move(onPointerUp)](const BackdropEvent& e) {
        if (e.kind == BackdropEvent::Kind::press && down) down(e.position);
        if (e.kind == BackdropEvent::Kind::release && up) up(e.position);
      });
  backdrop->setObjectName(QStringLiteral("clickDetector"));
  OverlayEntry* tester = host->named(QLatin1String(kKeypadTesterEntry));
  host->insert(backdrop, tester && tester->isPlaced() ? OverlayPlacement::below(tester)
                                                      : OverlayPlacement::top());
  return backdrop;
}

}  // namespace quillon::ui
