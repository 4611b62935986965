// What a widget tree paints, for the tests of live views ("a sample that changes nothing
// paints nothing").
#pragma once

#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

#include <utility>
#include <vector>

namespace quillon::testing {

// The paint events of a widget tree (a widget and its descendants), each with its widget and
// its region in that widget's coordinates.
class PaintLog : public QObject {
 public:
  explicit PaintLog(QWidget* tree) : _tree(tree) { qApp->installEventFilter(this); }
  ~PaintLog() override { qApp->removeEventFilter(this); }
  // Runs the posted updates, then forgets what was painted so far.
  void settle() {
    flush();
    _painted.clear();
  }
  // The posted updates painted since the last settle: widget and region.
  const std::vector<std::pair<QWidget*, QRegion>>& painted() {
    flush();
    return _painted;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* w = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::Paint && w && (w == _tree || _tree->isAncestorOf(w)))
      _painted.emplace_back(w, static_cast<QPaintEvent*>(event)->region());
    return false;
  }

 private:
  static void flush() {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
  }
  QWidget* _tree;
  std::vector<std::pair<QWidget*, QRegion>> _painted;
};

}  // namespace quillon::testing
