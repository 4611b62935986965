// Future<T>: the result of an asynchronous bridge call, completed later on the UI thread.
//
// Single-threaded by design: a Future is made, completed, awaited and continued on the
// thread that runs the Qt event loop (the bridge client completes it from a posted event).
// Nothing blocks: a caller either
//   - co_awaits it inside a coroutine whose return type is Future<U> (the coroutine resumes
//     on the event loop when the result arrives), or
//   - attaches one continuation with then(), called once with the completed Future.
//
// A Future that completes with an error that nobody reads (no continuation, no co_await, no
// get()) prints that error as one diagnostics line when the last copy goes away.
//
// A coroutine that is dropped where it waits (its frame destroyed before it ended, see
// suspendUntil) ends there: a Future<void> completes as a co_return at that point would; a
// Future<T> has no value to give and is abandoned: it never completes, its continuation is
// released without being called, and a coroutine that awaits it is dropped as well.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "bridge/diagnostics.h"

namespace quillon::client {

template <class T>
class Future;
template <class T>
class Promise;

namespace detail {

template <class T>
struct FutureState {
  std::optional<std::conditional_t<std::is_void_v<T>, char, T>> value;
  std::exception_ptr error;
  bool done = false;
  bool observed = false;
  bool abandoned = false;
  std::function<void()> continuation;
  // Destroys the coroutine that awaits this Future, when it is abandoned.
  std::function<void()> drop;

  FutureState() = default;
  FutureState(const FutureState&) = delete;
  FutureState& operator=(const FutureState&) = delete;

  ~FutureState() {
    if (done && error && !observed) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        printLine(std::string("Unobserved error of an asynchronous call: ") + e.what());
      } catch (...) {
        printLine("Unobserved error of an asynchronous call");
      }
    }
  }

  void finish() {
    done = true;
    drop = nullptr;
    if (continuation) {
      auto next = std::move(continuation);
      continuation = nullptr;
      next();
    }
  }

  void abandon() {
    if (done || abandoned) return;
    abandoned = true;
    auto waiting = std::move(drop);
    drop = nullptr;
    // Released, not called; the state outlives the call (the awaiting frame may hold the last
    // copy of it, and destroying that frame releases it).
    auto released = std::move(continuation);
    continuation = nullptr;
    if (waiting) waiting();
  }
};

}  // namespace detail

// The completing side. Completing twice is a programming error and throws std::logic_error.
namespace detail {
template <class T>
struct PromiseBase;
}

template <class T>
class Promise {
 public:
  Promise() : state_(std::make_shared<detail::FutureState<T>>()) {}

  Future<T> future() const { return Future<T>(state_); }

  template <class U = T>
    requires(!std::is_void_v<U>)
  void setValue(U value) {
    check();
    state_->value.emplace(std::move(value));
    state_->finish();
  }
  template <class U = T>
    requires std::is_void_v<U>
  void setValue() {
    check();
    state_->value.emplace('\0');
    state_->finish();
  }
  void setError(std::exception_ptr error) {
    check();
    state_->error = std::move(error);
    state_->finish();
  }
  bool isCompleted() const { return state_->done; }

 private:
  template <class>
  friend struct detail::PromiseBase;
  void abandon() { state_->abandon(); }
  void check() const {
    if (state_->done) throw std::logic_error("Future completed twice");
  }
  std::shared_ptr<detail::FutureState<T>> state_;
};

namespace detail {

template <class T>
struct PromiseBase {
  Promise<T> promise;
  PromiseBase() = default;
  PromiseBase(const PromiseBase&) = delete;
  PromiseBase& operator=(const PromiseBase&) = delete;
  // A frame destroyed before the coroutine ended (dropped where it waited): see the top.
  ~PromiseBase() {
    if (promise.isCompleted()) return;
    if constexpr (std::is_void_v<T>) {
      promise.setValue();
    } else {
      promise.abandon();
    }
  }
  Future<T> get_return_object() { return promise.future(); }
  std::suspend_never initial_suspend() noexcept { return {}; }
  std::suspend_never final_suspend() noexcept { return {}; }
  void unhandled_exception() { promise.setError(std::current_exception()); }
};

template <class T>
struct CoroutinePromise : PromiseBase<T> {
  void return_value(T value) { this->promise.setValue(std::move(value)); }
};

template <>
struct CoroutinePromise<void> : PromiseBase<void> {
  void return_void() { this->promise.setValue(); }
};

}  // namespace detail

template <class T>
class Future {
 public:
  using value_type = T;
  using promise_type = detail::CoroutinePromise<T>;

  // A Future that is complete already.
  template <class U = T>
    requires(!std::is_void_v<U>)
  static Future ready(U value) {
    Promise<T> p;
    p.setValue(std::move(value));
    return p.future();
  }
  template <class U = T>
    requires std::is_void_v<U>
  static Future ready() {
    Promise<void> p;
    p.setValue();
    return p.future();
  }
  static Future failed(std::exception_ptr error) {
    Promise<T> p;
    p.setError(std::move(error));
    return p.future();
  }

  // A ready Future from a plain value, so that a callback may answer `true` or a Future.
  template <class U>
    requires(!std::is_void_v<T> && std::is_convertible_v<U, T> &&
             !std::is_same_v<std::decay_t<U>, Future>)
  Future(U value)  // NOLINT(google-explicit-constructor)
      : Future(ready(T(std::move(value)))) {}

  bool isReady() const { return state_ && state_->done; }
  // The coroutine behind it was dropped before it ended: it never completes.
  bool isAbandoned() const { return state_ && state_->abandoned; }
  bool hasError() const { return isReady() && state_->error != nullptr; }

  // The value of a completed Future; rethrows its error. Throws std::logic_error when it is
  // not complete yet.
  T get() const {
    if (!isReady()) throw std::logic_error("Future is not complete");
    state_->observed = true;
    if (state_->error) std::rethrow_exception(state_->error);
    if constexpr (!std::is_void_v<T>) return *state_->value;
  }

  // The error of a completed Future, or null.
  std::exception_ptr error() const {
    if (!isReady()) return nullptr;
    state_->observed = true;
    return state_->error;
  }

  // Calls `f(Future)` once, when the Future completes (at once when it is complete); never when
  // it is abandoned. One continuation per Future; attaching a second one throws
  // std::logic_error.
  template <class F>
  void then(F f) const {
    if (state_->continuation) throw std::logic_error("Future already has a continuation");
    state_->observed = true;
    if (state_->abandoned) return;
    if (state_->done) {
      f(*this);
      return;
    }
    // Weak, so that a Future that never completes does not keep itself alive.
    state_->continuation = [f = std::move(f), weak = std::weak_ptr(state_)]() mutable {
      if (auto state = weak.lock()) f(Future(std::move(state)));
    };
  }

  // co_await support.
  bool await_ready() const { return isReady(); }
  void await_suspend(std::coroutine_handle<> h) const {
    suspendUntil(h, [] { return true; });
  }
  T await_resume() const { return get(); }

  // Suspends coroutine `h` on this Future: once it completes, `h` is resumed when `keep()`
  // answers true and dropped (destroyed where it waits) otherwise; it is dropped as well when
  // this Future is abandoned. The awaiters of a context (device/continuation.h) build on it.
  template <class Keep>
  void suspendUntil(std::coroutine_handle<> h, Keep keep) const {
    if (state_->continuation) throw std::logic_error("Future already has a continuation");
    state_->observed = true;
    if (state_->abandoned || (state_->done && !keep())) {
      h.destroy();
      return;
    }
    if (state_->done) {
      h.resume();
      return;
    }
    // The continuation only resumes: it must not keep this state alive through itself.
    state_->continuation = [h, keep = std::move(keep)]() mutable {
      if (keep()) {
        h.resume();
      } else {
        h.destroy();
      }
    };
    state_->drop = [h] { h.destroy(); };
  }

 private:
  friend class Promise<T>;
  explicit Future(std::shared_ptr<detail::FutureState<T>> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::FutureState<T>> state_;
};

}  // namespace quillon::client
