#include "logic/script/macro_bridge.h"

#include <exception>

namespace quillon::script {
namespace {

bool gInputRecordStarted = false;

// The capture's callable: each event goes to the current recorder; always answered true.
client::Future<bool> onCapturedEvent(std::shared_ptr<client::InputEvent> event) {
  if (event && MacroRecorder::current()) MacroRecorder::deliver(recordedEventOf(*event));
  return client::Future<bool>::ready(true);
}

}  // namespace

Macro fromVeyraScript(std::string name, client::VeyraScript& script, int64_t index,
                      Diagnostics& log) {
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
  if (const auto code = event.keyCode()) fields.keyCode = *code;
  fields.mouseX = event.mouseX();
  fields.mouseY = event.mouseY();
  fields.scrollX = event.scrollX();
  fields.scrollY = event.scrollY();
  fields.timeNanosec = event.timeNanosec();
  return fields;
}

bool inputRecordStarted() { return gInputRecordStarted; }

client::Future<std::shared_ptr<MacroRecorder>> createMacroRecorder(MacroRecorder::OnInstr onInstr) {
  auto recorder = std::make_shared<MacroRecorder>(std::move(onInstr));
  client::Promise<std::shared_ptr<MacroRecorder>> promise;
  auto future = promise.future();
  if (gInputRecordStarted) {
    MacroRecorder::current() = recorder;
    promise.setValue(recorder);
    return future;
  }
  gInputRecordStarted = true;
  try {
    const auto callback = client::input_recorder::createSafeCallbackStr(onCapturedEvent);
    client::input_recorder::startInputRecord(*callback).then(
        [promise, recorder, callback](client::Future<bool> started) mutable {
          bool ok = false;
          try {
            ok = started.get();
          } catch (const std::exception& error) {
            consoleDiagnostics().line(std::string("Failed to start input record: ") + error.what());
          }
          gInputRecordStarted = ok;
          MacroRecorder::current() = recorder;
          promise.setValue(recorder);
        });
  } catch (const std::exception& error) {
    gInputRecordStarted = false;
    consoleDiagnostics().line(std::string("Failed to start input record: ") + error.what());
    MacroRecorder::current() = recorder;
    promise.setValue(recorder);
  }
  return future;
}

}  // namespace quillon::script
