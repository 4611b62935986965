/*
 * Paints the firmware update page's widgets directly with QPainter, without child widgets or
 * layouts. Each widget fixes its size in its constructor, so the painting code can use plain pixel
 * offsets. The setters of the button, the progress bar and the log line store a value and ask for
 * a repaint, and the next paint reads the stored value. The colours and the text style come from
 * the shared helpers at the top, so measuring and drawing a caption use the same font.
 */
#include "screens/firmware/update_page_widgets.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTextLayout>

#include <algorithm>
#include <vector>

#include "logic/firmware/update_page_rules.h"
#include "ui/theme/tkl_theme.h"
#include "ui/widgets/painting.h"

namespace quillon::screens {

namespace {

constexpr ui::Argb kAccent{0xFF0080FF};
constexpr ui::Argb kGreyText{0xFF8A8F98};
// Also the fill of a disabled primary button, not just the border of an outlined one.
constexpr ui::Argb kDisabledBorder{0xFFC4C4C4};
constexpr ui::Argb kDisabledText{0xFFA6A9AE};

ui::TextStyle textStyleOf(double size, int weight, ui::Argb color) {
  return ui::TextStyle{ui::FontFace::visby, size, weight, 1.25, color};
}

// Judged by the file name alone, in any letter case. UpdateLogo asks this when it checks the
// picture and again when it paints, so both go through the same loader.
bool isSvg(const QString& path) { return path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive); }

// A rectangle of `size` fitted into `box` with its aspect kept, centred.
QRectF fitted(const QSizeF& size, const QRectF& box) {
  // An empty size has no aspect to keep, so the whole box is used. Otherwise a 200 x 100 picture
  // in the 100 x 93 logo box becomes 100 x 50 and starts 21.5 below the top.
  if (size.isEmpty()) return box;
  const QSizeF s = size.scaled(box.size(), Qt::KeepAspectRatio);
  return {box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(), s.height()};
}

// A small keyboard: the outline, three rows of keys and the space bar, in `color`.
void paintKeyboardIcon(QPainter& p, const QRectF& r, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The outline grows with the icon but stays at least 1.5 wide, so a small icon keeps a visible
  // frame. At a width of 56 it is about 2.5.
  p.setPen(QPen(color, std::max(1.5, r.width() / 22)));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(r, r.height() / 8, r.height() / 8);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  const double pad = r.width() * 0.1;
  const int columns = 8;
  const double gap = r.width() * 0.03;
  // What remains after both pads and the seven gaps is shared by eight keys. For a width of 56:
  // pad 5.6, gap 1.68, key (56 - 11.2 - 11.76) / 8 = 4.13.
  const double key = (r.width() - 2 * pad - (columns - 1) * gap) / columns;
  double y = r.top() + pad;
  for (int row = 0; row < 3; ++row) {
    // The third row has one key fewer and starts half a key pitch further in, which keeps it
    // centred under the full rows.
    const int keys = row == 2 ? columns - 1 : columns;
    const double x0 = r.left() + pad + (row == 2 ? (key + gap) / 2 : 0);
    for (int i = 0; i < keys; ++i) {
      p.drawRect(QRectF(x0 + i * (key + gap), y, key, key * 0.8));
    }
    y += key * 0.8 + gap;
  }
  // After the loop y already stands one gap below the third row, so the space bar continues the
  // same spacing.
  const double barWidth = r.width() * 0.5;
  p.drawRect(QRectF(r.center().x() - barWidth / 2, y, barWidth, key * 0.8));
  p.restore();
}

}  // namespace

// --- top decoration

UpdateTopDecoration::UpdateTopDecoration(QWidget* parent) : QWidget(parent) {
  setFixedSize(kWidth, kHeight);
  // The decoration may lie over other widgets without taking their clicks.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void UpdateTopDecoration::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::qcolor(kAccent));
  for (int i = 0; i < 3; ++i) {
    // The step of 57 makes the three shapes fill the fixed width exactly: the last starts at 114
    // and its top right corner is at 114 + 70 = 184. Changing the step or the corners means
    // changing kWidth as well.
    const double x = 57.0 * i;
    const QPointF corners[] = {{x, 42}, {x + 30, 42}, {x + 70, 0}, {x + 40, 0}};
    p.drawPolygon(corners, 4);
  }
}

// --- logo

QString UpdateLogo::defaultPicture() { return QStringLiteral(":/quillon/ui/images/logo.svg"); }

UpdateLogo::UpdateLogo(const QString& picture, QWidget* parent)
    : QWidget(parent), _picture(picture) {
  setFixedSize(kWidth, kHeight);
  // Decided once, here: isFallback() and every paint rely on this result, while the picture itself
  // is not kept and is read again at each paint.
  _loaded = isSvg(_picture) ? QSvgRenderer(_picture).isValid() : !QImage(_picture).isNull();
}

void UpdateLogo::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box(rect());
  if (_loaded) {
    if (isSvg(_picture)) {
      QSvgRenderer renderer(_picture);
      renderer.render(&p, fitted(renderer.defaultSize(), box));
    } else {
      const QImage image(_picture);
      p.drawImage(fitted(image.size(), box), image);
    }
    return;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xE4, 0xE6, 0xEA));
  p.drawRoundedRect(box, 12, 12);
  paintKeyboardIcon(p, QRectF(box.center().x() - 28, box.center().y() - 19, 56, 38),
                    QColor(0x8A, 0x8F, 0x98));
}

// --- browser dialog picture

QString BrowserPermissionPicture::webHost() { return QStringLiteral("quillon.example"); }

BrowserPermissionPicture::BrowserPermissionPicture(QWidget* parent) : QWidget(parent) {
  setFixedSize(500, 299);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BrowserPermissionPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Moved in by half a pixel so that the 1 pixel outline covers whole pixels and is not cut off at
  // the widget's edge.
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(QColor(0xDA, 0xDC, 0xE0), 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(card, 10, 10);

  // The title bar with the host that asks.
  QPainterPath bar;
  bar.addRoundedRect(card, 10, 10);
  QPainterPath top;
  top.addRect(QRectF(card.left(), card.top(), card.width(), 52));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xF1, 0xF3, 0xF4));
  // Intersecting the rounded card with a plain 52 high strip gives a bar that is round at the top
  // corners and straight at its lower edge.
  p.drawPath(bar.intersected(top));
  p.setBrush(QColor(0xC4, 0xC7, 0xCC));
  p.drawEllipse(QRectF(card.left() + 20, card.top() + 18, 16, 16));
  ui::paintText(p, QRectF(card.left() + 46, card.top(), card.width() - 66, 52),
                Qt::AlignVCenter | Qt::AlignLeft, webHost(), textStyleOf(15, 600, ui::Argb(0xFF202124)));

  // The list with the one keyboard in bootloader mode, chosen.
  const QRectF list(card.left() + 20, card.top() + 70, card.width() - 40, 150);
  p.setPen(QPen(QColor(0xDA, 0xDC, 0xE0), 1));
  p.setBrush(Qt::white);
  p.drawRect(list);
  // One pixel inside the list on each side, so the highlight leaves the list's outline visible.
  const QRectF entry(list.left() + 1, list.top() + 1, list.width() - 2, 40);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xE5, 0xF2, 0xFF));
  p.drawRect(entry);
  ui::paintText(p, entry.adjusted(14, 0, -14, 0), Qt::AlignVCenter | Qt::AlignLeft,
                QStringLiteral("Orvane Boot"), textStyleOf(14, 500, ui::Argb(0xFF202124)));

  // The two answers, side by side at the bottom right.
  const auto answer = textStyleOf(14, 700, kAccent);
  // Both answers are placed from the card's bottom right corner: CONNECT ends 20 before the right
  // edge, and CANCEL ends 10 before CONNECT begins.
  const double y = card.bottom() - 58;
  ui::paintText(p, QRectF(card.right() - 236, y, 100, 40), Qt::AlignCenter,
                QStringLiteral("CANCEL"), answer);
  p.setBrush(ui::qcolor(kAccent));
  p.drawRoundedRect(QRectF(card.right() - 126, y, 106, 40), 6, 6);
  ui::paintText(p, QRectF(card.right() - 126, y, 106, 40), Qt::AlignCenter,
                QStringLiteral("CONNECT"), answer.withColor(ui::Argb(0xFFFFFFFF)));
}

// --- buttons

UpdatePageButton::UpdatePageButton(const QString& caption, Kind kind, QWidget* parent)
    : TextButton(caption, parent), _kind(kind) {
  // The same size and weight as in paint(); if they differ, the width no longer matches the drawn
  // caption. The caption gets 24 of room on each side, and short ones share the minimum width of
  // 180.
  const QFontMetricsF fm(textStyleOf(14, 700, kAccent).font());
  setFixedSize(std::max(180, static_cast<int>(fm.horizontalAdvance(caption)) + 48), 44);
}

// Enabled and greyed are separate: a button can be disabled while its label keeps its normal
// colour. The explicit update() is needed because a change of `greyed` alone does not alter the
// enabled state and so would not cause a repaint.
void UpdatePageButton::setState(bool enabled, bool greyed) {
  _greyed = greyed;
  setEnabled(enabled);
  setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

ui::controls::TextButton::Paint UpdatePageButton::paint() const {
  const bool live = isEnabled();
  // A disabled button shows no hover colour even while the pointer is over it.
  const bool hovered = live && isHovered();
  Paint look;
  look.radius = 8;
  // Half of the 1.5 wide border of the outlined kind.
  look.inset = 0.75;
  ui::Argb text{0xFFFFFFFF};
  if (_kind == Kind::primary) {
    look.fill = hovered ? QColor(0x00, 0x70, 0xE0) : ui::qcolor(live ? kAccent : kDisabledBorder);
  } else {
    look.border = QPen(ui::qcolor(live ? kAccent : kDisabledBorder), 1.5);
    look.fill = hovered ? QColor(0xE5, 0xF2, 0xFF) : QColor(Qt::white);
    text = kAccent;
  }
  // Comes after the kind's own text colour is chosen, because it replaces it. Only the label
  // depends on `_greyed`; fill and border follow the enabled state.
  if (_greyed) text = _kind == Kind::primary ? ui::Argb(0xFFF3F4F6) : kDisabledText;
  look.text = textStyleOf(14, 700, text);
  return look;
}

// --- progress bar

UpdateProgressBar::UpdateProgressBar(QWidget* parent) : QWidget(parent) {
  setFixedSize(static_cast<int>(firmware::kUpdateProgressWidth),
               static_cast<int>(firmware::kUpdateProgressHeight));
}

void UpdateProgressBar::setProgress(const std::optional<double>& progress) {
  _progress = progress;
  update();
}

double UpdateProgressBar::fillWidth() const {
  // Measured against the same constant that sets the widget's width, so the fill and the track
  // share one scale. A missing progress is passed on as it is, and the rule decides its width.
  return firmware::progressFillWidth(_progress, firmware::kUpdateProgressWidth);
}

void UpdateProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track(rect());
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRect(track);
  const double fill = fillWidth();
  if (fill > 0) {
    p.setBrush(ui::qcolor(kAccent));
    p.drawRect(QRectF(track.left(), track.top(), fill, track.height()));
  }
  // The outline is drawn last, so the fill cannot cover it.
  p.setPen(QPen(ui::qcolor(kAccent), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(track.adjusted(0.5, 0.5, -0.5, -0.5));
}

// --- log line

UpdateLogLine::UpdateLogLine(QWidget* parent) : QWidget(parent) {
  setFixedSize(static_cast<int>(firmware::kUpdateProgressWidth), kHeight);
}

void UpdateLogLine::setLine(const std::optional<QString>& line) {
  // No line and an empty line are stored alike, and both leave the box blank.
  _line = line.value_or(QString());
  update();
}

void UpdateLogLine::paintEvent(QPaintEvent*) {
  if (_line.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  const auto st = textStyleOf(12, 400, kGreyText);
  const QFont font = st.font();
  const QFontMetricsF fm(font);
  const QRectF box = QRectF(rect()).adjusted(8, 8, -8, -8);
  // Whole lines that fit into the 84 left between the margins, for example 5 at a line spacing of
  // 15. The minimum of 1 also guarantees that `lines` has an entry when the overflow branch below
  // uses its last one.
  const int maxLines = std::max(1, static_cast<int>(box.height() / fm.lineSpacing()));

  // Lines broken between words where possible (a long word anywhere).
  QTextOption option(Qt::AlignHCenter);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  QTextLayout layout(_line, font);
  layout.setTextOption(option);
  std::vector<QString> lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // A QTextLine has no text range until its width is set, so this must come before textStart()
    // and textLength() are read.
    line.setLineWidth(box.width());
    if (static_cast<int>(lines.size()) == maxLines) {
      // More than fits: the last shown line ends with an ellipsis.
      lines.back() = fm.elidedText(lines.back() + QStringLiteral("\u2026"), Qt::ElideRight, box.width());
      break;
    }
    // Spaces left at the break are trimmed, since they would push the centred line off the middle.
    lines.push_back(_line.mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();

  const double height = static_cast<double>(lines.size()) * fm.lineSpacing();
  // Centres the block vertically: five lines of 15 take 75 of 84 and start 4.5 down. If a single
  // line is taller than the box, the text starts at the top.
  double y = box.top() + std::max(0.0, (box.height() - height) / 2);
  for (const QString& text : lines) {
    ui::paintText(p, QRectF(box.left(), y, box.width(), fm.lineSpacing()),
                  Qt::AlignHCenter | Qt::AlignVCenter, text, st);
    y += fm.lineSpacing();
  }
}

}  // namespace quillon::screens
