/*
 * Gives each receive port a number and a handler, and carries posted messages from the posting
 * thread to the event loop's thread through one queue. post() checks a message, queues it under
 * the mutex and sends a wake event; the receiver's event() answers with drain(), which runs the
 * handlers one by one. A direct port goes round the queue and runs its handler inside post(). The
 * mutex guards the port map, the queue and the receiver pointer, and is released before a handler
 * runs.
 */
#include "bridge/ports.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "bridge/diagnostics.h"
#include "bridge/errors.h"

namespace quillon::client {

namespace {

// The function-local static registers the number once, even when two threads make the first call
// together. A second registration would give a number that event() does not recognise.
QEvent::Type wakeEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

}  // namespace

// Lives in the event loop's thread; each wake event drains the queue.
class PortReceiver : public QObject {
 public:
  explicit PortReceiver(PortRegistry::Impl* registry) : registry_(registry) {}
  ~PortReceiver() override;
  bool event(QEvent* e) override;

 private:
  PortRegistry::Impl* registry_;
};

struct PortRegistry::Impl {
  struct Entry {
    PortHandler handler;
    bool one_shot = false;
    bool accepted = false;  // a one-shot port that took its message
    bool direct = false;    // handed to the posting thread (openDirect)
  };

  mutable std::mutex mutex;
  std::unordered_map<QuillonPort, Entry> ports;
  std::deque<std::pair<QuillonPort, HostValue>> queue;
  // Counts up and is not reused, so a message still queued for a closed port cannot reach a port
  // opened later.
  QuillonPort next_port = 1;
  PortReceiver* receiver = nullptr;  // guarded by mutex
  bool shut_down = false;
  bool draining = false;  // event loop thread only

  void drain() {
    // A handler that runs a nested event loop brings a second wake event here. Returning leaves
    // the new messages queued, and the outer loop takes them once that handler is back.
    if (draining) return;
    draining = true;
    struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{draining};
    for (;;) {
      PortHandler handler;
      HostValue value;
      {
        std::lock_guard lock(mutex);
        if (queue.empty()) return;
        const QuillonPort port = queue.front().first;
        value = std::move(queue.front().second);
        queue.pop_front();
        auto it = ports.find(port);
        // Closed meanwhile: the value releases its bytes after the lock.
        if (it == ports.end()) continue;
        // Copied, not moved: a lasting port needs its handler for the next message, and the copy
        // stays valid if the handler closes its own port while it runs.
        handler = it->second.handler;
        if (it->second.one_shot) ports.erase(it);
      }
      try {
        handler(std::move(value));
      } catch (const std::exception& e) {
        printLine(std::string("Error in a port handler: ") + e.what());
      } catch (...) {
        printLine("Error in a port handler");
      }
    }
  }
};

PortReceiver::~PortReceiver() {
  std::deque<std::pair<QuillonPort, HostValue>> dropped;
  {
    std::lock_guard lock(registry_->mutex);
    if (registry_->receiver == this) registry_->receiver = nullptr;
    dropped.swap(registry_->queue);
  }
  // `dropped` releases external bytes here, outside the lock.
}

bool PortReceiver::event(QEvent* e) {
  // The wake event is made on a library thread under the registry's lock; reading it under
  // the same lock orders the two for the thread checker, which cannot see Qt's own queue lock.
  bool wake = false;
  {
    std::lock_guard lock(registry_->mutex);
    wake = e->type() == wakeEventType();
  }
  if (wake) {
    registry_->drain();
    return true;
  }
  return QObject::event(e);
}

PortRegistry::PortRegistry() : impl_(new Impl) {}
PortRegistry::~PortRegistry() { delete impl_; }

PortRegistry& PortRegistry::global() {
  // Never destroyed: library threads may post while the process exits.
  static PortRegistry* registry = new PortRegistry;
  return *registry;
}

QuillonPort PortRegistry::open(PortHandler handler, bool one_shot) {
  auto* app = QCoreApplication::instance();
  if (app == nullptr) throw StateError("The bridge needs a QCoreApplication and its event loop");
  if (QThread::currentThread() != app->thread()) {
    throw StateError("Ports are opened on the thread of the event loop");
  }
  PortReceiver* created = nullptr;
  std::lock_guard lock(impl_->mutex);
  if (impl_->shut_down) throw StateError("The bridge's messaging has shut down");
  if (impl_->receiver == nullptr) {
    // Parented to the application, so that it goes with it and nothing posts to it after.
    created = new PortReceiver(impl_);
    created->setParent(app);
    impl_->receiver = created;
  }
  const QuillonPort port = impl_->next_port++;
  impl_->ports.emplace(port, Impl::Entry{std::move(handler), one_shot, false, false});
  return port;
}

QuillonPort PortRegistry::openDirect(PortHandler handler) {
  std::lock_guard lock(impl_->mutex);
  if (impl_->shut_down) throw StateError("The bridge's messaging has shut down");
  const QuillonPort port = impl_->next_port++;
  impl_->ports.emplace(port, Impl::Entry{std::move(handler), true, false, true});
  return port;
}

void PortRegistry::close(QuillonPort port) {
  // Declared ahead of the lock, so what the handler captured is destroyed after the unlock; a
  // destructor among it may then call back into the registry.
  PortHandler doomed;
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->ports.find(port);
  if (it == impl_->ports.end()) return;
  doomed = std::move(it->second.handler);
  impl_->ports.erase(it);
}

bool PortRegistry::isOpen(QuillonPort port) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->ports.find(port);
  // A one-shot port whose message still waits in the queue counts as closed here, though
  // openPortCount() includes it until drain() takes the message.
  return it != impl_->ports.end() && !it->second.accepted;
}

size_t PortRegistry::openPortCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->ports.size();
}

bool PortRegistry::postFunction(QuillonPort port, QuillonMessage* message) {
  return global().post(port, message);
}

bool PortRegistry::post(QuillonPort port, const QuillonMessage* message) {
  if (!isAcceptableMessage(message)) return false;
  PortHandler direct;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->shut_down) return false;
    auto it = impl_->ports.find(port);
    if (it == impl_->ports.end() || it->second.accepted) return false;
    if (it->second.direct) {
      // Taking the handler and erasing the port in one locked step lets only one of two racing
      // posts through; the other finds no port and answers false.
      direct = std::move(it->second.handler);
      impl_->ports.erase(it);
    } else {
      if (impl_->receiver == nullptr) return false;
      if (it->second.one_shot) it->second.accepted = true;
      // Only a message that finds the queue empty sends a wake event: three quick posts to an idle
      // queue give one event and one drain(). A running drain() ends after seeing the queue empty
      // under this same lock, so a later post wakes it again.
      const bool wake = impl_->queue.empty();
      impl_->queue.emplace_back(port, takeMessage(message));
      if (wake) QCoreApplication::postEvent(impl_->receiver, new QEvent(wakeEventType()));
      return true;
    }
  }
  try {
    direct(takeMessage(message));
  } catch (const std::exception& e) {
    printLine(std::string("Error in a port handler: ") + e.what());
  } catch (...) {
    printLine("Error in a port handler");
  }
  return true;
}

void PortRegistry::shutDown() {
  // Both containers outlive the lock, so handlers and undelivered messages are destroyed after it
  // is released.
  std::deque<std::pair<QuillonPort, HostValue>> dropped;
  std::unordered_map<QuillonPort, Impl::Entry> closed;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->shut_down = true;
    dropped.swap(impl_->queue);
    closed.swap(impl_->ports);
  }
}

}  // namespace quillon::client
