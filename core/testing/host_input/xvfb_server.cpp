/*
 * Starts a private Xvfb process for a test and drives it through Xlib as an ordinary client with
 * XTest input. XvfbServer::start forks on a thread that outlasts its caller, reads the display
 * number back through a pipe and returns an object that owns the process. XClient::connect opens
 * that display and enters it in a process-wide set, which the I/O error handler consults so that
 * losing the server does not end the test program. Input calls mostly wait until the server has
 * processed them, while pointer sweeps are handed over and paced by the server. Motion has to be
 * selected with watch_pointer_motion before motions_until can collect it.
 */
#include "testing/host_input/xvfb_server.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>

extern char** environ;

namespace quillon::testing {
namespace {

Display* as_display(void* d) { return static_cast<Display*>(d); }

// A test may end the server under its clients: they carry on instead of ending the process.
std::mutex& clients_mutex() {
  // Allocated and not freed, so the mutex still exists when a client is closed late, while static
  // objects are being destroyed.
  static auto* m = new std::mutex;
  return *m;
}
std::set<Display*>& clients() {
  static auto* c = new std::set<Display*>;
  return *c;
}
bool is_client(Display* display) {
  std::lock_guard lock(clients_mutex());
  return clients().count(display) != 0;
}
XIOErrorHandler previous_io_handler = nullptr;
// Xlib calls this when a connection breaks, and afterwards the display's exit handler. For a
// display in the set both simply return, so the failed Xlib call returns to its caller. A display
// opened by other code still gets the handler that was installed before.
int on_io_error(Display* display) {
  if (is_client(display)) return 0;
  return previous_io_handler != nullptr ? previous_io_handler(display) : 0;
}
// Stands in for Xlib's default exit handler, which would call exit.
void ignore_lost_server(Display* /*display*/, void* /*data*/) {}

// Polls every 5 ms and reaps the child when it has ended. ECHILD counts as ended too: there is no
// such child left to wait for. False means that the limit passed first.
bool wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void stop_process(pid_t pid) {
  // kill treats 0 and -1 as whole groups of processes, so such a value must not reach it. kill_now
  // leaves -1 behind, which makes the destructor's later call do nothing.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (!wait_for_exit(pid, std::chrono::seconds(3))) {
    kill(pid, SIGKILL);
    wait_for_exit(pid, std::chrono::seconds(3));
  }
}

// The Xvfb program on the PATH.
std::optional<std::string> xvfb_program() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest(path);
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    // With no colon left, the count is npos and the rest of the string is taken.
    // "/usr/bin::/opt/x" gives "/usr/bin", an empty entry that is skipped, and "/opt/x".
    const std::string dir(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (dir.empty()) continue;
    if (access((dir + "/Xvfb").c_str(), X_OK) == 0) return dir + "/Xvfb";
  }
  return std::nullopt;
}

// Runs `fork_child` on a thread that lives as long as the process. A server is started from
// there with a parent-death signal, which the kernel sends when the forking thread ends: so
// the server ends with the test program, however it ends (a crash, a kill, an exit that
// skips destructors), and never with the thread that asked for it.
pid_t fork_on_lasting_thread(std::function<pid_t()> fork_child) {
  // A single slot for handing over work: the caller fills `job`, the thread answers in `done`, and
  // `mutex` guards both. The two sides wait on the same condition variable, hence notify_all.
  struct Spawner {
    std::mutex mutex;
    std::condition_variable wake;
    std::function<pid_t()> job;
    std::optional<pid_t> done;
  };
  // Built on the first call and not freed, because the detached thread goes on using it until the
  // process ends.
  static auto* spawner = [] {
    auto* s = new Spawner;
    std::thread([s] {
      std::unique_lock lock(s->mutex);
      for (;;) {
        s->wake.wait(lock, [&] { return static_cast<bool>(s->job); });
        // Runs with the mutex held, while the caller sleeps in its own wait. The job may therefore
        // refer to the caller's local variables.
        s->done = s->job();
        // Without this the wait above would find the same job again and fork a second time.
        s->job = nullptr;
        s->wake.notify_all();
      }
    }).detach();
    return s;
  }();
  static std::mutex one_at_a_time;
  // Held for the whole exchange, so that a second caller can neither overwrite the job nor pick up
  // this caller's result.
  std::lock_guard turn(one_at_a_time);
  std::unique_lock lock(spawner->mutex);
  // A result left from the previous call would satisfy the wait below at once.
  spawner->done.reset();
  spawner->job = std::move(fork_child);
  spawner->wake.notify_all();
  spawner->wake.wait(lock, [&] { return spawner->done.has_value(); });
  return *spawner->done;
}

}  // namespace

bool xvfb_available() { return xvfb_program().has_value(); }

std::string x_server_mark() {
  char exe[4096];
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  return n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string("unknown");
}

Result<std::unique_ptr<XvfbServer>> XvfbServer::start(int width, int height,
                                                      std::vector<std::string> extra_args) {
  int fds[2];
  // Close-on-exec keeps the write end out of programs started elsewhere in the process. A stray
  // copy there would hold the pipe open after Xvfb has gone.
  if (pipe2(fds, O_CLOEXEC) != 0) return Err{std::string("pipe failed")};
  const int read_end = fds[0];
  const int write_end = fds[1];

  const auto program = xvfb_program();
  if (!program) {
    close(read_end);
    close(write_end);
    return Err{std::string("cannot start Xvfb: not on the PATH")};
  }
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::vector<std::string> args = {"Xvfb",    "-displayfd", "3",  "-screen", "0",
                                   screen,    "-nolisten",  "tcp", "-noreset"};
  for (std::string& a : extra_args) args.push_back(std::move(a));
  // The pointers lead into the strings of `args`, which must not grow or change from here until
  // the exec.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The server's environment names the program that started it, so a check after the tests
  // can tell a test's server that was left running.
  std::string mark = std::string(kXServerMarkVariable) + "=" + x_server_mark();
  // Built before the fork, as are the arguments: allocating memory in the child of a threaded
  // process could block on a lock that another thread held.
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  envp.push_back(mark.data());
  envp.push_back(nullptr);
  const pid_t parent = getpid();
  int spawn_error = 0;
  // Between fork and exec only calls that are safe in the child of a threaded process.
  const pid_t pid = fork_on_lasting_thread([&]() -> pid_t {
    const pid_t child = fork();
    if (child < 0) spawn_error = errno;
    if (child != 0) return child;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The death signal covers a parent that ends after the prctl call. A parent that ended between
    // fork and prctl shows here as a changed parent process.
    if (getppid() != parent) _exit(127);  // the program ended already
    // dup2 of a descriptor onto itself does nothing and would leave close-on-exec set, so in this
    // case the flag is cleared instead. If 3 is the read end, as with a pipe of 3 and 4, dup2
    // replaces it in the child alone.
    if (write_end == 3) {
      fcntl(3, F_SETFD, 0);
    } else {
      dup2(write_end, 3);  // the copy keeps no close-on-exec
    }
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execve(program->c_str(), argv.data(), envp.data());
    _exit(127);
  });
  // With the parent's copy closed, the read below reports end of file as soon as Xvfb exits,
  // instead of waiting out the deadline.
  close(write_end);
  if (pid < 0) {
    close(read_end);
    return Err{std::string("cannot start Xvfb: ") + std::strerror(spawn_error)};
  }

  // Xvfb writes its display number and a newline once it accepts connections.
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The number may arrive in pieces, so reading goes on until the newline. "99\n" puts `end` at 2
  // and gives the display name ":99"; a newline with no digits before it counts as a failure.
  while (number.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{read_end, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[32];
    const ssize_t n = read(read_end, buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<size_t>(n));
  }
  close(read_end);
  const size_t end = number.find('\n');
  if (end == std::string::npos || end == 0) {
    stop_process(pid);
    return Err{std::string("Xvfb did not come up")};
  }
  return std::unique_ptr<XvfbServer>(new XvfbServer(pid, ":" + number.substr(0, end)));
}

XvfbServer::~XvfbServer() { stop_process(pid_); }

void XvfbServer::kill_now() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  // Reaps the process, so that its number is free for reuse; from then on pid_ must not be
  // signalled again.
  wait_for_exit(pid_, std::chrono::seconds(3));
  pid_ = -1;
  // A killed server leaves its lock file and socket behind.
  const std::string number = display_name_.substr(1);
  // For display ":99" these are /tmp/.X99-lock and /tmp/.X11-unix/X99.
  unlink(("/tmp/.X" + number + "-lock").c_str());
  unlink(("/tmp/.X11-unix/X" + number).c_str());
}

Result<std::unique_ptr<XClient>> XClient::connect(const std::string& display_name) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return Err{"cannot open " + display_name};
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  if (XTestQueryExtension(display, &event_base, &error_base, &major, &minor) == 0) {
    XCloseDisplay(display);
    return Err{display_name + " has no XTest"};
  }
  XSetIOErrorExitHandler(display, ignore_lost_server, nullptr);
  static std::once_flag once;
  // Installed once per process. A second installation would store on_io_error as its own
  // predecessor, and an error on a foreign display would then recurse without end.
  std::call_once(once, [] { previous_io_handler = XSetIOErrorHandler(on_io_error); });
  {
    std::lock_guard lock(clients_mutex());
    clients().insert(display);
  }
  return std::unique_ptr<XClient>(new XClient(display));
}

XClient::~XClient() {
  // Closing still talks to the server and can fail when it is gone. The display therefore stays in
  // the set until this is done; afterwards the pointer serves just as a key.
  XCloseDisplay(as_display(display_));
  std::lock_guard lock(clients_mutex());
  clients().erase(as_display(display_));
}

unsigned XClient::key_code_of(const std::string& keysym_name) {
  const KeySym keysym = XStringToKeysym(keysym_name.c_str());
  // An unknown name and a symbol without a key both come out as 0.
  if (keysym == NoSymbol) return 0;
  return XKeysymToKeycode(as_display(display_), keysym);
}

void XClient::key(unsigned x_key_code, bool down) {
  XTestFakeKeyEvent(as_display(display_), x_key_code, down ? True : False, CurrentTime);
  // Waits until the server has processed the event. False keeps the events already queued for this
  // client.
  XSync(as_display(display_), False);
}

void XClient::button(unsigned x_button, bool down) {
  XTestFakeButtonEvent(as_display(display_), x_button, down ? True : False, CurrentTime);
  XSync(as_display(display_), False);
}

void XClient::move_pointer(int x, int y) {
  // Screen -1 means the screen that the pointer is on.
  XTestFakeMotionEvent(as_display(display_), -1, x, y, CurrentTime);
  XSync(as_display(display_), False);
}

void XClient::request_close(unsigned long window) {
  Display* display = as_display(display_);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
}

void XClient::sweep_pointer(const std::vector<std::pair<int, int>>& points,
                            std::chrono::milliseconds gap) {
  for (const auto& [x, y] : points) {
    // The delay applies to the first point as well: three points with a gap of 10 ms take about 30
    // ms.
    XTestFakeMotionEvent(as_display(display_), -1, x, y, static_cast<unsigned long>(gap.count()));
  }
  // Flushes without waiting, since XSync would block until the server had worked through the
  // sweep.
  XFlush(as_display(display_));
}

bool XClient::watch_pointer_motion() {
  Display* d = as_display(display_);
  XSelectInput(d, DefaultRootWindow(d), PointerMotionMask);
  // Once this returns the selection is in force, so motion caused afterwards by another client is
  // reported.
  XSync(d, False);
  return true;
}

std::vector<XClient::Motion> XClient::motions_until(int x, int y,
                                                    std::chrono::milliseconds limit) {
  Display* d = as_display(display_);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::vector<Motion> seen;
  for (;;) {
    while (XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      if (event.type != MotionNotify) continue;
      seen.push_back({event.xmotion.x_root, event.xmotion.y_root,
                      static_cast<uint32_t>(event.xmotion.time)});
      // Later events stay in Xlib's queue for the next call.
      if (event.xmotion.x_root == x && event.xmotion.y_root == y) return seen;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The motions gathered so far are dropped, and they are no longer in the queue either.
    if (left.count() <= 0) return {};
    // Sleeps until the connection has data, but 50 ms at most before queue and deadline are looked
    // at again.
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(std::min<int64_t>(left.count(), 50)));
  }
}

bool XClient::set_auto_repeat(std::chrono::milliseconds delay,
                              std::chrono::milliseconds interval) {
  Display* d = as_display(display_);
  XAutoRepeatOn(d);
  const Bool ok = XkbSetAutoRepeatRate(d, XkbUseCoreKbd, static_cast<unsigned>(delay.count()),
                                       static_cast<unsigned>(interval.count()));
  XSync(d, False);
  return ok != 0;
}

bool XClient::renew_key_mapping(unsigned x_key_code) {
  Display* d = as_display(display_);
  int per_code = 0;
  const auto code = static_cast<KeyCode>(x_key_code);
  KeySym* syms = XGetKeyboardMapping(d, code, 1, &per_code);
  if (syms == nullptr) return false;
  // Writes back the symbols just read, with the same number per key code, so the key keeps its
  // meaning and the server still announces a change.
  XChangeKeyboardMapping(d, code, per_code, syms, 1);
  XFree(syms);
  XSync(d, False);
  return true;
}

bool XClient::set_monitors(const std::vector<DisplayRect>& monitors) {
  Display* d = as_display(display_);
  const Window root = DefaultRootWindow(d);
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(d, root);
  if (resources == nullptr || resources->noutput < 1) return false;
  const RROutput output = resources->outputs[0];
  XRRFreeScreenResources(resources);
  int index = 0;
  for (const DisplayRect& rect : monitors) {
    const bool first = index == 0;
    // The first monitor has room for the one output; the others are made without any.
    XRRMonitorInfo* monitor = XRRAllocateMonitor(d, first ? 1 : 0);
    if (monitor == nullptr) return false;
    const std::string name = "test-monitor-" + std::to_string(index++);
    monitor->name = XInternAtom(d, name.c_str(), False);
    monitor->x = rect.x;
    monitor->y = rect.y;
    monitor->width = rect.width;
    monitor->height = rect.height;
    // The physical size in millimetres at four pixels each: 1920 pixels become 480 mm, about 102
    // dpi.
    monitor->mwidth = rect.width / 4;
    monitor->mheight = rect.height / 4;
    if (first) monitor->outputs[0] = output;
    XRRSetMonitor(d, root, monitor);
    XFree(monitor);
  }
  XSync(d, False);
  return true;
}

}  // namespace quillon::testing
