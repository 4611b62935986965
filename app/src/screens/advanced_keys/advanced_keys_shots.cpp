// The advanced-key page against the simulated keyboards: the list, the menu with each entry
// panel, each editor, and the list with one binding of each kind.
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWidget>


#include <string>
#include <utility>
#include <vector>

#include "bridge/library.h"
#include "device/device.h"
#include "logic/advanced_keys/editor_rules.h"
#include "screens/advanced_keys/advanced_key_page.h"
#include "screens/frames/frame_parts.h"
#include "ui/shots/shot_registry.h"
#include "ui/shots/sim_devices.h"

namespace quillon::screens::advanced_keys {
namespace {

using ::quillon::advanced_keys::Panel;

// Each picture starts from free slots: the simulated build's record hook empties the first
// eight (the pictures fill no others).
void giveSlots(ui::FrameKind kind) {
  const std::vector<uint8_t> empty(48, 0);
  for (uint8_t slot = 0; slot < 8; ++slot) ui::shots::putSimRecord(kind, 0x1D, slot, empty);
}

// Keys with a plain assignment, from key 16 on (letters on both models).
std::vector<int64_t> plainKeys(const ::quillon::advanced_keys::AdvancedKeyPageLogic& page, size_t count) {
  std::vector<int64_t> out;
  for (size_t i = 16; i < page.keyInfos().size() && out.size() < count; ++i) {
    auto d = page.keyInfos()[i]->keyData(0);
    if (d && d->keyMode() == 0 && page.keyInfos()[i]->valid().value_or(0) != 0) out.push_back(static_cast<int64_t>(i));
  }
  return out;
}

void showPage(ui::shots::ShotContext& ctx) {
  const auto kind = ui::shots::frameOf(ctx.look());
  auto keyboard = ui::shots::simulatedKeyboard(kind);
  if (!keyboard) return;
  giveSlots(kind);
  auto m = model::VeyraDevice::open(*keyboard);
  m->profileChangedClearAllCache();
  PageEnv env;
  env.options = frameOptions(kind);
  env.model = m;
  auto* page = new AdvancedKeyPage(env, ctx.frame());
  page->resize(ctx.frame()->size());
  page->show();
  auto& logic = *page->logic();
  ui::shots::waitUntil([&] { return logic.loaded() && !logic.loading(); });
  ctx.settle();
  ctx.capture("list");
  const auto keys = plainKeys(logic, 6);
  if (keys.size() < 6) return;
  auto settleWrites = [&] {
    ui::shots::waitUntil([&] { return m->pendingWrites() == 0; });
    ctx.settle();
  };
  struct Step {
    int menu;
    std::vector<int64_t> picked;
    const char* name;
  };
  const Step steps[] = {{0, {keys[0]}, "dks"},
                        {1, {keys[1]}, "mod_tap"},
                        {2, {keys[3], keys[2]}, "quick_tap"},
                        {3, {keys[4]}, "toggle_key"},
                        {4, {keys[5]}, "ultra_shot"}};
  for (const auto& s : steps) {
    logic.chooseKind(s.menu);
    ctx.settle();
    ctx.capture(QStringLiteral("entry_%1_empty").arg(QString::fromLatin1(s.name)));
    // The mod tap's help: its text beside its animation.
    auto* entry = qobject_cast<EntryPanel*>(page->mainPanel());
    if (s.menu == 1 && entry && entry->tipBadge()) {
      entry->tipBadge()->controller()->show();
      ctx.advance(ui::controls::kTooltipShowMs + 40);
      ctx.capture("entry_mod_tap_help");
      entry->tipBadge()->controller()->hide();
      ctx.advance(ui::controls::kTooltipHideMs + 20);
    }
    // Picked on the drawn keyboard as a user would: a press and a release on each key.
    for (int64_t k : s.picked) {
      const QPoint at = page->picker()->keyRect(k).center().toPoint();
      QWidget* target = page->picker()->childAt(at);
      if (target == nullptr) continue;
      const QPointF local = target->mapFrom(page->picker(), at);
      const QPointF global = target->mapToGlobal(local);
      QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, {});
      QApplication::sendEvent(target, &press);
      QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, {}, {});
      QApplication::sendEvent(target, &release);
    }
    ctx.settle();
    ctx.capture(QStringLiteral("entry_%1").arg(QString::fromLatin1(s.name)));
    auto info = logic.next();
    if (info && s.menu == 0) {
      // A few actions on the grid: a dot, a line and a line held to the end.
      auto list = std::dynamic_pointer_cast<model::DynamicKeystroke>(info)->behaviorInfo();
      list.set(0, 0b00001101);
      list.set(1, 0b10101100);
      list.set(2, 0b00101011);
    }
    settleWrites();
    ctx.capture(QStringLiteral("editor_%1").arg(QString::fromLatin1(s.name)));
    if (auto* palette = dynamic_cast<KeyPalette*>(page->mainPanel()); palette && s.menu == 3) {
      // The palette's last headings: its area scrolled to the end.
      auto* bar = palette->capsArea()->verticalScrollBar();
      bar->setValue(bar->maximum());
      ctx.settle();
      ctx.capture(QStringLiteral("editor_%1_palette_end").arg(QString::fromLatin1(s.name)));
    }
    auto done = logic.done();
    settleWrites();
  }
  ctx.capture("list_filled");
  // Leave the keyboard as it was for the next look.
  while (!logic.bindings().empty()) {
    auto removed = logic.removeFromList(logic.bindings().front());
    ui::shots::waitFor(removed);
  }
  settleWrites();
}

// The page at the size its frame gives it: the TKL canvas below its tab bar; a 60% window.
QUILLON_SHOT_LOOKS(advanced_key_page, QSize(1920, 850), ui::shots::tklLooks()) { showPage(ctx); }
QUILLON_SHOT_LOOKS(advanced_key_page_sixty, QSize(1720, 1010),
                   std::vector<ui::shots::Look>{ui::shots::Look::sixty}) {
  showPage(ctx);
}

}  // namespace
}  // namespace quillon::screens::advanced_keys
