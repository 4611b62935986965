// What every part of the device model shares: the link back to its keyboard's model (for the
// bridge handle, the write queue and the error observable) and the getter rule: a record field
// that is absent puts the getter's text into the model's error and answers the fallback.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace quillon::model {

class VeyraDevice;

class Part {
 public:
  // The keyboard's model; null before the first load, or once the model is gone.
  std::shared_ptr<VeyraDevice> device() const { return device_.lock(); }

 protected:
  Part() = default;
  explicit Part(std::weak_ptr<VeyraDevice> device) : device_(std::move(device)) {}
  ~Part() = default;

  void attach(const std::shared_ptr<VeyraDevice>& device) { device_ = device; }
  // Puts `text` into the model's error observable.
  void fail(const std::string& text) const;

  template <class T, class F>
  F orFail(const std::optional<T>& value, const char* text, F fallback) const {
    if (value) return static_cast<F>(*value);
    fail(text);
    return fallback;
  }

  std::weak_ptr<VeyraDevice> device_;
};

}  // namespace quillon::model
