// Gallery entries of the performance page: each frame's page over its simulated keyboard (the
// 60% page in the 60% look, the TKL page in the four TKL looks) with nothing selected, with
// two keys selected (rapid trigger on, separate press and release), with a key mid-travel on
// the indicator, and with a calibration in progress. The keyboard's analog records are put
// back afterwards, so the other pages' pictures do not change.
#include <QCoreApplication>
#include <QKeyEvent>

#include "device/app_context.h"
#include "screens/frames/frame_parts.h"
#include "screens/performance/performance_page.h"
#include "ui/controls/controls.h"
#include "ui/shots/shot_registry.h"
#include "ui/shots/sim_devices.h"

namespace quillon::screens {
namespace {

using ui::shots::Look;

std::vector<Look> sixtyLook() { return {Look::sixty}; }

struct Opened {
  std::shared_ptr<model::VeyraDevice> model;
  PerformancePage* page = nullptr;
  std::vector<std::shared_ptr<client::AnalogKeyInfo2>> original;
};

std::optional<Opened> openPage(ui::shots::ShotContext& ctx) {
  const auto frame = ui::shots::frameOf(ctx.look());
  auto keyboard = ui::shots::simulatedKeyboard(frame);
  if (!keyboard) return std::nullopt;
  model::AppContext::instance().reset();
  Opened o;
  auto records = keyboard->getAnalogKeyInfos2();
  if (!ui::shots::waitFor(records)) return std::nullopt;
  o.original = records.get();
  o.model = model::VeyraDevice::create(*keyboard);
  PageEnv env;
  env.options = frameOptions(frame);
  env.model = o.model;
  o.page = static_cast<PerformancePage*>(makePage(PageKind::performance, env, ctx.frame()));
  o.page->setGeometry(ctx.frame()->rect());
  o.page->show();
  ui::shots::waitUntil(
      [&] { return o.page->logic().loaded() && !o.page->logic().loading() && o.page->keyboard(); });
  ctx.settle();
  return o;
}

// Puts the keyboard's analog records back as they were before the shot.
void restore(Opened& o) {
  o.page->logic().dispose();
  ui::shots::waitUntil([&] { return o.model->pendingWrites() == 0; });
  for (size_t i = 0; i < o.original.size(); ++i) {
    if (!o.original[i]) continue;
    auto written = o.model->writeAnalogKeyInfo(static_cast<int64_t>(i), o.original[i]);
    ui::shots::waitFor(written);
  }
}

void select(Opened& o, const std::vector<int64_t>& codes) {
  for (const int64_t code : codes) {
    for (const auto& entry : o.page->logic().keys()) {
      if (entry->value() && *entry->value() && (*entry->value())->code == code) {
        o.page->keyboard()->tapRequest(*entry->value());
      }
    }
  }
}

// The first `count` keys from `from` on that the keyboard has (the 60% board's records have
// gaps where it has no key).
std::vector<int64_t> validKeys(const Opened& o, int64_t from, size_t count) {
  std::vector<int64_t> out;
  for (const auto& entry : o.page->logic().keys()) {
    if (out.size() == count) break;
    if (entry->value() && *entry->value() && (*entry->value())->valid && (*entry->value())->code >= from) {
      out.push_back((*entry->value())->code);
    }
  }
  return out;
}

void shoot(ui::shots::ShotContext& ctx) {
  auto o = openPage(ctx);
  if (!o) return;
  auto& logic = o->page->logic();
  ctx.capture(QStringLiteral("none"));

  const auto keys = validKeys(*o, 20, 2);
  if (keys.size() < 2) return;
  select(*o, keys);
  logic.switchTypeChange(0);
  logic.setRtEnable(true);
  logic.setSeparate(true);
  logic.rapidTriggerChange({0.4, 3.2, 0.3, 0.5});
  logic.rapidTriggerChangeEnd();
  ui::shots::waitUntil([&] { return logic.pendingWrites() == 0; });
  ctx.settle();
  ctx.capture(QStringLiteral("two_keys"));
  // The switch selection's menu, open.
  if (auto* dropdown = o->page->switchPanel()->dropdown()) {
    dropdown->open();
    ctx.advance(400);
    ctx.capture(QStringLiteral("switch_menu"));
    if (auto menu = dropdown->menu()) {
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QCoreApplication::sendEvent(menu, &escape);
    }
    ctx.advance(400);
  }
  // The rapid-trigger header's help, which the pointer resting on its badge opens.
  auto* rapid = o->page->rapidPanel();
  if (auto* badge = rapid ? rapid->findChild<ui::controls::TooltipIcon*>() : nullptr) {
    badge->controller()->show();
    ctx.advance(ui::controls::kTooltipShowMs + 40);
    ctx.capture(QStringLiteral("rt_help"));
    badge->controller()->hide();
    ctx.advance(ui::controls::kTooltipHideMs + 20);
  }

  // The second key pressed 1.8 mm deep and reported down: it is the live key.
  logic.setPolling(false);
  std::vector<double> travel(logic.keyInfos().size(), 0.0);
  travel[static_cast<size_t>(keys[1])] = 1.8;
  logic.applyTravel(travel, {{static_cast<uint8_t>(keys[1]), true}});
  ctx.settle();
  ctx.capture(QStringLiteral("mid_travel"));

  auto run = logic.calibrate();
  ui::shots::waitUntil(
      [&] { return logic.calibrating() && logic.calibrationProgress().current.has_value(); });
  ctx.settle();
  ctx.capture(QStringLiteral("calibrating"));
  logic.cancelCalibration();
  ui::shots::waitUntil([&] { return run.isReady(); });
  restore(*o);
}

QUILLON_SHOT_LOOKS(performance_page_sixty, QSize(1696, 1200), sixtyLook()) { shoot(ctx); }

QUILLON_SHOT_LOOKS(performance_page_tkl, QSize(1920, 1100), ui::shots::tklLooks()) { shoot(ctx); }

}  // namespace
}  // namespace quillon::screens
