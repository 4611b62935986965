// What the user has under way on the macro page stays while the page's view is made anew: a
// language picked in the frame's menu, another page (key map, lighting) or the home button and
// back, a restart of the keyboard that the settings asked for. Closing the window with unsaved
// steps (the close request a desktop sends) asks first. Through both frames' windows with real
// pointer input; Save then writes what the user recorded or edited, checked on the simulated
// keyboard's script records and request log.
#include "screens/settings/settings_page.h"
#include "screens/settings/settings_tabs.h"
#include "ui/controls/styled_button.h"
#include "ui/overlay/confirm_prompt.h"
#include "window/window_walk.h"

namespace quillon::testing {
namespace {

constexpr uint8_t kWorkNames = 0x19;
constexpr uint8_t kWorkScripts = 0x1A;
constexpr uint8_t kWorkSlots = 32;
constexpr size_t kWorkNameRoom = 64;
constexpr size_t kWorkScriptRoom = 4096;

// The keyboard's macros for the walk: three named slots holding no steps, the others free;
// every name and the three slots' scripts put back when the walk ends.
class WalkMacros {
 public:
  explicit WalkMacros(size_t keyboard) : keyboard_(keyboard) {
    auto& sim = SimLibrary::get();
    // The names as a page reads them (a text record goes back through its text).
    auto m = model::VeyraDevice::create(client::VeyraDevice(idOf(keyboard)));
    if (awaitValue(m->getReady({model::VeyraDeviceApis::scriptNames}))) {
      for (const auto& part : m->scriptNames.entries()) {
        if (part && part->index >= 0 && part->index < kWorkSlots) names_[static_cast<size_t>(part->index)] = part->name();
      }
    }
    for (uint8_t i = 0; i < 3; ++i) scripts_.push_back(storedScript(keyboard, i));
    const char* shown[3] = {"First", "Second", "Third"};
    for (uint8_t i = 0; i < kWorkSlots; ++i) sim.putTextRecord(keyboard, kWorkNames, i, i < 3 ? shown[i] : "", kWorkNameRoom);
    for (uint8_t i = 0; i < 3; ++i) sim.putArea(keyboard, kWorkScripts, i, Bytes(kWorkScriptRoom, 0));
  }
  ~WalkMacros() {
    auto& sim = SimLibrary::get();
    for (uint8_t i = 0; i < kWorkSlots; ++i) sim.putTextRecord(keyboard_, kWorkNames, i, names_[i], kWorkNameRoom);
    for (uint8_t i = 0; i < 3; ++i) {
      if (!scripts_[i].empty()) sim.putArea(keyboard_, kWorkScripts, i, scripts_[i]);
    }
  }
  WalkMacros(const WalkMacros&) = delete;
  WalkMacros& operator=(const WalkMacros&) = delete;

 private:
  size_t keyboard_;
  std::array<std::string, kWorkSlots> names_;
  std::vector<std::vector<uint8_t>> scripts_;
};

class PageWorkWalk : public WindowWalk {
 protected:
  void TearDown() override {
    // The walks after this one start in English (a window that was closed has no menu to pick it).
    if (root && root->isVisible() && shownFrame().widget() && !(locale.value() == l10n::Locale::fromTag(u"en"))) {
      pickLanguage("en");
    }
    WindowWalk::TearDown();
  }

  // The macro page of the frame once it lists the walk's macros and nothing covers it.
  screens::macro::MacroPage* macroPage(const Frame& frame) {
    screens::macro::MacroPage* page = nullptr;
    EXPECT_TRUE(runUntil([&] {
      page = qobject_cast<screens::macro::MacroPage*>(frame.pages()->page());
      return page && page->isVisible() && page->logic()->loaded() && page->logic()->macros().size() == 3 &&
             !windowCovered(page);
    }, 20s)) << "the macro page shows the three macros";
    return page;
  }

  // The macro page, opened from the frame's tab or side menu.
  screens::macro::MacroPage* openMacroPage(const Frame& frame) {
    clickTab(frame, PageKind::macro);
    return macroPage(frame);
  }

  // Picks a language in the frame's language menu as a user does.
  void pickLanguage(const char* tag) {
    const Frame frame = shownFrame();
    const auto offered = shell::languageMenuLocales();
    const auto wanted = l10n::Locale::fromTag(QString::fromLatin1(tag).toStdU16String());
    const auto at = std::find(offered.begin(), offered.end(), wanted);
    ASSERT_NE(at, offered.end()) << tag;
    ui::controls::TransparentMenu* menu = openLanguageMenu(frame);
    ASSERT_NE(menu, nullptr) << "the language menu opens";
    pointer.click(menu, menu->itemRect(static_cast<int>(at - offered.begin())).center());
    ASSERT_TRUE(runUntil([&] { return locale.value() == wanted && openMenu(frame.overlayWindow()) == nullptr; }))
        << "the pick is the application's locale";
    // The frame's pages follow the change at the next turn of the event loop.
    processFor(100ms);
  }

  // A press on a button of the page, brought into view first (the page may scroll).
  void press(screens::macro::MacroPage* page, const char* name) {
    QPushButton* b = page->button(name);
    ASSERT_NE(b, nullptr) << name;
    if (auto* scroll = page->findChild<QScrollArea*>()) scroll->ensureWidgetVisible(b);
    processFor(30ms);
    pointer.click(b);
  }

  void selectRow(screens::macro::MacroPage* page, size_t row) {
    page->listScroll()->ensureVisible(0, page->macroRowRect(row).center().y());
    processFor(30ms);
    pointer.click(page->listPanel(), QRectF(page->macroRowRect(row)).center());
    ASSERT_TRUE(runUntil([&] { return page->logic()->selected() == page->logic()->macros()[row]; }))
        << "row " << row << " is selected";
  }

  // The page still holds the user's work: macro `slot` selected with `steps`, not saved.
  void expectWorkKept(screens::macro::MacroPage* page, int64_t slot, const std::vector<script::MacroInstr>& steps) {
    const auto& logic = *page->logic();
    ASSERT_NE(logic.selected(), nullptr);
    EXPECT_EQ(logic.selected()->index, slot) << "the selection went back to another macro";
    EXPECT_EQ(logic.selected()->instrs, steps) << "the unsaved steps are gone";
    EXPECT_TRUE(logic.unsavedSteps(logic.selected())) << "the steps no longer count as unsaved";
  }

  // Save, then the slot's script on the keyboard holds `steps`.
  void saveAndCheck(screens::macro::MacroPage* page, int64_t slot, const std::vector<script::MacroInstr>& steps) {
    const size_t saves = SimLibrary::get().saves(keyboard());
    press(page, "save");
    ASSERT_TRUE(runUntil([&] { return SimLibrary::get().saves(keyboard()) > saves && page->logic()->busy() == 0; }, 10s))
        << "the save went out";
    ASSERT_TRUE(runUntil([&] {
      return model::VeyraDevice::wrapperCache().count(id()) == 0 ||
             model::VeyraDevice::wrapperCache().at(id())->pendingWrites() == 0;
    }, 10s));
    EXPECT_EQ(storedSteps(keyboard(), slot), std::optional(steps)) << "the keyboard holds the steps";
    EXPECT_FALSE(page->logic()->unsavedSteps(page->logic()->selected()));
  }

  // The desktop's close request to the application's window (its close button or shortcut): a
  // WM_DELETE_WINDOW message to the top-level window.
  void requestClose() {
    SimLibrary::get().xclient()->request_close(static_cast<unsigned long>(root->winId()));
    processFor(30ms);
  }
  // The prompt the close request opened, once it shows.
  ui::ConfirmPrompt* closePrompt() {
    ui::ConfirmPrompt* prompt = nullptr;
    runUntil([&] { return (prompt = root->closePrompt()) != nullptr && prompt->isVisible(); });
    return prompt;
  }
  // The notice over the window, if one shows.
  ui::ConfirmPrompt* shownNotice() {
    for (auto* e : ui::OverlayHost::of(root.get())->entries()) {
      auto* p = qobject_cast<ui::ConfirmPrompt*>(e);
      if (p && p->objectName() == QLatin1String("notice") && p->isVisible()) return p;
    }
    return nullptr;
  }

  // Two steps added to the selected macro and not saved: a wheel step and a delay step.
  std::vector<script::MacroInstr> addTwoSteps(screens::macro::MacroPage* page) {
    const macros::MacroRef macro = page->logic()->selected();
    if (!macro) return {};
    press(page, "scrollUp");
    press(page, "addDelay");
    EXPECT_TRUE(runUntil([&] { return macro->instrs.size() == 2; })) << "two steps are added";
    EXPECT_TRUE(page->logic()->unsavedSteps(macro));
    return macro->instrs;
  }

  // The keyboard's frame opened on the macro page, macro `row` selected and two steps added to
  // it, not saved: the steps, none when any of it failed.
  std::vector<script::MacroInstr> stepsUnderway(size_t row, Frame& frame, screens::macro::MacroPage*& page) {
    frame = openFrame();
    EXPECT_NE(frame.widget(), nullptr) << "the frame opens";
    page = frame.widget() ? openMacroPage(frame) : nullptr;
    EXPECT_NE(page, nullptr) << "the macro page opens";
    if (!page) return {};
    selectRow(page, row);
    return addTwoSteps(page);
  }
};

INSTANTIATE_TEST_SUITE_P(Frames, PageWorkWalk,
                         ::testing::Values(Model{ui::FrameKind::tkl, "Tkl"}, Model{ui::FrameKind::sixty, "Sixty"}),
                         modelName);

// Steps added to the second macro, then German picked in the frame's menu: the page shows its
// texts in German with the same macro selected and its steps unsaved, and Save writes them.
TEST_P(PageWorkWalk, ALanguagePickKeepsTheUnsavedStepsAndTheSelection) {
  const WalkMacros macros(keyboard());
  Frame frame;
  screens::macro::MacroPage* page = nullptr;
  const std::vector<script::MacroInstr> steps = stepsUnderway(1, frame, page);
  ASSERT_EQ(steps.size(), 2u);
  const QString english = page->button("save")->text();

  pickLanguage("de");
  page = macroPage(frame);
  ASSERT_NE(page, nullptr);
  EXPECT_NE(page->button("save")->text(), english) << "the page shows the new language";
  EXPECT_EQ(page->button("save")->text(), l10n::builtInText(l10n::Language::de, l10n::TextKey::save));
  expectWorkKept(page, 1, steps);
  EXPECT_TRUE(page->titleText().endsWith(QStringLiteral("Second"))) << page->titleText().toStdString();
  saveAndCheck(page, 1, steps);
}

// The macro page left with unsaved steps in its third macro, each way a user leaves it: another
// page of the frame (key map, lighting) or the home button and the keyboard opened again. Back
// on the macro page the third macro is selected with its steps, still unsaved; Save writes them.
TEST_P(PageWorkWalk, LeavingTheMacroPageKeepsItsUnsavedSteps) {
  const WalkMacros macros(keyboard());
  Frame frame;
  screens::macro::MacroPage* page = nullptr;
  const std::vector<script::MacroInstr> steps = stepsUnderway(2, frame, page);
  ASSERT_EQ(steps.size(), 2u);

  enum class Way { keymap, lighting, home };
  for (const Way way : {Way::keymap, Way::lighting, Way::home}) {
    SCOPED_TRACE(way == Way::keymap ? "through the key map" : way == Way::lighting ? "through lighting" : "home");
    frame = leavePage(frame, way == Way::home      ? std::nullopt
                             : way == Way::keymap  ? std::optional(PageKind::keymap)
                                                   : std::optional(PageKind::led));
    ASSERT_NE(frame.widget(), nullptr);
    page = openMacroPage(frame);
    ASSERT_NE(page, nullptr);
    expectWorkKept(page, 2, steps);
  }
  saveAndCheck(page, 2, steps);
}

// A recording under way while German is picked: it goes on (the record button shows Stop in
// German), the keys typed before and after the pick are in the macro, and Save writes them.
TEST_P(PageWorkWalk, ALanguagePickDuringARecordingKeepsItRunning) {
  const WalkMacros macros(keyboard());
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  auto* page = openMacroPage(frame);
  ASSERT_NE(page, nullptr);
  selectRow(page, 1);
  const macros::MacroRef macro = page->logic()->selected();
  press(page, "record");
  ASSERT_TRUE(page->recording());
  // The capture starts on the library's threads: a key comes back once it is up.
  bool live = false;
  for (int i = 0; i < 200 && !live; ++i) {
    pointer.key("b", true);
    pointer.key("b", false);
    live = runUntil([&] { return !macro->instrs.empty(); }, 30ms);
  }
  ASSERT_TRUE(live) << "the recording did not start: " << page->failureText().toStdString();
  const auto keys = [&] {
    std::vector<uint8_t> out;
    for (const auto& step : macro->instrs) {
      if (const auto* k = std::get_if<script::MacroKeyboardInstr>(&step)) out.push_back(k->keyCode);
    }
    return out;
  };
  pointer.key("a", true);
  pointer.key("a", false);
  ASSERT_TRUE(runUntil([&] { return !keys().empty() && keys().back() == 4; }, 5s)) << "A is recorded";
  const size_t before = keys().size();

  pickLanguage("de");
  page = macroPage(frame);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->recording()) << "the language pick stopped the recording";
  EXPECT_EQ(page->button("record")->text(), l10n::builtInText(l10n::Language::de, l10n::TextKey::stop));
  EXPECT_EQ(page->logic()->selected(), macro) << "the recorded macro is no longer the one shown";
  EXPECT_GE(keys().size(), before) << "what was recorded before the pick is gone";
  pointer.key("s", true);
  pointer.key("s", false);
  EXPECT_TRUE(runUntil([&] { return !keys().empty() && keys().back() == 22; }, 5s)) << "S after the pick is recorded";
  press(page, "record");
  ASSERT_TRUE(runUntil([&] { return !page->recording(); })) << "the record button stops the recording";
  const std::vector<uint8_t> recorded = keys();
  ASSERT_GE(recorded.size(), 2u);
  EXPECT_EQ(recorded[recorded.size() - 2], 4);
  EXPECT_EQ(recorded.back(), 22);
  saveAndCheck(page, 1, macro->instrs);
}

// The other pages as the user left them when a language is picked: the key map with a key
// selected, the performance page with a key selected, the lighting page, the advanced keys
// with a kind's entry panel open, the settings on their second tab. Each page stays the one
// shown (nothing is made anew) and keeps what was chosen.
TEST_P(PageWorkWalk, ALanguagePickKeepsTheOtherPagesAsTheUserLeftThem) {
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  bool inGerman = false;
  const auto switchLanguage = [&] {
    pickLanguage(inGerman ? "en" : "de");
    inGerman = !inGerman;
  };

  {
    SCOPED_TRACE("key map");
    clickTab(frame, PageKind::keymap);
    screens::KeymapPage* keymap = nullptr;
    ASSERT_TRUE(runUntil([&] {
      keymap = qobject_cast<screens::KeymapPage*>(frame.pages()->page());
      return keymap && keymap->isVisible() && keymap->logic().handler() && !keymap->logic().passes()->running() &&
             keymap->keyboard() != nullptr && keymap->keyboard()->isVisible() && !windowCovered(keymap);
    }, 20s)) << "the key-map page loads";
    int64_t code = -1;
    for (const auto& entry : keymap->logic().keys()) {
      const auto& k = *entry->value();
      if (k->valid && k->code > 2) {
        code = k->code;
        break;
      }
    }
    ASSERT_GE(code, 0);
    pointer.click(keymap->keyboard(), keymap->keyboard()->keyRect(code).center());
    const auto selected = [&] {
      const auto& key = keymap->logic().selectedKey.value();
      return key && *key ? (*key)->code : int64_t{-1};
    };
    ASSERT_TRUE(runUntil([&] { return selected() == code; })) << "the key is selected";
    const QPointer<QWidget> shown = keymap;
    switchLanguage();
    EXPECT_EQ(frame.pages()->page(), shown.data()) << "the key-map page was made anew";
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(selected(), code) << "the selected key is gone";
  }
  {
    SCOPED_TRACE("performance");
    clickTab(frame, PageKind::performance);
    screens::PerformancePage* page = nullptr;
    ASSERT_TRUE(runUntil([&] {
      page = qobject_cast<screens::PerformancePage*>(frame.pages()->page());
      return page && page->isVisible() && page->keyboard() && page->keyboard()->isVisible() && !windowCovered(page);
    }, 20s)) << "the performance page shows its keyboard";
    int64_t code = -1;
    for (const auto& entry : page->logic().keys()) {
      const auto& k = entry->value() ? *entry->value() : nullptr;
      if (k && k->valid && k->code > 2) {
        code = k->code;
        break;
      }
    }
    ASSERT_GE(code, 0);
    pointer.click(page->keyboard(), page->keyboard()->keyRect(code).center());
    ASSERT_TRUE(runUntil([&] { return page->logic().selected() == std::vector<int64_t>{code} && page->panelsShown(); }))
        << "the key is selected and its panels shown";
    const QPointer<QWidget> shown = page;
    switchLanguage();
    EXPECT_EQ(frame.pages()->page(), shown.data()) << "the performance page was made anew";
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(page->logic().selected(), std::vector<int64_t>{code}) << "the selected key is gone";
    EXPECT_TRUE(runUntil([&] { return page->panelsShown() && page->rapidPanel()->isVisible(); }))
        << "the key's panels are not shown";
  }
  {
    SCOPED_TRACE("lighting");
    clickTab(frame, PageKind::led);
    screens::lighting::LightingPage* page = nullptr;
    ASSERT_TRUE(runUntil([&] {
      page = qobject_cast<screens::lighting::LightingPage*>(frame.pages()->page());
      return page && page->isVisible() && page->effect() && page->effect()->isVisible() && !windowCovered(page);
    }, 20s)) << "the lighting page shows its panels";
    const QPointer<QWidget> shown = page;
    switchLanguage();
    EXPECT_EQ(frame.pages()->page(), shown.data()) << "the lighting page was made anew";
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(runUntil([&] { return page->effect() && page->effect()->isVisible(); })) << "the panels are gone";
  }
  {
    SCOPED_TRACE("advanced keys");
    clickTab(frame, PageKind::advancedKey);
    screens::advanced_keys::AdvancedKeyPage* page = nullptr;
    ASSERT_TRUE(runUntil([&] {
      page = qobject_cast<screens::advanced_keys::AdvancedKeyPage*>(frame.pages()->page());
      return page && page->menu() && page->menu()->isVisible() && !windowCovered(page);
    }, 20s)) << "the page shows its kinds";
    pointer.click(page->menu()->button(1));  // mod tap
    ASSERT_TRUE(runUntil([&] {
      auto* entry = qobject_cast<screens::advanced_keys::EntryPanel*>(page->mainPanel());
      return entry && entry->isVisible();
    })) << "the entry panel opens";
    const int mode = page->logic()->menuMode();
    const QPointer<QWidget> shown = page;
    switchLanguage();
    EXPECT_EQ(frame.pages()->page(), shown.data()) << "the advanced-keys page was made anew";
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(page->logic()->panel(), ::quillon::advanced_keys::Panel::entry) << "the entry panel closed";
    EXPECT_EQ(page->logic()->menuMode(), mode);
    EXPECT_TRUE(runUntil([&] {
      auto* entry = qobject_cast<screens::advanced_keys::EntryPanel*>(page->mainPanel());
      return entry && entry->isVisible();
    })) << "the entry panel is not shown";
  }
  {
    SCOPED_TRACE("settings");
    clickTab(frame, PageKind::setting);
    screens::settings::SettingsPage* page = nullptr;
    ASSERT_TRUE(runUntil([&] {
      page = qobject_cast<screens::settings::SettingsPage*>(frame.pages()->page());
      return page && page->isVisible() && !windowCovered(page);
    }, 20s)) << "the settings page opens";
    auto* menu = page->menu();
    ASSERT_GE(menu->count(), 2);
    pointer.click(menu, menu->rowRect(1).center());
    ASSERT_TRUE(runUntil([&] { return menu->current() == 1; })) << "the second tab opens";
    const QStringList label = menu->label(1).lines;
    const QPointer<QWidget> shown = page;
    switchLanguage();
    EXPECT_EQ(frame.pages()->page(), shown.data()) << "the settings page was made anew";
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(menu->current(), 1) << "the open tab went back to the first";
    EXPECT_EQ(page->view()->currentIndex(), 1);
    EXPECT_NE(menu->label(1).lines, label) << "the tab's caption is not in the new language";
  }
}

// Unsaved steps in the second macro, then the desktop's close request: the window stays and
// asks, with the macro's name, until Cancel; the steps are still there. So it asks after the
// home button too (the keyboard's work is kept while it is connected), and when the
// application is told to quit. Once they are saved, the window closes at once. Nothing is
// written to the keyboard by a close request.
TEST_P(PageWorkWalk, ClosingTheWindowWithUnsavedStepsAsksFirst) {
  const WalkMacros macros(keyboard());
  Frame frame;
  screens::macro::MacroPage* page = nullptr;
  const std::vector<script::MacroInstr> steps = stepsUnderway(1, frame, page);
  ASSERT_EQ(steps.size(), 2u);
  const size_t from = SimLibrary::get().requestCount(keyboard());

  enum class Ask { onThePage, afterHome, quit };
  for (const Ask ask : {Ask::onThePage, Ask::afterHome, Ask::quit}) {
    SCOPED_TRACE(ask == Ask::onThePage ? "on the macro page" : ask == Ask::afterHome ? "after the home button" : "a quit");
    if (ask == Ask::afterHome) {
      pointer.click(frame.home());
      ASSERT_TRUE(runUntil([&] { return shownFrame().widget() == nullptr; }, 10s)) << "the frame closes";
    }
    if (ask == Ask::quit) {
      // What QCoreApplication::quit() sends the application in its event loop.
      QEvent quit(QEvent::Quit);
      QCoreApplication::sendEvent(qApp, &quit);
    } else {
      requestClose();
    }
    ui::ConfirmPrompt* prompt = closePrompt();
    ASSERT_NE(prompt, nullptr) << "the close asks first";
    EXPECT_TRUE(root->isVisible());
    EXPECT_EQ(prompt->texts().title, QStringLiteral("Second"));
    EXPECT_EQ(prompt->texts().message, ui::texts()->macroCloseUnsaved());
    EXPECT_EQ(prompt->texts().ok, ui::texts()->closeApp());
    // A second request while it asks opens no second prompt.
    requestClose();
    EXPECT_EQ(root->closePrompt(), prompt);
    EXPECT_TRUE(root->isVisible());
    pointer.click(prompt->cancelButton());
    ASSERT_TRUE(runUntil([&] { return root->closePrompt() == nullptr; })) << "Cancel closes the prompt";
    processFor(100ms);
    EXPECT_TRUE(root->isVisible()) << "Cancel closed the window";
  }
  EXPECT_TRUE(writesBesideAreaReads(keyboard(), from).empty()) << "a close request wrote to the keyboard";

  frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  page = openMacroPage(frame);
  ASSERT_NE(page, nullptr);
  expectWorkKept(page, 1, steps);
  saveAndCheck(page, 1, steps);
  requestClose();
  EXPECT_TRUE(runUntil([&] { return !root->isVisible(); })) << "with nothing unsaved the window closes";
  EXPECT_EQ(root->closePrompt(), nullptr);
}

// Confirmed, the close lets the steps go: the window closes and the keyboard keeps what it held.
TEST_P(PageWorkWalk, ConfirmingTheCloseClosesTheWindowAndWritesNothing) {
  const WalkMacros macros(keyboard());
  Frame frame;
  screens::macro::MacroPage* page = nullptr;
  ASSERT_EQ(stepsUnderway(2, frame, page).size(), 2u);
  const auto held = storedSteps(keyboard(), 2);
  const size_t from = SimLibrary::get().requestCount(keyboard());
  requestClose();
  ui::ConfirmPrompt* prompt = closePrompt();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->texts().title, QStringLiteral("Third"));
  pointer.click(prompt->okButton());
  EXPECT_TRUE(runUntil([&] { return !root->isVisible(); })) << "the window stays";
  EXPECT_TRUE(writesBesideAreaReads(keyboard(), from).empty());
  EXPECT_EQ(storedSteps(keyboard(), 2), held);
}

// Unsaved steps in the third macro, then Settings, a polling rate that needs a restart, OK: the
// keyboard takes the rate, saves it and restarts, the frame closes with the keyboard going, and
// the notice says so. Once the keyboard is back (under another id) and opened again, its macro
// page shows the third macro with its steps, still unsaved, and Save writes them.
TEST_P(PageWorkWalk, ARestartOfTheKeyboardForThePollingRateKeepsTheUnsavedSteps) {
  StoreGuard options(keyboard(), {{0x03, 0}});
  const WalkMacros macros(keyboard());
  Frame frame;
  screens::macro::MacroPage* page = nullptr;
  const std::vector<script::MacroInstr> steps = stepsUnderway(2, frame, page);
  ASSERT_EQ(steps.size(), 2u);

  clickTab(frame, PageKind::setting);
  screens::settings::KeyboardTab* tab = nullptr;
  ASSERT_TRUE(runUntil([&] {
    auto* settings = dynamic_cast<screens::settings::SettingsPage*>(frame.pages()->page());
    tab = settings ? dynamic_cast<screens::settings::KeyboardTab*>(settings->currentTab()) : nullptr;
    return tab && tab->ready() && tab->isVisible() && !windowCovered(tab);
  }, 20s)) << "the keyboard settings show";
  // 4K, or 8K when the keyboard polls at 4K already.
  const auto stored = SimLibrary::get().record(keyboard(), 0x03, 0);
  ASSERT_TRUE(stored && stored->size() > 22);
  const size_t rate = (*stored)[22] == 2 ? 3 : 2;
  const client::DeviceId before = id();
  const size_t from = SimLibrary::get().requestCount(keyboard());
  pointer.click(tab->rateButton(rate));
  ASSERT_TRUE(runUntil([&] { return tab->prompt() != nullptr && tab->prompt()->isVisible(); })) << "the restart prompt";
  pointer.click(tab->prompt()->okButton());
  ASSERT_TRUE(runUntil([&] { return shownFrame().widget() == nullptr; }, 30s)) << "the keyboard restarts";
  const WriteList written = writesBesideAreaReads(keyboard(), from);
  const WriteList wanted = {{0x03, 0}, {kSaveAll, 0}, {0x0E, 0}};
  EXPECT_TRUE(std::search(written.begin(), written.end(), wanted.begin(), wanted.end()) != written.end())
      << "the rate, its save and the restart";
  ui::ConfirmPrompt* notice = nullptr;
  ASSERT_TRUE(runUntil([&] { return (notice = shownNotice()) != nullptr; })) << "the restart is told";
  EXPECT_EQ(notice->texts().message, ui::texts()->rebootStarted());
  pointer.click(notice->okButton());
  ASSERT_TRUE(runUntil([&] {
    const auto back = SimLibrary::get().connected(tkl() ? kTklPid : kSixtyPid);
    const auto& listed = shell::DeviceList::instance().list();
    return back && *back != before && std::find(listed.begin(), listed.end(), *back) != listed.end();
  }, 30s)) << "the keyboard is back";

  frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  page = openMacroPage(frame);
  ASSERT_NE(page, nullptr);
  expectWorkKept(page, 2, steps);
  saveAndCheck(page, 2, steps);
}

}  // namespace
}  // namespace quillon::testing
