// The root view's page stack: the home page at the bottom, pages pushed over it, only the
// top one shown. A popped page is destroyed and its pop is told to whoever pushed it.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QStackedLayout;

namespace quillon::screens {

class Navigator : public QWidget {
  Q_OBJECT

 public:
  explicit Navigator(QWidget* parent = nullptr);
  ~Navigator() override;

  void setHome(QWidget* home);
  // Puts page on top (taking it over); onPopped runs when it goes.
  void push(QWidget* page, std::function<void()> onPopped = {});
  bool canPop() const { return _pages.size() > 1; }
  // Pops the top page (never the home page).
  void pop();
  // Pops a given page when it is on the stack (and every page above it).
  void popPage(QWidget* page);
  // Pops every page above the home page, topmost first.
  void popToRoot();
  int depth() const { return static_cast<int>(_pages.size()); }
  QWidget* top() const;

 Q_SIGNALS:
  void changed();

 private:
  struct Entry {
    QPointer<QWidget> page;
    std::function<void()> onPopped;
  };
  QStackedLayout* _stack;
  std::vector<Entry> _pages;
};

}  // namespace quillon::screens
