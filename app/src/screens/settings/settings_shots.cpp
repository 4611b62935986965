// The settings page against the simulated keyboards: every tab of both pages, the restart
// prompt over the keyboard tab and the notice once the restart is sent, and the firmware tab
// with a newer firmware available.
#include <QApplication>
#include <QMouseEvent>

#include "device/device.h"
#include "logic/firmware/firmware_store.h"
#include "logic/firmware/firmware_version_checker.h"
#include "logic/settings/firmware_tab.h"
#include "screens/frames/frame_parts.h"
#include "screens/settings/settings_page.h"
#include "screens/settings/settings_tabs.h"
#include "ui/controls/styled_button.h"
#include "ui/controls/vertical_tabs.h"
#include "ui/controls/controls.h"
#include "ui/overlay/confirm_prompt.h"
#include "ui/shots/shot_registry.h"
#include "ui/shots/sim_devices.h"
#include "ui/theme/look.h"
#include "ui/widgets/plain_label.h"

namespace quillon::screens::settings {
namespace {

const char* tabName(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::keyboard:
      return "keyboard";
    case SettingsTab::gamepad:
      return "gamepad";
    case SettingsTab::firmware:
      return "firmware";
    case SettingsTab::guide:
      return "guide";
    case SettingsTab::firmwareLog:
      return "firmware_log";
    case SettingsTab::driverLog:
      return "driver_log";
    case SettingsTab::bothLogs:
      return "logs";
  }
  return "tab";
}

void click(QWidget* w) {
  const QPointF at = QRectF(w->rect()).center();
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, {});
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, {});
  QApplication::sendEvent(w, &release);
}

bool tabReady(SettingsPage& page) {
  auto* tab = dynamic_cast<SettingsTabBase*>(page.currentTab());
  if (auto* firmware = dynamic_cast<FirmwareTab*>(tab))
    return firmware->ready() && !firmware->versions().known().checking;
  return tab && (tab->ready() || tab->findChild<QWidget*>(QStringLiteral("firmwareUpdateNeeded")));
}

// A store that lists one version for the shown keyboard, answered at once in this process.
class ShotStore : public firmware::HttpClient {
 public:
  ShotStore(int64_t pid, int64_t modelCode) : _pid(pid), _modelCode(modelCode) {}
  int64_t version = 0;
  bool unreachable = false;  // every request fails as without a connection
  client::Future<firmware::HttpResponse> get(const QUrl&, firmware::HttpGetOptions) override {
    if (unreachable) {
      return client::Future<firmware::HttpResponse>::failed(
          std::make_exception_ptr(firmware::HttpError("no connection")));
    }
    firmware::HttpResponse r;
    r.status = 200;
    r.contentType = QStringLiteral("application/json");
    r.lengthChecked = true;
    r.body = QByteArray::fromStdString("{\"pid\": " + std::to_string(_pid) +
                                       ", \"data\": [{\"model_code\": " +
                                       std::to_string(_modelCode) +
                                       ", \"version\": " + std::to_string(version) + "}]}");
    return client::Future<firmware::HttpResponse>::ready(std::move(r));
  }

 private:
  int64_t _pid, _modelCode;
};

void showPage(ui::shots::ShotContext& ctx) {
  const auto kind = ui::shots::frameOf(ctx.look());
  auto keyboard = ui::shots::simulatedKeyboard(kind);
  if (!keyboard) return;
  auto m = model::VeyraDevice::open(*keyboard);
  auto& versions = firmware::FirmwareVersionChecker::firmwareVersions();
  versions.set(firmware::VersionPair{0x0843, 0x0843});
  // The tabs that ask the store themselves see the keyboard's own version first.
  auto reading = m->freshDeviceInfo();
  int64_t own = 0, modelCode = 0;
  if (ui::shots::waitFor(reading) && reading.get()) {
    own = reading.get()->ver().value_or(0);
    modelCode = reading.get()->modelCode().value_or(0);
  }
  auto http = std::make_shared<ShotStore>(m->pid(), modelCode);
  http->version = own;
  // Both the tabs' own lookups and the shared check ask this store.
  const auto shotStore = std::make_shared<firmware::FirmwareStore>(
      http, [] { return std::string("https://store.invalid/"); });
  ::quillon::settings::FirmwareTabVersions::setStore(shotStore);
  firmware::FirmwareVersionChecker::setStore(shotStore);
  PageEnv env;
  env.options = frameOptions(kind);
  env.model = m;
  auto* page = new SettingsPage(env, ctx.frame());
  page->resize(ctx.frame()->size());
  page->show();
  const auto& tabs = env.options.settings.tabs;
  for (size_t i = 0; i < tabs.size(); ++i) {
    page->controller().animateTo(static_cast<int>(i));
    ui::shots::waitUntil([&] { return tabReady(*page); });
    ctx.settle();
    ctx.capture(QString::fromLatin1(tabName(tabs[i])));
    // The first help of the tab that plays a preview, as the pointer resting on its badge opens it.
    for (auto* badge : page->currentTab()->findChildren<ui::controls::TooltipIcon*>()) {
      if (!badge->controller()->content().hasAnimation()) continue;
      badge->controller()->show();
      ctx.advance(ui::controls::kTooltipShowMs + 600);
      ctx.capture(QString::fromLatin1(tabName(tabs[i])) + QStringLiteral("_help"));
      badge->controller()->hide();
      ctx.advance(ui::controls::kTooltipHideMs + 20);
      break;
    }
  }
  // A newer firmware: the badge on the menu and the red latest version.
  versions.set(firmware::VersionPair{0x0843, 0x0844});
  http->version = own + 1;
  page->controller().animateTo(env.options.settings.firmwareTabIndex());
  ui::shots::waitUntil([&] { return tabReady(*page); });
  if (auto* firmware = dynamic_cast<FirmwareTab*>(page->currentTab())) {
    // The tab asks again (a tab over the shared pair has it already).
    click(firmware->checkButton());
    ui::shots::waitUntil([&] { return tabReady(*page); });
  }
  ctx.settle();
  ctx.capture(QStringLiteral("firmware_newer"));
  // A store that cannot be reached: the check failed.
  versions.set(firmware::VersionPair{0x0843, std::nullopt});
  http->unreachable = true;
  if (auto* firmware = dynamic_cast<FirmwareTab*>(page->currentTab())) {
    click(firmware->checkButton());
    ui::shots::waitUntil([&] { return tabReady(*page); });
  }
  ctx.settle();
  ctx.capture(QStringLiteral("firmware_failed"));
  versions.set(firmware::VersionPair{0x0843, 0x0843});
  ::quillon::settings::FirmwareTabVersions::setStore(nullptr);
  firmware::FirmwareVersionChecker::setStore(nullptr);
  // The restart prompt after a polling-rate choice (the keyboard keeps the rate it had).
  page->controller().animateTo(0);
  ui::shots::waitUntil([&] { return tabReady(*page); });
  auto* tab = dynamic_cast<KeyboardTab*>(page->currentTab());
  if (tab == nullptr) return;
  // A rate other than the keyboard's: the TKL tab asks nothing for the selected one.
  const auto now = ::quillon::settings::selectedPollingRate(tab->logic().shown().usbSpeed(), true);
  click(tab->rateButton((now.value_or(0) + 1) % 4));
  ctx.settle();
  ctx.capture(QStringLiteral("restart_prompt"));
  if (tab->prompt()) click(tab->prompt()->cancelButton());
  ctx.settle();
  // What the window says once the restart is on its way (shown here without sending it).
  auto notice = ui::showNotice(tab, keyText("pollingRate"), keyText("rebootStarted"));
  ctx.settle();
  ctx.capture(QStringLiteral("restart_notice"));
  if (notice) notice->remove();
  ctx.settle();
}

QUILLON_SHOT_LOOKS(settings_page, QSize(1920, 850), ui::shots::tklLooks()) { showPage(ctx); }
QUILLON_SHOT_LOOKS(settings_page_sixty, QSize(1496, 930),
                   std::vector<ui::shots::Look>{ui::shots::Look::sixty}) {
  showPage(ctx);
}

// The change logs' icons, one a kind of change.
QUILLON_SHOT(change_icons, QSize(420, 40)) {
  using ::quillon::settings::ChangeIcon;
  const auto& look = ui::Look::of(ctx.frame());
  int x = 10;
  for (auto [kind, name] : {std::pair{ChangeIcon::fix, "Bug Fixes"},
                            std::pair{ChangeIcon::feature, "New Features"},
                            std::pair{ChangeIcon::improvement, "Improvements"},
                            std::pair{ChangeIcon::info, "Notes"}}) {
    auto* icon = new ChangeTypeIcon(kind, ctx.frame());
    icon->move(x, 10);
    auto* label = new ui::PlainLabel(QString::fromLatin1(name), ctx.frame());
    label->setTextStyle(look.style(12, 700, look.text));
    label->setGeometry(x + 26, 10, 74, 20);
    x += 102;
  }
  ctx.showMade();
}

}  // namespace
}  // namespace quillon::screens::settings
