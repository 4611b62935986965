// The lighting page against the simulated keyboards: each effect group chosen,
// the picker while a drag moves it, and on the TKL the light bar's panel.

#include <QWidget>
#include <string>
#include <utility>
#include <vector>

#include "bridge/library.h"
#include "device/device.h"
#include "screens/frames/frame_parts.h"
#include "screens/lighting/lighting_page.h"
#include "screens/lighting/lighting_shots.h"
#include "ui/shots/shot_registry.h"
#include "ui/shots/sim_devices.h"

namespace quillon::screens::lighting {

void showLiveBar(LightingPage& page, ui::shots::ShotContext& ctx) {
  if (page.bar() == nullptr) return;
  auto& logic = page.logic();
  if (!ui::shots::waitUntil([&] { return logic.indicatorReady(); })) {
    ctx.fail(QStringLiteral("the light bar never learnt its LEDs"));
    return;
  }
  // One reading, counted on its way to the bar (a read under way counts as well).
  size_t readings = 0;
  const auto repaint = logic.barChanged;
  logic.barChanged = [&readings, repaint] {
    ++readings;
    if (repaint) repaint();
  };
  logic.pollIndicator();
  const bool read = ui::shots::waitUntil([&] { return readings > 0; });
  logic.barChanged = repaint;
  if (!read) ctx.fail(QStringLiteral("no reading of the light bar landed"));
  ctx.settle();
}

namespace {

namespace lt = ::quillon::lighting;

void showPage(ui::shots::ShotContext& ctx) {
  const auto kind = ui::shots::frameOf(ctx.look());
  auto keyboard = ui::shots::simulatedKeyboard(kind);
  if (!keyboard) return;
  auto m = model::VeyraDevice::open(*keyboard);
  m->profileChangedClearAllCache();
  PageEnv env;
  env.options = frameOptions(kind);
  env.model = m;
  auto* page = new LightingPage(env, ctx.frame());
  page->resize(ctx.frame()->size());
  page->show();
  auto& logic = page->logic();
  ui::shots::waitUntil([&] { return logic.loaded() && !logic.loading(); });
  auto settleWrites = [&] {
    ui::shots::waitUntil([&] { return m->pendingWrites() == 0; });
    ctx.settle();
  };
  settleWrites();
  showLiveBar(*page, ctx);
  ctx.capture("loaded");
  for (int g = 0; g < lt::kEffectGroupCount; ++g) {
    logic.tapGroup(g);
    settleWrites();
    ctx.capture(QStringLiteral("group_%1").arg(g));
  }
  // A drag in the picker with the effect colour bound: the tile follows the
  // picker.
  logic.tapGroup(0);
  logic.bind({lt::TargetId::Kind::effect, 0});
  logic.pickerMoved({1, 200, 0.7, 0.8});
  ctx.settle();
  ctx.capture("dragging");
  logic.pickerCommitted(logic.pickerColour());
  logic.bind({lt::TargetId::Kind::indicator, 4});
  logic.pickerCommitted(lt::argbToHsv(0xFF00FF80));
  settleWrites();
  ctx.capture("indicator");
}

// The page at the size its frame gives it: the TKL canvas below its tab bar; a
// 60% window.
QUILLON_SHOT_LOOKS(lighting_page, QSize(1920, 1000), ui::shots::tklLooks()) { showPage(ctx); }
QUILLON_SHOT_LOOKS(lighting_page_sixty, QSize(1720, 1010),
                   std::vector<ui::shots::Look>{ui::shots::Look::sixty}) {
  showPage(ctx);
}

}  // namespace
}  // namespace quillon::screens::lighting
