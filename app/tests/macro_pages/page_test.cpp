// The macro page of each frame over its simulated keyboard, driven through the window: a macro
// added, recorded from real input (XTest on the private X server: typed text, a key held across
// Add Delay and across a click on another macro's row, which the list does not take while the
// recording runs, fast pointer sweeps timed on the server's clock, the press that stops a
// recording and keys still held then), a step edited, renamed, saved, put on a key of the
// key-map page, exported and imported back, and deleted; after each change the keyboard holds
// it and save-all came after its writes.
#include "screens/page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

#include "device/device.h"
#include "logic/keys/key_data.h"
#include "logic/l10n/crowdin_localizations.h"
#include "logic/script/macro_bridge.h"
#include "screens/frames/frame_parts.h"
#include "screens/keyboard/keyboard_view.h"
#include "screens/keymap/keymap_page.h"
#include "screens/macro/macro_page_view.h"
#include "macro_pages/fake_dialogs.h"
#include "sim_support/sim_fixture.h"
#include "ui/controls/key_palette.h"
#include "ui/texts.h"
#include "ui/theme/look.h"
#include "ui/theme/look_style.h"
#include "widget_support/pointer_input.h"
#include "widget_support/stored_macros.h"

namespace quillon::testing {
namespace {

using namespace std::chrono_literals;
using model::command::kKeyInfo;
using model::command::kSaveAll;
using model::command::kScript;
using model::command::kScriptName;
using screens::macro::MacroPage;
using screens::macro::StepList;

// Loads the page; whether it read the keyboard's macros.
bool loadedWell(macros::MacroPageLogic& page) {
  awaitValue(page.load());
  return page.loaded() && page.failure().empty();
}

[[maybe_unused]] const bool kSlotsSet = (setenv("QUILLON_SIM_SCRIPT_SLOTS", "6", 0), true);

size_t keyboardOf(ui::FrameKind kind) { return kind == ui::FrameKind::tkl ? kTklKeyboard : kSixtyKeyboard; }

// The writes since `from`, a script's pages counted as one.
WriteList writesOf(size_t kb, size_t from) {
  WriteList out;
  for (const auto& w : writesSince(kb, from)) {
    if (out.empty() || out.back() != w || w.first != kScript) out.push_back(w);
  }
  return out;
}

// What a page opened now reads: the name and macro of each named slot.
std::map<int64_t, script::Macro> storedMacros(size_t kb) {
  auto m = model::VeyraDevice::create(client::VeyraDevice(idOf(kb)));
  auto page = macros::MacroPageLogic::create(m, macros::PageOptions::tkl(), [](const std::string&) {});
  std::map<int64_t, script::Macro> out;
  if (!loadedWell(*page)) return out;
  for (const auto& macro : page->macros()) out[macro->index] = *macro;
  return out;
}

struct Frame {
  explicit Frame(ui::FrameKind frame, screens::PageKind kind) {
    model::AppContext::instance().reset();
    model = model::VeyraDevice::create(client::VeyraDevice(idOf(keyboardOf(frame))));
    top = std::make_unique<QWidget>();
    top->resize(1720, 1010);
    new ui::FrameTheme(top.get(), frame);
    screens::PageEnv env;
    env.options = screens::frameOptions(frame);
    env.model = model;
    page = screens::makePage(kind, env, top.get());
    page->setGeometry(0, 0, 1720, 1010);
    top->show();
    // The window has the keyboard, as the one the user works in.
    top->activateWindow();
    QApplication::setActiveWindow(top.get());
  }
  ~Frame() { top.reset(); }
  std::shared_ptr<model::VeyraDevice> model;
  std::unique_ptr<QWidget> top;
  QWidget* page = nullptr;
};

void click(QWidget* w, QPoint at = QPoint(-1, -1)) {
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->isEnabled()) << w->metaObject()->className();
  QTest::mouseClick(w, Qt::LeftButton, {}, at.x() < 0 ? w->rect().center() : at);
}

// Types into a number field as a user does: everything selected, then the text.
void typeInto(QLineEdit* field, const QString& text) {
  field->setFocus();
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, text);
}

// Answers the open text popup with `text`.
void answerPopup(QWidget* top, const QString& text) {
  auto* field = top->findChild<QLineEdit*>(QStringLiteral("popupField"));
  ASSERT_NE(field, nullptr);
  field->clear();
  QTest::keyClicks(field, text);
  click(top->findChild<QPushButton*>(QStringLiteral("popupOk")));
}

// A key as the user types it: the X server's key (the Linux input code + 8, which the capture
// reads whatever the server's keymap), the key Qt gives the focused window, and the usage
// the macro records.
struct TypedKey {
  unsigned xCode;
  Qt::Key qtKey;
  uint8_t usage;
};
constexpr TypedKey kTypedA{38, Qt::Key_A, 4}, kTypedB{56, Qt::Key_B, 5}, kTypedC{54, Qt::Key_C, 6},
    kTypedD{40, Qt::Key_D, 7}, kTypedE{26, Qt::Key_E, 8}, kTypedF{41, Qt::Key_F, 9}, kTypedJ{44, Qt::Key_J, 13},
    kTypedTab{23, Qt::Key_Tab, 43}, kTypedSpace{65, Qt::Key_Space, 44};

// One key going down or up: to the X server, whose capture records it, and to the window,
// which a real X server gives it too (the widgets run offscreen here).
void type(XClient& x, QWidget* top, const TypedKey& key, bool down) {
  x.key(key.xCode, down);
  if (down) {
    QTest::keyPress(top->windowHandle(), key.qtKey);
  } else {
    QTest::keyRelease(top->windowHandle(), key.qtKey);
  }
}

// The key codes of the keyboard steps from step `from` on.
std::vector<uint8_t> keyStepsFrom(const script::Macro& macro, size_t from) {
  std::vector<uint8_t> out;
  for (size_t i = from; i < macro.instrs.size(); ++i) {
    if (const auto* k = std::get_if<script::MacroKeyboardInstr>(&macro.instrs[i])) out.push_back(k->keyCode);
  }
  return out;
}

std::optional<script::MacroKeyState> stateOfKey(const script::Macro& macro, size_t from, uint8_t usage) {
  for (size_t i = from; i < macro.instrs.size(); ++i) {
    const auto* k = std::get_if<script::MacroKeyboardInstr>(&macro.instrs[i]);
    if (k != nullptr && k->keyCode == usage) return k->state;
  }
  return std::nullopt;
}

class MacroPages : public ::testing::TestWithParam<ui::FrameKind> {
 protected:
  void TearDown() override {
    // The macros go again (their records keep their room), the keys are put back.
    const size_t kb = keyboardOf(GetParam());
    SimLibrary::get().clearFaults(kb);
    auto m = model::VeyraDevice::create(client::VeyraDevice(idOf(kb)));
    auto page = macros::MacroPageLogic::create(m, macros::PageOptions::tkl(), [](const std::string&) {});
    if (loadedWell(*page)) {
      const auto kept = page->macros();
      for (const auto& macro : kept) {
        if (macro->index != 0) awaitValue(page->remove(macro));
      }
    }
    for (const auto& [i, bytes] : keys_) SimLibrary::get().putRecord(kb, kKeyInfo, i, bytes);
  }
  void SetUp() override {
    const size_t kb = keyboardOf(GetParam());
    for (uint8_t i = 0; i < 120; ++i) {
      if (auto r = SimLibrary::get().record(kb, kKeyInfo, i)) keys_.emplace_back(i, *r);
    }
  }
  std::vector<std::pair<uint8_t, Bytes>> keys_;
};

TEST_P(MacroPages, AMacroFromAddToDelete) {
  QUILLON_REQUIRE_DISPLAY();
  auto& sim = SimLibrary::get();
  const size_t kb = keyboardOf(GetParam());
  auto frame = std::make_unique<Frame>(GetParam(), screens::PageKind::macro);
  auto* page = dynamic_cast<MacroPage*>(frame->page);
  ASSERT_NE(page, nullptr);
  auto& logic = *page->logic();
  ASSERT_TRUE(runUntil([&] { return logic.loaded(); }, 10s));
  auto dialogs = std::make_shared<FakeDialogs>();
  page->setDialogs(dialogs);
  const auto idle = [&] {
    return runUntil([&] { return logic.busy() == 0 && frame->model->pendingWrites() == 0; });
  };

  // Add: the name, then save-all.
  size_t from = sim.requestCount(kb);
  click(page->button("add"));
  ASSERT_TRUE(runUntil([&] { return logic.macros().size() == 2; }));
  ASSERT_TRUE(idle());
  EXPECT_EQ(writesOf(kb, from), (WriteList{{kScriptName, 1}, {kSaveAll, 0}}));
  ASSERT_EQ(logic.selected()->index, 1);

  // Record: mouse buttons too; real key and button input reaches the macro while recording.
  if (!page->mouseBox(0)->isChecked()) click(page->mouseBox(0), QPoint(8, page->mouseBox(0)->height() / 2));
  EXPECT_TRUE(page->mouseBox(0)->isChecked());
  EXPECT_EQ(script::MacroRecorder::settings().mouseMode, script::MacroRecorderMouseMode::buttonOnly);
  // The position box is the application context's flag (the 60% frame clears it on opening).
  click(page->mouseBox(1), QPoint(8, page->mouseBox(1)->height() / 2));
  EXPECT_TRUE(model::AppContext::instance().recordMousePosition);
  EXPECT_EQ(script::MacroRecorder::settings().mouseMode, script::MacroRecorderMouseMode::buttonAndPosition);
  click(page->mouseBox(1), QPoint(8, page->mouseBox(1)->height() / 2));
  EXPECT_FALSE(model::AppContext::instance().recordMousePosition);
  EXPECT_EQ(script::MacroRecorder::settings().mouseMode, script::MacroRecorderMouseMode::buttonOnly);
  click(page->button("record"));
  XClient& x = *sim.xclient();
  // X key codes (the Linux input codes + 8), as the capture reads them, whatever the server's
  // keymap.
  const unsigned keyB = 56;
  const unsigned keyA = 38;
  bool live = false;
  // The capture starts on the library's threads; a loaded machine may take a while.
  for (int i = 0; i < 1000 && !live; ++i) {
    x.key(keyB, true);
    x.key(keyB, false);
    live = runUntil([&] { return !logic.selected()->instrs.empty(); }, 30ms);
  }
  ASSERT_TRUE(live) << "the recording did not start; the page records: " << page->recording()
                    << ", says: \"" << page->failureText().toStdString()
                    << "\", the capture started: " << script::inputRecordStarted()
                    << ", a current recorder: " << (script::MacroRecorder::current() != nullptr)
                    << ", DISPLAY " << (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "unset")
                    << " of the suite's server " << sim.xvfb()->display_name();
  const macros::MacroRef recordedMacro = logic.selected();

  // Typed text: the capture records every key, the page takes none (Space does not stop the
  // recording, Tab moves no focus). The record button takes no focus from its click.
  QWidget* focused = QApplication::focusWidget();
  EXPECT_NE(focused, page->button("record"));
  const size_t typedFrom = recordedMacro->instrs.size();
  for (const TypedKey& k : {kTypedA, kTypedB, kTypedSpace, kTypedC, kTypedTab, kTypedD}) {
    type(x, frame->top.get(), k, true);
    type(x, frame->top.get(), k, false);
  }
  ASSERT_TRUE(runUntil(
      [&] {
        return stateOfKey(*recordedMacro, typedFrom, kTypedD.usage) == script::MacroKeyState::pressedAndReleased;
      },
      5s))
      << "the recording runs: " << page->recording() << ", keys recorded since the typing began: "
      << keyStepsFrom(*recordedMacro, typedFrom).size();
  EXPECT_TRUE(page->recording());
  EXPECT_EQ(QApplication::focusWidget(), focused);
  const std::vector<uint8_t> typedText{kTypedA.usage, kTypedB.usage, kTypedSpace.usage,
                                       kTypedC.usage, kTypedTab.usage, kTypedD.usage};
  std::vector<uint8_t> typedKeys = keyStepsFrom(*recordedMacro, typedFrom);
  // B typed while the capture came up may still be coming in as the text is typed: before it.
  while (typedKeys.size() > typedText.size() && typedKeys.front() == kTypedB.usage) {
    typedKeys.erase(typedKeys.begin());
  }
  EXPECT_EQ(typedKeys, typedText);
  for (size_t i = typedFrom; i < recordedMacro->instrs.size(); ++i) {
    if (const auto* k = std::get_if<script::MacroKeyboardInstr>(&recordedMacro->instrs[i])) {
      EXPECT_EQ(k->state, script::MacroKeyState::pressedAndReleased) << int(k->keyCode);
    }
  }

  // J held while Add Delay is clicked: the release still completes J, and the delay (the
  // 60% inserts while recording) stays.
  const size_t jFrom = recordedMacro->instrs.size();
  type(x, frame->top.get(), kTypedJ, true);
  ASSERT_TRUE(runUntil([&] { return keyStepsFrom(*recordedMacro, jFrom).size() == 1; }, 5s));
  // The TKL page adds no step while recording: its Add Delay looks disabled.
  EXPECT_EQ(page->button("addDelay")->isEnabled(), GetParam() == ui::FrameKind::sixty);
  if (page->button("addDelay")->isEnabled()) click(page->button("addDelay"));
  type(x, frame->top.get(), kTypedJ, false);
  ASSERT_TRUE(runUntil([&] { return stateOfKey(*recordedMacro, jFrom, kTypedJ.usage) == script::MacroKeyState::pressedAndReleased; }, 5s));
  EXPECT_EQ(keyStepsFrom(*recordedMacro, jFrom), (std::vector<uint8_t>{kTypedJ.usage}));
  const bool delayKept = std::any_of(recordedMacro->instrs.begin() + static_cast<std::ptrdiff_t>(jFrom),
                                     recordedMacro->instrs.end(), [](const script::MacroInstr& st) {
                                       const auto* d = std::get_if<script::MacroDelayInstr>(&st);
                                       return d != nullptr && d->delay == macros::kAddedDelay;
                                     });
  EXPECT_EQ(delayKept, GetParam() == ui::FrameKind::sixty);

  // A click on another macro's row while E is held: the list keeps the macro being recorded
  // (its editor shows it), the recording goes on into it, and the other macro is not touched.
  const macros::MacroRef other = logic.macros()[0];
  ASSERT_NE(other, recordedMacro);
  const auto otherBefore = other->instrs;
  const size_t eFrom = recordedMacro->instrs.size();
  type(x, frame->top.get(), kTypedE, true);
  ASSERT_TRUE(runUntil([&] { return keyStepsFrom(*recordedMacro, eFrom).size() == 1; }, 5s));
  click(page->listPanel(), page->macroRowRect(0).center());
  EXPECT_EQ(logic.selected(), recordedMacro);
  EXPECT_EQ(page->editor().macro(), recordedMacro);
  EXPECT_TRUE(page->recording());
  type(x, frame->top.get(), kTypedE, false);
  type(x, frame->top.get(), kTypedF, true);
  type(x, frame->top.get(), kTypedF, false);
  ASSERT_TRUE(runUntil([&] { return stateOfKey(*recordedMacro, eFrom, kTypedF.usage) == script::MacroKeyState::pressedAndReleased; }, 5s));
  EXPECT_EQ(keyStepsFrom(*recordedMacro, eFrom), (std::vector<uint8_t>{kTypedE.usage, kTypedF.usage}));
  EXPECT_EQ(stateOfKey(*recordedMacro, eFrom, kTypedE.usage), script::MacroKeyState::pressedAndReleased);
  EXPECT_EQ(other->instrs, otherBefore);
  ASSERT_EQ(logic.selected(), recordedMacro);

  x.key(keyA, true);
  x.key(keyA, false);
  x.button(1, true);
  x.button(1, false);
  const auto recordedLeft = [&] {
    for (const auto& s : logic.selected()->instrs) {
      if (std::holds_alternative<script::MacroMouseBtnInstr>(s)) return true;
    }
    return false;
  };
  ASSERT_TRUE(runUntil(recordedLeft, 5s));
  click(page->button("record"));
  EXPECT_FALSE(page->recording());
  const size_t recorded = logic.selected()->instrs.size();
  x.key(keyA, true);  // after the stop: nothing more
  x.key(keyA, false);
  // Space typed after the stop does not start a recording anew (which would empty the macro).
  type(x, frame->top.get(), kTypedSpace, true);
  type(x, frame->top.get(), kTypedSpace, false);
  processFor(200ms);
  EXPECT_FALSE(page->recording());
  EXPECT_EQ(logic.selected()->instrs.size(), recorded);
  bool sawA = false;
  for (const auto& s : logic.selected()->instrs) {
    if (const auto* k = std::get_if<script::MacroKeyboardInstr>(&s)) sawA = sawA || k->keyCode == 4;
  }
  EXPECT_TRUE(sawA);

  // Edit a step: select the first, type its delay, then add a delay after it.
  const QRect row = page->steps()->rowRect(0);
  click(page->steps(), row.center());
  ASSERT_EQ(page->editor().selected(), 0u);
  typeInto(page->durationField(), QStringLiteral("250"));
  EXPECT_EQ(script::delayOf(logic.selected()->instrs[0]), 250);
  // Typed on to 65536: the last key is refused, 6553 stays.
  typeInto(page->durationField(), QStringLiteral("65536"));
  EXPECT_EQ(script::delayOf(logic.selected()->instrs[0]), 6553);
  EXPECT_EQ(page->durationField()->text(), QStringLiteral("6553"));
  click(page->button("addDelay"));
  ASSERT_EQ(std::get<script::MacroDelayInstr>(logic.selected()->instrs[1]).delay, 100);

  // Drag the first step by its handle below the third: it becomes the third.
  {
    const auto before = logic.selected()->instrs;
    ASSERT_GE(before.size(), 3u);
    StepList* list = page->steps();
    const QPoint grip = list->handleRect(0).center();
    const QPoint drop(grip.x(), list->rowRect(3).top() + 1);
    QTest::mousePress(list, Qt::LeftButton, {}, grip);
    QTest::mouseMove(list, drop);
    QTest::mouseRelease(list, Qt::LeftButton, {}, drop);
    const auto& after = logic.selected()->instrs;
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[2], before[0]);
    EXPECT_EQ(after[0], before[1]);
    EXPECT_EQ(after[1], before[2]);
  }

  // Rename through the row's edit icon and the popup.
  from = sim.requestCount(kb);
  click(page->listPanel(), page->renameRect(1).center());
  answerPopup(frame->top.get(), QStringLiteral("Boss"));
  ASSERT_TRUE(runUntil([&] { return logic.selected()->name == "Boss"; }));
  ASSERT_TRUE(idle());
  EXPECT_EQ(writesOf(kb, from), (WriteList{{kScriptName, 1}, {kSaveAll, 0}}));

  // Save: the script, then save-all; a page opened now reads the macro back.
  from = sim.requestCount(kb);
  click(page->button("save"));
  ASSERT_TRUE(runUntil([&] { return sim.requestCount(kb) > from; }));
  ASSERT_TRUE(idle());
  EXPECT_EQ(writesOf(kb, from), (WriteList{{kScript, 1}, {kSaveAll, 0}}));
  auto stored = storedMacros(kb);
  ASSERT_TRUE(stored.count(1));
  EXPECT_EQ(stored[1].name, "Boss");
  // The rows as they were saved, the added delay step among them.
  EXPECT_EQ(stored[1].instrs, logic.selected()->instrs);

  // Export to a file and import it back into the next free slot.
  const auto path =
      std::filesystem::temp_directory_path() / ("quillon-macro-pages-" + std::to_string(getpid()) + ".macro");
  dialogs->path = path.string();
  click(page->button("export"));
  ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(path); }));
  from = sim.requestCount(kb);
  click(page->button("import"));
  ASSERT_TRUE(runUntil([&] { return logic.macros().size() == 3; }));
  ASSERT_TRUE(idle());
  EXPECT_EQ(writesOf(kb, from), (WriteList{{kScript, 2}, {kScriptName, 2}, {kSaveAll, 0}}));
  EXPECT_EQ(logic.selected()->name, "Boss");
  EXPECT_EQ(storedMacros(kb)[2].instrs, stored[1].instrs);
  std::filesystem::remove(path);
  frame.reset();

  // The key-map page's palette offers the macro; dropped on a key of each layer.
  {
    Frame keymap(GetParam(), screens::PageKind::keymap);
    auto* km = dynamic_cast<screens::KeymapPage*>(keymap.page);
    ASSERT_NE(km, nullptr);
    ASSERT_TRUE(runUntil([&] { return km->keyboard() != nullptr && !km->logic().passes()->running(); }, 20s));
    ASSERT_TRUE(runUntil([&] { return km->palette()->findKey("Boss") != nullptr; }, 5s));
    const int64_t key = 20;
    for (int64_t layer : {0, 1}) {
      if (layer == 1) {
        const QRect r = km->layerButtons()->buttonRect(1);
        QTest::mouseClick(km->layerButtons(), Qt::LeftButton, {}, r.center());
      }
      auto paletteKey = km->palette()->findKey("Boss");
      ASSERT_NE(paletteKey, nullptr);
      const size_t saves = sim.saves(kb);
      auto* palette = km->palette();
      const QRect r = palette->keyRect(paletteKey.get());
      km->paletteArea()->ensureVisible(r.center().x(), r.center().y(), 10, 40);
      QApplication::processEvents();
      const QPoint start = r.center();
      const QPoint targetWin =
          km->keyboard()->mapTo(keymap.top.get(), km->keyboard()->keyRect(key).center().toPoint());
      QTest::mousePress(palette, Qt::LeftButton, {}, start);
      for (QPoint p : {start + QPoint(8, 8), palette->mapFrom(keymap.top.get(), targetWin)}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(palette->mapToGlobal(p)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(palette, &move);
      }
      QTest::mouseRelease(palette, Qt::LeftButton, {}, palette->mapFrom(keymap.top.get(), targetWin));
      ASSERT_TRUE(runUntil([&] { return sim.saves(kb) > saves; }, 5s)) << layer;
      const Bytes record = *sim.record(kb, kKeyInfo, static_cast<uint8_t>(key));
      EXPECT_EQ(record[16 + static_cast<size_t>(layer) * 8], 64 + 1) << layer;
    }
  }

  // Delete: every key that used the macro (after a look at the keys of the other profiles), the
  // name, then save-all.
  frame = std::make_unique<Frame>(GetParam(), screens::PageKind::macro);
  page = dynamic_cast<MacroPage*>(frame->page);
  auto& again = *page->logic();
  ASSERT_TRUE(runUntil([&] { return again.loaded(); }, 10s));
  ASSERT_EQ(again.macros().size(), 3u);
  click(page->listPanel(), page->macroRowRect(1).center());
  ASSERT_EQ(again.selected()->index, 1);
  from = sim.requestCount(kb);
  click(page->button("delete"));
  ASSERT_TRUE(runUntil([&] { return again.macros().size() == 2 && again.busy() == 0; }));
  ASSERT_TRUE(runUntil([&] { return frame->model->pendingWrites() == 0; }));
  EXPECT_EQ(writesOf(kb, from), (afterProfileVisits({{kKeyInfo, 20}, {kScriptName, 1}, {kSaveAll, 0}})));
  const Bytes record = *sim.record(kb, kKeyInfo, 20);
  for (size_t layer = 0; layer < 4; ++layer) EXPECT_NE(record[16 + layer * 8], 64 + 1) << layer;
  EXPECT_EQ(storedMacros(kb).count(1), 0u);
}

// Counts the paints of one widget.
class PaintCount : public QObject {
 public:
  explicit PaintCount(QWidget* w) : QObject(w) { w->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// A fast pointer sweep, paced by the X server, is recorded with the waits it took: their sum is
// the time between the sweep's first and last move on the server's clock, also while the window
// is busy; and the step list is drawn at most once a frame meanwhile, not once a move.
TEST_P(MacroPages, AFastPointerSweepIsRecordedAtItsOwnPace) {
  QUILLON_REQUIRE_DISPLAY();
  auto& sim = SimLibrary::get();
  auto frame = std::make_unique<Frame>(GetParam(), screens::PageKind::macro);
  auto* page = dynamic_cast<MacroPage*>(frame->page);
  ASSERT_NE(page, nullptr);
  auto& logic = *page->logic();
  ASSERT_TRUE(runUntil([&] { return logic.loaded() && logic.selected() != nullptr; }, 10s));
  // The pointer's position only.
  const auto box = [&](int i, bool on) {
    if (page->mouseBox(i)->isChecked() != on) click(page->mouseBox(i), QPoint(8, page->mouseBox(i)->height() / 2));
    ASSERT_EQ(page->mouseBox(i)->isChecked(), on);
  };
  const bool buttonsBefore = page->mouseBox(0)->isChecked();
  const bool positionBefore = page->mouseBox(1)->isChecked();
  box(0, false);
  box(1, true);
  ASSERT_EQ(script::MacroRecorder::settings().mouseMode, script::MacroRecorderMouseMode::positionOnly);
  ASSERT_FALSE(script::MacroRecorder::settings().fixedDelay.has_value());

  auto watch = XClient::connect(sim.xvfb()->display_name());
  ASSERT_TRUE(watch.ok()) << watch.error();
  ASSERT_TRUE((*watch)->watch_pointer_motion());
  XClient& x = *sim.xclient();
  const macros::MacroRef recorded = logic.selected();
  click(page->button("record"));
  bool live = false;
  for (int i = 0; i < 1000 && !live; ++i) {
    x.move_pointer(1 + i % 2, 1);
    live = runUntil([&] { return !recorded->instrs.empty(); }, 30ms);
  }
  ASSERT_TRUE(live) << "the recording did not start: " << page->failureText().toStdString();

  // A sweep of 300 moves 5 ms apart, ending at `end`; the server's times of its moves, and the
  // waits recorded from its first move to its last.
  struct Sweep {
    int64_t serverMs = 0;
    int64_t recordedMs = 0;
    std::chrono::steady_clock::duration took{};
  };
  const auto sweep = [&](int row, QPoint end) -> Sweep {
    (*watch)->motions_until(-1, -1, 0ms);  // what came before
    std::vector<std::pair<int, int>> points;
    for (int i = 0; i < 300; ++i) points.emplace_back(100 + 9 * i, row + i % 50);
    points.emplace_back(end.x(), end.y());
    const size_t from = recorded->instrs.size();
    const auto began = std::chrono::steady_clock::now();
    x.sweep_pointer(points, 5ms);
    const auto isEnd = [&](const script::MacroInstr& st) {
      const auto* m = std::get_if<script::MacroAbsMovInstr>(&st);
      return m != nullptr && m->x == end.x() && m->y == end.y();
    };
    EXPECT_TRUE(runUntil([&] { return !recorded->instrs.empty() && isEnd(recorded->instrs.back()); }, 60s));
    Sweep out;
    out.took = std::chrono::steady_clock::now() - began;
    const auto motions = (*watch)->motions_until(end.x(), end.y(), 20s);
    EXPECT_EQ(motions.size(), points.size());
    if (motions.empty()) return out;
    out.serverMs = static_cast<int64_t>(motions.back().server_ms - motions.front().server_ms);
    const auto& steps = recorded->instrs;
    size_t first = from;
    while (first < steps.size()) {
      const auto* m = std::get_if<script::MacroAbsMovInstr>(&steps[first]);
      if (m != nullptr && m->x == points.front().first && m->y == points.front().second) break;
      ++first;
    }
    EXPECT_LT(first, steps.size()) << "the sweep's first move was not recorded";
    for (size_t i = first; i + 1 < steps.size(); ++i) out.recordedMs += script::delayOf(steps[i]);
    return out;
  };

  // The window idle: the step list is drawn once a frame at most.
  auto* paints = new PaintCount(page->steps());
  const Sweep idle = sweep(300, QPoint(11, 13));
  const auto idleMs = std::chrono::duration_cast<std::chrono::milliseconds>(idle.took).count();
  const int idlePaints = paints->paints;
  // Once a frame at most, and not once a move (the moves came 5 ms apart).
  EXPECT_LE(idlePaints, idleMs / 16 + 5) << "over " << idleMs << " ms";
  EXPECT_LE(idlePaints, 301 / 2) << "over " << idleMs << " ms";
  EXPECT_NEAR(static_cast<double>(idle.recordedMs), static_cast<double>(idle.serverMs), static_cast<double>(idle.serverMs) * 0.05);

  // The window busy (each pass of its event loop takes 4 ms of work).
  QTimer busy;
  QObject::connect(&busy, &QTimer::timeout, [] {
    const auto until = std::chrono::steady_clock::now() + 4ms;
    while (std::chrono::steady_clock::now() < until) {
    }
  });
  busy.start(0);
  const Sweep loaded = sweep(600, QPoint(17, 19));
  busy.stop();
  EXPECT_NEAR(static_cast<double>(loaded.recordedMs), static_cast<double>(loaded.serverMs),
              static_cast<double>(loaded.serverMs) * 0.05);
  std::cout << "[ figures  ] sweep of 301 moves: idle " << idle.serverMs << " ms on the server, " << idle.recordedMs
            << " ms recorded, " << idlePaints << " paints of the step list in " << idleMs
            << " ms; busy " << loaded.serverMs << " ms on the server, " << loaded.recordedMs
            << " ms recorded, all shown after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(loaded.took).count() << " ms\n";

  click(page->button("record"));
  EXPECT_FALSE(page->recording());
  box(1, positionBefore);
  box(0, buttonsBefore);
}

// The steps of a macro that are keys or buttons in state `state`.
size_t stepsIn(const std::vector<script::MacroInstr>& steps, script::MacroKeyState state) {
  return static_cast<size_t>(std::count_if(steps.begin(), steps.end(), [state](const script::MacroInstr& st) {
    return macros::stateOf(st) == state;
  }));
}

size_t buttonSteps(const std::vector<script::MacroInstr>& steps) {
  return static_cast<size_t>(std::count_if(steps.begin(), steps.end(), [](const script::MacroInstr& st) {
    return std::holds_alternative<script::MacroMouseBtnInstr>(st);
  }));
}

// Starts a recording of the selected macro with the record button and waits until the capture
// records (a probe key B, typed until it comes back); false when it never did. `between` runs
// after the click, before the probes.
bool recordingLive(MacroPage* page, XClient& x, const std::function<void()>& between = {}) {
  click(page->button("record"));
  if (between) between();
  const macros::MacroRef macro = page->logic()->selected();
  for (int i = 0; i < 1000; ++i) {
    x.key(kTypedB.xCode, true);
    x.key(kTypedB.xCode, false);
    if (runUntil([&] { return stateOfKey(*macro, 0, kTypedB.usage) == script::MacroKeyState::pressedAndReleased; },
                 30ms)) {
      return true;
    }
  }
  return false;
}

// While a recording runs, the macro list keeps the macro being recorded: a click on another
// macro's row selects nothing, a macro added joins the list unselected, the editor shows the
// recorded macro and the keys typed go into it. After the stop the rows select again.
TEST_P(MacroPages, ARecordingKeepsItsMacroSelected) {
  QUILLON_REQUIRE_DISPLAY();
  auto& sim = SimLibrary::get();
  const size_t kb = keyboardOf(GetParam());
  auto frame = std::make_unique<Frame>(GetParam(), screens::PageKind::macro);
  auto* page = dynamic_cast<MacroPage*>(frame->page);
  ASSERT_NE(page, nullptr);
  auto& logic = *page->logic();
  ASSERT_TRUE(runUntil([&] { return logic.loaded() && logic.selected() != nullptr; }, 10s));
  click(page->button("add"));
  ASSERT_TRUE(runUntil([&] { return logic.macros().size() == 2 && logic.busy() == 0; }));
  const macros::MacroRef recorded = logic.selected();
  const macros::MacroRef other = logic.macros()[0];
  ASSERT_NE(recorded, other);
  const auto otherBefore = other->instrs;
  XClient& x = *sim.xclient();
  ASSERT_TRUE(recordingLive(page, x)) << page->failureText().toStdString();

  click(page->listPanel(), page->macroRowRect(0).center());
  EXPECT_EQ(logic.selected(), recorded);
  EXPECT_EQ(page->editor().macro(), recorded);
  const size_t from = sim.requestCount(kb);
  click(page->button("add"));
  ASSERT_TRUE(runUntil([&] { return logic.macros().size() == 3 && logic.busy() == 0; }));
  EXPECT_EQ(writesOf(kb, from), (WriteList{{kScriptName, 2}, {kSaveAll, 0}}));
  EXPECT_EQ(logic.selected(), recorded);
  EXPECT_EQ(page->editor().macro(), recorded);
  const size_t typedFrom = recorded->instrs.size();
  type(x, frame->top.get(), kTypedD, true);
  type(x, frame->top.get(), kTypedD, false);
  EXPECT_TRUE(runUntil(
      [&] { return stateOfKey(*recorded, typedFrom, kTypedD.usage) == script::MacroKeyState::pressedAndReleased; },
      5s));
  EXPECT_TRUE(page->recording());
  EXPECT_EQ(other->instrs, otherBefore);
  // Nor can the recorded macro be deleted under the recording.
  EXPECT_FALSE(page->button("delete")->isEnabled());

  click(page->button("record"));
  EXPECT_FALSE(page->recording());
  click(page->listPanel(), page->macroRowRect(0).center());
  EXPECT_EQ(logic.selected(), other);
}

// The press on the record button that stops a recording, which the capture sees as a left
// button press at the same time of the X server's clock as the page does, stays out of the macro
// whichever comes first: the capture's press (taken back with its wait) or the page's (the
// capture's comes after the stop); so does the click that started it. A key still held at the
// stop gets its release. Saved, the keyboard's script ends with that release and holds no press
// without its release.
TEST_P(MacroPages, ThePressThatStopsARecordingIsNotRecorded) {
  QUILLON_REQUIRE_DISPLAY();
  auto& sim = SimLibrary::get();
  const size_t kb = keyboardOf(GetParam());
  auto frame = std::make_unique<Frame>(GetParam(), screens::PageKind::macro);
  auto* page = dynamic_cast<MacroPage*>(frame->page);
  ASSERT_NE(page, nullptr);
  auto& logic = *page->logic();
  ASSERT_TRUE(runUntil([&] { return logic.loaded() && logic.selected() != nullptr; }, 10s));
  click(page->button("add"));
  ASSERT_TRUE(runUntil([&] { return logic.macros().size() == 2 && logic.busy() == 0; }));
  const macros::MacroRef macro = logic.selected();
  const bool buttonsBefore = page->mouseBox(0)->isChecked();
  if (!buttonsBefore) click(page->mouseBox(0), QPoint(8, page->mouseBox(0)->height() / 2));
  ASSERT_EQ(script::MacroRecorder::settings().mouseMode, script::MacroRecorderMouseMode::buttonOnly);
  XClient& x = *sim.xclient();
  QPushButton* record = page->button("record");
  // The page's press on the record button as the X server stamps it (on this machine, the
  // monotonic clock's milliseconds), at `serverMs`.
  const auto pressRecordAt = [&](uint64_t serverMs) {
    const PointerTarget t = pointerTarget(record, record->rect().center());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(t.at), QPointF(t.receiver->mapToGlobal(t.at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    press.setTimestamp(serverMs);
    QApplication::sendEvent(t.receiver, &press);
  };
  const auto serverNow = [] {
    return static_cast<uint64_t>(static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count()));
  };
  const auto lastIsLeftPress = [&] {
    return !macro->instrs.empty() && macro->instrs.back() == script::MacroInstr{script::MacroMouseBtnInstr{
                                                                  1, script::MacroKeyState::pressed, 0}};
  };

  {
    SCOPED_TRACE("the capture has the press first");
    ASSERT_TRUE(recordingLive(page, x)) << page->failureText().toStdString();
    // J held down, then the stop's press reaches the capture before the page.
    x.key(kTypedJ.xCode, true);
    ASSERT_TRUE(runUntil([&] { return stateOfKey(*macro, 0, kTypedJ.usage) == script::MacroKeyState::pressed; }, 5s));
    // The press a user's moment after J went down.
    processFor(100ms);
    const uint64_t pressed = serverNow();
    x.button(1, true);
    ASSERT_TRUE(runUntil(lastIsLeftPress, 5s));
    pressRecordAt(pressed);
    EXPECT_FALSE(page->recording()) << "the press stops the recording";
    x.button(1, false);
    releaseAt(record);
    x.key(kTypedJ.xCode, false);
    EXPECT_FALSE(page->recording()) << "its click starts none";
    EXPECT_EQ(buttonSteps(macro->instrs), 0u);
    EXPECT_EQ(stepsIn(macro->instrs, script::MacroKeyState::pressed), 0u);
    ASSERT_FALSE(macro->instrs.empty());
    EXPECT_EQ(macro->instrs.back(), (script::MacroInstr{script::MacroKeyboardInstr{
                                        kTypedJ.usage, script::MacroKeyState::pressedAndReleased, 0}}));

    const size_t from = sim.requestCount(kb);
    click(page->button("save"));
    ASSERT_TRUE(runUntil([&] { return logic.busy() == 0 && frame->model->pendingWrites() == 0 && sim.requestCount(kb) > from; }));
    EXPECT_EQ(writesOf(kb, from), (WriteList{{kScript, 1}, {kSaveAll, 0}}));
    const auto stored = storedMacros(kb);
    ASSERT_TRUE(stored.count(1));
    EXPECT_EQ(stored.at(1).instrs, macro->instrs);
    const std::vector<uint8_t> script = storedScript(kb, 1);
    const std::vector<uint8_t> tail = {0x11, kTypedJ.usage, 0x19, kTypedJ.usage, 0x76, 0x04, 0x01};
    EXPECT_NE(std::search(script.begin(), script.end(), tail.begin(), tail.end()), script.end())
        << "J pressed and released, then the repeat footer";
  }
  {
    SCOPED_TRACE("the page has the press first");
    // The capture runs: the click that starts the recording, which the capture gives before the
    // page has it, is not the macro's.
    x.button(1, true);
    x.button(1, false);
    ASSERT_TRUE(recordingLive(page, x)) << page->failureText().toStdString();
    EXPECT_EQ(buttonSteps(macro->instrs), 0u) << "the start's click is in the macro";
    pressRecordAt(serverNow());
    EXPECT_FALSE(page->recording());
    x.button(1, true);
    x.button(1, false);
    releaseAt(record);
    processFor(200ms);
    EXPECT_FALSE(page->recording());
    EXPECT_EQ(buttonSteps(macro->instrs), 0u);
    EXPECT_EQ(stepsIn(macro->instrs, script::MacroKeyState::pressed), 0u);
  }
  if (!buttonsBefore) click(page->mouseBox(0), QPoint(8, page->mouseBox(0)->height() / 2));
}

// A key record of the keyboard with `mode` and the first value byte `value` on `layer`.
Bytes withKey(size_t kb, uint8_t key, size_t layer, uint8_t mode, uint8_t value) {
  Bytes r = *SimLibrary::get().record(kb, kKeyInfo, key);
  r[16 + layer * 8] = mode;
  r[16 + layer * 8 + 4] = value;
  return r;
}

// The keys change on the keyboard while the page is open: the delete sweeps the keys as the
// keyboard holds them when the macro goes, not as they were when the page opened.
TEST_P(MacroPages, DeleteSweepsTheKeysAsTheKeyboardHoldsThemNow) {
  QUILLON_REQUIRE_DISPLAY();
  auto& sim = SimLibrary::get();
  const size_t kb = keyboardOf(GetParam());
  const uint8_t macroKey = 64 + 1;
  const uint8_t keyZ = 0x1D;
  ASSERT_TRUE(sim.putTextRecord(kb, kScriptName, 1, "Gone"));
  // On the macro when the page opens: 5 (reassigned later), 12 (kept).
  ASSERT_TRUE(sim.putRecord(kb, kKeyInfo, 5, withKey(kb, 5, 0, macroKey, 1)));
  ASSERT_TRUE(sim.putRecord(kb, kKeyInfo, 12, withKey(kb, 12, 0, macroKey, 1)));
  auto frame = std::make_unique<Frame>(GetParam(), screens::PageKind::macro);
  auto* page = dynamic_cast<MacroPage*>(frame->page);
  ASSERT_NE(page, nullptr);
  auto& logic = *page->logic();
  ASSERT_TRUE(runUntil([&] { return logic.loaded() && logic.macros().size() == 2; }, 10s));

  // Since then: 5 is Z, 9 took the macro on the Fn layer.
  const Bytes nowZ = withKey(kb, 5, 0, 0, keyZ);
  ASSERT_TRUE(sim.putRecord(kb, kKeyInfo, 5, nowZ));
  ASSERT_TRUE(sim.putRecord(kb, kKeyInfo, 9, withKey(kb, 9, 1, macroKey, 1)));

  clickAt(page->listPanel(), page->macroRowRect(1).center());
  ASSERT_EQ(logic.selected()->index, 1);
  const size_t from = sim.requestCount(kb);
  const size_t saves = sim.saves(kb);
  clickAt(page->button("delete"));
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) > saves; }));
  ASSERT_TRUE(runUntil([&] { return logic.busy() == 0 && frame->model->pendingWrites() == 0; }));
  EXPECT_EQ(writesOf(kb, from),
            (afterProfileVisits({{kKeyInfo, 9}, {kKeyInfo, 12}, {kScriptName, 1}, {kSaveAll, 0}})));
  EXPECT_EQ(*sim.record(kb, kKeyInfo, 5), nowZ);
  for (const uint8_t key : {uint8_t{9}, uint8_t{12}}) {
    const Bytes r = *sim.record(kb, kKeyInfo, key);
    for (size_t layer = 0; layer < 4; ++layer) EXPECT_NE(r[16 + layer * 8], macroKey) << int(key) << " " << layer;
  }
  EXPECT_EQ(storedMacros(kb).count(1), 0u);
  EXPECT_TRUE(page->failureText().isEmpty()) << page->failureText().toStdString();
}

// Each change whose write the keyboard refuses: no save-all, the failure on the page, the
// page as the keyboard holds it; the next change taken clears the failure.
TEST_P(MacroPages, RefusedWritesAreShownAndNotSaved) {
  QUILLON_REQUIRE_DISPLAY();
  auto& sim = SimLibrary::get();
  const size_t kb = keyboardOf(GetParam());
  // In a record with the room of a keyboard's name slot: a longer name fits.
  ASSERT_TRUE(sim.putTextRecord(kb, kScriptName, 1, "Kept", 64));
  ASSERT_TRUE(sim.putRecord(kb, kKeyInfo, 7, withKey(kb, 7, 0, 64 + 1, 1)));
  const auto keyBefore = sim.record(kb, kKeyInfo, 7);
  auto frame = std::make_unique<Frame>(GetParam(), screens::PageKind::macro);
  auto* page = dynamic_cast<MacroPage*>(frame->page);
  ASSERT_NE(page, nullptr);
  auto& logic = *page->logic();
  ASSERT_TRUE(runUntil([&] { return logic.loaded() && logic.macros().size() == 2; }, 10s));
  clickAt(page->listPanel(), page->macroRowRect(1).center());
  ASSERT_EQ(logic.selected()->index, 1);
  const auto idle = [&] {
    return runUntil([&] { return logic.busy() == 0 && frame->model->pendingWrites() == 0; });
  };
  const auto names = [&] {
    std::vector<std::string> out;
    for (const auto& m : logic.macros()) out.push_back(m->name);
    return out;
  };

  struct Case {
    const char* what;
    int cmd;  // the refused write
    int index;
    std::function<void()> act;
    WriteList writes;  // what reaches the keyboard (no save-all)
    std::vector<std::string> names;
    const char* failure;  // what the failure names
  };
  const std::vector<Case> cases = {
      {"add", kScriptName, -1, [&] { clickAt(page->button("add")); }, {{kScriptName, 2}}, {"Macro 1", "Kept"},
       "script name 2"},
      {"rename", kScriptName, -1,
       [&] {
         clickAt(page->listPanel(), page->renameRect(1).center());
         answerPopup(frame->top.get(), QStringLiteral("Other"));
       },
       {{kScriptName, 1}},
       {"Macro 1", "Kept"},
       "script name 1"},
      {"save", kScript, -1, [&] { clickAt(page->button("save")); }, {{kScript, 1}}, {"Macro 1", "Kept"},
       "macro 1"},
      // The name stays: the macro is back (its key was cleared first, and nothing was saved).
      {"delete", kScriptName, -1, [&] { clickAt(page->button("delete")); },
       afterProfileVisits({{kKeyInfo, 7}, {kScriptName, 1}}), {"Macro 1", "Kept"}, "script name 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sim.setFaults(kb, c.cmd, c.index, 0, 1));
    const size_t from = sim.requestCount(kb);
    const size_t saves = sim.saves(kb);
    c.act();
    ASSERT_TRUE(idle());
    EXPECT_NE(page->failureText().toStdString().find(c.failure), std::string::npos)
        << page->failureText().toStdString();
    EXPECT_EQ(writesOf(kb, from), c.writes);
    EXPECT_EQ(sim.saves(kb), saves);
    EXPECT_EQ(page->failureText().toStdString(), logic.failure());
    EXPECT_EQ(names(), c.names);
    ASSERT_TRUE(sim.clearFaults(kb));
  }
  // The macro whose delete was refused is back; its key was cleared before the name.
  EXPECT_EQ(logic.selected()->index, 1);
  EXPECT_NE(sim.record(kb, kKeyInfo, 7), keyBefore);
  EXPECT_NE(sim.record(kb, kKeyInfo, 7).value_or(Bytes(17, 0))[16], 64 + 1);

  // A change taken and saved clears the failure.
  const size_t saves = sim.saves(kb);
  clickAt(page->button("add"));
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) > saves; }));
  ASSERT_TRUE(idle());
  EXPECT_TRUE(page->failureText().isEmpty()) << page->failureText().toStdString();
}

// An import whose script the keyboard does not take writes no name: the next load shows no
// ghost macro. Refused by the keyboard's answer, and by a keyboard that lists a name slot
// beyond its script areas (whose script can never be read back).
TEST_P(MacroPages, AnImportWhoseScriptIsRefusedLeavesNoName) {
  QUILLON_REQUIRE_DISPLAY();
  auto& sim = SimLibrary::get();
  const size_t kb = keyboardOf(GetParam());
  const auto path =
      std::filesystem::temp_directory_path() / ("quillon-macro-refused-" + std::to_string(getpid()) + ".macro");
  {
    const auto file =
        macros::MacroPageLogic::fileOf("Ghost", script::Macro(0, "Ghost", {}, 1).toScriptBytes(1).bytes);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  auto dialogs = std::make_shared<FakeDialogs>();
  dialogs->path = path.string();
  struct Case {
    const char* what;
    std::function<void()> arrange;  // before the page opens
    std::function<void()> refuse;   // before the import
    int64_t slot;                   // where the import goes
    std::function<void()> tidy;
  };
  const std::vector<Case> cases = {
      {"refused", [] {}, [&] { ASSERT_TRUE(sim.setFaults(kb, kScript, -1, 0, 1)); }, 1, [] {}},
      {"no script area",
       [&] {
         for (uint8_t i = 1; i < 6; ++i) ASSERT_TRUE(sim.putTextRecord(kb, kScriptName, i, "F" + std::to_string(i)));
         // An empty name with room for one (the keyboard names the slot, it has no area).
         ASSERT_TRUE(sim.putTextRecord(kb, kScriptName, 6, "", 64));
       },
       [] {}, 6,
       [&] {
         sim.eraseRecord(kb, kScriptName, 6);
         for (uint8_t i = 1; i < 6; ++i) sim.putTextRecord(kb, kScriptName, i, "", 64);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    const auto nameBefore = sim.record(kb, kScriptName, static_cast<uint8_t>(c.slot));
    {
      auto frame = std::make_unique<Frame>(GetParam(), screens::PageKind::macro);
      auto* page = dynamic_cast<MacroPage*>(frame->page);
      ASSERT_NE(page, nullptr);
      auto& logic = *page->logic();
      ASSERT_TRUE(runUntil([&] { return logic.loaded(); }, 10s));
      ASSERT_TRUE(logic.failure().empty()) << logic.failure();
      const size_t shown = logic.macros().size();
      ASSERT_EQ(logic.slots().smallestFreeSlot(), c.slot);
      page->setDialogs(dialogs);
      c.refuse();
      const size_t from = sim.requestCount(kb);
      const size_t saves = sim.saves(kb);
      clickAt(page->button("import"));
      ASSERT_TRUE(runUntil([&] { return logic.busy() == 0 && frame->model->pendingWrites() == 0; }));
      EXPECT_EQ(writesOf(kb, from), (WriteList{{kScript, static_cast<int>(c.slot)}}));
      EXPECT_EQ(sim.saves(kb), saves);
      EXPECT_FALSE(page->failureText().isEmpty());
      EXPECT_EQ(logic.macros().size(), shown);
      EXPECT_EQ(sim.record(kb, kScriptName, static_cast<uint8_t>(c.slot)), nameBefore);
    }
    ASSERT_TRUE(sim.clearFaults(kb));
    // The next page loads without a failure and without the macro.
    auto m = model::VeyraDevice::create(client::VeyraDevice(idOf(kb)));
    auto next = macros::MacroPageLogic::create(m, macros::PageOptions::tkl(), [](const std::string&) {});
    EXPECT_TRUE(loadedWell(*next)) << next->failure();
    for (const auto& macro : next->macros()) EXPECT_NE(macro->name, "Ghost");
    c.tidy();
  }
  std::filesystem::remove(path);
}

// A stale name on a slot without a script area (the keyboard lists more name slots than
// script areas): the page skips it and loads every other macro.
TEST_P(MacroPages, ANamedSlotWithoutAScriptIsSkippedAndTheOthersLoad) {
  QUILLON_REQUIRE_DISPLAY();
  auto& sim = SimLibrary::get();
  const size_t kb = keyboardOf(GetParam());
  for (uint8_t i = 1; i < 6; ++i) ASSERT_TRUE(sim.putTextRecord(kb, kScriptName, i, "F" + std::to_string(i)));
  ASSERT_TRUE(sim.putTextRecord(kb, kScriptName, 6, "Ghost"));
  {
    auto frame = std::make_unique<Frame>(GetParam(), screens::PageKind::macro);
    auto* page = dynamic_cast<MacroPage*>(frame->page);
    ASSERT_NE(page, nullptr);
    auto& logic = *page->logic();
    ASSERT_TRUE(runUntil([&] { return logic.loaded(); }, 10s));
    EXPECT_TRUE(logic.failure().empty()) << logic.failure();
    std::vector<std::string> names;
    for (const auto& macro : logic.macros()) names.push_back(macro->name);
    EXPECT_NE(std::find(names.begin(), names.end(), "F5"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "Ghost"), names.end());
    EXPECT_NE(logic.slots().smallestFreeSlot(), std::optional<int64_t>(6)) << "its name is taken";
  }
  sim.eraseRecord(kb, kScriptName, 6);
  for (uint8_t i = 1; i < 6; ++i) sim.putTextRecord(kb, kScriptName, i, "", 64);
}

// The macro page of a frame made in one language.
struct PageInLanguage {
  PageInLanguage(ui::FrameKind kind, const l10n::Locale& locale)
      : scope(nullptr, [locale] { return std::vector<l10n::Locale>{locale}; }) {
    ui::setLocalizationScope(&scope);
    frame = std::make_unique<Frame>(kind, screens::PageKind::macro);
    page = dynamic_cast<MacroPage*>(frame->page);
  }
  ~PageInLanguage() {
    frame.reset();
    ui::setLocalizationScope(nullptr);
  }
  // Whether the page has read the keyboard's macros (and laid itself out for them).
  bool loaded() const {
    if (page == nullptr || !runUntil([&] { return page->logic()->loaded(); }, 10s)) return false;
    QApplication::processEvents();
    return true;
  }
  l10n::LocalizationScope scope;
  std::unique_ptr<Frame> frame;
  MacroPage* page = nullptr;
};

// German and Russian captions longer than the English ones ("Verzögerung hinzufügen",
// "Сохранить профиль", "Кнопка «Вперёд»") keep the buttons' 12-pixel type: the buttons grow to
// them, or the captions wrap within buttons of fixed size.
TEST_P(MacroPages, LongCaptionsGetRoomInsteadOfASmallerType) {
  QUILLON_REQUIRE_DISPLAY();
  for (const char16_t* tag : {u"de", u"ru"}) {
    SCOPED_TRACE(QString::fromUtf16(tag).toStdString());
    const PageInLanguage shown(GetParam(), l10n::Locale::fromTag(tag));
    ASSERT_TRUE(shown.loaded());
    MacroPage* page = shown.page;
    // The editor's buttons grow to their captions; those of fixed size (the insert grid's
    // "Кнопка «Вперёд»", the states, the list's) wrap a caption too long for one line.
    for (const char* name : {"addDelay", "deleteAll", "import", "export", "save", "keyStroke", "scrollClick",
                             "leftButton", "scrollUp", "rightButton", "scrollDown", "forwardButton",
                             "backwardButton", "mousePos", "fullPress", "keyRelease", "keyPress", "add", "delete"}) {
      SCOPED_TRACE(name);
      QPushButton* b = page->button(name);
      ASSERT_NE(b, nullptr);
      b->ensurePolished();
      const QString caption = b->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
      EXPECT_EQ(b->font().pixelSize(), 12) << caption.toStdString();
      const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
      const QFontMetricsF fm(b->font());
      const QStringList lines = caption.split(u'\n');
      for (const QString& line : lines) EXPECT_LE(fm.horizontalAdvance(line) + 10 + icon, b->width()) << line.toStdString();
      EXPECT_LE(static_cast<double>(lines.size()) * fm.lineSpacing(), b->height()) << caption.toStdString();
    }

    // The editor's buttons stay inside the editor panel, side by side.
    const QRect add = page->button("addDelay")->geometry(), all = page->button("deleteAll")->geometry();
    EXPECT_LT(add.right(), all.left());
    EXPECT_LE(all.right(), page->button("deleteAll")->parentWidget()->width());

    // The options keep their 13-pixel type ("Фиксированная задержка" beside its field): a
    // caption wraps in its row, the rows below give way, nothing overlaps.
    std::vector<QAbstractButton*> options;
    for (auto* b : page->findChildren<QAbstractButton*>()) {
      if (qobject_cast<QRadioButton*>(b) || qobject_cast<QCheckBox*>(b)) options.push_back(b);
    }
    ASSERT_EQ(options.size(), 8u);
    std::sort(options.begin(), options.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    for (size_t i = 0; i < options.size(); ++i) {
      QAbstractButton* o = options[i];
      const QString caption = o->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
      SCOPED_TRACE(caption.toStdString());
      EXPECT_EQ(o->font().pixelSize(), 13);
      const QFontMetricsF fm(o->font());
      for (const QString& line : caption.split(u'\n')) EXPECT_LE(fm.horizontalAdvance(line) + 24, o->width());
      EXPECT_GE(o->height(), static_cast<int>(caption.split(u'\n').size() - 1) * fm.lineSpacing() + 22 - 1);
      if (i + 1 < options.size()) { EXPECT_LE(o->geometry().bottom(), options[i + 1]->y()); }
      EXPECT_LE(o->geometry().bottom(), o->parentWidget()->height());
      for (auto* field : o->parentWidget()->findChildren<QLineEdit*>()) {
        if (field->isVisible()) { EXPECT_FALSE(o->geometry().intersects(field->geometry())); }
      }
    }
  }
}

// The editor's top row (Record Start, Add Delay, Delete All) stands in line in every language,
// and on the TKL page beside the title, where it stands in English, with the step list starting
// under it where it starts in English: longer captions ("Verzögerung hinzufügen") narrow the gaps
// between the buttons rather than move the row onto a line of its own under the title (as the
// 60% page's narrower editor does with them).
TEST_P(MacroPages, TheEditorsTopRowStandsInLineInEveryLanguage) {
  QUILLON_REQUIRE_DISPLAY();
  struct Row {
    QRect record, addDelay, deleteAll, steps;
  };
  std::optional<Row> english;
  std::vector<l10n::Locale> locales = {l10n::Locale::fromTag(u"en")};
  for (const l10n::Locale& locale : l10n::supportedLocales()) {
    if (locale.tag() != QStringLiteral("en")) locales.push_back(locale);
  }
  for (const l10n::Locale& locale : locales) {
    SCOPED_TRACE(locale.tag().toStdString());
    const PageInLanguage shown(GetParam(), locale);
    ASSERT_TRUE(shown.loaded());
    QPushButton* record = shown.page->button("record");
    QScrollArea* steps = nullptr;
    for (auto* area : record->parentWidget()->findChildren<QScrollArea*>(Qt::FindDirectChildrenOnly)) steps = area;
    ASSERT_NE(steps, nullptr);
    const Row row{record->geometry(), shown.page->button("addDelay")->geometry(),
                  shown.page->button("deleteAll")->geometry(), steps->geometry()};
    // Side by side, bottom-aligned, inside the panel.
    EXPECT_LT(row.record.right(), row.addDelay.left());
    EXPECT_LT(row.addDelay.right(), row.deleteAll.left());
    EXPECT_EQ(row.addDelay.bottom(), row.record.bottom());
    EXPECT_EQ(row.deleteAll.bottom(), row.record.bottom());
    EXPECT_LE(row.deleteAll.right(), record->parentWidget()->width());
    if (GetParam() != ui::FrameKind::tkl) continue;
    if (!english) {
      english = row;
      continue;
    }
    EXPECT_EQ(row.record.top(), english->record.top());
    EXPECT_EQ(row.steps.top(), english->steps.top());
  }
}

// The record button draws itself, its caption among it, although the page watches its presses.
TEST_P(MacroPages, TheRecordButtonShowsItsCaption) {
  auto frame = std::make_unique<Frame>(GetParam(), screens::PageKind::macro);
  auto* page = dynamic_cast<MacroPage*>(frame->page);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(runUntil([&] { return page->logic()->loaded(); }, 10s));
  QApplication::processEvents();
  QPushButton* record = page->button("record");
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(record->isVisible());
  const QImage image = record->grab().toImage();
  const QColor panel = ui::Look::of(page).panel;
  double best = 1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) best = std::max(best, ui::contrastRatio(image.pixelColor(x, y), panel));
  }
  EXPECT_GE(best, 3.0) << "the button is drawn, not covered by the panel's colour";
  EXPECT_EQ(record->text().replace(QStringLiteral("&&"), QStringLiteral("&")), ui::texts()->recordStart());
}

// Recording where no desktop display is set: the page says so in the shown language's words.
TEST_P(MacroPages, RecordingWithoutADisplayIsToldInTheUsersLanguage) {
  QUILLON_REQUIRE_DISPLAY();
  l10n::LocalizationScope scope(nullptr, [] { return std::vector<l10n::Locale>{l10n::Locale::fromTag(u"ru")}; });
  ui::setLocalizationScope(&scope);
  struct Restore {
    std::vector<std::pair<const char*, std::optional<std::string>>> kept;
    ~Restore() {
      for (const auto& [name, value] : kept) {
        if (value) {
          setenv(name, value->c_str(), 1);
        } else {
          unsetenv(name);
        }
      }
      ui::setLocalizationScope(nullptr);
    }
  } restore;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"}) {
    const char* value = std::getenv(name);
    restore.kept.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  auto frame = std::make_unique<Frame>(GetParam(), screens::PageKind::macro);
  auto* page = dynamic_cast<MacroPage*>(frame->page);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(runUntil([&] { return page->logic()->loaded() && page->logic()->selected(); }, 10s));
  setenv("DISPLAY", "", 1);
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("XDG_SESSION_TYPE");
  click(page->button("record"));
  EXPECT_EQ(page->failureText(), ui::texts()->recordNeedsDesktop());
  EXPECT_FALSE(page->failureText().contains(QStringLiteral("DISPLAY")));
}

INSTANTIATE_TEST_SUITE_P(BothFrames, MacroPages, ::testing::Values(ui::FrameKind::tkl, ui::FrameKind::sixty),
                         [](const ::testing::TestParamInfo<ui::FrameKind>& p) {
                           return p.param == ui::FrameKind::tkl ? "tkl" : "sixty";
                         });

}  // namespace
}  // namespace quillon::testing
