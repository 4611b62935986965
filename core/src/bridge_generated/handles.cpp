#include "bridge_generated/handles.h"

namespace quillon::bridge {

uint64_t next_order_number() noexcept {
  static std::atomic<uint64_t> counter{0};  // trivially destructible: usable at exit
  return counter.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace quillon::bridge
