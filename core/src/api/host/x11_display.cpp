#include "api/host/x11_display.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace quillon {

struct X11Display::State {
  Display* display = nullptr;
  std::string name;
  std::atomic<bool> lost{false};
  std::atomic<int> error{0};
};

namespace {

// Our open connections, for the process-wide X error handler.
struct Registry {
  std::mutex mutex;
  std::unordered_map<Display*, X11Display::State*>* displays = nullptr;
  XErrorHandler previous = nullptr;
  XIOErrorHandler previous_io = nullptr;
};

Registry& registry() {
  // Never destroyed: connections may be closed by threads that outlive main.
  static auto* r =
      new Registry{{}, new std::unordered_map<Display*, X11Display::State*>, nullptr, nullptr};
  return *r;
}

int on_x_error(Display* display, XErrorEvent* error) {
  Registry& r = registry();
  XErrorHandler previous = nullptr;
  {
    std::lock_guard lock(r.mutex);
    const auto it = r.displays->find(display);
    if (it != r.displays->end()) {
      it->second->error.store(error->error_code);
      return 0;
    }
    previous = r.previous;
  }
  return previous != nullptr ? previous(display, error) : 0;
}

// A broken connection: ours are marked as lost and Xlib is let go on (to the connection's
// exit handler, below); the process's other connections keep what they had (by default, the
// process ends).
int on_io_error(Display* display) {
  Registry& r = registry();
  XIOErrorHandler previous = nullptr;
  {
    std::lock_guard lock(r.mutex);
    const auto it = r.displays->find(display);
    if (it != r.displays->end()) {
      it->second->lost.store(true);
      return 0;
    }
    previous = r.previous_io;
  }
  return previous != nullptr ? previous(display) : 0;
}

void on_io_error_exit(Display* /*display*/, void* user_data) {
  // Returning (instead of the default exit) leaves the connection marked as broken.
  static_cast<X11Display::State*>(user_data)->lost.store(true);
}

void install_error_handler() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    Registry& r = registry();
    XErrorHandler previous = XSetErrorHandler(on_x_error);
    XIOErrorHandler previous_io = XSetIOErrorHandler(on_io_error);
    std::lock_guard lock(r.mutex);
    r.previous = previous;
    r.previous_io = previous_io;
  });
}

}  // namespace

Result<X11Display> X11Display::open(const std::optional<std::string>& name) {
  auto state = std::make_unique<State>();
  if (name) {
    state->name = *name;
  } else {
    const char* env = std::getenv("DISPLAY");
    if (env == nullptr || *env == '\0') {
      return Err{std::string("no X display: DISPLAY is not set")};
    }
    state->name = env;
  }
  install_error_handler();
  state->display = XOpenDisplay(state->name.c_str());
  if (state->display == nullptr) {
    return Err{"cannot open the X display \"" + state->name + "\""};
  }
  XSetIOErrorExitHandler(state->display, on_io_error_exit, state.get());
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    (*r.displays)[state->display] = state.get();
  }
  return X11Display(std::move(state));
}

X11Display::X11Display(std::unique_ptr<State> state) : state_(std::move(state)) {}

X11Display::X11Display(X11Display&& other) noexcept = default;

X11Display& X11Display::operator=(X11Display&& other) noexcept {
  if (this != &other) {
    close();
    state_ = std::move(other.state_);
  }
  return *this;
}

X11Display::~X11Display() { close(); }

void X11Display::close() {
  if (!state_ || state_->display == nullptr) return;
  XCloseDisplay(state_->display);
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // The address may already belong to a connection opened meanwhile by another thread.
  const auto it = r.displays->find(state_->display);
  if (it != r.displays->end() && it->second == state_.get()) r.displays->erase(it);
  state_->display = nullptr;
}

_XDisplay* X11Display::get() const { return state_->display; }

const std::string& X11Display::name() const { return state_->name; }

bool X11Display::lost() const { return state_->lost.load(); }

int X11Display::take_error() { return state_->error.exchange(0); }

}  // namespace quillon
