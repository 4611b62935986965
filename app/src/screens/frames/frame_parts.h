// What the two frames share: what they need of the application (FrameServices), the page
// host that shows the chosen page, the platform's file dialogs for backups, the language
// menu of flags, and the backup and restore flows. The 60% and TKL frames differ in layout
// only; every step that is the same lives here.
#pragma once

#include <QPointF>
#include <QPointer>
#include <QSettings>
#include <QPainter>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "device/app_context.h"
#include "device/backup.h"
#include "device/device.h"
#include "device/state_data.h"
#include "logic/l10n/crowdin_client.h"
#include "logic/l10n/locale.h"
#include "logic/shell/profile_backup.h"
#include "logic/shell/sixty_frame.h"
#include "screens/page.h"
#include "ui/controls/painted_button.h"
#include "ui/overlay/file_dialogs.h"

namespace quillon::screens {

// The options a frame of that kind gives its pages (for views of a page made without its
// frame: the screenshots and the tests).
FrameOptions frameOptions(ui::FrameKind frame);

struct FrameServices {
  model::AppContext* context = &model::AppContext::instance();
  // The translation client (none: the built-in texts only).
  l10n::CrowdinClient* translations = nullptr;
  // The preferences store of "app_locale" (none: a pick is not saved).
  QSettings* preferences = nullptr;
  // The application's locale.
  model::StateData<l10n::Locale>* locale = nullptr;
  // The backup file dialogs (the platform's when none is given).
  std::shared_ptr<model::SaveDialog> saveDialog;
  std::shared_ptr<shell::OpenFileDialog> openDialog;
  // The 60% frame's hooks (library screens rectangle, key captions, firmware check).
  shell::SixtyFrameHooks sixtyHooks = shell::SixtyFrameHooks::standard();
  // Starts the TKL keyboard's firmware version check (not awaited); none: no check.
  std::function<void(std::shared_ptr<model::VeyraDevice>)> startFirmwareCheck;

  // The application's services: every empty member filled with the platform's default (the
  // process locale, the file dialogs, the store's firmware checks).
  static FrameServices application(l10n::CrowdinClient* translations, QSettings* preferences);
  // Empty dialog members and the locale filled with the defaults.
  FrameServices& completed();
};

// The window that shows a widget, through the TKL canvas's view (the toolkit's one rule).
using ui::hostWindow;

// The platform's file dialogs, never blocking the event loop: each opens a window-modal
// dialog (ui::openFileDialog) and answers when it closes. A dialog belongs to the active
// window (else the first shown one), as the window that shows it.
class PlatformSaveDialog final : public model::SaveDialog {
 public:
  client::Future<std::optional<std::string>> pickSavePath(const std::string& title,
                                                          const std::string& suggestedName) override;
};
class PlatformOpenFileDialog final : public shell::OpenFileDialog {
 public:
  client::Future<std::optional<std::string>> pickOpenPath(const std::string& extension) override;
};

// Shows the page of a frame: one page at a time, filling the host; a new choice replaces
// (and destroys) the shown page.
class PageHost : public QWidget {
  Q_OBJECT

 public:
  PageHost(PageEnv env, QWidget* parent = nullptr);
  void showPage(PageKind kind);
  PageKind current() const { return _kind; }
  QWidget* page() const { return _page; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  // A change of the texts makes the shown page again (at the next turn of the event loop), so
  // none of its texts stays in the language before; a page that follows the language itself
  // (followsLanguage) stays as it is.
  void changeEvent(QEvent* event) override;

 private:
  void makeCurrentPage();

  PageEnv _env;
  PageKind _kind = PageKind::led;
  QPointer<QWidget> _page;
  bool _remakePending = false;
};

// When a backup or restore started from `from` ends without going through, a notice over the
// window says why (noticeOf); nothing when it went through or was cancelled, or `from` is gone.
// `dialog`, the file dialog the flow uses, is kept until the flow ends.
void tellBackup(QWidget* from, const client::Future<shell::BackupSave>& saving,
                std::shared_ptr<void> dialog);
void tellBackup(QWidget* from, const client::Future<shell::BackupRestore>& restoring,
                std::shared_ptr<void> dialog);

// When a profile switch started from `from` did not go through, a notice over the window says
// so, and names the profile the keyboard is on when it is known.
void showProfileSwitchNotice(QWidget* from, const std::optional<shell::ProfileSwitchNotice>& notice);

// A painted area that reports a primary tap (a button without a look of its own).
// While its tap is off it is drawn without the hover and lets presses through.
class TapArea : public ui::controls::PaintedButton {
  Q_OBJECT

 public:
  using Paint = std::function<void(QPainter&, const QRectF&, bool hover)>;
  TapArea(QWidget* parent, Paint paint, std::function<void()> tap);
  void setEnabledTap(bool on) { _enabled = on; update(); }
  bool tapEnabled() const { return _enabled; }

 protected:
  void paintButton(QPainter& p, const ui::controls::ButtonState& state) override;
  bool disabledNow() const override { return !_enabled; }

 private:
  Paint _paint;
  std::function<void()> _tap;
  bool _enabled = true;
};

// The language menu of flags (the supported locales that have one) under `anchor`'s window at
// `windowPos`. A pick loads the locale's run-time texts, sets the application's locale and keeps
// it as "app_locale" (both frames' menus: the pick survives a restart). `closed` runs when the
// menu is gone (picked or not).
struct LanguageMenuStyle {
  double entryWidth = 56;
  double entryHeight = 40;
  double flagWidth = 36;
  double flagHeight = 24;
  double flagRadius = 4;
  QMargins padding{7, 5, 7, 5};
  double scale = 1;  // the TKL canvas's scale
  std::optional<uint32_t> fill;  // the menu's fill (ARGB), the menu's default when none
};
void openLanguageMenu(QWidget* anchor, QPointF windowPos, const LanguageMenuStyle& style,
                      FrameServices services, std::function<void()> closed = {});

}  // namespace quillon::screens
