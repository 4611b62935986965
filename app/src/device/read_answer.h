// The keyboard's answer to one read of the device model, the mirror of WriteAnswer: the
// caller's own copy of what was read (as the model loaded it, or from the keyboard now), else
// the failure's own text.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillon::model {

// How fresh a read is to be: as the model loaded it (the keyboard is read only for a part that
// is not loaded), or read from the keyboard now.
enum class Freshness { asLoaded, fromKeyboard };

// One record.
template <class R>
struct ReadAnswer {
  // The caller's own copy: changing it changes neither the model nor the keyboard. Null when
  // nothing was read.
  std::shared_ptr<R> record;
  // Empty when the record was read.
  std::string failure;

  bool read() const { return record != nullptr; }
  explicit operator bool() const { return read(); }

  static ReadAnswer failed(std::string text) { return ReadAnswer{nullptr, std::move(text)}; }
};

// A list of records, each the caller's own copy, by their place in the keyboard's list.
template <class R>
struct ReadAnswers {
  std::vector<std::shared_ptr<R>> records;
  // Empty when the list was read.
  std::string failure;

  bool read() const { return failure.empty(); }
  explicit operator bool() const { return read(); }
};

// The answer of a load of the model's parts (VeyraDevice::getReady): whether every listed part
// holds its data, else the first failure's text.
struct ReadyAnswer {
  bool ready = false;
  std::string failure;
  // Not ready though every read answered: what a part lacks came back empty (a list without
  // entries, a read without its record), as the keyboard holds it; false when the load gave
  // up after reads that failed.
  bool answered = false;

  explicit operator bool() const { return ready; }
};

}  // namespace quillon::model
