// What every part of the device model shares: the link back to its keyboard's model (for the
// bridge handle, the write queue and the error observable) and the getter rule: a record field
// that is absent puts the getter's text into the model's error and answers the fallback.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace quillon::model {

class VeyraDevice;

// A part's record as the keyboard gave it or took it last. Everyone reads it, through a const
// record; only the part (`Owner`) and its model replace it, with what the keyboard answered. A
// change of the record is the caller's own copy (deepClone) written through the model's verbs.
template <class R, class Owner>
class PartRecord {
 public:
  PartRecord() = default;
  // A copy is another read-only view of the same record; nothing but the owner replaces it.
  PartRecord(const PartRecord&) = default;
  PartRecord& operator=(const PartRecord&) = delete;

  const R* operator->() const { return record_.get(); }
  const R& operator*() const { return *record_; }
  explicit operator bool() const { return record_ != nullptr; }
  std::shared_ptr<const R> get() const { return record_; }
  operator std::shared_ptr<const R>() const { return record_; }  // NOLINT: the record, read-only
  friend bool operator==(const PartRecord& part, std::nullptr_t) { return part.record_ == nullptr; }
  friend bool operator==(const PartRecord& a, const PartRecord& b) { return a.record_ == b.record_; }
  friend bool operator==(const PartRecord& part, const std::shared_ptr<const R>& record) {
    return part.record_ == record;
  }

 private:
  friend Owner;
  friend class VeyraDevice;
  explicit PartRecord(std::shared_ptr<R> record) : record_(std::move(record)) {}
  PartRecord& operator=(std::shared_ptr<R> record) {
    record_ = std::move(record);
    return *this;
  }
  void reset() { record_.reset(); }
  // The record itself, for the part's own following of the keyboard (a status report that
  // changes one field of what it holds).
  R* held() const { return record_.get(); }

  std::shared_ptr<R> record_;
};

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
