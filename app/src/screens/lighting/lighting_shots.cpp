// The lighting page against the simulated keyboards: each effect group chosen,
// the picker while a drag moves it, and on the TKL the light bar's panel.

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

#include "bridge/library.h"
#include "device/device.h"
#include "screens/frames/frame_parts.h"
#include "logic/lighting/picker_fields.h"
#include "screens/lighting/lighting_page.h"
#include "ui/shots/shot_registry.h"
#include "ui/shots/sim_devices.h"

namespace quillon::screens::lighting {
namespace {

namespace lt = ::quillon::lighting;

void showPage(ui::shots::ShotContext& ctx, bool withoutLightBar = false) {
  const auto kind = ui::shots::frameOf(ctx.look());
  auto keyboard = ui::shots::simulatedKeyboard(kind);
  if (!keyboard) return;
  // The keyboard's effect and light-bar records are put back after the pictures' changes.
  const ui::shots::SimRecordsKept kept(kind, {{0x26, 0}, {0x2A, 0}, {0x2A, 1}, {0x2A, 2}, {0x2A, 3}});
  if (withoutLightBar) {
    for (uint8_t i = 0; i < 4; ++i) ui::shots::eraseSimRecord(kind, 0x2A, i);
  }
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
  ctx.capture("loaded");
  if (withoutLightBar) return;
  // The brightness slider held at 70 %: its value over the round thumb.
  {
    auto* slider = page->controls()->brightness()->slider();
    const QRectF track = slider->trackRect();
    const QPointF local(track.left() + 0.7 * track.width(), track.center().y());
    const QPointF global = slider->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(slider, &press);
    ctx.settle();
    ctx.capture("slider_held");
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, {}, {});
    QApplication::sendEvent(slider, &release);
    settleWrites();
  }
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
  // The colour text field in each of its other formats.
  if (auto* field = page->picker()->textField()) {
    for (auto format : {lt::ColorFormat::hsv, lt::ColorFormat::hsl, lt::ColorFormat::hex}) {
      Q_EMIT field->format()->changed(static_cast<int>(format));
      ctx.settle();
      ctx.capture(QStringLiteral("text_") + lt::formatName(format).toLower());
    }
  }
}

// The page at the size its frame gives it: the TKL canvas below its tab bar; a
// 60% window.
QUILLON_SHOT_LOOKS(lighting_page, QSize(1920, 1000), ui::shots::tklLooks()) { showPage(ctx); }
// A keyboard whose light bar's records cannot be read: the panel says so.
QUILLON_SHOT_LOOKS(lighting_page_no_light_bar, QSize(1920, 1000), ui::shots::tklLooks()) {
  showPage(ctx, true);
}
QUILLON_SHOT_LOOKS(lighting_page_sixty, QSize(1720, 1010),
                   std::vector<ui::shots::Look>{ui::shots::Look::sixty}) {
  showPage(ctx);
}

}  // namespace
}  // namespace quillon::screens::lighting
