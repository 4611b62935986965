// The lighting page of both frames: the effect groups with the effect colour,
// the speed, brightness and on/off controls, one colour picker for every colour
// target, the profile and indicator colours, and (by the frame's options) the
// light bar's panel with its tutorial. One page; the frames differ in the
// look's values and the frame's options.
#pragma once

#include <QScrollArea>
#include <QWidget>
#include <memory>

#include "logic/lighting/page_logic.h"
#include "screens/keyboard/keyboard_view.h"
#include "screens/lighting/lighting_widgets.h"
#include "screens/page.h"
#include "screens/page_binding.h"
#include "ui/theme/look.h"
#include "ui/widgets/plain_label.h"

namespace quillon::screens::lighting {

class LightingPage : public QWidget {
  Q_OBJECT
 public:
  LightingPage(const PageEnv& env, QWidget* parent = nullptr);
  ~LightingPage() override;

  // For the gallery and the tests.
  LightingPageLogic& logic() { return *_logic; }
  EffectPanel* effect() const { return _effect; }
  ControlsPanel* controls() const { return _controls; }
  PickerPanel* picker() const { return _picker; }
  ColoursPanel* colours() const { return _colours; }
  // The backlight's bar of the grouped arrangement (none in the other).
  BacklightBar* backlightBar() const { return _backlightBar; }
  AmbientPanel* ambient() const { return _ambient; }
  AmbientIndicator* bar() const { return _bar; }
  KeyboardView* keyboard() const { return _keyboard; }
  QScrollArea* scroll() const { return _scroll; }
  QString failureText() const;
  // The failure line (shown while there is a failure to tell).
  ui::PlainLabel* failureLine() const { return _failure; }
  // The card under the picker that carries its column down to the row's end (grouped
  // arrangement only).
  QWidget* pickerColumn() const { return _pickerColumn; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The panels, in the page's content.
  void makePanels();
  void refresh();
  void relayout();
  // The look's grouped arrangement: the effect's block, the picker and the light bar's column
  // in one row, centred under the live light bar.
  void relayoutGrouped(const ui::Look::Lighting::Grouped& grouped);
  // The drawn keyboard, made once the key records are there (60%).
  void ensureKeyboard();
  // The failure line in the band over the page's first row: from the row's left edge to
  // `right`, between `top` and `bottom` (content coordinates).
  void setFailureBand(int left, int right, int top, int bottom);
  void placeFailure();

  PageEnv _env;
  std::shared_ptr<LightingPageLogic> _logic;
  QScrollArea* _scroll;
  QWidget* _content;
  EffectPanel* _effect = nullptr;
  ControlsPanel* _controls = nullptr;
  PickerPanel* _picker = nullptr;
  ColoursPanel* _colours = nullptr;
  BacklightBar* _backlightBar = nullptr;
  AmbientPanel* _ambient = nullptr;
  AmbientIndicator* _bar = nullptr;
  KeyboardView* _keyboard = nullptr;
  LightPanel* _pickerColumn = nullptr;
  ui::PlainLabel* _failure;
  QRect _failureBand;
  bool _refreshPending = false;
  PageBinding _binding;
};

}  // namespace quillon::screens::lighting
