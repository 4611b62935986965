/*
 * Checks native messages and turns them into HostValue objects. isAcceptableMessage walks the
 * message tree without changing it, and takeMessage then builds the value relying on that check,
 * so the check has to come first. byteView and describe read a finished value, the first hiding
 * whether its bytes were copied or still lie in the library's memory.
 */
#include "bridge/host_value.h"

#include <string>

namespace quillon::client {

namespace {

// The outermost message has depth 0, so one at depth 16 still passes and one at depth 17 is
// refused. An array at depth 16 therefore passes only when it is empty. The limit also bounds the
// recursion in takeMessage.
bool acceptable(const QuillonMessage* m, int depth) {
  if (m == nullptr || depth > kMaxMessageDepth) return false;
  switch (m->kind) {
    case QUILLON_MESSAGE_NULL:
    case QUILLON_MESSAGE_BOOL:
    case QUILLON_MESSAGE_INT64:
    case QUILLON_MESSAGE_DOUBLE:
    case QUILLON_MESSAGE_HOST_OBJECT:
      return true;
    case QUILLON_MESSAGE_TEXT:
      return m->value.as_text.data != nullptr || m->value.as_text.length == 0;
    case QUILLON_MESSAGE_BYTES:
      return m->value.as_bytes.data != nullptr || m->value.as_bytes.length == 0;
    case QUILLON_MESSAGE_EXTERNAL_BYTES:
      return m->value.as_external_bytes.data != nullptr ||
             m->value.as_external_bytes.length == 0;
    case QUILLON_MESSAGE_ARRAY: {
      const auto& a = m->value.as_array;
      if (a.values == nullptr) return a.length == 0;
      for (size_t i = 0; i < a.length; ++i) {
        if (!acceptable(&a.values[i], depth + 1)) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

bool isAcceptableMessage(const QuillonMessage* message) { return acceptable(message, 0); }

// Follows pointers without testing them, so the message must have been accepted before. Take a
// message only once: each call makes a new owner for external bytes, and each owner calls the
// release routine.
HostValue takeMessage(const QuillonMessage* m) {
  switch (m->kind) {
    case QUILLON_MESSAGE_BOOL:
      return HostValue(m->value.as_bool);
    case QUILLON_MESSAGE_INT64:
      return HostValue(m->value.as_int64);
    case QUILLON_MESSAGE_DOUBLE:
      return HostValue(m->value.as_double);
    case QUILLON_MESSAGE_TEXT: {
      const auto& t = m->value.as_text;
      // Text of length 0 may come with null data, which must not reach the string constructor.
      return HostValue(t.length ? std::string(t.data, t.length) : std::string());
    }
    case QUILLON_MESSAGE_BYTES: {
      const auto& b = m->value.as_bytes;
      return HostValue(b.length ? HostValue::Bytes(b.data, b.data + b.length) : HostValue::Bytes());
    }
    case QUILLON_MESSAGE_EXTERNAL_BYTES: {
      const auto& e = m->value.as_external_bytes;
      return HostValue(HostValue::External(
          std::make_shared<const ExternalBytes>(e.data, e.length, e.peer, e.release)));
    }
    case QUILLON_MESSAGE_ARRAY: {
      HostArray out;
      const auto& a = m->value.as_array;
      out.reserve(a.length);
      for (size_t i = 0; i < a.length; ++i) out.push_back(takeMessage(&a.values[i]));
      return HostValue(std::move(out));
    }
    case QUILLON_MESSAGE_HOST_OBJECT:
      return HostValue(HostObjectToken{m->value.as_host_object});
    default:
      return HostValue();
  }
}

// The view borrows from this value and must not outlive it. is_bytes tells an empty byte array
// from a value that holds no bytes, since both give an empty span.
std::span<const uint8_t> HostValue::byteView(bool* is_bytes) const {
  if (is_bytes) *is_bytes = true;
  if (auto* b = get<Bytes>()) return {b->data(), b->size()};
  if (auto* e = get<External>()) return *e ? (*e)->bytes() : std::span<const uint8_t>();
  if (is_bytes) *is_bytes = false;
  return {};
}

std::string HostValue::describe() const {
  struct Visitor {
    std::string operator()(std::monostate) const { return "null"; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return std::to_string(d); }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(const Bytes& b) const { return "bytes(" + std::to_string(b.size()) + ")"; }
    std::string operator()(const External& e) const {
      return "bytes(" + std::to_string(e ? e->bytes().size() : 0) + ")";
    }
    std::string operator()(const HostArray& a) const {
      std::string out = "[";
      for (size_t i = 0; i < a.size(); ++i) {
        if (i) out += ", ";
        // Nested arrays recurse, so [5, [1, 2]] keeps its inner brackets.
        out += a[i].describe();
      }
      return out + "]";
    }
    std::string operator()(HostObjectToken t) const {
      return "token(" + std::to_string(t.token) + ")";
    }
  };
  return std::visit(Visitor{}, value);
}

}  // namespace quillon::client
