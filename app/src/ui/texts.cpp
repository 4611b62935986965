#include "ui/texts.h"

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

}  // namespace quillon::ui
