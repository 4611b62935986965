// Controls that delete or clear act once for a double click. The second press of a double
// click (within the platform's double-click interval and distance of the first) is the rest of
// the first command, not a second one, even when the first click rebuilt the control under the
// pointer (a list whose next entry moved up into its place) or its action has already ended:
// RepeatPressRule decides that for each press. The window's such controls forward their
// presses to one rule of the application's (repeatPresses()), so that a double click that
// starts on one of them and ends on another still acts once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

class QAbstractButton;
class QMouseEvent;
class QObject;

namespace quillon::ui::controls {

// A press as the rule sees it: its time in ms on one of the clocks, its place on the screen.
struct Press {
  enum class Clock : uint8_t { event, toolkit };
  int64_t time = 0;
  Clock clock = Clock::event;
  int x = 0, y = 0;
  friend bool operator==(const Press&, const Press&) = default;
};

class RepeatPressRule {
 public:
  struct Limits {
    int64_t intervalMs;  // a second press sooner than this after the first ...
    int distance;        // ... and no farther from it on either axis makes a double click
  };
  explicit RepeatPressRule(std::function<Limits()> limits);

  // Whether a control that deletes or clears acts on this press: not when it is the second
  // press of a double click whose first press acted, and never twice for one press (Qt gives
  // the second press of a double click twice, as a press and as a double click). A press that
  // acts becomes the first of a possible double click; the press after a refused second one
  // starts anew, as the platform counts clicks.
  bool takes(const Press& press);

 private:
  std::function<Limits()> _limits;
  std::optional<Press> _acted;
  std::optional<Press> _last;
};

// The application's rule, with the platform's double-click interval and distance.
RepeatPressRule& repeatPresses();

// A mouse press or double click as a Press: the event's own time when it has one, else the
// toolkit's clock at its delivery; its place on the screen.
Press pressOf(const QMouseEvent& event);

// Connects a push button's click to an action that deletes or clears, through the
// application's rule: the click of a refused press does nothing. A click without a press
// (none of the pointer's) acts.
void connectOncePerDoubleClick(QAbstractButton* button, QObject* context, std::function<void()> action);

}  // namespace quillon::ui::controls
