#include "ui/widgets/plain_label.h"

#include <QTextDocument>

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

void setPlainToolTip(QWidget* widget, const QString& text) {
  widget->setToolTip(text.isEmpty() ? QString()
                                    : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
}

}  // namespace quillon::ui
