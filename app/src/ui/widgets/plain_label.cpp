#include "ui/widgets/plain_label.h"

#include <QTextDocument>

#include "ui/theme/frame_theme.h"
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

void setPlainToolTip(QWidget* widget, const QString& text) {
  widget->setToolTip(text.isEmpty() ? QString()
                                    : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
}

}  // namespace quillon::ui
