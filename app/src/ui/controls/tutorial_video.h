// A tutorial video on a page: a poster until the video can play, then the embedded web view.
// The view comes from the web view module (tutorial_view_module.h), opened the first time a
// tutorial is shown; the poster stays where the module or its engine is missing, and says
// so when the tutorial has no video configured. Every address the view is about to open
// goes through the tutorials' navigation rule: what goes outside opens in the desktop's
// browser through the page's opener.
#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "logic/tutorial/tutorial_videos.h"

namespace quillon::ui::controls {

class TutorialPoster;

class TutorialVideo : public QWidget {
  Q_OBJECT

 public:
  using Opener = std::function<void(const QUrl&)>;
  // The tutorial `which` for the current locale, under `caption` on the poster (may be
  // empty); what goes outside is handed to `openOutside`.
  TutorialVideo(tutorial::Tutorial which, QString caption, Opener openOutside,
                QWidget* parent = nullptr);
  ~TutorialVideo() override;

  // Where the videos' addresses come from: the application's settings (QSettings) unless a
  // test sets its own.
  static std::function<tutorial::TutorialVideos()>& videosSource();
  // The web view module's file: beside the application's library folder unless set (a test's
  // build tree); an empty path means there is none. A tutorial opens the module that was set
  // when it was made.
  static void setModulePath(const QString& path);
  static QString modulePath();
  // Sets the videos' source and the module's path while it lives, then puts back what was
  // set before (the gallery's and the tests' own tutorials).
  class Scoped {
   public:
    Scoped(std::function<tutorial::TutorialVideos()> videos, const QString& modulePath);
    ~Scoped();
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

   private:
    std::function<tutorial::TutorialVideos()> _videos;
    QString _modulePath;
  };

  // The address shown, none when the tutorial has no video configured.
  const std::optional<QUrl>& address() const { return _address; }
  QWidget* poster() const;
  // Whether the poster's picture shows its subject lit (the light bar's LEDs in their colours);
  // unlit where what it shows is not there (a keyboard without a light bar). Lit at first.
  void setPictureLit(bool lit);
  bool pictureLit() const;
  // The web view once it is made (null before it is shown, and where it cannot be made).
  QWidget* view() const { return _view; }

 Q_SIGNALS:
  // The web view is made and shown (viewReady), or cannot be made and the poster stays.
  void viewReady();
  void viewUnavailable();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void openView();
  void fallBack();

  std::optional<QUrl> _address;
  std::shared_ptr<tutorial::TutorialNavigator> _navigator;
  QString _modulePath;
  TutorialPoster* _poster = nullptr;
  QPointer<QWidget> _view;
  bool _tried = false;
};

}  // namespace quillon::ui::controls
