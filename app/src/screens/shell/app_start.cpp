/*
 * Turns the outcome of the start-up steps into the first window, as a coroutine: it waits for the
 * steps, registers the fonts, then returns the page that the outcome names.
 */
#include "screens/shell/app_start.h"

#include "screens/shell/shell_widgets.h"
#include "screens/shell/startup_trace.h"
#include "ui/theme/fonts.h"

namespace quillon::screens {

client::Future<std::shared_ptr<QWidget>> startWindow(std::shared_ptr<shell::StartupSteps> steps,
                                                     model::StateData<l10n::Locale>* locale,
                                                     std::function<QWidget*()> makeRoot) {
  // steps is kept alive by the coroutine's frame across the wait; locale is only a pointer, so its
  // target must outlive the start.
  auto starting = shell::runStartup(*steps, *locale);
  const shell::StartupOutcome outcome = co_await starting;
  // No page is made before its fonts are known: its first picture draws with them.
  ui::registerFonts();
  traceStartup("fonts");
  switch (outcome.page) {
    case shell::StartupOutcome::Page::failed:
      co_return nullptr;
    case shell::StartupOutcome::Page::notice:
      co_return std::make_shared<NoticePage>();
    case shell::StartupOutcome::Page::root:
      break;
  }
  co_return std::shared_ptr<QWidget>(makeRoot());
}

}  // namespace quillon::screens
