/*
 * Supplies the widgets' texts from one global scope it does not own, or in English when there is
 * no scope or it has no current texts. Views register a step that runs at once and again at each
 * language-change event their widget receives. Setting the scope notifies nobody, so the
 * announcement has to follow it.
 */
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

namespace {

// Runs its widget's text step at each language change the widget receives.
class TextsFollower : public QObject {
 public:
  TextsFollower(QWidget* w, std::function<void()> apply) : QObject(w), _apply(std::move(apply)) {
    w->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::LanguageChange && _apply) _apply();
    // False lets the widget handle the event too and pass it on to its children.
    return false;
  }

 private:
  std::function<void()> _apply;
};

}  // namespace

void followTexts(QWidget* w, std::function<void()> apply) {
  if (!w || !apply) return;
  apply();
  // The widget owns the follower; a second call adds another one and does not replace the first.
  new TextsFollower(w, std::move(apply));
}

void announceTextsChanged() {
  QEvent change(QEvent::LanguageChange);
  for (QWidget* w : QApplication::topLevelWidgets()) QCoreApplication::sendEvent(w, &change);
}

}  // namespace quillon::ui
