// Gallery pictures of both frames against the simulated keyboards: the 60% frame, and the
// TKL frame in each of its four looks (with a refused restore's notice, its profile menu, in
// doubt too, and the enlarge tip in a small window).
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

#include <functional>

#include "logic/l10n/crowdin_localizations.h"
#include "screens/advanced_keys/panels.h"
#include "screens/frames/frames_shots.h"
#include "screens/frames/sixty_frame_view.h"
#include "screens/frames/tkl_frame_view.h"
#include "screens/lighting/lighting_page.h"
#include "screens/lighting/lighting_shots.h"
#include "screens/performance/performance_page.h"
#include "ui/overlay/confirm_prompt.h"
#include "ui/shots/shot_registry.h"
#include "ui/shots/sim_devices.h"
#include "ui/texts.h"

namespace quillon::screens {
namespace {

using ui::shots::Look;

FrameServices shotServices() {
  FrameServices s;
  s.sixtyHooks.latestVersion = {};
  s.sixtyHooks.screensRect = [] { return std::vector<int32_t>{0, 1920, 0, 1080}; };
  s.completed();
  return s;
}

// The frame's first page has loaded: no loading overlay is up in the picture's frame (the
// caller settles first, so that an overlay on its way is up).
bool pageLoaded(QWidget* frame) {
  for (auto* overlay : frame->findChildren<QWidget*>(QStringLiteral("loadingOverlay"))) {
    if (overlay->isVisible()) return false;
  }
  return true;
}

TklFrameView* tklFrameIn(ui::shots::ShotContext& ctx) {
  auto keyboard = ui::shots::simulatedKeyboard(ui::FrameKind::tkl);
  if (!keyboard) return nullptr;
  auto m = model::VeyraDevice::open(*keyboard);
  auto* view = new TklFrameView(m, shell::TklLook::tavrin, shotServices(), ctx.frame());
  const auto look = shotTheme(ctx.look());
  view->frame().theme.set(look);
  view->theme()->setTkl(toolkitTheme(look), false);
  view->setGeometry(ctx.frame()->rect());
  view->show();
  ui::shots::waitUntil([view] { return view->profileDropdown()->field() != nullptr; },
                       std::chrono::seconds(5));
  ui::shots::waitUntil([&ctx, view] {
    ctx.settle();
    return view->pageHost()->page() != nullptr && pageLoaded(ctx.frame());
  }, std::chrono::seconds(5));
  ctx.settle();
  if (auto* lighting = qobject_cast<lighting::LightingPage*>(view->pageHost()->page())) {
    lighting::showLiveBar(*lighting, ctx);
  }
  return view;
}

// The TKL frame's profile drop-down open (captured as `name`), then shut again.
void showProfileMenu(ui::shots::ShotContext& ctx, TklFrameView& view, const QString& name) {
  auto* field = view.profileDropdown()->field();
  if (!field) return ctx.fail(QStringLiteral("the frame shows no profile drop-down"));
  field->open();
  ctx.advance(400);
  ctx.capture(name);
  auto menu = field->menu();
  if (!menu) return ctx.fail(QStringLiteral("the profile drop-down opened no menu"));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(menu, &escape);
  ctx.advance(400);
}

}  // namespace

QUILLON_SHOT_LOOKS(sixty_frame, QSize(1400, 800), std::vector<Look>{Look::sixty}) {
  auto keyboard = ui::shots::simulatedKeyboard(ui::FrameKind::sixty);
  if (!keyboard) return;
  auto m = model::VeyraDevice::open(*keyboard);
  auto* view = new SixtyFrameView(m, shotServices(), ctx.frame());
  view->setGeometry(ctx.frame()->rect());
  view->show();
  ui::shots::waitUntil([view] { return !view->profileButtons().empty(); }, std::chrono::seconds(5));
  ui::shots::waitUntil([&ctx, view] {
    ctx.settle();
    return view->pageHost()->page() != nullptr && pageLoaded(ctx.frame());
  }, std::chrono::seconds(5));
  ctx.settle();
  ctx.capture();
  delete view;
  model::VeyraDevice::close(keyboard->id());
}

QUILLON_SHOT_LOOKS(tkl_frame, QSize(1400, 715), ui::shots::tklLooks()) {
  auto* view = tklFrameIn(ctx);
  if (!view) return;
  ctx.capture();
  // A restore the keyboard refused, and one that kept the keyboard's records where it has no
  // key, told over the window.
  shell::BackupRestore refused;
  refused.kind = shell::BackupRestore::Kind::refused;
  refused.result.refused = true;
  refused.result.reason = {.kind = model::RestoreReason::Kind::otherModelKeyCount, .command = 0x10, .count = 68,
                           .expected = 87};
  shell::BackupRestore kept;
  kept.kind = shell::BackupRestore::Kind::restored;
  kept.result.saved = true;
  kept.result.kept = 1;
  for (const auto& [state, restore] : {std::pair{QStringLiteral("restore_refused"), refused},
                                       std::pair{QStringLiteral("restore_kept"), kept}}) {
    tellBackup(view->profileDropdown(), client::Future<shell::BackupRestore>::ready(restore), nullptr);
    ctx.settle();
    ctx.capture(state);
    for (auto* notice : ctx.frame()->window()->findChildren<ui::ConfirmPrompt*>(QStringLiteral("notice"))) {
      notice->remove();
    }
    ctx.settle();
  }
  const auto id = view->frame().model()->id();
  delete view;
  model::VeyraDevice::close(id);
}

// The TKL frame's profile menu, and the same while the profile is in doubt (a switch and its
// re-read refused, the notice that says so gone): then it lists the profile shown too.
QUILLON_SHOT_LOOKS(tkl_frame_profile_menu, QSize(1400, 715), ui::shots::tklLooks()) {
  auto* view = tklFrameIn(ctx);
  if (!view) return;
  showProfileMenu(ctx, *view, QStringLiteral("chosen"));
  ui::shots::refuseSimReplies(ui::FrameKind::tkl, 0x02, 5);
  ui::shots::waitFor(view->frame().setCurrentProfile(1), std::chrono::seconds(10));
  ctx.settle();
  for (auto* notice : ctx.frame()->window()->findChildren<ui::ConfirmPrompt*>(QStringLiteral("notice"))) {
    notice->remove();
  }
  ctx.settle();
  showProfileMenu(ctx, *view, QStringLiteral("in_doubt"));
  const auto id = view->frame().model()->id();
  delete view;
  model::VeyraDevice::close(id);
}

// Each frame on its performance page in the window's first size: the keys' values at their
// top-left corners inside the keys' outlines.
QUILLON_SHOT_LOOKS(frame_performance, QSize(1400, 800), (std::vector<Look>{Look::sixty, Look::tkl, Look::tklDark,
                                                                            Look::tavrin, Look::tavrinDark})) {
  const auto settled = [&ctx](auto* view) {
    ui::shots::waitUntil([&ctx, view] {
      ctx.settle();
      auto* page = qobject_cast<PerformancePage*>(view->pageHost()->page());
      return page != nullptr && page->logic().loaded() && !page->logic().loading() && page->keyboard() &&
             pageLoaded(ctx.frame());
    }, std::chrono::seconds(5));
    ctx.settle();
  };
  if (ctx.look() == Look::sixty) {
    auto keyboard = ui::shots::simulatedKeyboard(ui::FrameKind::sixty);
    if (!keyboard) return;
    auto m = model::VeyraDevice::open(*keyboard);
    auto* view = new SixtyFrameView(m, shotServices(), ctx.frame());
    view->setGeometry(ctx.frame()->rect());
    view->show();
    ui::shots::waitUntil([view] { return !view->profileButtons().empty(); }, std::chrono::seconds(5));
    view->sideMenu()->selectPage(PageKind::performance);
    settled(view);
    ctx.capture();
    delete view;
    model::VeyraDevice::close(keyboard->id());
    return;
  }
  auto* view = tklFrameIn(ctx);
  if (!view) return;
  view->selectPage(PageKind::performance);
  settled(view);
  ctx.capture();
  const auto id = view->frame().model()->id();
  delete view;
  model::VeyraDevice::close(id);
}

// A page's prompt over the frame in a window taller than the scaled canvas: its barrier dims
// the bands above and below the canvas too.
QUILLON_SHOT_LOOKS(tkl_frame_prompt, QSize(1400, 800), ui::shots::tklLooks()) {
  auto* view = tklFrameIn(ctx);
  if (!view) return;
  const auto t = ui::texts();
  QPointer<ui::ConfirmPrompt> prompt = ui::showConfirmPrompt(
      view->pageHost()->page(), {t->rebootRequired(), t->rebootRequiredDesc(), t->cancel(), QStringLiteral("OK")},
      [](bool) {});
  ctx.settle();
  ctx.capture();
  if (prompt) prompt->remove();
  ctx.settle();
  const auto id = view->frame().model()->id();
  delete view;
  model::VeyraDevice::close(id);
}

QUILLON_SHOT_LOOKS(tkl_frame_small, QSize(1100, 600), std::vector<Look>{Look::tkl}) {
  auto* view = tklFrameIn(ctx);
  if (!view) return;
  ui::shots::waitUntil([view] { return view->enlargeTip() != nullptr; }, std::chrono::seconds(2));
  ctx.settle();
  ctx.capture();
  const auto id = view->frame().model()->id();
  delete view;
  model::VeyraDevice::close(id);
}

// Both frames on their advanced-key page in English, then after a change to German and to
// Japanese while it is shown: every text of the page and the frame follows.
QUILLON_SHOT_LOOKS(frames_language_change, QSize(1400, 800), std::vector<Look>{Look::tkl}) {
  l10n::LocalizationScope scope(nullptr, [] { return std::vector<l10n::Locale>{l10n::Locale::fromTag(u"en")}; });
  ui::setLocalizationScope(&scope);
  auto show = [&](const char* name, QWidget* view, PageHost* pages, const std::function<void()>& select) {
    select();
    auto loaded = [pages] {
      return pages->current() == PageKind::advancedKey && pages->page() &&
             pages->page()->findChild<advanced_keys::KindMenu*>() != nullptr;
    };
    ui::shots::waitUntil(loaded, std::chrono::seconds(5));
    ctx.settle();
    ctx.capture(QString::fromLatin1(name) + QStringLiteral("_en"));
    for (const QString& tag : {QStringLiteral("de"), QStringLiteral("ja")}) {
      QPointer<QWidget> before = pages->page();
      scope.setLocale(l10n::Locale::fromTag(tag));
      ui::announceTextsChanged();
      ui::shots::waitUntil([&] { return before.isNull() && loaded(); }, std::chrono::seconds(5));
      ctx.settle();
      ctx.capture(QString::fromLatin1(name) + u'_' + tag);
    }
    scope.setLocale(l10n::Locale::fromTag(u"en"));
    delete view;
  };
  if (auto* tkl = tklFrameIn(ctx)) {
    const auto id = tkl->frame().model()->id();
    show("tkl", tkl, tkl->pageHost(), [tkl] { tkl->selectPage(PageKind::advancedKey); });
    model::VeyraDevice::close(id);
  }
  if (auto keyboard = ui::shots::simulatedKeyboard(ui::FrameKind::sixty)) {
    auto m = model::VeyraDevice::open(*keyboard);
    auto* view = new SixtyFrameView(m, shotServices(), ctx.frame());
    view->setGeometry(ctx.frame()->rect());
    view->show();
    ui::shots::waitUntil([view] { return !view->profileButtons().empty(); }, std::chrono::seconds(5));
    show("sixty", view, view->pageHost(),
         [view] { view->sideMenu()->selectPage(PageKind::advancedKey); });
    model::VeyraDevice::close(keyboard->id());
  }
  ui::setLocalizationScope(nullptr);
}

shell::TklTheme shotTheme(ui::shots::Look look) {
  switch (look) {
    case ui::shots::Look::tkl: return {shell::TklLook::tkl, shell::Brightness::light};
    case ui::shots::Look::tklDark: return {shell::TklLook::tkl, shell::Brightness::dark};
    case ui::shots::Look::tavrinDark: return {shell::TklLook::tavrin, shell::Brightness::dark};
    case ui::shots::Look::tavrin:
    case ui::shots::Look::sixty: break;
  }
  return {shell::TklLook::tavrin, shell::Brightness::light};
}

}  // namespace quillon::screens
