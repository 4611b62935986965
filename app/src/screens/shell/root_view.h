// The root view: the application's window. It holds the page stack whose home is the
// welcome page with the update banner in its bottom-left corner, retranslates on every change
// of the texts, and keeps Tab and Shift+Tab from moving the keyboard focus. A close of the
// window (the desktop's close button or shortcut, a quit) while a keyboard's macros hold steps
// not saved asks first; nothing is asked while nothing would be lost.
#pragma once

#include <QPointer>
#include <QWidget>

#include "screens/shell/navigator.h"
#include "screens/shell/shell_services.h"
#include "screens/shell/shell_widgets.h"
#include "screens/shell/welcome_page.h"
#include "ui/overlay/confirm_prompt.h"

namespace quillon::screens {

class RootView : public QWidget {
  Q_OBJECT

 public:
  explicit RootView(ShellServices services, QWidget* parent = nullptr);
  ~RootView() override;

  Navigator* navigator() const { return _navigator; }
  WelcomePage* welcome() const { return _welcome; }
  UpdateBanner* banner() const { return _banner; }
  // The prompt a close request opened, until it is answered.
  ui::ConfirmPrompt* closePrompt() const { return _closePrompt; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  ShellServices _services;
  Navigator* _navigator;
  WelcomePage* _welcome;
  UpdateBanner* _banner;
  model::Subscription<std::shared_ptr<const l10n::AppLocalizations>> _texts;
  QPointer<ui::ConfirmPrompt> _closePrompt;
  // The user let the unsaved steps go: the close that follows is not asked again.
  bool _closeAgreed = false;
};

}  // namespace quillon::screens
