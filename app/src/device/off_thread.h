// Work that the event loop must not wait for (parsing a large document or file) runs on a
// thread of Qt's global pool; its result or error completes a Future on the event loop.
//
//   auto parsed = model::offThread([bytes] { return parse(bytes); });
//   auto value = co_await parsed;
//
// The callable runs on another thread: it must own everything it touches (capture by value).
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "bridge/future.h"

namespace quillon::model {

template <class F>
auto offThread(F work) -> client::Future<std::invoke_result_t<F&>> {
  using T = std::invoke_result_t<F&>;
  client::Promise<T> promise;
  auto result = promise.future();
  QPointer<QCoreApplication> app = QCoreApplication::instance();
  QThreadPool::globalInstance()->start([work = std::move(work), promise, app]() mutable {
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, char, T>> value;
    try {
      if constexpr (std::is_void_v<T>) {
        work();
        value.emplace();
      } else {
        value.emplace(work());
      }
    } catch (...) {
      error = std::current_exception();
    }
    if (!app) return;
    QMetaObject::invokeMethod(
        app.data(),
        [promise = std::move(promise), value = std::move(value), error]() mutable {
          if (error) {
            promise.setError(error);
          } else if constexpr (std::is_void_v<T>) {
            promise.setValue();
          } else {
            promise.setValue(std::move(*value));
          }
        },
        Qt::QueuedConnection);
  });
  return result;
}

}  // namespace quillon::model
