// The welcome page, home of the root view: how to connect a keyboard, the button that opens
// the selection dialog, a still picture of that dialog and the help panel. It routes a chosen
// keyboard (shell::WelcomeRouter) to the firmware update page, the 60% frame or the TKL frame,
// and takes the user back to itself when the keyboard goes away.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include "logic/firmware/firmware_upgrade.h"
#include "logic/shell/welcome.h"
#include "screens/shell/navigator.h"
#include "screens/shell/shell_services.h"
#include "screens/shell/shell_widgets.h"

namespace quillon::ui {
class PlainLabel;
}

namespace quillon::screens {

class WelcomePage : public QWidget {
  Q_OBJECT

 public:
  WelcomePage(ShellServices services, Navigator* navigator, QWidget* parent = nullptr);
  ~WelcomePage() override;

  // The selection dialog over the keyboards listed now.
  client::Future<std::optional<client::DeviceId>> selectDevice();
  // Routes a keyboard (as a pick in the dialog does).
  client::Future<void> connectDevice(client::DeviceId device);

  ShellButton* connectButton() const { return _connect; }
  ShellButton* helpButton() const { return _help; }
  shell::WelcomeRouter& router() { return *_router; }
  // A widget drawn in the look of the open frame (its page host); none while no frame is open.
  QWidget* frameLook() const { return _frameLook; }
  void retranslate();

 Q_SIGNALS:
  // A frame or the firmware update page was pushed.
  void pagePushed(QWidget* page);

 private:
  void onEvent(const shell::WelcomeEvent& event);
  client::Future<void> pickAndConnect();

  ShellServices _services;
  Navigator* _navigator;
  std::unique_ptr<shell::WelcomeRouter> _router;
  ui::PlainLabel* _headline;
  ui::PlainLabel* _tip;
  ui::PlainLabel* _helpText;
  ShellButton* _connect;
  ShellButton* _help;
  QPointer<QWidget> _frameLook;
  // The open update page's keyboard, told to the router as the update finds it.
  model::Subscription<client::DeviceId> _updatingKeyboard;
  model::Subscription<firmware::UpdateStep> _updateStep;
  model::Subscription<firmware::FirmwareUpdateState> _updateState;
};

}  // namespace quillon::screens
