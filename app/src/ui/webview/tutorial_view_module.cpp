// libquillon_tutorial_view: the tutorial videos' web view over Qt WebEngine, a module of its
// own that the application opens with QPluginLoader the first time a tutorial is shown (see
// ui/controls/tutorial_view_module.h). The engine renders in software (these machines have
// no GPU) and, in a process run as root, without its sandbox, which Chromium refuses to
// start there.
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unistd.h>

#include "ui/controls/tutorial_view_module.h"

namespace quillon::ui::webview {
namespace {

using controls::TutorialViewHooks;

// Every navigation of the page, its new windows included, asks the hooks first.
class NavigationPage : public QWebEnginePage {
 public:
  NavigationPage(QWebEngineProfile* profile, TutorialViewHooks hooks, QObject* parent)
      : QWebEnginePage(profile, parent), _hooks(std::move(hooks)) {
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) {
              const QUrl url = request.requestedUrl();
              // A link that opens a window loads in this view when the rule lets it.
              if (_hooks.navigate && _hooks.navigate(url)) setUrl(url);
            });
    connect(this, &QWebEnginePage::renderProcessTerminated, this,
            [this](RenderProcessTerminationStatus status, int) {
              if (status != NormalTerminationStatus && _hooks.failed) _hooks.failed();
            });
  }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    return _hooks.navigate && _hooks.navigate(url);
  }

 private:
  TutorialViewHooks _hooks;
};

QString engineProcess() {
  const QByteArray set = qgetenv("QTWEBENGINE_PROCESS_PATH");
  if (!set.isEmpty()) return QString::fromLocal8Bit(set);
  return QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) +
         QStringLiteral("/QtWebEngineProcess");
}

QString engineResources() {
  const QByteArray set = qgetenv("QTWEBENGINE_RESOURCES_PATH");
  const QString folder = set.isEmpty()
                             ? QLibraryInfo::path(QLibraryInfo::DataPath) + QStringLiteral("/resources")
                             : QString::fromLocal8Bit(set);
  return folder + QStringLiteral("/qtwebengine_resources.pak");
}

}  // namespace

class TutorialViewPlugin : public QObject, public controls::TutorialViewFactory {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QUILLON_TUTORIAL_VIEW_FACTORY_IID)
  Q_INTERFACES(quillon::ui::controls::TutorialViewFactory)

 public:
  QString unavailable() const override {
    for (const QString& file : {engineProcess(), engineResources()}) {
      if (!QFileInfo::exists(file)) return QStringLiteral("the web engine's %1 is missing").arg(file);
    }
    return {};
  }

  QWidget* createView(const QUrl& address, QColor background, TutorialViewHooks hooks,
                      QWidget* parent) override {
    if (!unavailable().isEmpty()) return nullptr;
    QWebEngineProfile* engine = profile();
    auto* view = new QWebEngineView(parent);
    auto* page = new NavigationPage(engine, std::move(hooks), view);
    page->setBackgroundColor(background);
    view->setPage(page);
    view->setUrl(address);
    return view;
  }

 private:
  // The engine's one profile, made with the engine's switches on first use. It keeps nothing
  // on disk: no cookies, cache or history outlive the process.
  QWebEngineProfile* profile() {
    if (_profile) return _profile;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // The engine's start-up report reads the OpenGL context that an application linked to
    // the engine shares from its start; opened later, without OpenGL, there is none.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " --disable-gpu --disable-gpu-compositing";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    _profile = new QWebEngineProfile(this);
    _profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    _profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    _profile->settings()->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    return _profile;
  }

  QWebEngineProfile* _profile = nullptr;
};

}  // namespace quillon::ui::webview

#include "tutorial_view_module.moc"
