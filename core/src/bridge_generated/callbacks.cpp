// The callback objects' calls into the application: each argument in its message form.
#include "bridge_generated/bridge_types.h"
#include "bridge_generated/handles.h"
#include "bridge_handle_types.h"

namespace quillon::bridge {
namespace {

// Moves the value into a new handle and sends a two-element array: the handle id first, then the
// type's size figure. The application gets a handle to the object, not its fields.
template <class T>
OutMessage handle_message(T value) {
  std::vector<OutMessage> pair;
  pair.push_back(OutMessage::int64(static_cast<int64_t>(new_handle<T>(std::move(value)))));
  pair.push_back(OutMessage::int64(size_figure<T>()));
  return OutMessage::array(std::move(pair));
}

// The fold over the comma operator pushes from left to right, so the application receives its
// arguments in the order written at the call. Pushing one by one also lets each message be moved,
// where a braced list would copy it.
template <class... M>
std::vector<OutMessage> messages(M... m) {
  std::vector<OutMessage> out;
  (out.push_back(std::move(m)), ...);
  return out;
}

}  // namespace

bool SafeCallbackDeviceStatus::call(DeviceStatus status) const {
  return callable_.call(messages(handle_message(std::move(status))));
}

bool SafeCallbackInputEvent::call(InputEvent event) const {
  return callable_.call(messages(handle_message(std::move(event))));
}

bool SafeCallbackf64::call(double value) const {
  return callable_.call(messages(OutMessage::real(value)));
}

bool SafeCallbackVecu8::call(std::vector<uint8_t> bytes) const {
  return callable_.call(messages(OutMessage::external_bytes(std::move(bytes))));
}

bool SafeCallback2u128bool::call(DeviceId id, bool flag) const {
  // The id goes as decimal text because it can need 128 bits, more than an int64 message holds.
  return callable_.call(messages(OutMessage::text(id.to_decimal()), OutMessage::boolean(flag)));
}

bool SafeCallback2u128Vecu8::call(DeviceId id, std::vector<uint8_t> bytes) const {
  return callable_.call(
      messages(OutMessage::text(id.to_decimal()), OutMessage::external_bytes(std::move(bytes))));
}

bool SafeCallback2u8bool::call(uint8_t value, bool flag) const {
  return callable_.call(messages(OutMessage::int64(value), OutMessage::boolean(flag)));
}

}  // namespace quillon::bridge
