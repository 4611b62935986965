// Receive ports of the application's messaging, and the post function that the library
// calls to send to them.
//
// A port is a number; its handler runs on the thread of the Qt event loop (the thread of
// QCoreApplication). The post function may be called from any thread: it copies the message
// (taking over external bytes), queues it and wakes the event loop. Queued messages are
// delivered in the order they were posted, one at a time: a handler that runs a nested event
// loop receives no further message until it returns.
//
// A one-shot port accepts one message; posting to it again, to a closed port or after
// shutdown answers false, and the sender keeps its bytes.
//
// A direct port (openDirect) is one-shot and skips the event loop: its handler runs at once on
// the thread that posts, for a thread of the application's own that waits for a reply there.
#pragma once

#include <cstdint>
#include <functional>

#include "bridge/host_value.h"
#include "quillon/bridge_host.h"

namespace quillon::client {

using PortHandler = std::function<void(HostValue)>;

class PortRegistry {
 public:
  // The registry of this process.
  static PortRegistry& global();

  // Opens a port whose messages go to `handler`. Must be called on the event loop's thread,
  // with a QCoreApplication in existence (StateError otherwise).
  QuillonPort open(PortHandler handler, bool one_shot);
  // Opens a one-shot port whose message goes to `handler` on the posting thread (a library
  // thread), outside the registry's lock; the handler must be short and must not call into the
  // library. Any thread; StateError after shutdown.
  QuillonPort openDirect(PortHandler handler);
  // Closes a port; messages queued for it are dropped. Unknown ports are ignored.
  void close(QuillonPort port);
  bool isOpen(QuillonPort port) const;
  size_t openPortCount() const;

  // The function handed to the library (bridge_store_post_function).
  static bool postFunction(QuillonPort port, QuillonMessage* message);
  bool post(QuillonPort port, const QuillonMessage* message);

  // Refuses every later message and drops the queued ones (the event loop is going away).
  void shutDown();

  PortRegistry(const PortRegistry&) = delete;
  PortRegistry& operator=(const PortRegistry&) = delete;

 private:
  PortRegistry();
  ~PortRegistry();
  struct Impl;
  Impl* impl_;
  friend class PortReceiver;
};

}  // namespace quillon::client
