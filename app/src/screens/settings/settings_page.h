// The settings page of both frames: a menu of its tabs (the frame's options name them) beside
// the selected tab's page, which slides in when the selection changes. The page publishes its
// tab selection while it exists, so that the frame's bell can open the firmware tab. Links
// and videos open through the page's URL opener (the desktop's browser by default; https only).
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "device/state_data.h"
#include "logic/firmware/firmware_version_checker.h"
#include "logic/settings/settings_actions.h"
#include "screens/page.h"

namespace quillon::ui::controls {
class VerticalTabMenu;
class SlideTabView;
}  // namespace quillon::ui::controls

namespace quillon::screens::settings {

using ::quillon::settings::SettingsTab;

// The opener every settings page uses; none puts the desktop's back.
void setUrlOpener(std::shared_ptr<::quillon::settings::UrlOpener> opener);
::quillon::settings::UrlOpener& urlOpener();

class SettingsPage : public QWidget {
  Q_OBJECT

 public:
  SettingsPage(const PageEnv& env, QWidget* parent = nullptr);
  ~SettingsPage() override;

  ::quillon::settings::SettingsTabController& controller() { return _controller; }
  ui::controls::VerticalTabMenu* menu() const { return _menu; }
  ui::controls::SlideTabView* view() const { return _view; }
  // The page of the tab shown now.
  QWidget* currentTab() const;
  const PageEnv& env() const { return _env; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent* event) override;

 private:
  QWidget* makeTab(int index, QWidget* parent);
  std::vector<QString> labels() const;
  void layoutParts();
  PageEnv _env;
  ::quillon::settings::SettingsTabController _controller;
  ui::controls::VerticalTabMenu* _menu;
  ui::controls::SlideTabView* _view;
  model::Subscription<int> _indexSub;
  model::Subscription<firmware::VersionPair> _versionSub;
};

}  // namespace quillon::screens::settings
