// Continuations owned by a context: the Qt form of "call me later, unless I am gone".
//
// A page, a widget or a logic object hands a callback or a coroutine step to something that
// may answer after the object is destroyed (a keyboard read, a menu, a timer, a thread). As
// QObject::connect(sender, signal, context, functor) drops the call once its context is
// destroyed, these take the object as their context (any QObject) and drop what they hold
// when it is gone:
//
//   model::thenIn(read, this, [this](const client::Future<KeyInfo>& done) { show(done); });
//   const auto info = co_await model::awaitIn(this, read);   // in a coroutine of `this`
//   menu.onChosen = model::bound(this, [this](int row) { choose(row); });
//   model::detach(logic->presetRemap(preset));               // nobody waits: a failure prints
//
// - thenIn calls the continuation once with the completed Future while the context lives;
//   once the context is gone it is never called (a failure of the Future is printed then).
// - awaitIn resumes the awaiting coroutine only while the context lives; otherwise the
//   coroutine is dropped where it waits: its frame is destroyed and no statement after the
//   co_await runs. A Future<void> coroutine then completes as if it had returned there (a
//   caller that awaits it and touches the same object awaits it with awaitIn too); a
//   Future<T> coroutine never completes, and a coroutine that awaits it is dropped in turn.
// - bound wraps a callable: calling the wrapper calls it while the context lives, else does
//   nothing (and answers `whenGone`).
// - detach lets a Future run to its end with nobody waiting; a failure is printed as one line.
//
// Single-threaded: everything here runs on the thread of the Qt event loop, like the Futures.
#pragma once

#include <QObject>
#include <QPointer>

#include <coroutine>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "bridge/diagnostics.h"
#include "bridge/future.h"

namespace quillon::model {

namespace detail {

inline void printFailure(std::string_view what, const std::exception_ptr& error) {
  const std::string_view subject = what.empty() ? std::string_view("An asynchronous call") : what;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    client::Line() << subject << " failed: " << e.what();
  } catch (...) {
    client::Line() << subject << " failed";
  }
}

}  // namespace detail

// Calls `f(future)` once when the Future completes, unless `context` is destroyed first.
template <class T, class F>
void thenIn(const client::Future<T>& future, QObject* context, F f) {
  future.then([guard = QPointer<QObject>(context), f = std::move(f)](const client::Future<T>& done) mutable {
    if (guard) {
      f(done);
    } else if (auto error = done.error()) {
      detail::printFailure({}, error);
    }
  });
}

// Lets `future` run with nobody waiting for it; when it fails, prints "<what> failed: <error>".
template <class T>
void detach(const client::Future<T>& future, std::string_view what = {}) {
  future.then([what = std::string(what)](const client::Future<T>& done) {
    if (auto error = done.error()) detail::printFailure(what, error);
  });
}

// The awaiter of awaitIn.
template <class T>
class ContextAwaiter {
 public:
  ContextAwaiter(QObject* context, client::Future<T> future)
      : context_(context), future_(std::move(future)) {}

  bool await_ready() const { return future_.isReady() && context_; }
  void await_suspend(std::coroutine_handle<> h) const {
    future_.suspendUntil(h, [guard = context_] { return !guard.isNull(); });
  }
  T await_resume() const { return future_.get(); }

 private:
  QPointer<QObject> context_;
  client::Future<T> future_;
};

// co_await awaitIn(context, future): the value of the future, or the awaiting coroutine is
// dropped when `context` is gone by then (see the top of this file).
template <class T>
ContextAwaiter<T> awaitIn(QObject* context, client::Future<T> future) {
  return ContextAwaiter<T>(context, std::move(future));
}

// A callable that calls `f` with its arguments while `context` lives; once the context is gone
// it does nothing and answers `whenGone` (a value-initialised answer in the first form).
template <class F>
auto bound(QObject* context, F f) {
  return [guard = QPointer<QObject>(context), f = std::move(f)](auto&&... args) mutable {
    using Answer = decltype(f(std::forward<decltype(args)>(args)...));
    static_assert(!std::is_reference_v<Answer>, "bound: the callable answers a reference");
    if (!guard) return Answer();
    return f(std::forward<decltype(args)>(args)...);
  };
}
template <class F, class R>
auto bound(QObject* context, F f, R whenGone) {
  return [guard = QPointer<QObject>(context), f = std::move(f), whenGone](auto&&... args) mutable {
    using Answer = decltype(f(std::forward<decltype(args)>(args)...));
    static_assert(!std::is_reference_v<Answer>, "bound: the callable answers a reference");
    if (!guard) return Answer(whenGone);
    return f(std::forward<decltype(args)>(args)...);
  };
}

}  // namespace quillon::model
