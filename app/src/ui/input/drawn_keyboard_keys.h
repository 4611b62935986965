// The keys that drawn keyboards take for themselves while one is on screen: Space, Left Shift
// and Left Alt are swallowed (a drawn keyboard's own shortcuts must not also reach buttons,
// lists or pages), Left Ctrl is swallowed and tracked (it widens a box selection). None of
// them is taken while a text field has the focus, so typing a blank, a capital or an Alt
// combination into a field always works. Key repeats pass.
#pragma once

#include <QObject>

#include <cstdint>

class QWidget;

namespace quillon::ui {

enum class DrawnKeyboardKey { none, space, leftShift, leftAlt, leftCtrl };

// Which of the keys an event is: by its Qt key, the side by its native scan code (the left
// key when the platform gives no code it knows; a right key is none).
DrawnKeyboardKey drawnKeyboardKeyOf(int qtKey, uint32_t nativeScanCode);

// Whether a widget takes typed text (line and text edits, spin boxes, editable combo boxes).
bool isTextField(const QWidget* widget);

// The rule, without a window. The Ctrl flag is one for the whole application.
class DrawnKeyboardKeys {
 public:
  // A key down (or up) of key; answers whether the event is taken.
  static bool handle(DrawnKeyboardKey key, bool down, bool autoRepeat, bool textFieldFocused);
  static bool ctrlHeld();
  static void resetCtrl();
};

// Applies the rule to every key event of the application while it exists: a drawn keyboard
// view owns one (made with it, gone with it).
class DrawnKeyboardKeyFilter : public QObject {
 public:
  explicit DrawnKeyboardKeyFilter(QObject* owner);
  ~DrawnKeyboardKeyFilter() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace quillon::ui
