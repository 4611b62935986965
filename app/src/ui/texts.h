// The texts the toolkit's widgets show: from the application's localization scope when one
// is set, else the built-in English texts. Every text is shown as plain text.
#pragma once

#include <functional>
#include <memory>

#include "logic/l10n/app_localizations.h"

class QWidget;

namespace quillon::l10n {
class LocalizationScope;
}

namespace quillon::ui {

// The application's scope (it outlives every widget); null goes back to English.
void setLocalizationScope(const l10n::LocalizationScope* scope);
std::shared_ptr<const l10n::AppLocalizations> texts();

// Tells every window that the texts changed (a language-change event, which each widget
// passes on to its children): each repaints, and views that keep texts take them again.
void announceTextsChanged();

// What `w` takes from the texts (a caption, a tooltip, a help bubble's text): `apply` runs now
// and again at each change of the texts that reaches `w`, so a view made once follows a change
// of language in place.
void followTexts(QWidget* w, std::function<void()> apply);

}  // namespace quillon::ui
