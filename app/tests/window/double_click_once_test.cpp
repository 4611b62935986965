// A double or triple click on a control that deletes acts once, through both frames' windows
// with real pointer input: two clicks 40 ms and 200 ms apart, three 150 ms apart, with the event
// loop running between them, and the simulated keyboards answering at their own speed (a delete
// may well end before the next click). Delete on the macro page deletes the selected macro and
// neither deletes nor asks about the one selected after it; a step row's close mark removes that
// step and not the one that moves up under the pointer, and so does a binding's close mark on
// the advanced-key page. A remap preset leaves a record that is no key alone, and takes an
// advanced key off a key it changes as a dropped key does, so that the key map and the
// advanced-key page agree afterwards.
#include <cstdlib>

#include "logic/keys/key_map_presets.h"

#include "logic/keys/key_layout.h"
#include "screens/keymap/keymap_panels.h"
#include "ui/overlay/confirm_prompt.h"
#include "window/window_walk.h"

namespace quillon::testing {
namespace {

constexpr uint8_t kOnceNames = 0x19;
constexpr size_t kOnceNameRoom = 64;
// The clicks of one gesture: how many, and how far apart.
struct Clicks {
  int count;
  std::chrono::milliseconds gap;
};
constexpr Clicks kOnceClicks[] = {{2, 40ms}, {2, 200ms}, {3, 150ms}};

::testing::Message described(const Clicks& clicks) {
  return ::testing::Message() << clicks.count << " clicks " << clicks.gap.count() << " ms apart";
}

// The script slots of this run's keyboards (QUILLON_SIM_SCRIPT_SLOTS).
size_t onceScriptSlots() {
  const char* env = std::getenv("QUILLON_SIM_SCRIPT_SLOTS");
  return env == nullptr ? 0 : std::strtoul(env, nullptr, 10);
}

// Names the script slots 1 to `last` "M1" ..., the others empty; empties them all at the end.
class OnceNamedSlots {
 public:
  OnceNamedSlots(size_t keyboard, size_t slots) : keyboard_(keyboard), slots_(slots) {}
  ~OnceNamedSlots() { name(0); }
  OnceNamedSlots(const OnceNamedSlots&) = delete;
  OnceNamedSlots& operator=(const OnceNamedSlots&) = delete;

  void name(size_t last) const {
    for (size_t i = 1; i < slots_; ++i) {
      SimLibrary::get().putTextRecord(keyboard_, kOnceNames, static_cast<uint8_t>(i),
                                      i <= last ? "M" + std::to_string(i) : std::string(), kOnceNameRoom);
    }
  }
  // Whether the keyboard holds a name in slot i.
  bool named(size_t i) const {
    const Bytes r = SimLibrary::get().record(keyboard_, kOnceNames, static_cast<uint8_t>(i)).value_or(Bytes{});
    return r.size() >= 2 && (r[0] | r[1]) != 0;
  }

 private:
  size_t keyboard_;
  size_t slots_;
};

size_t countOf(const WriteList& writes, uint8_t cmd) {
  return static_cast<size_t>(std::count_if(writes.begin(), writes.end(), [cmd](const auto& w) { return w.first == cmd; }));
}

bool promptShown(QWidget* w) {
  for (auto* e : ui::OverlayHost::of(w)->entries()) {
    if (qobject_cast<ui::ConfirmPrompt*>(e) != nullptr && e->isVisible()) return true;
  }
  return false;
}

class DoubleClickActsOnce : public WindowWalk {
 protected:
  // The clicks of one gesture at `at` in w. The platform's double-click interval is made long for
  // them (a user's setting may be): a machine that holds the clicks up, its window or X server
  // busy, still gives them within it, as one gesture.
  void clickTimes(QWidget* w, QPointF at, const Clicks& clicks) {
    QStyleHints* hints = QGuiApplication::styleHints();
    const int interval = hints->mouseDoubleClickInterval();
    hints->setMouseDoubleClickInterval(1000);
    if (clicks.count == 2) {
      pointer.doubleClick(w, at, clicks.gap);
    } else {
      pointer.repeatedClick(w, at, clicks.count, clicks.gap);
    }
    hints->setMouseDoubleClickInterval(interval);
  }

  bool writesDone() const {
    auto& cache = model::VeyraDevice::wrapperCache();
    const auto it = cache.find(id());
    return it == cache.end() || it->second->pendingWrites() == 0;
  }

  // The macro page, opened anew (from the key-map page) so that it reads the keyboard's names.
  screens::macro::MacroPage* openMacroPage(const Frame& frame, size_t macros) {
    if (frame.pages()->current() == PageKind::macro) clickTab(frame, PageKind::keymap);
    clickTab(frame, PageKind::macro);
    screens::macro::MacroPage* page = nullptr;
    EXPECT_TRUE(runUntil([&] {
      page = qobject_cast<screens::macro::MacroPage*>(frame.pages()->page());
      return page && page->isVisible() && page->logic()->loaded() && page->logic()->macros().size() == macros &&
             !windowCovered(page);
    }, 20s)) << "the macro page shows " << macros << " macros";
    if (page) {
      std::string shown;
      for (const auto& m : page->logic()->macros()) shown += std::to_string(m->index) + ":" + m->name + " ";
      EXPECT_EQ(page->logic()->macros().size(), macros) << shown;
    }
    return page;
  }

  // Clicks the list row of the macro in slot `slot` (scrolled into the list's view first).
  void selectMacro(screens::macro::MacroPage* page, int64_t slot) {
    auto& logic = *page->logic();
    const auto& macros = logic.macros();
    const auto at = std::find_if(macros.begin(), macros.end(), [slot](const auto& m) { return m->index == slot; });
    ASSERT_NE(at, macros.end()) << "slot " << slot;
    const QRect row = page->macroRowRect(static_cast<size_t>(at - macros.begin()));
    page->listScroll()->ensureVisible(row.center().x(), row.center().y(), 0, row.height());
    processFor(50ms);
    pointer.click(page->listPanel(), QPointF(row.left() + 30, row.center().y()));
    ASSERT_TRUE(runUntil([&] { return logic.selected() && logic.selected()->index == slot; })) << "slot " << slot;
  }

  // The key whose main-layer assignment is `code` on the advanced-key page.
  static int64_t keyOf(const screens::advanced_keys::AdvancedKeyPage& page, keys::KeyCode code) {
    const auto& infos = page.logic()->keyInfos();
    for (size_t i = 0; i < infos.size(); ++i) {
      auto data = infos[i] ? infos[i]->keyData(0) : nullptr;
      if (!data || infos[i]->valid().value_or(0) == 0) continue;
      if (keys::devKeyData2KeyLayout(*data).get() == &keys::keyEntry(code)) return static_cast<int64_t>(i);
    }
    return -1;
  }

  // Creates a binding of menu kind `kind` on `key` through the window: the kind, the key, Next
  // and Done; waits for the list.
  void bindThroughWindow(screens::advanced_keys::AdvancedKeyPage* page, int kind, int64_t key) {
    using screens::advanced_keys::BindingList;
    using screens::advanced_keys::EntryPanel;
    using screens::advanced_keys::KeyPalette;
    auto& sim = SimLibrary::get();
    ASSERT_TRUE(runUntil([&] { return page->menu() && dynamic_cast<BindingList*>(page->mainPanel()); }, 10s));
    pointer.click(page->menu()->button(kind));
    EntryPanel* entry = nullptr;
    ASSERT_TRUE(runUntil([&] { return (entry = dynamic_cast<EntryPanel*>(page->mainPanel())) && entry->isVisible(); }));
    pointer.click(page->picker(), page->picker()->keyRect(key).center());
    ASSERT_TRUE(runUntil([&] {
      entry = dynamic_cast<EntryPanel*>(page->mainPanel());
      return entry && entry->nextButton()->enabledAction();
    })) << "the key is picked";
    size_t saves = sim.saves(keyboard());
    pointer.click(entry->nextButton());
    KeyPalette* editor = nullptr;
    ASSERT_TRUE(runUntil([&] {
      editor = dynamic_cast<KeyPalette*>(page->mainPanel());
      return editor && editor->isVisible() && sim.saves(keyboard()) > saves && writesDone();
    }, 10s)) << "the binding is written and its editor opens";
    saves = sim.saves(keyboard());
    pointer.click(editor->doneButton());
    ASSERT_TRUE(runUntil([&] {
      auto* list = dynamic_cast<BindingList*>(page->mainPanel());
      return list && list->isVisible() && sim.saves(keyboard()) > saves && writesDone();
    }, 10s)) << "Done writes the binding and shows the list";
  }
};

INSTANTIATE_TEST_SUITE_P(Frames, DoubleClickActsOnce,
                         ::testing::Values(Model{ui::FrameKind::tkl, "Tkl"}, Model{ui::FrameKind::sixty, "Sixty"}),
                         modelName);

// The remap presets over keys that hold advanced keys, made and checked through the window.
class PresetOverAdvancedKeys : public DoubleClickActsOnce {
 protected:
  // The key-map page, loaded, with nothing over it.
  screens::KeymapPage* openKeymap(const Frame& frame) {
    clickTab(frame, PageKind::keymap);
    screens::KeymapPage* keymap = nullptr;
    EXPECT_TRUE(runUntil([&] {
      keymap = qobject_cast<screens::KeymapPage*>(frame.pages()->page());
      return keymap && keymap->isVisible() && keymap->logic().handler() && !keymap->logic().passes()->running() &&
             keymap->presets()->isVisible() && !windowCovered(keymap);
    }, 20s)) << "the key-map page loads";
    return keymap;
  }
  // The advanced-key page showing its list.
  screens::advanced_keys::AdvancedKeyPage* openAdvancedKeys(const Frame& frame) {
    clickTab(frame, PageKind::advancedKey);
    screens::advanced_keys::AdvancedKeyPage* page = nullptr;
    EXPECT_TRUE(runUntil([&] {
      page = qobject_cast<screens::advanced_keys::AdvancedKeyPage*>(frame.pages()->page());
      return page && page->menu() && page->menu()->isVisible() &&
             dynamic_cast<screens::advanced_keys::BindingList*>(page->mainPanel()) && page->logic()->loaded() &&
             !windowCovered(page);
    }, 20s)) << "the advanced-key page shows its list";
    return page;
  }
  // The advanced-key kind label a drawn key of the key map shows, empty for none.
  static std::string labelOn(screens::KeymapPage& keymap, int64_t key) {
    const auto& drawn = **keymap.logic().keys()[static_cast<size_t>(key)]->value();
    return drawn.overlay ? drawn.overlay->label().value_or("") : "";
  }
  // Whether a key record of the keyboard points at an advanced-key slot on the main or Fn layer.
  bool anyKeyOnASlot() const {
    for (const auto& record : awaitValue(client::VeyraDevice(id()).getKeyInfos())) {
      for (uint32_t layer = 0; layer < 2; ++layer) {
        auto data = record->keyData(layer);
        if (data && data->keyMode() == std::optional<uint8_t>(31)) return true;
      }
    }
    return false;
  }
};

INSTANTIATE_TEST_SUITE_P(Frames, PresetOverAdvancedKeys,
                         ::testing::Values(Model{ui::FrameKind::tkl, "Tkl"}, Model{ui::FrameKind::sixty, "Sixty"}),
                         modelName);

// The last macro selected, Delete double- or triple-clicked: that macro's name is written empty
// and saved once; the macro before it, selected now, stays on the page and the keyboard, and when
// it has unsaved steps no prompt asks to delete it. Each case deletes the last macro that the one
// before left.
TEST_P(DoubleClickActsOnce, DeleteDeletesOneMacro) {
  const size_t slots = onceScriptSlots();
  if (slots < 6) GTEST_SKIP() << "the keyboards have " << slots << " script slots";
  auto& sim = SimLibrary::get();
  size_t last = std::min<size_t>(13, slots - 1);
  OnceNamedSlots names(keyboard(), slots);
  names.name(last);
  root->resize(1400, 1030);
  ASSERT_TRUE(runUntil([&] { return root->height() == 1030; }, 5s)) << "the X server resizes the window";
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  auto* page = openMacroPage(frame, last + 1);
  ASSERT_NE(page, nullptr);
  auto& logic = *page->logic();

  for (const bool unsavedNeighbour : {false, true}) {
    for (const Clicks& clicks : kOnceClicks) {
      SCOPED_TRACE(::testing::Message() << "M" << last << ", " << described(clicks) << ", the macro before "
                                        << (unsavedNeighbour ? "with" : "without") << " unsaved steps");
      if (unsavedNeighbour) {
        selectMacro(page, static_cast<int64_t>(last - 1));
        pointer.click(page->button("addDelay"));
        ASSERT_TRUE(runUntil([&] { return logic.unsavedSteps(logic.selected()); }));
      }
      selectMacro(page, static_cast<int64_t>(last));
      ASSERT_FALSE(logic.unsavedSteps(logic.selected()));
      const size_t from = sim.requestCount(keyboard());
      const size_t saves = sim.saves(keyboard());

      clickTimes(page->button("delete"), QRectF(page->button("delete")->rect()).center(), clicks);
      ASSERT_TRUE(runUntil([&] { return logic.busy() == 0 && writesDone(); }, 20s)) << "the delete ends";

      const WriteList writes = writesBesideAreaReads(keyboard(), from);
      EXPECT_EQ(countOf(writes, kOnceNames), 1u) << "one name written";
      EXPECT_EQ(std::count(writes.begin(), writes.end(), std::pair<int, int>{kOnceNames, static_cast<int>(last)}), 1);
      EXPECT_EQ(sim.saves(keyboard()), saves + 1) << "one save-all";
      EXPECT_FALSE(names.named(last)) << "the selected macro is deleted";
      EXPECT_TRUE(names.named(last - 1)) << "the macro before it stays on the keyboard";
      ASSERT_EQ(logic.macros().size(), last);
      ASSERT_NE(logic.selected(), nullptr);
      EXPECT_EQ(logic.selected()->index, static_cast<int64_t>(last - 1)) << "and on the page, selected";
      EXPECT_FALSE(promptShown(page)) << "the second click asks to delete the next macro";
      ASSERT_EQ(logic.unsavedSteps(logic.selected()), unsavedNeighbour) << "its steps are kept";
      EXPECT_TRUE(logic.failure().empty()) << logic.failure();
      // Delete takes the next click again.
      EXPECT_TRUE(page->button("delete")->isEnabled());
      if (unsavedNeighbour) {
        // Saved, so that the next case deletes it without asking.
        pointer.click(page->button("save"));
        ASSERT_TRUE(runUntil([&] { return !logic.unsavedSteps(logic.selected()) && writesDone(); }, 20s));
      }
      --last;
    }
  }
}

// A macro of five steps: each gesture on the first row's close mark removes that step alone (the
// next one moves up under the pointer and stays), and Save writes the steps left.
TEST_P(DoubleClickActsOnce, AStepRowsCloseMarkRemovesOneStep) {
  const size_t slots = onceScriptSlots();
  if (slots < 2) GTEST_SKIP() << "the keyboards have " << slots << " script slots";
  auto& sim = SimLibrary::get();
  OnceNamedSlots names(keyboard(), slots);
  names.name(1);
  root->resize(1400, 1030);
  ASSERT_TRUE(runUntil([&] { return root->height() == 1030; }, 5s)) << "the X server resizes the window";
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  auto* page = openMacroPage(frame, 2);
  ASSERT_NE(page, nullptr);
  selectMacro(page, 1);
  auto& logic = *page->logic();
  const macros::MacroRef macro = logic.selected();
  const auto inView = [&](QWidget* w) {
    for (auto* box : page->findChildren<QScrollArea*>(Qt::FindDirectChildrenOnly)) box->ensureWidgetVisible(w);
    processFor(30ms);
    return w;
  };
  // The steps an earlier walk saved there go first.
  pointer.click(inView(page->button("deleteAll")));
  ASSERT_TRUE(macro->instrs.empty());
  for (const char* insert : {"leftButton", "rightButton", "scrollUp", "scrollDown", "scrollClick"}) {
    pointer.click(inView(page->button(insert)));
  }
  ASSERT_EQ(macro->instrs.size(), 5u) << "the insert buttons add a step each";
  std::vector<script::MacroInstr> left = macro->instrs;

  for (const Clicks& clicks : kOnceClicks) {
    SCOPED_TRACE(described(clicks));
    screens::macro::StepList* steps = page->steps();
    inView(steps);
    clickTimes(steps, QRectF(steps->deleteRect(0)).center(), clicks);
    left.erase(left.begin());
    EXPECT_EQ(macro->instrs, left) << "the step under the pointer after the first click is gone too";
    const size_t from = sim.requestCount(keyboard());
    pointer.click(inView(page->button("save")));
    ASSERT_TRUE(runUntil([&] {
      const auto writes = writesBesideAreaReads(keyboard(), from);
      return logic.busy() == 0 && !writes.empty() && writes.back() == std::pair<int, int>{kSaveAll, 0};
    }, 10s)) << "the save ends with save-all";
    EXPECT_EQ(storedSteps(keyboard(), 1), macro->instrs) << "the keyboard holds the steps left";
  }
}

// A dynamic keystroke on X (then on V, then on B) and a mod tap on C; a double or triple click on
// the first tile's close mark removes the dynamic keystroke alone, the mod tap stays on the page
// and the keyboard.
TEST_P(DoubleClickActsOnce, ACloseMarkRemovesOneBinding) {
  using screens::advanced_keys::BindingList;
  auto& sim = SimLibrary::get();
  // Two free advanced-key slots (the walk's guard puts the old ones back).
  for (uint8_t slot : {uint8_t{0}, uint8_t{1}}) ASSERT_TRUE(sim.putRecord(keyboard(), kAdvancedKey, slot, Bytes(48, 0)));
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  clickTab(frame, PageKind::advancedKey);
  screens::advanced_keys::AdvancedKeyPage* page = nullptr;
  ASSERT_TRUE(runUntil([&] {
    page = qobject_cast<screens::advanced_keys::AdvancedKeyPage*>(frame.pages()->page());
    return page && page->menu() && page->menu()->isVisible() && dynamic_cast<BindingList*>(page->mainPanel()) &&
           !windowCovered(page);
  }, 20s)) << "the page shows its list";
  const int64_t c = keyOf(*page, keys::KeyCode::c);
  ASSERT_GE(c, 0);
  bindThroughWindow(page, 1, c);  // mod tap

  // A dynamic keystroke in the first free slot: on X, then on V, then on B.
  const std::pair<Clicks, keys::KeyCode> cases[] = {{kOnceClicks[0], keys::KeyCode::x},
                                                    {kOnceClicks[1], keys::KeyCode::v},
                                                    {kOnceClicks[2], keys::KeyCode::b}};
  for (const auto& [clicks, code] : cases) {
    SCOPED_TRACE(described(clicks));
    const int64_t key = keyOf(*page, code);
    ASSERT_GE(key, 0);
    bindThroughWindow(page, 0, key);
    ASSERT_EQ(page->logic()->bindings().size(), 2u);
    auto* list = dynamic_cast<BindingList*>(page->mainPanel());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->tileCount(), 2u);
    const int64_t firstSlot = page->logic()->bindings().front()->index;
    const int64_t otherSlot = page->logic()->bindings().back()->index;
    const Bytes other = sim.record(keyboard(), kAdvancedKey, static_cast<uint8_t>(otherSlot)).value_or(Bytes{});
    const size_t from = sim.requestCount(keyboard());
    const size_t saves = sim.saves(keyboard());

    clickTimes(list->tile(0), BindingList::deleteMark(list->tile(0)).center(), clicks);
    ASSERT_TRUE(runUntil([&] {
      auto* shown = dynamic_cast<BindingList*>(page->mainPanel());
      return shown && shown->isVisible() && writesDone();
    }, 20s)) << "the removal ends";

    const WriteList writes = writesBesideAreaReads(keyboard(), from);
    EXPECT_EQ(sim.saves(keyboard()), saves + 1) << "one save-all";
    for (const auto& w : writes) {
      if (w.first == kAdvancedKey) EXPECT_EQ(w.second, firstSlot) << "an advanced key written beside the removed one";
    }
    EXPECT_EQ(sim.record(keyboard(), kAdvancedKey, static_cast<uint8_t>(otherSlot)).value_or(Bytes{}), other)
        << "the mod tap stays on the keyboard";
    ASSERT_EQ(page->logic()->bindings().size(), 1u) << "one binding left on the page";
    EXPECT_EQ(page->logic()->bindings().front()->index, otherSlot);
    EXPECT_EQ(dynamic_cast<BindingList*>(page->mainPanel())->tileCount(), 1u);
  }
}

// A keyboard that reports record 20 as no key; Dvorak on the key-map page writes the keys
// whose codes change and never record 20, which stays as the keyboard reported it.
TEST_P(DoubleClickActsOnce, APresetWritesNoRecordThatIsNoKey) {
  auto& sim = SimLibrary::get();
  constexpr uint8_t kNoKey = 20;
  if (!sim.setInvalidKeys(keyboard(), Bytes{kNoKey})) GTEST_SKIP() << "the keyboard takes no invalid keys";
  struct Restore {
    size_t kb;
    ~Restore() { SimLibrary::get().setInvalidKeys(kb, Bytes{}); }
  } restore{keyboard()};
  const Bytes before = sim.record(keyboard(), kKeyInfo, kNoKey).value_or(Bytes{});
  ASSERT_FALSE(before.empty());
  root->resize(1400, 1030);
  ASSERT_TRUE(runUntil([&] { return root->height() == 1030; }, 5s)) << "the X server resizes the window";
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  clickTab(frame, PageKind::keymap);
  screens::KeymapPage* keymap = nullptr;
  ASSERT_TRUE(runUntil([&] {
    keymap = qobject_cast<screens::KeymapPage*>(frame.pages()->page());
    return keymap && keymap->isVisible() && keymap->logic().handler() && !keymap->logic().passes()->running() &&
           keymap->presets()->isVisible() && !windowCovered(keymap);
  }, 20s)) << "the key-map page loads";
  const size_t from = sim.requestCount(keyboard());
  const size_t saves = sim.saves(keyboard());
  pointer.click(keymap->presets(), QRectF(keymap->presets()->buttonRect(keys::KeyRemapPresets::dvorak)).center());
  ASSERT_TRUE(runUntil([&] { return sim.saves(keyboard()) > saves && writesDone(); }, 20s)) << "the preset is saved";
  const WriteList writes = writesBesideAreaReads(keyboard(), from);
  EXPECT_GT(countOf(writes, kKeyInfo), 0u) << "the preset changes keys";
  EXPECT_EQ(std::count(writes.begin(), writes.end(), std::pair<int, int>{kKeyInfo, kNoKey}), 0)
      << "record 20 is written";
  EXPECT_EQ(sim.record(keyboard(), kKeyInfo, kNoKey).value_or(Bytes{}), before);
}

// A DKS on V and a mod tap on C made on the advanced-key page, then Dvorak on the key map: V and
// C get Dvorak's keys, no key points at an advanced-key slot any more, the key map draws no
// label on them and the advanced-key page lists nothing. Then the same on the Fn layer: a toggle
// key on a key with an Fn function, and the Fn preset on the key map's Fn layer.
TEST_P(PresetOverAdvancedKeys, APresetTakesTheAdvancedKeysOffTheKeysItChanges) {
  auto& sim = SimLibrary::get();
  for (uint8_t slot : {uint8_t{0}, uint8_t{1}}) ASSERT_TRUE(sim.putRecord(keyboard(), kAdvancedKey, slot, Bytes(48, 0)));
  const client::VeyraDevice device(id());
  const auto info = awaitValue(device.getDeviceInfo());
  ASSERT_NE(info, nullptr);
  const auto presetMap = [&](keys::KeyRemapPresets preset) {
    return keys::KeyMapPresets::getPresetMap(device.pid(), info->modelCode().value_or(0), preset);
  };
  root->resize(1400, 1030);
  ASSERT_TRUE(runUntil([&] { return root->height() == 1030; }, 5s)) << "the X server resizes the window";
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  auto* page = openAdvancedKeys(frame);
  ASSERT_NE(page, nullptr);
  const int64_t v = keyOf(*page, keys::KeyCode::v), c = keyOf(*page, keys::KeyCode::c);
  ASSERT_GE(v, 0);
  ASSERT_GE(c, 0);
  // The first key with an Fn function of its own.
  int64_t fnKey = -1;
  for (const auto& [index, key] : *presetMap(keys::KeyRemapPresets::funcion)) {
    const auto& infos = page->logic()->keyInfos();
    if (key == nullptr || key == &keys::keyEntry(keys::KeyCode::empty) || static_cast<size_t>(index) >= infos.size()) continue;
    if (infos[static_cast<size_t>(index)]->valid().value_or(0) != 0) {
      fnKey = index;
      break;
    }
  }
  ASSERT_GE(fnKey, 0);

  struct Case {
    int64_t layer;
    keys::KeyRemapPresets preset;
    std::vector<std::pair<int, int64_t>> bindings;  // menu kind, key
  };
  const Case cases[] = {{0, keys::KeyRemapPresets::dvorak, {{0, v}, {1, c}}},  // DKS, mod tap
                        {1, keys::KeyRemapPresets::funcion, {{3, fnKey}}}};     // toggle key
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "layer " << k.layer);
    if (k.layer != page->logic()->layer()) {
      pointer.click(page->layerButton(static_cast<int>(k.layer)));
      ASSERT_TRUE(runUntil([&] { return page->logic()->layer() == k.layer; })) << "the advanced keys show the layer";
    }
    for (const auto& [kind, key] : k.bindings) bindThroughWindow(page, kind, key);
    ASSERT_EQ(page->logic()->bindings().size(), k.bindings.size());

    auto* keymap = openKeymap(frame);
    ASSERT_NE(keymap, nullptr);
    if (k.layer != keymap->logic().layer()) {
      pointer.click(keymap->layerButtons(), QRectF(keymap->layerButtons()->buttonRect(k.layer)).center());
      ASSERT_TRUE(runUntil([&] { return keymap->logic().layer() == k.layer; })) << "the key map shows the layer";
    }
    for (const auto& [kind, key] : k.bindings) EXPECT_FALSE(labelOn(*keymap, key).empty()) << "key " << key;
    const size_t from = sim.requestCount(keyboard());
    const size_t saves = sim.saves(keyboard());
    pointer.click(keymap->presets(), QRectF(keymap->presets()->buttonRect(k.preset)).center());
    ASSERT_TRUE(runUntil([&] { return sim.saves(keyboard()) > saves && writesDone(); }, 20s)) << "the preset is saved";
    EXPECT_EQ(sim.saves(keyboard()), saves + 1) << "one save-all";
    const WriteList writes = writesBesideAreaReads(keyboard(), from);
    EXPECT_EQ(countOf(writes, kAdvancedKey), 0u) << "the binding records stay as they were";
    const auto stored = awaitValue(device.getKeyInfos());
    const auto map = presetMap(k.preset);
    for (const auto& [kind, key] : k.bindings) {
      SCOPED_TRACE(::testing::Message() << "key " << key);
      EXPECT_EQ(std::count(writes.begin(), writes.end(), std::pair<int, int>{kKeyInfo, static_cast<int>(key)}), 1);
      ASSERT_GT(stored.size(), static_cast<size_t>(key));
      EXPECT_EQ(keys::devKeyData2KeyLayout(*stored[static_cast<size_t>(key)]->keyData(static_cast<uint32_t>(k.layer))).get(),
                map->at(key))
          << "the key holds the preset's key";
      EXPECT_EQ(labelOn(*keymap, key), "") << "the key map draws no advanced key on it";
    }
    EXPECT_FALSE(anyKeyOnASlot()) << "every slot is free on the keyboard";
    EXPECT_TRUE(keymap->logic().data()->inUse.empty());

    page = openAdvancedKeys(frame);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->logic()->bindings().empty()) << "the advanced-key page lists no binding";
    EXPECT_EQ(dynamic_cast<screens::advanced_keys::BindingList*>(page->mainPanel())->tileCount(), 0u);
    EXPECT_TRUE(page->logic()->freeBindings().contains(0));
    EXPECT_TRUE(page->logic()->freeBindings().contains(1));
  }
}

}  // namespace
}  // namespace quillon::testing
