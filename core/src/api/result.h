// Result values of the device library: an answer or the error text of the call that failed.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace quillon {

// The error half of a Result. Construct with Err{"text"}.
template <class E>
struct Err {
  E error;
};
template <class E>
Err(E) -> Err<E>;
Err(const char*) -> Err<std::string>;

// A value of T or an error of E. Errors travel with the call that failed; there is no
// shared "last error" anywhere in the library.
template <class T, class E = std::string>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(implicit)
  template <class U>
  Result(Err<U> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}  // NOLINT(implicit)

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const E& error() const { return std::get<1>(v_); }

  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::variant<T, E> v_;
};

struct Unit {
  friend bool operator==(Unit, Unit) = default;
};

// A record method that cannot work without one of its fields fails with a fixed text
// ("led_color_speed not found in LedData"). Such failures unwind to the call bridge, which
// answers them as the call's panic result; nothing above the bridge ever sees the exception.
class Panic : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quillon
