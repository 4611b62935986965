// The library's identity, generated into the build folder when the library is built.
#include "quillon_build_info.h"

#include <string>

#include "api/veyra_device/device.h"

namespace quillon {

std::string get_lib_name() { return "quillon_core"; }
std::string get_lib_version() { return QUILLON_LIB_VERSION; }
std::string get_lib_build_time() { return QUILLON_LIB_BUILD_TIME; }

}  // namespace quillon
