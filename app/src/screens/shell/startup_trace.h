// Start-up timing for the measurement script: with QUILLON_STARTUP_TRACE=1 the application
// prints, on the standard output, when its first window is exposed and when a TKL frame is
// first shown, as "startup-trace <event> <ms since the process started> <wall clock ns>".
// QUILLON_STARTUP_OPEN names frames to open one after the other ("tkl", "60", or "tkl,60"):
// each keyboard of that kind is opened as soon as it is listed, as a pick in the selection
// dialog would, traced "listed-one" / "listed-several" when the list first holds keyboards and
// "tkl-frame" / "sixty-frame" when the frame shows; the welcome page comes back before the
// next.
#pragma once

#include <QWidget>

namespace quillon::screens {

class RootView;

bool startupTraceOn();
void traceStartup(const char* event);
// Traces `event` once, when `window` is first exposed on the screen.
void traceWhenExposed(QWidget* window, const char* event);
// Arms the automatic opens of QUILLON_STARTUP_OPEN and their traces.
void armStartupOpen(RootView* root);

}  // namespace quillon::screens
