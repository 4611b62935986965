// Listeners that the bridge subscribed on behalf of application objects, found again by a
// key (the application object, with the layer and device it was subscribed on).
//
// A callback object travels by value, so the one that an unsubscription brings is never the
// one that was subscribed; the layers remove a listener only by identity. The list therefore
// keeps each listener under its key until the unsubscription takes it out.
//
// The list changes only under its lock, and nothing else happens under it: the layers'
// subscription calls run the new listener (which waits for the application's answer), and a
// listener's last reference releases the application's object, so both run outside the lock.
// A listener is registered before its layer subscribes it and dropped again when that fails,
// so an unsubscription that follows a subscription always finds it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include "bridge_generated/host.h"

namespace quillon::bridge {

// The application object behind a callback object's callable: the same object keeps its
// identity across the tokens that wrap it, so it is what an unsubscription is matched by.
inline QuillonHostObject application_object(const HeldCallable& callable) {
  return host_handle_decode(callable.token());
}

template <class Key, class Listener>
class Subscriptions {
 public:
  void add(Key key, Listener listener) {
    std::lock_guard lock(mutex_);
    entries_.push_back(Entry{std::move(key), std::move(listener)});
  }

  // Takes out the first listener registered under `key`; a null listener when none is.
  Listener take(const Key& key) {
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& e) { return e.key == key; });
    if (it == entries_.end()) return Listener{};
    Listener found = std::move(it->listener);
    entries_.erase(it);
    return found;
  }

  // Takes `listener` out again (its layer refused it); it goes after the lock.
  void drop(const Listener& listener) {
    Listener gone;
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& e) { return e.listener == listener; });
    if (it == entries_.end()) return;
    gone = std::move(it->listener);
    entries_.erase(it);
  }

  // How many registered keys satisfy `pred` (for tests).
  template <class Pred>
  size_t count_if(Pred pred) const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                             [&](const Entry& e) { return pred(e.key); }));
  }

 private:
  struct Entry {
    Key key;
    Listener listener;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace quillon::bridge
