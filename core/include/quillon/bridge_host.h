/* The C interface between quillon_core and the application that loads it.
 *
 * Plain C, shared by both halves of the call bridge. It declares:
 *   - host messages: the values that the library posts to the application's ports (call
 *     results of primary calls, callback invocations, callback releases);
 *   - the post function, through which the library hands a message to a port;
 *   - the host API table, through which the library holds and releases application objects;
 *   - the library's exports, with a function-pointer type for each, for binding by name.
 *
 * The 52 export pairs bridge_handle_retain_<Type> / bridge_handle_release_<Type> have the
 * shape QuillonHandleRefFunction; their names come from the generated function table.
 *
 * Threads: every export may be called from any thread unless its comment says otherwise.
 * The library calls the post function and the host API functions from any of its threads
 * (the caller's thread, worker-pool threads, asynchronous-runtime threads).
 */
#ifndef QUILLON_BRIDGE_HOST_H
#define QUILLON_BRIDGE_HOST_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library defines this to mark its exports; the application leaves it empty. */
#ifndef QUILLON_BRIDGE_EXPORT
#define QUILLON_BRIDGE_EXPORT
#endif

/* ---------------------------------------------------------------------------------------
 * Ports and messages
 * ------------------------------------------------------------------------------------- */

/* A receive port of the application's messaging, by number. */
typedef int64_t QuillonPort;

typedef enum QuillonMessageKind {
  QUILLON_MESSAGE_NULL = 0,
  QUILLON_MESSAGE_BOOL = 1,
  QUILLON_MESSAGE_INT64 = 2,
  QUILLON_MESSAGE_DOUBLE = 3,
  QUILLON_MESSAGE_TEXT = 4,           /* UTF-8 bytes, not terminated */
  QUILLON_MESSAGE_BYTES = 5,          /* bytes copied by the host during the post */
  QUILLON_MESSAGE_EXTERNAL_BYTES = 6, /* bytes handed over to the host, see below */
  QUILLON_MESSAGE_ARRAY = 7,          /* messages in order */
  QUILLON_MESSAGE_HOST_OBJECT = 8     /* a token of bridge_host_handle_encode */
} QuillonMessageKind;

/* Releases external bytes: called exactly once with the peer, data and length of the array. */
typedef void (*QuillonReleaseBytes)(void* peer, uint8_t* data, size_t length);

typedef struct QuillonMessage QuillonMessage;

struct QuillonMessage {
  int32_t kind; /* a QuillonMessageKind */
  union {
    bool as_bool;
    int64_t as_int64;
    double as_double;
    struct {
      const char* data;
      size_t length;
    } as_text;
    struct {
      const uint8_t* data;
      size_t length;
    } as_bytes;
    /* Bytes that stay where they are. When the post function answers true the host owns
     * them and calls release(peer, data, length) once it no longer needs them (possibly on
     * another thread, possibly at once). When it answers false, the sender keeps them. */
    struct {
      uint8_t* data;
      size_t length;
      void* peer;
      QuillonReleaseBytes release;
    } as_external_bytes;
    struct {
      QuillonMessage* values;
      size_t length;
    } as_array;
    int64_t as_host_object;
  } value;
};

/* What the library posts:
 *   - the result of a primary call, to the call's reply port: one EXTERNAL_BYTES message
 *     holding the encoded result frame;
 *   - a callback invocation, to the handler port of the callable's token: an ARRAY of
 *     INT64 1, HOST_OBJECT token, INT64 call id, then the arguments (BOOL, INT64 for 8-bit
 *     values, DOUBLE for reals, TEXT for a device id in decimal, EXTERNAL_BYTES for a byte
 *     list, an ARRAY of INT64 handle id and INT64 size figure for a record handle); the
 *     application answers through bridge_deliver_callback_output with that call id;
 *   - a token release, to the same handler port: an ARRAY of INT64 0 and HOST_OBJECT token,
 *     after which the token no longer exists.
 *
 * Hands `message` to `port`. Everything but external bytes is copied before it returns; the
 * message itself stays the sender's. Answers true when the message was accepted, false when
 * the port does not exist or is closed. Must be callable from any thread. */
typedef bool (*QuillonPostFunction)(QuillonPort port, QuillonMessage* message);

/* ---------------------------------------------------------------------------------------
 * Host objects
 * ------------------------------------------------------------------------------------- */

/* An application object (for example the function object of a callback), opaque to the
 * library. */
typedef void* QuillonHostObject;

#define QUILLON_HOST_API_VERSION 1

/* The host API table, handed to bridge_init_host_api. The library copies it. */
typedef struct QuillonHostApi {
  uint32_t version; /* QUILLON_HOST_API_VERSION */
  uint32_t size;    /* sizeof(QuillonHostApi) */
  /* Answers a lasting reference to `object` that stays valid until released. */
  QuillonHostObject (*retain_object)(QuillonHostObject object);
  /* Ends a reference answered by retain_object. */
  void (*release_object)(QuillonHostObject object);
} QuillonHostApi;

/* ---------------------------------------------------------------------------------------
 * Results
 * ------------------------------------------------------------------------------------- */

/* The encoded result of a synchronous call: one library allocation of exactly `length`
 * bytes. The caller reads it and hands the same value to bridge_free_sync_result_bytes. */
typedef struct QuillonSyncResult {
  uint8_t* data;
  int32_t length;
} QuillonSyncResult;

/* The shutdown callback: a finalizer of the application's runtime calls it once; the
 * argument is not read. */
typedef void (*QuillonShutdownCallback)(void* unused);

/* ---------------------------------------------------------------------------------------
 * Exports of quillon_core
 *
 * Argument buffers: made by bridge_byte_buffer_new (grown by bridge_byte_buffer_resize),
 * filled with `data_length` bytes of arguments, and handed to a dispatcher together with
 * their capacity. From that moment the buffer belongs to the library, which frees it also
 * when the call fails. A dispatcher never reports failure through a return code: a failed
 * call answers a panic result (action byte 3 and a text).
 * ------------------------------------------------------------------------------------- */

/* The 32-bit hash of the function table this library was built from. */
QUILLON_BRIDGE_EXPORT int32_t bridge_content_hash(void);

/* Runs the synchronous function `function_id` on the calling thread and answers its encoded
 * result. */
QUILLON_BRIDGE_EXPORT QuillonSyncResult bridge_dispatch_sync(int32_t function_id,
                                                             uint8_t* buffer, int32_t capacity,
                                                             int32_t data_length);

/* Starts the normal or asynchronous function `function_id` and returns before it runs; its
 * encoded result is posted later to `port` as one external byte array. */
QUILLON_BRIDGE_EXPORT void bridge_dispatch_primary(int32_t function_id, QuillonPort port,
                                                   uint8_t* buffer, int32_t capacity,
                                                   int32_t data_length);

/* Hands the application's answer to the callback call `call_id`. The buffer belongs to the
 * library from then on; an answer that nobody waits for is freed. */
QUILLON_BRIDGE_EXPORT void bridge_deliver_callback_output(int32_t call_id, uint8_t* buffer,
                                                          int32_t capacity,
                                                          int32_t data_length);

/* A buffer of `length` bytes (0 or more; null for a negative length or when memory runs
 * out). */
QUILLON_BRIDGE_EXPORT uint8_t* bridge_byte_buffer_new(int32_t length);
/* Grows or shrinks such a buffer, keeping the common contents; answers the new pointer, or
 * null (the old buffer untouched) when memory runs out or a length is negative. */
QUILLON_BRIDGE_EXPORT uint8_t* bridge_byte_buffer_resize(uint8_t* buffer, int32_t old_length,
                                                         int32_t new_length);
/* Frees such a buffer; null is ignored. */
QUILLON_BRIDGE_EXPORT void bridge_byte_buffer_free(uint8_t* buffer, int32_t length);

/* Frees a result of bridge_dispatch_sync. */
QUILLON_BRIDGE_EXPORT void bridge_free_sync_result_bytes(QuillonSyncResult result);
/* The object form of results; no function of this library produces it, so it only notes a
 * non-null argument on standard output. */
QUILLON_BRIDGE_EXPORT void bridge_free_sync_result_object(void* result);

/* Stores the function through which every reply and callback message is posted. Call it
 * before the first primary call. */
QUILLON_BRIDGE_EXPORT void bridge_store_post_function(QuillonPostFunction post);

/* Stores a copy of the host API table. Answers 0 on success, 1 for a null table, 2 for a
 * table of another version or a smaller size (then nothing is stored). */
QUILLON_BRIDGE_EXPORT intptr_t bridge_init_host_api(const QuillonHostApi* api);

/* Answers the shutdown callback and counts one more holder of it. When every callback
 * handed out has been called, posting drops each message (and frees its external bytes)
 * and reports success, and callback calls still waiting for an answer fail. */
QUILLON_BRIDGE_EXPORT QuillonShutdownCallback bridge_create_shutdown_callback(void);

/* Wraps `object` (retained through the host API when one is stored) together with the
 * application's handler port into a token that can travel as a callable argument. A
 * library call that receives the token takes it over: when the library lets it go, it
 * posts the array (0, token) to the port and drops the token. */
QUILLON_BRIDGE_EXPORT int64_t bridge_host_handle_encode(QuillonHostObject object,
                                                        QuillonPort port);
/* The object of a live token; null for a token that does not exist. The object stays
 * valid while the token lives. */
QUILLON_BRIDGE_EXPORT QuillonHostObject bridge_host_handle_decode(int64_t token);
/* Drops a token that no library call took over, releasing its object; unknown tokens are
 * ignored. */
QUILLON_BRIDGE_EXPORT void bridge_host_handle_drop(int64_t token);

/* The shape of every bridge_handle_retain_<Type> and bridge_handle_release_<Type>: add or
 * drop one reference of handle `id`; an id that is not in the type's table is ignored. */
typedef void (*QuillonHandleRefFunction)(uintptr_t id);

/* Function-pointer types of the exports above, for binding by name. */
typedef int32_t (*QuillonContentHashFunction)(void);
typedef QuillonSyncResult (*QuillonDispatchSyncFunction)(int32_t, uint8_t*, int32_t, int32_t);
typedef void (*QuillonDispatchPrimaryFunction)(int32_t, QuillonPort, uint8_t*, int32_t, int32_t);
typedef void (*QuillonDeliverCallbackOutputFunction)(int32_t, uint8_t*, int32_t, int32_t);
typedef uint8_t* (*QuillonByteBufferNewFunction)(int32_t);
typedef uint8_t* (*QuillonByteBufferResizeFunction)(uint8_t*, int32_t, int32_t);
typedef void (*QuillonByteBufferFreeFunction)(uint8_t*, int32_t);
typedef void (*QuillonFreeSyncResultBytesFunction)(QuillonSyncResult);
typedef void (*QuillonStorePostFunctionFunction)(QuillonPostFunction);
typedef intptr_t (*QuillonInitHostApiFunction)(const QuillonHostApi*);
typedef QuillonShutdownCallback (*QuillonCreateShutdownCallbackFunction)(void);
typedef int64_t (*QuillonHostHandleEncodeFunction)(QuillonHostObject, QuillonPort);
typedef QuillonHostObject (*QuillonHostHandleDecodeFunction)(int64_t);
typedef void (*QuillonHostHandleDropFunction)(int64_t);

#ifdef __cplusplus
}
#endif

#endif /* QUILLON_BRIDGE_HOST_H */
