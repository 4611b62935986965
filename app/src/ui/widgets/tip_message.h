// The small information tip: a round badge with the letter "i" and, beside it, a text or a
// view of the caller's. (The panel header is WidgetContainer's, ui/controls/panels.h.)
#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

#include "ui/theme/tkl_theme.h"

namespace quillon::ui {

class PlainLabel;

// The colours of a tip in a look: the look's tip-message theme when it has one, else a green
// badge (0x331AD598 circle, 0xFF1AD598 letter) with text in the look's text colour.
struct TipMessageColors {
  Argb badge;
  Argb letter;
  Argb text;
  static TipMessageColors of(const TKLTheme& theme);
};

class TipMessage : public QWidget {
  Q_OBJECT

 public:
  // The badges in use are 14 and 22 pixels.
  TipMessage(const QString& text, QWidget* content, int badgeSize, QWidget* parent = nullptr);
  TipMessage(const QString& text, int badgeSize = 14, QWidget* parent = nullptr)
      : TipMessage(text, nullptr, badgeSize, parent) {}

  void setText(const QString& text);
  int badgeSize() const { return _badgeSize; }

 private:
  void applyTheme();
  int _badgeSize;
  QWidget* _badge;
  PlainLabel* _label = nullptr;
};

}  // namespace quillon::ui
