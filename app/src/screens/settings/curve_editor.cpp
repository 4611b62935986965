#include "screens/settings/curve_editor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "screens/settings/settings_tabs.h"
#include "ui/theme/frame_theme.h"
#include "ui/theme/look.h"
#include "ui/widgets/painting.h"

namespace quillon::screens::settings {

namespace rules = ::quillon::settings;

namespace {

constexpr QColor kGraphFill{0xD9, 0xE2, 0xEC};
constexpr QColor kLine{0x00, 0x80, 0xFF};
constexpr QColor kArea{0x00, 0xFF, 0xFF};
constexpr QColor kBorder{0x6A, 0x6A, 0x6A};
const QSizeF kBlock{300, 238};
const QRectF kGraphBox{22, 0, 278, 218};

// The axis texts on the page: black on the light looks, the look's text on the dark ones.
QColor axisColor(const QWidget* w) {
  return ui::Look::of(w).dark ? ui::Look::of(w).text : QColor(Qt::black);
}

}  // namespace

// --- main graph

MainGraph::MainGraph(QWidget* parent) : PointerControl(parent) {
  setFixedSize(kBlock.toSize());
  setObjectName(QStringLiteral("curveGraph"));
  ui::repaintOnThemeChange(this);
}

void MainGraph::setCurve(const Curve& curve) {
  if (curve == _curve) return;
  _curve = curve;
  update();
}

QRectF MainGraph::plot() const { return kGraphBox.adjusted(1, 1, -1, -1); }

QPointF MainGraph::pointAt(size_t index) const {
  return plot().topLeft() + rules::CurveGeometry{}.toPlot(_curve.at(index));
}

int MainGraph::handleAt(QPointF p) const {
  const double half = rules::CurveGeometry{}.handle / 2;
  for (int i = static_cast<int>(_curve.size()) - 1; i >= 0; --i) {
    const QPointF c = pointAt(static_cast<size_t>(i));
    if (std::abs(p.x() - c.x()) <= half && std::abs(p.y() - c.y()) <= half) return i;
  }
  return -1;
}

bool MainGraph::takesPress(const QMouseEvent& event) const {
  return event.button() == Qt::LeftButton && handleAt(event.position()) >= 0;
}

void MainGraph::pressed(QMouseEvent& event) {
  _dragged = handleAt(event.position());
  _origin = event.position();
  if (_dragged >= 0) _start = _curve[static_cast<size_t>(_dragged)];
}

void MainGraph::mouseMoveEvent(QMouseEvent* event) {
  if (_dragged < 0) return;
  const auto i = static_cast<size_t>(_dragged);
  _curve[i] = rules::dragPoint(_curve, i, _start, event->position() - _origin);
  update();
}

void MainGraph::released(QMouseEvent&) {
  if (_dragged < 0) return;
  _dragged = -1;
  Q_EMIT edited();
}

void MainGraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink = axisColor(this);
  p.setPen(QPen(kBorder, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(kGraphBox.adjusted(0.5, 0.5, -0.5, -0.5));
  const QRectF r = plot();
  p.fillRect(r, kGraphFill);
  p.setPen(QPen(Qt::black, 1));
  for (int k = 1; k <= 2; ++k) {
    p.drawLine(QPointF(r.left() + r.width() * k / 3, r.top()),
               QPointF(r.left() + r.width() * k / 3, r.bottom()));
    p.drawLine(QPointF(r.left(), r.top() + r.height() * k / 3),
               QPointF(r.right(), r.top() + r.height() * k / 3));
  }
  if (!_curve.empty()) {
    QPainterPath area;
    area.moveTo(pointAt(0).x(), r.bottom());
    QPainterPath line;
    for (size_t i = 0; i < _curve.size(); ++i) {
      area.lineTo(pointAt(i));
      if (i == 0) {
        line.moveTo(pointAt(i));
      } else {
        line.lineTo(pointAt(i));
      }
    }
    area.lineTo(pointAt(_curve.size() - 1).x(), r.bottom());
    area.closeSubpath();
    p.save();
    p.setClipRect(r);
    p.fillPath(area, kArea);
    p.strokePath(line, QPen(kLine, 2.5));
    p.setPen(Qt::NoPen);
    p.setBrush(kLine);
    for (size_t i = 0; i < _curve.size(); ++i) p.drawEllipse(pointAt(i), 5, 5);
    p.restore();
  }
  const auto& look = ui::Look::of(this);
  p.setFont(look.style(10, 500, ink).font());
  p.setPen(ink);
  p.drawText(QRectF(0, 0, 22, 14), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("255"));
  p.drawText(QRectF(10, 198, 12, 14), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("0"));
  p.drawText(QRectF(69.5, kBlock.height() - 16, 200, 16), Qt::AlignCenter,
             keyText("howDeepKeyPressed"));
  p.drawText(QRectF(0, kBlock.height() - 16, kBlock.width() - 248, 16),
             Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0.1mm"));
  p.drawText(QRectF(0, kBlock.height() - 16, kBlock.width(), 16), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("4mm"));
  p.save();
  p.translate(10, 109 + 50);
  p.rotate(-90);
  const QString axis = keyText("analogValue");
  p.setFont(ui::fittedFont(p.font(), axis, 150, 7));
  p.drawText(QRectF(-75, -8, 150, 16), Qt::AlignCenter, axis);
  p.restore();
}

// --- presets

PresetGraph::PresetGraph(size_t preset, QWidget* parent) : PointerControl(parent), _preset(preset) {
  setFixedSize(100, 100);
  setCursor(Qt::PointingHandCursor);
  ui::repaintOnThemeChange(this);
}

void PresetGraph::released(QMouseEvent& event) {
  if (releasedInside(event)) Q_EMIT chosen(_preset);
}

void PresetGraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = width(), h = height();
  p.fillRect(rect(), kGraphFill);
  p.setPen(QPen(kBorder, 1));
  p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  const auto& preset = rules::curvePresets().at(_preset);
  QPainterPath line;
  for (size_t i = 0; i < preset.points.size(); ++i) {
    const auto& pt = preset.points[i];
    const QPointF m(pt.travel * (w - 30) / 4 + 15, 15 + (h - 50) - pt.level * (h - 50) / 255);
    if (i == 0) {
      line.moveTo(m);
    } else {
      line.lineTo(m);
    }
  }
  p.strokePath(line, QPen(kLine, 2.5));
  p.setPen(Qt::black);
  p.setFont(ui::Look::of(this).style(10, 500, Qt::black).font());
  p.drawText(QRectF(0, h - 15, w, 14), Qt::AlignHCenter | Qt::AlignTop, keyText(preset.name));
}

// --- editor

CurveEditor::CurveEditor(const std::vector<StoredPoint>& stored, double rowWidth, double presetArea,
                         QWidget* parent)
    : QWidget(parent), _graph(new MainGraph(this)) {
  setObjectName(QStringLiteral("curveEditor"));
  _graph->setCurve(rules::openCurve(stored));
  _graph->move(0, 0);
  connect(_graph, &MainGraph::edited, this, &CurveEditor::report);
  const int columns = std::max(1, static_cast<int>(presetArea / 120));
  for (size_t i = 0; i < rules::curvePresets().size(); ++i) {
    auto* g = new PresetGraph(i, this);
    const int col = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
    g->move(static_cast<int>(kBlock.width() + 20 + col * 120), row * 120);
    connect(g, &PresetGraph::chosen, this, [this](size_t k) {
      const auto& pts = rules::curvePresets().at(k).points;
      _graph->setCurve(Curve(pts.begin(), pts.end()));
      report();
    });
    _presets.push_back(g);
  }
  const int rows = (static_cast<int>(_presets.size()) + columns - 1) / columns;
  setFixedSize(static_cast<int>(rowWidth), std::max(static_cast<int>(kBlock.height()), rows * 120));
}

void CurveEditor::show(const std::vector<StoredPoint>& stored) {
  const Curve curve = rules::openCurve(stored);
  if (rules::reportCurve(_graph->curve()) != rules::reportCurve(curve)) _graph->setCurve(curve);
}

void CurveEditor::report() { Q_EMIT changed(rules::reportCurve(_graph->curve())); }

void CurveEditor::paintEvent(QPaintEvent*) {}

}  // namespace quillon::screens::settings
