// What the tutorial videos' web view module offers the application. The module
// (libquillon_tutorial_view, app/src/ui/webview/) holds the web engine; the application opens
// it with QPluginLoader only when a tutorial is first shown, so the engine costs nothing at
// start-up and nothing at all to a user who never opens one.
#pragma once

#include <QColor>
#include <QString>
#include <QUrl>
#include <QtPlugin>

#include <functional>

class QWidget;

namespace quillon::ui::controls {

struct TutorialViewHooks {
  // Asked for every address the view is about to open (its first one, a link, a redirect, a
  // new window): true lets the view go there, false keeps it where it is.
  std::function<bool(const QUrl&)> navigate;
  // The engine could not go on showing the page (its process ended); the view is dead.
  std::function<void()> failed;
};

class TutorialViewFactory {
 public:
  virtual ~TutorialViewFactory() = default;
  // Why no view can be made on this machine (the engine's process or resources missing);
  // empty when one can.
  virtual QString unavailable() const = 0;
  // A web view, a child of `parent`, that opens `address` once it is shown and behind the
  // page shows `background`; null when none can be made.
  virtual QWidget* createView(const QUrl& address, QColor background, TutorialViewHooks hooks,
                              QWidget* parent) = 0;
};

}  // namespace quillon::ui::controls

#define QUILLON_TUTORIAL_VIEW_FACTORY_IID "org.quillon.TutorialViewFactory/1"
Q_DECLARE_INTERFACE(quillon::ui::controls::TutorialViewFactory, QUILLON_TUTORIAL_VIEW_FACTORY_IID)
