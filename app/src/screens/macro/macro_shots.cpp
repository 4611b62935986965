// The macro page against the simulated keyboards: empty, two macros with the
// editor open and a step selected, and a recording under way.
#include <QWidget>

#include "device/device.h"
#include "screens/frames/frame_parts.h"
#include "screens/macro/macro_page_view.h"
#include "ui/shots/shot_registry.h"
#include "ui/shots/sim_devices.h"

namespace quillon::screens::macro {
namespace {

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
  // The keyboard's own macros go first; they are put back at the end.
  const auto kept = logic.macros();
  std::vector<std::pair<int64_t, std::string>> names;
  for (const auto& macro : kept) names.emplace_back(macro->index, macro->name);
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
  page->toggleRecording();  // and stopped again: a refresh with the first step
                            // selected
  page->toggleRecording();
  editor.select(0);
  logic.select(logic.selected());
  settle();
  ctx.capture("two_macros");

  page->toggleRecording();
  settle();
  ctx.capture("recording");
  if (page->recording()) page->toggleRecording();

  // Back as the keyboard was.
  while (!logic.macros().empty()) ui::shots::waitFor(logic.remove(logic.macros().front()));
  for (const auto& [slot, name] : names) {
    ui::shots::waitFor(logic.add());
    if (logic.selected()) ui::shots::waitFor(logic.rename(logic.selected(), name));
  }
  settle();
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
