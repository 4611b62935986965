// The errors of the application's bridge client. Every error of a call is thrown out of that
// call (a synchronous method) or completes that call's Future (an asynchronous method).
#pragma once

#include <stdexcept>
#include <string>

namespace quillon::client {

// Base of every error that the bridge client raises itself.
class BridgeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bridge is used in a state that does not allow it: not initialised, initialised twice,
// an argument buffer handed over twice, a handler-port message of the wrong shape, or a
// library of another bridge description.
class StateError : public BridgeError {
 public:
  using BridgeError::BridgeError;
};

// A needed export could not be bound at set-up; the message says how the library was opened.
class ArgumentError : public BridgeError {
 public:
  using BridgeError::BridgeError;
};

// The library file could not be opened.
class LibraryLoadError : public BridgeError {
 public:
  using BridgeError::BridgeError;
};

// An export is missing from the library ("Failed to lookup symbol ...").
class SymbolLookupError : public BridgeError {
 public:
  using BridgeError::BridgeError;
};

// A call failed inside the library (its panic text, stack trace included), or a
// synchronous call failed while its arguments were written ("EXECUTE_SYNC_ABORT ...").
class PanicError : public BridgeError {
 public:
  using BridgeError::BridgeError;
};

// A handle that was passed by value (and so given to the library) was used again.
class DisposedHandleError : public BridgeError {
 public:
  explicit DisposedHandleError(std::string class_name)
      : BridgeError("Use after dispose: " + class_name), class_name_(std::move(class_name)) {}
  // The handle's class ("RwBytesImpl").
  const std::string& className() const { return class_name_; }

 private:
  std::string class_name_;
};

// The error value of the HID calls that have one: the library's message.
class HidError : public BridgeError {
 public:
  explicit HidError(std::string details) : BridgeError(details), details_(std::move(details)) {}
  const std::string& details() const { return details_; }
  friend bool operator==(const HidError& a, const HidError& b) { return a.details_ == b.details_; }

 private:
  std::string details_;
};

// A result that cannot be read: too short, malformed UTF-8, a device id that is no number,
// or an error result for a call that has no decoder for it.
class DecodeError : public BridgeError {
 public:
  using BridgeError::BridgeError;
};

// An enumeration tag that names no variant.
class RangeError : public DecodeError {
 public:
  using DecodeError::DecodeError;
};

// A result frame with action 2 (end of stream); no function of the library streams.
class ClosedStreamError : public BridgeError {
 public:
  using BridgeError::BridgeError;
};

// A result frame with an unknown action byte, or a handler-port message with an unknown tag.
class UnsupportedMessageError : public BridgeError {
 public:
  using BridgeError::BridgeError;
};

}  // namespace quillon::client
