/*
 * Turns macros into the library's script records and back, and feeds the library's input capture
 * to the current recorder. createMacroRecorder starts the capture or reuses a running one; from
 * then on onCapturedEvent copies each event's fields and hands them to MacroRecorder::deliver.
 * Three file-wide variables tie the calls together: whether the capture runs or is starting, which
 * recorder waits for that start, and why the last start failed. captureUnavailable needs none of
 * them and can be asked before recording.
 */
#include "logic/script/macro_bridge.h"

#include <cstdlib>
#include <exception>

namespace quillon::script {
namespace {

// Set before the start has completed, so that a second recording begun meanwhile does not start a
// second capture; put back to false when the start fails.
bool gInputRecordStarted = false;
// The recorder whose start of the capture is under way; only it becomes current
// then.
std::weak_ptr<MacroRecorder> gPending;
std::string gStartError;
const char* const kCaptureRefused =
    "Recording could not start: the X display does not let this application see the input of "
    "other windows (its RECORD extension is missing or refused the recording).";

// An unset variable and an empty one both give an empty string; the null check is needed because a
// std::string cannot be built from a null pointer.
std::string envOf(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The capture's callable: each event goes to the current recorder, which takes it by its own
// time (not by when it arrives); always answered true.
client::Future<bool> onCapturedEvent(std::shared_ptr<client::InputEvent> event) {
  if (event && MacroRecorder::current()) MacroRecorder::deliver(recordedEventOf(*event));
  return client::Future<bool>::ready(true);
}

}  // namespace

Macro fromVeyraScript(std::string name, client::VeyraScript& script, int64_t index, Diagnostics& log) {
  const std::vector<uint8_t> bytes = script.intoVec();
  return Macro::fromScriptBytes(std::move(name), bytes, index, log);
}

std::shared_ptr<client::VeyraScript> toVeyraScript(const Macro& macro, int loop, Diagnostics& log) {
  const ScriptBytes script = macro.toScriptBytes(loop, log);
  const std::shared_ptr<client::RwBytes> bytes = client::RwBytes::create(script.bytes);
  return client::VeyraScript::create(*bytes);
}

RecordedEvent recordedEventOf(client::InputEvent& event) {
  RecordedEvent fields;
  fields.eventType = event.eventType();
  // An event without a code leaves keyCode unset, and the recorder then skips it if its kind needs
  // one.
  if (const auto code = event.keyCode()) fields.keyCode = *code;
  fields.mouseX = event.mouseX();
  fields.mouseY = event.mouseY();
  fields.scrollX = event.scrollX();
  fields.scrollY = event.scrollY();
  fields.timeNanosec = event.timeNanosec();
  return fields;
}

bool inputRecordStarted() { return gInputRecordStarted; }

client::Future<std::shared_ptr<MacroRecorder>> createMacroRecorder(MacroRecorder::OnInstr onInstr,
                                                                   uint64_t recordFrom) {
  auto recorder = std::make_shared<MacroRecorder>(std::move(onInstr));
  recorder->recordFrom(recordFrom);
  client::Promise<std::shared_ptr<MacroRecorder>> promise;
  auto future = promise.future();
  if (gInputRecordStarted) {
    // Forgetting the pending recorder keeps an earlier start that completes later from replacing
    // this newer one.
    gPending.reset();
    MacroRecorder::current() = recorder;
    promise.setValue(recorder);
    return future;
  }
  gInputRecordStarted = true;
  gPending = recorder;
  gStartError.clear();
  try {
    const auto callback = client::input_recorder::createSafeCallbackStr(onCapturedEvent);
    // The continuation holds the callback as well, so this handle to it does not end with the try
    // block.
    client::input_recorder::startInputRecord(*callback).then(
        [promise, recorder, callback](client::Future<bool> started) mutable {
          bool ok = false;
          try {
            ok = started.get();
            // The library answers false when the display has no RECORD extension, refused the
            // recording or could not be reached (it writes which on its error output).
            if (!ok) gStartError = kCaptureRefused;
          } catch (const std::exception& error) {
            gStartError = std::string("The input capture did not start: ") + error.what();
            consoleDiagnostics().line(std::string("Failed to start input record: ") + error.what());
          }
          gInputRecordStarted = ok;
          // A recording stopped or started anew meanwhile is not this one any
          // more.
          if (gPending.lock() == recorder) {
            MacroRecorder::current() = recorder;
            gPending.reset();
          }
          // The future yields the recorder even when the capture failed, so success has to be read
          // from inputRecordStarted or captureStartError.
          promise.setValue(recorder);
        });
  } catch (const std::exception& error) {
    // A start that throws at once ends like one that fails later: the flag is lowered so the next
    // recording tries again, and the caller still gets its recorder.
    gInputRecordStarted = false;
    gPending.reset();
    gStartError = std::string("The input capture did not start: ") + error.what();
    consoleDiagnostics().line(std::string("Failed to start input record: ") + error.what());
    MacroRecorder::current() = recorder;
    promise.setValue(recorder);
  }
  return future;
}

void stopMacroRecorder(const std::shared_ptr<MacroRecorder>& recorder) {
  if (!recorder) return;
  // The comparison lets an old recorder be stopped without ending a newer one. The capture itself
  // keeps running, and its events are dropped while no recorder is current.
  if (MacroRecorder::current() == recorder) MacroRecorder::current().reset();
  if (gPending.lock() == recorder) gPending.reset();
}

std::optional<CaptureBlock> captureUnavailable(const std::string& display, const std::string& waylandDisplay,
                                               const std::string& sessionType) {
  // DISPLAY decides first: with DISPLAY ":0" and WAYLAND_DISPLAY "wayland-0" the answer is none,
  // as an X server is named. Without DISPLAY, either Wayland sign gives waylandSession.
  if (display.empty() && (sessionType == "wayland" || !waylandDisplay.empty())) {
    return CaptureBlock::waylandSession;
  }
  if (display.empty()) return CaptureBlock::noDisplay;
  return std::nullopt;
}

std::optional<CaptureBlock> captureUnavailable() {
  return captureUnavailable(envOf("DISPLAY"), envOf("WAYLAND_DISPLAY"), envOf("XDG_SESSION_TYPE"));
}

const std::string& captureStartError() { return gStartError; }

}  // namespace quillon::script
