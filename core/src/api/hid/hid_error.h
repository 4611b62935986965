// HidError: the error value of the HID layer, one text.
#pragma once

#include <string>
#include <utility>

#include "api/debug_text.h"

namespace quillon {

struct HidError {
  std::string details;

  HidError() = default;
  explicit HidError(std::string text) : details(std::move(text)) {}

  // The display form: the details alone.
  const std::string& display() const { return details; }
  // The debug rendering: HidError { details: "Device not found" }, the details quoted with
  // quotation marks, backslashes and control characters escaped.
  std::string debug_string() const { return "HidError { details: " + quoted_text(details) + " }"; }

  friend bool operator==(const HidError&, const HidError&) = default;
};

}  // namespace quillon
