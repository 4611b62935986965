// Gallery entries of the key-map page: each frame's page on its main, Fn and gamepad layers
// against the simulated keyboards (the 60% page in the 60% look, the TKL page in the four TKL
// looks), a selected combo key with its slot, and the TKL page in its JIS layout.
#include "device/app_context.h"
#include "logic/keys/key_data.h"
#include "screens/frames/frame_parts.h"
#include "screens/keymap/keymap_page.h"
#include "ui/shots/shot_registry.h"
#include "ui/shots/sim_devices.h"

namespace quillon::screens {
namespace {

using ui::shots::Look;

std::vector<Look> sixtyLook() { return {Look::sixty}; }
std::vector<Look> jisLooks() { return {Look::tkl, Look::tavrinDark}; }

struct Opened {
  std::shared_ptr<model::VeyraDevice> model;
  KeymapPage* page = nullptr;
};

// The page of the look's frame over its simulated keyboard, loaded; the gamepad layer offered
// (the keyboard is given an Xbox configuration).
// With `defaultMap` the keys first get the model code's default map on both layers (the
// simulated TKL lists its keys in the TKL map's order; the simulated 60% in rows, not in the
// 60% map's order, so its own assignments show).
std::optional<Opened> openPage(ui::shots::ShotContext& ctx, std::optional<int64_t> modelCode = {},
                               bool defaultMap = true) {
  const auto frame = ui::shots::frameOf(ctx.look());
  auto keyboard = ui::shots::simulatedKeyboard(frame);
  if (!keyboard) return std::nullopt;
  auto& context = model::AppContext::instance();
  context.reset();
  context.currentModelCode = modelCode;
  if (modelCode) keys::setKeyNameByLauyout(*modelCode);
  auto cfg = keyboard->getGamepadCfg();
  if (!ui::shots::waitFor(cfg) || !cfg.get()) return std::nullopt;
  cfg.get()->type(uint8_t{2});
  auto written = keyboard->setGamepadCfg(*cfg.get());
  ui::shots::waitFor(written);
  Opened o;
  o.model = model::VeyraDevice::create(*keyboard);
  PageEnv env;
  env.options = frameOptions(frame);
  env.model = o.model;
  o.page = static_cast<KeymapPage*>(makePage(PageKind::keymap, env, ctx.frame()));
  o.page->setGeometry(ctx.frame()->rect());
  o.page->show();
  ui::shots::waitUntil([&] {
    return o.page->logic().handler() && !o.page->logic().passes()->running() && o.page->keyboard();
  });
  if (modelCode && defaultMap) {
    auto main = o.page->logic().presetRemap(keys::KeyRemapPresets::qwerty);
    ui::shots::waitUntil([&] { return main.isReady(); });
    o.page->logic().setLayer(keys::kFnLayer);
    auto fn = o.page->logic().presetRemap(keys::KeyRemapPresets::funcion);
    ui::shots::waitUntil([&] { return fn.isReady(); });
    o.page->logic().setLayer(keys::kMainLayer);
  }
  ctx.settle();
  return o;
}

void showLayers(ui::shots::ShotContext& ctx, Opened& o) {
  ctx.capture(QStringLiteral("main"));
  o.page->logic().setLayer(keys::kFnLayer);
  ctx.settle();
  ctx.capture(QStringLiteral("fn"));
  if (o.page->logic().gamepadLayerOffered()) {
    o.page->logic().setLayer(keys::kGamepadLayer);
    ctx.settle();
    ctx.capture(QStringLiteral("gamepad"));
  }
  o.page->logic().setLayer(keys::kMainLayer);
  ctx.settle();
}

QUILLON_SHOT_LOOKS(keymap_page_sixty, QSize(1696, 900), sixtyLook()) {
  auto o = openPage(ctx, 24, false);
  if (!o) return;
  showLayers(ctx, *o);
}

QUILLON_SHOT_LOOKS(keymap_page_tkl, QSize(1920, 850), ui::shots::tklLooks()) {
  auto o = openPage(ctx, 29);
  if (!o) return;
  showLayers(ctx, *o);
}

// A combo key put on a key and selected: its slot in the special-key editor; a preset hovered.
QUILLON_SHOT(keymap_page_special, QSize(1920, 980)) {
  const bool sixty = ctx.look() == Look::sixty;
  auto o = openPage(ctx, sixty ? 24 : 29, !sixty);
  if (!o) return;
  auto& logic = o->page->logic();
  const int64_t index = 20;
  const auto* combo = keys::findInTable(keys::KeyTable::Special, 0x40CC);
  if (combo == nullptr) return;
  auto dropped = logic.drop(index, keys::tableRef(*combo));
  ui::shots::waitUntil([&] { return dropped.isReady(); });
  const auto& entry = logic.keys()[static_cast<size_t>(index)];
  o->page->keyboard()->tapRequest(*entry->value());
  auto hovered = logic.presetHover(keys::KeyRemapPresets::dvorak);
  ui::shots::waitUntil([&] { return hovered.isReady(); });
  ctx.settle();
  ctx.capture();
}

// The TKL page of a JIS keyboard: the layout's captions (on the simulated keyboard's ANSI keys;
// the JIS map's own order would scatter them).
QUILLON_SHOT_LOOKS(keymap_page_tkl_jis, QSize(1920, 980), jisLooks()) {
  auto o = openPage(ctx, 9, false);  // a model code whose captions are JIS
  if (!o) return;
  ctx.capture();
}

}  // namespace
}  // namespace quillon::screens
