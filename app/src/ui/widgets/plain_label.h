// A label that always shows plain text (never rich text: texts may come from the keyboard or
// the translation service), drawn in a text style.
#pragma once

#include <QLabel>

#include <functional>

#include "ui/theme/text_style.h"

namespace quillon::ui {

struct Look;

class PlainLabel : public QLabel {
  Q_OBJECT

 public:
  explicit PlainLabel(const QString& text = {}, QWidget* parent = nullptr);
  // A fixed style (it ends a style made from the look).
  void setTextStyle(const TextStyle& style);
  // The style made from the label's look, at once and at each change of the look.
  void setTextStyle(std::function<TextStyle(const Look&)> style);
  const TextStyle& textStyle() const { return _style; }

  // The sizes with room for the glyphs that reach beyond the font's ascent or descent (the
  // dots of a capital umlaut in a face with a low ascent), above and below the line, so the
  // centred text is drawn whole.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;
  // The pixels the text's glyphs reach beyond the font's line on its taller side (0 for most
  // texts).
  int overshoot() const;

  // A one-line text drawn with the middle of its letters on the middle of the label's contents
  // (a heading that the views beside it stand level with, in every script), instead of its
  // line's box centred there.
  void setLevelLine(bool level);
  // Where the middle of the letters stands in the label: the y of the contents' middle.
  double levelLine() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void apply(const TextStyle& style);
  TextStyle _style;
  mutable QString _overshootKey;  // the text and font overshoot() was measured for
  mutable int _overshoot = 0;
  bool _levelLine = false;
};

// Gives `widget` a tooltip that shows `text` as plain text (Qt takes a tooltip that looks like
// markup for rich text).
void setPlainToolTip(QWidget* widget, const QString& text);

}  // namespace quillon::ui
