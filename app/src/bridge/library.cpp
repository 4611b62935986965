/*
 * Locates the core library, loads it and resolves its exports by name. The openCoreLibrary without
 * arguments gathers the environment variable and the executable's folder, coreLibraryCandidates
 * turns them into paths, and the other overload opens the first that exists. A LibraryBinding
 * wraps such a source and calls lookup only while a slot is empty.
 */
#include "bridge/library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "bridge/diagnostics.h"
#include "bridge/errors.h"

namespace quillon::client {

std::unique_ptr<DynamicLibrary> DynamicLibrary::open(const std::string& path_or_name) {
  // Clears any older error, so that the text read after a failure belongs to this dlopen.
  dlerror();
  void* handle = dlopen(path_or_name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    throw LibraryLoadError("Failed to load dynamic library '" + path_or_name +
                           "': " + (why ? why : "unknown error"));
  }
  return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle));
}

void* DynamicLibrary::find(const std::string& name, std::string& error) {
  dlerror();
  void* address = dlsym(handle_, name.c_str());
  if (address == nullptr) {
    const char* why = dlerror();
    error = why ? why : "undefined symbol";
  }
  return address;
}

std::vector<std::filesystem::path> coreLibraryCandidates(
    const std::filesystem::path& executable_dir, const std::optional<std::string>& override_dir) {
  if (override_dir && !override_dir->empty()) {
    std::filesystem::path dir(*override_dir);
    if (dir.is_absolute()) return {dir / kCoreLibraryFileName};
    printLine(std::string("Ignoring ") + kCoreLibraryDirVariable + "=" + *override_dir +
              ": not an absolute directory");
  }
  if (executable_dir.empty() || !executable_dir.is_absolute()) return {};
  // For /opt/app/bin this gives /opt/app/bin/libquillon_core.so, then
  // /opt/app/lib/libquillon_core.so; the ".." is removed from the text without asking the file
  // system.
  return {executable_dir / kCoreLibraryFileName,
          (executable_dir / ".." / "lib" / kCoreLibraryFileName).lexically_normal()};
}

std::filesystem::path executableDirectory() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without an override, an empty path yields no candidates and leaves only the plain name.
  if (ec) return {};
  return exe.parent_path();
}

OpenedLibrary openCoreLibrary(const std::vector<std::filesystem::path>& candidates) {
  std::string tried;
  for (const auto& candidate : candidates) {
    std::error_code ec;
    // An error while checking counts as absent. A candidate that exists but fails to load throws
    // out of the loop, and nothing further is tried.
    if (std::filesystem::is_regular_file(candidate, ec)) {
      auto lib = DynamicLibrary::open(candidate.string());
      return {std::move(lib), "by open(" + candidate.string() + ")" + tried};
    }
    tried += "(after trying " + candidate.string() + " but it does not exist)";
  }
  auto lib = DynamicLibrary::open(kCoreLibraryFileName);
  return {std::move(lib), std::string("by open(") + kCoreLibraryFileName + ")" + tried};
}

OpenedLibrary openCoreLibrary() {
  std::optional<std::string> override_dir;
  if (const char* v = std::getenv(kCoreLibraryDirVariable)) override_dir = v;
  return openCoreLibrary(coreLibraryCandidates(executableDirectory(), override_dir));
}

void* LibraryBinding::lookup(Slot& slot, const char* name) {
  std::lock_guard lock(mutex_);
  void* address = slot.address.load(std::memory_order_acquire);
  // Another thread may have filled the slot between the unlocked load in get() and this lock.
  if (address != nullptr) return address;
  std::string error;
  address = source_->find(name, error);
  if (address == nullptr) {
    // The slot stays null, so the next use searches again.
    throw SymbolLookupError(std::string("Failed to lookup symbol '") + name + "': " + error);
  }
  slot.address.store(address, std::memory_order_release);
  return address;
}

}  // namespace quillon::client
