/*
 * Paints a frame icon as vector strokes in one colour, at whatever size the caller's rectangle
 * gives. The painter is first moved and scaled so that a 24 by 24 grid lies centred in the
 * rectangle; the chosen case then draws in grid units with a shared round-ended pen. Shapes that
 * must be solid switch the brush or the pen for themselves, and the painter's state is put back at
 * the end, so nothing leaks from one icon to the next or to the caller.
 */
#include "screens/frames/shell_icons.h"

#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace quillon::screens {

void paintShellIcon(QPainter& p, const QRectF& rect, ShellIcon icon, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // Drawn on a 24-unit grid.
  const double s = std::min(rect.width(), rect.height()) / 24.0;
  // The shorter side sets the scale and the rest is split evenly: a 28 by 40 rectangle gives s =
  // 28/24, a 28-pixel icon with 6 pixels free above and below.
  p.translate(rect.center().x() - 12 * s, rect.center().y() - 12 * s);
  p.scale(s, s);
  // The pen's width is in grid units too, so strokes thin out with the icon: at 22 pixels a line
  // is about 1.8 pixels wide.
  QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (icon) {
    case ShellIcon::sun: {
      p.drawEllipse(QPointF(12, 12), 4.5, 4.5);
      for (int i = 0; i < 8; ++i) {
        // Eight rays, 45 degrees apart, each from radius 7.5 to 10; the first runs from (19.5, 12)
        // to (22, 12).
        const double a = i * std::numbers::pi / 4;
        p.drawLine(QPointF(12 + 7.5 * std::cos(a), 12 + 7.5 * std::sin(a)),
                   QPointF(12 + 10 * std::cos(a), 12 + 10 * std::sin(a)));
      }
      break;
    }
    case ShellIcon::bell: {
      QPainterPath bell;
      bell.moveTo(5, 17);
      bell.lineTo(19, 17);
      bell.cubicTo(17.5, 15.5, 17.5, 13.5, 17.5, 10.5);
      bell.cubicTo(17.5, 7, 15, 4.5, 12, 4.5);
      bell.cubicTo(9, 4.5, 6.5, 7, 6.5, 10.5);
      bell.cubicTo(6.5, 13.5, 6.5, 15.5, 5, 17);
      p.drawPath(bell);
      // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock:
      // starting at 180 degrees and sweeping 180 more gives the lower half, the clapper.
      p.drawArc(QRectF(9.5, 17.5, 5, 4), 180 * 16, 180 * 16);
      p.drawLine(QPointF(12, 2.5), QPointF(12, 4.5));
      break;
    }
    case ShellIcon::home: {
      QPainterPath roof;
      roof.moveTo(3, 11.5);
      roof.lineTo(12, 3.5);
      roof.lineTo(21, 11.5);
      p.drawPath(roof);
      p.drawPolyline(QPolygonF({QPointF(5.5, 10), QPointF(5.5, 20.5), QPointF(18.5, 20.5),
                                QPointF(18.5, 10)}));
      p.drawRect(QRectF(10, 14, 4, 6.5));
      break;
    }
    case ShellIcon::globe: {
      p.drawEllipse(QPointF(12, 12), 9, 9);
      p.drawEllipse(QPointF(12, 12), 4, 9);
      p.drawLine(QPointF(3, 12), QPointF(21, 12));
      p.drawLine(QPointF(4.5, 7.5), QPointF(19.5, 7.5));
      p.drawLine(QPointF(4.5, 16.5), QPointF(19.5, 16.5));
      break;
    }
    case ShellIcon::gear: {
      p.drawEllipse(QPointF(12, 12), 3, 3);
      QPainterPath teeth;
      for (int i = 0; i < 16; ++i) {
        const double a = i * std::numbers::pi / 8;
        // Even points lie on the outer radius and odd ones on the inner, 22.5 degrees apart, which
        // makes eight teeth.
        const double r = (i % 2 == 0) ? 9.5 : 7;
        const QPointF pt(12 + r * std::cos(a), 12 + r * std::sin(a));
        if (i == 0) teeth.moveTo(pt); else teeth.lineTo(pt);
      }
      teeth.closeSubpath();
      p.drawPath(teeth);
      break;
    }
    case ShellIcon::keymap: {
      p.drawRoundedRect(QRectF(2.5, 6, 19, 12), 2, 2);
      p.setBrush(color);
      // The keys are filled without an outline: they stand only 1.4 units apart, and the 2-unit
      // pen would add one unit on each side and close the gaps.
      p.setPen(Qt::NoPen);
      for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 5; ++col) p.drawRect(QRectF(5 + col * 3, 8.5 + row * 3, 1.6, 1.6));
      }
      p.drawRect(QRectF(8, 14.5, 8, 1.6));
      break;
    }
    case ShellIcon::form: {
      p.drawRoundedRect(QRectF(4.5, 3, 15, 18), 2, 2);
      for (int i = 0; i < 3; ++i) p.drawLine(QPointF(8, 8 + i * 4), QPointF(16, 8 + i * 4));
      break;
    }
    case ShellIcon::advKey: {
      p.drawRoundedRect(QRectF(3, 3, 18, 18), 3, 3);
      QPainterPath bolt;
      bolt.moveTo(13, 6);
      bolt.lineTo(9, 13);
      bolt.lineTo(12, 13);
      bolt.lineTo(11, 18);
      bolt.lineTo(15, 11);
      bolt.lineTo(12, 11);
      bolt.closeSubpath();
      p.setBrush(color);
      p.drawPath(bolt);
      break;
    }
    case ShellIcon::macro: {
      p.drawEllipse(QPointF(12, 12), 9, 9);
      QPainterPath play;
      play.moveTo(10, 8);
      play.lineTo(16, 12);
      play.lineTo(10, 16);
      play.closeSubpath();
      p.setBrush(color);
      p.drawPath(play);
      break;
    }
    case ShellIcon::download:
    case ShellIcon::upload: {
      const bool down = icon == ShellIcon::download;
      // Both arrows share this shaft and the tray below; only the end that carries the head
      // differs.
      p.drawLine(QPointF(12, 4), QPointF(12, 15));
      if (down) {
        p.drawPolyline(QPolygonF({QPointF(7.5, 10.5), QPointF(12, 15), QPointF(16.5, 10.5)}));
      } else {
        p.drawPolyline(QPolygonF({QPointF(7.5, 8.5), QPointF(12, 4), QPointF(16.5, 8.5)}));
      }
      p.drawPolyline(QPolygonF({QPointF(5, 16), QPointF(5, 20), QPointF(19, 20), QPointF(19, 16)}));
      break;
    }
    case ShellIcon::arrowDown: {
      QPainterPath arrow;
      arrow.moveTo(5, 9);
      arrow.lineTo(12, 16);
      arrow.lineTo(19, 9);
      arrow.closeSubpath();
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawPath(arrow);
      break;
    }
  }
  p.restore();
}

}  // namespace quillon::screens
