#include "ui/widgets/plain_label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "ui/theme/frame_theme.h"
#include "ui/widgets/painting.h"
#include "ui/theme/tkl_theme.h"

namespace quillon::ui {

PlainLabel::PlainLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setText(text);
  apply(_style);
}

void PlainLabel::setTextStyle(const TextStyle& style) {
  followLook(this, "textStyle", nullptr);
  apply(style);
}

void PlainLabel::setTextStyle(std::function<TextStyle(const Look&)> style) {
  followLook(this, "textStyle", [this, style = std::move(style)](const Look& look) { apply(style(look)); });
}

void PlainLabel::apply(const TextStyle& style) {
  _style = style;
  // A look's change calls this at each step: only what changed is set again.
  const QFont font = style.font();
  if (!testAttribute(Qt::WA_SetFont) || !(this->font() == font)) setFont(font);
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, qcolor(style.color));
  palette.setColor(QPalette::Text, qcolor(style.color));
  if (!testAttribute(Qt::WA_SetPalette) || !(this->palette() == palette)) setPalette(palette);
}

int PlainLabel::overshoot() const {
  if (text().isEmpty()) return 0;
  const QString key = text() + u'\x1f' + font().key();
  if (key == _overshootKey) return _overshoot;
  // The letters' outlines, exactly (the metrics' tight rectangle is rounded out to whole
  // pixels), against the line each is laid out on: its ascent and descent are those of the
  // tallest face in it (a Japanese text's fallback face), so only a glyph taller than its own
  // face's line (the dots of an Ö in League Spartan) reaches beyond.
  double over = 0;
  for (const QString& line : text().split(u'\n')) {
    QString letters;
    for (const QChar c : line) {
      if (c.isLetterOrNumber() || c.isMark()) letters += c;
    }
    if (letters.isEmpty()) continue;
    QTextLayout layout(line, font());
    layout.beginLayout();
    QTextLine laid = layout.createLine();
    layout.endLayout();
    QPainterPath path;
    path.addText(0, 0, font(), letters);
    const QRectF ink = path.boundingRect();
    over = std::max({over, -ink.top() - laid.ascent(), ink.bottom() - laid.descent()});
  }
  // Less than half a pixel is the antialiased edge of a capital at the ascent.
  _overshoot = over >= 0.5 ? static_cast<int>(std::ceil(over)) : 0;
  _overshootKey = key;
  return _overshoot;
}

QSize PlainLabel::sizeHint() const { return QLabel::sizeHint() + QSize(0, 2 * overshoot()); }

QSize PlainLabel::minimumSizeHint() const {
  return QLabel::minimumSizeHint() + QSize(0, 2 * overshoot());
}

int PlainLabel::heightForWidth(int width) const {
  const int h = QLabel::heightForWidth(width);
  return h < 0 ? h : h + 2 * overshoot();
}

void PlainLabel::setLevelLine(bool level) {
  if (level == _levelLine) return;
  _levelLine = level;
  update();
}

double PlainLabel::levelLine() const {
  const QMargins m = contentsMargins();
  return m.top() + (height() - m.top() - m.bottom()) / 2.0;
}

void PlainLabel::paintEvent(QPaintEvent* event) {
  if (!_levelLine || wordWrap()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter p(this);
  const QRect r = contentsRect();
  TextStyle style = _style;
  style.color = Argb(palette().color(QPalette::WindowText).rgba());
  paintLevelText(p, QRectF(r.left(), levelLine() - r.height() / 2.0, r.width(), r.height()), alignment(), text(),
                 style);
}

void setPlainToolTip(QWidget* widget, const QString& text) {
  widget->setToolTip(text.isEmpty() ? QString()
                                    : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
}

}  // namespace quillon::ui
