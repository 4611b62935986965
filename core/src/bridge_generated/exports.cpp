// The library's own exports (the 52 retain/release pairs are generated with the table).
#include <cstdlib>
#include <cstring>
#include <string>

#include "api/log.h"
#include "bridge_generated/call.h"
#include "bridge_generated/dispatch.h"
#include "bridge_generated/host.h"

using namespace quillon;
using namespace quillon::bridge;

namespace {

// Frees a buffer handed to the library whose call cannot run.
void discard_buffer(uint8_t* buffer) { std::free(buffer); }

// Id 7 given to bridge_dispatch_sync reads "bridge_dispatch_sync: no function with id 7 in its
// table".
std::string unknown_id_text(const char* dispatcher, int32_t id) {
  return std::string(dispatcher) + ": no function with id " + std::to_string(id) + " in its table";
}

}  // namespace

extern "C" {

// The cast keeps the bits of the unsigned hash, so 0xFFFFFFFF reaches the application as -1.
QUILLON_BRIDGE_EXPORT int32_t bridge_content_hash(void) {
  return static_cast<int32_t>(table_content_hash());
}

QUILLON_BRIDGE_EXPORT QuillonSyncResult bridge_dispatch_sync(int32_t function_id, uint8_t* buffer,
                                                             int32_t capacity, int32_t data_length) {
  if (auto result = dispatch_sync_table(function_id, buffer, capacity, data_length)) return *result;
  // An absent result means the table left the buffer alone, so it still has to be freed here.
  discard_buffer(buffer);
  try {
    return to_sync_result(panic_frame(unknown_id_text("bridge_dispatch_sync", function_id)));
  } catch (...) {
    // Even the error frame could not be built, for instance for lack of memory. Null data with
    // length 0 can be answered without allocating.
    return QuillonSyncResult{nullptr, 0};
  }
}

// Nothing is returned, so an unknown id is reported as a panic frame on the port given for the
// call.
QUILLON_BRIDGE_EXPORT void bridge_dispatch_primary(int32_t function_id, QuillonPort port,
                                                   uint8_t* buffer, int32_t capacity,
                                                   int32_t data_length) {
  if (dispatch_primary_table(function_id, port, buffer, capacity, data_length)) return;
  discard_buffer(buffer);
  try {
    post_frame(port, panic_frame(unknown_id_text("bridge_dispatch_primary", function_id)));
  } catch (...) {
  }
}

QUILLON_BRIDGE_EXPORT void bridge_deliver_callback_output(int32_t call_id, uint8_t* buffer,
                                                          int32_t capacity, int32_t data_length) {
  try {
    // A null buffer passes when the length is 0. A length of 12 with a capacity of 8 is refused,
    // since reading it would run past the block.
    if (data_length < 0 || capacity < 0 || data_length > capacity || (!buffer && data_length > 0)) {
      // Not an answer the waiting call could read: it gets an empty one and fails.
      discard_buffer(buffer);
      pending::deliver(call_id, OwnedBuffer());
      return;
    }
    // The OwnedBuffer takes the block over, so it is freed even when no call waits under this id
    // any more.
    pending::deliver(call_id, OwnedBuffer(buffer, data_length));
  } catch (...) {
  }
}

QUILLON_BRIDGE_EXPORT uint8_t* bridge_byte_buffer_new(int32_t length) {
  if (length < 0) return nullptr;
  // malloc(0) may answer null, so a request for 0 bytes gets one byte and null is left to mean
  // failure.
  return static_cast<uint8_t*>(std::malloc(length == 0 ? 1 : static_cast<size_t>(length)));
}

QUILLON_BRIDGE_EXPORT uint8_t* bridge_byte_buffer_resize(uint8_t* buffer, int32_t old_length,
                                                         int32_t new_length) {
  if (old_length < 0 || new_length < 0) return nullptr;
  // When realloc fails it answers null and leaves the old block valid, so the caller must keep its
  // old pointer until it has seen the result. Size 0 becomes 1 because a realloc to 0 may free the
  // block.
  return static_cast<uint8_t*>(
      std::realloc(buffer, new_length == 0 ? 1 : static_cast<size_t>(new_length)));
}

QUILLON_BRIDGE_EXPORT void bridge_byte_buffer_free(uint8_t* buffer, int32_t) { std::free(buffer); }

QUILLON_BRIDGE_EXPORT void bridge_free_sync_result_bytes(QuillonSyncResult result) {
  std::free(result.data);
}

QUILLON_BRIDGE_EXPORT void bridge_free_sync_result_object(void* result) {
  if (result) {
    print_line("bridge_free_sync_result_object: no result of this library has the object form, "
               "ignored");
  }
}

QUILLON_BRIDGE_EXPORT void bridge_store_post_function(QuillonPostFunction post) {
  try {
    store_post_function(post);
  } catch (...) {
  }
}

QUILLON_BRIDGE_EXPORT intptr_t bridge_init_host_api(const QuillonHostApi* api) {
  try {
    return init_host_api(api);
  } catch (...) {
    // Distinct from the 0, 1 and 2 that init_host_api returns.
    return 3;
  }
}

QUILLON_BRIDGE_EXPORT QuillonShutdownCallback bridge_create_shutdown_callback(void) {
  try {
    return create_shutdown_callback();
  } catch (...) {
    return nullptr;
  }
}

QUILLON_BRIDGE_EXPORT int64_t bridge_host_handle_encode(QuillonHostObject object, QuillonPort port) {
  try {
    return host_handle_encode(object, port);
  } catch (...) {
    // Tokens start at 1, so 0 cannot be mistaken for one.
    return 0;
  }
}

QUILLON_BRIDGE_EXPORT QuillonHostObject bridge_host_handle_decode(int64_t token) {
  try {
    return host_handle_decode(token);
  } catch (...) {
    return nullptr;
  }
}

QUILLON_BRIDGE_EXPORT void bridge_host_handle_drop(int64_t token) {
  try {
    host_handle_drop(token);
  } catch (...) {
  }
}

}  // extern "C"
