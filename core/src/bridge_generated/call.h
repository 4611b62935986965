// The templates behind every wire function.
//
// A generated signature struct F<id> gives the function's debug name, its parameter codecs
// (Params), its result codec (Ret), whether its borrowed handles reach the body unlocked
// (kUnlockedBorrows, rows marked @borrow) and invoke(), which calls the hand-written body, the
// record member or the device operation; a row that reaches none of them does not compile.
//
// A call: the argument message is checked (lengths), its arguments are decoded in order on
// the calling thread, the end check runs, the buffer is freed. Then, on the calling thread
// (sync), a worker-pool thread (normal) or an asynchronous-runtime thread (async): the
// borrowed handles are locked in ascending order of their objects' order numbers, the body
// runs, the locks are released, the result is encoded; the references the call took are
// dropped. Every failure on the way (a C++ exception of any kind) becomes the call's panic
// result; nothing unwinds into the caller.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "bridge_generated/codecs.h"
#include "bridge_generated/host.h"
#include "bridge_generated/pools.h"
#include "bridge_generated/wire_format.h"
#include "quillon/bridge_host.h"

namespace quillon::bridge {

// The argument buffer of one call: checked on construction, freed exactly once.
class ArgumentMessage {
 public:
  ArgumentMessage(uint8_t* buffer, int32_t capacity, int32_t length);
  ArgumentMessage(const ArgumentMessage&) = delete;
  ArgumentMessage& operator=(const ArgumentMessage&) = delete;
  ~ArgumentMessage() { free(); }

  Reader& reader() { return reader_; }
  // The end check, then the buffer is freed.
  void finish() {
    reader_.finish();
    free();
  }

 private:
  void free() noexcept;
  uint8_t* buffer_;
  Reader reader_;
};

// One allocation of exactly the frame's bytes (null and 0 when memory ran out).
QuillonSyncResult to_sync_result(std::vector<uint8_t> frame) noexcept;

// T, as a type that depends on D (for requirements on a fixed class inside a template).
template <class T, class D>
struct Dependent {
  using type = T;
};

// False, but only once D is known: the static_assert of a row without code fires when its
// wire function is instantiated, not when the template is read.
template <class D>
inline constexpr bool kRowUnbound = !std::is_same_v<D, D>;

template <class T>
struct IsBorrowed : std::false_type {};
template <class T, bool E>
struct IsBorrowed<Borrowed<T, E>> : std::true_type {};

// The locks of one call's borrowed handles, taken in ascending order of order number.
class BorrowPlan {
 public:
  struct Entry {
    uint64_t order;
    size_t position;
    bool exclusive;
    const SharedObjectBase* object;
  };

  explicit BorrowPlan(std::vector<Entry> entries);
  BorrowPlan(const BorrowPlan&) = delete;
  BorrowPlan& operator=(const BorrowPlan&) = delete;
  ~BorrowPlan() { release(); }

  // Blocks for each lock in turn.
  void acquire();
  void release() noexcept;

 private:
  std::vector<Entry> entries_;
  size_t held_ = 0;
};

inline constexpr std::string_view kBorrowConflict =
    "Cannot borrow an object mutably, and at the same time borrow again in another argument";

template <class Tuple>
std::vector<BorrowPlan::Entry> borrow_entries(Tuple& args) {
  std::vector<BorrowPlan::Entry> entries;
  size_t position = 0;
  std::apply(
      [&](auto&... a) {
        (
            [&](auto& arg) {
              using A = std::remove_cvref_t<decltype(arg)>;
              if constexpr (IsBorrowed<A>::value) {
                entries.push_back({arg.object().order(), position, A::kExclusive, &arg.object()});
              }
              ++position;
            }(a),
            ...);
      },
      args);
  return entries;
}

// What the body receives for a decoded argument: the borrowed value (locked by the plan),
// the holder itself for unlocked borrows, or the decoded value by rvalue.
template <bool Unlocked, class A>
decltype(auto) access(A& arg) {
  if constexpr (IsBorrowed<A>::value) {
    if constexpr (Unlocked) {
      return (arg);
    } else if constexpr (A::kExclusive) {
      return (arg.value());
    } else {
      return (std::as_const(arg).value());
    }
  } else {
    return std::move(arg);
  }
}

template <class Params>
struct DecodedOf;
template <class... C>
struct DecodedOf<std::tuple<C...>> {
  using type = std::tuple<typename C::Value...>;
  // Decodes in parameter order: the elements of a braced list are initialised in turn.
  static type decode(Reader& r) { return type{C::decode(r)...}; }
};

template <class Sig>
using DecodedArgs = typename DecodedOf<typename Sig::Params>::type;

template <class Sig, class Tuple>
struct InvokeResultOf;
template <class Sig, class... V>
struct InvokeResultOf<Sig, std::tuple<V...>> {
  using type = decltype(Sig::invoke(access<Sig::kUnlockedBorrows>(std::declval<V&>())...));
};

template <class Sig>
using InvokeResult = typename InvokeResultOf<Sig, DecodedArgs<Sig>>::type;

template <class Sig>
DecodedArgs<Sig> decode_args(Reader& r) {
  return DecodedOf<typename Sig::Params>::decode(r);
}

// Locks, runs the body, unlocks, encodes the result frame.
template <class Sig>
std::vector<uint8_t> run_body(DecodedArgs<Sig>& args) {
  {
    BorrowPlan plan(Sig::kUnlockedBorrows ? std::vector<BorrowPlan::Entry>{} : borrow_entries(args));
    plan.acquire();
    Writer w;
    auto call = [&](auto&... a) { return Sig::invoke(access<Sig::kUnlockedBorrows>(a)...); };
    if constexpr (std::is_void_v<InvokeResult<Sig>>) {
      std::apply(call, args);
      plan.release();
      encode_result<typename Sig::Ret>(w, Unit{});
    } else {
      // A copy of the answer, taken while the locks are held.
      std::remove_cvref_t<InvokeResult<Sig>> value = std::apply(call, args);
      plan.release();
      encode_result<typename Sig::Ret>(w, std::move(value));
    }
    return std::move(w).take();
  }
}

template <class Sig>
QuillonSyncResult run_sync(uint8_t* buffer, int32_t capacity, int32_t length) noexcept {
  std::vector<uint8_t> frame;
  try {
    ArgumentMessage message(buffer, capacity, length);
    auto args = decode_args<Sig>(message.reader());
    message.finish();
    frame = run_body<Sig>(args);
  } catch (...) {
    try {
      frame = panic_frame(current_exception_text());
    } catch (...) {
      frame.clear();
    }
  }
  return to_sync_result(std::move(frame));
}

// Posts the panic result of the exception being handled.
void post_current_panic(QuillonPort port) noexcept;

template <class Sig>
void run_primary(ThreadPool& (*pool)(), QuillonPort port, uint8_t* buffer, int32_t capacity,
                 int32_t length) noexcept {
  try {
    ArgumentMessage message(buffer, capacity, length);
    auto args = decode_args<Sig>(message.reader());
    message.finish();
    pool().submit([port, args = std::move(args)]() mutable noexcept {
      std::vector<uint8_t> frame;
      try {
        // The call's references go before the reply is posted, so that an application
        // that releases its handle on the reply finds the count it expects.
        auto held = std::move(args);
        frame = run_body<Sig>(held);
      } catch (...) {
        try {
          frame = panic_frame(current_exception_text());
        } catch (...) {
          frame.clear();
        }
      }
      if (!frame.empty()) post_frame(port, std::move(frame));
    });
  } catch (...) {
    post_current_panic(port);
  }
}

template <class Sig>
void run_normal(QuillonPort port, uint8_t* buffer, int32_t capacity, int32_t length) noexcept {
  run_primary<Sig>(&worker_pool, port, buffer, capacity, length);
}

template <class Sig>
void run_async(QuillonPort port, uint8_t* buffer, int32_t capacity, int32_t length) noexcept {
  run_primary<Sig>(&async_runtime, port, buffer, capacity, length);
}

}  // namespace quillon::bridge
