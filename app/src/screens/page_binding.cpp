/*
 * Connects a page's logic to its view. bind stores the logic and sets its callbacks, each wrapped
 * in model::bound with the view as context. The overlay callback opens an overlay and returns the
 * function that closes it.
 */
#include "screens/page_binding.h"

#include <QPointer>

#include "device/continuation.h"
#include "ui/overlay/overlays.h"
#include "ui/theme/look.h"

namespace quillon::screens {

PageBinding::~PageBinding() { dispose(); }

void PageBinding::bind(QWidget* view, std::shared_ptr<pages::PageLogic> logic, Hooks hooks) {
  _logic = std::move(logic);
  auto& page = *_logic;
  if (hooks.overlay) {
    const QWidget* lookSource = hooks.lookSource ? hooks.lookSource : view;
    page.showOverlay = model::bound(view, [view, lookSource]() -> std::function<void()> {
      auto* done = new ui::Completion(view);
      ui::showLoadingOverlay(done, view, ui::Look::of(lookSource).loadingOverlay);
      // The overlay's completion may go first (with the view): the closer then does nothing.
      QPointer<ui::Completion> completion(done);
      return [completion] {
        if (completion) {
          completion->complete();
          completion->deleteLater();
        }
      };
    });
  }
  if (hooks.changed) page.onChanged = model::bound(view, std::move(hooks.changed));
  auto failureChanged = std::move(hooks.failureChanged);
  page.onFailure = model::bound(view, [view, failureChanged](const std::string& text) {
    if (failureChanged) {
      failureChanged(QString::fromStdString(text));
    } else {
      view->update();
    }
  });
}

QString PageBinding::failureText() const {
  return _logic ? QString::fromStdString(_logic->failure()) : QString();
}

// The logic stays held after this call, so an early call by the owner is followed by a second one
// from the destructor, and PageLogic::dispose has to bear both.
void PageBinding::dispose() {
  if (_logic) _logic->dispose();
}

}  // namespace quillon::screens
