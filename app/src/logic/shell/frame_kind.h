// The two frames a keyboard is configured in. The welcome page's routing chooses one, and
// the frames (with their themes) are the only code that tells them apart.
#pragma once

namespace quillon::shell {

enum class FrameKind { sixty, tkl };

}  // namespace quillon::shell
