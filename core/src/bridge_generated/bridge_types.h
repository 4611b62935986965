// Types that exist for the call bridge only: the callback objects through which the library
// calls the application, the library-side broadcast handler, the opaque byte list, the report
// decoder's handle and the marker of a body that is not written yet. The screen layer of the
// draw-data read is the device operations' own (device_data.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "api/device_id.h"
#include "api/veyra_device/device_data.h"
#include "api/veyra_device/report_codec.h"
#include "api/veyra_device/structures/broadcast_records.h"
#include "api/veyra_device/structures/event_records.h"
#include "api/veyra_device/structures/status_records.h"
#include "bridge_generated/host.h"

namespace quillon::bridge {

// What the fallback declaration of a body answers; a row whose call lands on it fails the
// build.
struct NotImplemented {};

// An opaque byte list.
struct Vecu8 {
  std::vector<uint8_t> bytes;
};

// A library callable that takes a device id and a broadcast (the argument of
// ReportDecoder_new).
struct BroadCastHandler {
  std::function<void(DeviceId, BroadCast&)> handler;
};

// A report decoder as its handle holds it: the decoder cannot move, so the handle holds it
// behind a shared pointer. The handle's own lock is the lock that the decoder's owner holds
// around every call into it (shared for reading the screen buffer, exclusive otherwise).
struct ReportDecoderHandle {
  std::shared_ptr<ReportDecoder> decoder;
};

// The callback objects: one application callable each, called with the arguments of its
// kind; every call waits for the application's boolean answer (HeldCallable::call). Each
// call fails (Panic) when the application answers with an error or has shut down.
class SafeCallbackDeviceStatus {
 public:
  explicit SafeCallbackDeviceStatus(HeldCallable callable) : callable_(std::move(callable)) {}
  bool call(DeviceStatus status) const;
  const HeldCallable& callable() const { return callable_; }

 private:
  HeldCallable callable_;
};

class SafeCallbackInputEvent {
 public:
  explicit SafeCallbackInputEvent(HeldCallable callable) : callable_(std::move(callable)) {}
  bool call(InputEvent event) const;
  const HeldCallable& callable() const { return callable_; }

 private:
  HeldCallable callable_;
};

class SafeCallbackf64 {
 public:
  explicit SafeCallbackf64(HeldCallable callable) : callable_(std::move(callable)) {}
  bool call(double value) const;
  const HeldCallable& callable() const { return callable_; }

 private:
  HeldCallable callable_;
};

class SafeCallbackVecu8 {
 public:
  explicit SafeCallbackVecu8(HeldCallable callable) : callable_(std::move(callable)) {}
  bool call(std::vector<uint8_t> bytes) const;
  const HeldCallable& callable() const { return callable_; }

 private:
  HeldCallable callable_;
};

class SafeCallback2u128bool {
 public:
  explicit SafeCallback2u128bool(HeldCallable callable) : callable_(std::move(callable)) {}
  bool call(DeviceId id, bool flag) const;
  const HeldCallable& callable() const { return callable_; }

 private:
  HeldCallable callable_;
};

class SafeCallback2u128Vecu8 {
 public:
  explicit SafeCallback2u128Vecu8(HeldCallable callable) : callable_(std::move(callable)) {}
  bool call(DeviceId id, std::vector<uint8_t> bytes) const;
  const HeldCallable& callable() const { return callable_; }

 private:
  HeldCallable callable_;
};

class SafeCallback2u8bool {
 public:
  explicit SafeCallback2u8bool(HeldCallable callable) : callable_(std::move(callable)) {}
  bool call(uint8_t value, bool flag) const;
  const HeldCallable& callable() const { return callable_; }

 private:
  HeldCallable callable_;
};

}  // namespace quillon::bridge
