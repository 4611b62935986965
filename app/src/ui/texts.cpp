#include "ui/texts.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "logic/l10n/crowdin_localizations.h"

namespace quillon::ui {

namespace {
const l10n::LocalizationScope* gScope = nullptr;
}  // namespace

void setLocalizationScope(const l10n::LocalizationScope* scope) { gScope = scope; }

std::shared_ptr<const l10n::AppLocalizations> texts() {
  if (gScope) {
    if (auto current = gScope->current()) return current;
  }
  static const auto english = std::make_shared<const l10n::AppLocalizationsEn>();
  return english;
}

void announceTextsChanged() {
  QEvent change(QEvent::LanguageChange);
  for (QWidget* w : QApplication::topLevelWidgets()) QCoreApplication::sendEvent(w, &change);
}

}  // namespace quillon::ui
