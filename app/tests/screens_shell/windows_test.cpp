// The application's windows over the simulated keyboards: the first window of start-up, the
// welcome page's routing to each frame, profile switches through the frames' widgets, the
// enlarge tip, the theme button, backups through the frames with fake file dialogs and the
// platform's, the update banner against a loopback feed, and Tab that moves nothing. The TKL
// frame's controls are clicked through its view at the point where they are drawn, as a user
// clicks them (widget_support/pointer_input.h).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/model_fixture.h"
#include "logic/l10n/crowdin_localizations.h"
#include "logic/l10n/locale.h"
#include "logic/lighting/effect_table.h"
#include "logic/shell/languages.h"
#include "logic/shell/startup.h"
#include "screens/advanced_keys/panels.h"
#include "screens/frames/sixty_frame_view.h"
#include "screens/frames/tkl_frame_view.h"
#include "screens/keymap/keymap_panels.h"
#include "screens/lighting/lighting_page.h"
#include "screens/settings/settings_page.h"
#include "screens/settings/settings_tabs.h"
#include "ui/controls/vertical_tabs.h"
#include "screens/shell/app_start.h"
#include "screens/shell/root_view.h"
#include "support/fake_backup_dialogs.h"
#include "support/loopback_http.h"
#include "ui/controls/controls.h"
#include "ui/controls/styled_button.h"
#include "ui/overlay/confirm_prompt.h"
#include "ui/overlay/overlay_host.h"
#include "ui/texts.h"
#include "ui/theme/frame_theme.h"
#include "ui/theme/tkl_theme.h"
#include "ui/widgets/brand.h"
#include "widget_support/paint_log.h"
#include "widget_support/pointer_input.h"
#include "widget_support/shown_locale.h"

namespace quillon::testing {
namespace {

using namespace std::chrono_literals;
using screens::RootView;
using screens::SixtyFrameView;
using screens::TklFrameView;

// Drives the application's windows against two simulated keyboards, a TKL one and a 60% one, and
// checks both what the widgets show and what the simulated keyboards received. The fixture builds
// one RootView per test from its services struct; tests change the services first, then openFrame
// routes a keyboard through the welcome page and hands back the frame on top of the navigator.
// Steps finish asynchronously, so tests wait for a condition and stop when a wait or a lookup
// fails. The device list is shared by the suite, and the static wrapper cache is cleared after
// each fixture test. Tests of start-up, captions and the edition picture run without the fixture.
constexpr uint8_t kSystem = 0x02;

// A file that cannot be opened gives the same empty bytes as an empty file, so a caller notices it
// when the contents fail to parse as a backup.
Bytes readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray all = f.readAll();
  return Bytes(all.begin(), all.end());
}

// Asks the keyboard through a client device of its own, not through the model the frame holds, so
// the answer is what the keyboard stores and not what the window believes. It gives -1 when no
// system information came back and 255 when the information carries no selection; neither equals
// an expected profile index such as 1.
int64_t storedSelection(size_t keyboard) {
  auto info = awaitValue(client::VeyraDevice(keyboardId(keyboard)).getSystemInfo());
  return info ? info->cfgSelection().value_or(255) : -1;
}

// Takes the first overlay entry that is a T, in the order the host lists them. Null means none is
// open, which tests use both to fail early and to wait for a dialog to close.
template <class T>
T* overlayOf(QWidget* w) {
  for (auto* e : ui::OverlayHost::of(w)->entries()) {
    if (auto* t = qobject_cast<T*>(e)) return t;
  }
  return nullptr;
}

// The transparent menu open over w's window, if any.
ui::controls::TransparentMenu* openMenu(QWidget* w) {
  // The menu sits somewhere inside an overlay entry and is not the entry itself, so each entry's
  // children are searched, where overlayOf casts the entry.
  for (auto* e : ui::OverlayHost::of(w)->entries()) {
    if (auto* m = e->findChild<ui::controls::TransparentMenu*>()) return m;
  }
  return nullptr;
}

// Rows are clicked once the menu has unrolled fully, because a row's rectangle is only sure to be
// on show then. A failed wait records the failure and returns from this helper alone; the calling
// test goes on to its own checks.
void clickMenuRow(ui::controls::TransparentMenu* menu, int row) {
  ASSERT_TRUE(runUntil([&] { return menu->unrolled() >= 1.0; }));
  clickAt(menu, menu->itemRect(row).center().toPoint());
}

// Holds one window per test, built late: `services` is filled in SetUp, a test replaces what it
// needs, and the first showRoot or openFrame passes the result to RootView. A change meant for the
// window therefore belongs before that call.
class WindowTest : public ::testing::Test {
 protected:
  // The device list is a single instance, so it is filled once per suite and not once per test.
  // Both keyboards must be listed before a test starts, since tests address either of them.
  // BannerTest inherits this function, so it runs for that suite as well.
  static void SetUpTestSuite() {
    auto& list = shell::DeviceList::instance();
    awaitValue(list.init());
    ASSERT_TRUE(runUntil([&] { return list.list().size() >= 2; }));
  }

  void SetUp() override {
    context.reset();
    putExtraRecords(kTklKeyboard);
    // The frames work on the fixture's own context, which is how tests can read activeProfile and
    // windowScale or set bootloaderPending and have the frames see it.
    services.frames.context = &context;
    services.frames.saveDialog = save;
    services.frames.openDialog = open;
    // A fixed screen rectangle keeps the 60% frame from depending on the display of the machine
    // that runs the tests.
    services.frames.sixtyHooks.screensRect = [] { return std::vector<int32_t>{0, 1920, 0, 1080}; };
    services.frames.sixtyHooks.applyKeyLayout = [](int64_t) {};
    services.frames.sixtyHooks.latestVersion = {};
    // Links are recorded instead of opened, so a test can compare the address and no browser
    // starts.
    services.openUrl = [this](const QUrl& url) { opened.push_back(url); };
    // An empty widget is enough for the navigator to push. Tests that count how often the update
    // page opens replace this function before the window is built.
    services.firmwarePage = [] { return new QWidget; };
  }

  void TearDown() override {
    // The window goes first, while the context, the services and the fake dialogs it was given
    // still exist.
    root.reset();
    // Widgets released with deleteLater are destroyed only when their DeferredDelete event is
    // delivered. Delivering those events for all receivers here keeps such widgets from living on
    // into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The cache is static, so a wrapper left in it would be found by the next test, which expects
    // to load the keyboard afresh.
    model::VeyraDevice::wrapperCache().clear();
  }

  // At the default 1400 x 800 the TKL canvas of 1920 x 980 is drawn at min(1400/1920, 800/980),
  // about 0.73, so the TKL tests run on a scaled canvas unless they resize. When a root exists
  // already, the new one is built before the old one is destroyed; a test that wants them apart
  // resets `root` first.
  void showRoot(QSize size = QSize(1400, 800)) {
    root = std::make_unique<RootView>(services);
    root->resize(size);
    root->show();
  }

  // Routes a keyboard as a pick in the dialog does, and answers the frame pushed for it.
  template <class Frame>
  Frame* openFrame(const client::DeviceId& id) {
    // Builds the window on first use, so a test that needs a special size or service calls
    // showRoot or sets the service beforehand. The same window serves later calls in the test.
    if (!root) showRoot();
    awaitValue(root->welcome()->connectDevice(id));
    // Depth 2 is the welcome page plus one page over it. The count cannot tell a new frame from
    // one already open, so tests go back to the welcome page before they open a second keyboard.
    EXPECT_TRUE(runUntil([&] { return root->navigator()->depth() == 2; }));
    // The cast gives null when the keyboard was routed to the other kind of frame, so callers
    // check the pointer before they use it.
    return qobject_cast<Frame*>(root->navigator()->top());
  }

  // The records, as command and index, that tests of the TKL keyboard may change. Declared ahead
  // of the other members, the guards are destroyed after them, when no window is left to write to
  // the keyboard.
  StoreGuard guard{kTklKeyboard, {{kSystem, 0}, {0x10, 0}, {0x26, 0}}};
  StoreGuard sixtyGuard{kSixtyKeyboard, {{kSystem, 0}, {0x03, 0}, {0x10, 0}, {0x26, 0}}};
  model::AppContext context;
  // Shared with the frames through the services: a test sets `answer`, `contents` or `path` here,
  // and the frame's next save or restore gets it without any dialog on the screen.
  std::shared_ptr<FakeSaveDialog> save = std::make_shared<FakeSaveDialog>();
  std::shared_ptr<FakeOpenDialog> open = std::make_shared<FakeOpenDialog>();
  screens::ShellServices services;
  std::vector<QUrl> opened;
  // Declared last, so it is also the first member destroyed. It was built from `services`, which
  // points at `context`, and both have to outlive it.
  std::unique_ptr<RootView> root;
};

// --- Start-up's first window

class FakeSteps : public shell::StartupSteps {
 public:
  // Each step adds its name when it is called, so comparing the whole list checks the order of the
  // steps and that no further step ran.
  std::vector<std::string> calls;
  std::optional<bool> hid;  // none: the check throws
  // The futures of these steps are finished when they are returned, so the recorded order depends
  // on the calls alone and not on timing.
  client::Future<void> bindLibrary() override {
    calls.push_back("bind");
    return client::Future<void>::ready();
  }
  client::Future<bool> hidSupported() override {
    calls.push_back("hid");
    if (!hid) return client::Future<bool>::failed(std::make_exception_ptr(std::runtime_error("no hidraw")));
    return client::Future<bool>::ready(*hid);
  }
  client::Future<void> initDeviceList() override {
    calls.push_back("devices");
    return client::Future<void>::ready();
  }
  void startTranslations() override { calls.push_back("translations"); }
  std::optional<QString> savedLocale() override {
    calls.push_back("locale");
    return QStringLiteral("zh-CN");
  }
  void loadTranslations(const l10n::Locale&) override { calls.push_back("load"); }
};

// A keyboard interface that is unsupported and a check that throws must end alike: the sequence
// stops after "hid", the root builder is not called and the locale stays unset. Only a check that
// answers true goes on through devices, translations, saved locale and loading.
TEST(StartWindow, WithoutHidOnlyTheNoticePageShows) {
  struct Case {
    std::optional<bool> hid;
    bool root;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {false, false, {"bind", "hid"}},
      {std::nullopt, false, {"bind", "hid"}},
      {true, true, {"bind", "hid", "devices", "translations", "locale", "load"}},
  };
  for (const auto& c : cases) {
    auto steps = std::make_shared<FakeSteps>();
    steps->hid = c.hid;
    model::StateData<l10n::Locale> locale;
    int roots = 0;
    // The builder given here counts its calls, which shows that the notice page comes up without
    // the root window having been made and thrown away.
    auto window = awaitValue(screens::startWindow(steps, &locale, [&] {
      ++roots;
      return new QWidget;
    }));
    ASSERT_TRUE(window);
    // The comparison works in both directions: the notice page has to show in the two failing
    // cases and must not show in the good one.
    EXPECT_EQ(window->objectName() == QLatin1String("noticePage"), !c.root);
    EXPECT_EQ(roots, c.root ? 1 : 0);
    EXPECT_EQ(steps->calls, c.calls);
    EXPECT_EQ(locale.hasValue(), c.root);
  }
}

// --- Welcome page

TEST_F(WindowTest, TheSelectionDialogOpensTheSixtyFrameAndTheLogoReturns) {
  // Goes the user's way from the connect button to the dialog's row, where openFrame calls
  // connectDevice directly.
  showRoot();
  QTest::mouseClick(root->welcome()->connectButton(), Qt::LeftButton);
  auto* dialog = overlayOf<screens::DeviceSelectionDialog>(root.get());
  ASSERT_NE(dialog, nullptr);
  const auto& devices = shell::DeviceList::instance().list();
  // Labels and devices run in parallel, so the index of the 60% keyboard in the device list is
  // also its row in the dialog. If the keyboard is not listed, row stays -1 and the test stops
  // before it clicks.
  ASSERT_EQ(dialog->labels().size(), devices.size());
  int row = -1;
  for (size_t i = 0; i < devices.size(); ++i) {
    EXPECT_FALSE(dialog->labels()[i].isEmpty());
    if (devices[i] == sixtyId()) row = static_cast<int>(i);
  }
  ASSERT_GE(row, 0);
  // The row names the keyboard by its product name (not the row of a nameless bootloader).
  EXPECT_EQ(dialog->labels()[static_cast<size_t>(row)], QStringLiteral("Sim 60 HE"));
  QTest::mouseClick(dialog, Qt::LeftButton, {}, dialog->rowRect(row).center());
  ASSERT_TRUE(runUntil([&] { return root->navigator()->depth() == 2; }));
  auto* frame = qobject_cast<SixtyFrameView*>(root->navigator()->top());
  ASSERT_NE(frame, nullptr);
  // The frame must work on the very wrapper in the cache; a second wrapper for the same keyboard
  // would hold a state of its own.
  EXPECT_EQ(frame->frame().model(), model::VeyraDevice::wrapperCache().at(sixtyId()));

  // Waits for the profile buttons to be there before leaving, so the logo is clicked in a frame
  // that has loaded its profiles.
  ASSERT_TRUE(runUntil([&] { return !frame->profileButtons().empty(); }));
  QTest::mouseClick(frame->logoArea(), Qt::LeftButton);
  EXPECT_EQ(root->navigator()->depth(), 1);
  // Leaving through the logo also drops the wrapper, so the next pick of this keyboard builds a
  // new one.
  EXPECT_FALSE(model::VeyraDevice::wrapperCache().contains(sixtyId()));
}

TEST_F(WindowTest, CancelOpensNothingAndHelpOpensTheHelpPage) {
  showRoot();
  QTest::mouseClick(root->welcome()->connectButton(), Qt::LeftButton);
  auto* dialog = overlayOf<screens::DeviceSelectionDialog>(root.get());
  ASSERT_NE(dialog, nullptr);
  QTest::mouseClick(dialog, Qt::LeftButton, {}, dialog->cancelRect().center());
  // The overlay entry may go only after some events have run, so its disappearance is waited for
  // and not checked straight after the click.
  EXPECT_TRUE(runUntil([&] { return overlayOf<screens::DeviceSelectionDialog>(root.get()) == nullptr; }))
      << "the dialog closes";
  // There is no event to wait for when nothing should happen, so the test lets 50 ms pass in which
  // a frame pushed late would show up in the depth.
  processFor(50ms);
  EXPECT_EQ(root->navigator()->depth(), 1) << "and opens no frame";

  QTest::mouseClick(root->welcome()->helpButton(), Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], services.helpUrl);
}

// The welcome page stands, in every language, where a first start in that language puts it: after
// the window was resized and back, and after a start in another language switched to it.
TEST_F(WindowTest, TheWelcomePageStandsAsAFirstStartInItsLanguagePutsIt) {
  // English is shown to begin with. The scope must be in the services before showRoot, as the
  // loop's windows are built from them.
  ShownLocale shown(u"en");
  l10n::LocalizationScope& scope = shown.scope();
  services.scope = &scope;
  const QSize size(1400, 800);
  // The page's laid-out column: each part's place in the window.
  const auto column = [&] {
    // One delivered layout request can post another, for instance from a child to its parent, so
    // posted events and the event loop are run three times before positions are read.
    const auto settled = [] {
      for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
      }
    };
    settled();
    std::vector<QRect> places;
    for (const char* name : {"connectToDevice", "selectionPicture", "helpPanel", "homeHelpBtn"}) {
      const auto* part = root->welcome()->findChild<QWidget*>(QLatin1String(name));
      // A part that is not found gives an empty rectangle, which the check on the first layout
      // rejects; without that check two missing parts would compare equal.
      places.push_back(part ? QRect(part->mapTo(root.get(), QPoint(0, 0)), part->size()) : QRect());
    }
    return places;
  };
  for (const l10n::Locale& locale : l10n::supportedLocales()) {
    const std::string tag = locale.tag().toStdString();
    // The first window made in a language gives the reference positions. The same window after a
    // resize there and back, and a second window started in another language and switched over,
    // must both match it exactly.
    scope.setLocale(locale);
    showRoot(size);
    const std::vector<QRect> first = column();
    for (const QRect& place : first) ASSERT_FALSE(place.isEmpty()) << tag;
    root->resize(1100, 700);
    // Called for its settling and not for its result: the page has to be laid out at 1100 x 700
    // before the size goes back, otherwise the two resizes could merge and prove nothing.
    column();
    root->resize(size);
    EXPECT_EQ(column(), first) << tag << ": after a resize";
    // The first window is destroyed so that the switched one is built from the start in the other
    // language.
    root.reset();
    // Japanese is the starting language for every locale except Japanese itself, which starts from
    // English, so the switch below is a real change each time.
    const char16_t* other = locale.languageCode() == QLatin1String("ja") ? u"en" : u"ja";
    scope.setLocale(l10n::Locale::fromTag(other));
    showRoot(size);
    // Lays the page out in the other language first, so that sizes kept from it would show up as a
    // difference after the switch.
    column();
    scope.setLocale(locale);
    EXPECT_EQ(column(), first) << tag << ": switched from " << QString::fromUtf16(other).toStdString();
    root.reset();
  }
}

// The test chooses no theme, so the look has to come from the keyboard that was opened. The
// frame's own theme and the static instance must agree, since code may ask either.
TEST_F(WindowTest, TheTavrinKeyboardOpensTheTklFrameInItsLook) {
  auto* frame = openFrame<TklFrameView>(tklId());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->theme()->target(), ui::TKLTheme::tavrin());
  EXPECT_EQ(ui::TKLTheme::instance(), ui::TKLTheme::tavrin());
  clickAt(frame->homeButton());
  EXPECT_EQ(root->navigator()->depth(), 1);
  EXPECT_FALSE(model::VeyraDevice::wrapperCache().contains(tklId()));
}

TEST_F(WindowTest, TheTklBellOpensTheSettingsPageOnItsFirmwareTab) {
  auto* frame = openFrame<TklFrameView>(tklId());
  ASSERT_NE(frame, nullptr);
  // The version pair is static state shared by the whole process, which is why the test clears it
  // again at its end.
  auto& versions = firmware::FirmwareVersionChecker::firmwareVersions();
  // Two different versions, so there is an update for the bell to lead to and for the badge on tab
  // 2 to announce.
  versions.set(firmware::VersionPair{0x0843, 0x0844});
  clickAt(frame->bell());
  // Called on the spot. It polls until the settings page is there with tab 2 chosen; after a
  // timeout it returns the last page seen, so the checks below can tell a missing page from a
  // wrong tab.
  auto* page = [&]() -> screens::settings::SettingsPage* {
    screens::settings::SettingsPage* found = nullptr;
    runUntil([&] {
      found = dynamic_cast<screens::settings::SettingsPage*>(frame->pageHost()->page());
      return found && found->controller().current() == 2;
    });
    return found;
  }();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(frame->pageHost()->current(), screens::PageKind::setting);
  EXPECT_EQ(page->controller().current(), 2);
  EXPECT_TRUE(page->menu()->badge(2));
  // Once the page is gone, nothing holds its tab selection.
  frame->selectPage(screens::PageKind::keymap);
  // The page left behind may be waiting for its deferred deletion. The event is delivered now so
  // that its destructor has run before the active controller is asked for.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(::quillon::settings::SettingsTabController::active(), nullptr);
  // Leaves no update announced for the tests that follow.
  versions.set(std::nullopt);
}

// The settings tabs' captions ("Настройки клавиатуры", "Tastatureinstellungen") keep the
// menu's type: a caption too long for its row wraps in it.
void expectSettingsTabsKeepTheirType(const std::function<screens::PageHost*()>& host, const std::function<void()>& open,
                                     l10n::LocalizationScope& scope) {
  // The caller's two functions hide which frame holds the page: the TKL frame opens it itself, the
  // 60% frame through its side menu. The host is asked anew each time, so a page that was swapped
  // would be noticed.
  open();
  ASSERT_TRUE(runUntil([&] { return dynamic_cast<screens::settings::SettingsPage*>(host()->page()) != nullptr; }));
  for (const char16_t* tag : {u"de", u"ru", u"ja"}) {
    SCOPED_TRACE(QString::fromUtf16(tag).toStdString());
    auto* page = dynamic_cast<screens::settings::SettingsPage*>(host()->page());
    ASSERT_NE(page, nullptr);
    auto* menu = page->menu();
    // Captions from before the switch. The wait below ends when they differ, which proves the new
    // language has arrived and the measurements are not taken on the old text.
    const QStringList was = menu->label(0).lines;
    scope.setLocale(l10n::Locale::fromTag(tag));
    // The page takes the new language's captions in place.
    ASSERT_TRUE(runUntil([&] { return menu->label(0).lines != was; }));
    // A page made anew would have correct captions too, but would lose what the user had open; the
    // pointer must therefore stay the same.
    ASSERT_EQ(host()->page(), page);
    const ui::Look& look = ui::Look::of(menu);
    // The reference is the size the look itself gives its tab labels. A caption shrunk to fit
    // would have a smaller pixel size than this.
    const int size = look.style(look.settings.labelSize, 600, look.text).font().pixelSize();
    for (int i = 0; i < menu->count(); ++i) {
      const ui::FittedCaption caption = menu->label(i);
      const std::string shown = caption.lines.join(u' ').toStdString();
      EXPECT_EQ(caption.font.pixelSize(), size) << shown;
      // Measured with the font the caption is drawn in: each wrapped line must be no wider than
      // the box, and the lines together no higher. Two lines with a line spacing of 20, for
      // example, need a box at least 40 high.
      const QFontMetricsF fm(caption.font);
      const QRectF box = menu->labelBox(i);
      for (const QString& line : caption.lines) EXPECT_LE(fm.horizontalAdvance(line), box.width()) << shown;
      EXPECT_LE(static_cast<double>(caption.lines.size()) * fm.lineSpacing(), box.height()) << shown;
    }
  }
}

TEST_F(WindowTest, TheSettingsTabsKeepTheirTypeInEveryLanguage) {
  ShownLocale shown(u"en");
  l10n::LocalizationScope& scope = shown.scope();
  services.scope = &scope;
  {
    SCOPED_TRACE("tkl");
    auto* frame = openFrame<TklFrameView>(tklId());
    ASSERT_NE(frame, nullptr);
    expectSettingsTabsKeepTheirType([frame] { return frame->pageHost(); },
                                    [frame] { frame->selectPage(screens::PageKind::setting); }, scope);
    // The frame is left before the 60% keyboard is opened, because openFrame counts on starting
    // from the welcome page.
    clickAt(frame->homeButton());
    ASSERT_TRUE(runUntil([&] { return root->navigator()->depth() == 1; }));
  }
  SCOPED_TRACE("sixty");
  auto* frame = openFrame<SixtyFrameView>(sixtyId());
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(runUntil([&] { return frame->sideMenu() != nullptr; }));
  // The TKL round ends in Japanese, so this page opens in Japanese. The first switch here, to
  // German, still changes the captions, as the helper's wait requires.
  expectSettingsTabsKeepTheirType([frame] { return frame->pageHost(); },
                                  [frame] { frame->sideMenu()->selectPage(screens::PageKind::setting); }, scope);
}

TEST_F(WindowTest, TheTklTabsOpenTheirPagesUnderThePointer) {
  auto* frame = openFrame<TklFrameView>(tklId());
  ASSERT_NE(frame, nullptr);
  auto* tabs = frame->tabBar();
  // No two neighbours in this order are the same, so after the first click each one has to move
  // the selection. Ending on tab 0 gives the state that the click beside the tabs must leave
  // alone.
  for (int tab : {1, 2, 3, 4, 5, 0}) {
    clickAt(tabs, tabs->tabRect(tab).center());
    EXPECT_EQ(tabs->current(), tab);
    EXPECT_EQ(frame->pageHost()->current(), tabs->pages().at(static_cast<size_t>(tab)));
  }
  // A click beside the tabs chooses nothing.
  clickAt(tabs, QPoint(2, tabs->height() / 2));
  EXPECT_EQ(tabs->current(), 0);
}

// The lighting page in the TKL canvas, drawn scaled down through the canvas's view: the steps
// of its rolling effect names repaint the rolling strips alone, never the boxes, tiles and
// panel beneath them (whatever else of the page paints meanwhile).
TEST_F(WindowTest, ARollingNameInTheScaledTklCanvasRepaintsItsStripAlone) {
  using ui::controls::OverflowDecision;
  using ui::controls::OverflowText;
  // The keyboard's effect is one whose name is longer than its tile's drop-down shows:
  // "Jellybean Raindrops" of the random group (mode 4, sub-mode 1).
  {
    // The record is changed before the frame opens, so the page loads this effect by itself as it
    // would from a real keyboard.
    auto& sim = SimLibrary::get();
    auto effect = sim.record(kTklKeyboard, 0x26, 0);
    // Bytes 4 and 5 are written next, so the record must have at least six bytes.
    ASSERT_TRUE(effect && effect->size() > 5);
    (*effect)[4] = 4;
    (*effect)[5] = 1;
    ASSERT_TRUE(sim.putRecord(kTklKeyboard, 0x26, 0, *effect));
  }
  auto* frame = openFrame<TklFrameView>(tklId());
  ASSERT_NE(frame, nullptr);
  // The test is about a scaled canvas; at full size it would pass without having covered that
  // case.
  EXPECT_LT(frame->scale(), 1.0);
  auto* tabs = frame->tabBar();
  // The tab is looked up by its page kind, so a changed order of the tabs does not send the click
  // to another page.
  const auto led = std::find(tabs->pages().begin(), tabs->pages().end(), screens::PageKind::led);
  ASSERT_NE(led, tabs->pages().end());
  clickAt(tabs, tabs->tabRect(static_cast<int>(led - tabs->pages().begin())).center());
  auto* page = qobject_cast<screens::lighting::LightingPage*>(frame->pageHost()->page());
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(runUntil([&] { return page->logic().loaded() && page->logic().ambientLoaded(); }));
  std::vector<OverflowText*> rolling;
  // The list is built anew on each poll, since texts may still appear or be replaced while the
  // page loads. It takes only those that are visible and have decided to scroll.
  ASSERT_TRUE(runUntil([&] {
    rolling.clear();
    for (auto* text : frame->pageHost()->findChildren<OverflowText*>()) {
      if (text->isVisible() && text->decision().show == OverflowDecision::Show::scrolling) rolling.push_back(text);
    }
    return !rolling.empty();
  })) << "the simulated keyboard's effect names roll";
  // Within the scene the page's top-level widget is the canvas, so this gives one common
  // coordinate system for the painted regions and the boxes.
  QWidget* canvas = rolling.front()->window();
  PaintLog log(canvas);
  // The page's first paints are over once its names have started rolling.
  {
    // Rolling is recognised by an offset that changes. One change is awaited before the log
    // settles, so the strips are in motion when the measured part begins.
    const double first = rolling.front()->offset();
    ASSERT_TRUE(runUntil([&] { return rolling.front()->offset() != first; }));
  }
  log.settle();
  int moves = 0;
  double last = rolling.front()->offset();
  // Counts the changes of offset seen between polls. Steps that fall between two polls count as
  // one, so three moves mean at least three steps.
  ASSERT_TRUE(runUntil([&] {
    if (rolling.front()->offset() != last) {
      ++moves;
      last = rolling.front()->offset();
    }
    return moves >= 3;
  }));
  // The area to protect is the union of the boxes that hold the rolling texts, in canvas
  // coordinates.
  QRegion boxes;
  for (auto* text : rolling) {
    QWidget* box = text->parentWidget();
    boxes += QRect(box->mapTo(canvas, QPoint(0, 0)), box->size());
  }
  int strips = 0;
  for (const auto& [widget, region] : log.painted()) {
    // The strips may paint in their own place, so they are counted and left out of the overlap
    // check.
    if (std::find(rolling.begin(), rolling.end(), widget) != rolling.end()) {
      ++strips;
      continue;
    }
    // Regions are logged in the widget's own coordinates and are moved to the canvas first: a
    // widget at (300, 200) that painted (0, 0, 50, 20) covers (300, 200, 50, 20) there. Whatever
    // then overlaps a box was painted beneath or beside a name.
    const QRegion over = region.translated(widget->mapTo(canvas, QPoint(0, 0))).intersected(boxes);
    EXPECT_TRUE(over.isEmpty()) << widget->metaObject()->className() << " painted under a rolling name at "
                                << over.boundingRect().x() << "," << over.boundingRect().y();
  }
  // Three moves must have left at least three strip paints. An empty log would pass the overlap
  // check, so this shows that the log was recording.
  EXPECT_GE(strips, 3);
}

// The TKL lighting page, open in the frame's canvas.
screens::lighting::LightingPage* openLightingPage(TklFrameView* frame) {
  // Clicks the lighting tab and waits until both the keyboard's effect and the ambient part are
  // loaded. A missing tab, another page type or a failed load gives null, which callers assert on.
  auto* tabs = frame->tabBar();
  const auto led = std::find(tabs->pages().begin(), tabs->pages().end(), screens::PageKind::led);
  if (led == tabs->pages().end()) return nullptr;
  clickAt(tabs, tabs->tabRect(static_cast<int>(led - tabs->pages().begin())).center());
  auto* page = qobject_cast<screens::lighting::LightingPage*>(frame->pageHost()->page());
  if (!page || !runUntil([&] { return page->logic().loaded() && page->logic().ambientLoaded(); })) return nullptr;
  return page;
}

// Where a point of a widget in the TKL canvas is drawn in the view's viewport.
QPointF drawnAt(const QWidget* w, QPointF local) {
  // Goes through three systems: widget to canvas, canvas to scene through the proxy, scene to
  // viewport through the view, which is where the scale comes in. At a scale of 0.5, with no
  // offset, canvas point (400, 100) lands on (200, 50). Without a proxy or a view the canvas
  // position is returned unscaled.
  const QWidget* canvas = w->window();
  QGraphicsProxyWidget* proxy = canvas->graphicsProxyWidget();
  if (!proxy || !proxy->scene() || proxy->scene()->views().isEmpty()) return w->mapTo(canvas, local);
  const QGraphicsView* view = proxy->scene()->views().first();
  return view->viewportTransform().map(proxy->mapToScene(w->mapTo(canvas, local)));
}

// A tile's drop-down on the lighting page in the scaled TKL canvas, opened with a click where it
// is drawn: its menu is as wide as its field and lists the group's other effects, each in a
// text 100 wide from the rows' left padding; a name too long for it ("Jellybean Raindrops")
// rolls there, uncut, and its steps repaint its row at most (not the menu); the row chosen with
// a click on its rolling name is written with its group.
TEST_F(WindowTest, ATilesDropDownInTheScaledTklCanvasRollsLongNamesInRowsOfItsWidthAndWritesTheChosenOne) {
  using ui::controls::OverflowDecision;
  using ui::controls::OverflowText;
  auto& sim = SimLibrary::get();
  // The keyboard shows "Raindrops" of the random group (mode 4, sub-mode 0).
  const int group = 4;
  {
    auto effect = sim.record(kTklKeyboard, 0x26, 0);
    // The length check covers the two bytes written below, mode at 4 and sub-mode at 5.
    ASSERT_TRUE(effect && effect->size() > 5);
    (*effect)[4] = static_cast<uint8_t>(group);
    (*effect)[5] = 0;
    ASSERT_TRUE(sim.putRecord(kTklKeyboard, 0x26, 0, *effect));
  }
  auto* frame = openFrame<TklFrameView>(tklId());
  ASSERT_NE(frame, nullptr);
  EXPECT_LT(frame->scale(), 1.0);
  auto* page = openLightingPage(frame);
  ASSERT_NE(page, nullptr);
  auto* field = page->effect()->groupTile(group)->dropdown();
  const auto shown = field->current();
  // Sub-mode 0 has to show as the first effect of its group; the expected menu below is built by
  // leaving this index out.
  ASSERT_EQ(shown, std::optional<int>(0));
  clickAt(field, QPoint(field->width() - 20, field->height() / 2));
  // The rows are measured and clicked later, so the menu must exist and be unrolled to its full
  // height.
  ASSERT_TRUE(runUntil([&] { return field->menu() && field->menu()->unrolled() >= 1.0; }));
  auto* menu = field->menu().data();
  EXPECT_EQ(menu->width(), field->width());
  EXPECT_EQ(menu->parentWidget()->width(), field->width()) << "the menu's box is no wider";
  // The expected rows are the group's effects without the one shown. The long name is read at
  // index 1 while the list is still whole; removing index 0 moves it to row 0, so menu row and
  // sub-mode differ by one from here on.
  std::vector<QString> listed;
  for (auto key : ::quillon::lighting::effectGroups()[group].effects) listed.push_back(ui::texts()->text(key));
  const QString longest = listed[1];
  EXPECT_EQ(longest, QStringLiteral("Jellybean Raindrops"));
  listed.erase(listed.begin() + *shown);
  ASSERT_EQ(menu->options().items, listed);
  OverflowText* rolling = nullptr;
  int rollingRow = -1;
  for (int row = 0; row < static_cast<int>(listed.size()); ++row) {
    SCOPED_TRACE(listed[static_cast<size_t>(row)].toStdString());
    OverflowText* text = menu->rowText(row);
    ASSERT_NE(text, nullptr);
    // The text's contents are mapped into the menu, so the numbers below are measured from the
    // menu's own left edge: a row's text runs from 12 to 112.
    const QRect inMenu = text->contentsRect().translated(text->mapTo(menu, QPoint(0, 0)));
    EXPECT_EQ(inMenu.left(), 12);
    EXPECT_EQ(inMenu.width(), 100);
    // One line holding the entire name shows that it is neither wrapped nor shortened, even where
    // it is wider than the 100 it has.
    EXPECT_EQ(text->shownLines(), QStringList{listed[static_cast<size_t>(row)]}) << "uncut";
    if (listed[static_cast<size_t>(row)] == longest) {
      rolling = text;
      rollingRow = row;
    }
  }
  ASSERT_NE(rolling, nullptr);
  // Only a name too long for its row has a reason to scroll, so this also confirms that the row
  // width above really is too narrow for it.
  EXPECT_EQ(rolling->decision().show, OverflowDecision::Show::scrolling);

  // It rolls; its steps paint its row and no more (rounded out to the window's pixels: the
  // canvas is drawn scaled down).
  QWidget* canvas = menu->window();
  PaintLog log(canvas);
  {
    const double first = rolling->offset();
    ASSERT_TRUE(runUntil([&] { return rolling->offset() != first; }));
  }
  log.settle();
  int moves = 0;
  double last = rolling->offset();
  // Three changes of offset are awaited, so the log covers several steps and not one that happened
  // to be small.
  ASSERT_TRUE(runUntil([&] {
    if (rolling->offset() != last) {
      ++moves;
      last = rolling->offset();
    }
    return moves >= 3;
  }));
  const QRect overMenu(menu->mapTo(canvas, QPoint(0, 0)), menu->size());
  // At a scale of about 0.73 one window pixel covers about 1.4 canvas units, so a repaint rounded
  // out to whole pixels can reach slightly over the row. Two units on each side allow for that.
  const QRegion row(menu->itemRect(rollingRow).toAlignedRect().translated(overMenu.topLeft()).adjusted(-2, -2, 2, 2));
  int steps = 0;
  for (const auto& [widget, region] : log.painted()) {
    // The rolling text is counted but not skipped, unlike in the test before: its own paints must
    // stay within the row too.
    if (widget == rolling) ++steps;
    // What remains is paint inside the open menu but outside the row. Paint elsewhere on the
    // canvas is cut away, since other parts of the page may repaint in the meantime.
    const QRegion beside = region.translated(widget->mapTo(canvas, QPoint(0, 0))).intersected(overMenu) - row;
    EXPECT_TRUE(beside.isEmpty()) << widget->metaObject()->className() << " painted in the open menu at "
                                  << beside.boundingRect().x() << "," << beside.boundingRect().y();
  }
  EXPECT_GE(steps, 3);

  // A click on the rolling name chooses its effect: one write of the effect, then its save.
  const size_t from = sim.requestCount(kTklKeyboard);
  clickAt(rolling, rolling->rect().center());
  ASSERT_TRUE(runUntil([&] { return writesSince(kTklKeyboard, from).size() >= 2; }));
  // The wait ends at two writes, and the exact list then checks their order and that no third
  // write was among them: the effect first, the save after it.
  EXPECT_EQ(writesSince(kTklKeyboard, from), (WriteList{{0x26, 0}, {0x0D, 0}}));
  EXPECT_TRUE(runUntil([&] { return !field->isOpen(); }));
  // Read back from the keyboard by a separate device object. The clicked row was row 0 of the
  // menu, yet the stored sub-mode must be 1, so the row has to be translated back to the effect's
  // index in its group.
  const auto held = awaitValue(client::VeyraDevice(keyboardId(kTklKeyboard)).getLedEffect());
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->mode(), std::optional<uint8_t>(group));
  EXPECT_EQ(held->subMode(), std::optional<uint8_t>(1));
  EXPECT_EQ(field->current(), std::optional<int>(1));
}

// The live light bar on the TKL lighting page: its plate ends where the panels under it end, as
// drawn in the window, in every look, at the window's first size and after it is resized.
TEST_F(WindowTest, TheLiveLightBarEndsWhereThePanelsBelowItEndInEveryLookAndWindowSize) {
  auto* frame = openFrame<TklFrameView>(tklId());
  ASSERT_NE(frame, nullptr);
  auto* page = openLightingPage(frame);
  ASSERT_NE(page, nullptr);
  auto* bar = page->bar();
  auto* column = page->ambient();
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(column, nullptr);
  // Both edges are compared as drawn in the viewport. The plate's edge comes from the bar's
  // layout, since the plate need not fill the whole widget.
  const auto plateRight = [&] { return drawnAt(bar, QPointF(bar->layout().plate().right(), 0)).x(); };
  const auto rowRight = [&] { return drawnAt(column, QPointF(column->width(), 0)).x(); };
  // Scaling gives fractional positions, so edges within half a pixel of each other count as
  // aligned.
  const auto aligned = [&] { return std::abs(plateRight() - rowRight()) <= 0.5; };
  // The first size is the one the window already has; the others make the layout follow a smaller
  // window, a larger one and one in between.
  for (const QSize size : {QSize(1400, 800), QSize(1280, 720), QSize(1920, 1080), QSize(1600, 900)}) {
    root->resize(size);
    for (const ui::TKLTheme* theme : {&ui::TKLTheme::tavrin(), &ui::TKLTheme::tkl(), &ui::TKLTheme::tklDark(),
                                      &ui::TKLTheme::tavrinDark()}) {
      frame->theme()->setTkl(*theme, false);
      // Set after the look has changed, because the name is read from the page's current look.
      SCOPED_TRACE(QStringLiteral("%1 x %2, %3").arg(size.width()).arg(size.height()).arg(ui::Look::of(page).name).toStdString());
      // Waits for the alignment, as the layout may follow a resize or a new look only after some
      // events.
      EXPECT_TRUE(runUntil(aligned)) << "the plate ends at " << plateRight() << ", the panels at " << rowRight();
      // The lowest edge of the plate must lie above the top of the panels, so the bar does not
      // line up by covering them.
      EXPECT_LT(drawnAt(bar, QPointF(0, bar->layout().plate().bottom())).y(), drawnAt(column, QPointF(0, 0)).y())
          << "over the panels";
    }
  }
}

// The edition picture alone, drawn as the canvas draws it, into an image of the canvas's size
// (transparent where it draws nothing); with `transform`, as the frame's view shows it.
QImage editionArtAlone(const ui::TKLTheme& theme, QSize size, const QTransform& transform = {}) {
  // The image starts out fully transparent, so a pixel's alpha tells whether the picture was drawn
  // there at all. Without a transform the result is in canvas coordinates; with the view's
  // transform its pixels match those of a grabbed window.
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setTransform(transform);
  ui::paintEditionArt(p, screens::editionArtPlace(), theme.editionArt);
  return image;
}

// Takes the largest difference among red, green and blue, not their sum: (10, 20, 30) and (12, 15,
// 30) are 5 apart. Alpha is left out.
int channelsApart(QColor a, QColor b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The special edition's picture stands in its place, whole: nothing of it beyond its place, and
// none of it in the logo's place, where the wordmark stands beside it.
TEST(EditionArt, StaysInItsPlaceBesideTheLogo) {
  for (const ui::TKLTheme* theme : {&ui::TKLTheme::tavrin(), &ui::TKLTheme::tavrinDark()}) {
    SCOPED_TRACE(theme->isDark() ? "tavrinDark" : "tavrin");
    const QImage alone = editionArtAlone(*theme, QSize(1920, 980));
    // Rounded outward, so a picture edge that covers only part of a pixel still counts as inside
    // its place. For the logo the same rounding makes the check stricter.
    const QRect place = screens::editionArtPlace().toAlignedRect();
    const QRect logo = screens::logoPlace(theme->logo).toAlignedRect();
    int drawn = 0, beyond = 0, onLogo = 0;
    for (int y = 0; y < alone.height(); ++y) {
      for (int x = 0; x < alone.width(); ++x) {
        if (qAlpha(alone.pixel(x, y)) == 0) continue;
        ++drawn;
        if (!place.contains(x, y)) ++beyond;
        if (logo.contains(x, y)) ++onLogo;
      }
    }
    // An image with nothing drawn would have no stray pixels either, so at least half of the place
    // must be covered for the two checks below to mean anything.
    EXPECT_GT(drawn, place.width() * place.height() / 2) << "the picture is drawn";
    EXPECT_EQ(beyond, 0) << "pixels beyond its place";
    EXPECT_EQ(onLogo, 0) << "pixels in the logo's place";
  }
}

// Behind every page of the frame, in both of the edition's looks, in the 1400 x 800 window and
// resized: wherever the picture shows against the background, the window shows it (a page
// leaves it showing, or stands a panel of its own over it), never the bare background.
TEST_F(WindowTest, TheEditionPictureShowsBehindEveryPage) {
  auto* frame = openFrame<TklFrameView>(tklId());
  ASSERT_NE(frame, nullptr);
  // The view is needed for its viewport transform, which tells where the picture lies in the
  // grabbed image.
  auto* view = frame->findChild<QGraphicsView*>();
  ASSERT_NE(view, nullptr);
  // A page counts as loaded when it exists and no loading overlay is visible on the canvas; an
  // overlay could hide the picture for a moment and spoil the comparison.
  const auto loaded = [&] {
    if (!frame->pageHost()->page()) return false;
    for (auto* overlay : frame->canvas()->findChildren<QWidget*>(QStringLiteral("loadingOverlay"))) {
      if (overlay->isVisible()) return false;
    }
    return true;
  };
  for (const shell::PageKind kind : shell::allPages()) {
    frame->selectPage(kind);
    // Each page gets up to 20 seconds, as it may read many records from the simulated keyboard
    // before its overlay goes.
    ASSERT_TRUE(runUntil(loaded, 20s)) << shell::pageInfo(kind).name;
    for (const QSize size : {QSize(1400, 800), QSize(1700, 900)}) {
      root->resize(size);
      for (const ui::TKLTheme* theme : {&ui::TKLTheme::tavrin(), &ui::TKLTheme::tavrinDark()}) {
        frame->theme()->setTkl(*theme, false);
        SCOPED_TRACE(QStringLiteral("%1, %2 x %3, %4")
                         .arg(QString::fromStdString(shell::pageInfo(kind).name))
                         .arg(size.width())
                         .arg(size.height())
                         .arg(theme->isDark() ? QStringLiteral("tavrinDark") : QStringLiteral("tavrin"))
                         .toStdString());
        // Waits until the frame has taken the new size, or the grab would show the old scale. For
        // 1400 x 800 the width decides, 1400/1920 or about 0.729; for 1700 x 900 it does again,
        // 1700/1920 or about 0.885.
        ASSERT_TRUE(runUntil([&] { return std::abs(frame->scale() - std::min(size.width() / 1920.0, size.height() / 980.0)) < 1e-9; }));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QImage shown = frame->grab().toImage();
        // Made at the grabbed image's size with the same transform, so one pair of x and y names
        // the same point in both images.
        const QImage alone = editionArtAlone(*theme, shown.size(), view->viewportTransform());
        const QColor background = ui::qcolor(theme->backgroundColor);
        // Two pixels are taken off each side, which leaves out the blended edge of the picture and
        // keeps the neighbours read below inside its place.
        const QRect place = view->viewportTransform().mapRect(screens::editionArtPlace()).toAlignedRect().adjusted(2, 2, -2, -2);
        int showing = 0, bare = 0;
        // Every second pixel in each direction is looked at, a quarter of them all, which is
        // enough to find a bare area and keeps the loops short.
        for (int y = place.top(); y <= place.bottom(); y += 2) {
          for (int x = place.left(); x <= place.right(); x += 2) {
            const QRgb art = alone.pixel(x, y);
            // Points where the picture is partly transparent are skipped, because the background
            // shines through there by design.
            if (qAlpha(art) < 255) continue;
            // A picture colour within 12 of the background could not be told from it, so such
            // points prove nothing. Those that remain differ by at least 13, while a bare point
            // below must be within 2, so a picture drawn plainly is not taken for background.
            if (channelsApart(QColor(art), background) <= 12) continue;
            ++showing;
            // The bare background around the point too (an antialiased edge of a panel or a
            // letter over the picture can take the background's colour in one pixel).
            bool around = true;
            for (int dy = -1; dy <= 1 && around; ++dy) {
              for (int dx = -1; dx <= 1 && around; ++dx) around = channelsApart(shown.pixelColor(x + dx, y + dy), background) <= 2;
            }
            if (around) ++bare;
          }
        }
        // If too few points were compared, the check for bare ones would say little; more than 100
        // must have taken part.
        EXPECT_GT(showing, 100);
        EXPECT_EQ(bare, 0) << "points of the picture that show the bare background";
      }
    }
  }
}

// The keyboard's device information with `api` taken out of its API list (its place names
// command 0, listed already, so the record keeps its length).
void dropApi(size_t keyboard, uint8_t api) {
  constexpr uint8_t kDeviceInfo = 0x00;
  constexpr size_t kApiListOffset = 12;
  auto& sim = SimLibrary::get();
  auto info = sim.record(keyboard, kDeviceInfo, 0);
  ASSERT_TRUE(info && info->size() > kApiListOffset);
  // The search starts behind the first twelve bytes, so an equal value among the fields before the
  // list is not taken for the API.
  const auto at = std::find(info->begin() + kApiListOffset, info->end(), api);
  // Stops before anything is written when the API is not in the list, so the record stays as it
  // was.
  ASSERT_NE(at, info->end()) << "the keyboard lists " << int(api);
  *at = 0x00;
  ASSERT_TRUE(sim.putRecord(keyboard, kDeviceInfo, 0, *info));
}

TEST_F(WindowTest, BothFramesShowThePageTableWithItsCaptions) {
  using shell::PageKind;
  // Neither keyboard lists the performance page's API.
  StoreGuard tklInfo{kTklKeyboard, {{0x00, 0}}};
  StoreGuard sixtyInfo{kSixtyKeyboard, {{0x00, 0}}};
  // Done before either frame is opened, so both meet a keyboard without this API and their
  // different answers can be compared.
  dropApi(kTklKeyboard, 28);
  dropApi(kSixtyKeyboard, 28);
  // The order matters as well as the text: the side menu's rows and the tab indices are both
  // compared with this list.
  const std::vector<std::pair<PageKind, QString>> captions = {
      {PageKind::led, "LED"},         {PageKind::keymap, "KEYMAP"},
      {PageKind::performance, "PERFORMANCE"}, {PageKind::advancedKey, "Advanced keys"},
      {PageKind::macro, "MACRO"},     {PageKind::setting, "SETTING"}};

  // The 60% side menu: the rows whose API the keyboard lists.
  auto* sixty = openFrame<SixtyFrameView>(sixtyId());
  ASSERT_NE(sixty, nullptr);
  ASSERT_TRUE(runUntil([&] { return sixty->sideMenu() != nullptr; }));
  // Five of the six pages remain, in the table's order, as the 60% menu leaves out a page whose
  // API the keyboard lacks.
  std::vector<PageKind> offered;
  for (const auto& [kind, caption] : captions) {
    if (kind == PageKind::performance) continue;
    offered.push_back(kind);
    EXPECT_EQ(sixty->sideMenu()->itemText(kind), caption);
  }
  EXPECT_EQ(sixty->sideMenu()->items(), offered);
  // A page that is not offered has a null rectangle, so there is no place left in the menu where a
  // click could reach it.
  EXPECT_TRUE(sixty->sideMenu()->itemRect(PageKind::performance).isNull());
  QTest::mouseClick(sixty->logoArea(), Qt::LeftButton);
  ASSERT_EQ(root->navigator()->depth(), 1);

  // The TKL tab bar: every row, whatever the list.
  auto* tkl = openFrame<TklFrameView>(tklId());
  ASSERT_NE(tkl, nullptr);
  auto* tabs = tkl->tabBar();
  ASSERT_EQ(tabs->pages().size(), captions.size());
  for (size_t i = 0; i < captions.size(); ++i) {
    EXPECT_EQ(tabs->pages()[i], captions[i].first);
    EXPECT_EQ(tabs->tabText(static_cast<int>(i)), captions[i].second);
  }
  // A page chosen by its kind lights its own tab.
  tkl->selectPage(PageKind::advancedKey);
  EXPECT_EQ(tkl->pageHost()->current(), PageKind::advancedKey);
  // The fourth entry of the list, so index 3. Choosing a page without touching the tab bar must
  // move the lit tab too.
  EXPECT_EQ(tabs->current(), 3);
}

// An unplug report as the library gives it, then the keyboard back.
void replug(const client::DeviceId& id) {
  // Each report is awaited before the next is given, so the reaction to the unplug is complete by
  // the time the keyboard is back, and the caller can check the result at once.
  auto& list = shell::DeviceList::instance();
  awaitValue(list.onDeviceConnectionChanged(id, false));
  awaitValue(list.onDeviceConnectionChanged(id, true));
}

TEST_F(WindowTest, AnUnplugClosesTheFrameOrOpensTheUpdatePageOnce) {
  int firmwarePages = 0;
  services.firmwarePage = [&] {
    ++firmwarePages;
    return new QWidget;
  };
  auto* frame = openFrame<TklFrameView>(tklId());
  ASSERT_NE(frame, nullptr);
  // No update is pending here, so the unplug just closes the frame and drops the wrapper; no
  // update page may open.
  replug(tklId());
  EXPECT_EQ(root->navigator()->depth(), 1);
  EXPECT_FALSE(model::VeyraDevice::wrapperCache().contains(tklId()));
  EXPECT_EQ(firmwarePages, 0);

  // Sent into the bootloader by a settings page: the frame closes and the update page opens,
  // once however often the keyboard was connected; closing it ends the update.
  ASSERT_NE(openFrame<SixtyFrameView>(sixtyId()), nullptr);
  // The keyboard is opened, left and opened again on purpose. If the first visit left a listener
  // behind, the unplug below would be answered twice and two update pages would be made.
  root->navigator()->popToRoot();
  ASSERT_NE(openFrame<SixtyFrameView>(sixtyId()), nullptr);
  // Set directly in the shared context, in place of the settings page that would send the keyboard
  // into its bootloader.
  context.bootloaderPending = true;
  replug(sixtyId());
  EXPECT_EQ(firmwarePages, 1);
  // The frame has gone and the update page has taken its place over the welcome page, so the depth
  // is 2 again and not 3.
  EXPECT_EQ(root->navigator()->depth(), 2);
  root->navigator()->pop();
  // Popping the update page must clear the flag; left set, it would turn the next ordinary unplug
  // into an update.
  EXPECT_FALSE(context.bootloaderPending);
  EXPECT_EQ(root->navigator()->depth(), 1);
}

TEST_F(WindowTest, AKeyboardInBootloaderModeOpensTheUpdatePage) {
  // The probe answers true for any keyboard, so connecting must lead to the update page and not to
  // a frame.
  services.bootloaderProbe = [](const client::DeviceId&) { return true; };
  int firmwarePages = 0;
  services.firmwarePage = [&] {
    ++firmwarePages;
    return new QWidget;
  };
  showRoot();
  // Connected twice in a row: the second call must neither make another page nor push one over the
  // first. No wrapper may be cached either, since no frame was opened.
  awaitValue(root->welcome()->connectDevice(tklId()));
  awaitValue(root->welcome()->connectDevice(tklId()));
  EXPECT_EQ(firmwarePages, 1);
  EXPECT_EQ(root->navigator()->depth(), 2);
  EXPECT_FALSE(model::VeyraDevice::wrapperCache().contains(tklId()));
}

// --- Profiles

TEST_F(WindowTest, TheSixtyProfileButtonsSwitchTheStoredProfileWithoutSaveAll) {
  auto& sim = SimLibrary::get();
  auto* frame = openFrame<SixtyFrameView>(sixtyId());
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(runUntil([&] { return frame->profileButtons().size() == 4; }));
  // Taken before the first click and compared at the end, so it covers both the switch and the
  // click on the active button.
  const size_t saves = sim.saves(kSixtyKeyboard);
  auto buttons = frame->profileButtons();
  QTest::mouseClick(buttons[1], Qt::LeftButton, {}, QPoint(40, 20));
  // The switch is checked in three places: the keyboard's stored selection, the lit button and the
  // shared context, which the other parts of the window read.
  ASSERT_TRUE(runUntil([&] { return storedSelection(kSixtyKeyboard) == 1; }));
  EXPECT_TRUE(runUntil([&] { return buttons[1]->active() && !buttons[0]->active(); }));
  EXPECT_EQ(context.activeProfile.value(), 1);
  // The active one does nothing.
  const size_t requests = sim.requestCount(kSixtyKeyboard);
  QTest::mouseClick(buttons[1], Qt::LeftButton, {}, QPoint(40, 20));
  processFor(50ms);
  // Other requests may still arrive in these 50 ms, so only system commands are ruled out, the
  // kind that carries the profile selection.
  for (const auto& r : sim.requests(kSixtyKeyboard, requests)) EXPECT_NE(r.cmd, kSystem);
  EXPECT_EQ(sim.saves(kSixtyKeyboard), saves);
}

TEST_F(WindowTest, TheTklDropdownSwitchesTheStoredProfileWithoutSaveAll) {
  auto& sim = SimLibrary::get();
  auto* frame = openFrame<TklFrameView>(tklId());
  ASSERT_NE(frame, nullptr);
  auto* dropdown = frame->profileDropdown();
  // The drop-down has no field until the profiles are there, so the wait comes before any click on
  // it.
  ASSERT_TRUE(runUntil([&] { return dropdown->field() != nullptr; }));
  // The profile that was stored to begin with. The test does not assume which one row 0 leads to,
  // only that it is another.
  const int64_t before = storedSelection(kTklKeyboard);
  const size_t saves = sim.saves(kTklKeyboard);
  clickAt(dropdown->field());
  auto* menu = dropdown->field()->menu().data();
  ASSERT_NE(menu, nullptr);
  clickMenuRow(menu, 0);
  ASSERT_TRUE(runUntil([&] { return storedSelection(kTklKeyboard) != before; }));
  const int64_t after = storedSelection(kTklKeyboard);
  // The field is asked for again on each poll, since it can be replaced while the profiles are
  // refreshed.
  EXPECT_TRUE(runUntil([&] { return dropdown->field() && dropdown->field()->current() == after; }));
  EXPECT_EQ(sim.saves(kTklKeyboard), saves);
}

// --- Window size and looks

TEST_F(WindowTest, TheEnlargeTipFollowsTheWindowSize) {
  auto* frame = openFrame<TklFrameView>(tklId());
  ASSERT_NE(frame, nullptr);
  struct Case {
    QSize size;
    bool tip;
  };
  // Probes both limits one pixel either way: 1280 x 653 is the smallest window without the tip,
  // and 1279 wide or 652 high brings it up. One side too small is enough.
  for (const Case& c : {Case{{1279, 653}, true}, Case{{1280, 653}, false},
                        Case{{1280, 652}, true}, Case{{1600, 900}, false}}) {
    root->resize(c.size);
    EXPECT_TRUE(runUntil([&] { return frame->frame().tipShown() == c.tip; }))
        << c.size.width() << " x " << c.size.height();
    // The state above is the decision; this is the widget itself, which has to be made and removed
    // with it.
    EXPECT_TRUE(runUntil([&] { return (frame->enlargeTip() != nullptr) == c.tip; }))
        << c.size.width() << " x " << c.size.height();
    EXPECT_LE(frame->scale(), 1.0);
  }
  // The canvas is scaled down, never up.
  root->resize(2400, 1400);
  // 2400 x 1400 would give factors of 1.25 and about 1.43, so a scale of 1.0 shows the cap. The
  // context must carry the same value as the frame.
  EXPECT_TRUE(runUntil([&] { return frame->scale() == 1.0; }));
  EXPECT_TRUE(runUntil([&] { return context.windowScale == 1.0; }));
  root->resize(960, 800);
  // The width decides: 960/1920 is 0.5, less than 800/980. One half is exact in binary, so
  // comparing with == is sound here.
  EXPECT_TRUE(runUntil([&] { return context.windowScale == 0.5; }));
}

TEST_F(WindowTest, TheThemeButtonCyclesBrightnessAndNumpadNineSwitchesTheLook) {
  auto* frame = openFrame<TklFrameView>(tklId());
  ASSERT_NE(frame, nullptr);
  struct Step {
    bool numpad9;
    const ui::TKLTheme& expected;
  };
  // Starts from the light edition look. A plain click changes the brightness and keeps the look; a
  // click with numpad 9 held changes the look and keeps the brightness. The four steps come back
  // to where they began, so each state follows from the one before and their order matters.
  const std::vector<Step> steps = {{false, ui::TKLTheme::tavrinDark()},
                                   {true, ui::TKLTheme::tklDark()},
                                   {false, ui::TKLTheme::tkl()},
                                   {true, ui::TKLTheme::tavrin()}};
  for (const auto& step : steps) {
    // The key must be down while the button is clicked, so it is pressed before and released after
    // the click.
    if (step.numpad9) QTest::keyPress(frame->themeButton(), Qt::Key_9, Qt::KeypadModifier);
    clickAt(frame->themeButton());
    if (step.numpad9) QTest::keyRelease(frame->themeButton(), Qt::Key_9, Qt::KeypadModifier);
    EXPECT_EQ(frame->theme()->target().typeName, step.expected.typeName);
    EXPECT_EQ(frame->theme()->target().brightness, step.expected.brightness);
    EXPECT_EQ(ui::TKLTheme::instance(), step.expected);
  }
  // A plain 9 is not the numpad's.
  QTest::keyPress(frame->themeButton(), Qt::Key_9);
  // The keypad modifier is what tells the two keys apart. From the light edition look the click
  // therefore gives its dark version, as a click without any key would.
  clickAt(frame->themeButton());
  EXPECT_EQ(frame->theme()->target(), ui::TKLTheme::tavrinDark());
}

// --- Backups

TEST_F(WindowTest, TheTklButtonsSaveAndRestoreTheProfile) {
  auto& sim = SimLibrary::get();
  auto* frame = openFrame<TklFrameView>(tklId());
  ASSERT_NE(frame, nullptr);
  auto* dropdown = frame->profileDropdown();
  ASSERT_TRUE(runUntil([&] { return dropdown->field() != nullptr; }));
  QTemporaryDir dir;
  // The path the fake save dialog will answer with, in a temporary folder that is removed when the
  // test ends.
  save->answer = QDir(dir.path()).filePath("backup.bak").toStdString();
  clickAt(dropdown->saveButton());
  // The click must have started a save at once; the future is then waited for, up to 30 seconds,
  // because a backup reads the whole profile.
  ASSERT_TRUE(dropdown->lastSave());
  ASSERT_TRUE(runUntil([&] { return dropdown->lastSave()->isReady(); }, 30s));
  EXPECT_EQ(dropdown->lastSave()->get(), shell::BackupSave::saved);
  // Profiles count from 0 inside and from 1 for the user, so profile 0 suggests "Profile 1.bak".
  EXPECT_EQ(save->suggested, "Profile " + std::to_string(frame->frame().currentProfile() + 1) + ".bak");
  const Bytes file = readFile(QString::fromStdString(*save->answer));
  // The written file must parse as a backup, and the restore below reads the same bytes.
  ASSERT_TRUE(model::VeyraBak::fromBytes(file).has_value());

  const auto key0 = *sim.record(kTklKeyboard, 0x10, 0);
  Bytes changed = key0;
  // One flipped bit makes the keyboard's record differ from the backup, so an equal record after
  // the restore can only come from a write.
  changed[20] ^= 0x01;
  sim.putRecord(kTklKeyboard, 0x10, 0, changed);
  open->contents = file;
  clickAt(dropdown->restoreButton());
  ASSERT_TRUE(dropdown->lastRestore());
  ASSERT_TRUE(runUntil([&] { return dropdown->lastRestore()->isReady(); }, 30s));
  EXPECT_EQ(dropdown->lastRestore()->get().kind, shell::BackupRestore::Kind::restored);
  EXPECT_EQ(*sim.record(kTklKeyboard, 0x10, 0), key0);

  // A file that is no backup writes nothing.
  open->contents = Bytes{1, 2, 3};
  const size_t requests = sim.requestCount(kTklKeyboard);
  clickAt(dropdown->restoreButton());
  ASSERT_TRUE(runUntil([&] { return dropdown->lastRestore()->isReady(); }));
  EXPECT_EQ(dropdown->lastRestore()->get().kind, shell::BackupRestore::Kind::unreadable);
  // Stricter than checking for writes: a file that does not parse must not even lead to a read of
  // the key records.
  for (const auto& r : sim.requests(kTklKeyboard, requests)) EXPECT_NE(r.cmd, 0x10);
}

// The notice over the window, if one shows.
ui::ConfirmPrompt* shownNotice(QWidget* window) {
  // Questions use the same prompt class, so the object name is what sets a notice apart from them.
  for (auto* e : ui::OverlayHost::of(window)->entries()) {
    auto* p = qobject_cast<ui::ConfirmPrompt*>(e);
    if (p && p->objectName() == QLatin1String("notice")) return p;
  }
  return nullptr;
}

// Whether a record of the profile was written to the keyboard from request `from` on.
bool profileRecordWritten(size_t keyboard, size_t from) {
  // Reads and writes share the command number; a request with a payload is a write, one without is
  // a read. The four commands here are those counted as profile records.
  for (const auto& r : SimLibrary::get().requests(keyboard, from)) {
    if (!r.payload.empty() && (r.cmd == 0x10 || r.cmd == 0x1C || r.cmd == 0x1D || r.cmd == 0x26)) return true;
  }
  return false;
}

// A backup or restore through the TKL buttons that does not go through says why in a notice
// over the window (the console alone said it before); nothing reaches the keyboard.
TEST_F(WindowTest, AFailedBackupOrRestoreIsToldInTheWindow) {
  auto& sim = SimLibrary::get();
  auto* frame = openFrame<TklFrameView>(tklId());
  ASSERT_NE(frame, nullptr);
  auto* dropdown = frame->profileDropdown();
  ASSERT_TRUE(runUntil([&] { return dropdown->field() != nullptr; }));
  QTemporaryDir dir;
  save->answer = QDir(dir.path()).filePath("good.bak").toStdString();
  clickAt(dropdown->saveButton());
  ASSERT_TRUE(runUntil([&] { return dropdown->lastSave()->isReady(); }, 30s));
  ASSERT_EQ(dropdown->lastSave()->get(), shell::BackupSave::saved);
  const Bytes good = readFile(QString::fromStdString(*save->answer));
  // The successful save comes first. It gives the bytes the later cases damage, and shows that a
  // notice does not appear after every backup.
  EXPECT_EQ(shownNotice(root.get()), nullptr) << "a backup that went through tells nothing";

  using l10n::TextKey;
  // One way to fail: `arrange` prepares the fake dialogs just before `button` is clicked, and the
  // title and text are keys, so the expected words come from the current language.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    QWidget* button;
    TextKey title;
    TextKey text;
    std::string detail;  // a line that tells the failure
  };
  // The order counts, as the cases share the fake dialogs: the second sets a path to a missing
  // file, and the third has to clear it before its contents are used.
  const std::vector<Case> cases = {
      {"a backup file that cannot be written",
       [&] { save->answer = QDir(dir.path()).filePath("no folder/profile.bak").toStdString(); },
       dropdown->saveButton(), TextKey::save, TextKey::backupNotWritten, ""},
      {"a file that cannot be read",
       [&] { open->path = QDir(dir.path()).filePath("gone.bak").toStdString(); },
       dropdown->restoreButton(), TextKey::openFile, TextKey::backupUnreadable, "The file does not exist."},
      {"a damaged file",
       [&] {
         // Left in place, the path of the case before would make the dialog answer with the
         // missing file again.
         open->path.reset();
         open->contents = Bytes(good.begin(), good.end() - 3);  // its last record cut short
       },
       dropdown->restoreButton(), TextKey::openFile, TextKey::backupBroken, ""},
      {"a file the keyboard refuses",
       [&] {
         // Begins again from the good file, so the only difference is the changed byte. The file
         // keeps its length and still reads as a backup; it is the comparison with the keyboard
         // that turns it down.
         open->contents = good;
         open->contents->at(model::kBackupHeaderSize) ^= 0x55;  // another product
       },
       dropdown->restoreButton(), TextKey::openFile, TextKey::backupRefused,
       "The backup was made on another keyboard model."},
  };
  const auto t = ui::texts();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    // Taken after the arranging and before the click, so the checks below cover this one attempt.
    const size_t from = sim.requestCount(kTklKeyboard);
    const size_t saves = sim.saves(kTklKeyboard);
    clickAt(c.button);
    ui::ConfirmPrompt* notice = nullptr;
    // The pointer is assigned inside the condition, so the notice that ended the wait is the one
    // examined.
    ASSERT_TRUE(runUntil([&] { return (notice = shownNotice(root.get())) != nullptr; }, 30s));
    EXPECT_EQ(notice->texts().title, t->text(c.title));
    // The message starts with the general reason and may go on with a detail line, so its
    // beginning and the detail are checked apart.
    EXPECT_TRUE(notice->texts().message.startsWith(t->text(c.text))) << notice->texts().message.toStdString();
    EXPECT_TRUE(notice->texts().message.contains(QString::fromStdString(c.detail)))
        << notice->texts().message.toStdString();
    EXPECT_FALSE(notice->cancelButton()->isVisible()) << "a notice has its OK alone";
    EXPECT_FALSE(profileRecordWritten(kTklKeyboard, from));
    EXPECT_EQ(sim.saves(kTklKeyboard), saves);
    clickAt(notice->okButton());
    // The notice must be gone before the next case, or that case would find this one and take it
    // for its own.
    ASSERT_TRUE(runUntil([&] { return shownNotice(root.get()) == nullptr; }));
  }

  // A record write the keyboard refuses: the restore says so and saves nothing. (A slow
  // keyboard, so that key 3's write can be told from its read.)
  open->contents = good;
  const size_t saves = sim.saves(kTklKeyboard);
  ASSERT_TRUE(sim.setReplyDelay(kTklKeyboard, 20));
  const size_t from = sim.requestCount(kTklKeyboard);
  clickAt(dropdown->restoreButton());
  // Key 3 is read before key 86, so once an empty request for index 86 is seen, key 3's read is
  // over. A fault set now hits its write and leaves the reading part of the restore alone.
  ASSERT_TRUE(runUntil([&] {
    for (const auto& r : sim.requests(kTklKeyboard, from)) {
      if (r.cmd == 0x10 && r.index == 86 && r.payload.empty()) return true;
    }
    return false;
  }, 30s));
  // Set between the reads and the writes. Any earlier and the read of key 3 would fail, which is
  // another kind of failure than the one tested here.
  ASSERT_TRUE(sim.setFaults(kTklKeyboard, 0x10, 3, 1, 1));
  ui::ConfirmPrompt* notice = nullptr;
  ASSERT_TRUE(runUntil([&] { return (notice = shownNotice(root.get())) != nullptr; }, 30s));
  sim.clearFaults(kTklKeyboard);
  // The other records are still written: one refused record is counted and does not end the
  // restore, but it does keep the final save from being sent.
  EXPECT_EQ(dropdown->lastRestore()->get().result.failed, 1u);
  EXPECT_EQ(notice->texts().title, t->text(TextKey::openFile));
  EXPECT_TRUE(notice->texts().message.startsWith(t->text(TextKey::backupIncomplete)));
  // The line breaks on both sides make sure that the count is a line of its own and reads 1, not
  // the start of 12 or the like.
  EXPECT_TRUE(notice->texts().message.contains(QStringLiteral("\nRecords not written: 1\n"))) << notice->texts().message.toStdString();
  EXPECT_EQ(sim.saves(kTklKeyboard), saves) << "no save-all after a refused record";
  clickAt(notice->okButton());
}

// The 60% frame's backup menu tells the same way.
TEST_F(WindowTest, TheSixtyBackupMenuTellsAFileThatIsNoBackup) {
  auto& sim = SimLibrary::get();
  auto* frame = openFrame<SixtyFrameView>(sixtyId());
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(runUntil([&] { return frame->profileButtons().size() == 4; }));
  open->contents = Bytes{1, 2, 3};
  const size_t from = sim.requestCount(kSixtyKeyboard);
  // A right click on a profile button opens the backup menu, where a left click would switch the
  // profile.
  QTest::mouseClick(frame->profileButtons()[0], Qt::RightButton, {}, QPoint(40, 20));
  ui::controls::TransparentMenu* menu = nullptr;
  ASSERT_TRUE(runUntil([&] { return (menu = openMenu(frame)) != nullptr; }));
  // Row 0 saves and row 1 restores, so this click asks the fake dialog for the three bytes set
  // above.
  clickMenuRow(menu, 1);
  ui::ConfirmPrompt* notice = nullptr;
  ASSERT_TRUE(runUntil([&] { return (notice = shownNotice(root.get())) != nullptr; }, 30s));
  EXPECT_EQ(notice->texts().title, ui::texts()->openFile());
  // Compared as a whole here, so the notice carries the general reason and no added detail.
  EXPECT_EQ(notice->texts().message, ui::texts()->backupBroken());
  EXPECT_FALSE(profileRecordWritten(kSixtyKeyboard, from));
  clickAt(notice->okButton());
}

// A polling rate that restarts the keyboard says so before the frame closes with the keyboard
// going, and the notice stays over the welcome page.
TEST_F(WindowTest, APollingRateRestartIsToldBeforeTheFrameCloses) {
  // The fixture's guard for this keyboard does not cover command 0x03, so the test adds it for the
  // options it is about to change.
  StoreGuard options(kTklKeyboard, {{0x03, 0}});
  auto* frame = openFrame<TklFrameView>(tklId());
  ASSERT_NE(frame, nullptr);
  auto* tabs = frame->tabBar();
  const auto& pages = tabs->pages();
  const auto settings = std::find(pages.begin(), pages.end(), screens::PageKind::setting);
  ASSERT_NE(settings, pages.end());
  clickAt(tabs, tabs->tabRect(static_cast<int>(settings - pages.begin())).center());
  screens::settings::KeyboardTab* tab = nullptr;
  // The page, its keyboard tab and the tab's data arrive one after the other. Each poll starts
  // over from the page host, so no pointer is kept from a page that was replaced.
  ASSERT_TRUE(runUntil([&] {
    auto* page = dynamic_cast<screens::settings::SettingsPage*>(frame->pageHost()->page());
    tab = page ? dynamic_cast<screens::settings::KeyboardTab*>(page->currentTab()) : nullptr;
    return tab && tab->ready();
  }));
  // Empty until the frame is destroyed, then whether the notice was up at that moment. The three
  // states let the test tell "not closed yet" from "closed without a notice".
  std::optional<bool> toldWhenClosed;
  // The order of notice and closing can only be seen at the moment the frame goes; a look
  // afterwards would find the notice either way.
  QObject::connect(frame, &QObject::destroyed, [&] { toldWhenClosed = shownNotice(root.get()) != nullptr; });
  clickAt(tab->rateButton(3));  // 8K
  // The click only brings up a question; the rate is changed and the keyboard restarted after its
  // OK.
  ASSERT_TRUE(runUntil([&] { return tab->prompt() != nullptr; }));
  clickAt(tab->prompt()->okButton());
  ASSERT_TRUE(runUntil([&] { return root->navigator()->depth() == 1; }, 30s)) << "the keyboard restarted";
  // The navigator's depth can drop before the frame's widget is destroyed, so the signal is waited
  // for as well.
  ASSERT_TRUE(runUntil([&] { return toldWhenClosed.has_value(); }));
  EXPECT_TRUE(*toldWhenClosed) << "the notice showed before the frame closed";
  auto* notice = shownNotice(root.get());
  // The notice was opened for a frame that no longer exists, so finding it here shows that it
  // belongs to the window and not to the frame.
  ASSERT_NE(notice, nullptr) << "and stays over the welcome page";
  EXPECT_EQ(notice->texts().title, ui::texts()->pollingRate());
  EXPECT_EQ(notice->texts().message, ui::texts()->rebootStarted());
  clickAt(notice->okButton());
  EXPECT_TRUE(runUntil([&] { return shownNotice(root.get()) == nullptr; }));
  // The keyboard is back for the tests after this one.
  ASSERT_TRUE(runUntil([&] { return SimLibrary::get().connected(kTklPid).has_value(); }, 30s));
}

// Searches all widgets of the application, since which parent the dialog gets is the very thing
// under test. Hidden ones are passed over, so a dialog that was closed but not yet destroyed is
// not found again.
QFileDialog* shownFileDialog() {
  for (QWidget* w : QApplication::allWidgets()) {
    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
  }
  return nullptr;
}

// The platform's dialogs of the TKL buttons open on the application's window, never inside the
// canvas (whether the canvas counts as the active window or none does), and list backups.
TEST_F(WindowTest, TheTklBackupDialogsOpenOnTheWindowAndListBackups) {
  // Without the fakes the frames fall back on the platform's dialogs. This must happen before
  // openFrame builds the window.
  services.frames.saveDialog = nullptr;
  services.frames.openDialog = nullptr;
  auto* frame = openFrame<TklFrameView>(tklId());
  ASSERT_NE(frame, nullptr);
  auto* dropdown = frame->profileDropdown();
  ASSERT_TRUE(runUntil([&] { return dropdown->field() != nullptr; }));
  const QString name =
      QStringLiteral("Profile %1.bak").arg(frame->frame().currentProfile() + 1);
  // A dialog that took the active window as its parent would end up inside the canvas in the first
  // round and without a parent in the second. Both rounds must give the root window.
  for (QWidget* active : {static_cast<QWidget*>(frame->canvas()), static_cast<QWidget*>(nullptr)}) {
    SCOPED_TRACE(active ? "the canvas active" : "no window active");
    QApplication::setActiveWindow(active);
    clickAt(dropdown->saveButton());
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(runUntil([&] { return (dialog = shownFileDialog()) != nullptr; }, 30s));
    EXPECT_EQ(dialog->parentWidget(), root.get());
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("*.bak")});
    ASSERT_EQ(dialog->selectedFiles().size(), 1);
    // The slash in front pins down the whole file name, whatever folder the dialog starts in.
    EXPECT_TRUE(dialog->selectedFiles()[0].endsWith(QLatin1Char('/') + name))
        << dialog->selectedFiles()[0].toStdString();
    // Turned down as a user would cancel it. The save must still finish, with the result
    // cancelled, or the wait below runs out.
    dialog->reject();
    ASSERT_TRUE(runUntil([&] { return dropdown->lastSave()->isReady(); }));
    EXPECT_EQ(dropdown->lastSave()->get(), shell::BackupSave::cancelled);

    // Showing and closing the save dialog can change the active window, so the state under test is
    // set again before the restore.
    QApplication::setActiveWindow(active);
    clickAt(dropdown->restoreButton());
    ASSERT_TRUE(runUntil([&] { return (dialog = shownFileDialog()) != nullptr; }, 30s));
    EXPECT_EQ(dialog->parentWidget(), root.get());
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("*.bak")});
    dialog->reject();
    ASSERT_TRUE(runUntil([&] { return dropdown->lastRestore()->isReady(); }));
    EXPECT_EQ(dropdown->lastRestore()->get().kind, shell::BackupRestore::Kind::cancelled);
  }
}

TEST_F(WindowTest, TheSixtyBackupMenuSavesThroughTheDialog) {
  auto* frame = openFrame<SixtyFrameView>(sixtyId());
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(runUntil([&] { return frame->profileButtons().size() == 4; }));
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath("sixty.bak");
  save->answer = path.toStdString();
  // A right click on the active button opens its backup menu.
  QTest::mouseClick(frame->profileButtons()[0], Qt::RightButton, {}, QPoint(40, 20));
  ui::controls::TransparentMenu* menu = nullptr;
  ASSERT_TRUE(runUntil([&] { return (menu = openMenu(frame)) != nullptr; }));
  ASSERT_EQ(menu->options().items.size(), 2u);
  EXPECT_EQ(menu->options().items[0], QStringLiteral("Save Profile"));
  clickMenuRow(menu, 0);
  // The file can exist before its contents are complete, so its appearance is awaited first and
  // the parsing further down is polled as well.
  ASSERT_TRUE(runUntil([&] { return QFile::exists(path); }, 30s));
  EXPECT_EQ(save->suggested, "Profile 1.bak");
  EXPECT_TRUE(runUntil([&] { return model::VeyraBak::fromBytes(readFile(path)).has_value(); }));
}

// --- Language menus

TEST_F(WindowTest, BothFramesLanguageMenusSaveThePick) {
  QTemporaryDir dir;
  // An INI file in the temporary folder, so the test neither reads nor changes the preferences of
  // the user who runs it.
  QSettings preferences(QDir(dir.path()).filePath("prefs.ini"), QSettings::IniFormat);
  model::StateData<l10n::Locale> locale;
  // Both pointers are set before the first frame opens, and both frames then write the pick to the
  // same locale and the same preferences.
  services.frames.preferences = &preferences;
  services.frames.locale = &locale;
  const auto offered = shell::languageMenuLocales();
  // Entry 11 is used below, so at least twelve languages must be offered.
  ASSERT_GE(offered.size(), 12u);

  auto* sixty = openFrame<SixtyFrameView>(sixtyId());
  ASSERT_NE(sixty, nullptr);
  ASSERT_TRUE(runUntil([&] { return !sixty->profileButtons().empty(); }));
  QTest::mouseClick(sixty->languageButton(), Qt::LeftButton);
  ui::controls::TransparentMenu* menu = nullptr;
  ASSERT_TRUE(runUntil([&] { return (menu = openMenu(sixty)) != nullptr; }));
  EXPECT_EQ(menu->options().items.size(), offered.size());
  clickMenuRow(menu, 11);  // zh-CN, the last one
  ASSERT_TRUE(runUntil([&] { return locale.hasValue(); }));
  // The pick has to arrive twice: in the live locale, which changes the texts, and in the
  // preferences, which the next start reads.
  EXPECT_EQ(*locale.value(), offered[11]);
  EXPECT_EQ(preferences.value(QLatin1String(l10n::kLocalePreferenceKey)).toString(),
            QStringLiteral("zh-CN"));
  QTest::mouseClick(sixty->logoArea(), Qt::LeftButton);
  ASSERT_EQ(root->navigator()->depth(), 1);
  // The menu of the frame just left must be gone from the window before the second part looks for
  // one.
  ASSERT_TRUE(runUntil([&] { return openMenu(root.get()) == nullptr; }));

  auto* tkl = openFrame<TklFrameView>(tklId());
  ASSERT_NE(tkl, nullptr);
  auto* dropdown = tkl->languageDropdown();
  clickAt(dropdown);
  // The TKL frame's menu opens over its canvas and not over the root window, so it is looked for
  // there.
  ASSERT_TRUE(runUntil([&] { return (menu = openMenu(tkl->canvas())) != nullptr; }));
  EXPECT_EQ(tkl->frame().languageMenus.openCount(), 1);
  clickMenuRow(menu, 0);  // de
  // The locale already has a value from the first part, so the wait is for the new value and not
  // for any value.
  ASSERT_TRUE(runUntil([&] { return locale.value() == offered[0]; }));
  EXPECT_TRUE(runUntil([&] { return tkl->frame().languageMenus.openCount() == 0; }));
  EXPECT_EQ(preferences.value(QLatin1String(l10n::kLocalePreferenceKey)).toString(),
            QStringLiteral("de"));
}

// A release beside an open menu ends it, also over a part of the canvas that takes no click.
TEST_F(WindowTest, AClickBesideTheTklLanguageMenuClosesIt) {
  auto* tkl = openFrame<TklFrameView>(tklId());
  ASSERT_NE(tkl, nullptr);
  clickAt(tkl->languageDropdown());
  ui::controls::TransparentMenu* menu = nullptr;
  ASSERT_TRUE(runUntil([&] { return (menu = openMenu(tkl->canvas())) != nullptr; }));
  // The click beside the menu is made only when the menu is fully open, so the test does not
  // depend on how a half-open menu takes a click.
  ASSERT_TRUE(runUntil([&] { return menu->unrolled() >= 1.0; }));
  // A point in canvas coordinates, at half of its 1920 width, which the frame's scale then maps to
  // the window.
  clickAt(tkl->canvas(), QPoint(960, 700));
  // The counter and the overlay are checked apart, as the counter could drop while the menu stays
  // on the screen, or the other way round.
  EXPECT_TRUE(runUntil([&] { return tkl->frame().languageMenus.openCount() == 0; }));
  EXPECT_TRUE(runUntil([&] { return openMenu(tkl->canvas()) == nullptr; }));
}

// Every caption of the 60% side menu and the TKL tab bar, in every language, fits its box in
// the font it is drawn in: on one line, or wrapped (a long word hyphenated) in the bar's own
// size; none takes a smaller type.
TEST(NavigationLabels, EveryLanguageFitsItsBox) {
  l10n::LocalizationScope scope(nullptr, [] { return std::vector<l10n::Locale>{l10n::Locale::fromTag(u"en")}; });
  // The scope is global for the texts, so it must be taken out again. Declared after the scope,
  // `unset` is destroyed before it, also when an ASSERT leaves the test early.
  ui::setLocalizationScope(&scope);
  struct Unset {
    ~Unset() { ui::setLocalizationScope(nullptr); }
  } unset;
  const std::vector<shell::PageKind> pages = shell::allPages();
  QWidget sixtyTop;
  // The bars stand without a frame or a keyboard here; the theme made as a child of their parent
  // is what gives them the look of the 60% frame or the TKL frame.
  new ui::FrameTheme(&sixtyTop, ui::FrameKind::sixty);
  auto* menu = new screens::SixtySideMenu(pages, pages.front(), &sixtyTop);
  menu->setGeometry(0, 0, screens::SixtySideMenu::kWidth, 600);
  QWidget tklTop;
  new ui::FrameTheme(&tklTop, ui::FrameKind::tkl);
  auto* tabs = new screens::TklTabBar(pages, &tklTop);
  tabs->setGeometry(0, 0, tabs->barWidth(), 80);
  // The sizes in English, the language shown at this point, are the reference. Any language that
  // needs a smaller type will differ from them.
  const int sixtySize = menu->labelFont(pages.front()).pixelSize();
  const int tklSize = tabs->labelFont(0).pixelSize();

  // Each line must be no wider than its box, and the lines together no higher, with half a pixel
  // allowed for rounding of the height.
  const auto fits = [](const QFont& font, const QStringList& lines, const QRectF& box, const std::string& where) {
    const QFontMetricsF fm(font);
    for (const QString& line : lines) EXPECT_LE(fm.horizontalAdvance(line), box.width()) << where << ": " << line.toStdString();
    EXPECT_LE(static_cast<double>(lines.size()) * fm.lineSpacing(), box.height() + 0.5) << where;
  };
  for (const l10n::Locale& locale : l10n::supportedLocales()) {
    scope.setLocale(locale);
    for (size_t i = 0; i < pages.size(); ++i) {
      const std::string where = locale.tag().toStdString() + " " + shell::pageInfo(pages[i]).name;
      const QString sixtyText = menu->itemText(pages[i]);
      ASSERT_FALSE(sixtyText.isEmpty()) << where;
      const QStringList sixtyLines = menu->labelLines(pages[i]);
      fits(menu->labelFont(pages[i]), sixtyLines, menu->labelBox(pages[i]), where);
      // Puts the wrapped lines together again and compares them with the caption, without spaces
      // and hyphens on both sides: "Tastatur-" and "einstellungen" must give
      // "Tastatureinstellungen". A cut or shortened caption would fit its box and still fail here.
      EXPECT_EQ(sixtyLines.join(QString()).remove(u'-').remove(u' '), QString(sixtyText).remove(u' ').remove(u'-')) << where;
      EXPECT_EQ(menu->labelFont(pages[i]).pixelSize(), sixtySize) << where << ": " << sixtyText.toStdString();
      const int tab = static_cast<int>(i);
      const QStringList tabLines = tabs->labelLines(tab);
      fits(tabs->labelFont(tab), tabLines, tabs->labelBox(tab), where);
      EXPECT_EQ(tabLines.join(QString()).remove(u'-').remove(u' '), tabs->tabText(tab).remove(u' ').remove(u'-')) << where;
      EXPECT_EQ(tabs->labelFont(tab).pixelSize(), tklSize) << where << ": " << tabs->tabText(tab).toStdString();
    }
  }
}

// The remap presets' captions ("По умолчанию") in both frames' looks keep the 12-pixel type in
// their buttons: on one line under the picture, or wrapped (the picture raised above them),
// each line within its box and the box within the button, clear of its sides.
TEST(PresetCaptions, EveryLanguageFitsItsButton) {
  ShownLocale shown(u"en");
  l10n::LocalizationScope& scope = shown.scope();
  const keys::KeyRemapPresets presets[] = {keys::KeyRemapPresets::qwerty, keys::KeyRemapPresets::funcion,
                                           keys::KeyRemapPresets::dvorak, keys::KeyRemapPresets::colemak,
                                           keys::KeyRemapPresets::workman};
  for (const auto frame : {ui::FrameKind::sixty, ui::FrameKind::tkl}) {
    QWidget top;
    new ui::FrameTheme(&top, frame);
    // One panel is kept through all the languages, so the captions also have to follow a change of
    // language and not just a new panel.
    auto* panel = new screens::PresetPanel(&top);
    for (const char16_t* tag : {u"de", u"ru", u"ja", u"en"}) {
      scope.setLocale(l10n::Locale::fromTag(tag));
      for (const auto preset : presets) {
        const std::string where = QString::fromUtf16(tag).toStdString() + " " + keys::toString(preset) +
                                  (frame == ui::FrameKind::sixty ? " sixty" : " tkl");
        // The caption carries everything the button draws from: its lines, their font and box, and
        // how high the picture is placed above them.
        const auto caption = panel->caption(preset);
        const QRectF button = panel->buttonRect(preset);
        ASSERT_FALSE(caption.lines.isEmpty()) << where;
        EXPECT_EQ(caption.font.pixelSize(), 12) << where << ": " << caption.lines.join(u' ').toStdString();
        const QFontMetricsF fm(caption.font);
        for (const QString& line : caption.lines) {
          EXPECT_LE(fm.horizontalAdvance(line), caption.box.width() + 0.5) << where << ": " << line.toStdString();
        }
        // The lines are laid out as a block the way they are drawn, centred in the box, to get the
        // height they really need.
        const QRectF need = fm.boundingRect(caption.box, Qt::AlignCenter, caption.lines.join(u'\n'));
        EXPECT_LE(need.height(), button.height()) << where;
        // Clear of the button's left and right edges by the caption's inset.
        const double inset = screens::PresetPanel::kPresetCaptionInset;
        // The button is narrowed by the inset on both sides, with half a pixel of tolerance all
        // round. With an inset of 6, the box may begin 5.5 from the left edge at the earliest and
        // must end 5.5 before the right one.
        EXPECT_TRUE(button.adjusted(inset - 0.5, -0.5, 0.5 - inset, 0.5).contains(caption.box)) << where;
        // Two lines push the picture up; it may rise as far as the button's top but not beyond.
        EXPECT_GE(caption.pictureTop, button.top()) << where;
        // A tile made wider for its caption stays in its row, clear of its neighbour.
        const auto& k = ui::Look::of(panel).keymap;
        // Right end of the tile grid: its start, all the columns and the gaps between them. Three
        // columns of 80 with gaps of 10 from x = 20, for instance, end at 20 + 240 + 20 = 280.
        const int gridRight = k.presetGridAt.x() + k.presetColumns * k.presetCell.width() +
                              (k.presetColumns - 1) * k.presetGap.width();
        EXPECT_LE(button.left() + button.width(), gridRight) << where;
        if (preset == keys::KeyRemapPresets::qwerty) {
          EXPECT_FALSE(button.intersects(panel->buttonRect(keys::KeyRemapPresets::funcion))) << where;
        }
      }
    }
  }
}

// A new language reaches the page already shown, texts taken when it was made included; the
// page itself stays (with what the user chose there).
TEST_F(WindowTest, TheShownPageTakesTheNewLanguageInPlace) {
  l10n::LocalizationScope scope(nullptr, [] { return std::vector<l10n::Locale>{l10n::Locale::fromTag(u"en")}; });
  // The window must be built with this scope, so it is in the services before openFrame.
  services.scope = &scope;
  ui::setLocalizationScope(&scope);
  struct Unset {
    ~Unset() { ui::setLocalizationScope(nullptr); }
  } unset;
  auto* tkl = openFrame<TklFrameView>(tklId());
  ASSERT_NE(tkl, nullptr);
  tkl->pageHost()->showPage(screens::PageKind::advancedKey);
  // Looks the menu up on each call, so the title is read from whatever page is shown at that
  // moment.
  auto kindMenuTitle = [&]() -> QString {
    auto* menu = tkl->pageHost()->page()->findChild<screens::advanced_keys::KindMenu*>();
    return menu ? menu->title() : QString();
  };
  ASSERT_TRUE(runUntil([&] { return kindMenuTitle() == QStringLiteral("Advanced keys"); }));
  // A guarded pointer turns null when the page is destroyed. A plain one could match by chance if
  // a new page were made at the same address.
  QPointer<QWidget> before = tkl->pageHost()->page();

  scope.setLocale(l10n::Locale::fromTag(u"de"));
  EXPECT_TRUE(runUntil([&] { return kindMenuTitle() == QStringLiteral("Erweiterte Tasten"); }))
      << kindMenuTitle().toStdString();
  // The kind of page and the page object are checked apart: opening the same kind again would pass
  // the first check and lose what the user had chosen there.
  EXPECT_EQ(tkl->pageHost()->current(), screens::PageKind::advancedKey);
  EXPECT_EQ(tkl->pageHost()->page(), before.data()) << "the page was made anew";
}

// --- Update banner

class BannerTest : public WindowTest {
 protected:
  // Lays out a complete release on the loopback server: the feed names the folder /b, its hash
  // list names bin/app, and the file follows. The hash and the length are computed from the same
  // bytes that are served, so the download passes its checks; a changed file needs no other edit.
  void serve(bool mandatory) {
    const QByteArray file = "new contents";
    QJsonArray items;
    // Build 20 is newer than the running build 10 that the controller is given, which is what
    // makes this entry an update.
    items.append(QJsonObject{{"version", "2.0.0"}, {"shortVersion", 20}, {"platform", "linux"},
                             {"url", server.url("/b").toString()}, {"mandatory", mandatory}});
    server.route("/app-archive.json",
                 {200, QJsonDocument(QJsonObject{{"appName", "Quillon"}, {"items", items}}).toJson()});
    const QJsonArray hashes{QJsonObject{
        {"path", "bin/app"},
        {"calculatedHash", QString::fromLatin1(
                               QCryptographicHash::hash(file, QCryptographicHash::Blake2b_256).toBase64())},
        {"length", static_cast<double>(file.size())}}};
    server.route("/b/hashes.json", {200, QJsonDocument(hashes).toJson()});
    server.route("/b/bin/app", {200, file});
  }
  // Points the updater at the test's server and at a temporary install folder. The callback it is
  // given does nothing, so a restart cannot end the test program.
  std::unique_ptr<shell::UpdateController> controller() {
    shell::UpdateSettings settings;
    settings.feed = server.url("/app-archive.json");
    settings.installDir = install.path();
    settings.runningBuild = 10;
    settings.requestTimeout = 3000ms;
    settings.allowLoopbackHttp = true;  // the feed is this test's loopback server
    return std::make_unique<shell::UpdateController>(settings, [] {});
  }
  // Captions in the order of the dialog's buttons, so an index in this list is also the index to
  // click.
  std::vector<QString> captions(screens::UpdateDialog* dialog) {
    std::vector<QString> out;
    for (auto* b : dialog->buttons()) out.push_back(b->caption());
    return out;
  }
  LoopbackHttpServer server;
  QTemporaryDir install;
};

TEST_F(BannerTest, TheBannerShowsTheFoundUpdateAndAMandatoryOneCannotBeDismissed) {
  serve(true);
  auto updates = controller();
  services.updates = updates.get();
  showRoot();
  // Nothing has been checked yet, so there is nothing to announce; the banner appears only as a
  // result of the check.
  EXPECT_FALSE(root->banner()->isVisible());
  updates->check();
  ASSERT_TRUE(runUntil([&] { return root->banner()->isVisible(); }));
  QTest::mouseClick(root->banner()->button(), Qt::LeftButton);
  auto* dialog = overlayOf<screens::UpdateDialog>(root.get());
  ASSERT_NE(dialog, nullptr);
  // A mandatory update offers no button to skip it, so the download is the only choice.
  EXPECT_EQ(captions(dialog), std::vector<QString>{QStringLiteral("Download")});
  // The dialog covers the window, and its corner lies outside the panel with the buttons. For an
  // optional update this same click closes the dialog.
  QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
  // Gives a closing dialog time to go, so that finding it still open means it stayed.
  processFor(20ms);
  EXPECT_EQ(overlayOf<screens::UpdateDialog>(root.get()), dialog);
  // The banner is away while the download runs and back once it is done, for the restart.
  QTest::mouseClick(dialog->buttons()[0], Qt::LeftButton);
  // Checked right after the click, with no wait, so the banner must hide as the download starts
  // and not when the first data arrives.
  EXPECT_FALSE(root->banner()->isVisible());
  ASSERT_TRUE(runUntil([&] { return updates->current().finished; }));
  EXPECT_TRUE(root->banner()->isVisible());
  // The dialog that started the download is still the open one and now offers the next step in its
  // place.
  EXPECT_EQ(captions(dialog), std::vector<QString>{QStringLiteral("Restart to update")});
  QTest::mouseClick(dialog->buttons()[0], Qt::LeftButton);
  // The restart takes a second click: the first one only turns the dialog into a question with two
  // answers.
  EXPECT_TRUE(dialog->confirming());
  EXPECT_EQ(captions(dialog), (std::vector<QString>{QStringLiteral("Not now"), QStringLiteral("Restart")}));
}

TEST_F(BannerTest, SkippingHidesTheBannerAndAClickOutsideClosesTheDialog) {
  serve(false);
  auto updates = controller();
  services.updates = updates.get();
  showRoot();
  updates->check();
  ASSERT_TRUE(runUntil([&] { return root->banner()->isVisible(); }));
  // Opened directly; the click on the banner's button is covered by the test before.
  root->banner()->openDialog();
  auto* dialog = overlayOf<screens::UpdateDialog>(root.get());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(captions(dialog),
            (std::vector<QString>{QStringLiteral("Skip this version"), QStringLiteral("Download")}));
  QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
  // An optional update may be put off. The banner keeps its offer, which is why the dialog can be
  // opened a second time below.
  EXPECT_TRUE(runUntil([&] { return overlayOf<screens::UpdateDialog>(root.get()) == nullptr; }));
  root->banner()->openDialog();
  dialog = overlayOf<screens::UpdateDialog>(root.get());
  ASSERT_NE(dialog, nullptr);
  // Button 0 is "Skip this version", the first caption checked above. Skipping takes away the
  // banner at once and then the dialog.
  QTest::mouseClick(dialog->buttons()[0], Qt::LeftButton);
  EXPECT_FALSE(root->banner()->isVisible());
  EXPECT_TRUE(runUntil([&] { return overlayOf<screens::UpdateDialog>(root.get()) == nullptr; }));
}

// --- Keyboard focus

TEST_F(WindowTest, TabAndShiftTabLeaveTheFocusWhereItIs) {
  showRoot();
  // Two fields side by side, so an ordinary Tab would have somewhere to go; with one field the
  // focus could stay merely for want of a target.
  auto* first = new QLineEdit(root->welcome());
  auto* second = new QLineEdit(root->welcome());
  first->show();
  second->show();
  // A widget gets the keyboard focus only in the active window, which is not certain to happen by
  // itself in a test run.
  QApplication::setActiveWindow(root.get());
  first->setFocus();
  // Without the focus on the first field at the start, the checks below would fail for a reason
  // that has nothing to do with Tab.
  ASSERT_TRUE(runUntil([&] { return first->hasFocus(); }, 2s));
  QTest::keyClick(first, Qt::Key_Tab);
  EXPECT_TRUE(first->hasFocus());
  // Qt reports Shift+Tab as a key of its own, Backtab, with the shift modifier, so the backward
  // direction has to be sent this way.
  QTest::keyClick(first, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(first->hasFocus());
  EXPECT_FALSE(second->hasFocus());
}

}  // namespace
}  // namespace quillon::testing
