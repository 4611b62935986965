// Test support for record layouts: a table of plain field cases run through the same checks,
// and small helpers for views, buffers and captured output.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/veyra_device/byte_converter.h"

namespace quillon::layout {

using Bytes = std::vector<uint8_t>;

// A view of `buffer` at `offset` with `len`, unchecked: lets a test build views that claim
// more than their buffer holds.
inline RwBytes view_of(Bytes buffer, uint64_t offset, uint64_t len) {
  return RwBytes(std::make_shared<ByteBuffer>(std::move(buffer)), offset, len);
}

// Every byte of the buffer behind `view`.
inline Bytes whole_buffer(const RwBytes& view) {
  return view.buffer()->locked([](Bytes& b) { return b; });
}

// What `f` printed on standard output.
template <class F>
std::string printed(F&& f) {
  ::testing::internal::CaptureStdout();
  std::forward<F>(f)();
  return ::testing::internal::GetCapturedStdout();
}

// One plain field: where it lies, example bytes and the value they stand for.
template <class R>
struct FieldCase {
  using Access = std::function<std::optional<int64_t>(R&, std::optional<int64_t>)>;
  const char* name;
  uint64_t offset;
  Bytes bytes;    // as stored, `bytes.size()` being the field's width
  int64_t value;  // what they read as
  Access access;
};

// Adapts a field accessor of any integer width to the table's common form.
template <class R, class V>
typename FieldCase<R>::Access field(std::optional<V> (R::*accessor)(std::optional<V>)) {
  return [accessor](R& record, std::optional<int64_t> v) -> std::optional<int64_t> {
    std::optional<V> arg;
    if (v) arg = static_cast<V>(*v);
    const auto out = (record.*accessor)(arg);
    if (!out) return std::nullopt;
    return static_cast<int64_t>(*out);
  };
}

// For each case: the example bytes read as the value; writing the value stores exactly the
// example bytes and nothing around them; the field needs its last byte within the buffer and
// writes nothing otherwise; positions count from the view's base, while the bound is the
// whole buffer and not the view's length; a record over an empty buffer has no field.
template <class R>
void check_fields(const std::vector<FieldCase<R>>& cases) {
  constexpr uint8_t kFill = 0x5A;
  constexpr uint64_t kBase = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t end = c.offset + c.bytes.size();

    Bytes exact(end, kFill);
    std::copy(c.bytes.begin(), c.bytes.end(), exact.begin() + static_cast<std::ptrdiff_t>(c.offset));
    R reader = R::new_(RwBytes::new_(exact));
    EXPECT_EQ(c.access(reader, std::nullopt), c.value);

    const RwBytes zeros = RwBytes::new_(Bytes(end + 2, 0));
    R writer = R::new_(zeros);
    EXPECT_EQ(c.access(writer, c.value), c.value);
    Bytes expected(end + 2, 0);
    std::copy(c.bytes.begin(), c.bytes.end(),
              expected.begin() + static_cast<std::ptrdiff_t>(c.offset));
    EXPECT_EQ(whole_buffer(zeros), expected);

    const Bytes short_bytes(end - 1, kFill);
    const RwBytes short_view = RwBytes::new_(short_bytes);
    R short_record = R::new_(short_view);
    EXPECT_EQ(c.access(short_record, std::nullopt), std::nullopt);
    EXPECT_EQ(c.access(short_record, c.value), std::nullopt);
    EXPECT_EQ(whole_buffer(short_view), short_bytes);

    Bytes longer(kBase + end + 4, kFill);
    std::copy(c.bytes.begin(), c.bytes.end(),
              longer.begin() + static_cast<std::ptrdiff_t>(kBase + c.offset));
    R inner = R::new_(view_of(longer, kBase, 0));  // view length 0: only the buffer bounds
    EXPECT_EQ(c.access(inner, std::nullopt), c.value);

    R empty = R::empty();
    EXPECT_EQ(c.access(empty, std::nullopt), std::nullopt);
    EXPECT_EQ(c.access(empty, c.value), std::nullopt);
  }
}

}  // namespace quillon::layout
