// A text button whose look its owner gives as a function of the button's state (a chip of a
// choice row, a filled or an outlined action button).
#pragma once

#include <functional>

#include "ui/controls/controls.h"

namespace quillon::ui::controls {

class StyledButton : public TextButton {
  Q_OBJECT

 public:
  using Painter = std::function<Paint(const StyledButton& button)>;
  StyledButton(QString caption, Painter painter, QWidget* parent = nullptr);

 protected:
  Paint paint() const override { return _painter(*this); }

 private:
  Painter _painter;
};

// The filled accent button in the widget's look, and the outlined one for a prompt's card.
TextButton::Paint filledPaint(const QWidget* w, double radius, double textSize);
TextButton::Paint outlinedPaint(const QWidget* w, double radius, double textSize);

}  // namespace quillon::ui::controls
