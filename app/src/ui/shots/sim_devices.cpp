#include "ui/shots/sim_devices.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <exception>

#include "bridge/library.h"
#include "logic/shell/device_list.h"
#include "logic/shell/welcome.h"

namespace quillon::ui::shots {
namespace {

// Binds the simulated library and the device list once; false when that failed.
bool bound() {
  static const bool ok = [] {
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
    auto init = client::CoreLib::instance().init();
    if (!waitFor(init)) {
      std::fprintf(stderr, "quillon_shots: the simulated library could not be bound\n");
      return false;
    }
    auto list = shell::DeviceList::instance().init();
    return waitFor(list);
  }();
  return ok;
}

}  // namespace

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  QTimer tick;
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

namespace {

void* simulatedLibrary() {
  const QByteArray dir = qgetenv(client::kCoreLibraryDirVariable);
  const std::string path = dir.toStdString() + "/libquillon_core.so";
  return dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

using GetRecord = bool (*)(size_t, uint8_t, uint8_t, uint8_t*, size_t, size_t*);
using PutRecord = bool (*)(size_t, uint8_t, uint8_t, const uint8_t*, size_t);
using EraseRecord = bool (*)(size_t, uint8_t, uint8_t);

}  // namespace

size_t simulatedKeyboardNumber(FrameKind kind) { return kind == FrameKind::sixty ? 1 : 0; }

SimRecordsKept::SimRecordsKept(FrameKind kind, const std::vector<std::pair<uint8_t, uint8_t>>& records)
    : _keyboard(simulatedKeyboardNumber(kind)), _lib(simulatedLibrary()) {
  if (_lib == nullptr) return;
  auto get = reinterpret_cast<GetRecord>(dlsym(_lib, "quillon_sim_get_record"));
  if (get == nullptr) return;
  for (const auto& [cmd, index] : records) {
    std::vector<uint8_t> bytes(256);
    size_t length = 0;
    if (get(_keyboard, cmd, index, bytes.data(), bytes.size(), &length) && length <= bytes.size()) {
      bytes.resize(length);
      _records.push_back({cmd, index, std::move(bytes)});
    }
  }
}

SimRecordsKept::~SimRecordsKept() {
  if (_lib == nullptr) return;
  if (auto put = reinterpret_cast<PutRecord>(dlsym(_lib, "quillon_sim_put_record"))) {
    for (const auto& r : _records) put(_keyboard, r.cmd, r.index, r.bytes.data(), r.bytes.size());
  }
  dlclose(_lib);
}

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

}  // namespace quillon::ui::shots
