/*
 * Carries the non-template steps of a bridge call, from raw argument buffer to returned or posted
 * answer. The buffer is checked first and freed once decoding ends; a borrow plan then locks the
 * objects behind the decoded arguments while the body runs. Results and panic frames of
 * synchronous calls are copied into a malloc'd block.
 */
#include "bridge_generated/call.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "api/log.h"

namespace quillon::bridge {

ArgumentMessage::ArgumentMessage(uint8_t* buffer, int32_t capacity, int32_t length)
    : buffer_(buffer), reader_(nullptr, 0) {
  // A constructor that throws runs no destructor: free the buffer here.
  if (length < 0 || capacity < 0 || length > capacity) {
    free();
    throw Panic("invalid argument message: data length " + std::to_string(length) +
                ", capacity " + std::to_string(capacity));
  }
  if (!buffer && length > 0) {
    free();
    throw Panic("invalid argument message: no buffer for " + std::to_string(length) + " bytes");
  }
  reader_ = Reader(buffer, static_cast<size_t>(length));
}

void ArgumentMessage::free() noexcept {
  // Nulling the pointer lets finish() free early and the destructor call this again without a
  // double free.
  std::free(buffer_);
  buffer_ = nullptr;
}

QuillonSyncResult to_sync_result(std::vector<uint8_t> frame) noexcept {
  if (frame.size() > static_cast<size_t>(INT32_MAX)) {
    // The answer's length does not fit the result's 32-bit length.
    try {
      frame = panic_frame("result of " + std::to_string(frame.size()) +
                          " bytes is too large for a synchronous answer");
    } catch (...) {
      return QuillonSyncResult{nullptr, 0};
    }
  }
  if (frame.empty()) return QuillonSyncResult{nullptr, 0};
  auto* data = static_cast<uint8_t*>(std::malloc(frame.size()));
  if (!data) return QuillonSyncResult{nullptr, 0};
  std::memcpy(data, frame.data(), frame.size());
  return QuillonSyncResult{data, static_cast<int32_t>(frame.size())};
}

BorrowPlan::BorrowPlan(std::vector<Entry> entries) : entries_(std::move(entries)) {
  // Orders 7, 3, 7 become 3, 7, 7. One common order keeps two calls from each waiting for a lock
  // the other holds, and puts repeats of an object side by side, as acquire() and release() need.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.order < b.order; });
  for (size_t i = 1; i < entries_.size(); ++i) {
    if (entries_[i].order == entries_[i - 1].order) {
      // The same object twice: fine when every borrow of it is shared.
      size_t j = i;
      while (j > 0 && entries_[j - 1].order == entries_[i].order) --j;
      // With 3, 7, 7 the match at i = 2 moves j back to 1, so entries 1 and 2 are checked before
      // any lock is taken.
      for (size_t k = j; k <= i; ++k) {
        if (entries_[k].exclusive) throw Panic(std::string(kBorrowConflict));
      }
    }
  }
}

void BorrowPlan::acquire() {
  // held_ counts the entries already passed, so if a lock call throws, release() undoes just
  // those.
  for (; held_ < entries_.size(); ++held_) {
    const auto& e = entries_[held_];
    // A second shared borrow of the same object shares the one lock already held.
    if (held_ > 0 && entries_[held_ - 1].object == e.object) continue;
    if (e.exclusive) {
      e.object->lock().lock();
    } else {
      e.object->lock().lock_shared();
    }
  }
}

void BorrowPlan::release() noexcept {
  while (held_ > 0) {
    --held_;
    const auto& e = entries_[held_];
    // Walking backwards, a repeated object is unlocked at its first entry, the one that acquire()
    // locked.
    if (held_ > 0 && entries_[held_ - 1].object == e.object) continue;
    if (e.exclusive) {
      e.object->lock().unlock();
    } else {
      e.object->lock().unlock_shared();
    }
  }
}

void post_current_panic(QuillonPort port) noexcept {
  try {
    // Needs an exception in flight, so it must be called from within a catch block.
    post_frame(port, panic_frame(current_exception_text()));
  } catch (...) {
    print_line("bridge: the panic result for port " + std::to_string(port) + " could not be posted");
  }
}

}  // namespace quillon::bridge
