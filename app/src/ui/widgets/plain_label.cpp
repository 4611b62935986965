#include "ui/widgets/plain_label.h"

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

}  // namespace quillon::ui
