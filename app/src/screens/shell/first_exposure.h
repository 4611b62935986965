// Work that should not compete with the first frame: it runs once a window is first exposed
// on the screen, or after a fallback time when no exposure comes (a window started minimised,
// a platform that sends none).
#pragma once

#include <QWidget>

#include <chrono>
#include <functional>

namespace quillon::screens {

inline constexpr std::chrono::milliseconds kFirstExposureFallback{1500};

// Runs `then` once, on the event loop, when `window` is first exposed or after `fallback`,
// whichever comes first; never when the window is gone before.
void afterFirstExposed(QWidget* window, std::function<void()> then,
                       std::chrono::milliseconds fallback = kFirstExposureFallback);

}  // namespace quillon::screens
