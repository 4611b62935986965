/*
 * Ties the lifetime of a handle object to one reference counted by the library. HandleType turns a
 * type's name into its retain and release exports, OpaqueHandle calls these and tracks in live_
 * whether it still owes a release, and CoreLibWire makes the HandleType objects on demand and
 * shares them between handles.
 */
#include "bridge/handles.h"

#include "bridge/errors.h"

namespace quillon::client {

HandleType::HandleType(std::string library_name, std::string class_name,
                       std::shared_ptr<LibraryBinding> binding)
    : library_name_(std::move(library_name)),
      class_name_(std::move(class_name)),
      retain_name_("bridge_handle_retain_" + library_name_),
      binding_(std::move(binding)) {
  // The slot may be local because the address is copied into release_. A failed lookup throws
  // here, so release() can be noexcept and run from a destructor.
  LibraryBinding::Slot release_slot;
  const std::string release_name = "bridge_handle_release_" + library_name_;
  release_ = binding_->get<QuillonHandleRefFunction>(release_slot, release_name.c_str());
}

void HandleType::retain(uintptr_t id) {
  binding_->get<QuillonHandleRefFunction>(retain_slot_, retain_name_.c_str())(id);
}

OpaqueHandle::~OpaqueHandle() {
  if (live_) type_->release(id_);
}

uintptr_t OpaqueHandle::retainForCall() {
  if (!live_) throw DisposedHandleError(className());
  type_->retain(id_);
  return id_;
}

uintptr_t OpaqueHandle::detachForCall() {
  if (!live_) throw DisposedHandleError(className());
  live_ = false;
  return id_;
}

void OpaqueHandle::reattach(uintptr_t id) {
  id_ = id;
  live_ = true;
}

CoreLibWire::CoreLibWire(std::shared_ptr<LibraryBinding> binding, const TypeName* types,
                         size_t count)
    : binding_(std::move(binding)),
      types_(types),
      count_(count),
      made_(std::make_unique<std::shared_ptr<HandleType>[]>(count)) {}

std::shared_ptr<HandleType> CoreLibWire::type(size_t index) {
  if (index >= count_) throw std::out_of_range("handle type index");
  // Two threads that ask for the same index at once must get the same record.
  std::lock_guard lock(mutex_);
  auto& slot = made_[index];
  if (!slot) {
    slot = std::make_shared<HandleType>(types_[index].library_name, types_[index].class_name,
                                        binding_);
  }
  return slot;
}

}  // namespace quillon::client
