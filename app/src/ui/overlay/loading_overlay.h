// The loading overlay's entry: a centred progress indicator (or the text "Loading..."), over
// the whole window (TKL) or over the content area with what lies beneath blurred and the
// pointer absorbed (60%).
#pragma once

#include <QImage>

#include "ui/overlay/overlays.h"

namespace quillon::ui {

class UiTimer;

class LoadingOverlay : public OverlayEntry {
  Q_OBJECT

 public:
  explicit LoadingOverlay(const LoadingOverlayStyle& style, QWidget* parent = nullptr);
  const LoadingOverlayStyle& style() const { return _style; }
  // The covered area in the window.
  QRect coveredArea() const;
  // The picture of what lies beneath the covered area, blurred when the style blurs.
  void setBeneath(const QImage& beneath);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  LoadingOverlayStyle _style;
  QImage _blurred;
  UiTimer* _spin;
  double _angle = 0;
};

}  // namespace quillon::ui
