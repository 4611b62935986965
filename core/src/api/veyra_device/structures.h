// Every device record of the library.
#pragma once

#include "api/veyra_device/structures/key_records.h"
