// Gallery pictures of the root view's pages: the welcome page, the selection dialog over the
// simulated keyboards, the notice page, the update banner with its dialog, and the prompt a
// close of the window opens over a frame whose macros hold unsaved steps.
#include <QTemporaryDir>

#include <algorithm>
#include <utility>
#include <vector>

#include "device/device.h"
#include "logic/shell/device_list.h"
#include "screens/frames/frame_parts.h"
#include "screens/frames/frames_shots.h"
#include "screens/frames/sixty_frame_view.h"
#include "screens/frames/tkl_frame_view.h"
#include "screens/macro/macro_page_view.h"
#include "ui/controls/styled_button.h"

#include "screens/shell/navigator.h"
#include "screens/shell/root_view.h"
#include "screens/shell/shell_widgets.h"
#include "screens/shell/welcome_page.h"
#include "ui/shots/shot_registry.h"
#include "ui/shots/sim_devices.h"

namespace quillon::screens {
namespace {

using ui::shots::Look;

const std::vector<Look> kSixtyOnly = {Look::sixty};

ShellServices shotServices() {
  ShellServices s;
  s.frames.sixtyHooks.latestVersion = {};
  s.firmwarePage = [] { return new QWidget; };
  s.openUrl = [](const QUrl&) {};
  return s;
}

// The root view in the shot's frame, sized to it.
RootView* rootIn(ui::shots::ShotContext& ctx, ShellServices services) {
  auto* root = new RootView(std::move(services), ctx.frame());
  root->setGeometry(ctx.frame()->rect());
  root->show();
  return root;
}

}  // namespace

QUILLON_SHOT_LOOKS(welcome_page, QSize(1280, 900), kSixtyOnly) {
  rootIn(ctx, shotServices());
  ctx.settle();
}

QUILLON_SHOT_LOOKS(selection_dialog, QSize(1280, 900), kSixtyOnly) {
  if (!ui::shots::simulatedKeyboard(ui::FrameKind::sixty)) return;
  auto* root = rootIn(ctx, shotServices());
  ctx.settle();
  // The keyboards by product id: the device list has them in the order the library found
  // them, which changes from run to run.
  std::vector<std::pair<uint16_t, client::DeviceId>> found;
  for (const auto& id : shell::DeviceList::instance().list()) {
    found.emplace_back(client::VeyraDevice(id).pid(), id);
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<client::DeviceId> devices;
  for (const auto& entry : found) devices.push_back(entry.second);
  DeviceSelectionDialog::select(root->welcome(), devices).then([](const auto&) {});
  ctx.settle();
}

QUILLON_SHOT_LOOKS(notice_page, QSize(900, 500), kSixtyOnly) {
  auto* page = new NoticePage(ctx.frame());
  page->setGeometry(ctx.frame()->rect());
  page->show();
}

QUILLON_SHOT_LOOKS(update_banner, QSize(1000, 640), kSixtyOnly) {
  QTemporaryDir install;
  shell::UpdateSettings settings;
  settings.installDir = install.path();
  settings.runningBuild = 10;
  shell::UpdateController controller(settings, [] {});
  shell::UpdateState state;
  state.needed = true;
  state.appName = QStringLiteral("Quillon");
  state.version = QStringLiteral("1.4.0");
  state.totalBytes = 23'456'789;
  controller.state.set(state);
  auto services = shotServices();
  services.updates = &controller;
  auto* root = rootIn(ctx, services);
  ctx.settle();
  ctx.capture(QStringLiteral("banner"));
  root->banner()->openDialog();
  ctx.settle();
  ctx.capture(QStringLiteral("dialog"));
  state.downloading = true;
  state.doneBytes = 11'000'000;
  controller.state.set(state);
  ctx.settle();
  ctx.capture(QStringLiteral("downloading"));
  delete root;
}

// A step added to the first macro and not saved, then a close of the window: the prompt over
// the frame, in the frame's look.
QUILLON_SHOT_LOOKS(close_prompt, QSize(1400, 800), ui::shots::allLooks()) {
  const ui::FrameKind kind = ui::shots::frameOf(ctx.look());
  auto keyboard = ui::shots::simulatedKeyboard(kind);
  if (!keyboard) return;
  auto* root = rootIn(ctx, shotServices());
  ctx.settle();
  ui::shots::waitFor(root->welcome()->connectDevice(keyboard->id()));
  PageHost* pages = nullptr;
  if (auto* tkl = qobject_cast<TklFrameView*>(root->navigator()->top())) {
    const shell::TklTheme look = shotTheme(ctx.look());
    tkl->frame().theme.set(look);
    tkl->theme()->setTkl(toolkitTheme(look), false);
    tkl->selectPage(PageKind::macro);
    pages = tkl->pageHost();
  } else if (auto* sixty = qobject_cast<SixtyFrameView*>(root->navigator()->top())) {
    ui::shots::waitUntil([sixty] { return !sixty->profileButtons().empty(); });
    sixty->sideMenu()->selectPage(PageKind::macro);
    pages = sixty->pageHost();
  }
  if (!pages) return ctx.fail(QStringLiteral("no frame opened"));
  macro::MacroPage* page = nullptr;
  ui::shots::waitUntil([&] {
    page = qobject_cast<macro::MacroPage*>(pages->page());
    return page && page->logic()->loaded() && page->logic()->selected();
  });
  if (!page || !page->logic()->selected()) return ctx.fail(QStringLiteral("the macro page shows no macro"));
  auto& logic = *page->logic();
  const auto addStep = [&] {
    page->editor().setMacro(logic.selected());
    page->editor().insert(script::MacroDelayInstr{100});
    logic.select(logic.selected());  // the step list shows it
    ctx.settle();
  };
  // The close asked, its prompt captured, then cancelled.
  const auto askToClose = [&](const QString& name) {
    root->close();
    ctx.settle();
    if (!root->closePrompt()) return false;
    ctx.capture(name);
    Q_EMIT root->closePrompt()->cancelButton()->clicked();
    ctx.settle();
    return true;
  };
  addStep();
  if (!askToClose(QStringLiteral("one"))) return ctx.fail(QStringLiteral("the close asked nothing"));
  // A second macro with a step of its own: the prompt names both.
  ui::shots::waitFor(logic.add());
  addStep();
  if (!askToClose(QStringLiteral("two"))) return ctx.fail(QStringLiteral("the close asked nothing"));
  delete root;
  model::VeyraDevice::close(keyboard->id());
}

}  // namespace quillon::screens
