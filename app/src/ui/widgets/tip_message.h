// The small information tip: a round badge with the letter "i" and, beside it, a text or a
// view of the caller's. (The panel header is WidgetContainer's, ui/controls/panels.h.)
#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

namespace quillon::ui {

class PlainLabel;

// In the look's tip colours (Look::tip), following the look.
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
  int _badgeSize;
  QWidget* _badge;
  PlainLabel* _label = nullptr;
};

}  // namespace quillon::ui
