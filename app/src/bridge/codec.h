// The application's half of the bridge codec.
//
// Wire types (namespace wt) name the bridge's types as the function table writes them;
// Codec<W> writes an application value of W into an argument buffer and reads one from a
// result. Every length, count and read is checked: a result that does not fit its type is a
// DecodeError of that call, never a read past the frame.
//
// Arguments are written straight into a buffer of the library (ArgumentBuffer). Handles and
// callables that an encoder passes take effect at once (a retain, a disposal, a registered
// token); when encoding fails before the buffer is handed over, ArgumentEncoder undoes them,
// so that a failed call neither leaks a library reference nor loses a record.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "bridge/errors.h"
#include "bridge/future.h"
#include "bridge/handles.h"
#include "bridge/host_value.h"
#include "quillon/bridge_wire.h"

namespace quillon::client {

using DeviceId = wire::U128;

struct DeviceIdHash {
  size_t operator()(const DeviceId& id) const noexcept {
    return std::hash<uint64_t>{}(id.high ^ (id.low * 0x9E3779B97F4A7C15ULL));
  }
};

inline std::string toDecimal(const DeviceId& id) { return wire::format_u128_decimal(id); }

class ArgumentBuffer;
class CallableEntry;

// What the codec needs of the bound library (CoreLibApiImplPlatform; a plain fake in tests).
class BridgeRuntime {
 public:
  virtual ~BridgeRuntime() = default;
  // bridge_byte_buffer_new / _resize / _free.
  virtual uint8_t* bufferNew(int32_t length) = 0;
  virtual uint8_t* bufferResize(uint8_t* buffer, int32_t old_length, int32_t new_length) = 0;
  virtual void bufferFree(uint8_t* buffer, int32_t length) noexcept = 0;
  // Registers `entry` with the library under the handler port and answers its token; the
  // library holds the entry from then on.
  virtual int64_t registerCallable(CallableEntry* entry) = 0;
  // Drops a token that no call took over.
  virtual void dropCallable(int64_t token) noexcept = 0;
  // The release record of the handle type `index` of the generated table.
  virtual std::shared_ptr<HandleType> handleType(size_t index) = 0;
  // Hands a callback's encoded answer to the library (bridge_deliver_callback_output).
  virtual void deliverCallbackOutput(int32_t call_id, ArgumentBuffer& answer) = 0;
};

// ---------------------------------------------------------------------------------------
// Argument buffer and encoder
// ---------------------------------------------------------------------------------------

// A byte buffer of the library, filled by the encoders. Starts at 8 bytes and doubles (or
// grows to the needed size when that is larger). Handed over once; freed by its destructor
// when it never was.
class ArgumentBuffer {
 public:
  explicit ArgumentBuffer(BridgeRuntime& runtime);
  ArgumentBuffer(const ArgumentBuffer&) = delete;
  ArgumentBuffer& operator=(const ArgumentBuffer&) = delete;
  ~ArgumentBuffer();

  void append(const uint8_t* bytes, size_t count);
  void appendByte(uint8_t b) { append(&b, 1); }
  int32_t length() const { return length_; }
  int32_t capacity() const { return capacity_; }
  const uint8_t* data() const { return data_; }

  struct Handover {
    uint8_t* data;
    int32_t capacity;
    int32_t length;
  };
  // The buffer for a dispatcher; it belongs to the library from then on. A second handover
  // throws StateError.
  Handover handOver();

 private:
  BridgeRuntime& runtime_;
  uint8_t* data_ = nullptr;
  int32_t capacity_ = 0;
  int32_t length_ = 0;
  bool handed_over_ = false;
};

class ArgumentEncoder {
 public:
  ArgumentEncoder(ArgumentBuffer& buffer, BridgeRuntime& runtime)
      : buffer_(buffer), runtime_(runtime) {}
  ArgumentEncoder(const ArgumentEncoder&) = delete;
  ArgumentEncoder& operator=(const ArgumentEncoder&) = delete;
  // Undoes every retain, disposal and registration unless commit() was called.
  ~ArgumentEncoder();

  template <wire::WireNumber T>
  void number(T value) {
    uint8_t bytes[sizeof(T)];
    wire::store_le(bytes, value);
    buffer_.append(bytes, sizeof(T));
  }
  // A 32-bit count or length; more than INT32_MAX cannot be written.
  void count(size_t n);
  void raw(const uint8_t* bytes, size_t n) { buffer_.append(bytes, n); }

  void byReference(OpaqueHandle& handle);
  void byValue(OpaqueHandle& handle);
  void callable(std::unique_ptr<CallableEntry> entry);

  BridgeRuntime& runtime() { return runtime_; }
  // The arguments are complete and about to be handed over: nothing is undone any more.
  void commit();

 private:
  struct Undo {
    OpaqueHandle* handle;  // null for a callable token
    uintptr_t id;
    bool retained;  // true: release `id`; false: reattach `id` to `handle`
    int64_t token;
  };
  ArgumentBuffer& buffer_;
  BridgeRuntime& runtime_;
  std::vector<Undo> undo_;
  bool committed_ = false;
};

// ---------------------------------------------------------------------------------------
// Result reader
// ---------------------------------------------------------------------------------------

class ResultReader {
 public:
  ResultReader(std::span<const uint8_t> bytes, BridgeRuntime& runtime)
      : reader_(bytes), runtime_(runtime) {}

  template <wire::WireNumber T>
  T number(const char* what) {
    auto v = reader_.read<T>();
    if (!v) fail(what);
    return *v;
  }
  // A signed 32-bit count; zero or less reads as empty.
  size_t count(const char* what);
  std::span<const uint8_t> take(size_t n, const char* what);
  size_t position() const { return reader_.position(); }
  size_t remaining() const { return reader_.remaining(); }
  BridgeRuntime& runtime() { return runtime_; }
  [[noreturn]] void fail(const char* what) const;

 private:
  wire::Reader reader_;
  BridgeRuntime& runtime_;
};

// ---------------------------------------------------------------------------------------
// Wire types
// ---------------------------------------------------------------------------------------

namespace wt {
struct Unit {};
struct Bool {};
struct U8 {};
struct U16 {};
struct U32 {};
struct U64 {};
struct I8 {};
struct I16 {};
struct I32 {};
struct I64 {};
struct F32 {};
struct F64 {};
struct Text {};
struct Bytes {};
struct Device {};
template <class T>
struct Opt {};
template <class T>
struct List {};
template <class A, class B>
struct Pair {};
template <class A, class B, class C>
struct Triple {};
template <class K, class V>
struct Map {};
template <class E>
struct Enum {};  // E: a generated enumeration with EnumTraits
template <class H>
struct Ref {};  // borrowed, shared or exclusive: both are written alike
template <class H>
struct Own {};  // by value as an argument, a new handle in a result
template <class R, class... A>
struct Callable {};
// Error types of result<T, E>.
struct NoError {};
struct HidErrorValue {};
}  // namespace wt

template <class W>
struct Codec;

template <class T, class Wire>
struct NumberCodec {
  using Value = T;
  static void encode(ArgumentEncoder& e, T v) { e.number<T>(v); }
  static T decode(ResultReader& r) { return r.number<T>(name()); }
  static const char* name() { return "a number"; }
};

template <>
struct Codec<wt::Bool> {
  using Value = bool;
  static void encode(ArgumentEncoder& e, bool v) { e.number<uint8_t>(v ? 1 : 0); }
  static bool decode(ResultReader& r) { return r.number<uint8_t>("a boolean") != 0; }
};
template <>
struct Codec<wt::U8> : NumberCodec<uint8_t, wt::U8> {};
template <>
struct Codec<wt::U16> : NumberCodec<uint16_t, wt::U16> {};
template <>
struct Codec<wt::U32> : NumberCodec<uint32_t, wt::U32> {};
template <>
struct Codec<wt::U64> : NumberCodec<uint64_t, wt::U64> {};
template <>
struct Codec<wt::I8> : NumberCodec<int8_t, wt::I8> {};
template <>
struct Codec<wt::I16> : NumberCodec<int16_t, wt::I16> {};
template <>
struct Codec<wt::I32> : NumberCodec<int32_t, wt::I32> {};
template <>
struct Codec<wt::I64> : NumberCodec<int64_t, wt::I64> {};
template <>
struct Codec<wt::F64> : NumberCodec<double, wt::F64> {};
// A 32-bit real is a double in the application: widened on reading, narrowed on writing.
template <>
struct Codec<wt::F32> {
  using Value = double;
  static void encode(ArgumentEncoder& e, double v) { e.number<float>(static_cast<float>(v)); }
  static double decode(ResultReader& r) { return r.number<float>("a 32-bit real"); }
};

template <>
struct Codec<wt::Bytes> {
  using Value = std::vector<uint8_t>;
  static void encode(ArgumentEncoder& e, std::span<const uint8_t> v) {
    e.count(v.size());
    e.raw(v.data(), v.size());
  }
  // Copies: the frame is freed right after decoding.
  static Value decode(ResultReader& r) {
    const size_t n = r.count("a byte list");
    auto bytes = r.take(n, "a byte list");
    return Value(bytes.begin(), bytes.end());
  }
};

template <>
struct Codec<wt::Text> {
  using Value = std::string;
  static void encode(ArgumentEncoder& e, std::string_view v) {
    e.count(v.size());
    e.raw(reinterpret_cast<const uint8_t*>(v.data()), v.size());
  }
  static Value decode(ResultReader& r);
  // A text that arrived outside a frame (a callback argument).
  static Value fromBytes(std::span<const uint8_t> bytes);
};

template <>
struct Codec<wt::Device> {
  using Value = DeviceId;
  static void encode(ArgumentEncoder& e, const DeviceId& id) {
    Codec<wt::Text>::encode(e, wire::format_u128_decimal(id));
  }
  static Value decode(ResultReader& r) { return fromText(Codec<wt::Text>::decode(r)); }
  // DecodeError for a text that is not a device id.
  static Value fromText(std::string_view text);
};

template <>
struct Codec<wt::Unit> {
  using Value = void;
  static void decode(ResultReader&) {}
};

template <class T>
struct Codec<wt::Opt<T>> {
  using Value = std::optional<typename Codec<T>::Value>;
  static void encode(ArgumentEncoder& e, const Value& v) {
    if (!v) {
      e.number<uint8_t>(0);
      return;
    }
    e.number<uint8_t>(1);
    Codec<T>::encode(e, *v);
  }
  static Value decode(ResultReader& r) {
    if (r.number<uint8_t>("an optional flag") == 0) return std::nullopt;
    return Codec<T>::decode(r);
  }
};

template <class T>
struct Codec<wt::List<T>> {
  using Value = std::vector<typename Codec<T>::Value>;
  static void encode(ArgumentEncoder& e, const Value& v) {
    e.count(v.size());
    for (const auto& item : v) Codec<T>::encode(e, item);
  }
  // Grows element by element: a count larger than the bytes that follow fails at the first
  // missing element, without reserving for the whole count.
  static Value decode(ResultReader& r) {
    const size_t n = r.count("a list");
    Value out;
    for (size_t i = 0; i < n; ++i) out.push_back(Codec<T>::decode(r));
    return out;
  }
};

// std::vector<bool> has no references to elements; its own specialisation.
template <>
struct Codec<wt::List<wt::Bool>> {
  using Value = std::vector<bool>;
  static void encode(ArgumentEncoder& e, const Value& v) {
    e.count(v.size());
    for (bool b : v) e.number<uint8_t>(b ? 1 : 0);
  }
  static Value decode(ResultReader& r) {
    const size_t n = r.count("a list of booleans");
    auto bytes = r.take(n, "a list of booleans");
    Value out;
    out.reserve(bytes.size());
    for (uint8_t b : bytes) out.push_back(b != 0);
    return out;
  }
};

template <class A, class B>
struct Codec<wt::Pair<A, B>> {
  using Value = std::pair<typename Codec<A>::Value, typename Codec<B>::Value>;
  static void encode(ArgumentEncoder& e, const Value& v) {
    Codec<A>::encode(e, v.first);
    Codec<B>::encode(e, v.second);
  }
  static Value decode(ResultReader& r) {
    auto a = Codec<A>::decode(r);
    auto b = Codec<B>::decode(r);
    return Value(std::move(a), std::move(b));
  }
};

template <class A, class B, class C>
struct Codec<wt::Triple<A, B, C>> {
  using Value =
      std::tuple<typename Codec<A>::Value, typename Codec<B>::Value, typename Codec<C>::Value>;
  static void encode(ArgumentEncoder& e, const Value& v) {
    Codec<A>::encode(e, std::get<0>(v));
    Codec<B>::encode(e, std::get<1>(v));
    Codec<C>::encode(e, std::get<2>(v));
  }
  static Value decode(ResultReader& r) {
    auto a = Codec<A>::decode(r);
    auto b = Codec<B>::decode(r);
    auto c = Codec<C>::decode(r);
    return Value(std::move(a), std::move(b), std::move(c));
  }
};

// A key that occurs twice keeps its later value.
template <class K, class V>
struct Codec<wt::Map<K, V>> {
  using Value = std::map<typename Codec<K>::Value, typename Codec<V>::Value>;
  static void encode(ArgumentEncoder& e, const Value& v) {
    e.count(v.size());
    for (const auto& [k, x] : v) {
      Codec<K>::encode(e, k);
      Codec<V>::encode(e, x);
    }
  }
  static Value decode(ResultReader& r) {
    const size_t n = r.count("a map");
    Value out;
    for (size_t i = 0; i < n; ++i) {
      auto k = Codec<K>::decode(r);
      auto x = Codec<V>::decode(r);
      out.insert_or_assign(std::move(k), std::move(x));
    }
    return out;
  }
};

// Generated enumerations provide EnumTraits<E>: name, count, and names of the variants.
template <class E>
struct EnumTraits;

template <class E>
struct Codec<wt::Enum<E>> {
  using Value = E;
  static void encode(ArgumentEncoder& e, E v) { e.number<int32_t>(static_cast<int32_t>(v)); }
  static E decode(ResultReader& r) {
    const int32_t tag = r.number<int32_t>("an enumeration tag");
    if (tag < 0 || tag >= static_cast<int32_t>(EnumTraits<E>::count)) {
      throw RangeError(std::string("Invalid variant for ") + EnumTraits<E>::name + ": " +
                       std::to_string(tag));
    }
    return static_cast<E>(tag);
  }
};

// Handles. H is a generated handle tag: H::Interface, H::Impl, H::index.
template <class H>
struct Codec<wt::Ref<H>> {
  using Value = std::shared_ptr<typename H::Interface>;
  static void encode(ArgumentEncoder& e, typename H::Interface& h) { e.byReference(h.opaque()); }
  static void encode(ArgumentEncoder& e, const Value& h);
};

template <class H>
std::shared_ptr<typename H::Interface> makeHandle(BridgeRuntime& runtime, uint64_t id,
                                                  int32_t size_figure) {
  if (id > UINTPTR_MAX) throw DecodeError("A handle id does not fit a pointer");
  auto type = runtime.handleType(H::index);
  return std::make_shared<typename H::Impl>(static_cast<uintptr_t>(id), size_figure,
                                            std::move(type));
}

template <class H>
struct Codec<wt::Own<H>> {
  using Value = std::shared_ptr<typename H::Interface>;
  static void encode(ArgumentEncoder& e, typename H::Interface& h) { e.byValue(h.opaque()); }
  static void encode(ArgumentEncoder& e, const Value& h) {
    if (!h) throw std::invalid_argument("a null handle cannot be passed");
    encode(e, *h);
  }
  // The handle id and the size figure; one new handle object that owns the reference.
  static Value decode(ResultReader& r) {
    const uint64_t id = r.number<uint64_t>("a handle id");
    const int32_t size = r.number<int32_t>("a handle size figure");
    return makeHandle<H>(r.runtime(), id, size);
  }
  // A handle that arrived as a callback argument: the array (handle id, size figure).
  static Value fromHost(BridgeRuntime& runtime, const HostValue& v);
};

template <class H>
void Codec<wt::Ref<H>>::encode(ArgumentEncoder& e, const Value& h) {
  if (!h) throw std::invalid_argument("a null handle cannot be passed");
  encode(e, *h);
}

// An optional handle is a nullable pointer: null is absent.
template <class H>
struct Codec<wt::Opt<wt::Own<H>>> {
  using Value = std::shared_ptr<typename H::Interface>;
  static void encode(ArgumentEncoder& e, const Value& v) {
    if (!v) {
      e.number<uint8_t>(0);
      return;
    }
    e.number<uint8_t>(1);
    Codec<wt::Own<H>>::encode(e, *v);
  }
  static Value decode(ResultReader& r) {
    if (r.number<uint8_t>("an optional flag") == 0) return nullptr;
    return Codec<wt::Own<H>>::decode(r);
  }
};

template <class H>
auto Codec<wt::Own<H>>::fromHost(BridgeRuntime& runtime, const HostValue& v) -> Value {
  const auto* pair = v.get<HostArray>();
  if (pair == nullptr || pair->size() != 2 || !(*pair)[0].get<int64_t>() ||
      !(*pair)[1].get<int64_t>()) {
    throw DecodeError("A handle argument is not a (handle id, size figure) pair: " + v.describe());
  }
  const int64_t size = *(*pair)[1].get<int64_t>();
  if (size < INT32_MIN || size > INT32_MAX) throw DecodeError("A handle size figure is out of range");
  return makeHandle<H>(runtime, static_cast<uint64_t>(*(*pair)[0].get<int64_t>()),
                       static_cast<int32_t>(size));
}

// ---------------------------------------------------------------------------------------
// Callables
// ---------------------------------------------------------------------------------------

// An application function registered with the library. The library holds it through the
// host API (retain_object / release_object) and calls it through handler-port messages.
class CallableEntry {
 public:
  // Called with the call id and the invocation message; the arguments start at `first`.
  using Invoke = std::function<void(int32_t call_id, const HostArray& message, size_t first)>;
  explicit CallableEntry(Invoke invoke) : invoke_(std::move(invoke)) {}

  void invoke(int32_t call_id, const HostArray& message, size_t first) const {
    invoke_(call_id, message, first);
  }
  void retain() { refs_.fetch_add(1, std::memory_order_relaxed); }
  // True when this was the last reference (the caller deletes the entry).
  bool release() { return refs_.fetch_sub(1, std::memory_order_acq_rel) == 1; }

 private:
  Invoke invoke_;
  std::atomic<int> refs_{1};
};

// The host API table handed to bridge_init_host_api, over CallableEntry objects.
const QuillonHostApi& callableHostApi();

// The answer of a callback: action 0 and the boolean, or action 1 and a text (the error,
// two line feeds, its stack trace).
void encodeCallbackAnswer(ArgumentBuffer& buffer, bool ok, bool value, std::string_view error);

// Converts one callback argument of wire type W from its native form.
template <class W>
struct HostArg;
template <>
struct HostArg<wt::Bool> {
  using Value = bool;
  static bool from(BridgeRuntime&, const HostValue& v) {
    if (auto* b = v.get<bool>()) return *b;
    throw DecodeError("A boolean argument is " + v.describe());
  }
};
template <>
struct HostArg<wt::U8> {
  using Value = uint8_t;
  static uint8_t from(BridgeRuntime&, const HostValue& v) {
    auto* i = v.get<int64_t>();
    if (i == nullptr || *i < 0 || *i > 255) throw DecodeError("An 8-bit argument is " + v.describe());
    return static_cast<uint8_t>(*i);
  }
};
template <class Real>
struct HostRealArg {
  using Value = double;
  static double from(BridgeRuntime&, const HostValue& v) {
    if (auto* d = v.get<double>()) return *d;
    throw DecodeError("A real argument is " + v.describe());
  }
};
template <>
struct HostArg<wt::F32> : HostRealArg<float> {};
template <>
struct HostArg<wt::F64> : HostRealArg<double> {};
template <>
struct HostArg<wt::Device> {
  using Value = DeviceId;
  static DeviceId from(BridgeRuntime&, const HostValue& v) {
    if (auto* s = v.get<std::string>()) return Codec<wt::Device>::fromText(*s);
    throw DecodeError("A device id argument is " + v.describe());
  }
};
template <>
struct HostArg<wt::Bytes> {
  using Value = std::vector<uint8_t>;
  static Value from(BridgeRuntime&, const HostValue& v) {
    bool is_bytes = false;
    auto bytes = v.byteView(&is_bytes);
    if (!is_bytes) throw DecodeError("A byte-list argument is " + v.describe());
    return Value(bytes.begin(), bytes.end());
  }
};
template <class H>
struct HostArg<wt::Own<H>> {
  using Value = std::shared_ptr<typename H::Interface>;
  static Value from(BridgeRuntime& runtime, const HostValue& v) {
    return Codec<wt::Own<H>>::fromHost(runtime, v);
  }
};

namespace detail {
std::string describeException(std::exception_ptr error);
void answerCallback(BridgeRuntime& runtime, int32_t call_id, const Future<bool>& answer);

template <class... A, size_t... I>
Future<bool> callWithHostArgs(const std::function<Future<bool>(typename HostArg<A>::Value...)>& f,
                              BridgeRuntime& runtime, const HostArray& message, size_t first,
                              std::index_sequence<I...>) {
  return f(HostArg<A>::from(runtime, message[first + I])...);
}
}  // namespace detail

// The entry function of a callback signature: converts the arguments, calls the function,
// and answers through the library once the function's answer (at once or later) is there.
// An error of the function never leaves the entry: it becomes the answer with action 1.
template <class R, class... A>
struct Codec<wt::Callable<R, A...>> {
  using Value = std::function<Future<bool>(typename HostArg<A>::Value...)>;

  static std::unique_ptr<CallableEntry> entryFor(Value f, BridgeRuntime& runtime) {
    return std::make_unique<CallableEntry>(
        [f = std::move(f), &runtime](int32_t call_id, const HostArray& message, size_t first) {
          Future<bool> answer = false;
          try {
            if (message.size() < first || message.size() - first != sizeof...(A)) {
              throw DecodeError("A callback received " + std::to_string(message.size() - first) +
                                " arguments, expected " + std::to_string(sizeof...(A)));
            }
            answer = detail::callWithHostArgs<A...>(f, runtime, message, first,
                                                   std::index_sequence_for<A...>{});
          } catch (...) {
            answer = Future<bool>::failed(std::current_exception());
          }
          detail::answerCallback(runtime, call_id, answer);
        });
  }
  static void encode(ArgumentEncoder& e, const Value& f) {
    if (!f) throw std::invalid_argument("an empty function cannot be passed as a callable");
    e.callable(entryFor(f, e.runtime()));
  }
};

// ---------------------------------------------------------------------------------------
// Result frames
// ---------------------------------------------------------------------------------------

// Action bytes of a result frame.
enum class ResultAction : uint8_t { Success = 0, Error = 1, EndOfStream = 2, Panic = 3 };

[[noreturn]] void throwNonSuccessFrame(uint8_t action, ResultReader& r, std::span<const uint8_t> frame,
                                       bool has_hid_error);

// Reads one result frame of a call whose value has wire type W and whose error has wire type
// E (wt::NoError or wt::HidErrorValue). Bytes after the value are ignored.
template <class W, class E>
typename Codec<W>::Value readResultFrame(std::span<const uint8_t> frame, BridgeRuntime& runtime) {
  ResultReader r(frame, runtime);
  const uint8_t action = r.number<uint8_t>("an action byte");
  if (action == static_cast<uint8_t>(ResultAction::Success)) return Codec<W>::decode(r);
  throwNonSuccessFrame(action, r, frame, std::is_same_v<E, wt::HidErrorValue>);
}

// Reads a reply posted to a reply port: a byte array holding a frame, or the list form
// (action code, panic text).
template <class W, class E>
typename Codec<W>::Value readReply(const HostValue& reply, BridgeRuntime& runtime);

void throwListFormReply(const HostArray& list);

template <class W, class E>
typename Codec<W>::Value readReply(const HostValue& reply, BridgeRuntime& runtime) {
  bool is_bytes = false;
  auto bytes = reply.byteView(&is_bytes);
  if (is_bytes) return readResultFrame<W, E>(bytes, runtime);
  if (auto* list = reply.get<HostArray>()) throwListFormReply(*list);
  throw DecodeError("A reply is neither a byte array nor a list: " + reply.describe());
}

}  // namespace quillon::client
