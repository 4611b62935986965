// The latest entries of a long record, numbered from the first one ever added: a record that a
// long run would grow without bound keeps only its newest `capacity` entries, while counts and
// entry numbers stay those of every entry added, so a reader that remembers count() reads on
// from there. Not locked: its owner holds its own lock around every call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <iterator>
#include <utility>
#include <vector>

namespace quillon::sim {

template <class T>
class CountedRing {
 public:
  explicit CountedRing(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}

  void push(T entry) {
    if (held_.size() == capacity_) held_.pop_front();
    held_.push_back(std::move(entry));
    ++count_;
  }
  // At least 1; the oldest entries beyond it are dropped.
  void set_capacity(size_t capacity) {
    capacity_ = std::max<size_t>(capacity, 1);
    while (held_.size() > capacity_) held_.pop_front();
  }
  // Entries added, held or dropped: the number the next one gets.
  size_t count() const { return count_; }
  // The held entries, oldest first.
  std::vector<T> held() const { return {held_.begin(), held_.end()}; }
  // The held entries from entry number `from` on (all held ones when `from` was dropped).
  std::vector<T> since(size_t from) const {
    const size_t first = count_ - held_.size();
    const size_t skip = std::min(from > first ? from - first : 0, held_.size());
    return {std::next(held_.begin(), static_cast<std::ptrdiff_t>(skip)), held_.end()};
  }

 private:
  // A deque: an entry added never waits for the held ones to move.
  std::deque<T> held_;
  size_t capacity_;
  size_t count_ = 0;
};

}  // namespace quillon::sim
