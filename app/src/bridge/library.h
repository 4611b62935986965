// Finding, opening and binding the device library quillon_core.
//
// The library file is looked for, in this order:
//   1. when QUILLON_CORE_LIBRARY_DIR holds an absolute directory: that directory only;
//   2. otherwise next to the executable, then in the development and install folder
//      relative to the executable (../lib: the build tree's build/lib beside build/app,
//      and the install's lib beside bin);
// the first candidate that exists is opened by its full path. When none exists, the plain
// file name is opened, which leaves the search to the system's dynamic loader (the
// executable's run path, LD_LIBRARY_PATH, the loader cache). The current working directory
// is never consulted.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillon::client {

inline constexpr const char* kCoreLibraryStem = "quillon_core";
inline constexpr const char* kCoreLibraryFileName = "libquillon_core.so";
inline constexpr const char* kCoreLibraryDirVariable = "QUILLON_CORE_LIBRARY_DIR";

// Where exports come from: a loaded library, or a test double.
class SymbolSource {
 public:
  virtual ~SymbolSource() = default;
  // The address of export `name`, or null with a reason in `error`.
  virtual void* find(const std::string& name, std::string& error) = 0;
};

// A library opened with dlopen. Never closed: the process keeps it until it ends.
class DynamicLibrary : public SymbolSource {
 public:
  // Opens `path_or_name` (a path with a slash, or a plain name for the loader's search);
  // LibraryLoadError with the loader's message when it cannot.
  static std::unique_ptr<DynamicLibrary> open(const std::string& path_or_name);
  void* find(const std::string& name, std::string& error) override;

 private:
  explicit DynamicLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

// The files to try before the plain name, in order (see the top of this file).
// `override_dir` is the value of QUILLON_CORE_LIBRARY_DIR when set; a relative value is
// ignored.
std::vector<std::filesystem::path> coreLibraryCandidates(
    const std::filesystem::path& executable_dir, const std::optional<std::string>& override_dir);

// The directory of the running executable (/proc/self/exe).
std::filesystem::path executableDirectory();

struct OpenedLibrary {
  std::unique_ptr<SymbolSource> source;
  // How it was opened: "by open(PATH)", followed, for each candidate that did not exist, by
  // "(after trying PATH but it does not exist)".
  std::string debug_text;
};

// Opens the first existing candidate, else the plain name.
OpenedLibrary openCoreLibrary(const std::vector<std::filesystem::path>& candidates);
// The search of the top of this file, for this process.
OpenedLibrary openCoreLibrary();

// A library with one lazily filled slot per export: each export is looked up by name at its
// first use and kept. Lookups may happen on any thread.
class LibraryBinding {
 public:
  LibraryBinding(std::unique_ptr<SymbolSource> source, std::string debug_text)
      : source_(std::move(source)), debug_text_(std::move(debug_text)) {}

  const std::string& debugText() const { return debug_text_; }

  // One export's slot.
  struct Slot {
    std::atomic<void*> address{nullptr};
  };

  // The export `name` through `slot`; SymbolLookupError ("Failed to lookup symbol ...")
  // when it is missing.
  template <class Fn>
  Fn get(Slot& slot, const char* name) {
    void* address = slot.address.load(std::memory_order_acquire);
    if (address == nullptr) address = lookup(slot, name);
    return reinterpret_cast<Fn>(address);
  }

 private:
  void* lookup(Slot& slot, const char* name);
  std::mutex mutex_;
  std::unique_ptr<SymbolSource> source_;
  std::string debug_text_;
};

}  // namespace quillon::client
