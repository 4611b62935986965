// The window suite's fixture: the root window on the xcb platform of the private X server,
// real pointer input through XTest at the screen position of each control (through the scaling
// view for the TKL canvas), and the walk that opens a keyboard's frame through the welcome page
// and the selection dialog. Each test file instantiates the fixtures it uses.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/model_fixture.h"
#include "logic/keys/key_data.h"
#include "logic/l10n/crowdin_localizations.h"
#include "logic/shell/languages.h"
#include "screens/advanced_keys/advanced_key_page.h"
#include "screens/advanced_keys/panels.h"
#include "screens/frames/sixty_frame_view.h"
#include "screens/frames/tkl_frame_view.h"
#include "screens/keymap/keymap_page.h"
#include "screens/lighting/lighting_page.h"
#include "screens/lighting/lighting_widgets.h"
#include "screens/macro/macro_page_view.h"
#include "screens/performance/performance_page.h"
#include "screens/shell/root_view.h"
#include "ui/controls/controls.h"
#include "ui/controls/panels.h"
#include "ui/controls/vertical_tabs.h"
#include "ui/drag/drag_controller.h"
#include "ui/overlay/overlay_host.h"
#include "ui/texts.h"
#include "ui/theme/tkl_theme.h"
#include "widget_support/pointer_input.h"
#include "widget_support/stored_macros.h"

namespace quillon::testing {


// The writes a keyboard decoded from request `from` on, without the reads of an addressable
// area (the macro page's script reads), which carry their 4-byte address as a payload.
inline WriteList writesBesideAreaReads(size_t keyboard, size_t from) {
  WriteList out;
  for (const auto& r : SimLibrary::get().requests(keyboard, from)) {
    const bool areaRead = r.cmd == 0x1A && r.payload.size() == 4;
    if (!r.payload.empty() && !areaRead) out.emplace_back(r.cmd, r.index);
  }
  return out;
}

using namespace std::chrono_literals;
using screens::PageKind;
using screens::RootView;
using screens::SixtyFrameView;
using screens::TklFrameView;

inline constexpr uint8_t kModel = 0x00, kSystem = 0x02, kSaveAll = 0x0D, kKeyInfo = 0x10,
                  kAdvancedKey = 0x1D, kGamepad = 0x28;
inline constexpr unsigned kLeftButton = 1;

// --- The pointer

// The screen position of `local` in w: for a widget of the TKL canvas, where the scaling view
// draws it.
inline QPoint screenPoint(QWidget* w, QPointF local) {
  const PointerTarget target = pointerTarget(w, local.toPoint());
  return target.receiver->mapToGlobal(target.at);
}

// XTest input on the private server; each step is sent at once, then the event loop runs
// briefly so that the window sees it as a hand would give it.
class Pointer {
 public:
  void moveTo(QPoint screen) {
    x().move_pointer(screen.x(), screen.y());
    settle();
  }
  void button(bool down) {
    x().button(kLeftButton, down);
    settle();
  }
  // A left click at `local` in w.
  void click(QWidget* w, QPointF local) {
    moveTo(screenPoint(w, local));
    button(true);
    button(false);
    // The next click is never taken for the second half of a double click.
    processFor(std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20));
  }
  void click(QWidget* w) { click(w, QRectF(w->rect()).center()); }
  // A click whose press and release reach the server together (as `xdotool click` sends
  // them): the window sees both in one pass of its event loop.
  void pairedClick(QWidget* w, QPointF local) {
    moveTo(screenPoint(w, local));
    x().button(kLeftButton, true);
    x().button(kLeftButton, false);
    settle();
  }
  // Two clicks at `local` in w, `gap` apart, with the event loop running between them (a
  // gap within the double-click interval makes them a double click).
  void doubleClick(QWidget* w, QPointF local, std::chrono::milliseconds gap) {
    moveTo(screenPoint(w, local));
    button(true);
    button(false);
    processFor(gap > 30ms ? gap - 30ms : 0ms);
    button(true);
    button(false);
    processFor(std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20));
  }
  void doubleClick(QWidget* w, std::chrono::milliseconds gap) { doubleClick(w, QRectF(w->rect()).center(), gap); }
  // `count` clicks at `local` in w, each press sent together with its release, `gap` apart with
  // the event loop running between them, as `xdotool click --repeat 3 --delay 150` sends them.
  void repeatedClick(QWidget* w, QPointF local, int count, std::chrono::milliseconds gap) {
    moveTo(screenPoint(w, local));
    for (int i = 0; i < count; ++i) {
      if (i > 0) processFor(gap);
      x().button(kLeftButton, true);
      x().button(kLeftButton, false);
    }
    processFor(std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20));
  }
  // The pointer moved from `from` to `to` as a hand moves it, a step every 15 ms or so for
  // about `over`, the event loop running between the steps; it stops on `to`.
  void glide(QPoint from, QPoint to, std::chrono::milliseconds over) {
    const int steps = std::max(1, static_cast<int>(over / 15ms));
    for (int i = 1; i <= steps; ++i) moveTo(from + (to - from) * i / steps);
  }
  // Presses at `from`, moves through `steps` points to `to` and releases there.
  void drag(QPoint from, QPoint to, int steps = 8) {
    moveTo(from);
    button(true);
    for (int i = 1; i <= steps; ++i) moveTo(from + (to - from) * i / steps);
    button(false);
  }
  void key(const char* keysym, bool down) {
    const unsigned code = x().key_code_of(keysym);
    ASSERT_NE(code, 0u) << keysym;
    x().key(code, down);
    settle();
  }

 private:
  static XClient& x() { return *SimLibrary::get().xclient(); }
  static void settle() { processFor(15ms); }
};

// The colour on the screen at a position (what the X server shows).
inline QColor screenColour(QPoint screen) {
  const QImage image =
      QGuiApplication::primaryScreen()->grabWindow(0, screen.x(), screen.y(), 1, 1).toImage();
  return image.isNull() ? QColor() : image.pixelColor(0, 0);
}

// What the screen shows of `local` in w (through the scaling view for the TKL canvas).
inline QImage screenPicture(QWidget* w, QRectF local) {
  const QPoint from = screenPoint(w, local.topLeft());
  const QPoint to = screenPoint(w, local.bottomRight());
  return QGuiApplication::primaryScreen()
      ->grabWindow(0, from.x(), from.y(), std::max(1, to.x() - from.x()), std::max(1, to.y() - from.y()))
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// The share of a picture's pixels that differ from `fill` by more than a smoothing's step.
inline double shareBeside(const QImage& picture, QColor fill) {
  if (picture.isNull()) return 0;
  qint64 beside = 0;
  for (int y = 0; y < picture.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb c = line[x];
      const int d = std::abs(qRed(c) - fill.red()) + std::abs(qGreen(c) - fill.green()) +
                    std::abs(qBlue(c) - fill.blue());
      beside += d > 24 ? 1 : 0;
    }
  }
  return double(beside) / (double(picture.width()) * picture.height());
}

// Whether the animation in a help bubble plays on the screen: two pictures of it 300 ms apart
// differ, and the later one shows more than the bubble's fill. Pictures are taken until that
// holds or the time is up (the first frames may be drawn late on a slow machine).
inline ::testing::AssertionResult playsOnScreen(QWidget* player, QColor fill) {
  const QRectF inside = QRectF(player->rect()).adjusted(4, 4, -4, -4);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  double shown = 0;
  bool moved = false;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!player->isVisible()) return ::testing::AssertionFailure() << "the animation is not shown";
    const QImage first = screenPicture(player, inside);
    processFor(300ms);
    const QImage later = screenPicture(player, inside);
    shown = shareBeside(later, fill);
    moved = first != later;
    if (moved && shown > 0.2) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "on the screen the animation " << (moved ? "moves" : "stands still")
                                       << " and " << int(shown * 100) << " % of it differs from the bubble's fill";
}

// --- The window

// The transparent menu open over w's window, if any.
inline ui::controls::TransparentMenu* openMenu(QWidget* w) {
  for (auto* e : ui::OverlayHost::of(w)->entries()) {
    if (auto* m = qobject_cast<ui::controls::TransparentMenu*>(e)) return m;
    if (auto* m = e->findChild<ui::controls::TransparentMenu*>()) return m;
  }
  return nullptr;
}

inline screens::DeviceSelectionDialog* selectionDialog(QWidget* w) {
  for (auto* e : ui::OverlayHost::of(w)->entries()) {
    if (auto* d = qobject_cast<screens::DeviceSelectionDialog*>(e)) return d;
  }
  return nullptr;
}

inline int64_t storedSelection(size_t keyboard) {
  auto info = awaitValue(client::VeyraDevice(keyboardId(keyboard)).getSystemInfo());
  return info ? info->cfgSelection().value_or(255) : -1;
}

// The key records, the advanced-key slots and the records the walks change, put back after.
inline std::vector<std::pair<uint8_t, uint8_t>> walkedRecords() {
  std::vector<std::pair<uint8_t, uint8_t>> out = {{kModel, 0}, {kSystem, 0}, {kGamepad, 0},
                                                  {0x03, 0},   {0x26, 0},    {kAdvancedKey, 0},
                                                  {kAdvancedKey, 1}};
  for (uint8_t i = 0; i < 128; ++i) out.emplace_back(kKeyInfo, i);
  return out;
}

// The keyboard as one of the family's ANSI models, whose default maps, presets and key names
// the pages know.
inline void asAnsiModel(size_t keyboard) {
  auto& sim = SimLibrary::get();
  auto info = sim.record(keyboard, kModel, 0);
  ASSERT_TRUE(info.has_value());
  const uint16_t code = keyboard == kTklKeyboard ? 29 : 24;
  (*info)[0] = static_cast<uint8_t>(code & 0xFF);
  (*info)[1] = static_cast<uint8_t>(code >> 8);
  sim.putRecord(keyboard, kModel, 0, *info);
}

// One of the two frames, as the walk sees it.
struct Frame {
  TklFrameView* tkl = nullptr;
  SixtyFrameView* sixty = nullptr;

  QWidget* widget() const { return tkl ? static_cast<QWidget*>(tkl) : sixty; }
  QWidget* home() const { return tkl ? tkl->homeButton() : sixty->logoArea(); }
  QWidget* languageButton() const {
    return tkl ? static_cast<QWidget*>(tkl->languageDropdown()) : sixty->languageButton();
  }
  // Where the frame's overlays (menus) open.
  QWidget* overlayWindow() const { return tkl ? tkl->canvas() : sixty; }
  screens::PageHost* pages() const { return tkl ? tkl->pageHost() : sixty->pageHost(); }
  // Whether the frame shows its keyboard's profiles (it loaded).
  bool loaded() const {
    return tkl ? tkl->profileDropdown()->field() != nullptr : sixty->profileButtons().size() == 4;
  }
  // The pages the frame offers, in order, with the widget and point that choose each.
  struct Tab {
    PageKind kind;
    QWidget* widget;
    QPointF at;
  };
  std::vector<Tab> tabs() const {
    std::vector<Tab> out;
    if (tkl) {
      const auto& pages = tkl->tabBar()->pages();
      for (size_t i = 0; i < pages.size(); ++i) {
        out.push_back({pages[i], tkl->tabBar(), QRectF(tkl->tabBar()->tabRect(static_cast<int>(i))).center()});
      }
    } else {
      for (auto item : sixty->sideMenu()->items()) {
        out.push_back({item, sixty->sideMenu(),
                       QRectF(sixty->sideMenu()->itemRect(item)).center()});
      }
    }
    return out;
  }
  // The tab or side-menu row shown as chosen.
  PageKind chosenTab() const {
    if (tkl) return tkl->tabBar()->pages().at(static_cast<size_t>(tkl->tabBar()->current()));
    return sixty->sideMenu()->selected();
  }
};

struct Model {
  ui::FrameKind kind;
  const char* name;
};
inline void PrintTo(const Model& m, std::ostream* out) { *out << m.name; }

// Whether the key-map page has read the keyboard and shows it.
inline bool keymapLoaded(screens::KeymapPage& page) {
  return page.logic().handler() && !page.logic().passes()->running() && page.keyboard() != nullptr &&
         page.keyboard()->isVisible();
}

// A drag of the palette's `key` onto the first valid key after the third that shows another key:
// the screen points of its two ends (the palette scrolled to show the key) and the key's index;
// no index when there is none.
struct PaletteDrag {
  QPoint from, to;
  int64_t index = -1;
};
inline PaletteDrag paletteDragOntoAKey(screens::KeymapPage* page, const keys::KeyLayout& key) {
  PaletteDrag drag;
  for (const auto& entry : page->logic().keys()) {
    const auto& k = *entry->value();
    if (k->valid && k->code > 2 && k->name() != key.name()) {
      drag.index = k->code;
      break;
    }
  }
  const QRect source = page->palette()->keyRect(&key);
  if (drag.index < 0 || source.isEmpty()) return {};
  page->paletteArea()->ensureVisible(source.center().x(), source.center().y(), 10, 40);
  processFor(50ms);
  drag.from = screenPoint(page->palette(), QRectF(page->palette()->keyRect(&key)).center());
  drag.to = screenPoint(page->keyboard(), page->keyboard()->keyRect(drag.index).center());
  return drag;
}

class WindowWalk : public ::testing::TestWithParam<Model> {
 protected:
  static void SetUpTestSuite() {
    auto& list = shell::DeviceList::instance();
    awaitValue(list.init());
    ASSERT_TRUE(runUntil([&] { return list.list().size() >= 2; }));
  }

  void SetUp() override {
    QUILLON_REQUIRE_DISPLAY();
    context.reset();
    model::AppContext::instance().reset();
    putExtraRecords(keyboard());
    asAnsiModel(keyboard());
    // The texts follow the application's locale, as the application's scope does.
    scope = std::make_unique<l10n::LocalizationScope>(
        nullptr, [] { return std::vector<l10n::Locale>{l10n::Locale::fromTag(u"en")}; });
    scope->follow(locale);
    ui::setLocalizationScope(scope.get());
    preferences = std::make_unique<QSettings>(QDir(dir.path()).filePath("prefs.ini"), QSettings::IniFormat);

    services.frames.context = &context;
    services.frames.preferences = preferences.get();
    services.frames.locale = &locale;
    services.frames.sixtyHooks.screensRect = [] { return std::vector<int32_t>{0, 1920, 0, 1080}; };
    services.frames.sixtyHooks.applyKeyLayout = [](int64_t) {};
    services.frames.sixtyHooks.latestVersion = {};
    services.scope = scope.get();
    services.openUrl = [](const QUrl&) {};
    services.firmwarePage = [] { return new QWidget; };

    // The application's window at the application's size.
    root = std::make_unique<RootView>(services);
    root->move(60, 40);
    root->resize(1400, 800);
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get(), 10000));
    root->activateWindow();
    runUntil([&] { return root->isActiveWindow(); }, 2s);
  }

  void TearDown() override {
    root.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    model::VeyraDevice::wrapperCache().clear();
    ui::setLocalizationScope(nullptr);
    scope.reset();
    model::AppContext::instance().reset();
  }

  bool tkl() const { return GetParam().kind == ui::FrameKind::tkl; }
  size_t keyboard() const { return tkl() ? kTklKeyboard : kSixtyKeyboard; }
  client::DeviceId id() const { return tkl() ? tklId() : sixtyId(); }

  // The frame on top of the navigator, if it is this walk's.
  Frame shownFrame() const {
    Frame f;
    QWidget* top = root->navigator()->depth() == 2 ? root->navigator()->top() : nullptr;
    f.tkl = qobject_cast<TklFrameView*>(top);
    f.sixty = qobject_cast<SixtyFrameView*>(top);
    return f;
  }

  // The welcome page's button, then the keyboard's row in the selection dialog; waits for the
  // frame to show the keyboard's profiles.
  // Whether an overlay that takes the pointer (the loading overlay) lies over w's window.
  static bool windowCovered(QWidget* w) {
    const auto entries = ui::OverlayHost::of(w)->entries();
    return std::any_of(entries.begin(), entries.end(),
                       [](const ui::OverlayEntry* e) { return e->isVisible() && !e->passThrough(); });
  }

  Frame openFrame() {
    pointer.click(root->welcome()->connectButton());
    screens::DeviceSelectionDialog* dialog = nullptr;
    EXPECT_TRUE(runUntil([&] { return (dialog = selectionDialog(root.get())) != nullptr; }))
        << "the selection dialog opens";
    if (!dialog) return {};
    const auto& devices = shell::DeviceList::instance().list();
    int row = -1;
    for (size_t i = 0; i < devices.size(); ++i) {
      if (devices[i] == id()) row = static_cast<int>(i);
    }
    EXPECT_GE(row, 0);
    pointer.click(dialog, QRectF(dialog->rowRect(row)).center());
    Frame frame;
    EXPECT_TRUE(runUntil([&] {
      frame = shownFrame();
      return (tkl() ? frame.tkl != nullptr : frame.sixty != nullptr) && frame.loaded();
    }, 20s)) << "the frame opens and loads";
    if (!frame.widget()) return {};
    // The first frame of the canvas is drawn before anything is aimed at.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    processFor(50ms);
    return frame;
  }

  void clickTab(const Frame& frame, PageKind kind) {
    // The frame offers a page once it has read what the keyboard supports (later than its
    // profiles on a slow machine).
    runUntil([&] {
      const auto tabs = frame.tabs();
      return std::any_of(tabs.begin(), tabs.end(), [kind](const Frame::Tab& t) { return t.kind == kind; });
    }, 20s);
    for (const auto& tab : frame.tabs()) {
      if (tab.kind != kind) continue;
      // A page that is still loading covers the window, tabs included; a user waits for it
      // to go (a slow machine or a sanitizer build keeps it longer than the clicks take).
      EXPECT_TRUE(runUntil([&] { return !windowCovered(tab.widget); }, 30s))
          << "the window is covered for longer than a load takes";
      return pointer.click(tab.widget, tab.at);
    }
    ADD_FAILURE() << "no tab for page " << static_cast<int>(kind);
  }

  // Leaves the page shown as a user does: a click on the tab of page `other`, or with none on the
  // home button, the keyboard's frame then opened again. Answers the frame shown after.
  Frame leavePage(const Frame& frame, std::optional<PageKind> other) {
    if (other) {
      clickTab(frame, *other);
      EXPECT_TRUE(runUntil([&] { return frame.pages()->current() == *other && frame.pages()->page(); }, 10s))
          << "the page is left";
      processFor(200ms);
      return frame;
    }
    pointer.click(frame.home());
    EXPECT_TRUE(runUntil([&] { return shownFrame().widget() == nullptr; }, 10s)) << "the frame closes";
    processFor(100ms);
    return openFrame();
  }

  // Calibrate Keys as a user starts it: the performance page's tab once the page has loaded,
  // Select All, then the button. The page, none (and the test failed) when it did not load.
  screens::PerformancePage* startCalibration(const Frame& frame) {
    auto* page = openPage<screens::PerformancePage>(frame, PageKind::performance, [](screens::PerformancePage& p) {
      return p.logic().loaded() && !p.logic().loading() && p.keyboard() != nullptr;
    });
    if (!page) {
      ADD_FAILURE() << "the performance page loads";
      return nullptr;
    }
    pointer.click(page->selectButton(0));
    EXPECT_TRUE(runUntil([&] { return page->logic().selected().size() > 50; })) << "Select All";
    EXPECT_TRUE(runUntil([&] { return page->switchPanel()->calibrateButton()->isVisible(); }));
    pointer.click(page->switchPanel()->calibrateButton());
    return page;
  }

  // Chooses the frame's page of `kind` with its tab; the page as a P once it shows, nothing
  // covers it and `ready` holds for it (20 s at most), else none.
  template <class P>
  P* openPage(const Frame& frame, PageKind kind, const std::function<bool(P&)>& ready = {}) {
    clickTab(frame, kind);
    P* page = nullptr;
    const bool shown = runUntil([&] {
      page = qobject_cast<P*>(frame.pages()->page());
      return page && page->isVisible() && !windowCovered(page) && (!ready || ready(*page));
    }, 20s);
    return shown ? page : nullptr;
  }

  // Opens a frame and its key-map page: the page once it has loaded (else none), and in `drag`
  // the palette's B dragged onto a key.
  screens::KeymapPage* openKeymapForDrag(PaletteDrag& drag) {
    const Frame frame = openFrame();
    if (!frame.widget()) return nullptr;
    auto* page = openPage<screens::KeymapPage>(frame, PageKind::keymap, keymapLoaded);
    if (page) drag = paletteDragOntoAKey(page, keys::keyEntry(keys::KeyCode::b));
    return page;
  }

  // Opens the frame's language menu as a user does: a click on the language button once no
  // load covers the window (a page that is still loading takes the clicks); answers the menu once
  // it has unrolled, none when it did not open.
  ui::controls::TransparentMenu* openLanguageMenu(const Frame& frame) {
    EXPECT_TRUE(runUntil([&] { return !windowCovered(frame.languageButton()); }, 30s))
        << "the window is covered for longer than a load takes";
    pointer.click(frame.languageButton());
    ui::controls::TransparentMenu* menu = nullptr;
    const bool open =
        runUntil([&] { return (menu = openMenu(frame.overlayWindow())) != nullptr && menu->unrolled() >= 1.0; });
    return open ? menu : nullptr;
  }

  // Picks profile `index` (0-based) in the TKL frame's profile drop-down as a user does: opens
  // it, waits for its menu and clicks that profile's entry.
  void pickTklProfile(const Frame& frame, int64_t index) {
    auto* field = frame.tkl->profileDropdown()->field();
    ASSERT_NE(field, nullptr);
    pointer.click(field);
    ASSERT_TRUE(runUntil([&] { return field->isOpen() && field->menu() && field->menu()->unrolled() >= 1.0; }))
        << "the profile menu opens";
    // The menu lists the other profiles.
    const auto& items = field->menu()->options().items;
    const auto row = std::find_if(items.begin(), items.end(), [index](const QString& item) {
      return item.endsWith(QLatin1Char(' ') + QString::number(index + 1));
    });
    ASSERT_NE(row, items.end()) << "the menu offers profile " << index + 1;
    pointer.click(field->menu(), field->menu()->itemRect(static_cast<int>(row - items.begin())).center());
  }

  StoreGuard guard{kTklKeyboard, walkedRecords()};
  StoreGuard sixtyGuard{kSixtyKeyboard, walkedRecords()};
  QTemporaryDir dir;
  model::AppContext context;
  model::StateData<l10n::Locale> locale;
  std::unique_ptr<l10n::LocalizationScope> scope;
  std::unique_ptr<QSettings> preferences;
  screens::ShellServices services;
  std::unique_ptr<RootView> root;
  Pointer pointer;
};

inline std::string modelName(const ::testing::TestParamInfo<Model>& info) { return info.param.name; }


class TklWindowWalk : public WindowWalk {
 protected:
  // The frame's page of `kind` once nothing covers it and two pictures of the whole page in a
  // row agree.
  static QWidget* restingPage(const Frame& frame, PageKind kind) {
    QWidget* page = nullptr;
    QImage last;
    for (int i = 0; i < 300; ++i) {
      QWidget* now = frame.pages()->current() == kind ? frame.pages()->page() : nullptr;
      if (now && now->isVisible() && !windowCovered(now)) {
        QImage picture = now->grab().toImage();
        if (now == page && picture == last) return now;
        page = now;
        last = std::move(picture);
      }
      processFor(20ms);
    }
    ADD_FAILURE() << "the page does not come to rest";
    return page;
  }
  // The theme button turns the brightness; waits until the new look is drawn.
  void turnBrightness(const Frame& frame) {
    ui::FrameTheme* theme = frame.tkl->theme();
    const bool dark = theme->target().isDark();
    pointer.click(frame.tkl->themeButton());
    ASSERT_TRUE(runUntil([&] { return theme->target().isDark() != dark && theme->tkl() == theme->target(); }))
        << "the look changes";
  }
  // Clicks on far-apart controls follow each other sooner than a double click's interval.
  struct QuickClicks {
    QStyleHints* hints = QGuiApplication::styleHints();
    int interval = hints->mouseDoubleClickInterval();
    QuickClicks() { hints->setMouseDoubleClickInterval(100); }
    ~QuickClicks() { hints->setMouseDoubleClickInterval(interval); }
  };
};

}  // namespace quillon::testing
