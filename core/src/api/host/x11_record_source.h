// Global keyboard and mouse capture over the X11 RECORD extension: the device events of the
// X server (key and button presses and releases, pointer moves) as listener events.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "api/input_recorder.h"

namespace quillon {

// A listener on the X display `display_name`, or on the one that DISPLAY names when absent.
// The display is opened when listening starts; listening fails when there is no display or
// it offers no RECORD extension.
std::unique_ptr<InputSource> make_x11_record_source(std::optional<std::string> display_name);

// The X server's millisecond clock (32 bits, wrapping after 49.7 days) on the wall clock.
// A server on this machine counts the system's monotonic clock in milliseconds (`local_ms`, that
// clock's milliseconds at `now`, cut to 32 bits): its time then stands for the wall-clock time
// at which the monotonic clock read it, however late the event is read, so that a time the
// window system gave the application for the same event (the same server time) is put on the
// wall clock alike. Another server's clock (more than kLocalReach away from ours): the first
// server time seen stands for the wall-clock time it was seen at, every later one for that plus
// the time the server counted since. Either way the times between events are the server's, and
// a time never goes back.
class XServerClock {
 public:
  static constexpr int64_t kLocalReach = 10'000;  // ms

  std::chrono::system_clock::time_point at(uint32_t server_ms,
                                           std::chrono::system_clock::time_point now,
                                           std::optional<std::chrono::nanoseconds> local = std::nullopt);

 private:
  std::optional<std::chrono::system_clock::time_point> anchor_;
  uint32_t last_ = 0;
  int64_t elapsed_ms_ = 0;  // since the anchor; never goes back
  std::optional<std::chrono::system_clock::time_point> latest_;
};

// The server's time of a recorded key, button or motion event (its own time field); nothing
// for data that is too short.
std::optional<uint32_t> x_event_server_time(std::span<const uint8_t> data, bool swapped);

// One recorded device event, the 32 bytes of an X event (`swapped`: in the byte order
// opposite to ours), as a listener event received at `time`. Nothing for what the recorder
// does not report: other event kinds, the release of a wheel button, data that is too short.
// Wheel buttons 4 to 7 are turns up, down, left and right by one notch; buttons 8 and up are
// the extra buttons 1 and up.
std::optional<HostInputEvent> host_event_from_x_event(std::span<const uint8_t> data,
                                                      bool swapped,
                                                      std::chrono::system_clock::time_point time);

}  // namespace quillon
