// quillon_ui: the application's entry. Start-up runs in a fixed order, each step awaited
// before the next: the device library is bound, HID support is checked (without it only the
// notice page shows), the device list subscribes to connections, the translation client
// starts and the saved locale is restored; then the root view shows. Nothing waits on the
// network: the translation client and the update check work in the background.
#include <QApplication>
#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

#include <exception>
#include <memory>
#include <string>

#include "bridge/diagnostics.h"
#include "logic/l10n/crowdin_client.h"
#include "logic/l10n/crowdin_localizations.h"
#include "logic/shell/languages.h"
#include "logic/shell/self_update.h"
#include "logic/shell/startup.h"
#include "screens/shell/app_start.h"
#include "screens/shell/first_exposure.h"
#include "screens/shell/root_view.h"
#include "screens/shell/startup_trace.h"
#include "ui/texts.h"
#include "ui/theme/fonts.h"
#include "ui/theme/look_style.h"

namespace {

using namespace quillon;

// What lives as long as the application.
struct Application {
  std::unique_ptr<QSettings> preferences;
  std::unique_ptr<l10n::CrowdinClient> translations;
  std::unique_ptr<l10n::LocalizationScope> scope;
  std::unique_ptr<shell::UpdateController> updates;
  std::shared_ptr<QWidget> window;
};

Application& application() {
  static Application app;
  return app;
}

// The background downloads (translations, the update check) start once the first frame is on
// the screen: setting up the first secure connection would hold that frame back.
void showWindow(QWidget* window) {
  screens::traceWhenExposed(window, "first-window");
  screens::afterFirstExposed(window, [] {
    auto& app = application();
    app.translations->releaseDownloads();
    if (app.updates) app.updates->check();
  });
  window->resize(1400, 800);
  window->show();
}

// The root view and the services it uses, made once start-up reached it.
QWidget* makeRoot() {
  auto& app = application();
  app.scope = std::make_unique<l10n::LocalizationScope>(app.translations.get());
  app.scope->follow(shell::appLocale());
  ui::setLocalizationScope(app.scope.get());

  // The update check starts once the window is shown (showWindow) and never holds it back.
  auto settings = shell::UpdateSettings::fromSettings(
      *app.preferences, QCoreApplication::applicationDirPath() + QStringLiteral("/.."),
      std::optional<int64_t>(QUILLON_BUILD_NUMBER));
  app.updates = std::make_unique<shell::UpdateController>(settings,
                                                          shell::UpdateController::standardRestart());

  screens::ShellServices services;
  services.frames = screens::FrameServices::application(app.translations.get(), app.preferences.get());
  services.updates = app.updates.get();
  services.scope = app.scope.get();
  const QVariant help = app.preferences->value(QLatin1String(screens::ShellServices::kHelpUrlKey));
  if (help.isValid() && QUrl(help.toString()).scheme() == QLatin1String("https")) {
    services.helpUrl = QUrl(help.toString());
  }
  auto* root = new screens::RootView(services);
  screens::armStartupOpen(root);
  return root;
}

client::Future<void> start() {
  auto& app = application();
  app.preferences = std::make_unique<QSettings>();
  app.translations = std::make_unique<l10n::CrowdinClient>(
      l10n::CrowdinSettings::fromSettings(*app.preferences));
  app.translations->holdDownloads();
  auto steps = std::make_shared<shell::StandardStartupSteps>(*app.translations, *app.preferences);
  try {
    auto starting = screens::startWindow(steps, &shell::appLocale(), makeRoot);
    app.window = co_await starting;
  } catch (const std::exception& e) {
    client::printLine(std::string("Start-up failed: ") + e.what());
  }
  screens::traceStartup("started");
  if (!app.window) {
    // Queued: a start-up that failed at once did so before the event loop ran, and an exit
    // asked for then would be forgotten by the loop.
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    co_return;
  }
  showWindow(app.window.get());
}

}  // namespace

int main(int argc, char** argv) {
  screens::traceStartup("main");
  ui::prepareFontConfiguration();
  QApplication qapp(argc, argv);
  QApplication::setStyle(new ui::LookStyle);
  screens::traceStartup("application");
  QCoreApplication::setOrganizationName(QStringLiteral("quillon"));
  QCoreApplication::setApplicationName(QStringLiteral("quillon"));
  // The fonts are registered on a thread of their own while the device library is opened and
  // binds; the first page is made once they are (startWindow). The steps start before the
  // event loop does: the library's initialisers then run on its threads while the loop sets
  // itself up (its accessibility bridge first asks the session bus whether it is wanted).
  ui::registerFontsInBackground();
  start();
  const int code = QApplication::exec();
  ui::registerFonts();  // the font thread is done before the application goes
  auto& app = application();
  app.window.reset();
  ui::setLocalizationScope(nullptr);
  app.scope.reset();
  app.updates.reset();
  return code;
}
