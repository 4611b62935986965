// How a keyboard's broadcast changes its live status record.
#pragma once

#include "api/veyra_device/structures/broadcast_records.h"
#include "api/veyra_device/structures/status_records.h"

namespace quillon {

// Applies every entry of one broadcast to `status`, in order, printing a "Broadcast arrived: "
// line per entry and the lines of the kinds (system commands, layer, load, profile, key
// presses and releases, Hall-key reloads, key travel samples, error and log texts).
void apply_broadcast(DeviceStatus& status, const BroadCast& broadcast);

}  // namespace quillon
