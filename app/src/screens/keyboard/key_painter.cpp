/*
 * Paints one key in layers: the filled outline, the border, the icon and caption, and last the
 * overlay's corner texts. paintKey asks the keymap rules for the style, colours, radii and caption
 * lines, makes the outline the clip for what follows, then hands the icon to paintKeyIcon and the
 * overlay to paintOverlay. Both entry points save the painter first and restore it at the end, so
 * the clip, pens and fonts set on the way do not reach the caller. No state is kept here between
 * calls.
 */
#include "screens/keyboard/key_painter.h"

#include <QPainterPath>

#include <algorithm>

#include "logic/keymap/keyboard_rules.h"
#include "logic/keys/keyboard_utility.h"
#include "ui/texts.h"
#include "ui/theme/fonts.h"
#include "ui/theme/tkl_theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/painting.h"

namespace quillon::screens {
namespace {

// Each radius is held between 0 and half the shorter side, so that neighbouring arcs cannot
// overlap: in a box of 58 x 40 a radius of 30 becomes 20. The path runs clockwise from the end of
// the top left arc. Qt counts arc angles counter-clockwise from three o'clock, hence the sweeps of
// -90.
QPainterPath roundedPath(const QRectF& r, const keymap::CornerRadii& c) {
  auto clampR = [&](double v) { return std::max(0.0, std::min(v, std::min(r.width(), r.height()) / 2)); };
  const double tl = clampR(c.topLeft), tr = clampR(c.topRight), br = clampR(c.bottomRight),
               bl = clampR(c.bottomLeft);
  QPainterPath path;
  path.moveTo(r.left() + tl, r.top());
  path.lineTo(r.right() - tr, r.top());
  // A square corner needs no arc, since the straight lines already meet in it.
  if (tr > 0) path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
  path.lineTo(r.right(), r.bottom() - br);
  if (br > 0) path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
  path.lineTo(r.left() + bl, r.bottom());
  if (bl > 0) path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
  path.lineTo(r.left(), r.top() + tl);
  if (tl > 0) path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
  path.closeSubpath();
  return path;
}

// The radii for a path lying `by` inside the outline, so that both curves keep the same centre: 6
// less 1 gives 5. A radius smaller than `by` ends at 0, a square corner.
keymap::CornerRadii shrink(keymap::CornerRadii c, double by) {
  c.topLeft = std::max(0.0, c.topLeft - by);
  c.topRight = std::max(0.0, c.topRight - by);
  c.bottomRight = std::max(0.0, c.bottomRight - by);
  c.bottomLeft = std::max(0.0, c.bottomLeft - by);
  return c;
}

// The least size of an overlay's text on the screen: the size of its smallest texts (the
// values) where the canvas is drawn at its full size.
constexpr double kLeastShownOverlaySize = 8;

// The overlay's texts in the corners of the key's box, clear of its rounded outline and of
// the widest border its states draw. On a canvas drawn smaller a text keeps the size it has on
// the screen at full size, as far as two of them still fit side by side in the key.
void paintOverlay(QPainter& p, const keys::KeyOverlay& overlay, const QRectF& box, const keymap::CornerRadii& radii,
                  double border, double shownScale) {
  const auto content = overlay.content(ui::texts()->localeName);
  for (const auto& t : content.texts) {
    // The inset follows the text's own corner, so a key with one large radius pushes only that
    // corner's text inwards.
    double radius = radii.topLeft;
    switch (t.corner) {
      case keys::OverlayText::Corner::TopLeft: radius = radii.topLeft; break;
      case keys::OverlayText::Corner::TopRight: radius = radii.topRight; break;
      case keys::OverlayText::Corner::BottomRight: radius = radii.bottomRight; break;
      case keys::OverlayText::Corner::BottomLeft: radius = radii.bottomLeft; break;
    }
    // The radius is capped at half the shorter side, as roundedPath caps it, so the inset fits the
    // curve really drawn.
    const double in = keymap::cornerTextInset(std::min(radius, std::min(box.width(), box.height()) / 2), border);
    const QRectF inner = box.adjusted(in, in, -in, -in);
    // At a shown scale of 0.5 the least size is 8 / 0.5 = 16, which is 8 again on the screen. A
    // scale of 0 or less would make the division useless, so the text then keeps its own size.
    const double least = shownScale > 0 ? kLeastShownOverlaySize / shownScale : t.fontSize;
    const QString text = QString::fromStdString(t.text);
    QFont f = ui::fontFor(ui::FontFace::visby, std::max(t.fontSize, least), t.weight);
    // Only a text that was enlarged is fitted again. It gets half the inner width less 1, so with
    // 50 inside each of two neighbours has 24, and its own size is passed as the lower bound for
    // the fitting.
    if (f.pixelSize() > t.fontSize) f = ui::fittedFont(f, text, std::max(inner.width() / 2 - 1, 1.0),
                                                     static_cast<int>(t.fontSize));
    p.setFont(f);
    p.setPen(ui::qcolor(t.color));
    int flags = 0;
    switch (t.corner) {
      case keys::OverlayText::Corner::TopLeft: flags = Qt::AlignLeft | Qt::AlignTop; break;
      case keys::OverlayText::Corner::TopRight: flags = Qt::AlignRight | Qt::AlignTop; break;
      case keys::OverlayText::Corner::BottomRight: flags = Qt::AlignRight | Qt::AlignBottom; break;
      case keys::OverlayText::Corner::BottomLeft: flags = Qt::AlignLeft | Qt::AlignBottom; break;
    }
    p.drawText(inner, flags, text);
  }
  // The warning sits in a 20 x 20 square at the middle of the bottom edge, between the bottom
  // corner texts, and is painted after them.
  if (content.uncalibratedWarning) {
    const QRectF icon(box.center().x() - 10, box.bottom() - 20, 20, 20);
    QPainterPath tri;
    tri.moveTo(icon.center().x(), icon.top() + 2);
    tri.lineTo(icon.right() - 1, icon.bottom() - 2);
    tri.lineTo(icon.left() + 1, icon.bottom() - 2);
    tri.closeSubpath();
    p.fillPath(tri, QColor::fromRgba(0xFF0080FF));
    p.setPen(Qt::white);
    p.setFont(ui::fontFor(ui::FontFace::visby, 11, 800));
    p.drawText(icon.adjusted(0, 4, 0, 0), Qt::AlignCenter, QStringLiteral("!"));
  }
}

// The icon of our own making that stands for a key's picture or Material icon: keys/<name>
// (a picture's file name without its folder and extension), else a toolkit icon of that name;
// empty when there is none.
QString keyIconName(const keys::KeyIcon& icon) {
  QString name = QString::fromUtf8(icon.source.data(), static_cast<qsizetype>(icon.source.size()));
  name = name.section(u'/', -1);
  // Cuts at the first dot, not the last: "pads/stick.left.png" gives "stick". A Material name is
  // no file name and keeps its dots.
  if (icon.kind != keys::KeyIcon::Kind::Material) name = name.section(u'.', 0, 0);
  // Without this an empty source would go on to look up the bare prefix "keys/".
  if (name.isEmpty()) return {};
  if (ui::hasIcon(QStringLiteral("keys/") + name)) return QStringLiteral("keys/") + name;
  return ui::hasIcon(name) ? name : QString();
}

// Paints with the icon's turn (degrees clockwise) and top-to-bottom flip about the centre.
template <class Paint>
void paintTurned(QPainter& p, const keys::KeyIcon& icon, const QRectF& rect, Paint paint) {
  if (icon.turn == 0 && !icon.mirrored) {
    paint(rect);
    return;
  }
  p.save();
  // With the origin at the centre, turn and flip leave the picture in place. The painter applies
  // the last transform first, so the picture is flipped and then turned; swapping the two calls
  // would reverse the direction of the turn for mirrored icons.
  p.translate(rect.center());
  p.rotate(icon.turn);
  if (icon.mirrored) p.scale(1, -1);
  paint(QRectF(-rect.width() / 2, -rect.height() / 2, rect.width(), rect.height()));
  p.restore();
}

}  // namespace

// `colour` serves the pictures, the fallback marks and the arrow text. Disc and classic buttons
// use the icon's own colour with white text. Antialiasing is left as the caller set it; paintKey
// switches it on before calling.
void paintKeyIcon(QPainter& p, const keys::KeyIcon& icon, const QRectF& rect, const QColor& colour) {
  using K = keys::KeyIcon::Kind;
  p.save();
  switch (icon.kind) {
    case K::Empty: break;
    case K::Image:
    case K::Material: {
      const QString name = keyIconName(icon);
      if (!name.isEmpty()) {
        const double side = std::min(rect.width(), rect.height());
        // The largest centred square, so that a picture is not stretched: in the 32 x 24 rect that
        // paintKey passes it is 24 x 24, 4 in from the left and right.
        const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
        paintTurned(p, icon, square, [&](const QRectF& r) { ui::paintIcon(p, r, name, colour); });
      } else {
        // No picture of our own for it: a small outlined mark keeps the key recognisable.
        p.setPen(QPen(colour, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(rect.adjusted(4, 4, -4, -4), 3, 3);
      }
      break;
    }
    case K::Wheel:
    case K::Joystick: {
      // The picture and, beside it, the arrow: after the wheel's mouse, before the left stick,
      // after the right stick.
      const double side = std::min(24.0, rect.height());
      const double arrowW = side * 0.5;
      // Picture and arrow are centred as one row: with a side of 24 the arrow takes 12, and the
      // row starts 18 left of the centre.
      const double left = rect.center().x() - (side + arrowW) / 2;
      const bool arrowFirst = icon.kind == K::Joystick && !icon.arrowAtRight();
      const QRectF picture(arrowFirst ? left + arrowW : left, rect.center().y() - side / 2, side, side);
      const QRectF arrow(arrowFirst ? left : left + side, picture.top(), arrowW, side);
      const QString name = keyIconName(icon);
      if (!name.isEmpty()) {
        // Drawn without paintTurned, so the icon's turn and flip have no effect on wheels and
        // sticks.
        ui::paintIcon(p, picture, name, colour);
      } else {
        p.setPen(QPen(colour, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(picture.adjusted(4, 4, -4, -4));
      }
      p.setPen(colour);
      p.setFont(ui::fontFor(ui::FontFace::visby, 12, 500));
      const QString text = QString::fromUtf8(icon.text.data(), static_cast<qsizetype>(icon.text.size()));
      p.drawText(arrow, Qt::AlignCenter, text);
      break;
    }
    case K::DiscButton:
    case K::ClassicButton: {
      // A fixed 24 x 24 about the centre, whatever the size of rect.
      const QRectF b(rect.center().x() - 12, rect.center().y() - 12, 24, 24);
      p.setPen(Qt::NoPen);
      p.setBrush(ui::qcolor(icon.color));
      if (icon.kind == K::DiscButton) {
        p.drawEllipse(b);
      } else {
        p.drawPath(roundedPath(b, {0, 0, 6, 6}));
      }
      p.setPen(Qt::white);
      p.setFont(ui::fontFor(ui::FontFace::visby, 10, 700));
      p.drawText(b, Qt::AlignCenter, QString::fromUtf8(icon.text.data(), static_cast<qsizetype>(icon.text.size())));
      break;
    }
  }
  p.restore();
}

void paintKey(QPainter& p, const keys::KeyLayout& key, const QRectF& box, double scale,
              bool selected, const keys::KeyboardKeyStyle* viewStyle, double shownScale) {
  const auto& style = keymap::effectiveStyle(key, viewStyle);
  const auto colours = keymap::keyColours(style, keymap::drawState(key, selected));
  const auto radii = keymap::cornerRadii(key, scale);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  const QPainterPath outline = roundedPath(box, radii);
  p.fillPath(outline, ui::qcolor(colours.fill));
  // The clip stays until the final restore, so icon, caption and overlay cannot paint past the
  // rounded corners.
  p.setClipPath(outline);
  // The border lies inside the outline.
  const double bw = colours.border.width;
  if (bw > 0) {
    // A pen covers half its width on either side of the path. With a border of 2 the path lies 1
    // inside the box and the stroke fills 0 to 2, its outer edge on the outline.
    const QRectF inner = box.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    p.setPen(QPen(ui::qcolor(colours.border.color), bw));
    p.setBrush(Qt::NoBrush);
    p.drawPath(roundedPath(inner, shrink(radii, bw / 2)));
  }
  const QColor text = ui::qcolor(colours.text);
  const auto lines = keymap::captionLines(key.name());
  // An empty icon counts as none, so it takes no height in the column below.
  const double iconSide = key.icon && key.icon->kind != keys::KeyIcon::Kind::Empty ? 24 : 0;
  const QFont font = ui::fontFor(ui::FontFace::visby, 14, colours.weight);
  const QFontMetricsF fm(font);
  const double lineH = fm.height();
  const QRectF inner = box.adjusted(4, 3, -4, -3);
  if (lines.size() <= 1) {
    // A column of the icon above the caption, centred.
    const double h = iconSide + (lines.empty() ? 0 : lineH);
    // With a line height of 18 the column is 24 + 18 = 42 high: the icon starts 21 above the
    // centre and the caption 3 below it.
    double top = box.center().y() - h / 2;
    if (iconSide > 0) {
      paintKeyIcon(p, *key.icon, QRectF(box.center().x() - 16, top, 32, iconSide), text);
      top += iconSide;
    }
    if (!lines.empty()) {
      p.setFont(font);
      p.setPen(text);
      const QString caption = QString::fromStdString(lines[0].text);
      // Beside an icon the caption has one line's height; alone it may use the whole inner height.
      const double room = iconSide > 0 ? lineH : std::max(lineH, inner.height());
      ui::paintFittedText(p, QRectF(inner.left(), iconSide > 0 ? top : inner.top(), inner.width(), room),
                     Qt::AlignCenter, caption, font);
    }
  } else {
    // A caption of several parts takes the whole key, and the key's icon is not drawn.
    p.setFont(font);
    p.setPen(text);
    for (const auto& line : lines) {
      const QString t = QString::fromStdString(line.text);
      int flags = Qt::AlignCenter;
      QRectF r = inner;
      switch (line.place) {
        // The two row places each centre their text in one half of the key; the other places keep
        // the full inner box and differ by alignment alone.
        case keymap::CaptionPlace::rowFirst: r.setRight(inner.center().x()); break;
        case keymap::CaptionPlace::rowSecond: r.setLeft(inner.center().x()); break;
        case keymap::CaptionPlace::topLeft: flags = Qt::AlignLeft | Qt::AlignTop; break;
        case keymap::CaptionPlace::bottomLeft: flags = Qt::AlignLeft | Qt::AlignBottom; break;
        case keymap::CaptionPlace::topRight: flags = Qt::AlignRight | Qt::AlignTop; break;
        case keymap::CaptionPlace::bottomRight: flags = Qt::AlignRight | Qt::AlignBottom; break;
        case keymap::CaptionPlace::centre: break;
      }
      // In a box 58 wide the inner box is 50: a row half is fitted to 25, a corner or centre text
      // to 25 + 8 = 33.
      p.setFont(ui::fittedFont(font, t, line.place == keymap::CaptionPlace::rowFirst ||
                                          line.place == keymap::CaptionPlace::rowSecond
                                      ? r.width()
                                      : inner.width() / 2 + 8));
      p.drawText(r, flags, t);
    }
  }
  if (key.overlay) {
    // Taking the widest border of the three states, not the current one, keeps the overlay's texts
    // from shifting when the key is hovered or selected.
    const double widest = std::max({style.border.width, style.hoverBorder.width, style.selectedBorder.width});
    paintOverlay(p, *key.overlay, box, radii, widest, shownScale);
  }
  p.restore();
}

}  // namespace quillon::screens
