// The tabs of the settings page: keyboard, gamepad, firmware update, guide and change logs.
// Each reads what it shows when it opens and writes every change at once through the device
// model; the decisions are the settings rules (logic/settings).
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "logic/firmware/firmware_version_checker.h"
#include "logic/settings/firmware_tab.h"
#include "logic/settings/settings_actions.h"
#include "screens/page.h"
#include "screens/page_binding.h"
#include "ui/controls/tutorial_video.h"
#include "ui/overlay/confirm_prompt.h"

class QVBoxLayout;

namespace quillon::ui {
class PlainLabel;
}  // namespace quillon::ui

namespace quillon::ui::controls {
class CustomSwitch;
class MultisamplingSlider;
class RectSlider;
class StyledButton;
class TextButton;
}  // namespace quillon::ui::controls

namespace quillon::screens::settings {

class CurveEditor;

// The text of a localization key by its name, in the current language (the name when unknown).
QString keyText(const char* name);

// Three labels under a bar as wide as the bar: at its left, in its middle and at its right.
class BarMarks : public QWidget {
 public:
  BarMarks(std::array<ui::PlainLabel*, 3> labels, int width, QWidget* parent);
  const std::array<ui::PlainLabel*, 3>& labels() const { return _labels; }
  // After a label's text changed.
  void relayout();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  std::array<ui::PlainLabel*, 3> _labels;
};

// A tab's scrolling column: its content is built once the tab's data is there.
class SettingsTabBase : public QWidget {
  Q_OBJECT

 public:
  SettingsTabBase(const PageEnv& env, int width, QWidget* parent);
  QWidget* content() const { return _content; }
  bool ready() const { return _ready; }

 protected:
  // The column the tab fills; replaces a previous one.
  QVBoxLayout* startContent();
  void finishContent();
  void showLoading(const QString& text);
  void resizeEvent(QResizeEvent*) override;
  // At a change of the language a tab that shows its content builds it again from its state
  // (retranslate), at the same scroll position.
  void changeEvent(QEvent* event) override;
  virtual void retranslate() {}
  PageEnv _env;
  int _width;

 private:
  QWidget* _scroll;
  QWidget* _content = nullptr;
  bool _ready = false;
};

class KeyboardTab : public SettingsTabBase {
  Q_OBJECT

 public:
  KeyboardTab(const PageEnv& env, int width, QWidget* parent = nullptr);
  ~KeyboardTab() override;
  ::quillon::settings::KeyboardTabLogic& logic() const { return *_logic; }
  ui::controls::MultisamplingSlider* multisampling() const { return _multisampling; }
  // The speed, the value and the accuracy under the multisampling bar.
  BarMarks* multisamplingMarks() const { return _marks; }
  ui::controls::StyledButton* rateButton(size_t i) const { return _rates.at(i); }
  ui::controls::StyledButton* calibrateButton() const { return _calibrate; }
  ui::controls::CustomSwitch* powerSwitch() const { return _power; }
  ui::controls::RectSlider* dimmingSlider() const { return _dimming; }
  ui::controls::RectSlider* turnOffSlider() const { return _turnOff; }
  ui::controls::TutorialVideo* tutorial() const { return _tutorial; }
  ui::ConfirmPrompt* prompt() const { return _prompt; }
  QString failureText() const;
  // The calibration guide's texts as shown, in order: its description (where it has one),
  // its heading and its steps.
  QStringList guideLines() const;

 private:
  void build();
  void refresh();
  void retranslate() override {
    build();
    refresh();
  }
  void chooseRate(size_t i);
  void showFailure(const std::string& failure);
  const model::OptionsEdit& options() const { return _logic->shown(); }
  std::shared_ptr<::quillon::settings::KeyboardTabLogic> _logic;
  PageBinding _binding;
  ui::controls::MultisamplingSlider* _multisampling = nullptr;
  ui::PlainLabel* _samples = nullptr;
  BarMarks* _marks = nullptr;
  std::array<ui::controls::StyledButton*, 4> _rates{};
  std::optional<size_t> _selectedRate;
  ui::controls::StyledButton* _calibrate = nullptr;
  ui::controls::CustomSwitch* _power = nullptr;
  bool _built = false;
  ui::controls::RectSlider* _dimming = nullptr;
  ui::controls::RectSlider* _turnOff = nullptr;
  ui::PlainLabel* _dimmingValue = nullptr;
  ui::PlainLabel* _turnOffValue = nullptr;
  ui::PlainLabel* _failure = nullptr;
  ui::controls::TutorialVideo* _tutorial = nullptr;
  std::vector<ui::PlainLabel*> _guide;
  QPointer<ui::ConfirmPrompt> _prompt;
  std::shared_ptr<::quillon::settings::PollingRateChange> _rateChange;
};

class GamepadTab : public SettingsTabBase {
  Q_OBJECT

 public:
  GamepadTab(const PageEnv& env, int width, QWidget* parent = nullptr);
  ~GamepadTab() override;
  ui::controls::StyledButton* typeButton(size_t i) const { return _types.at(i); }
  ui::controls::CustomSwitch* optionSwitch(size_t i) const { return _switches.at(i); }
  ui::controls::CustomSwitch* testerSwitch() const { return _tester; }
  CurveEditor* curve() const { return _curve; }
  const ::quillon::settings::GamepadState& state() const { return _logic->state(); }
  ::quillon::settings::GamepadTabLogic& logic() const { return *_logic; }
  QString failureText() const;

 private:
  void build();
  void refresh();
  void retranslate() override {
    build();
    refresh();
  }
  void showFailure(const std::string& failure);
  std::shared_ptr<::quillon::settings::GamepadTabLogic> _logic;
  PageBinding _binding;
  std::array<ui::controls::StyledButton*, 3> _types{};
  std::array<ui::controls::CustomSwitch*, 3> _switches{};
  ui::controls::CustomSwitch* _tester = nullptr;
  CurveEditor* _curve = nullptr;
  ui::PlainLabel* _failure = nullptr;
};

class FirmwareTab : public SettingsTabBase {
  Q_OBJECT

 public:
  FirmwareTab(const PageEnv& env, int width, QWidget* parent = nullptr);
  ui::controls::StyledButton* checkButton() const { return _check; }
  ui::controls::TextButton* updateButton() const;
  // The update button's caption: what it offers now.
  QString updateText() const;
  QString currentLine() const;
  QString latestLine() const;
  QString failureText() const;
  const ::quillon::settings::FirmwareTabVersions& versions() const { return _state; }

 private:
  void build();
  void retranslate() override;
  void startLookup();
  void showVersions();
  void check();
  void update();
  ::quillon::settings::FirmwareTabVersions _state;
  ui::PlainLabel* _current = nullptr;
  ui::PlainLabel* _latest = nullptr;
  ui::PlainLabel* _newBadge = nullptr;
  ui::PlainLabel* _failure = nullptr;
  ui::controls::StyledButton* _check = nullptr;
  class OfferButton;
  OfferButton* _update = nullptr;
  model::Subscription<firmware::VersionPair> _versions;
};

class GuideTab : public SettingsTabBase {
  Q_OBJECT

 public:
  GuideTab(const PageEnv& env, int width, QWidget* parent = nullptr);
  ui::controls::StyledButton* link(size_t i) const { return _links.at(i); }
  // The contact badge or title, and its text.
  ui::PlainLabel* contact() const { return _contact; }
  QString contactText() const;

 private:
  void build();
  void retranslate() override { build(); }
  std::array<ui::controls::StyledButton*, 9> _links{};
  ui::PlainLabel* _contact = nullptr;
};

// A change type's icon in the change logs: a fix, a new feature, an improvement or a note.
class ChangeTypeIcon : public QWidget {
 public:
  ChangeTypeIcon(::quillon::settings::ChangeIcon kind, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  ::quillon::settings::ChangeIcon _kind;
};

class ChangeLogTab : public SettingsTabBase {
  Q_OBJECT

 public:
  // The columns in order (one or two).
  ChangeLogTab(const PageEnv& env, int width, std::vector<::quillon::settings::LogColumn> columns,
               QWidget* parent = nullptr);
  // Every line shown, in order (for the screenshots' and tests' eyes).
  QStringList lines() const;

 private:
  void build();
  void retranslate() override { build(); }
  std::vector<::quillon::settings::LogColumn> _columns;
  std::vector<ui::PlainLabel*> _labels;
};

}  // namespace quillon::screens::settings
