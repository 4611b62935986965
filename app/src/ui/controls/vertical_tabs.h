// The vertical tab menu and the sliding tab view of the settings page. The menu draws its
// labels in rows (the look's settings values), marks the selected one and a badge on any row,
// and reports a click on a row; the view shows the page of the selected tab and, on a change,
// slides the old page out and the new one in vertically. Both follow their owner's index.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <set>
#include <vector>

#include "ui/controls/pointer_control.h"
#include "ui/widgets/painting.h"

class QVariantAnimation;

namespace quillon::ui::controls {

// The slide's decisions: where a slide starts and which way the pages move.
struct SlideRules {
  // A change during a slide starts the new one from 0.2 of the old one's progress, at most
  // 0.3; after a finished slide it starts from 0.
  static double startValue(bool wasSliding, double progress);
  // -1 (up, the new page from below) moving to a later tab, else +1.
  static int direction(int previous, int current) { return previous < current ? -1 : 1; }
};

class VerticalTabMenu : public PointerControl {
  Q_OBJECT

 public:
  VerticalTabMenu(std::vector<QString> labels, QWidget* parent = nullptr);
  void setLabels(std::vector<QString> labels);
  void setCurrent(int index);
  int current() const { return _current; }
  void setBadge(int index, bool on);
  bool badge(int index) const { return _badges.count(index) > 0; }
  // A row's box inside the menu.
  QRectF rowRect(int index) const;
  // A row's caption as it is drawn: the box it stands in, and its font and lines (a long
  // caption wraps in the row before it takes a smaller type).
  QRectF labelBox(int index) const;
  FittedCaption label(int index) const;
  // The "NEW" badge of a row: after its caption (a look with separators), else inside the
  // row's right end, 16 from its edge.
  QRectF badgeRect(int index) const;
  int count() const { return static_cast<int>(_labels.size()); }

 Q_SIGNALS:
  void tabClicked(int index);

 protected:
  void paintEvent(QPaintEvent*) override;
  bool takesPress(const QMouseEvent& event) const override;
  void released(QMouseEvent& event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent*) override;

 private:
  int rowAt(QPointF p) const;
  std::vector<QString> _labels;
  int _current = 0;
  int _hovered = -1;
  std::set<int> _badges;
};

// Shows one page at a time, made by the factory when its tab is shown (a page is made afresh
// each time). slideTo moves to another tab over `durationMs` (at once for 0).
class SlideTabView : public QWidget {
  Q_OBJECT

 public:
  using Factory = std::function<QWidget*(int index, QWidget* parent)>;
  SlideTabView(Factory factory, int index, QWidget* parent = nullptr);
  void slideTo(int index, int durationMs);
  int currentIndex() const { return _current; }
  bool sliding() const { return _sliding; }
  QWidget* currentPage() const { return _currentPage; }
  QWidget* previousPage() const { return _previousPage; }
  double progress() const { return _t; }
  int inset = 16;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void place();
  void finish();
  Factory _factory;
  int _current = 0;
  int _previous = 0;
  bool _sliding = false;
  double _t = 1;
  QPointer<QWidget> _currentPage;
  QPointer<QWidget> _previousPage;
  QVariantAnimation* _animation;
};

}  // namespace quillon::ui::controls
