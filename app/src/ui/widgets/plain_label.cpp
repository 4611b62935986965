#include "ui/widgets/plain_label.h"

#include <QFontMetricsF>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

#include "ui/theme/tkl_theme.h"

namespace quillon::ui {

PlainLabel::PlainLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setText(text);
  setTextStyle(_style);
}

void PlainLabel::setTextStyle(const TextStyle& style) {
  _style = style;
  setFont(style.font());
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, qcolor(style.color));
  palette.setColor(QPalette::Text, qcolor(style.color));
  setPalette(palette);
}

int PlainLabel::overshoot() const {
  if (text().isEmpty()) return 0;
  const QFontMetricsF fm(font());
  QRectF ink;
  for (const QString& line : text().split(u'\n')) ink |= fm.tightBoundingRect(line);
  const double over = std::max(-ink.top() - fm.ascent(), ink.bottom() - fm.descent());
  // Less than half a pixel is the antialiased edge of a capital at the ascent.
  return over >= 0.5 ? static_cast<int>(std::lround(over)) : 0;
}

QSize PlainLabel::sizeHint() const { return QLabel::sizeHint() + QSize(0, 2 * overshoot()); }

QSize PlainLabel::minimumSizeHint() const {
  return QLabel::minimumSizeHint() + QSize(0, 2 * overshoot());
}

int PlainLabel::heightForWidth(int width) const {
  const int h = QLabel::heightForWidth(width);
  return h < 0 ? h : h + 2 * overshoot();
}

void setPlainToolTip(QWidget* widget, const QString& text) {
  widget->setToolTip(text.isEmpty() ? QString()
                                    : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
}

}  // namespace quillon::ui
