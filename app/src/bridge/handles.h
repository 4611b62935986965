// Handles of the library's records and callback objects, as the application holds them.
//
// A handle object owns exactly one library reference of its record while it is live. It is
// released exactly once, through its type's release export, when the last owner lets the
// object go (the destructor; any thread). Passing it by value into a call hands that
// reference to the library and disposes the object: it then holds nothing and every later
// use fails with DisposedHandleError.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bridge/library.h"
#include "quillon/bridge_host.h"

namespace quillon::client {

// One handle type's release record: its retain and release exports and its class name.
class HandleType {
 public:
  // Looks the release export up at once (SymbolLookupError when it is missing); the retain
  // export is looked up at its first use.
  HandleType(std::string library_name, std::string class_name,
             std::shared_ptr<LibraryBinding> binding);

  const std::string& libraryName() const { return library_name_; }
  const std::string& className() const { return class_name_; }
  void retain(uintptr_t id);
  void release(uintptr_t id) const noexcept { release_(id); }

 private:
  std::string library_name_;
  std::string class_name_;
  std::string retain_name_;
  std::shared_ptr<LibraryBinding> binding_;
  LibraryBinding::Slot retain_slot_;
  QuillonHandleRefFunction release_;
};

// The bridge's opaque handle: the base of every record and callback-object handle class.
class OpaqueHandle {
 public:
  OpaqueHandle(uintptr_t id, int32_t size_figure, std::shared_ptr<HandleType> type)
      : id_(id), size_figure_(size_figure), type_(std::move(type)) {}
  OpaqueHandle(const OpaqueHandle&) = delete;
  OpaqueHandle& operator=(const OpaqueHandle&) = delete;
  virtual ~OpaqueHandle();

  bool isDisposed() const { return !live_; }
  // The library's id of the record; meaningless once disposed.
  uintptr_t id() const { return id_; }
  // The size figure that came with the handle: the bytes of the library's object.
  int32_t sizeFigure() const { return size_figure_; }
  const std::string& className() const { return type_->className(); }

  // For the argument encoder. Pass by reference: adds one library reference and answers the
  // id (DisposedHandleError when disposed); undo with releaseRetained.
  uintptr_t retainForCall();
  void releaseRetained(uintptr_t id) { type_->release(id); }
  // Pass by value: disposes the object and answers the id that it held (DisposedHandleError
  // when disposed already); undo with reattach.
  uintptr_t detachForCall();
  void reattach(uintptr_t id);

 private:
  uintptr_t id_;
  int32_t size_figure_;
  bool live_ = true;
  std::shared_ptr<HandleType> type_;
};

// The table of the handle types that the application uses: each type's release record,
// made at the type's first handle and kept.
class CoreLibWire {
 public:
  struct TypeName {
    const char* library_name;  // "KeyInfo", the export suffix
    const char* class_name;    // "KeyInfoImpl"
  };
  CoreLibWire(std::shared_ptr<LibraryBinding> binding, const TypeName* types, size_t count);
  static std::unique_ptr<CoreLibWire> fromExternalLibrary(std::shared_ptr<LibraryBinding> binding);

  std::shared_ptr<HandleType> type(size_t index);
  size_t typeCount() const { return count_; }

 private:
  std::shared_ptr<LibraryBinding> binding_;
  const TypeName* types_;
  size_t count_;
  std::mutex mutex_;
  std::unique_ptr<std::shared_ptr<HandleType>[]> made_;
};

}  // namespace quillon::client
