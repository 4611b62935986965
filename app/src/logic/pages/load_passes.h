// One load at a time for a page: a request waits for the pass before it, clears the reload
// flag, shows the loading overlay and runs its body; the body stops at its next check when the
// page went away or a newer request came. The overlay closes when the pass ends on every path:
// done, stopped, an error (caught here at the task's boundary and printed; the page keeps what
// it had) or the page's disposal.
#pragma once

#include <functional>
#include <memory>

#include "bridge/future.h"
#include "device/device.h"

namespace quillon::pages {

class LoadPasses : public std::enable_shared_from_this<LoadPasses> {
 public:
  using Body = std::function<client::Future<void>()>;
  // Shows the overlay of a pass; answers what closes it (called once).
  using ShowOverlay = std::function<std::function<void()>()>;

  static std::shared_ptr<LoadPasses> create() { return std::shared_ptr<LoadPasses>(new LoadPasses); }

  // A reload request: sets the reload flag, then runs one pass of body once the running pass
  // (if any) has ended. Never fails.
  client::Future<void> request(Body body);
  // The stop check of a running pass.
  bool shouldStop() const { return !_mounted || _reloadRequested; }
  bool running() const { return static_cast<bool>(_current); }
  // The page is gone: the running pass ends at its next check; its overlay closes now.
  void dispose();

  ShowOverlay showOverlay;
  // Passes started and ended so far (for tests and diagnostics).
  int started = 0;
  int finished = 0;

 private:
  struct Pass {
    model::SharedLoad done;
    std::function<void()> close;
    bool ended = false;
  };
  LoadPasses() = default;
  static void end(const std::shared_ptr<Pass>& pass);

  std::shared_ptr<Pass> _current;
  bool _reloadRequested = false;
  bool _mounted = true;
};

}  // namespace quillon::pages
