/*
 * Decides for the application's key events whether a drawn keyboard takes them. The filter's
 * eventFilter names the key with drawnKeyboardKeyOf, asks isTextField about the focused widget and
 * returns what handle answers, where true stops the event. The Left Ctrl flag is shared by all
 * filters and outlives them, until a release or resetCtrl clears it.
 */
#include "ui/input/drawn_keyboard_keys.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "ui/controls/tester_rules.h"

namespace quillon::ui {

namespace {
bool gCtrlHeld = false;

// USB usages of the right-hand modifiers.
constexpr uint32_t kRightCtrl = 0x700E4, kRightShift = 0x700E5, kRightAlt = 0x700E6;

// Whether a modifier's scan code is not its right-hand key (an unknown code counts as left).
bool isLeft(uint32_t nativeScanCode, uint32_t right) {
  const auto usage = controls::usageOfNativeScanCode(nativeScanCode);
  return !usage || *usage != right;
}
}  // namespace

// Qt gives both sides of a modifier the same key value, so the scan code must tell them apart:
// Key_Shift with usage 0x700E5 is none, with any other or no usage leftShift.
DrawnKeyboardKey drawnKeyboardKeyOf(int qtKey, uint32_t nativeScanCode) {
  switch (qtKey) {
    case Qt::Key_Space:
      return DrawnKeyboardKey::space;
    case Qt::Key_Shift:
      return isLeft(nativeScanCode, kRightShift) ? DrawnKeyboardKey::leftShift
                                                             : DrawnKeyboardKey::none;
    case Qt::Key_Alt:
      return isLeft(nativeScanCode, kRightAlt) ? DrawnKeyboardKey::leftAlt : DrawnKeyboardKey::none;
    case Qt::Key_Control:
      return isLeft(nativeScanCode, kRightCtrl) ? DrawnKeyboardKey::leftCtrl
                                                           : DrawnKeyboardKey::none;
    default:
      return DrawnKeyboardKey::none;
  }
}

bool isTextField(const QWidget* w) {
  if (!w) return false;
  if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
      qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) {
    return true;
  }
  // A combo box is settled here, so a fixed one is no text field whatever its focus proxy is.
  if (const auto* combo = qobject_cast<const QComboBox*>(w)) return combo->isEditable();
  // A read-only text view does not take text, but the focus proxy of a composite may.
  return w->focusProxy() && w->focusProxy() != w && isTextField(w->focusProxy());
}

bool DrawnKeyboardKeys::handle(DrawnKeyboardKey key, bool down, bool autoRepeat,
                               bool textFieldFocused) {
  // Repeats return before the flag is touched; only the first press and the release change it.
  if (key == DrawnKeyboardKey::none || autoRepeat) return false;
  // The flag follows the physical key whoever has the focus.
  if (key == DrawnKeyboardKey::leftCtrl) gCtrlHeld = down;
  // Left Ctrl pressed in a text field therefore sets the flag and still reaches the field.
  return !textFieldFocused;
}

bool DrawnKeyboardKeys::ctrlHeld() { return gCtrlHeld; }
void DrawnKeyboardKeys::resetCtrl() { gCtrlHeld = false; }

DrawnKeyboardKeyFilter::DrawnKeyboardKeyFilter(QObject* owner) : QObject(owner) {
  // A filter on the application sees an event before its receiver does, which is what lets it
  // swallow keys for any widget. Without an application object nothing is installed.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

DrawnKeyboardKeyFilter::~DrawnKeyboardKeyFilter() {
  // The application object may already be gone when a late owner deletes the filter.
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool DrawnKeyboardKeyFilter::eventFilter(QObject*, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  const DrawnKeyboardKey which = drawnKeyboardKeyOf(key->key(), key->nativeScanCode());
  if (which == DrawnKeyboardKey::none) return false;
  // The focus is read anew for each event, so a press and its release are judged separately.
  return DrawnKeyboardKeys::handle(which, event->type() == QEvent::KeyPress, key->isAutoRepeat(),
                                   isTextField(QApplication::focusWidget()));
}

}  // namespace quillon::ui
