// Observable values: StateData<T> holds a value (or none) and calls its listeners whenever it is
// set or notified, also when the value did not change.
//
// One template serves the application's two listen policies:
//   - StateData<T> (ListenPolicy::InvokeNowOption): listen(callback, invokeNow = true) calls
//     the callback at once with a present value only when invokeNow is true;
//   - TklStateData<T> (ListenPolicy::AlwaysInvoke): listen(callback) always calls it at once
//     with a present value.
// Both take the listeners to skip as the `except` argument of set and notify.
//
// Subscriptions are RAII: listen answers a Subscription that cancels its listener when it goes
// (or on cancel()), so a callback never outlives the object that holds its subscription. A
// Subscription may outlive its StateData; cancelling it then does nothing.
//
// A notification walks the listeners as they were when it began: a listener added during the
// walk is first called by the next notification, and one cancelled during the walk is not
// called from then on. A callback that sets the same value starts a nested notification, and
// the listeners after it in the outer walk see the newer value. An exception thrown by a
// callback ends the walk and reaches the caller of set, notify or listen.
//
// Single-threaded: every StateData is used on the thread of the Qt event loop.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillon::model {

enum class ListenPolicy {
  InvokeNowOption,  // listen(callback, invokeNow = true)
  AlwaysInvoke,     // listen(callback): a present value always reaches a new listener at once
};

template <class T, ListenPolicy P = ListenPolicy::InvokeNowOption>
class StateData;

namespace detail {

template <class T>
struct ListenerNode {
  std::function<void(const std::optional<T>&)> callback;
  bool active = true;
};

template <class T>
struct StateCore {
  std::optional<T> value;
  std::vector<std::shared_ptr<ListenerNode<T>>> listeners;

  void remove(const ListenerNode<T>* node) {
    for (auto it = listeners.begin(); it != listeners.end(); ++it) {
      if (it->get() == node) {
        (*it)->active = false;
        listeners.erase(it);
        return;
      }
    }
  }
};

}  // namespace detail

// One listener of one StateData: its identity, for `except` lists and for cancelling. Copies
// name the same listener; listeners compare by identity. An empty StateListener names none.
template <class T>
class StateListener {
 public:
  StateListener() = default;

  // Removes the listener from its StateData; nothing when it was cancelled already or the
  // StateData is gone.
  void cancel() const {
    auto node = node_.lock();
    auto core = core_.lock();
    if (node && core) core->remove(node.get());
  }
  bool isActive() const {
    auto node = node_.lock();
    return node && node->active && !core_.expired();
  }

  friend bool operator==(const StateListener& a, const StateListener& b) {
    return !a.node_.owner_before(b.node_) && !b.node_.owner_before(a.node_);
  }

 private:
  template <class, ListenPolicy>
  friend class StateData;
  StateListener(std::weak_ptr<detail::StateCore<T>> core,
                std::weak_ptr<detail::ListenerNode<T>> node)
      : core_(std::move(core)), node_(std::move(node)) {}
  std::weak_ptr<detail::StateCore<T>> core_;
  std::weak_ptr<detail::ListenerNode<T>> node_;
};

// The owner's hold on one listener: cancels it when destroyed. Move-only.
template <class T>
class [[nodiscard]] Subscription {
 public:
  Subscription() = default;
  explicit Subscription(StateListener<T> listener) : listener_(std::move(listener)) {}
  Subscription(Subscription&& other) noexcept : listener_(std::exchange(other.listener_, {})) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      listener_ = std::exchange(other.listener_, {});
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  const StateListener<T>& listener() const { return listener_; }
  void cancel() {
    listener_.cancel();
    listener_ = {};
  }

 private:
  StateListener<T> listener_;
};

template <class T, ListenPolicy P>
class StateData {
 public:
  using value_type = T;
  using Callback = std::function<void(const std::optional<T>&)>;
  using Listener = StateListener<T>;
  using Except = std::initializer_list<Listener>;

  StateData() = default;
  explicit StateData(T initial) { core_->value.emplace(std::move(initial)); }
  StateData(const StateData&) = delete;
  StateData& operator=(const StateData&) = delete;

  const std::optional<T>& value() const { return core_->value; }
  bool hasValue() const { return core_->value.has_value(); }

  // Stores the value, then notifies every listener but those in `except`.
  void set(std::optional<T> value, Except except = {}) { set(std::move(value), span(except)); }
  void set(std::optional<T> value, const std::vector<Listener>& except) {
    core_->value = std::move(value);
    notify(except);
  }

  // Calls the listeners (see the top of this file) with the value at the moment of each call.
  void notify(Except except = {}) { notify(span(except)); }
  void notify(const std::vector<Listener>& except) {
    // The walk keeps the core alive: a callback may destroy the StateData's owner.
    auto core = core_;
    const auto snapshot = core->listeners;
    for (const auto& node : snapshot) {
      if (!node->active) continue;
      if (skipped(node, except)) continue;
      node->callback(core->value);
    }
  }

  Subscription<T> listen(Callback callback, bool invokeNow = true)
    requires(P == ListenPolicy::InvokeNowOption)
  {
    return add(std::move(callback), invokeNow);
  }
  Subscription<T> listen(Callback callback)
    requires(P == ListenPolicy::AlwaysInvoke)
  {
    return add(std::move(callback), true);
  }

  // Removes the listener (nothing when it belongs to another StateData or was cancelled).
  void cancel(const Listener& listener) {
    auto node = listener.node_.lock();
    if (node && !listener.core_.owner_before(core_) && !core_.owner_before(listener.core_)) {
      core_->remove(node.get());
    }
  }

  size_t listenerCount() const { return core_->listeners.size(); }

 private:
  static std::vector<Listener> span(Except except) { return std::vector<Listener>(except); }

  bool skipped(const std::shared_ptr<detail::ListenerNode<T>>& node,
               const std::vector<Listener>& except) const {
    for (const auto& l : except) {
      if (l.node_.lock() == node) return true;
    }
    return false;
  }

  Subscription<T> add(Callback callback, bool invokeNow) {
    auto node = std::make_shared<detail::ListenerNode<T>>();
    node->callback = std::move(callback);
    if (invokeNow && core_->value.has_value()) node->callback(core_->value);
    core_->listeners.push_back(node);
    return Subscription<T>(Listener(core_, node));
  }

  std::shared_ptr<detail::StateCore<T>> core_ = std::make_shared<detail::StateCore<T>>();
};

// The copy with the TKL frame's listen policy (the theme value, the firmware checker, the
// colour picker, the settings tab).
template <class T>
using TklStateData = StateData<T, ListenPolicy::AlwaysInvoke>;

}  // namespace quillon::model
