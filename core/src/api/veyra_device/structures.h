// Every device record of the library.
#pragma once

#include "api/veyra_device/structures/key_records.h"
#include "api/veyra_device/structures/system_records.h"
#include "api/veyra_device/structures/report_header.h"
#include "api/veyra_device/structures/broadcast_records.h"
#include "api/veyra_device/structures/buffer_records.h"
#include "api/veyra_device/structures/status_records.h"
#include "api/veyra_device/structures/event_records.h"
#include "api/veyra_device/structures/text_records.h"
#include "api/veyra_device/structures/lighting_records.h"
#include "api/veyra_device/structures/display_records.h"
#include "api/veyra_device/structures/lcd_records.h"
