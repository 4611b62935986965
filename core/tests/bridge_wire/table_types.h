// The function table's type notation (bridge_table.h writes each row's parameters and result
// in it), read back for tests that build arguments and read results from the metadata.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge_fixture.h"

namespace quillon::bridge::test {

struct Type {
  std::string head;  // u8 ... bool, text, bytes, unit, device, enum, opt, list, pair, triple,
                     // map, result, error, ref, mut, own, callable
  std::string name;  // handle, enum or error name
  std::vector<Type> args;
};

bool is_primitive(std::string_view head);
// Bytes of a primitive on the wire.
size_t width(std::string_view primitive);

Type parse_type(std::string_view text);
// "name: type, name: type" -> the types.
std::vector<Type> parse_params(std::string_view params);
bool has_optional(const Type& t);

// Reads one value of type `t`; false when the bytes do not hold one. Each handle read is
// handed to `on_handle`: its type name, its id, and the reader's position after its id and
// size figure.
using HandleVisitor = std::function<void(const std::string& type, uint64_t id, size_t end)>;
bool read_value(const Type& t, Reader& r, const HandleVisitor& on_handle);

enum class Kind { success, error, panic };
const char* kind_name(Kind k);

struct Outcome {
  std::optional<Kind> kind;  // absent: the frame does not hold a value of the declared type
  std::string panic;
};

// Reads a whole result frame of a function with result type `result`.
Outcome judge(const Bytes& frame, const Type& result, const HandleVisitor& on_handle);

}  // namespace quillon::bridge::test
