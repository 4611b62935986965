// The screens' texts in one language for as long as the object lives, as the user's language
// setting gives them; then the application's own texts again.
#pragma once

#include <vector>

#include "logic/l10n/crowdin_localizations.h"
#include "ui/texts.h"

namespace quillon::testing {

class ShownLocale {
 public:
  explicit ShownLocale(const char16_t* tag)
      : _scope(nullptr, [tag] { return std::vector<l10n::Locale>{l10n::Locale::fromTag(tag)}; }) {
    ui::setLocalizationScope(&_scope);
  }
  ~ShownLocale() { ui::setLocalizationScope(nullptr); }
  ShownLocale(const ShownLocale&) = delete;
  ShownLocale& operator=(const ShownLocale&) = delete;
  // The scope, to change the language while the object lives.
  l10n::LocalizationScope& scope() { return _scope; }

 private:
  l10n::LocalizationScope _scope;
};

}  // namespace quillon::testing
