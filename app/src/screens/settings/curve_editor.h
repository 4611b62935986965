// The response-curve editor of the gamepad tab: the main graph with a drag handle on every
// point and seven preset graphs beside it. Its row width and preset area are its owner's (the
// look's). It reports each finished edit (a drag's release, a preset's click) as eight points
// in stored units; later changes of the stored curve are not followed, except a refused
// change, which its owner shows again.
#pragma once

#include <QStringList>
#include <QFont>
#include <QRectF>
#include <QString>
#include <vector>

#include "logic/settings/settings_rules.h"
#include "ui/controls/pointer_control.h"

namespace quillon::screens::settings {

using ::quillon::settings::Curve;
using ::quillon::settings::StoredPoint;

class MainGraph : public ui::controls::PointerControl {
  Q_OBJECT

 public:
  explicit MainGraph(QWidget* parent = nullptr);
  void setCurve(const Curve& curve);
  const Curve& curve() const { return _curve; }
  // The plot (the 276 x 216 inside of the graph box) in the widget.
  QRectF plot() const;
  // A point's centre in the widget.
  QPointF pointAt(size_t index) const;
  // Where the axis texts lie in the widget (each text's own extent, the vertical title's
  // turned): the values at the ends of the axes and the two titles.
  std::vector<QRectF> textBoxes() const;
  // The axis texts in the same order.
  QStringList axisLabels() const;

 Q_SIGNALS:
  void edited();

 protected:
  void paintEvent(QPaintEvent*) override;
  bool takesPress(const QMouseEvent& event) const override;
  void pressed(QMouseEvent& event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void released(QMouseEvent& event) override;

 private:
  struct AxisText {
    QString text;
    QFont font;
    QRectF box;  // the text's own extent (before turning, for the vertical title)
    bool turned = false;
  };
  std::vector<AxisText> axisTexts() const;
  int handleAt(QPointF p) const;
  Curve _curve;
  int _dragged = -1;
  QPointF _origin;
  ::quillon::settings::CurvePoint _start;
};

class PresetGraph : public ui::controls::PointerControl {
  Q_OBJECT

 public:
  PresetGraph(size_t preset, QWidget* parent = nullptr);
  size_t preset() const { return _preset; }

 Q_SIGNALS:
  void chosen(size_t preset);

 protected:
  void paintEvent(QPaintEvent*) override;
  void released(QMouseEvent& event) override;

 private:
  size_t _preset;
};

class CurveEditor : public QWidget {
  Q_OBJECT

 public:
  CurveEditor(const std::vector<StoredPoint>& stored, double rowWidth, double presetArea,
              QWidget* parent = nullptr);
  MainGraph* graph() const { return _graph; }
  PresetGraph* preset(size_t i) const { return _presets.at(i); }
  // Shows the stored curve again (a change the keyboard refused), unless the shown one
  // reports the same points.
  void show(const std::vector<StoredPoint>& stored);

 Q_SIGNALS:
  void changed(const std::vector<StoredPoint>& points);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void report();
  MainGraph* _graph;
  std::vector<PresetGraph*> _presets;
};

}  // namespace quillon::screens::settings
