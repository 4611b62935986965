// The generated dispatch switches, as the library's exports use them.
#pragma once

#include <cstdint>
#include <optional>

#include "quillon/bridge_host.h"

namespace quillon::bridge {

// The synchronous wire function of `id` run on the caller's thread, or absent (the buffer
// untouched) when `id` is no synchronous function.
std::optional<QuillonSyncResult> dispatch_sync_table(int32_t id, uint8_t* buffer, int32_t capacity,
                                                     int32_t length) noexcept;
// Starts the normal or asynchronous wire function of `id`; false (the buffer untouched) when
// `id` is neither.
bool dispatch_primary_table(int32_t id, QuillonPort port, uint8_t* buffer, int32_t capacity,
                            int32_t length) noexcept;
uint32_t table_content_hash() noexcept;

}  // namespace quillon::bridge
