#include "bridge/core_lib.h"

#include <QCoreApplication>

#include <atomic>
#include <mutex>

#include "bridge/diagnostics.h"
#include "bridge/errors.h"
#include "bridge/ports.h"

namespace quillon::client {

namespace {

// Runs the library's shutdown callback once, when the Qt application goes (or, without one,
// when the process ends). Made once per process.
class ShutdownWatcher {
 public:
  static bool exists() {
    std::lock_guard lock(mutex());
    return callback() != nullptr;
  }
  static void attach(QuillonShutdownCallback cb) {
    {
      std::lock_guard lock(mutex());
      if (callback() != nullptr) return;
      callback() = cb;
    }
    static ShutdownWatcher at_exit;  // the process-wide static that keeps it
    if (QCoreApplication::instance() != nullptr) qAddPostRoutine(&ShutdownWatcher::run);
  }
  ~ShutdownWatcher() { run(); }

 private:
  static void run() {
    QuillonShutdownCallback cb = nullptr;
    {
      std::lock_guard lock(mutex());
      if (ran()) return;
      ran() = true;
      cb = callback();
    }
    // The event loop is going: ports take nothing more, and the library stops posting.
    PortRegistry::global().shutDown();
    if (cb != nullptr) cb(nullptr);
  }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static QuillonShutdownCallback& callback() {
    static QuillonShutdownCallback cb = nullptr;
    return cb;
  }
  static bool& ran() {
    static bool r = false;
    return r;
  }
};

std::string explainLookupFailure(const std::exception& e, const std::string& debug_text) {
  return std::string(e.what()) +
         "\nThis usually means that the library was not loaded correctly. The library was "
         "opened " +
         debug_text + ".";
}

}  // namespace

CoreLib& CoreLib::instance() {
  static CoreLib* lib = new CoreLib;  // never destroyed: handles may outlive static destructors
  return *lib;
}

CoreLibApi& CoreLib::api() { return apiImpl(); }

CoreLibApiImpl& CoreLib::apiImpl() {
  if (!api_) throw StateError(kNotInitialisedMessage);
  return *api_;
}

void CoreLib::bind(Options& options) {
  if (api_) throw StateError("The bridge must not be initialised twice.");
  if (QCoreApplication::instance() == nullptr) {
    throw StateError("The bridge needs a QCoreApplication: create it before CoreLib::init()");
  }
  // 1. Find and open the library.
  OpenedLibrary opened = options.open ? options.open() : openCoreLibrary();
  // 3. The binding, with one empty slot per export.
  auto binding = std::make_shared<LibraryBinding>(std::move(opened.source), opened.debug_text);
  // 5. The API object over the same binding.
  auto api = std::make_shared<CoreLibApiImpl>(binding, CoreLibWire::fromExternalLibrary(binding));

  // 4. The content hash.
  int32_t library_hash = 0;
  try {
    library_hash = api->contentHash();
  } catch (const SymbolLookupError& e) {
    throw ArgumentError(explainLookupFailure(e, opened.debug_text));
  }
  const int32_t app_hash = options.expected_content_hash.value_or(kContentHash);
  if (library_hash != app_hash) {
    throw StateError(
        "Bridge content hash mismatch: the application has " + std::to_string(app_hash) +
        " and the library has " + std::to_string(library_hash) +
        ". The two halves of the bridge are out of sync, for example because one of them was "
        "rebuilt without the other. (The check is only a sanity check: the code may differ "
        "even when the hashes are equal.)");
  }

  // 6. Messaging and shutdown.
  try {
    api->storePostFunction(&PortRegistry::postFunction);
  } catch (const SymbolLookupError& e) {
    throw ArgumentError(explainLookupFailure(e, opened.debug_text));
  }
  const intptr_t host_api_status = api->initHostApi(&callableHostApi());
  api->setHostApiInstalled(host_api_status == 0);
  if (host_api_status != 0) {
    printLine("The library refused the host API table (status " +
              std::to_string(host_api_status) + "); callables stay registered for good");
  }
  if (!ShutdownWatcher::exists()) ShutdownWatcher::attach(api->createShutdownCallback());

  // 7. Initialised from here on, also when an initialiser fails.
  debug_text_ = opened.debug_text;
  api_ = std::move(api);
}

std::optional<std::shared_ptr<ByteArray>> waitForLedStatus(const DeviceId& device, uint8_t start,
                                                           ReplyWaiter& waiter) {
  return CoreLib::instance().apiImpl().callWaiting<wt::Opt<wt::Own<handle_tags::ByteArray>>, wt::NoError>(
      fn::device_veyra_device_get_led_status, [&](ArgumentEncoder& e) {
        Codec<wt::Device>::encode(e, device);
        Codec<wt::Opt<wt::U8>>::encode(e, std::optional<uint8_t>(start));
      },
      waiter);
}

Future<void> CoreLib::init(Options options) {
  bind(options);
  // 8. The initialisers, one after the other; the binding state is read before each.
  co_await api().coreApiHidHidApiInitApp();
  co_await api().coreApiInputRecorderInitApp();
  co_await api().coreApiLogInitApp();
  co_await api().coreApiVeyraDeviceDeviceInitApp();
}

}  // namespace quillon::client
