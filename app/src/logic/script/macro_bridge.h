// The script engine's meeting points with the library: scripts as the library's
// VeyraScript records, and the library's global input capture feeding the
// current macro recorder. Every call here goes through the bridge, which must
// be initialised.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core_lib_generated.h"
#include "logic/script/macro.h"
#include "logic/script/macro_recorder.h"

namespace quillon::script {

// The macro of a stored script record.
Macro fromVeyraScript(std::string name, client::VeyraScript& script, int64_t index,
                      Diagnostics& log = consoleDiagnostics());
// A new script record over the macro's script with the repeat behaviour `loop`.
std::shared_ptr<client::VeyraScript> toVeyraScript(const Macro& macro, int loop,
                                                   Diagnostics& log = consoleDiagnostics());

// The fields of a library input event, each read once.
RecordedEvent recordedEventOf(client::InputEvent& event);

// Makes a recorder the current one and, the first time, starts the library's
// global capture, which from then on passes every captured event to the current
// recorder. A capture that could not be started is tried again by the next
// recording. The recorder records only events stamped at or after `recordFrom` (the capture's
// clock, MacroRecorder::recordFrom).
client::Future<std::shared_ptr<MacroRecorder>> createMacroRecorder(MacroRecorder::OnInstr onInstr,
                                                                   uint64_t recordFrom = 0);

// Whether the global capture runs (or is being started).
bool inputRecordStarted();

// Ends a recording: the recorder stops being the current one, and a start of
// the capture still under way never makes it current when it completes.
void stopMacroRecorder(const std::shared_ptr<MacroRecorder>& recorder);

// Why the global capture cannot record on this desktop: no X server at all, or a Wayland
// session without one (the page tells the user in the texts' words); none when it may.
// `display`, `waylandDisplay` and `sessionType` are DISPLAY, WAYLAND_DISPLAY
// and XDG_SESSION_TYPE.
enum class CaptureBlock { noDisplay, waylandSession };
std::optional<CaptureBlock> captureUnavailable(const std::string& display, const std::string& waylandDisplay,
                                               const std::string& sessionType);
// The same for this process's environment.
std::optional<CaptureBlock> captureUnavailable();
// The reason the last start of the capture failed; empty when it did not.
const std::string& captureStartError();

}  // namespace quillon::script
