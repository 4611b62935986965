// bindState: the Qt form of a view that rebuilds from one observable value.
//
//   bindState(part.data, widget, [widget](const auto& value) { widget->showPart(value); });
//
// builds at once with the current value, then listens: every notification asks for one more
// build on the next turn of the event loop (notifications that come before it coalesce into
// that one build, which reads the value current then). The binding belongs to `context`: when
// the context object is destroyed, the listener is cancelled and a build still queued is
// dropped, so the callback never runs for a destroyed object.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "device/state_data.h"

namespace quillon::model {

namespace detail {

// Owned by the context (a child object): holds the subscription while the context lives.
template <class T>
class StateBindingObject final : public QObject {
 public:
  explicit StateBindingObject(QObject* context) : QObject(context) {}
  Subscription<T> subscription;
  bool subscribing = true;
  bool queued = false;
};

}  // namespace detail

// The listener that a binding registered, for `except` lists of the controls that raise a
// change themselves.
template <class T, ListenPolicy P, class Build>
StateListener<T> bindState(StateData<T, P>& data, QObject* context, Build build) {
  auto* holder = new detail::StateBindingObject<T>(context);
  auto shared_build = std::make_shared<Build>(std::move(build));
  // `data` is read only while the subscription is live (checked before each build): a
  // StateData that is gone has cancelled it.
  auto rebuild = [shared_build, &data]() { (*shared_build)(data.value()); };
  (*shared_build)(data.value());
  QPointer<detail::StateBindingObject<T>> guard(holder);
  auto on_change = [guard, rebuild](const std::optional<T>&) {
    if (!guard || guard->subscribing || guard->queued) return;
    guard->queued = true;
    QMetaObject::invokeMethod(
        guard.data(),
        [guard, rebuild] {
          if (!guard) return;
          guard->queued = false;
          // Only while the subscription is live: the value's owner cancels it before it goes.
          if (guard->subscription.listener().isActive()) rebuild();
        },
        Qt::QueuedConnection);
  };
  // The immediate call of a policy that makes one would only ask for the build just done.
  holder->subscription = data.listen(std::move(on_change));
  holder->subscribing = false;
  return holder->subscription.listener();
}

}  // namespace quillon::model
