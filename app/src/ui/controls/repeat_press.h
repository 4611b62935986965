// Controls that delete or clear act once for a double or a triple click. A run of presses, each
// within the platform's double-click interval and distance of the press before it, is one
// gesture: its first press acts and the others are the rest of that command, not further ones,
// even when the first click rebuilt the control under the pointer (a list whose next entry moved
// up into its place) or its action has already ended. Two clicks farther apart than the interval
// are two commands. RepeatPressRule decides that for each press. The window's such controls
// forward their presses to one rule of the application's (repeatPresses()), so that a gesture
// that starts on one of them and goes on on another still acts once.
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

  // Whether a control that deletes or clears acts on this press: only when it starts a gesture,
  // that is when the press before it came longer ago than the interval, farther than the
  // distance or on another clock (or there was none); never twice for one press (Qt gives the
  // second press of a double click twice, as a press and as a double click). A refused press carries the gesture on: the
  // third press of a triple click is measured from the second.
  bool takes(const Press& press);

 private:
  std::function<Limits()> _limits;
  // The press given last.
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
