// The application's start: runs the start-up steps in their order and makes the first
// window: the notice page when HID is not there, the root view (made by makeRoot) otherwise,
// none when the device library could not be bound. A page is made only once the
// application's fonts are registered (ui::registerFonts).
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "logic/shell/startup.h"

namespace quillon::screens {

client::Future<std::shared_ptr<QWidget>> startWindow(std::shared_ptr<shell::StartupSteps> steps,
                                                     model::StateData<l10n::Locale>* locale,
                                                     std::function<QWidget*()> makeRoot);

}  // namespace quillon::screens
