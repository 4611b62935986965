// How long the library waits for the keyboard's reply to a request, once the request's last
// packet went out: one figure for the library's channel and the application, which tells a
// write the keyboard refused (answered sooner) from one it never answered (a wait this long).
//
// Header-only and constexpr, standard library only, so that both halves can use it.
#pragma once

#include <chrono>

namespace quillon::channel_timing {

inline constexpr std::chrono::milliseconds kReplyWait{800};

}  // namespace quillon::channel_timing
