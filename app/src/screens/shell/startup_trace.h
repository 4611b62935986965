// Start-up timing for the measurement script: with QUILLON_STARTUP_TRACE=1 the application
// prints, on the standard output, when its first window is exposed and when a TKL frame is
// first shown, as "startup-trace <event> <ms since the process started> <wall clock ns>".
// With QUILLON_STARTUP_OPEN=tkl it also opens the first TKL keyboard of the device list as
// soon as it is listed, as a pick in the selection dialog would.
#pragma once

#include <QWidget>

namespace quillon::screens {

class RootView;

bool startupTraceOn();
void traceStartup(const char* event);
// Traces `event` once, when `window` is first exposed on the screen.
void traceWhenExposed(QWidget* window, const char* event);
// Arms the automatic open of QUILLON_STARTUP_OPEN and the frame's trace.
void armStartupOpen(RootView* root);

}  // namespace quillon::screens
