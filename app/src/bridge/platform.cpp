/*
 * Carries calls between the application and the library in both directions. The methods fetch
 * their exports through slots_, and the call templates take theirs from syncExports and
 * primaryExport. Incoming traffic arrives at one handler port, opened with the first registered
 * callable, and handleHandlerMessage either drops a token or invokes the callable behind it.
 * handler_port_ has no lock, so registration must stay on the event loop's thread. ReplyWaiter
 * instead guards its state with a mutex, because reply handlers and stop() reach it from other
 * threads.
 */
#include "bridge/platform.h"

#include <string>

#include "bridge/diagnostics.h"

namespace quillon::client {

void ReplyWaiter::stop() {
  std::lock_guard lock(state_->mutex);
  // Set under the mutex, so a waiter that has just tested the flag cannot miss the wake-up.
  // Nothing clears the flag again.
  state_->stopped = true;
  state_->wake.notify_all();
}

bool ReplyWaiter::stopped() const {
  std::lock_guard lock(state_->mutex);
  return state_->stopped;
}

bool ReplyWaiter::sleepUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(state_->mutex);
  // wait_until answers the predicate's value, so the negation gives true for a deadline reached
  // and false for a stop. Replies notify the same condition variable; the predicate sends such
  // wake-ups back to waiting.
  return !state_->wake.wait_until(lock, deadline, [&] { return state_->stopped; });
}

CoreLibApiImplPlatform::CoreLibApiImplPlatform(std::shared_ptr<LibraryBinding> binding,
                                               std::unique_ptr<CoreLibWire> wire)
    : binding_(std::move(binding)), wire_(std::move(wire)) {}

CoreLibApiImplPlatform::~CoreLibApiImplPlatform() {
  if (handler_port_) PortRegistry::global().close(*handler_port_);
}

int32_t CoreLibApiImplPlatform::contentHash() {
  return binding_->get<QuillonContentHashFunction>(slots_.content_hash, "bridge_content_hash")();
}

void CoreLibApiImplPlatform::storePostFunction(QuillonPostFunction post) {
  binding_->get<QuillonStorePostFunctionFunction>(slots_.store_post_function,
                                                  "bridge_store_post_function")(post);
}

intptr_t CoreLibApiImplPlatform::initHostApi(const QuillonHostApi* api) {
  return binding_->get<QuillonInitHostApiFunction>(slots_.init_host_api,
                                                   "bridge_init_host_api")(api);
}

QuillonShutdownCallback CoreLibApiImplPlatform::createShutdownCallback() {
  return binding_->get<QuillonCreateShutdownCallbackFunction>(
      slots_.create_shutdown_callback, "bridge_create_shutdown_callback")();
}

uint8_t* CoreLibApiImplPlatform::bufferNew(int32_t length) {
  return binding_->get<QuillonByteBufferNewFunction>(slots_.buffer_new,
                                                     "bridge_byte_buffer_new")(length);
}

uint8_t* CoreLibApiImplPlatform::bufferResize(uint8_t* buffer, int32_t old_length,
                                              int32_t new_length) {
  return binding_->get<QuillonByteBufferResizeFunction>(
      slots_.buffer_resize, "bridge_byte_buffer_resize")(buffer, old_length, new_length);
}

void CoreLibApiImplPlatform::bufferFree(uint8_t* buffer, int32_t length) noexcept {
  // The export lookup can throw, and an exception leaving a noexcept method would end the program.
  try {
    binding_->get<QuillonByteBufferFreeFunction>(slots_.buffer_free,
                                                 "bridge_byte_buffer_free")(buffer, length);
  } catch (const std::exception& e) {
    printLine(std::string("An unsent argument buffer cannot be freed: ") + e.what());
  }
}

QuillonPort CoreLibApiImplPlatform::ensureHandlerPort() {
  if (handler_port_) return *handler_port_;
  // A shared pointer in the listener would keep this object alive, and its destructor, which
  // closes the port, would not run. The object must already be owned by a shared_ptr for
  // shared_from_this to work.
  std::weak_ptr<CoreLibApiImplPlatform> weak = shared_from_this();
  handler_port_ = PortRegistry::global().open(
      [weak](HostValue message) {
        if (auto self = weak.lock()) self->handleHandlerMessage(message);
      },
      /*one_shot=*/false);
  return *handler_port_;
}

int64_t CoreLibApiImplPlatform::registerCallable(CallableEntry* entry) {
  // Owns the entry until the library has its token: when opening the port or finding the export
  // throws, the entry is deleted.
  std::unique_ptr<CallableEntry> owned(entry);
  const QuillonPort port = ensureHandlerPort();
  auto encode =
      binding_->get<QuillonHostHandleEncodeFunction>(slots_.host_handle_encode,
                                                     "bridge_host_handle_encode");
  const int64_t token = encode(owned.get(), port);
  // The library retained the entry through the host API: our reference goes. Without the
  // host API the library holds a plain pointer, so the entry must stay for good.
  CallableEntry* raw = owned.release();
  if (host_api_installed_ && raw->release()) delete raw;
  return token;
}

void CoreLibApiImplPlatform::dropCallable(int64_t token) noexcept {
  try {
    binding_->get<QuillonHostHandleDropFunction>(slots_.host_handle_drop,
                                                 "bridge_host_handle_drop")(token);
  } catch (const std::exception& e) {
    printLine(std::string("A callable token cannot be dropped: ") + e.what());
  }
}

std::shared_ptr<HandleType> CoreLibApiImplPlatform::handleType(size_t index) {
  return wire_->type(index);
}

void CoreLibApiImplPlatform::deliverCallbackOutput(int32_t call_id, ArgumentBuffer& answer) {
  // Looked up first, so a missing export throws before the answer's buffer is handed over.
  auto deliver = binding_->get<QuillonDeliverCallbackOutputFunction>(
      slots_.deliver_callback_output, "bridge_deliver_callback_output");
  auto handed = answer.handOver();
  deliver(call_id, handed.data, handed.capacity, handed.length);
}

// Takes [0, 7] as dropping token 7, and [1, 7, 42, x] as calling the callable of token 7 with call
// id 42 and argument x. Tag 0 in another shape, such as [0] or [0, 7, 8], ends in
// UnsupportedMessageError, a malformed tag 1 in StateError.
void CoreLibApiImplPlatform::handleHandlerMessage(const HostValue& message) {
  const HostArray* list = message.get<HostArray>();
  const int64_t* tag = list && !list->empty() ? (*list)[0].get<int64_t>() : nullptr;
  auto token_of = [](const HostValue& v) -> std::optional<int64_t> {
    if (auto* t = v.get<HostObjectToken>()) return t->token;
    if (auto* i = v.get<int64_t>()) return *i;
    return std::nullopt;
  };
  if (tag && *tag == 0 && list->size() == 2 && token_of((*list)[1])) {
    dropCallable(*token_of((*list)[1]));
    return;
  }
  if (tag && *tag == 1) {
    if (list->size() < 3) throw StateError("Pattern matching error");
    const auto token = token_of((*list)[1]);
    const int64_t* call_id = (*list)[2].get<int64_t>();
    // The call id is narrowed to int32_t below, so 2147483648 is refused here and not wrapped into
    // a negative id.
    if (!token || !call_id || *call_id < INT32_MIN || *call_id > INT32_MAX) {
      throw StateError("Pattern matching error");
    }
    auto decode = binding_->get<QuillonHostHandleDecodeFunction>(slots_.host_handle_decode,
                                                                 "bridge_host_handle_decode");
    auto* entry = static_cast<CallableEntry*>(decode(*token));
    if (entry == nullptr) {
      throw StateError("A callback call names a token that does not exist: " +
                       std::to_string(*token));
    }
    entry->invoke(static_cast<int32_t>(*call_id), *list, 3);
    return;
  }
  throw UnsupportedMessageError("Unsupported message: " + message.describe());
}

CoreLibApiImplPlatform::SyncDispatch CoreLibApiImplPlatform::syncExports() {
  // callSync asks for both before it hands over its buffer, so a missing free export stops the
  // call before there is a frame to free.
  return {binding_->get<QuillonDispatchSyncFunction>(slots_.dispatch_sync, "bridge_dispatch_sync"),
          binding_->get<QuillonFreeSyncResultBytesFunction>(slots_.free_sync_result_bytes,
                                                            "bridge_free_sync_result_bytes")};
}

QuillonDispatchPrimaryFunction CoreLibApiImplPlatform::primaryExport() {
  // callNormal and callWaiting fetch this before they open a reply port, so a failed lookup leaves
  // no port open.
  return binding_->get<QuillonDispatchPrimaryFunction>(slots_.dispatch_primary,
                                                       "bridge_dispatch_primary");
}

// Rethrows the stored exception to sort it by type. BridgeError has to be caught before
// std::exception to keep its kind; a std::runtime_error with the text "bad" becomes a PanicError
// with "EXECUTE_SYNC_ABORT bad".
void CoreLibApiImplPlatform::rethrowAsSyncAbort(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const BridgeError&) {
    throw;  // the bridge's own errors keep their kind
  } catch (const std::exception& e) {
    // C++ exceptions carry no stack trace to append.
    throw PanicError(std::string("EXECUTE_SYNC_ABORT ") + e.what());
  } catch (...) {
    throw PanicError("EXECUTE_SYNC_ABORT unknown error");
  }
}

}  // namespace quillon::client
