// The macro page against the simulated keyboards: empty, two macros with the
// editor open and a step selected, a recording under way, and a macro file that could not be
// read.
#include <QWidget>

#include "device/device.h"
#include "logic/script/macro_recorder.h"
#include "screens/frames/frame_parts.h"
#include "screens/macro/macro_page_view.h"
#include "ui/shots/shot_registry.h"
#include "ui/shots/sim_devices.h"

namespace quillon::screens::macro {
namespace {

// The record button's action as on a desktop. The simulated library records from a desktop of
// its own, on which no one types; the page asks for a display first, which the offscreen
// gallery may not have.
void toggleRecording(MacroPage& page) {
  const bool hadDisplay = qEnvironmentVariableIsSet("DISPLAY");
  const QByteArray display = qgetenv("DISPLAY");
  if (display.isEmpty()) qputenv("DISPLAY", ":0");
  page.toggleRecording();
  if (hadDisplay) {
    qputenv("DISPLAY", display);
  } else {
    qunsetenv("DISPLAY");
  }
}

void showPage(ui::shots::ShotContext& ctx) {
  const auto kind = ui::shots::frameOf(ctx.look());
  auto keyboard = ui::shots::simulatedKeyboard(kind);
  if (!keyboard) return;
  auto m = model::VeyraDevice::open(*keyboard);
  PageEnv env;
  env.options = frameOptions(kind);
  env.model = m;
  auto* page = new MacroPage(env, ctx.frame());
  page->resize(ctx.frame()->size());
  page->show();
  auto& logic = *page->logic();
  ui::shots::waitUntil([&] { return logic.loaded(); });
  const auto settle = [&] {
    ui::shots::waitUntil([&] { return logic.busy() == 0 && m->pendingWrites() == 0; });
    ctx.settle();
  };
  // The keyboard's own macros go first (the gallery puts the keyboard back after the shot).
  while (!logic.macros().empty()) ui::shots::waitFor(logic.remove(logic.macros().front()));
  settle();
  ctx.capture("empty");

  ui::shots::waitFor(logic.add());
  ui::shots::waitFor(logic.add());
  settle();
  auto& editor = page->editor();
  editor.setMacro(logic.selected());
  editor.insert(script::MacroKeyboardInstr{4, script::MacroKeyState::pressed, 20});
  editor.insert(script::MacroDelayInstr{100});
  editor.insert(script::MacroKeyboardInstr{4, script::MacroKeyState::released, 10});
  editor.insert(script::MacroMouseBtnInstr{1, script::MacroKeyState::pressedAndReleased, 10});
  editor.insert(script::MacroAbsMovInstr{640, 360, 10});
  editor.select(0);
  logic.select(logic.selected());  // a refresh with the first step selected
  settle();
  ctx.capture("two_macros");

  // A recording under way, up once the capture answered (the first recording waits for the
  // library's listener).
  toggleRecording(*page);
  const bool up = ui::shots::waitUntil([] { return script::MacroRecorder::current() != nullptr; });
  settle();
  if (!up || !page->recording() || !page->failureText().isEmpty()) {
    ctx.fail(QStringLiteral("the recording did not start: ") + page->failureText());
  }
  ctx.capture("recording");
  if (page->recording()) toggleRecording(*page);
  settle();

  // An import of a file that cannot be read: the failure line names it.
  struct Unreadable : macros::MacroFileDialogs {
    client::Future<std::optional<std::string>> chooseImport() override {
      return client::Future<std::optional<std::string>>::ready(std::string("/dev/zero"));
    }
    client::Future<std::optional<std::string>> chooseExport(std::string) override {
      return client::Future<std::optional<std::string>>::ready(std::nullopt);
    }
  };
  page->setDialogs(std::make_shared<Unreadable>());
  ui::shots::waitFor(logic.importFile());
  settle();
  if (page->failureText().isEmpty()) ctx.fail(QStringLiteral("the import told nothing"));
  ctx.capture("unreadable_file");
}

QUILLON_SHOT_LOOKS(macro_page, QSize(1920, 850), ui::shots::tklLooks()) { showPage(ctx); }
QUILLON_SHOT_LOOKS(macro_page_sixty, QSize(1720, 1010),
                   std::vector<ui::shots::Look>{ui::shots::Look::sixty}) {
  showPage(ctx);
}
// In the room the 60% frame gives its pages in the default 1400 x 800 window.
QUILLON_SHOT_LOOKS(macro_page_sixty_frame_room, QSize(1400 - 224, 800 - 80),
                   std::vector<ui::shots::Look>{ui::shots::Look::sixty}) {
  showPage(ctx);
}

}  // namespace
}  // namespace quillon::screens::macro
