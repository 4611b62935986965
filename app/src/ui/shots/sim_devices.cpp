/*
 * Gives the gallery simulated keyboards and puts them back between pictures. The first request for
 * a keyboard binds the simulated library and the device list, then keeps a copy of the keyboards'
 * states. A SimKeyboardsKept object saves the states when it is made and restores them when it is
 * destroyed. The simulator's extra functions are looked up by name in the loaded library, so each
 * helper does nothing while that library is not loaded.
 */
#include "ui/shots/sim_devices.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <exception>

#include "bridge/library.h"
#include "device/device.h"
#include "logic/shell/device_list.h"
#include "logic/shell/welcome.h"

namespace quillon::ui::shots {
namespace {

// RTLD_NOLOAD yields a handle only when the library is already in the process, and null otherwise;
// it does not load it. A handle obtained this way still adds a reference, so each caller pairs it
// with dlclose.
void* simulatedLibrary() {
  const QByteArray dir = qgetenv(client::kCoreLibraryDirVariable);
  const std::string path = dir.toStdString() + "/libquillon_core.so";
  return dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

using PutRecord = bool (*)(size_t, uint8_t, uint8_t, const uint8_t*, size_t);
using EraseRecord = bool (*)(size_t, uint8_t, uint8_t);
using DelayReplies = bool (*)(size_t, int, int, size_t, uint32_t);
using SetFaults = bool (*)(size_t, int, int, size_t, int);

using SaveState = void* (*)(size_t);
using RestoreState = bool (*)(size_t, const void*);
using FreeState = void (*)(void*);

// The states of every simulated keyboard, by number; none without the simulated library.
std::vector<void*> saveStates() {
  std::vector<void*> states;
  void* lib = simulatedLibrary();
  if (lib == nullptr) return states;
  if (auto save = reinterpret_cast<SaveState>(dlsym(lib, "quillon_sim_save_state"))) {
    // The number of keyboards is not asked for: the first number without a state ends the loop, so
    // a state's index in the list is its keyboard's number.
    for (size_t number = 0;; ++number) {
      void* state = save(number);
      if (state == nullptr) break;
      states.push_back(state);
    }
  }
  dlclose(lib);
  return states;
}

void freeStates(std::vector<void*>& states) {
  void* lib = simulatedLibrary();
  if (lib == nullptr) return;
  if (auto release = reinterpret_cast<FreeState>(dlsym(lib, "quillon_sim_free_state"))) {
    for (void* state : states) release(state);
  }
  // The pointers are dead once released; clearing the list keeps them from being restored or
  // released again.
  states.clear();
  dlclose(lib);
}

// The keyboards as they came up, taken when the library was bound.
std::vector<void*>& firstStates() {
  static std::vector<void*> states;
  return states;
}

// Binds the simulated library and the device list once; false when that failed.
bool bound() {
  // A static initializer runs once, so a failure is remembered too: later calls answer false
  // without another attempt.
  static const bool ok = [] {
    // Values already in the environment win over these defaults. The directory is stored back in
    // the variable because simulatedLibrary builds its path from it.
    if (qEnvironmentVariableIsEmpty(client::kCoreLibraryDirVariable)) {
      const QString dir =
          QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib-sim")).absolutePath();
      qputenv(client::kCoreLibraryDirVariable, dir.toLocal8Bit());
    }
    if (qEnvironmentVariableIsEmpty("QUILLON_SIM_KEYBOARDS")) {
      qputenv("QUILLON_SIM_KEYBOARDS", "tkl,60");
    }
    // Room for advanced keys, as tools/run.sh --simulated gives them.
    if (qEnvironmentVariableIsEmpty("QUILLON_SIM_ADVANCED_SLOTS")) {
      qputenv("QUILLON_SIM_ADVANCED_SLOTS", "40");
    }
    // Free macro slots for the macro page.
    if (qEnvironmentVariableIsEmpty("QUILLON_SIM_SCRIPT_SLOTS")) {
      qputenv("QUILLON_SIM_SCRIPT_SLOTS", "8");
    }
    // The macro page records on a desktop of the library's own, where no one types: the
    // gallery never listens to the desktop it runs on.
    qputenv("QUILLON_SIM_IDLE_CAPTURE", "1");
    auto init = client::CoreLib::instance().init();
    if (!waitFor(init)) {
      std::fprintf(stderr, "quillon_shots: the simulated library could not be bound\n");
      return false;
    }
    auto list = shell::DeviceList::instance().init();
    if (!waitFor(list)) return false;
    // Taken before a caller gets a keyboard from simulatedKeyboard, so these are the states from
    // before a shot's changes.
    firstStates() = saveStates();
    return true;
  }();
  return ok;
}

}  // namespace

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  QTimer tick;
  // WaitForMoreEvents blocks until something happens; the 5 ms timer wakes it so that done and the
  // deadline are checked even when no other event arrives.
  tick.start(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

std::optional<client::VeyraDevice> simulatedKeyboard(FrameKind kind) {
  if (!bound()) return std::nullopt;
  const uint16_t pid = kind == FrameKind::sixty ? shell::kSixtyPid : shell::kTavrinPid;
  std::optional<client::VeyraDevice> found;
  waitUntil([&] {
    for (const auto& id : shell::DeviceList::instance().list()) {
      const client::VeyraDevice d(id);
      // A keyboard whose pid cannot be read is passed over in this round and tried again in the
      // next, until 5 seconds are up.
      try {
        if (d.pid() == pid) {
          found = d;
          return true;
        }
      } catch (const std::exception&) {
      }
    }
    return false;
  }, std::chrono::seconds(5));
  return found;
}

// The numbers follow the order of the default list "tkl,60": tkl is 0 and 60 is 1.
size_t simulatedKeyboardNumber(FrameKind kind) { return kind == FrameKind::sixty ? 1 : 0; }

// The list stays empty when the library is not loaded yet, as before the first shot that asks for
// a keyboard.
SimKeyboardsKept::SimKeyboardsKept() : _states(saveStates()) {}

SimKeyboardsKept::~SimKeyboardsKept() {
  void* lib = simulatedLibrary();
  if (lib == nullptr) return;
  // The models' writes go out before the keyboards are put back; the next picture opens its
  // models afresh.
  for (const auto& id : shell::DeviceList::instance().list()) {
    auto m = model::VeyraDevice::open(client::VeyraDevice(id));
    waitUntil([&] { return m->pendingWrites() == 0; });
    model::VeyraDevice::close(id);
  }
  // An empty list means the library was bound during this object's life, so the keyboards return
  // to the states taken at binding.
  const auto& states = _states.empty() ? firstStates() : _states;
  if (auto restore = reinterpret_cast<RestoreState>(dlsym(lib, "quillon_sim_restore_state"))) {
    for (size_t number = 0; number < states.size(); ++number) restore(number, states[number]);
  }
  dlclose(lib);
  // Only this object's own copies are released; those in firstStates stay for later use.
  freeStates(_states);
}

// Has an effect only once the library is loaded, so a shot calls simulatedKeyboard first; the same
// holds for the three functions below.
void putSimRecord(FrameKind kind, uint8_t cmd, uint8_t index, const std::vector<uint8_t>& bytes) {
  void* lib = simulatedLibrary();
  if (lib == nullptr) return;
  if (auto put = reinterpret_cast<PutRecord>(dlsym(lib, "quillon_sim_put_record"))) {
    put(simulatedKeyboardNumber(kind), cmd, index, bytes.data(), bytes.size());
  }
  dlclose(lib);
}

void eraseSimRecord(FrameKind kind, uint8_t cmd, uint8_t index) {
  void* lib = simulatedLibrary();
  if (lib == nullptr) return;
  if (auto erase = reinterpret_cast<EraseRecord>(dlsym(lib, "quillon_sim_erase_record"))) {
    erase(simulatedKeyboardNumber(kind), cmd, index);
  }
  dlclose(lib);
}

void delaySimReplies(FrameKind kind, uint8_t cmd, std::chrono::milliseconds late) {
  void* lib = simulatedLibrary();
  if (lib == nullptr) return;
  if (auto delay = reinterpret_cast<DelayReplies>(dlsym(lib, "quillon_sim_delay_replies"))) {
    // The delay is passed as a plain count of milliseconds: 2 seconds arrive as 2000.
    delay(simulatedKeyboardNumber(kind), cmd, -1, 0, static_cast<uint32_t>(late.count()));
  }
  dlclose(lib);
}

void refuseSimReplies(FrameKind kind, uint8_t cmd, uint8_t status) {
  void* lib = simulatedLibrary();
  if (lib == nullptr) return;
  if (auto refuse = reinterpret_cast<SetFaults>(dlsym(lib, "quillon_sim_set_faults"))) {
    // status widens from uint8_t to int here, so the simulator receives a value from 0 to 255.
    refuse(simulatedKeyboardNumber(kind), cmd, -1, 0, status);
  }
  dlclose(lib);
}

}  // namespace quillon::ui::shots
