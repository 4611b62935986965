// Tables of a record's field accessors: each row reads the field, writes a new value and reads
// it again, through the record's handle.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillon::testing {

template <class R>
struct Field {
  using Access = std::function<std::optional<uint64_t>(R&, std::optional<uint64_t>)>;
  const char* name;
  Access access;
  // What a read answers for the record under test; absent: the field lies outside its buffer.
  std::optional<uint64_t> stored;
  // Written when the field is present. The write answers `written`; a read after it answers
  // `reread` when given (the colours that gain or lose their fourth byte), else `written`.
  uint64_t written = 0;
  std::optional<uint64_t> reread = std::nullopt;
};

// One row per accessor `member` of a field of C++ type `W` on record interface `R`.
#define QUILLON_FIELD(R, member, W)                                                   \
  #member, [](R& r, std::optional<uint64_t> v) -> std::optional<uint64_t> {           \
    std::optional<W> narrow;                                                          \
    if (v) narrow = static_cast<W>(*v);                                               \
    const auto out = r.member(narrow);                                                \
    if (!out) return std::nullopt;                                                    \
    return static_cast<uint64_t>(*out);                                               \
  }

// Reads every row's field of `record`, then writes it and reads it back. A field outside the
// buffer answers absent to the write too, and `bytes()` of the record stays as it was.
template <class R>
void checkFields(R& record, const std::vector<Field<R>>& rows,
                 const std::function<std::vector<uint8_t>()>& bytes) {
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.access(record, std::nullopt), row.stored);
    const auto before = bytes();
    const auto answer = row.access(record, row.written);
    if (!row.stored) {
      EXPECT_EQ(answer, std::nullopt);
      EXPECT_EQ(bytes(), before) << "nothing is written outside the buffer";
      continue;
    }
    EXPECT_EQ(answer, std::optional<uint64_t>(row.written));
    EXPECT_EQ(row.access(record, std::nullopt), row.reread.value_or(row.written));
  }
}

}  // namespace quillon::testing
