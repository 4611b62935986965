// Opaque handles: the library's objects as the application holds them.
//
// A value that crosses the bridge as a handle lives in a shared object: the value behind a
// read-write lock, with an order number drawn from one process-wide counter (the order in
// which a call that borrows several objects locks them). Each handle type has one table:
// handle id -> (count, the table's reference to the shared object). The count is the number
// of references held outside the table: by the application's handle objects and by calls
// that decode or run with the handle. Calls hold the object itself through a shared_ptr, so
// an object outlives its entry while a running call still uses it.
//
// Ids run from 1 to kLastHandleId and then start again at 1; an id still in use is skipped.
// Tables are created at first use and never destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "api/log.h"
#include "api/result.h"

namespace quillon::bridge {

// The name of each handle type (generated from the table's type lines).
template <class T>
struct HandleTraits;

inline constexpr uint64_t kLastHandleId = 0x7FFFFFD0;

// The next order number: 0, 1, 2, ... across all types.
uint64_t next_order_number() noexcept;

class SharedObjectBase {
 public:
  SharedObjectBase() : order_(next_order_number()) {}
  SharedObjectBase(const SharedObjectBase&) = delete;
  SharedObjectBase& operator=(const SharedObjectBase&) = delete;

  uint64_t order() const { return order_; }
  std::shared_mutex& lock() const { return lock_; }

 private:
  const uint64_t order_;
  mutable std::shared_mutex lock_;
};

template <class T>
class SharedObject final : public SharedObjectBase {
 public:
  explicit SharedObject(T v) : value(std::move(v)) {}
  T value;
};

// The size figure that a result carries after a handle id.
template <class T>
constexpr int32_t size_figure() {
  return static_cast<int32_t>(sizeof(SharedObject<T>));
}

template <class T>
class HandleTable {
 public:
  using Object = SharedObject<T>;

  // A new entry with count 1; answers its id.
  uint64_t insert(std::shared_ptr<Object> object) {
    std::unique_lock lock(mutex_);
    const size_t in_use = entries_.size();
    for (size_t tries = 0;; ++tries) {
      if (tries > in_use) throw Panic("no free " + std::string(name()) + " handle id");
      const uint64_t id = next_id_;
      next_id_ = id < kLastHandleId ? id + 1 : 1;
      if (entries_.find(id) == entries_.end()) {
        entries_.emplace(id, Entry{1, std::move(object)});
        return id;
      }
    }
  }

  // The object of `id` (a new reference for the caller), or null.
  std::shared_ptr<Object> lookup(uint64_t id) const {
    std::shared_lock lock(mutex_);
    const auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : it->second.object;
  }

  enum class Change { done, unknown, at_limit };

  Change retain(uint64_t id) {
    std::unique_lock lock(mutex_);
    const auto it = entries_.find(id);
    if (it == entries_.end()) return Change::unknown;
    if (it->second.count == std::numeric_limits<int32_t>::max()) return Change::at_limit;
    ++it->second.count;
    return Change::done;
  }

  // Drops one count; the entry goes at zero. The table's reference to the object is let go
  // after the table lock.
  Change release(uint64_t id) {
    std::shared_ptr<Object> removed;
    std::unique_lock lock(mutex_);
    const auto it = entries_.find(id);
    if (it == entries_.end()) return Change::unknown;
    if (--it->second.count <= 0) {
      removed = std::move(it->second.object);
      entries_.erase(it);
    }
    lock.unlock();
    return Change::done;
  }

  // Takes the value out of handle `id` for a call that takes it by value: only when the
  // entry's count is 1 and nothing else in the library holds the object. Otherwise the
  // call's reference is dropped and the call fails.
  T take(uint64_t id) { return std::move(take_all({id}).front()); }

  // Takes the values out of the handles of a by-value list, all or none: every entry is
  // checked first (in the table, count 1, nothing else in the library holds the object, the
  // id not repeated), and only when all pass are they taken out, in list order. When one
  // fails, no value is taken, the reference that each known id brought with it is dropped
  // (as for a single handle taken by value), and the call fails.
  std::vector<T> take_all(const std::vector<uint64_t>& ids) {
    std::vector<std::shared_ptr<Object>> taken;
    std::optional<Panic> failure;
    {
      std::unique_lock lock(mutex_);
      for (size_t i = 0; i < ids.size() && !failure; ++i) {
        const auto it = entries_.find(ids[i]);
        if (it == entries_.end()) {
          failure = unknown_id(ids[i]);
          break;
        }
        bool repeated = false;
        for (size_t j = 0; j < i && !repeated; ++j) repeated = ids[j] == ids[i];
        // The table's reference alone: nobody else holds the object.
        if (repeated || it->second.count != 1 || it->second.object.use_count() != 1) {
          failure = cannot_take();
        }
      }
      if (!failure) {
        taken.reserve(ids.size());
        for (const uint64_t id : ids) {
          const auto it = entries_.find(id);
          taken.push_back(std::move(it->second.object));
          entries_.erase(it);
        }
      }
    }
    if (failure) {
      for (const uint64_t id : ids) release(id);
      throw *failure;
    }
    std::vector<T> values;
    values.reserve(taken.size());
    for (auto& object : taken) values.push_back(std::move(object->value));
    return values;
  }

  // -- for tests and diagnostics --
  // The entry's count, or absent.
  std::optional<int32_t> count(uint64_t id) const {
    std::shared_lock lock(mutex_);
    const auto it = entries_.find(id);
    if (it == entries_.end()) return std::nullopt;
    return it->second.count;
  }
  size_t size() const {
    std::shared_lock lock(mutex_);
    return entries_.size();
  }
  std::vector<uint64_t> ids() const {
    std::shared_lock lock(mutex_);
    std::vector<uint64_t> out;
    for (const auto& [id, entry] : entries_) out.push_back(id);
    return out;
  }
  uint64_t next_id() const {
    std::shared_lock lock(mutex_);
    return next_id_;
  }
  void set_next_id(uint64_t id) {
    std::unique_lock lock(mutex_);
    next_id_ = id;
  }

  static Panic cannot_take() {
    return Panic("Cannot take the " + std::string(name()) +
                 " out of its handle: more than one reference to it exists");
  }

  Panic unknown_id(uint64_t id) const {
    return Panic("no " + std::string(name()) + " handle with id " + std::to_string(id));
  }

  static constexpr std::string_view name() { return HandleTraits<T>::kName; }

 private:
  struct Entry {
    int32_t count;
    std::shared_ptr<Object> object;
  };
  mutable std::shared_mutex mutex_;
  std::unordered_map<uint64_t, Entry> entries_;
  uint64_t next_id_ = 1;
};

template <class T>
HandleTable<T>& handle_table() {
  static auto* table = new HandleTable<T>();  // never destroyed: calls may arrive at exit
  return *table;
}

// A value becomes a new handle with count 1.
template <class T>
uint64_t new_handle(T value) {
  return handle_table<T>().insert(std::make_shared<SharedObject<T>>(std::move(value)));
}

// A handle argument that the call borrows: holds the object and one counted reference,
// which it drops when the call ends.
template <class T, bool Exclusive>
class Borrowed {
 public:
  static constexpr bool kExclusive = Exclusive;
  using Value = T;

  // Looks `id` up; fails the call when it is not in the table.
  static Borrowed take_reference(uint64_t id) {
    auto object = handle_table<T>().lookup(id);
    if (!object) throw handle_table<T>().unknown_id(id);
    return Borrowed(id, std::move(object));
  }

  Borrowed(Borrowed&& other) noexcept
      : id_(other.id_), object_(std::move(other.object_)) {}
  Borrowed& operator=(Borrowed&&) = delete;
  ~Borrowed() { drop(); }

  uint64_t id() const { return id_; }
  const SharedObjectBase& object() const { return *object_; }
  // The shared object itself, for a body that keeps its own reference to it beyond the call
  // (a registered listener).
  std::shared_ptr<SharedObject<T>> shared() const { return object_; }

  // The value, for a call that holds the lock (the borrow plan took it).
  const T& value() const { return object_->value; }
  T& value() requires Exclusive { return object_->value; }

  // For bodies that lock themselves (rows marked @borrow): a copy taken under the shared
  // lock, or a function run under the lock.
  T copy() const {
    std::shared_lock lock(object_->lock());
    return object_->value;
  }
  template <class F>
  decltype(auto) read(F&& f) const {
    std::shared_lock lock(object_->lock());
    return std::forward<F>(f)(std::as_const(object_->value));
  }
  template <class F>
  decltype(auto) write(F&& f) requires Exclusive {
    std::unique_lock lock(object_->lock());
    return std::forward<F>(f)(object_->value);
  }

 private:
  Borrowed(uint64_t id, std::shared_ptr<SharedObject<T>> object)
      : id_(id), object_(std::move(object)) {}
  void drop() noexcept {
    if (!object_) return;
    object_.reset();
    handle_table<T>().release(id_);
  }

  uint64_t id_;
  std::shared_ptr<SharedObject<T>> object_;
};

// The retain and release exports. An id that is not in the table is ignored with a line.
template <class T>
void retain_handle(uintptr_t id) noexcept {
  try {
    const auto change = handle_table<T>().retain(id);
    if (change == HandleTable<T>::Change::unknown) {
      print_line("bridge_handle_retain_" + std::string(HandleTraits<T>::kName) + ": no handle " +
                 std::to_string(id) + ", ignored");
    } else if (change == HandleTable<T>::Change::at_limit) {
      print_line("bridge_handle_retain_" + std::string(HandleTraits<T>::kName) + ": handle " +
                 std::to_string(id) + " is at its largest count, ignored");
    }
  } catch (...) {
    // Nothing may unwind into the caller.
  }
}

template <class T>
void release_handle(uintptr_t id) noexcept {
  try {
    if (handle_table<T>().release(id) == HandleTable<T>::Change::unknown) {
      print_line("bridge_handle_release_" + std::string(HandleTraits<T>::kName) + ": no handle " +
                 std::to_string(id) + ", ignored");
    }
  } catch (...) {
  }
}

}  // namespace quillon::bridge
