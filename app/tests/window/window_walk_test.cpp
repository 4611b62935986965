// Both frames as a user drives them: the root window on the xcb platform of the private X
// server, and real pointer input through XTest at the screen position of each control (through
// the scaling view for the TKL canvas). Each walk starts on the welcome page, opens the
// keyboard through the selection dialog and checks what the window shows and what the
// simulated keyboard holds and was asked.
#include "window/window_walk.h"

namespace quillon::testing {
namespace {


INSTANTIATE_TEST_SUITE_P(Frames, WindowWalk,
                         ::testing::Values(Model{ui::FrameKind::tkl, "Tkl"},
                                           Model{ui::FrameKind::sixty, "Sixty"}),
                         modelName);

TEST_P(WindowWalk, TheSelectionDialogOpensTheFrameAndHomeReturns) {
  auto& sim = SimLibrary::get();
  const size_t from = sim.requestCount(keyboard());
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  EXPECT_TRUE(model::VeyraDevice::wrapperCache().contains(id()));
  // The frame read the keyboard's system information to show its profiles.
  const auto asked = commandsSince(keyboard(), from);
  EXPECT_NE(std::find(asked.begin(), asked.end(), std::pair<int, int>{kSystem, 0}), asked.end());

  const size_t opened = sim.requestCount(keyboard());
  pointer.click(frame.home());
  ASSERT_TRUE(runUntil([&] { return root->navigator()->depth() == 1; })) << "home returns";
  EXPECT_TRUE(root->welcome()->isVisible());
  EXPECT_FALSE(model::VeyraDevice::wrapperCache().contains(id()));
  EXPECT_TRUE(writesSince(keyboard(), opened).empty()) << "going home writes nothing";
}

TEST_P(WindowWalk, EveryTabShowsItsPage) {
  auto& sim = SimLibrary::get();
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  const auto tabs = frame.tabs();
  ASSERT_GE(tabs.size(), 4u);
  // Each tab from the second on, then the first again.
  std::vector<PageKind> order;
  for (size_t i = 1; i < tabs.size(); ++i) order.push_back(tabs[i].kind);
  order.push_back(tabs[0].kind);
  for (PageKind kind : order) {
    SCOPED_TRACE(static_cast<int>(kind));
    const size_t from = sim.requestCount(keyboard());
    clickTab(frame, kind);
    ASSERT_TRUE(runUntil([&] {
      return frame.pages()->current() == kind && frame.pages()->page() != nullptr &&
             frame.pages()->page()->isVisible();
    })) << "the page shows";
    EXPECT_EQ(frame.chosenTab(), kind) << "the tab shows as chosen";
    // The built pages: the key-map page (the first one a fresh frame shows) reads the key
    // records; the advanced-key page shows its kinds.
    if (kind == PageKind::keymap) {
      EXPECT_NE(qobject_cast<screens::KeymapPage*>(frame.pages()->page()), nullptr);
      EXPECT_TRUE(runUntil([&] {
        const auto asked = commandsSince(keyboard(), from);
        return std::any_of(asked.begin(), asked.end(), [](auto r) { return r.first == kKeyInfo; });
      }, 20s)) << "the page reads the key records";
    } else if (kind == PageKind::advancedKey) {
      auto* page = qobject_cast<screens::advanced_keys::AdvancedKeyPage*>(frame.pages()->page());
      ASSERT_NE(page, nullptr);
      EXPECT_TRUE(runUntil([&] { return page->menu() != nullptr && page->menu()->isVisible(); }, 20s))
          << "the page shows its kinds";
    }
    EXPECT_TRUE(writesBesideAreaReads(keyboard(), from).empty()) << "choosing a page writes nothing";
  }
}

TEST_P(WindowWalk, AnEntryPanelsHelpPlaysItsAnimationWhileThePointerRestsOnItsBadge) {
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  clickTab(frame, PageKind::advancedKey);
  screens::advanced_keys::AdvancedKeyPage* page = nullptr;
  ASSERT_TRUE(runUntil([&] {
    page = qobject_cast<screens::advanced_keys::AdvancedKeyPage*>(frame.pages()->page());
    return page && page->menu() && page->menu()->isVisible() && !windowCovered(page);
  }, 20s)) << "the page shows its kinds";
  pointer.click(page->menu()->button(1));  // mod tap
  screens::advanced_keys::EntryPanel* entry = nullptr;
  ASSERT_TRUE(runUntil([&] {
    entry = qobject_cast<screens::advanced_keys::EntryPanel*>(page->mainPanel());
    return entry && entry->isVisible();
  })) << "the entry panel opens";
  ui::controls::TooltipIcon* badge = entry->tipBadge();
  ASSERT_NE(badge, nullptr);
  pointer.moveTo(screenPoint(badge, QRectF(badge->rect()).center()));
  ASSERT_TRUE(runUntil([&] { return badge->controller()->isShown(); }, 2s)) << "the bubble opens";
  QWidget* bubble = badge->controller()->bubble();
  auto* player = bubble->findChild<ui::controls::GifPlayer*>(QStringLiteral("tooltipAnimation"));
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->loaded());
  EXPECT_EQ(player->resolvedPath(), QStringLiteral(":/quillon/ui/gifs/mod_tap.gif"));
  EXPECT_TRUE(player->isVisible());
  const int first = player->currentFrame();
  EXPECT_TRUE(runUntil([&] { return player->currentFrame() != first; }, 2s)) << "the animation plays";
  EXPECT_TRUE(playsOnScreen(player, ui::Look::of(bubble).bubble));
  // The whole bubble lies in the window (or the canvas) that shows it.
  const QRect inWindow(bubble->mapTo(bubble->window(), QPoint(0, 0)), bubble->size());
  EXPECT_TRUE(QRect(QPoint(), bubble->window()->size()).contains(inWindow));

  const QPointer<ui::controls::GifPlayer> gone = player;
  pointer.moveTo(screenPoint(entry, QPointF(entry->width() / 2.0, entry->height() - 10)));
  EXPECT_TRUE(runUntil([&] { return !badge->controller()->isShown(); }, 2s)) << "leaving closes the bubble";
  EXPECT_TRUE(gone.isNull()) << "the animation goes with the bubble";
}

// Typing while a recording runs: the keys reach the macro through the capture, and the page,
// whose window has the keyboard, acts on none of them (Space does not press the record button
// the click left focused, Tab moves no focus); the pointer stops the recording.
TEST_P(WindowWalk, TypingWhileRecordingGoesIntoTheMacroAndNotIntoThePage) {
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  clickTab(frame, PageKind::macro);
  screens::macro::MacroPage* page = nullptr;
  ASSERT_TRUE(runUntil([&] {
    page = qobject_cast<screens::macro::MacroPage*>(frame.pages()->page());
    return page && page->isVisible() && page->logic()->loaded() && page->logic()->selected() != nullptr &&
           !windowCovered(page);
  }, 20s)) << "the macro page shows a macro";
  const auto macro = page->logic()->selected();
  QPushButton* record = page->button("record");
  // The page may scroll sideways in this window: the button is brought into view first.
  if (auto* scroll = page->findChild<QScrollArea*>()) scroll->ensureWidgetVisible(record);
  processFor(50ms);
  pointer.click(record);
  ASSERT_TRUE(page->recording());
  // The capture starts on the library's threads: a key comes back once it is up.
  bool live = false;
  for (int i = 0; i < 200 && !live; ++i) {
    pointer.key("b", true);
    pointer.key("b", false);
    live = runUntil([&] { return !macro->instrs.empty(); }, 30ms);
  }
  ASSERT_TRUE(live) << "the recording did not start: " << page->failureText().toStdString();
  processFor(100ms);
  macro->instrs.clear();  // the probes
  // The focus within the window that holds the page (in the TKL frame, the scaled canvas).
  QWidget* focused = page->window()->focusWidget();
  EXPECT_NE(focused, record) << "the record button takes no focus from its click";
  for (const char* key : {"a", "s", "space", "d", "Tab", "f"}) {
    pointer.key(key, true);
    pointer.key(key, false);
  }
  const auto keys = [&] {
    std::vector<std::pair<uint8_t, script::MacroKeyState>> out;
    for (const auto& step : macro->instrs) {
      if (const auto* k = std::get_if<script::MacroKeyboardInstr>(&step)) out.emplace_back(k->keyCode, k->state);
    }
    return out;
  };
  constexpr auto kFull = script::MacroKeyState::pressedAndReleased;
  const std::vector<std::pair<uint8_t, script::MacroKeyState>> typed = {
      {4, kFull}, {22, kFull}, {44, kFull}, {7, kFull}, {43, kFull}, {9, kFull}};
  EXPECT_TRUE(runUntil([&] { return keys() == typed; }, 5s)) << keys().size() << " keys recorded";
  EXPECT_TRUE(page->recording()) << "a typed key stopped the recording";
  EXPECT_EQ(page->window()->focusWidget(), focused) << "a typed key moved the focus";
  pointer.click(record);
  EXPECT_FALSE(page->recording());
  // A Space after the stop starts no recording anew (which would empty the macro).
  const size_t kept = macro->instrs.size();
  pointer.key("space", true);
  pointer.key("space", false);
  processFor(100ms);
  EXPECT_FALSE(page->recording()) << "a Space started the recording again";
  EXPECT_EQ(macro->instrs.size(), kept);
}

// A recording of mouse buttons started and stopped with the pointer, as a user does it: the
// clicks on Record Start and Stop are not in the macro (no left-button press is left without its
// release), and a key held down over the stop gets its release. Saved, the keyboard holds those
// steps.
TEST_P(WindowWalk, StoppingARecordingWithMouseButtonsLeavesNoButtonHeld) {
  auto& sim = SimLibrary::get();
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  clickTab(frame, PageKind::macro);
  screens::macro::MacroPage* page = nullptr;
  ASSERT_TRUE(runUntil([&] {
    page = qobject_cast<screens::macro::MacroPage*>(frame.pages()->page());
    return page && page->isVisible() && page->logic()->loaded() && page->logic()->selected() != nullptr &&
           !windowCovered(page);
  }, 20s)) << "the macro page shows a macro";
  const auto macro = page->logic()->selected();
  const int64_t slot = macro->index;
  const std::vector<uint8_t> scriptBefore = storedScript(keyboard(), slot);
  const auto inView = [&](QWidget* w) {
    for (auto* box : page->findChildren<QScrollArea*>(Qt::FindDirectChildrenOnly)) box->ensureWidgetVisible(w);
    processFor(30ms);
    return w;
  };
  QCheckBox* buttons = page->mouseBox(0);
  if (!buttons->isChecked()) pointer.click(inView(buttons), QPointF(8, buttons->height() / 2.0));
  ASSERT_TRUE(buttons->isChecked());
  ASSERT_EQ(script::MacroRecorder::settings().mouseMode, script::MacroRecorderMouseMode::buttonOnly);
  QPushButton* record = page->button("record");
  pointer.click(inView(record));
  ASSERT_TRUE(page->recording());
  bool live = false;
  for (int i = 0; i < 200 && !live; ++i) {
    pointer.key("b", true);
    pointer.key("b", false);
    live = runUntil([&] {
      return std::any_of(macro->instrs.begin(), macro->instrs.end(), [](const script::MacroInstr& st) {
        return std::holds_alternative<script::MacroKeyboardInstr>(st);
      });
    }, 30ms);
  }
  ASSERT_TRUE(live) << "the recording did not start: " << page->failureText().toStdString();
  const auto leftClicks = [&] {
    size_t n = 0;
    for (const auto& st : macro->instrs) {
      const auto* b = std::get_if<script::MacroMouseBtnInstr>(&st);
      n += b != nullptr && b->button == 1 && b->state == script::MacroKeyState::pressedAndReleased ? 1 : 0;
    }
    return n;
  };
  // A click of the macro's own on the list's title, then A held down over the stop.
  pointer.click(page->listScroll()->parentWidget(), QPointF(150, 25));
  ASSERT_TRUE(runUntil([&] { return leftClicks() == 1; }, 5s)) << "the click is recorded";
  pointer.key("a", true);
  ASSERT_TRUE(runUntil([&] {
    const auto* k = macro->instrs.empty() ? nullptr : std::get_if<script::MacroKeyboardInstr>(&macro->instrs.back());
    return k != nullptr && k->keyCode == 4;
  }, 5s)) << "A is recorded held";
  pointer.moveTo(screenPoint(inView(record), QRectF(record->rect()).center()));
  pointer.button(true);
  EXPECT_TRUE(runUntil([&] { return !page->recording(); }, 5s)) << "the press on Stop ends the recording";
  pointer.button(false);
  pointer.key("a", false);
  processFor(std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20));
  EXPECT_FALSE(page->recording()) << "the click on Stop started another recording";

  const std::vector<script::MacroInstr> steps = macro->instrs;
  for (const auto& st : steps) {
    const auto state = macros::stateOf(st);
    EXPECT_NE(state, script::MacroKeyState::pressed) << script::toString(st) << " is left held";
  }
  EXPECT_EQ(leftClicks(), 1u) << "the click on Stop is in the macro";
  EXPECT_EQ(std::count_if(steps.begin(), steps.end(),
                          [](const script::MacroInstr& st) { return std::holds_alternative<script::MacroMouseBtnInstr>(st); }),
            1)
      << "a part of the click on Record Start or Stop is in the macro";
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.back(),
            (script::MacroInstr{script::MacroKeyboardInstr{4, script::MacroKeyState::pressedAndReleased, 0}}));

  const size_t from = sim.requestCount(keyboard());
  pointer.click(inView(page->button("save")));
  ASSERT_TRUE(runUntil([&] {
    const auto writes = writesBesideAreaReads(keyboard(), from);
    return page->logic()->busy() == 0 && !writes.empty() && writes.back() == std::pair<int, int>{kSaveAll, 0};
  }, 10s)) << "the save ends with save-all";
  for (const auto& w : writesBesideAreaReads(keyboard(), from)) {
    EXPECT_TRUE(w == (std::pair<int, int>{0x1A, static_cast<int>(slot)}) || w.first == kSaveAll)
        << w.first << " " << w.second;
  }
  EXPECT_EQ(storedSteps(keyboard(), slot), steps) << "the keyboard holds the steps shown";

  if (!scriptBefore.empty()) sim.putArea(keyboard(), 0x1A, static_cast<uint8_t>(slot), scriptBefore);
  pointer.click(inView(buttons), QPointF(8, buttons->height() / 2.0));
}

TEST_P(WindowWalk, TheProfileSwitchSelectsTheProfileOnTheKeyboard) {
  auto& sim = SimLibrary::get();
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  const int64_t before = storedSelection(keyboard());
  const size_t from = sim.requestCount(keyboard());
  const size_t saves = sim.saves(keyboard());
  int64_t target = -1;
  if (frame.tkl) {
    auto* field = frame.tkl->profileDropdown()->field();
    pointer.click(field);
    ASSERT_TRUE(runUntil([&] { return field->isOpen() && field->menu() && field->menu()->unrolled() >= 1.0; }))
        << "the profile menu opens";
    pointer.click(field->menu(), field->menu()->itemRect(0).center());
    ASSERT_TRUE(runUntil([&] { return storedSelection(keyboard()) != before; })) << "the keyboard switched";
    target = storedSelection(keyboard());
    EXPECT_TRUE(runUntil([&] {
      auto* now = frame.tkl->profileDropdown()->field();
      return now && now->current() == target && !now->isOpen();
    })) << "the drop-down shows the new profile";
  } else {
    const auto buttons = frame.sixty->profileButtons();
    ASSERT_TRUE(before >= 0 && before < static_cast<int64_t>(buttons.size())) << before;
    target = before == 1 ? 2 : 1;
    pointer.click(buttons[static_cast<size_t>(target)], QPointF(40, 20));
    ASSERT_TRUE(runUntil([&] { return storedSelection(keyboard()) == target; })) << "the keyboard switched";
    EXPECT_TRUE(runUntil([&] {
      return buttons[static_cast<size_t>(target)]->active() && !buttons[static_cast<size_t>(before)]->active();
    })) << "the button of the new profile is lit";
  }
  // The switch is one write of the system record; no save-all.
  const auto writes = writesSince(keyboard(), from);
  EXPECT_EQ(std::count(writes.begin(), writes.end(), std::pair<int, int>{kSystem, 0}), 1);
  EXPECT_EQ(sim.saves(keyboard()), saves);
}

TEST_P(WindowWalk, TheLanguageMenuShowsThePickedLanguage) {
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  const auto offered = shell::languageMenuLocales();
  const auto de = std::find(offered.begin(), offered.end(), l10n::Locale::fromTag(u"de"));
  ASSERT_NE(de, offered.end());
  const QString english = ui::texts()->keymap();
  // The frame's first page has loaded (its reads are not the pick's).
  ASSERT_TRUE(runUntil([&] { return !windowCovered(frame.languageButton()); }, 30s));
  const size_t from = SimLibrary::get().requestCount(keyboard());

  ui::controls::TransparentMenu* menu = openLanguageMenu(frame);
  ASSERT_NE(menu, nullptr) << "the language menu opens";
  EXPECT_EQ(menu->options().items.size(), offered.size());
  pointer.click(menu, menu->itemRect(static_cast<int>(de - offered.begin())).center());
  ASSERT_TRUE(runUntil([&] { return locale.value() == *de; })) << "the pick is the application's locale";
  EXPECT_TRUE(runUntil([&] { return openMenu(frame.overlayWindow()) == nullptr; })) << "the menu closes";
  EXPECT_EQ(scope->resolvedLocale(), *de);
  EXPECT_NE(ui::texts()->keymap(), english) << "the shown texts are the pick's";
  EXPECT_EQ(preferences->value(QLatin1String(l10n::kLocalePreferenceKey)).toString(), QStringLiteral("de"));
  EXPECT_TRUE(writesSince(keyboard(), from).empty());
}

// A change of the window's size closes an open drop-down (in the TKL frame too, whose canvas
// keeps its size while the window changes) and picks nothing.
TEST_P(WindowWalk, ResizingTheWindowClosesAnOpenDropDown) {
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  const auto before = locale.value();
  QPointer<ui::controls::TransparentMenu> menu = openLanguageMenu(frame);
  ASSERT_FALSE(menu.isNull()) << "the language menu opens";
  const QSize size = root->size();
  root->resize(size.width() + 120, size.height() + 60);
  ASSERT_TRUE(runUntil([&] { return root->size() != size; }, 5s)) << "the X server resizes the window";
  EXPECT_TRUE(runUntil([&] { return menu.isNull() && openMenu(frame.overlayWindow()) == nullptr; }, 5s))
      << "the menu closes";
  EXPECT_EQ(locale.value(), before) << "closing picks nothing";
  root->resize(size);
  runUntil([&] { return root->size() == size; }, 5s);
}

TEST_P(WindowWalk, APaletteKeyDraggedOntoAKeyIsWrittenAndShown) {
  auto& sim = SimLibrary::get();
  // The palette's B onto the first valid key after the third.
  PaletteDrag drag;
  auto* page = openKeymapForDrag(drag);
  ASSERT_NE(page, nullptr) << "the key-map page loads";
  const keys::KeyLayout& b = keys::keyEntry(keys::KeyCode::b);
  const int64_t index = drag.index;
  const QPoint from = drag.from, to = drag.to;
  ASSERT_GE(index, 0);
  const QRect window(root->mapToGlobal(QPoint(0, 0)), root->size());
  ASSERT_TRUE(window.contains(from) && window.contains(to))
      << "both ends are in the window: " << from.x() << "," << from.y() << " " << to.x() << "," << to.y();

  const size_t requests = sim.requestCount(keyboard());
  const size_t saves = sim.saves(keyboard());
  pointer.drag(from, to);
  ASSERT_TRUE(runUntil([&] { return sim.saves(keyboard()) > saves; }, 10s)) << "the drop is saved";
  EXPECT_EQ(writesSince(keyboard(), requests), (WriteList{{kKeyInfo, index}, {kSaveAll, 0}}));
  const auto records = awaitValue(client::VeyraDevice(id()).getKeyInfos());
  ASSERT_GT(records.size(), static_cast<size_t>(index));
  EXPECT_EQ(keys::devKeyData2KeyLayout(*records[static_cast<size_t>(index)]->keyData(0)).get(), &b);
  EXPECT_TRUE(runUntil([&] {
    return (*page->logic().keys()[static_cast<size_t>(index)]->value())->name() == b.name();
  })) << "the drawn key shows B";
  EXPECT_FALSE(ui::DragController::of(page)->dragging());
}

// --- The TKL frame's looks


INSTANTIATE_TEST_SUITE_P(Frames, TklWindowWalk, ::testing::Values(Model{ui::FrameKind::tkl, "Tkl"}),
                         modelName);

// The theme button turns the brightness; with numpad 9 held it switches the look. The canvas's
// background on the screen follows each step.
TEST_P(TklWindowWalk, TheThemeButtonTurnsTheBrightnessAndWithNumpadNineTheLook) {
  const Frame frame = openFrame();
  ASSERT_NE(frame.tkl, nullptr);
  auto* button = frame.tkl->themeButton();
  // A spot of the canvas that shows its background only (right of the bar, above the page).
  const QPoint background = screenPoint(frame.tkl->canvas(), QPointF(1900, 70));
  const size_t from = SimLibrary::get().requestCount(kTklKeyboard);
  ASSERT_EQ(frame.tkl->theme()->target(), ui::TKLTheme::tavrin());
  // Numpad 9 is a 9 with Num Lock on.
  pointer.key("Num_Lock", true);
  pointer.key("Num_Lock", false);
  struct NumLockOff {
    Pointer& pointer;
    ~NumLockOff() {
      pointer.key("Num_Lock", true);
      pointer.key("Num_Lock", false);
    }
  } numLockOff{pointer};

  struct Step {
    bool numpad9;
    const ui::TKLTheme& expected;
  };
  const Step steps[] = {{false, ui::TKLTheme::tavrinDark()},
                        {true, ui::TKLTheme::tklDark()},
                        {false, ui::TKLTheme::tkl()},
                        {true, ui::TKLTheme::tavrin()}};
  for (const Step& step : steps) {
    SCOPED_TRACE((step.expected.typeName +
                  (step.expected.brightness == ui::Brightness::dark ? QStringLiteral(" dark") : QString()))
                     .toStdString());
    if (step.numpad9) {
      pointer.moveTo(screenPoint(button, QRectF(button->rect()).center()));
      pointer.key("KP_9", true);
      ASSERT_TRUE(runUntil([&] { return frame.tkl->numpad9Held(); }, 5s)) << "numpad 9 is seen held";
    }
    pointer.click(button);
    if (step.numpad9) pointer.key("KP_9", false);
    ASSERT_TRUE(runUntil([&] { return frame.tkl->theme()->target() == step.expected; }))
        << "the frame takes the look";
    EXPECT_EQ(ui::TKLTheme::instance(), step.expected);
    const QColor expected = ui::qcolor(step.expected.backgroundColor);
    EXPECT_TRUE(runUntil([&] { return screenColour(background) == expected; }))
        << "the screen shows " << expected.name().toStdString() << ", not "
        << screenColour(background).name().toStdString();
  }
  EXPECT_FALSE(frame.tkl->numpad9Held());
  EXPECT_TRUE(writesSince(kTklKeyboard, from).empty()) << "the look is the application's own";
}

// Resting on a background mode of the light bar's panel shows its preview, which plays on the
// screen inside the scaled canvas.
TEST_P(TklWindowWalk, ALightBarPreviewPlaysWhileThePointerRestsOnItsControl) {
  const Frame frame = openFrame();
  ASSERT_NE(frame.tkl, nullptr);
  clickTab(frame, PageKind::led);
  auto* page = qobject_cast<screens::lighting::LightingPage*>(restingPage(frame, PageKind::led));
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->ambient(), nullptr);
  QWidget* breath = nullptr;
  ASSERT_TRUE(runUntil([&] {
    breath = page->ambient()->backgroundOption(1);
    return breath && breath->isVisible();
  }, 20s)) << "the panel shows its background modes";
  auto* tip = breath->findChild<ui::controls::TooltipController*>();
  ASSERT_NE(tip, nullptr);
  pointer.moveTo(screenPoint(breath, QRectF(breath->rect()).center()));
  ASSERT_TRUE(runUntil([&] { return tip->isShown(); }, 2s)) << "the bubble opens";
  QWidget* bubble = tip->bubble();
  auto* player = bubble->findChild<ui::controls::GifPlayer*>(QStringLiteral("tooltipAnimation"));
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->loaded());
  EXPECT_TRUE(playsOnScreen(player, ui::Look::of(bubble).bubble));
}

// --- Every shown control follows the look and the language

// The widgets that draw over time on their own (a rolling text, an animation, the live light
// bar with the keyboard's LEDs as last read): they are not compared.
bool drawsOverTime(const QWidget* w) {
  return w->inherits("quillon::ui::controls::OverflowText") || w->inherits("quillon::ui::controls::GifPlayer") ||
         dynamic_cast<const screens::lighting::AmbientIndicator*>(w) != nullptr;
}

// What each shown control of a page draws itself (without its children), by its place in the
// page's tree (its class and its rank among its parent's children of that class), so that a
// control of a page compares with the same control of the page made again.
struct PagePicture {
  struct Control {
    std::string name;
    QImage own;
  };
  std::map<std::string, Control> controls;

  static std::string describe(const QWidget* w) {
    std::string out = w->metaObject()->className();
    if (!w->objectName().isEmpty()) out += " '" + w->objectName().toStdString() + "'";
    QString text;
    if (const auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
    if (!text.isEmpty()) out += " \"" + text.left(40).toStdString() + "\"";
    return out;
  }

  static PagePicture of(QWidget* page) {
    PagePicture p;
    std::function<void(QWidget*, const std::string&)> visit = [&](QWidget* parent, const std::string& path) {
      std::map<std::string, int> ranks;
      for (QObject* o : parent->children()) {
        auto* child = qobject_cast<QWidget*>(o);
        if (!child || child->isWindow()) continue;
        const std::string cls = child->metaObject()->className();
        const std::string at = path + "/" + cls + "#" + std::to_string(ranks[cls]++);
        if (!child->isVisible() || drawsOverTime(child) || child->size().isEmpty()) continue;
        QImage own(child->size(), QImage::Format_ARGB32_Premultiplied);
        own.fill(Qt::transparent);
        child->render(&own, QPoint(), QRegion(), {});
        p.controls[at] = {describe(child), std::move(own)};
        visit(child, at);
      }
    };
    visit(page, std::string());
    return p;
  }

  // The controls that draw otherwise in `other` (the page made again), with the count of
  // their differing pixels.
  std::map<std::string, int> differences(const PagePicture& other) const {
    std::map<std::string, int> out;
    for (const auto& [at, mine] : controls) {
      const auto theirs = other.controls.find(at);
      if (theirs == other.controls.end() || theirs->second.own.size() != mine.own.size()) continue;
      int differing = 0;
      for (int y = 0; y < mine.own.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(mine.own.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(theirs->second.own.constScanLine(y));
        for (int x = 0; x < mine.own.width(); ++x) differing += a[x] != b[x] ? 1 : 0;
      }
      if (differing > 0) out[mine.name + " at " + at] = differing;
    }
    return out;
  }
};

std::string listed(const std::map<std::string, int>& differing) {
  std::string out;
  for (const auto& [name, count] : differing) out += "\n  " + name + ": " + std::to_string(count) + " pixels";
  return out;
}

// With each page of the TKL frame open, the language menu picks another language and then the
// theme button turns the brightness: every shown control of the page then draws as on the same
// page opened afresh in the new look and language.
TEST_P(TklWindowWalk, EveryShownControlFollowsTheLookAndTheLanguageOfTheOpenPage) {
  const QuickClicks quick;
  const Frame frame = openFrame();
  ASSERT_NE(frame.tkl, nullptr);
  const auto tabs = frame.tabs();
  ASSERT_GE(tabs.size(), 2u);
  const auto offered = shell::languageMenuLocales();
  const auto menuRow = [&](const char* tag) {
    const auto at = std::find(offered.begin(), offered.end(),
                              l10n::Locale::fromTag(QString::fromLatin1(tag).toStdU16String()));
    EXPECT_NE(at, offered.end()) << tag;
    return static_cast<int>(at - offered.begin());
  };
  const auto resting = [&](PageKind kind) { return restingPage(frame, kind); };
  const auto pickLanguage = [&](int row) {
    ui::controls::TransparentMenu* menu = openLanguageMenu(frame);
    ASSERT_NE(menu, nullptr) << "the language menu opens";
    pointer.click(menu, menu->itemRect(row).center());
    ASSERT_TRUE(runUntil([&] { return locale.value() == offered[static_cast<size_t>(row)]; }));
  };
  const int english = menuRow("en"), german = menuRow("de");
  bool inGerman = false;
  for (size_t tab = 0; tab < tabs.size(); ++tab) {
    const PageKind kind = tabs[tab].kind, other = tabs[tab == 0 ? 1 : 0].kind;
    SCOPED_TRACE("page " + std::to_string(static_cast<int>(kind)));
    clickTab(frame, kind);
    ASSERT_NE(resting(kind), nullptr);
    pickLanguage(inGerman ? english : german);
    inGerman = !inGerman;
    ASSERT_NE(resting(kind), nullptr);
    turnBrightness(frame);
    const PagePicture changed = PagePicture::of(resting(kind));
    clickTab(frame, other);
    resting(other);
    clickTab(frame, kind);
    const PagePicture fresh = PagePicture::of(resting(kind));
    ASSERT_FALSE(fresh.controls.empty());
    const auto differing = changed.differences(fresh);
    EXPECT_TRUE(differing.empty()) << "after the language and the look changed on the open page, these draw "
                                      "otherwise than on the page opened afresh "
                                   << (frame.tkl->theme()->target().isDark() ? "dark" : "light")
                                   << (inGerman ? " in German" : " in English") << ":" << listed(differing);
  }
  // The walks after this one start in the light look and in English.
  if (frame.tkl->theme()->target().isDark()) turnBrightness(frame);
  if (inGerman) pickLanguage(english);
}

// The performance page with a key selected, its panels shown, while the theme button changes
// the look (alone it turns the brightness, with numpad 9 held it switches between the standard
// and the Tavrin look): every shown control (the sliders' tracks and fills among them) then draws
// as on the page opened afresh in the new look with the same key selected. Each of the four
// looks in turn, back to the first.
TEST_P(TklWindowWalk, EveryShownControlOfThePerformancePanelsFollowsTheLook) {
  const QuickClicks quick;
  const Frame frame = openFrame();
  ASSERT_NE(frame.tkl, nullptr);
  const auto tabs = frame.tabs();
  ASSERT_GE(tabs.size(), 2u);
  const PageKind other = tabs[0].kind == PageKind::performance ? tabs[1].kind : tabs[0].kind;
  ASSERT_EQ(frame.tkl->theme()->target(), ui::TKLTheme::tavrin());
  // Opens the page, selects the key with a click and waits until the panels show it at rest.
  const auto openWithKey = [&](int64_t code) -> QWidget* {
    clickTab(frame, PageKind::performance);
    screens::PerformancePage* page = nullptr;
    EXPECT_TRUE(runUntil([&] {
      page = qobject_cast<screens::PerformancePage*>(frame.pages()->page());
      return page && page->isVisible() && page->logic().loaded() && !page->logic().loading() && page->keyboard();
    }, 20s)) << "the performance page loads";
    if (!page) return nullptr;
    pointer.click(page->keyboard(), page->keyboard()->keyRect(code).center());
    EXPECT_TRUE(runUntil([&] { return page->panelsShown(); })) << "the key's panels show";
    return restingPage(frame, PageKind::performance);
  };
  // Numpad 9 is a 9 with Num Lock on.
  pointer.key("Num_Lock", true);
  pointer.key("Num_Lock", false);
  struct NumLockOff {
    Pointer& pointer;
    ~NumLockOff() {
      pointer.key("Num_Lock", true);
      pointer.key("Num_Lock", false);
    }
  } numLockOff{pointer};
  auto* button = frame.tkl->themeButton();
  const auto changeLook = [&](bool numpad9, const ui::TKLTheme& expected) {
    if (numpad9) {
      pointer.moveTo(screenPoint(button, QRectF(button->rect()).center()));
      pointer.key("KP_9", true);
      ASSERT_TRUE(runUntil([&] { return frame.tkl->numpad9Held(); }, 5s)) << "numpad 9 is seen held";
    }
    pointer.click(button);
    if (numpad9) pointer.key("KP_9", false);
    ui::FrameTheme* theme = frame.tkl->theme();
    ASSERT_TRUE(runUntil([&] { return theme->target() == expected && theme->tkl() == expected; }))
        << "the look changes";
  };
  struct Step {
    bool numpad9;
    const ui::TKLTheme& expected;
    const char* name;
  };
  const Step steps[] = {{false, ui::TKLTheme::tavrinDark(), "tavrinDark"},
                        {true, ui::TKLTheme::tklDark(), "tklDark"},
                        {false, ui::TKLTheme::tkl(), "tkl"},
                        {true, ui::TKLTheme::tavrin(), "tavrin"}};
  // A key of the number row ("4 $").
  constexpr int64_t kKey = 20;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_NE(openWithKey(kKey), nullptr);
    changeLook(step.numpad9, step.expected);
    const PagePicture changed = PagePicture::of(restingPage(frame, PageKind::performance));
    clickTab(frame, other);
    restingPage(frame, other);
    QWidget* fresh = openWithKey(kKey);
    ASSERT_NE(fresh, nullptr);
    const PagePicture again = PagePicture::of(fresh);
    ASSERT_FALSE(again.controls.empty());
    const auto differing = changed.differences(again);
    EXPECT_TRUE(differing.empty()) << "after the look changed on the open page, these draw otherwise than on the "
                                      "page opened afresh:"
                                   << listed(differing);
    clickTab(frame, other);
    restingPage(frame, other);
  }
}

// The settings page's tabs, each open while the theme button turns the brightness: every shown
// control of the tab then draws as on the same tab opened afresh in the new look (the change
// logs' texts, the keyboard settings' texts among them).
TEST_P(TklWindowWalk, EveryShownControlOfEachSettingsTabFollowsTheLook) {
  const QuickClicks quick;
  const Frame frame = openFrame();
  ASSERT_NE(frame.tkl, nullptr);
  clickTab(frame, PageKind::setting);
  QWidget* page = restingPage(frame, PageKind::setting);
  ASSERT_NE(page, nullptr);
  auto* menu = page->findChild<ui::controls::VerticalTabMenu*>();
  ASSERT_NE(menu, nullptr);
  ASSERT_GE(menu->count(), 2);
  const auto openTab = [&](int index) {
    pointer.click(menu, menu->rowRect(index).center());
    EXPECT_TRUE(runUntil([&] { return menu->current() == index; })) << "the tab opens";
    return restingPage(frame, PageKind::setting);
  };
  // Each tab is compared as the menu opens it (the first one as the page opens it lays its
  // content out a few pixels apart from the menu's opening, with or without a change of look).
  openTab(1);
  for (int tab = 0; tab < menu->count(); ++tab) {
    SCOPED_TRACE("settings tab " + std::to_string(tab));
    if (menu->current() != tab) openTab(tab);
    turnBrightness(frame);
    const PagePicture changed = PagePicture::of(restingPage(frame, PageKind::setting));
    openTab(tab == 0 ? 1 : 0);
    const PagePicture fresh = PagePicture::of(openTab(tab));
    const auto differing = changed.differences(fresh);
    EXPECT_TRUE(differing.empty()) << "after the look changed on the open tab, these draw otherwise than on the tab "
                                      "opened afresh "
                                   << (frame.tkl->theme()->target().isDark() ? "dark" : "light") << ":"
                                   << listed(differing);
  }
  if (frame.tkl->theme()->target().isDark()) turnBrightness(frame);
}

// The macro page's file dialogs are windows of their own over the application's window, with
// their content shown, not sub-windows of the scaled canvas: the import dialog takes a file
// typed into it and the macro comes in; the export dialog is cancelled with Escape.
TEST_P(TklWindowWalk, TheMacroFileDialogsOpenOverTheWindow) {
  auto& sim = SimLibrary::get();
  const Frame frame = openFrame();
  ASSERT_NE(frame.tkl, nullptr);
  clickTab(frame, PageKind::macro);
  screens::macro::MacroPage* page = nullptr;
  ASSERT_TRUE(runUntil([&] {
    page = qobject_cast<screens::macro::MacroPage*>(frame.pages()->page());
    return page != nullptr && page->logic()->loaded() && page->button("import")->isVisible();
  }, 20s));
  ASSERT_TRUE(page->logic()->canImport()) << "the keyboard has a free script slot";
  const int64_t slot = *page->logic()->slots().smallestFreeSlot();
  const QString path = QDir(dir.path()).filePath(QStringLiteral("walked.macro"));
  {
    const auto file = macros::MacroPageLogic::fileOf(
        "Walked", script::Macro(0, "Walked", {script::MacroDelayInstr{40}}, 1).toScriptBytes(1).bytes);
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<qint64>(file.size()));
  }
  // The dialog of the page, as a user finds it: a window on the screen.
  const auto dialogShown = [](QFileDialog** found) {
    *found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) *found = d;
    }
    return *found != nullptr;
  };
  const auto checkOverTheWindow = [&](QFileDialog* dialog) {
    EXPECT_EQ(dialog->parentWidget(), root.get()) << "the dialog belongs to the application's window";
    EXPECT_EQ(dialog->graphicsProxyWidget(), nullptr) << "the dialog is not embedded in the canvas";
    EXPECT_TRUE(dialog->isWindow());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog, 5000));
    EXPECT_GE(dialog->width(), 300);
  };
  const auto scrolledTo = [&](QWidget* button) {
    for (auto* box : page->findChildren<QScrollArea*>(Qt::FindDirectChildrenOnly)) box->ensureWidgetVisible(button);
    processFor(30ms);
    return button;
  };

  const size_t macros = page->logic()->macros().size();
  pointer.click(scrolledTo(page->button("import")));
  QFileDialog* dialog = nullptr;
  ASSERT_TRUE(runUntil([&] { return dialogShown(&dialog); }, 10s)) << "the import dialog opens";
  checkOverTheWindow(dialog);
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  name->setFocus();
  QTest::keyClicks(name, path);
  QTest::keyClick(name, Qt::Key_Return);
  ASSERT_TRUE(runUntil([&] { return page->logic()->macros().size() == macros + 1 && page->logic()->busy() == 0; }, 10s));
  EXPECT_EQ(page->logic()->selected()->name, "Walked");
  EXPECT_TRUE(page->failureText().isEmpty()) << page->failureText().toStdString();

  pointer.click(scrolledTo(page->button("export")));
  dialog = nullptr;
  ASSERT_TRUE(runUntil([&] { return dialogShown(&dialog); }, 10s)) << "the export dialog opens";
  checkOverTheWindow(dialog);
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_TRUE(runUntil([&] { return !dialogShown(&dialog); }, 5s)) << "Escape closes it";
  EXPECT_TRUE(runUntil([&] { return page->button("export")->isEnabled(); }, 5s)) << "the export ended";

  // The slot is free again for the next walk.
  sim.putTextRecord(kTklKeyboard, 0x19, static_cast<uint8_t>(slot), "", 64);
}


// A calibration has the backlight off while it runs. Leaving the performance page for the
// lighting page during a run: the lighting page shows the lights as they will come back, and
// they come back as they were before the run, though the lighting page read the effect while
// the run had them off.
TEST_P(TklWindowWalk, LeavingACalibrationForTheLightingPageBringsTheLightsBack) {
  auto& sim = SimLibrary::get();
  std::vector<std::pair<uint8_t, uint8_t>> analog;
  for (uint8_t i = 0; i < 120; ++i) analog.emplace_back(uint8_t{0x1C}, i);
  for (uint8_t i = 0; i < 8; ++i) analog.emplace_back(uint8_t{0x2A}, i);
  StoreGuard records{kTklKeyboard, analog};
  struct Pressed {
    ~Pressed() {
      SimLibrary::get().resetCalibration(kTklKeyboard);
      for (size_t k = 0; k < 87; ++k) SimLibrary::get().setHallTravel(kTklKeyboard, k, 0);
    }
  } pressed;
  const auto sw = [&] {
    auto effect = awaitValue(client::VeyraDevice(id()).getLedEffect());
    return effect ? effect->sw() : std::nullopt;
  };
  const auto lit = sw();
  ASSERT_TRUE(lit.has_value() && *lit != 0) << "the backlight is on";
  const auto bar = sim.record(kTklKeyboard, 0x2A, 0);
  ASSERT_TRUE(bar.has_value());

  const Frame frame = openFrame();
  ASSERT_NE(frame.tkl, nullptr);
  screens::PerformancePage* page = startCalibration(frame);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(runUntil([&] { return page->logic().calibrating() && sw() == 0; }, 10s))
      << "the run switched the backlight off";

  clickTab(frame, PageKind::led);
  screens::lighting::LightingPage* lighting = nullptr;
  ASSERT_TRUE(runUntil([&] {
    lighting = qobject_cast<screens::lighting::LightingPage*>(frame.pages()->page());
    return lighting && lighting->isVisible() && lighting->logic().loaded() && !lighting->logic().loading();
  }, 20s)) << "the lighting page loads";
  auto* onOff = lighting->controls()->onOff();
  EXPECT_TRUE(onOff->value()) << "\"LED ON/OFF\" shows the lights as they come back";
  EXPECT_TRUE(runUntil([&] { return sw() == lit; }, 10s)) << "the backlight is back on";
  processFor(100ms);
  EXPECT_EQ(sw(), lit);
  EXPECT_TRUE(onOff->value());
  EXPECT_EQ(sim.record(kTklKeyboard, 0x2A, 0), bar) << "and the light bar's brightness";
}

}  // namespace
}  // namespace quillon::testing
