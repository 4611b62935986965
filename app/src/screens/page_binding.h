// PageBinding: a page view's hookup to its logic (pages::PageLogic), the one every page writes
// the same way.
//
// - overlay: the loading overlay covers the view while a load pass runs, dressed in the look
//   of `lookSource` (the view by default);
// - failure: the text the logic tells (failureText) and the view's hook that shows it in the
//   view's own place (failureChanged; by default the view repaints);
// - changed: the view's hook that redraws it;
// - lifetime: the view is the context of every hook, so none runs once the view is gone, and
//   the logic is disposed when the binding goes (a member of the view, destroyed with it; the
//   running pass stops and its overlay closes).
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "logic/pages/page_logic.h"

namespace quillon::screens {

class PageBinding {
 public:
  struct Hooks {
    // The logic changed what the view shows.
    std::function<void()> changed;
    // The failure text changed (failureText); none: the view repaints.
    std::function<void(const QString&)> failureChanged;
    // Whose look dresses the overlay; null: the view's. No overlay with `overlay` false.
    const QWidget* lookSource = nullptr;
    bool overlay = true;
  };

  PageBinding() = default;
  PageBinding(const PageBinding&) = delete;
  PageBinding& operator=(const PageBinding&) = delete;
  // Disposes the logic.
  ~PageBinding();

  // Binds `view` to `logic` (once, before the logic starts).
  void bind(QWidget* view, std::shared_ptr<pages::PageLogic> logic, Hooks hooks);
  // The failure the logic told last; empty after a success.
  QString failureText() const;
  // The view is going: the logic is disposed now (the destructor does it otherwise).
  void dispose();

 private:
  std::shared_ptr<pages::PageLogic> _logic;
};

}  // namespace quillon::screens
