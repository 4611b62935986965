// The codec of every type that crosses the bridge.
//
// A codec is a type with
//   using Value = ...;                         what its decoder answers (arguments)
//   static Value decode(Reader&);
//   template <class V> static void encode(Writer&, V&&);   (results)
// The generator writes each function's parameter and result types as codecs; the decoded
// Values are what the body or record member receives, and the encoder accepts what it
// returns. Encoders of numbers take exactly their C++ type, so a body whose result type
// differs from the table fails to compile instead of converting silently.
#pragma once

#include <array>
#include <bit>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "api/device_id.h"
#include "api/hid/hid_error.h"
#include "api/result.h"
#include "api/utility.h"
#include "api/veyra_device/report_codec.h"
#include "bridge_generated/bridge_types.h"
#include "bridge_generated/handles.h"
#include "bridge_generated/host.h"
#include "bridge_generated/wire_format.h"

namespace quillon::bridge {

// A device id from its text: an optional "+", then one or more decimal digits, at most
// 2^128 - 1 (leading zeros allowed). Anything else fails the call.
DeviceId parse_device_id(std::string_view text);

namespace codec {

template <class T>
struct Int {
  using Value = T;
  static Value decode(Reader& r) {
    using U = std::make_unsigned_t<T>;
    U u;
    if constexpr (sizeof(T) == 1) u = r.u8();
    else if constexpr (sizeof(T) == 2) u = r.u16();
    else if constexpr (sizeof(T) == 4) u = r.u32();
    else u = r.u64();
    return static_cast<T>(u);
  }
  template <class V>
    requires std::same_as<std::remove_cvref_t<V>, T>
  static void encode(Writer& w, V v) {
    using U = std::make_unsigned_t<T>;
    const auto u = static_cast<U>(v);
    if constexpr (sizeof(T) == 1) w.u8(u);
    else if constexpr (sizeof(T) == 2) w.u16(u);
    else if constexpr (sizeof(T) == 4) w.u32(u);
    else w.u64(u);
  }
};

using U8 = Int<uint8_t>;
using U16 = Int<uint16_t>;
using U32 = Int<uint32_t>;
using U64 = Int<uint64_t>;
using I8 = Int<int8_t>;
using I16 = Int<int16_t>;
using I32 = Int<int32_t>;
using I64 = Int<int64_t>;

struct Bool {
  using Value = bool;
  static Value decode(Reader& r) { return r.u8() != 0; }
  template <class V>
    requires std::same_as<std::remove_cvref_t<V>, bool>
  static void encode(Writer& w, V v) { w.u8(v ? 1 : 0); }
};

struct F32 {
  using Value = float;
  static Value decode(Reader& r) { return std::bit_cast<float>(r.u32()); }
  template <class V>
    requires std::same_as<std::remove_cvref_t<V>, float>
  static void encode(Writer& w, V v) { w.u32(std::bit_cast<uint32_t>(v)); }
};

struct F64 {
  using Value = double;
  static Value decode(Reader& r) { return std::bit_cast<double>(r.u64()); }
  template <class V>
    requires std::same_as<std::remove_cvref_t<V>, double>
  static void encode(Writer& w, V v) { w.u64(std::bit_cast<uint64_t>(v)); }
};

struct Text {
  using Value = std::string;
  static Value decode(Reader& r) { return r.text(); }
  template <class V>
    requires std::convertible_to<const V&, std::string_view>
  static void encode(Writer& w, const V& v) { w.text(std::string_view(v)); }
};

struct Bytes {
  using Value = std::vector<uint8_t>;
  static Value decode(Reader& r) { return r.bytes(); }
  static void encode(Writer& w, const std::vector<uint8_t>& v) { w.bytes(v); }
};

// No value: a function without result. The body answers void or Unit.
struct UnitValue {
  using Value = Unit;
  static void encode(Writer&, Unit) {}
};

struct Device {
  using Value = DeviceId;
  static Value decode(Reader& r) { return parse_device_id(r.text()); }
  static void encode(Writer& w, const DeviceId& id) { w.text(id.to_decimal()); }
  // The value handles of a keyboard carry nothing but the id.
  template <class V>
    requires requires(const V& v) { { v.id } -> std::convertible_to<DeviceId>; }
  static void encode(Writer& w, const V& v) { encode(w, DeviceId(v.id)); }
};

template <class C>
struct Opt {
  using Value = std::optional<typename C::Value>;
  static Value decode(Reader& r) {
    if (r.u8() == 0) return std::nullopt;
    return C::decode(r);
  }
  template <class V>
  static void encode(Writer& w, V&& v) {
    if (!v) {
      w.u8(0);
      return;
    }
    w.u8(1);
    C::encode(w, *std::forward<V>(v));
  }
};

template <class C>
struct List {
  using Value = std::vector<typename C::Value>;
  static Value decode(Reader& r) {
    const uint32_t n = r.count();
    Value out;  // grows element by element: a count is never trusted for a reservation
    for (uint32_t i = 0; i < n; ++i) out.push_back(C::decode(r));
    return out;
  }
  template <class V>
  static void encode(Writer& w, V&& v) {
    w.count(std::ranges::size(v));
    if constexpr (std::is_rvalue_reference_v<V&&>) {
      for (auto& e : v) C::encode(w, std::move(e));
    } else {
      for (const auto& e : v) C::encode(w, e);
    }
  }
};

// std::vector<bool> hands out proxies; a list of booleans encodes them as bools.
template <>
struct List<Bool> {
  using Value = std::vector<bool>;
  static Value decode(Reader& r) {
    const uint32_t n = r.count();
    Value out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(Bool::decode(r));
    return out;
  }
  template <class V>
  static void encode(Writer& w, const V& v) {
    w.count(std::ranges::size(v));
    for (const bool e : v) Bool::encode(w, e);
  }
};

template <class A, class B>
struct Pair {
  using Value = std::pair<typename A::Value, typename B::Value>;
  static Value decode(Reader& r) {
    auto a = A::decode(r);
    auto b = B::decode(r);
    return Value(std::move(a), std::move(b));
  }
  // Any two-member value: std::pair, std::tuple, std::array or a two-field struct.
  template <class V>
  static void encode(Writer& w, const V& v) {
    const auto& [a, b] = v;
    A::encode(w, a);
    B::encode(w, b);
  }
};

template <class A, class B, class C>
struct Triple {
  using Value = std::tuple<typename A::Value, typename B::Value, typename C::Value>;
  static Value decode(Reader& r) {
    auto a = A::decode(r);
    auto b = B::decode(r);
    auto c = C::decode(r);
    return Value(std::move(a), std::move(b), std::move(c));
  }
  template <class V>
  static void encode(Writer& w, const V& v) {
    const auto& [a, b, c] = v;
    A::encode(w, a);
    B::encode(w, b);
    C::encode(w, c);
  }
};

template <class K, class V>
struct Map {
  using Value = std::map<typename K::Value, typename V::Value>;
  // Entries in the order read: a key that occurs twice keeps the later value.
  static Value decode(Reader& r) {
    const uint32_t n = r.count();
    Value out;
    for (uint32_t i = 0; i < n; ++i) {
      auto k = K::decode(r);
      auto v = V::decode(r);
      out.insert_or_assign(std::move(k), std::move(v));
    }
    return out;
  }
  template <class M>
  static void encode(Writer& w, const M& m) {
    w.count(std::ranges::size(m));
    for (const auto& [k, v] : m) {
      K::encode(w, k);
      V::encode(w, v);
    }
  }
};

// An enumeration: a signed 32-bit tag, the variant's position. The library's enum has the
// tag as its value.
template <class E, class Info>
struct Enum {
  using Value = E;
  static Value decode(Reader& r) {
    const auto tag = static_cast<int32_t>(r.u32());
    if (tag < 0 || tag >= Info::kCount) {
      throw Panic(std::string(kUnreachablePrefix) + "Invalid variant for " +
                  std::string(Info::kName) + ": " + std::to_string(tag));
    }
    return static_cast<E>(tag);
  }
  static void encode(Writer& w, E v) { w.u32(static_cast<uint32_t>(static_cast<int32_t>(v))); }
};

// A handle taken over by value (argument) or a new handle (result).
template <class T>
struct Own {
  using Value = T;
  static Value decode(Reader& r) { return handle_table<T>().take(r.u64()); }
  template <class V>
    requires std::same_as<std::remove_cvref_t<V>, T>
  static void encode(Writer& w, V&& v) {
    w.u64(new_handle<T>(T(std::forward<V>(v))));
    w.u32(static_cast<uint32_t>(size_figure<T>()));
  }
};

// A list of handles taken over by value: all ids are read, then the values are taken all or
// none (HandleTable::take_all), so that a refused element leaves no other element taken.
template <class T>
struct List<Own<T>> {
  using Value = std::vector<T>;
  static Value decode(Reader& r) {
    const uint32_t n = r.count();
    std::vector<uint64_t> ids;
    for (uint32_t i = 0; i < n; ++i) ids.push_back(r.u64());
    return handle_table<T>().take_all(ids);
  }
  template <class V>
  static void encode(Writer& w, V&& v) {
    w.count(std::ranges::size(v));
    if constexpr (std::is_rvalue_reference_v<V&&>) {
      for (auto& e : v) Own<T>::encode(w, std::move(e));
    } else {
      for (const auto& e : v) Own<T>::encode(w, e);
    }
  }
};

// Handles borrowed for the call, shared or exclusive.
template <class T>
struct Ref {
  using Value = Borrowed<T, false>;
  static Value decode(Reader& r) { return Value::take_reference(r.u64()); }
};
template <class T>
struct Mut {
  using Value = Borrowed<T, true>;
  static Value decode(Reader& r) { return Value::take_reference(r.u64()); }
};

// An application callable: the token of bridge_host_handle_encode, taken over.
struct Callable {
  using Value = HeldCallable;
  static Value decode(Reader& r) { return HeldCallable::take(static_cast<int64_t>(r.u64())); }
};

template <class T>
struct IsResult : std::false_type {};
template <class T, class E>
struct IsResult<Result<T, E>> : std::true_type {};

// A value or the function's error: action byte 0 and the value, or 1 and the error. A body
// that cannot fail may answer the plain value.
template <class C, class E>
struct Res {
  template <class V>
  static void encode_frame(Writer& w, V&& v) {
    using R = std::remove_cvref_t<V>;
    if constexpr (IsResult<R>::value) {
      if (v.ok()) {
        w.u8(static_cast<uint8_t>(Action::success));
        encode_ok(w, std::forward<V>(v).value());
      } else {
        w.u8(static_cast<uint8_t>(Action::error));
        E::encode(w, v.error());
      }
    } else {
      w.u8(static_cast<uint8_t>(Action::success));
      encode_ok(w, std::forward<V>(v));
    }
  }

 private:
  template <class V>
  static void encode_ok(Writer& w, V&& v) {
    if constexpr (!std::is_same_v<C, UnitValue>) C::encode(w, std::forward<V>(v));
  }
};

}  // namespace codec

// The error types of the table.
namespace err {

// HidError: its details alone, as a text.
struct HidError {
  static void encode(Writer& w, const quillon::HidError& e) { w.text(e.details); }
};

// CodecError: the variant's tag, then its field (the received length for tags 0 and 2, the
// report id for tag 6).
struct CodecError {
  static void encode(Writer& w, const quillon::CodecError& e) {
    using K = quillon::CodecError::Kind;
    w.u32(static_cast<uint32_t>(e.kind));
    if (e.kind == K::BadReportHeaderLength || e.kind == K::BadReportLength) w.u64(e.length);
    if (e.kind == K::UnsupportedReportId) w.u8(e.report_id);
  }
};

// ApiError (the library's UtilityError): the tag, then the variant's text; tag 2 carries
// nothing.
struct ApiError {
  static void encode(Writer& w, const UtilityError& e) {
    const auto tag = static_cast<uint32_t>(e.kind);
    w.u32(tag);
    if (tag != 2) w.text(e.text);
  }
};

}  // namespace err

// The text of an error that a function without an error type met: its call fails with it.
inline std::string failure_text(const std::string& e) { return e; }
inline std::string failure_text(const HidError& e) { return e.display(); }
inline std::string failure_text(const CodecError& e) { return e.text(); }
inline std::string failure_text(const UtilityError& e) { return e.text; }

// Writes a success frame (or the error frame of a result type) for what a body answered.
// A body that answers Result<T, E> to a function whose result type carries no error fails
// the call with the error's text.
template <class C>
struct IsResCodec : std::false_type {};
template <class C, class E>
struct IsResCodec<codec::Res<C, E>> : std::true_type {};

template <class Ret, class V>
void encode_result(Writer& w, V&& v) {
  using R = std::remove_cvref_t<V>;
  if constexpr (IsResCodec<Ret>::value) {
    Ret::encode_frame(w, std::forward<V>(v));
  } else if constexpr (codec::IsResult<R>::value) {
    if (!v.ok()) throw Panic(failure_text(v.error()));
    encode_result<Ret>(w, std::forward<V>(v).value());
  } else {
    w.u8(static_cast<uint8_t>(Action::success));
    if constexpr (std::is_same_v<Ret, codec::UnitValue>) {
      static_assert(std::is_same_v<R, Unit>, "a function without result answers a value");
    } else {
      Ret::encode(w, std::forward<V>(v));
    }
  }
}

}  // namespace quillon::bridge
