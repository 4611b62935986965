/*
 * Supplies what the keyboard frames share: their services, the file dialogs, backup and profile
 * notices, the page host, the tap area and the language menu. The dialogs answer through futures,
 * and tellBackup waits for such a result and turns it into a notice. PageHost owns one page at a
 * time and replaces it when another kind is asked for or when the language changes. The language
 * menu is an ordinary menu with empty entries and a layer of flags on top, so its entries, flags
 * and locales must stay in the same order.
 */
#include "screens/frames/frame_parts.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

#include "bridge/diagnostics.h"
#include "logic/firmware/firmware_version_checker.h"
#include "logic/l10n/crowdin_localizations.h"
#include "logic/shell/languages.h"
#include "ui/controls/controls.h"
#include "ui/overlay/confirm_prompt.h"
#include "ui/overlay/file_dialogs.h"
#include "ui/texts.h"
#include "ui/theme/frame_theme.h"
#include "ui/widgets/flags.h"

namespace quillon::screens {

using client::Future;
using client::Promise;

FrameServices FrameServices::application(l10n::CrowdinClient* translations,
                                         QSettings* preferences) {
  FrameServices s;
  s.translations = translations;
  s.preferences = preferences;
  // One store for the whole process, made at the first call and shared by the services of later
  // calls. Being static, it can be used in the lambda below without a capture.
  static const auto store = std::make_shared<firmware::FirmwareStore>();
  s.sixtyHooks.latestVersion = [](std::shared_ptr<model::VeyraDevice> model, int64_t modelCode) {
    return firmware::latestVersion(*model, modelCode, *store);
  };
  s.startFirmwareCheck = [](std::shared_ptr<model::VeyraDevice> model) {
    // Nobody waits for this check: the continuation reads the error and drops it, and the result
    // is not used here.
    firmware::FirmwareVersionChecker::check(std::move(model))
        .then([](const Future<firmware::VersionObservable*>& done) { (void)done.error(); });
  };
  s.completed();
  return s;
}

// Fills only what is still empty, so a caller's own locale or dialogs are kept and calling it
// again changes nothing. Translations and preferences stay as they are and may be null.
FrameServices& FrameServices::completed() {
  if (!locale) locale = &shell::appLocale();
  if (!saveDialog) saveDialog = std::make_shared<PlatformSaveDialog>();
  if (!openDialog) openDialog = std::make_shared<PlatformOpenFileDialog>();
  return *this;
}

// --- File dialogs

Future<std::optional<std::string>> PlatformSaveDialog::pickSavePath(const std::string& title,
                                                                    const std::string& name) {
  Promise<std::optional<std::string>> promise;
  const auto request = shell::saveDialogRequest(title, name);
  ui::FileDialogRequest dialog;
  dialog.mode = ui::FileDialogRequest::Mode::save;
  dialog.title = QString::fromStdString(request.title);
  dialog.filter = QString::fromStdString(request.filter);
  dialog.selectFile = QString::fromStdString(request.defaultName);
  // The callback holds its own copy of the promise, so the answer can arrive after this function
  // has returned. It is mutable because setValue() changes that copy. A dialog closed without a
  // file gives an empty optional as a normal value, not an error.
  ui::openFileDialog(nullptr, dialog, [promise](std::optional<QString> file) mutable {
    promise.setValue(file ? std::optional<std::string>(file->toStdString()) : std::nullopt);
  });
  return promise.future();
}

Future<std::optional<std::string>> PlatformOpenFileDialog::pickOpenPath(const std::string& extension) {
  Promise<std::optional<std::string>> promise;
  const auto request = shell::openDialogRequest(extension);
  // Unlike the save dialog, this one keeps the request's default mode and suggests no file name.
  ui::FileDialogRequest dialog;
  dialog.title = QString::fromStdString(request.title);
  dialog.filter = QString::fromStdString(request.filter);
  ui::openFileDialog(nullptr, dialog, [promise](std::optional<QString> path) mutable {
    promise.setValue(path ? std::optional<std::string>(path->toStdString()) : std::nullopt);
  });
  return promise.future();
}

// --- Backup notices

namespace {

void showBackupNotice(QWidget* from, const std::optional<shell::BackupNotice>& notice) {
  // An empty notice means there is nothing to tell the user.
  if (!notice) return;
  const auto t = ui::texts();
  ui::showNotice(from, t->text(notice->title), shell::noticeMessage(*notice, *t));
}

// The text of a future's error.
template <class T>
std::string errorText(const Future<T>& done) {
  // Call this only after hasError() was true, since rethrowing a null exception pointer is
  // undefined. Rethrowing is the way to reach the message; an exception not derived from
  // std::exception gives an empty text.
  try {
    std::rethrow_exception(done.error());
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return {};
}

}  // namespace

void tellBackup(QWidget* from, const Future<shell::BackupSave>& saving, std::shared_ptr<void> dialog) {
  // `dialog` is not used in the body. Capturing it keeps the dialog object alive for as long as
  // the continuation is held.
  model::thenIn(saving, from, [from, dialog](const Future<shell::BackupSave>& done) {
    if (done.hasError()) {
      // The error is the system's own words: the console has them, the notice tells its text.
      client::printLine("Backup failed: " + errorText(done));
      showBackupNotice(from, shell::BackupNotice{l10n::TextKey::save, l10n::TextKey::backupNotMade, {}});
      return;
    }
    showBackupNotice(from, shell::noticeOf(done.get()));
  });
}

void tellBackup(QWidget* from, const Future<shell::BackupRestore>& restoring,
                std::shared_ptr<void> dialog) {
  // Handled like the save above, with `dialog` again captured only for its lifetime, but a failure
  // here is announced as an incomplete restore under the open-file title.
  model::thenIn(restoring, from, [from, dialog](const Future<shell::BackupRestore>& done) {
    if (done.hasError()) {
      client::printLine("Backup restore failed: " + errorText(done));
      showBackupNotice(from, shell::BackupNotice{l10n::TextKey::openFile, l10n::TextKey::backupIncomplete, {}});
      return;
    }
    showBackupNotice(from, shell::noticeOf(done.get()));
  });
}

void showProfileSwitchNotice(QWidget* from, const std::optional<shell::ProfileSwitchNotice>& notice) {
  if (!notice || !from) return;
  const auto t = ui::texts();
  QString message = t->text(notice->text);
  if (notice->profile) {
    // Profiles count from 0 in the code and from 1 for the user, so profile 0 is shown as 1.
    message += QStringLiteral("\n\n") + t->profile() + QLatin1Char(' ') + QString::number(*notice->profile + 1);
  }
  ui::showNotice(from, t->profile(), message);
}

// --- Page host

PageHost::PageHost(PageEnv env, QWidget* parent) : QWidget(parent), _env(std::move(env)) {
  // With no page yet, the check in showPage() cannot return early, so the host has a page from the
  // start.
  showPage(PageKind::led);
}

void PageHost::showPage(PageKind kind) {
  // Asking for the kind already shown keeps the existing page and whatever state it holds. The
  // language change therefore calls makeCurrentPage() directly, because it needs a new page of the
  // same kind.
  if (_page && kind == _kind) return;
  _kind = kind;
  makeCurrentPage();
}

void PageHost::makeCurrentPage() {
  if (_page) {
    // Hidden at once so that it does not show beside its successor, but deleted only from the
    // event loop: the request may come from a handler inside the old page, which must be able to
    // finish.
    _page->hide();
    _page->deleteLater();
  }
  _page = makePage(_kind, _env, this);
  _page->setGeometry(rect());
  _page->show();
}

void PageHost::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::LanguageChange || _remakePending) return;
  // Several language events before the timer fires lead to one remake: the first sets the flag and
  // the others return above.
  _remakePending = true;
  // Runs after the current event has been handled. With `this` as context, the call is dropped if
  // the host is destroyed first.
  QTimer::singleShot(0, this, [this] {
    _remakePending = false;
    // A page that follows the language itself is kept, along with its state.
    if (_page && !followsLanguage(_page)) makeCurrentPage();
  });
}

void PageHost::resizeEvent(QResizeEvent*) {
  // The host has no layout, so it has to pass its size on to the page itself.
  if (_page) _page->setGeometry(rect());
}

// --- Tap area

TapArea::TapArea(QWidget* parent, Paint paint, std::function<void()> tap)
    : ui::controls::PaintedButton(parent), _paint(std::move(paint)), _tap(std::move(tap)) {
  setCursor(Qt::PointingHandCursor);
  ui::repaintOnThemeChange(this);
  connect(this, &TapArea::clicked, this, [this] {
    // The tap action may be empty. `_paint` is called without such a check, so a caller must
    // supply it.
    if (_tap) _tap();
  });
}

void TapArea::paintButton(QPainter& p, const ui::controls::ButtonState& state) {
  p.setRenderHint(QPainter::Antialiasing);
  // The painter is told of a hover only while the area is enabled.
  _paint(p, QRectF(rect()), state.hovered && !state.disabled);
}

// --- Language menu

namespace {

// The flags drawn over the menu's rows; the menu itself takes the pointer.
class FlagRows : public QWidget {
 public:
  FlagRows(ui::controls::TransparentMenu* menu, std::vector<QString> tags, LanguageMenuStyle style)
      : QWidget(menu), _menu(menu), _tags(std::move(tags)), _style(style) {
    // Without this the layer would take the clicks meant for the entries beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(menu->rect());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!_menu) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double shown = _menu->unrolled() * height();
    // Limits the flags to the part of the menu already rolled out: at 0.5 of a height of 200 only
    // the upper 100 are painted, so no flag appears ahead of its row.
    p.setClipRect(QRectF(0, 0, width(), shown));
    for (int i = 0; i < static_cast<int>(_tags.size()); ++i) {
      // Tag i belongs to menu entry i. The flag is centred in the row: in a row 40 high, a flag of
      // height 20 starts 10 below the row's top.
      const QRectF row = _menu->itemRect(i);
      const QRectF flag(row.center().x() - _style.flagWidth / 2,
                        row.center().y() - _style.flagHeight / 2, _style.flagWidth,
                        _style.flagHeight);
      ui::paintFlag(p, flag, _tags[static_cast<size_t>(i)], _style.flagRadius);
    }
  }

 private:
  // Becomes null when the menu is destroyed, which paintEvent() checks before using it.
  QPointer<ui::controls::TransparentMenu> _menu;
  std::vector<QString> _tags;
  LanguageMenuStyle _style;
};

}  // namespace

void openLanguageMenu(QWidget* anchor, QPointF windowPos, const LanguageMenuStyle& style,
                      FrameServices services, std::function<void()> closed) {
  const auto locales = shell::languageMenuLocales();
  std::vector<QString> tags;
  ui::controls::MenuOptions options;
  for (const auto& locale : locales) {
    // Tags and entries are added in the same pass, so one index stands for the locale, its entry
    // and its flag.
    tags.push_back(shell::localeFlagLanguageCode(locale));
    options.items.emplace_back();  // the flag is the entry
  }
  options.position = windowPos;
  options.itemHeight = style.entryHeight;
  options.width = style.entryWidth;
  options.padding = style.padding;
  options.scale = style.scale;
  if (style.fill) options.decoration = ui::controls::MenuDecoration{ui::Argb(*style.fill), ui::Argb(*style.fill), 6};
  // Must come before the lambda copies `services`: the choice dereferences `locale`, which a
  // caller may have left null.
  services.completed();
  auto menu = ui::controls::showTransparentMenu(
      anchor, std::move(options), [locales, services, closed](std::optional<int> index) {
        // No index means the menu closed without a choice. The language then stays as it is, but
        // `closed` below is still called.
        if (index && *index >= 0 && *index < static_cast<int>(locales.size())) {
          const auto& locale = locales[static_cast<size_t>(*index)];
          if (services.translations && services.preferences) {
            shell::chooseLanguageSaved(locale, *services.translations, *services.locale,
                                       *services.preferences);
          } else {
            // With only one of the two services, or neither, the choice still takes effect: the
            // locale is set in any case, translations are loaded and the preference written only
            // where the service exists.
            if (services.translations) services.translations->loadTranslations(locale);
            services.locale->set(locale);
            if (services.preferences) {
              services.preferences->setValue(QLatin1String(l10n::kLocalePreferenceKey),
                                             l10n::preferenceValue(locale));
            }
          }
        }
        if (closed) closed();
      });
  // The flag layer is a child of the menu, so it is destroyed together with it.
  if (menu) {
    auto* rows = new FlagRows(menu, std::move(tags), style);
    rows->show();
  }
}

FrameOptions frameOptions(ui::FrameKind frame) {
  // Any kind other than sixty gets the tkl options, so a new frame kind would need its own case
  // here.
  return frame == ui::FrameKind::sixty ? FrameOptions::sixty() : FrameOptions::tkl();
}

}  // namespace quillon::screens
