/*
 * Builds the settings page from the frame's options: a menu, a sliding view that gets its tab
 * pages from makeTab, and a controller that holds the selection. A menu click goes to the
 * controller, and the listener on its index then moves the menu, the view and the layout, so a
 * selection made from outside takes the same path. A second listener keeps the firmware tab's
 * badge up to date. Positions depend on the look, the page's size and the selected tab, so
 * layoutParts runs again when one of these changes.
 */
#include "screens/settings/settings_page.h"

#include <QDesktopServices>
#include <QEvent>
#include <algorithm>

#include "device/continuation.h"
#include "screens/settings/settings_tabs.h"
#include "ui/controls/vertical_tabs.h"
#include "ui/texts.h"
#include "ui/theme/frame_theme.h"
#include "ui/theme/look.h"

namespace quillon::screens::settings {

namespace rules = ::quillon::settings;

namespace {

class DesktopOpener : public rules::UrlOpener {
 public:
  void open(const QUrl& url) override { QDesktopServices::openUrl(url); }
};

// An empty slot means the desktop's opener. Being a local static, it is created on first use,
// whatever the start-up order of other globals.
std::shared_ptr<rules::UrlOpener>& openerSlot() {
  static std::shared_ptr<rules::UrlOpener> opener;
  return opener;
}

// The three kinds of log share one text, so two log tabs in one menu can be told apart only by the
// options' fixed labels.
const char* tabKey(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::keyboard:
      return "keyboardSetting";
    case SettingsTab::gamepad:
      return "gamePad";
    case SettingsTab::firmware:
      return "update";
    case SettingsTab::guide:
      return "guide";
    case SettingsTab::firmwareLog:
    case SettingsTab::driverLog:
    case SettingsTab::bothLogs:
      return "updateLog";
  }
  return "guide";
}

}  // namespace

void setUrlOpener(std::shared_ptr<rules::UrlOpener> opener) { openerSlot() = std::move(opener); }

// Use the reference at once: a later setUrlOpener may destroy the opener it refers to.
rules::UrlOpener& urlOpener() {
  static DesktopOpener desktop;
  return openerSlot() ? *openerSlot() : desktop;
}

SettingsPage::SettingsPage(const PageEnv& env, QWidget* parent)
    : QWidget(parent), _env(env), _controller(static_cast<int>(env.options.settings.tabs.size())) {
  setObjectName(QStringLiteral("settingsPage"));
  rules::SettingsTabController::publish(&_controller);
  _menu = new ui::controls::VerticalTabMenu(labels(), this);
  _menu->setObjectName(QStringLiteral("settingsMenu"));
  _view =
      new ui::controls::SlideTabView([this](int i, QWidget* p) { return makeTab(i, p); }, 0, this);
  _view->setObjectName(QStringLiteral("settingsView"));
  connect(_menu, &ui::controls::VerticalTabMenu::tabClicked, this,
          [this](int i) { _controller.animateTo(i); });
  _indexSub = _controller.index.listen(
      [this](const std::optional<int>& i) {
        if (!i) return;
        _menu->setCurrent(*i);
        _view->slideTo(*i, ui::Look::of(this).settings.slideMs);
        // The gamepad tab has its own content width, so a change of tab can move and resize the
        // view.
        layoutParts();
      },
      false);
  const int firmwareTab = _env.options.settings.firmwareTabIndex();
  _versionSub = firmware::FirmwareVersionChecker::firmwareVersions().listen(
      [this, firmwareTab](const std::optional<firmware::VersionPair>&) {
        _menu->setBadge(firmwareTab, firmware::FirmwareVersionChecker::hasNew());
      });
  // The page learns the keyboard's identity for the logs and the gamepad tab's API check.
  model::detach(_env.model->getReady({model::VeyraDeviceApis::deviceInfo}), "device information");
  ui::onThemeChange(this, [this] { layoutParts(); });
  // The texts follow a language change in place: the open tab and what it shows stay.
  setFollowsLanguage(this);
}

// The published pointer refers to a member of this page, so it has to be withdrawn before the page
// is gone.
SettingsPage::~SettingsPage() { rules::SettingsTabController::withdraw(&_controller); }

QWidget* SettingsPage::currentTab() const { return _view->currentPage(); }

std::vector<QString> SettingsPage::labels() const {
  const auto& o = _env.options.settings;
  std::vector<QString> out;
  for (size_t i = 0; i < o.tabs.size(); ++i) {
    // The list of fixed labels may be shorter than the tabs. A missing or empty entry falls back
    // to the translated text, so {"", "FAQ"} with three tabs fixes the second alone.
    const std::string fixed = i < o.fixedLabels.size() ? o.fixedLabels[i] : std::string();
    if (!fixed.empty()) {
      out.push_back(QString::fromStdString(fixed));
      continue;
    }
    out.push_back(keyText(tabKey(o.tabs[i])));
  }
  return out;
}

QWidget* SettingsPage::makeTab(int index, QWidget* parent) {
  const auto& o = _env.options.settings;
  const auto& look = ui::Look::of(this).settings;
  // layoutParts derives the view's width from the same two look values; a tab given another width
  // here needs the matching change there.
  const int width = look.contentWidth;
  switch (o.tabs.at(static_cast<size_t>(index))) {
    case SettingsTab::keyboard:
      return new KeyboardTab(_env, width, parent);
    case SettingsTab::gamepad:
      return new GamepadTab(_env, look.gamepadContentWidth, parent);
    case SettingsTab::firmware:
      return new FirmwareTab(_env, width, parent);
    case SettingsTab::guide:
      return new GuideTab(_env, width, parent);
    case SettingsTab::firmwareLog:
      return new ChangeLogTab(_env, width, {o.firmwareColumn}, parent);
    case SettingsTab::driverLog:
      return new ChangeLogTab(_env, width, {o.driverColumn}, parent);
    case SettingsTab::bothLogs:
      return new ChangeLogTab(_env, width, {o.driverColumn, o.firmwareColumn}, parent);
  }
  return new QWidget(parent);
}

void SettingsPage::resizeEvent(QResizeEvent*) { layoutParts(); }

void SettingsPage::changeEvent(QEvent* event) {
  // Fixed labels come out the same; the translated ones are read again in the new language.
  if (event->type() == QEvent::LanguageChange) _menu->setLabels(labels());
  QWidget::changeEvent(event);
}

void SettingsPage::layoutParts() {
  const auto& s = ui::Look::of(this).settings;
  const bool gamepad = _env.options.settings.tabs.at(static_cast<size_t>(_controller.current())) ==
                       SettingsTab::gamepad;
  const int contentWidth = (gamepad ? s.gamepadContentWidth : s.contentWidth) + 32;
  QRect menu;
  int contentLeft = 0;
  if (s.menuFromWidth) {
    const double panel = rules::menuPanelWidth(width());
    menu = QRect(static_cast<int>(rules::menuColumnLeft(width())), 59 + 100, s.menu.width(),
                 s.menu.height());
    const int rest = width() - static_cast<int>(panel);
    // Centres the content in what the menu panel leaves: a page 1920 wide with a panel of 400 and
    // content of 1000 starts it at 400 + (1520 - 1000) / 2 = 660. When the rest is too narrow, it
    // starts at the panel's edge.
    contentLeft = static_cast<int>(panel) + std::max(0, (rest - contentWidth) / 2);
  } else {
    menu = QRect(s.menuAt, s.menu);
    // QRect::right() is the last column inside the rectangle, hence the 1 before the gap.
    contentLeft = menu.right() + 1 + s.contentGap;
  }
  _menu->setGeometry(menu);
  // The tab's content starts level with the menu's first button (the view sets it in by its
  // inset).
  const int top = menu.y() - _view->inset;
  // A narrow page shrinks the view to the space left, and neither size falls below zero: with 900
  // in all and the content starting at 300, it gets at most 600. Ten pixels stay free at the
  // bottom.
  _view->setGeometry(contentLeft, top, std::min(contentWidth, std::max(0, width() - contentLeft)),
                     std::max(0, height() - top - 10));
}

}  // namespace quillon::screens::settings
