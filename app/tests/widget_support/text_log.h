// The texts a widget tree draws, as they reach the paint device: each run of text with its
// font, the widget that drew it and where its letters stand, in the tree's top widget's
// coordinates. For the tests of how texts stand in their panels (sizes beside headings,
// labels beside their markers).
#pragma once

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillon::testing {

struct DrawnText {
  QString text;
  QFont font;
  const QWidget* widget = nullptr;  // the widget whose paint event drew it
  QPointF baseline;                 // the start of its baseline
  QRectF ink;                       // the outlines of its glyphs
  QRectF shown;                     // what of the widget its ancestors up to the top leave shown
};

class TextLog {
 public:
  // Paints `top` and each widget shown inside it, one at a time, and keeps the texts drawn.
  explicit TextLog(const QWidget* top) {
    paint(top, top);
    for (const QWidget* w : top->findChildren<QWidget*>()) {
      if (w->isVisibleTo(top)) paint(top, w);
    }
  }
  const std::vector<DrawnText>& texts() const { return _device.engine.texts; }
  // The texts that `widget` drew.
  std::vector<DrawnText> by(const QWidget* widget) const {
    std::vector<DrawnText> out;
    for (const DrawnText& t : texts()) {
      if (t.widget == widget) out.push_back(t);
    }
    return out;
  }
  // The same as lines of text: the runs one widget drew on one baseline, each starting where
  // the one before it ended (a line's Latin and Japanese letters come in runs of their own
  // faces), joined into one with the ink of all.
  std::vector<DrawnText> lines() const {
    std::vector<DrawnText> out;
    for (const DrawnText& t : texts()) {
      auto joins = [&](const DrawnText& line) {
        return line.widget == t.widget && std::abs(line.baseline.y() - t.baseline.y()) < 0.5 &&
               std::abs(line.ink.right() - t.ink.left()) < t.font.pixelSize();
      };
      auto line = std::find_if(out.begin(), out.end(), joins);
      if (line == out.end()) {
        out.push_back(t);
        continue;
      }
      line->text += t.text;
      line->ink |= t.ink;
    }
    return out;
  }

 private:
  struct Engine : QPaintEngine {
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
      if (item.text().trimmed().isEmpty()) return;
      const QTransform toTop = painter()->deviceTransform() * QTransform::fromTranslate(offset.x(), offset.y());
      QPainterPath outline;
      outline.addText(at, item.font(), item.text());
      texts.push_back({item.text(), item.font(), widget, toTop.map(at), toTop.map(outline).boundingRect(), shown});
    }
    Type type() const override { return QPaintEngine::User; }
    std::vector<DrawnText> texts;
    const QWidget* widget = nullptr;
    QPointF offset;
    QRectF shown;
  };
  struct Device : QPaintDevice {
    int metric(PaintDeviceMetric m) const override {
      switch (m) {
        case PdmWidth:
        case PdmHeight: return 4000;
        case PdmWidthMM:
        case PdmHeightMM: return 1058;
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
      }
      return 0;
    }
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable Engine engine;
  };

  void paint(const QWidget* top, const QWidget* w) {
    _device.engine.widget = w;
    _device.engine.offset = w == top ? QPointF() : QPointF(w->mapTo(top, QPoint(0, 0)));
    // A child is cut to its parent's rectangle, and that to its own parent's.
    QRectF shown(_device.engine.offset, QSizeF(w->size()));
    for (const QWidget* a = w; a != top && a->parentWidget() != nullptr; a = a->parentWidget()) {
      const QWidget* parent = a->parentWidget();
      shown &= QRectF(parent == top ? QPointF() : QPointF(parent->mapTo(top, QPoint(0, 0))), QSizeF(parent->size()));
    }
    _device.engine.shown = shown;
    // The widget alone: its children paint in their own turn.
    const_cast<QWidget*>(w)->render(&_device, QPoint(), QRegion(), QWidget::RenderFlags());
  }

  Device _device;
};

}  // namespace quillon::testing
