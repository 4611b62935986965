// A label that always shows plain text (never rich text: texts may come from the keyboard or
// the translation service), drawn in a text style.
#pragma once

#include <QLabel>

#include "ui/theme/text_style.h"

namespace quillon::ui {

class PlainLabel : public QLabel {
  Q_OBJECT

 public:
  explicit PlainLabel(const QString& text = {}, QWidget* parent = nullptr);
  void setTextStyle(const TextStyle& style);
  const TextStyle& textStyle() const { return _style; }

 private:
  TextStyle _style;
};

}  // namespace quillon::ui
