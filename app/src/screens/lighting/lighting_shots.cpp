// The lighting page against the simulated keyboards: each effect group chosen,
// the picker while a drag moves it, and on the TKL the light bar's panel and a
// tile's drop-down open.

#include <QApplication>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QKeyEvent>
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
#include "screens/lighting/lighting_shots.h"
#include "screens/lighting/lighting_widgets.h"
#include "ui/controls/controls.h"
#include "ui/controls/panels.h"
#include "ui/theme/look.h"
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
  // The first read of the bar ended, answered or not: the bar then shows the keyboard's
  // colours, or keeps its own (they stay while the keyboard's lights stand still).
  if (!ui::shots::waitUntil([&] { return logic.indicatorRead(); })) {
    ctx.fail(QStringLiteral("no read of the light bar ended"));
  }
  ctx.settle();
}

namespace {

namespace lt = ::quillon::lighting;

// The pointer resting on a control of the light bar: its preview's bubble.
void hover(ui::shots::ShotContext& ctx, QWidget* w, QPoint at) {
  QEnterEvent enter(at, w->mapTo(w->window(), at), w->mapToGlobal(at));
  QCoreApplication::sendEvent(w, &enter);
  QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, {}, {});
  QCoreApplication::sendEvent(w, &move);
  ctx.advance(ui::controls::kTooltipShowMs + 40);
}

void leave(ui::shots::ShotContext& ctx, QWidget* w) {
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(w, &leave);
  ctx.advance(ui::controls::kTooltipHideMs + 20);
}

void showPreviews(ui::shots::ShotContext& ctx, AmbientPanel& ambient) {
  QWidget* breath = ambient.backgroundOption(1);
  hover(ctx, breath, breath->rect().center());
  ctx.capture("breath_preview");
  leave(ctx, breath);
  hover(ctx, ambient.rowLabel(0), QPoint(20, 12));
  ctx.advance(800);
  ctx.capture("key_depth_preview");
  leave(ctx, ambient.rowLabel(0));
  auto* preset = ambient.preset();
  preset->open();
  ctx.advance(400);
  if (auto menu = preset->menu()) {
    hover(ctx, menu, menu->itemRect(1).center().toPoint());
    ctx.advance(1200);
    ctx.capture("preset_preview");
    leave(ctx, menu);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, {}, {});
    QWidget* backdrop = ctx.frame()->window()->findChild<QWidget*>(QStringLiteral("menuBackdrop"));
    if (backdrop) {
      QCoreApplication::sendEvent(backdrop, &press);
      QCoreApplication::sendEvent(backdrop, &release);
    }
    ctx.advance(400);
  }
}

// The rainbow tile's drop-down open, its names rolling in their rows (later with the pointer
// on the fourth row); then shut again.
void showEffectMenu(ui::shots::ShotContext& ctx, LightingPage& page) {
  auto* field = page.effect()->groupTile(1)->dropdown();
  field->open();
  ctx.advance(400);
  ctx.capture("effect_menu");
  ctx.advance(3000);
  auto menu = field->menu();
  if (!menu) return ctx.fail(QStringLiteral("the tile's drop-down opened no menu"));
  QMouseEvent move(QEvent::MouseMove, menu->itemRect(3).center(), menu->mapToGlobal(menu->itemRect(3).center()),
                   Qt::NoButton, {}, {});
  QCoreApplication::sendEvent(menu, &move);
  ctx.capture("effect_menu_rolled");
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(menu, &escape);
  ctx.advance(400);
}

void showPage(ui::shots::ShotContext& ctx, bool withoutLightBar = false) {
  const auto kind = ui::shots::frameOf(ctx.look());
  auto keyboard = ui::shots::simulatedKeyboard(kind);
  if (!keyboard) return;
  // The shot runner puts the keyboard's records back after the picture.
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
  showLiveBar(*page, ctx);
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
  if (auto* ambient = page->ambient()) showPreviews(ctx, *ambient);
  if (page->backlightBar()) showEffectMenu(ctx, *page);
}

// The page at the size its frame gives it: the TKL canvas below its tab bar; a
// 60% window.
QUILLON_SHOT_LOOKS(lighting_page, QSize(1920, 1000), ui::shots::tklLooks()) { showPage(ctx); }
// A keyboard whose light bar's records cannot be read: the panel says so.
QUILLON_SHOT_LOOKS(lighting_page_no_light_bar, QSize(1920, 1000), ui::shots::tklLooks()) {
  showPage(ctx, true);
}
// The page before its effect is read (the keyboard answers late): the TKL's stands at once,
// each panel with its busy indicator; then a keyboard that refuses the read: the failure is
// told (over the TKL's busy indicators, which stay).
void showLoading(ui::shots::ShotContext& ctx) {
  const auto kind = ui::shots::frameOf(ctx.look());
  auto keyboard = ui::shots::simulatedKeyboard(kind);
  if (!keyboard) return;
  for (const bool refused : {false, true}) {
    if (refused) {
      ui::shots::refuseSimReplies(kind, 0x26, 18);
    } else {
      ui::shots::delaySimReplies(kind, 0x26, std::chrono::milliseconds(700));
    }
    // A model of its own, which holds no effect yet.
    model::VeyraDevice::close(keyboard->id());
    auto m = model::VeyraDevice::open(*keyboard);
    PageEnv env;
    env.options = frameOptions(kind);
    env.model = m;
    auto* page = new LightingPage(env, ctx.frame());
    page->resize(ctx.frame()->size());
    page->show();
    if (refused) {
      ui::shots::waitUntil([&] { return !page->logic().loading() && page->logic().ambientLoaded(); });
      ctx.capture("refused");
    } else {
      ctx.capture("effect_late");
      ui::shots::waitUntil([&] { return !page->logic().loading(); });
    }
    delete page;
    model::VeyraDevice::close(keyboard->id());
  }
}
QUILLON_SHOT_LOOKS(lighting_page_loading, QSize(1920, 1000), ui::shots::tklLooks()) { showLoading(ctx); }
QUILLON_SHOT_LOOKS(lighting_page_sixty, QSize(1720, 1010),
                   std::vector<ui::shots::Look>{ui::shots::Look::sixty}) {
  showPage(ctx);
}
QUILLON_SHOT_LOOKS(lighting_page_sixty_loading, QSize(1720, 1010),
                   std::vector<ui::shots::Look>{ui::shots::Look::sixty}) {
  showLoading(ctx);
}

// The light bar's previews in the set of each look (the Tavrin set in the light Tavrin look
// only), shrunk to half: the background modes, the presets and the two effects.
QUILLON_SHOT_LOOKS(light_bar_previews, QSize(1096, 456), ui::shots::tklLooks()) {
  const auto set = ui::Look::of(ctx.frame()).lighting.tavrinPreviews ? lt::PreviewSet::tavrin : lt::PreviewSet::standard;
  std::vector<std::string> paths;
  for (int64_t mode : {3, 1, 2, 0}) paths.push_back(lt::backgroundPreview(mode, set));
  for (int64_t i = 0; i < 6; ++i) paths.push_back(lt::presetPreview(i, set));
  paths.push_back(lt::effectPreview(lt::AmbientRole::keyDepth, set));
  paths.push_back(lt::effectPreview(lt::AmbientRole::typingSpeed, set));
  for (size_t i = 0; i < paths.size(); ++i) {
    auto* player = new ui::controls::GifPlayer(QString::fromStdString(paths[i]), QSize(150, 200), ctx.frame());
    player->move(16 + static_cast<int>(i % 6) * 180, 16 + static_cast<int>(i / 6) * 220);
  }
  ctx.showMade();
  ctx.capture("start");
  ctx.advance(1300);
  ctx.capture("later");
}

}  // namespace
}  // namespace quillon::screens::lighting
