// CoreLibApiImplPlatform: the call machinery under every generated API method.
//
// It holds the library binding (one lazily looked-up slot per run-time export), the handle
// types' release records (CoreLibWire) and the handler port, and gives the two call forms:
//   - callSync: encodes the arguments into a fresh argument buffer, calls
//     bridge_dispatch_sync, reads the returned frame in place and frees it (also when
//     reading fails);
//   - callNormal: encodes the arguments, opens a one-shot reply port, calls
//     bridge_dispatch_primary and answers a Future that completes on the event loop when the
//     reply arrives. No time limit: a reply that never comes leaves the Future pending.
//   - callWaiting: the same call made on a thread of the application's own, which waits
//     there for the reply (ReplyWaiter), so that the event loop is not woken for it.
// Everything else here runs on the event loop's thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "bridge/codec.h"
#include "bridge/errors.h"
#include "bridge/future.h"
#include "bridge/handles.h"
#include "bridge/library.h"
#include "bridge/ports.h"
#include "quillon/bridge_host.h"

namespace quillon::client {

// The waits of one thread of the application's own: for the replies of its calls
// (callWaiting), and between them. stop() (any thread) ends the wait under way and every later
// one at once.
class ReplyWaiter {
 public:
  void stop();
  bool stopped() const;
  // Waits until `deadline`; false when stopped.
  bool sleepUntil(std::chrono::steady_clock::time_point deadline);

 private:
  friend class CoreLibApiImplPlatform;
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopped = false;
  };
  // Shared with the reply handlers, which may run after the waiter is gone.
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

class CoreLibApiImplPlatform : public BridgeRuntime,
                               public std::enable_shared_from_this<CoreLibApiImplPlatform> {
 public:
  CoreLibApiImplPlatform(std::shared_ptr<LibraryBinding> binding,
                         std::unique_ptr<CoreLibWire> wire);
  ~CoreLibApiImplPlatform() override;

  LibraryBinding& binding() { return *binding_; }
  CoreLibWire& wire() { return *wire_; }

  // The set-up exports (CoreLib::init).
  int32_t contentHash();
  void storePostFunction(QuillonPostFunction post);
  intptr_t initHostApi(const QuillonHostApi* api);
  QuillonShutdownCallback createShutdownCallback();
  // Whether the library took the host API table (callables are then held by the library).
  void setHostApiInstalled(bool installed) { host_api_installed_ = installed; }

  // BridgeRuntime
  uint8_t* bufferNew(int32_t length) override;
  uint8_t* bufferResize(uint8_t* buffer, int32_t old_length, int32_t new_length) override;
  void bufferFree(uint8_t* buffer, int32_t length) noexcept override;
  int64_t registerCallable(CallableEntry* entry) override;
  void dropCallable(int64_t token) noexcept override;
  std::shared_ptr<HandleType> handleType(size_t index) override;
  void deliverCallbackOutput(int32_t call_id, ArgumentBuffer& answer) override;

  // The handler port's listener: tag 0 drops a token, tag 1 calls a callable. Throws
  // StateError("Pattern matching error") for a call without call id and
  // UnsupportedMessageError("Unsupported message: ...") for any other shape.
  void handleHandlerMessage(const HostValue& message);
  // The handler port, once the first callable was registered.
  std::optional<QuillonPort> handlerPort() const { return handler_port_; }

  // A synchronous call of function `id`: `encode(ArgumentEncoder&)` writes the arguments.
  template <class W, class E, class Encode>
  typename Codec<W>::Value callSync(int32_t id, Encode&& encode);

  // A normal call through the primary dispatcher.
  template <class W, class E, class Encode>
  Future<typename Codec<W>::Value> callNormal(int32_t id, Encode&& encode);
  // A normal call from a thread other than the event loop's, waited for on that thread: the
  // decoded reply (its error thrown), or none when `waiter` was stopped first (a reply that
  // comes later is dropped).
  template <class W, class E, class Encode>
  std::optional<typename Codec<W>::Value> callWaiting(int32_t id, Encode&& encode,
                                                      ReplyWaiter& waiter);

 private:
  struct SyncDispatch {
    QuillonDispatchSyncFunction dispatch;
    QuillonFreeSyncResultBytesFunction free;
  };
  SyncDispatch syncExports();
  QuillonDispatchPrimaryFunction primaryExport();
  QuillonPort ensureHandlerPort();
  [[noreturn]] static void rethrowAsSyncAbort(std::exception_ptr error);

  std::shared_ptr<LibraryBinding> binding_;
  std::unique_ptr<CoreLibWire> wire_;
  bool host_api_installed_ = false;
  std::optional<QuillonPort> handler_port_;

  struct Slots {
    LibraryBinding::Slot content_hash, store_post_function, init_host_api,
        create_shutdown_callback, buffer_new, buffer_resize, buffer_free, dispatch_primary,
        dispatch_sync, free_sync_result_bytes, deliver_callback_output, host_handle_encode,
        host_handle_decode, host_handle_drop;
  } slots_;
};

template <class W, class E, class Encode>
typename Codec<W>::Value CoreLibApiImplPlatform::callSync(int32_t id, Encode&& encode) {
  QuillonSyncResult frame{};
  try {
    ArgumentBuffer buffer(*this);
    ArgumentEncoder encoder(buffer, *this);
    encode(encoder);
    const SyncDispatch exports = syncExports();
    auto handed = buffer.handOver();
    encoder.commit();
    frame = exports.dispatch(id, handed.data, handed.capacity, handed.length);
    // The frame is the caller's from here: read it, then free it whatever happens.
    struct Free {
      QuillonFreeSyncResultBytesFunction free;
      QuillonSyncResult frame;
      ~Free() { free(frame); }
    } guard{exports.free, frame};
    std::span<const uint8_t> bytes;
    if (frame.data != nullptr && frame.length > 0) {
      bytes = {frame.data, static_cast<size_t>(frame.length)};
    }
    return readResultFrame<W, E>(bytes, *this);
  } catch (...) {
    rethrowAsSyncAbort(std::current_exception());
  }
}

template <class W, class E, class Encode>
Future<typename Codec<W>::Value> CoreLibApiImplPlatform::callNormal(int32_t id, Encode&& encode) {
  using Value = typename Codec<W>::Value;
  ArgumentBuffer buffer(*this);
  ArgumentEncoder encoder(buffer, *this);
  encode(encoder);
  const QuillonDispatchPrimaryFunction dispatch = primaryExport();
  Promise<Value> promise;
  auto self = shared_from_this();
  const QuillonPort port = PortRegistry::global().open(
      [promise, self](HostValue reply) mutable {
        // Only the reply's own failure is the call's error: completing the promise runs its
        // continuations, whose failures are theirs.
        if constexpr (std::is_void_v<Value>) {
          try {
            readReply<W, E>(reply, *self);
          } catch (...) {
            promise.setError(std::current_exception());
            return;
          }
          promise.setValue();
        } else {
          std::optional<Value> value;
          try {
            value.emplace(readReply<W, E>(reply, *self));
          } catch (...) {
            promise.setError(std::current_exception());
            return;
          }
          promise.setValue(std::move(*value));
        }
      },
      /*one_shot=*/true);
  auto handed = buffer.handOver();
  encoder.commit();
  dispatch(id, port, handed.data, handed.capacity, handed.length);
  return promise.future();
}

template <class W, class E, class Encode>
std::optional<typename Codec<W>::Value> CoreLibApiImplPlatform::callWaiting(int32_t id,
                                                                            Encode&& encode,
                                                                            ReplyWaiter& waiter) {
  if (waiter.stopped()) return std::nullopt;
  ArgumentBuffer buffer(*this);
  ArgumentEncoder encoder(buffer, *this);
  encode(encoder);
  const QuillonDispatchPrimaryFunction dispatch = primaryExport();
  auto state = waiter.state_;
  // This call's own slot: a late reply of an earlier call lands in that call's slot.
  auto slot = std::make_shared<std::optional<HostValue>>();
  const QuillonPort port = PortRegistry::global().openDirect([state, slot](HostValue reply) {
    std::lock_guard lock(state->mutex);
    slot->emplace(std::move(reply));
    state->wake.notify_all();
  });
  auto handed = buffer.handOver();
  encoder.commit();
  dispatch(id, port, handed.data, handed.capacity, handed.length);
  std::optional<HostValue> reply;
  {
    std::unique_lock lock(state->mutex);
    state->wake.wait(lock, [&] { return state->stopped || slot->has_value(); });
    if (slot->has_value()) reply = std::move(*slot);
  }
  if (!reply) {
    PortRegistry::global().close(port);
    return std::nullopt;
  }
  return readReply<W, E>(*reply, *this);
}

}  // namespace quillon::client
