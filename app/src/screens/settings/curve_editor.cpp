/*
 * Draws a response curve whose points can be dragged, lays out preset curves in a grid beside it,
 * and turns both kinds of edit into one report to the owner. A drag changes the graph's own curve
 * as the pointer moves and is announced on release; a click on a preset replaces that curve. Both
 * paths end in CurveEditor::report, which converts the curve to stored points. Setting a curve
 * from code emits nothing, so the owner can show a stored curve without hearing it back.
 */
#include "screens/settings/curve_editor.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "logic/l10n/numbers.h"
#include "screens/settings/settings_tabs.h"
#include "ui/texts.h"
#include "ui/theme/frame_theme.h"
#include "ui/theme/look.h"
#include "ui/widgets/painting.h"

namespace quillon::screens::settings {

namespace rules = ::quillon::settings;

namespace {

// In widget pixels, the graph box leaves 22 on the left for the level values and 20 below (238 -
// 218) for the depth values and their title. axisTexts repeats some of these margins as plain
// numbers, so the two must change together.
const QSizeF kBlock{300, 238};
const QRectF kGraphBox{22, 0, 278, 218};

// Read from the widget's look at each use instead of being kept, so the repaint after a theme
// change picks up the new colours.
const ui::Look::Settings& graphLook(const QWidget* w) { return ui::Look::of(w).settings; }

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

// Searches from the last point back because later dots are painted on top, so where two handles
// overlap the visible one is taken. The hit area is a square about the point's centre, edges
// included; -1 means no handle is there.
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
  // The point as it was at the press is kept because a move is worked out from it and the whole
  // distance since the press, not from the previous move.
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
  // Cleared before the signal, so a listener that runs at once finds no drag in progress. A press
  // and release without movement is reported too.
  _dragged = -1;
  Q_EMIT edited();
}

void MainGraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colours = graphLook(this);
  const QColor ink = colours.curveAxisText;
  p.setPen(QPen(colours.curveOutline, 1));
  p.setBrush(Qt::NoBrush);
  // Half a pixel in, so the one-pixel pen covers whole pixels instead of blurring over two.
  p.drawRect(kGraphBox.adjusted(0.5, 0.5, -0.5, -0.5));
  const QRectF r = plot();
  p.fillRect(r, colours.curvePlot);
  p.setPen(QPen(colours.curveGrid, 1));
  for (int k = 1; k <= 2; ++k) {
    p.drawLine(QPointF(r.left() + r.width() * k / 3, r.top()),
               QPointF(r.left() + r.width() * k / 3, r.bottom()));
    p.drawLine(QPointF(r.left(), r.top() + r.height() * k / 3),
               QPointF(r.right(), r.top() + r.height() * k / 3));
  }
  if (!_curve.empty()) {
    // The area under the curve down to the level 0 line.
    const double zero = r.top() + rules::CurveGeometry{}.toPlot({0, 0}).y();
    QPainterPath area;
    area.moveTo(pointAt(0).x(), zero);
    QPainterPath line;
    for (size_t i = 0; i < _curve.size(); ++i) {
      area.lineTo(pointAt(i));
      if (i == 0) {
        line.moveTo(pointAt(i));
      } else {
        line.lineTo(pointAt(i));
      }
    }
    area.lineTo(pointAt(_curve.size() - 1).x(), zero);
    area.closeSubpath();
    p.save();
    // Dots of points at the plot's edge are cut off there. The restore below lifts the clip;
    // without it the axis texts, which lie outside the plot, would not show.
    p.setClipRect(r);
    p.fillPath(area, colours.curveArea);
    p.strokePath(line, QPen(colours.curveLine, 2.5));
    p.setPen(Qt::NoPen);
    p.setBrush(colours.curveLine);
    for (size_t i = 0; i < _curve.size(); ++i) p.drawEllipse(pointAt(i), 5, 5);
    p.restore();
  }
  p.setPen(ink);
  for (const AxisText& t : axisTexts()) {
    p.setFont(t.font);
    if (!t.turned) {
      p.drawText(t.box, Qt::AlignCenter, t.text);
      continue;
    }
    // A quarter turn anticlockwise about the box's centre.
    p.save();
    p.translate(t.box.center());
    p.rotate(-90);
    p.drawText(QRectF(-t.box.width() / 2, -t.box.height() / 2, t.box.width(), t.box.height()),
               Qt::AlignCenter, t.text);
    p.restore();
  }
}

// The values at the axes' ends, the horizontal title centred in its 200 pixels at 69.5 on the
// bottom edge, and the vertical title centred on its box's centre (10, 115), turned. Each
// keeps to its room: the horizontal title between "0.1mm" and "4mm", the vertical one between
// "255" and "0"; a title longer than its room is set smaller.
std::vector<MainGraph::AxisText> MainGraph::axisTexts() const {
  const QFont font = ui::Look::of(this).style(10, 500, graphLook(this).curveAxisText).font();
  const double line = QFontMetricsF(font).height();
  const double bottom = kBlock.height() - line;
  const auto placed = [&](const QString& text, const QFont& f, double left, double right, Qt::Alignment align,
                          double top) {
    const double w = QFontMetricsF(f).horizontalAdvance(text);
    const double x = align & Qt::AlignRight ? right - w : align & Qt::AlignHCenter ? (left + right - w) / 2 : left;
    return AxisText{text, f, QRectF(x, top, w, QFontMetricsF(f).height()), false};
  };
  std::vector<AxisText> texts;
  // The order matters: the titles below take their room from entries 0 to 3, so these four values
  // have to be placed first.
  texts.push_back(placed(QStringLiteral("255"), font, 0, 22, Qt::AlignLeft, 0));
  texts.push_back(placed(QStringLiteral("0"), font, 10, 22, Qt::AlignLeft, 198));
  // The depths as the language writes them ("0.1mm", "0,1mm", "0,1мм").
  const QString& locale = ui::texts()->localeName;
  texts.push_back(placed(l10n::decimalText(0.1, 1, locale) + l10n::millimetreSign(locale), font, 0,
                         kBlock.width() - 248, Qt::AlignRight, bottom));
  texts.push_back(placed(QStringLiteral("4") + l10n::millimetreSign(locale), font, 0, kBlock.width(),
                         Qt::AlignRight, bottom));
  const double titleLeft = texts[2].box.right() + 4, titleRight = texts[3].box.left() - 4;
  const QString across = keyText("howDeepKeyPressed");
  const double centre = 69.5 + 100;
  // The title stays centred, so its room is twice the shorter side. The left limit is 52 + 4 = 56,
  // which is 113.5 from the centre at 169.5; if "4mm" is 24 wide, the right limit is 272, 102.5
  // away, and the room is 205.
  const double room = 2 * std::min(centre - titleLeft, titleRight - centre);
  texts.push_back(placed(across, ui::fittedFont(font, across, room, 7), centre - room / 2, centre + room / 2,
                         Qt::AlignHCenter, bottom));
  const QString up = keyText("analogValue");
  const double middle = 109 + line / 2;
  // The same rule downwards. With a line height of 12 the middle is 115, leaving 115 - 12 - 4 = 99
  // above and 198 - 4 - 115 = 79 below, so the title may be 158 long.
  const double length = 2 * std::min(middle - texts[0].box.bottom() - 4, texts[1].box.top() - 4 - middle);
  const QFont upFont = ui::fittedFont(font, up, length, 7);
  const QFontMetricsF upMetrics(upFont);
  const double w = upMetrics.horizontalAdvance(up), h = upMetrics.height();
  texts.push_back(AxisText{up, upFont, QRectF(10 - w / 2, middle - h / 2, w, h), true});
  return texts;
}

QStringList MainGraph::axisLabels() const {
  QStringList labels;
  for (const AxisText& t : axisTexts()) labels.push_back(t.text);
  return labels;
}

std::vector<QRectF> MainGraph::textBoxes() const {
  std::vector<QRectF> boxes;
  for (const AxisText& t : axisTexts()) {
    if (!t.turned) {
      boxes.push_back(t.box);
      continue;
    }
    const QPointF c = t.box.center();
    // A quarter turn about the centre swaps width and height: a 100 by 12 box centred on (10, 115)
    // becomes 12 by 100 with its top left at (4, 65).
    boxes.push_back(QRectF(c.x() - t.box.height() / 2, c.y() - t.box.width() / 2, t.box.height(), t.box.width()));
  }
  return boxes;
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
  const auto& colours = graphLook(this);
  p.fillRect(rect(), colours.curvePlot);
  p.setPen(QPen(colours.curveOutline, 1));
  p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  const auto& preset = rules::curvePresets().at(_preset);
  QPainterPath line;
  for (size_t i = 0; i < preset.points.size(); ++i) {
    const auto& pt = preset.points[i];
    // Travel 0 to 4 spans x 15 to 85 and level 0 to 255 spans y 65 up to 15 in the 100-pixel
    // square, so travel 2 at level 255 lands on (50, 15). The strip below stays free for the name.
    const QPointF m(pt.travel * (w - 30) / 4 + 15, 15 + (h - 50) - pt.level * (h - 50) / 255);
    if (i == 0) {
      line.moveTo(m);
    } else {
      line.lineTo(m);
    }
  }
  p.strokePath(line, QPen(colours.curveLine, 2.5));
  p.setPen(colours.curveText);
  p.setFont(ui::Look::of(this).style(10, 500, colours.curveText).font());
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
  // At least one column, since an area narrower than 120 would otherwise give zero and the
  // divisions below would fail.
  const int columns = std::max(1, static_cast<int>(presetArea / 120));
  for (size_t i = 0; i < rules::curvePresets().size(); ++i) {
    auto* g = new PresetGraph(i, this);
    const int col = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
    g->move(static_cast<int>(kBlock.width() + 20 + col * 120), row * 120);
    connect(g, &PresetGraph::chosen, this, [this](size_t k) {
      const auto& pts = rules::curvePresets().at(k).points;
      _graph->setCurve(Curve(pts.begin(), pts.end()));
      // Reported here because setCurve is silent. Choosing the preset that is already shown
      // therefore reports again.
      report();
    });
    _presets.push_back(g);
  }
  // Rounds up, so a part-filled last row counts: seven presets in four columns give (7 + 3) / 4 =
  // 2 rows, 240 pixels, slightly more than the graph's 238.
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
