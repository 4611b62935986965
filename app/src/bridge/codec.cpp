/*
 * Carries call arguments to the library and results back: encoders append values to a growing
 * library buffer, and a bounds-checked reader turns a short frame into a DecodeError. A call
 * encodes, commits, then hands over: until the commit the encoder's destructor takes side effects
 * back, and until the handover the buffer's destructor frees the memory. Callbacks run the other
 * way: the library holds a reference-counted entry through the host table, and once the function's
 * Future settles, its answer is encoded into a fresh buffer and delivered. Replies other than
 * success end in exceptions whose types tell the cases apart.
 */
#include "bridge/codec.h"

#include <cstdio>
#include <exception>
#include <new>

namespace quillon::client {

// ---------------------------------------------------------------------------------------
// ArgumentBuffer

namespace {
constexpr int32_t kInitialCapacity = 8;
}

ArgumentBuffer::ArgumentBuffer(BridgeRuntime& runtime) : runtime_(runtime) {
  data_ = runtime_.bufferNew(kInitialCapacity);
  if (data_ == nullptr) throw std::bad_alloc();
  capacity_ = kInitialCapacity;
}

ArgumentBuffer::~ArgumentBuffer() {
  // The size passed is the capacity, not the length written, because that is what the buffer was
  // last allocated or resized to.
  if (!handed_over_ && data_ != nullptr) runtime_.bufferFree(data_, capacity_);
}

void ArgumentBuffer::append(const uint8_t* bytes, size_t count) {
  if (handed_over_) throw StateError("An argument buffer was written after it was handed over");
  if (count == 0) return;
  const size_t have = static_cast<size_t>(length_);
  // Compares with the room left instead of adding first, so the sum cannot wrap; length_ itself
  // never exceeds INT32_MAX.
  if (count > static_cast<size_t>(INT32_MAX) - have) {
    throw std::length_error("The arguments of a call exceed 2 GiB");
  }
  const size_t needed = have + count;
  if (needed > static_cast<size_t>(capacity_)) {
    // With capacity 8 and 6 bytes written, 4 more need 10 and the buffer grows to 16; 100 more
    // would need 106, beyond the doubled size, so it grows to exactly 106. The clamp below cannot
    // fall under the needed size, which was checked above.
    size_t grown = static_cast<size_t>(capacity_) * 2;
    if (grown < needed) grown = needed;
    if (grown > static_cast<size_t>(INT32_MAX)) grown = static_cast<size_t>(INT32_MAX);
    uint8_t* bigger = runtime_.bufferResize(data_, capacity_, static_cast<int32_t>(grown));
    if (bigger == nullptr) throw std::bad_alloc();
    data_ = bigger;
    capacity_ = static_cast<int32_t>(grown);
  }
  std::memcpy(data_ + have, bytes, count);
  length_ = static_cast<int32_t>(needed);
}

ArgumentBuffer::Handover ArgumentBuffer::handOver() {
  if (handed_over_) throw StateError("An argument buffer may be handed over only once");
  // data_ keeps its pointer, so this flag alone stops the destructor from freeing and append from
  // writing memory that now belongs to the library.
  handed_over_ = true;
  return {data_, capacity_, length_};
}

// ---------------------------------------------------------------------------------------
// ArgumentEncoder

ArgumentEncoder::~ArgumentEncoder() {
  if (committed_) return;
  // Newest first, so effects are unwound in the opposite order to the one they were made in. A
  // null handle marks a callable token.
  for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
    if (it->handle == nullptr) {
      runtime_.dropCallable(it->token);
    } else if (it->retained) {
      it->handle->releaseRetained(it->id);
    } else {
      it->handle->reattach(it->id);
    }
  }
}

void ArgumentEncoder::count(size_t n) {
  if (n > static_cast<size_t>(INT32_MAX)) throw std::length_error("A list is too long for the bridge");
  // Written unsigned, but the limit above keeps the top bit clear, so a signed 32-bit reader sees
  // the same value.
  number<uint32_t>(static_cast<uint32_t>(n));
}

void ArgumentEncoder::byReference(OpaqueHandle& handle) {
  // Room is made before the retain: the push_back then cannot fail on allocation and leave a
  // reference without its undo record. The record is also added before the id is written, since
  // growing the buffer may throw. It holds a bare pointer, so the handle must outlive an
  // uncommitted encoder.
  undo_.reserve(undo_.size() + 1);
  const uintptr_t id = handle.retainForCall();
  undo_.push_back({&handle, id, true, 0});
  number<uint64_t>(id);
}

void ArgumentEncoder::byValue(OpaqueHandle& handle) {
  undo_.reserve(undo_.size() + 1);
  const uintptr_t id = handle.detachForCall();
  undo_.push_back({&handle, id, false, 0});
  number<uint64_t>(id);
}

void ArgumentEncoder::callable(std::unique_ptr<CallableEntry> entry) {
  // If this throws, the unique_ptr still owns the entry and deletes it.
  undo_.reserve(undo_.size() + 1);
  // registerCallable takes the entry over (also when it throws).
  const int64_t token = runtime_.registerCallable(entry.release());
  undo_.push_back({nullptr, 0, false, token});
  number<int64_t>(token);
}

void ArgumentEncoder::commit() {
  committed_ = true;
  undo_.clear();
}

// ---------------------------------------------------------------------------------------
// ResultReader

size_t ResultReader::count(const char* what) {
  const int32_t n = number<int32_t>(what);
  // A count of -1 becomes 0 here; cast directly to size_t it would turn into an enormous length.
  return n <= 0 ? 0 : static_cast<size_t>(n);
}

std::span<const uint8_t> ResultReader::take(size_t n, const char* what) {
  auto bytes = reader_.take(n);
  if (!bytes) fail(what);
  return *bytes;
}

void ResultReader::fail(const char* what) const {
  throw DecodeError(std::string("A result ends before ") + what + " (at byte " +
                    std::to_string(reader_.position()) + " of " +
                    std::to_string(reader_.length()) + ")");
}

// ---------------------------------------------------------------------------------------
// Texts and device ids

std::string Codec<wt::Text>::fromBytes(std::span<const uint8_t> bytes) {
  if (!wire::is_well_formed_utf8(bytes)) throw DecodeError("A text is not well-formed UTF-8");
  return std::string(bytes.begin(), bytes.end());
}

std::string Codec<wt::Text>::decode(ResultReader& r) {
  const size_t n = r.count("a text");
  return fromBytes(r.take(n, "a text"));
}

DeviceId Codec<wt::Device>::fromText(std::string_view text) {
  auto id = wire::parse_u128_decimal(text);
  if (!id) throw DecodeError("Not a device id: \"" + std::string(text) + "\"");
  return *id;
}

// ---------------------------------------------------------------------------------------
// Callables

namespace {

// The same pointer serves as the new reference; only the entry's counter changes.
void* retainObject(void* object) {
  static_cast<CallableEntry*>(object)->retain();
  return object;
}

void releaseObject(void* object) {
  auto* entry = static_cast<CallableEntry*>(object);
  // An entry starts at one reference. After one retain the count is 2, the first release leaves 1
  // and answers false, and the second answers true and deletes the entry.
  if (entry->release()) delete entry;
}

}  // namespace

const QuillonHostApi& callableHostApi() {
  // Static, so the table and its address stay valid after the call returns.
  static const QuillonHostApi api{QUILLON_HOST_API_VERSION, sizeof(QuillonHostApi), &retainObject,
                                  &releaseObject};
  return api;
}

// Success with true gives the bytes 00 01. The error "no" gives 01, the little-endian length 02 00
// 00 00, then 6e 6f.
void encodeCallbackAnswer(ArgumentBuffer& buffer, bool ok, bool value, std::string_view error) {
  if (ok) {
    buffer.appendByte(0);
    buffer.appendByte(value ? 1 : 0);
    return;
  }
  buffer.appendByte(1);
  uint8_t length[4];
  if (error.size() > static_cast<size_t>(INT32_MAX)) error = error.substr(0, INT32_MAX);
  wire::store_le(length, static_cast<uint32_t>(error.size()));
  buffer.append(length, 4);
  buffer.append(reinterpret_cast<const uint8_t*>(error.data()), error.size());
}

namespace detail {

std::string describeException(std::exception_ptr error) {
  // Rethrowing is the way to reach the object behind an exception_ptr; the pointer must not be
  // null, which the caller below checks first.
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

void answerCallback(BridgeRuntime& runtime, int32_t call_id, const Future<bool>& answer) {
  // The continuation may run after this function has returned, so the call id is copied, while the
  // runtime is held by reference and must outlive the pending answer.
  answer.then([&runtime, call_id](const Future<bool>& done) {
    try {
      ArgumentBuffer buffer(runtime);
      if (auto error = done.error()) {
        // C++ exceptions carry no stack trace: the text ends with an empty one.
        encodeCallbackAnswer(buffer, false, false, describeException(error) + "\n\n");
      } else {
        encodeCallbackAnswer(buffer, true, done.get(), {});
      }
      runtime.deliverCallbackOutput(call_id, buffer);
    } catch (const std::exception& e) {
      // Nobody waits on this continuation, so a failure to encode or deliver is printed with its
      // call id instead of being thrown on.
      printLine(std::string("Failed to answer callback call ") + std::to_string(call_id) + ": " +
                e.what());
    }
  });
}

}  // namespace detail

// ---------------------------------------------------------------------------------------
// Result frames

namespace {

// Bytes 0x01 and 0xAF give "[01 af]"; no bytes give "[]".
std::string hexBytes(std::span<const uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out = "[";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ' ';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out + "]";
}

}  // namespace

void throwNonSuccessFrame(uint8_t action, ResultReader& r, std::span<const uint8_t> frame,
                          bool has_hid_error) {
  // The reader already stands behind the action byte, so the texts decode from there, while the
  // frame is still whole for the hex dump. Each branch must throw, as the function is declared
  // noreturn. A malformed text surfaces as a DecodeError instead of the intended type.
  switch (action) {
    case static_cast<uint8_t>(ResultAction::Error):
      if (has_hid_error) throw HidError(Codec<wt::Text>::decode(r));
      throw DecodeError("An error result arrived for a call that has no decoder for it: " +
                        hexBytes(frame));
    case static_cast<uint8_t>(ResultAction::EndOfStream):
      throw ClosedStreamError("The library ended a stream, and no call of this application streams");
    case static_cast<uint8_t>(ResultAction::Panic):
      throw PanicError(Codec<wt::Text>::decode(r));
    default:
      throw UnsupportedMessageError("Unsupported message (action=" + std::to_string(action) + ")");
  }
}

void throwListFormReply(const HostArray& list) {
  // Null both for an empty list and for a first element that is not a 64-bit integer, so one check
  // covers the two.
  const int64_t* action = list.empty() ? nullptr : list[0].get<int64_t>();
  if (action == nullptr) {
    throw DecodeError("A reply in list form has no action code: " + HostValue(list).describe());
  }
  switch (*action) {
    case static_cast<int64_t>(ResultAction::Panic): {
      const std::string* text = list.size() > 1 ? list[1].get<std::string>() : nullptr;
      if (text == nullptr) throw DecodeError("A panic reply in list form has no text");
      throw PanicError(*text);
    }
    case static_cast<int64_t>(ResultAction::EndOfStream):
      throw ClosedStreamError("The library ended a stream, and no call of this application streams");
    // Codecs read values from the bytes of a frame, and readReply comes here only when the reply
    // is not a byte array.
    case static_cast<int64_t>(ResultAction::Success):
    case static_cast<int64_t>(ResultAction::Error):
      throw DecodeError("A success or error value in list form cannot be decoded");
    default:
      throw UnsupportedMessageError("Unsupported message (action=" + std::to_string(*action) + ")");
  }
}

}  // namespace quillon::client
