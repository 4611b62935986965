/*
 * Keeps two records of the pages: _pages holds their order and callbacks, _stack does the showing.
 * Longer pops go through pop() one page at a time, so each page gets its own callback and
 * changed().
 */
#include "screens/shell/navigator.h"

#include <QStackedLayout>

namespace quillon::screens {

Navigator::Navigator(QWidget* parent) : QWidget(parent) {
  _stack = new QStackedLayout(this);
  _stack->setContentsMargins(0, 0, 0, 0);
}

Navigator::~Navigator() {
  // Pages still pushed are destroyed with the navigator; their pops are not reported.
  for (auto& e : _pages) e.onPopped = nullptr;
}

void Navigator::setHome(QWidget* home) {
  _stack->insertWidget(0, home);
  _pages.insert(_pages.begin(), Entry{home, {}});
  _stack->setCurrentIndex(static_cast<int>(_pages.size()) - 1);
}

void Navigator::push(QWidget* page, std::function<void()> onPopped) {
  _pages.push_back(Entry{page, std::move(onPopped)});
  _stack->addWidget(page);
  _stack->setCurrentWidget(page);
  Q_EMIT changed();
}

QWidget* Navigator::top() const { return _pages.empty() ? nullptr : _pages.back().page.data(); }

void Navigator::pop() {
  if (!canPop()) return;
  // The entry leaves _pages before its callback runs, so onPopped sees the new top and may push or
  // pop itself.
  Entry e = std::move(_pages.back());
  _pages.pop_back();
  // The page may have been deleted elsewhere: its QPointer is null then, yet the callback still
  // runs.
  if (e.page) {
    _stack->removeWidget(e.page);
    e.page->hide();
    e.page->deleteLater();
  }
  if (QWidget* t = top()) _stack->setCurrentWidget(t);
  if (e.onPopped) e.onPopped();
  Q_EMIT changed();
}

void Navigator::popPage(QWidget* page) {
  for (size_t i = 1; i < _pages.size(); ++i) {
    if (_pages[i].page == page) {
      while (_pages.size() > i) pop();
      return;
    }
  }
}

void Navigator::popToRoot() {
  while (canPop()) pop();
}

}  // namespace quillon::screens
