// A private virtual X server for the tests that need a display, and an X client that drives
// it: XTest input (keys, buttons, pointer), the key auto-repeat, and XRandR monitors.
// Tests never touch the display that DISPLAY names.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/result.h"
#include "api/screens.h"

namespace quillon::testing {

// True when an Xvfb program is on the PATH.
bool xvfb_available();

// Every server started here carries QUILLON_TEST_X_SERVER=<the starting program's path> in its
// environment (tools/check_x_servers.sh looks for it), and ends when that program ends,
// whichever way it ends.
inline constexpr const char* kXServerMarkVariable = "QUILLON_TEST_X_SERVER";
std::string x_server_mark();

class XvfbServer {
 public:
  // Starts Xvfb on a free display number with one screen of that size; fails when it does
  // not come up within a few seconds. The server ends with the program at the latest.
  // `extra_args` go to Xvfb after the others ("-extension", "RECORD" turns RECORD off).
  static Result<std::unique_ptr<XvfbServer>> start(int width, int height,
                                                   std::vector<std::string> extra_args = {});
  // Stops the server (SIGTERM, then SIGKILL) and waits for it.
  ~XvfbServer();

  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N"
  const std::string& display_name() const { return display_name_; }
  // Ends the server at once, as a crash would.
  void kill_now();

 private:
  XvfbServer(pid_t pid, std::string display_name) : pid_(pid), display_name_(std::move(display_name)) {}

  pid_t pid_;
  std::string display_name_;
};

class XClient {
 public:
  static Result<std::unique_ptr<XClient>> connect(const std::string& display_name);
  ~XClient();

  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  // The key code of a key symbol by its name ("a", "Return", "KP_Enter"); 0 when the
  // server's keymap has no key for it.
  unsigned key_code_of(const std::string& keysym_name);
  // XTest input; each call is sent to the server at once.
  void key(unsigned x_key_code, bool down);
  void button(unsigned x_button, bool down);
  void move_pointer(int x, int y);
  // A pointer sweep through `points`, sent at once: the server holds each move back `gap`
  // after the one before it (XTest's own delay), so the server paces the sweep whatever the
  // test's thread does meanwhile.
  void sweep_pointer(const std::vector<std::pair<int, int>>& points,
                     std::chrono::milliseconds gap);
  // The server's key auto-repeat: first repeat after `delay`, then every `interval`.
  bool set_auto_repeat(std::chrono::milliseconds delay, std::chrono::milliseconds interval);
  // Sets the keymap's entry for `x_key_code` anew (to what it holds), so that the server
  // tells every client that the keyboard mapping changed, as a layout switch does.
  bool renew_key_mapping(unsigned x_key_code);
  // Replaces the screen's monitors with these (the first one takes over the screen's output).
  bool set_monitors(const std::vector<DisplayRect>& monitors);

  // The close request a desktop sends a top-level window (its close button, its shortcut): a
  // WM_DELETE_WINDOW client message of the WM_PROTOCOLS kind, sent to `window` at once.
  void request_close(unsigned long window);

  // Pointer motion as the server reports it to a client that selects it on the root window
  // (no other window may take it): the position and the server's time of the event.
  struct Motion {
    int x = 0;
    int y = 0;
    uint32_t server_ms = 0;
  };
  // Asks for the root window's pointer motion on this client's connection.
  bool watch_pointer_motion();
  // The motions reported since the last call, up to and with the first one at (x, y); empty
  // when none reaches it within `limit`.
  std::vector<Motion> motions_until(int x, int y, std::chrono::milliseconds limit);

 private:
  explicit XClient(void* display) : display_(display) {}
  void* display_;  // Display*
};

}  // namespace quillon::testing
