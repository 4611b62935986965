// The enlarge-window tip of the TKL frame: a layer over the whole window that asks for a
// larger window while it is smaller than 1280 x 653 logical pixels, with a side box for each
// dimension that is still too small, and that removes itself once both are large enough.
#pragma once

#include <QPointer>
#include <QSizeF>
#include <QString>

#include "logic/keys/argb.h"
#include "ui/overlay/overlay_host.h"

namespace quillon::ui {

inline constexpr QSize kTklMinimumWindow{1280, 653};

// The size rule: the logical size (physical / device pixel ratio per axis) against the
// minimum, both limits included.
struct WindowSizeCheck {
  QSizeF logical;
  bool widthEnough = false;
  bool heightEnough = false;
  bool enough() const { return widthEnough && heightEnough; }
};
WindowSizeCheck checkWindowSize(QSizeF physical, double devicePixelRatio,
                                QSize minimum = kTklMinimumWindow);

// One side box: "<label>  <current> / <required>" over a track that fills by current /
// required (held within 0 to 1; a required value of 0 or less fills nothing).
struct SideInfoBox {
  enum class Axis { horizontal, vertical };
  QString label;
  int current = 0;
  int required = 0;
  Axis axis = Axis::horizontal;

  double ratio() const;
  QString text() const;
  // The track: 10 x 160 for the horizontal axis, 160 x 10 for the vertical one.
  QSizeF trackSize() const;
  // The bar inside the track, from its top-left corner.
  QRectF barRect() const;
  // Green while the ratio is 1, else blue 0xFF43A6FF.
  keys::Argb barColor() const;
};

// The tip's layer. It watches the window (resize, screen and scale changes) and calls
// onClose once both dimensions are large enough.
class EnlargeTipOverlay : public OverlayEntry {
  Q_OBJECT

 public:
  EnlargeTipOverlay(QSize minimum, std::function<void()> onClose, keys::Argb barrierColor,
                    QWidget* parent = nullptr);

  const WindowSizeCheck& state() const { return _state; }
  // The side boxes shown now (height first, then width).
  std::vector<SideInfoBox> boxes() const;
  // Checks the window now (the tip also checks after it is first shown and on every change).
  void check();
  // The light surface that holds the picture, centred in the tip.
  QRectF surfaceRect() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QSize _minimum;
  std::function<void()> _onClose;
  keys::Argb _barrierColor;
  WindowSizeCheck _state;
  QPointer<QWidget> _watched;
  bool _closed = false;
};

// Shows the tip over the window of context, at most once in the application: while it is
// shown, the same entry is answered again.
QPointer<OverlayEntry> showEnlargeTip(QWidget* context);

}  // namespace quillon::ui
