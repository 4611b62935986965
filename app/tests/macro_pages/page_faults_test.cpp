// The macro page of each frame over a keyboard with more script slots than its list shows
// (QUILLON_SIM_SCRIPT_SLOTS=32), driven through the window: every macro reachable in the list,
// names longer than a slot's name record (or a record with no room at all), names with control
// characters (shown with placeholders, kept to the byte), macro files that
// are not whole macros, every exported file imported back, the rename popup's Enter, a double
// click on a keyboard step (and the key its capturer starts from) and on Delete, delay steps
// saved and read back, a delete that cannot read every key record, a delete of a macro with
// unsaved steps, the step list's width when the page opens, the 60% page in its frame's width,
// and the TKL editor's parts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "device/device.h"
#include "logic/l10n/crowdin_localizations.h"
#include "logic/script/macro_file.h"
#include "logic/script/macro_recorder.h"
#include "screens/frames/frame_parts.h"
#include "screens/keyboard/keyboard_view.h"
#include "screens/keymap/keymap_page.h"
#include "screens/macro/macro_page_view.h"
#include "screens/page.h"
#include "macro_pages/fake_dialogs.h"
#include "sim_support/sim_fixture.h"
#include "ui/controls/key_palette.h"
#include "ui/overlay/confirm_prompt.h"
#include "ui/overlay/overlay_host.h"
#include "ui/texts.h"
#include "ui/theme/frame_theme.h"
#include "ui/theme/look.h"
#include "ui/theme/look_style.h"
#include "widget_support/pixel_contrast.h"
#include "widget_support/pointer_input.h"
#include "widget_support/stored_macros.h"

namespace quillon::testing {
namespace {
namespace faults {

using namespace std::chrono_literals;
using model::command::kKeyInfo;
using model::command::kSaveAll;
using model::command::kScript;
using model::command::kScriptName;
using model::command::kSystemInfo;
using screens::macro::MacroPage;
using ui::test_support::textContrast;

// A name slot's record as the simulated keyboards keep it: 32 UTF-16 characters with the
// terminator.
constexpr size_t kNameRoom = 64;

size_t keyboardOf(ui::FrameKind kind) { return kind == ui::FrameKind::tkl ? kTklKeyboard : kSixtyKeyboard; }

// The page of a frame in a window of its own, sized as given.
struct Shown {
  Shown(ui::FrameKind frame, QSize size) {
    model::AppContext::instance().reset();
    model = model::VeyraDevice::create(client::VeyraDevice(idOf(keyboardOf(frame))));
    top = std::make_unique<QWidget>();
    top->resize(size);
    new ui::FrameTheme(top.get(), frame);
    screens::PageEnv env;
    env.options = screens::frameOptions(frame);
    env.model = model;
    page = dynamic_cast<MacroPage*>(screens::makePage(screens::PageKind::macro, env, top.get()));
    page->setGeometry(QRect(QPoint(0, 0), size));
    top->show();
  }
  bool loaded() { return runUntil([&] { return page->logic()->loaded(); }, 10s); }
  bool idle() {
    return runUntil([&] { return page->logic()->busy() == 0 && model->pendingWrites() == 0; });
  }
  std::shared_ptr<model::VeyraDevice> model;
  std::unique_ptr<QWidget> top;
  MacroPage* page = nullptr;
};

// The macros a page opened now reads, by slot.
std::map<int64_t, script::Macro> storedMacros(size_t kb) {
  auto m = model::VeyraDevice::create(client::VeyraDevice(idOf(kb)));
  auto page = macros::MacroPageLogic::create(m, macros::PageOptions::tkl(), [](const std::string&) {});
  awaitValue(page->load());
  std::map<int64_t, script::Macro> out;
  for (const auto& macro : page->macros()) out[macro->index] = *macro;
  return out;
}

// The names a page opened now reads, by slot.
std::map<int64_t, std::string> storedNames(size_t kb) {
  std::map<int64_t, std::string> out;
  for (const auto& [slot, macro] : storedMacros(kb)) out[slot] = macro.name;
  return out;
}

// Turns the wheel over the macro list until row `i` is in view, then clicks it.
void clickRow(MacroPage* page, size_t i) {
  QScrollArea* box = page->listScroll();
  QWidget* rows = page->listPanel();
  const QRect view = box->viewport()->rect();
  const QRect r = page->macroRowRect(i);
  for (int turns = 0; turns < 100; ++turns) {
    const QRect inView = QRect(rows->mapTo(box->viewport(), r.topLeft()), r.size());
    if (view.contains(inView)) break;
    const int towards = inView.top() < view.top() ? 120 : -120;
    const QPoint at = view.center();
    QWheelEvent wheel(QPointF(at), QPointF(box->viewport()->mapToGlobal(at)), QPoint(), QPoint(0, towards),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box->viewport(), &wheel);
    QApplication::processEvents();
  }
  ASSERT_TRUE(view.contains(QRect(rows->mapTo(box->viewport(), r.topLeft()), r.size()))) << "row " << i;
  clickAt(rows, QPoint(r.left() + 30, r.center().y()));
}

// A double click as the platform gives it: press, release, the second press as a double
// click, its release (QTest's double click is the second press alone).
void doubleClickAt(QWidget* w) {
  const PointerTarget t = pointerTarget(w, w->rect().center());
  QTest::mousePress(t.receiver, Qt::LeftButton, {}, t.at);
  QTest::mouseRelease(t.receiver, Qt::LeftButton, {}, t.at);
  QTest::mouseDClick(t.receiver, Qt::LeftButton, {}, t.at);
  QTest::mouseRelease(t.receiver, Qt::LeftButton, {}, t.at);
}

// A key record of the keyboard with the macro of `slot` on `layer`.
Bytes withMacro(size_t kb, uint8_t key, size_t layer, int64_t slot) {
  Bytes r = *SimLibrary::get().record(kb, kKeyInfo, key);
  r[16 + layer * 8] = static_cast<uint8_t>(64 + slot);
  r[16 + layer * 8 + 4] = 1;
  return r;
}

bool contains(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& part) {
  return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

// The writes since `from`, a script's pages counted as one.
WriteList scriptWritesSince(size_t kb, size_t from) {
  WriteList out;
  for (const auto& w : writesSince(kb, from)) {
    if (out.empty() || out.back() != w || w.first != kScript) out.push_back(w);
  }
  return out;
}

// Types into a number field as a user does: everything selected, then the text.
void typeInto(QLineEdit* field, const QString& text) {
  field->setFocus();
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, text);
}

void answerPopup(QWidget* top, const QString& text, bool byEnter) {
  auto* field = top->findChild<QLineEdit*>(QStringLiteral("popupField"));
  ASSERT_NE(field, nullptr);
  field->clear();
  QTest::keyClicks(field, text);
  if (byEnter) {
    QTest::keyClick(field, Qt::Key_Return);
  } else {
    clickAt(top->findChild<QPushButton*>(QStringLiteral("popupOk")));
  }
}

// The entry of the page's window overlay named so, shown and placed; null when there is none.
ui::OverlayEntry* openEntry(QWidget* w, const char* name) {
  for (auto* e : ui::OverlayHost::of(w)->entries()) {
    if (e->objectName() == QLatin1String(name) && e->isPlaced() && e->isVisible()) return e;
  }
  return nullptr;
}

std::filesystem::path tempFile(const std::string& what) {
  return std::filesystem::temp_directory_path() /
         ("quillon-macro-faults-" + what + "-" + std::to_string(getpid()) + ".macro");
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class MacroPageFaults : public ::testing::TestWithParam<ui::FrameKind> {
 protected:
  size_t kb() const { return keyboardOf(GetParam()); }
  void TearDown() override {
    // Every slot but the first is free again, with the room of a fresh one; the first keeps
    // its name and its script; the keys are put back.
    auto& sim = SimLibrary::get();
    sim.clearFaults(kb());
    for (uint8_t i = 1; i < 32; ++i) sim.putTextRecord(kb(), kScriptName, i, "", kNameRoom);
    sim.putTextRecord(kb(), kScriptName, 0, _firstName, kNameRoom);
    if (_firstScript) sim.putArea(kb(), kScript, 0, *_firstScript);
    for (const auto& [i, bytes] : _keys) sim.putRecord(kb(), kKeyInfo, i, bytes);
  }
  void SetUp() override {
    auto m = storedNames(kb());
    _firstName = m.count(0) ? m[0] : std::string("Macro 0");
    auto first = awaitValue(client::VeyraDevice(idOf(kb())).getScript(0));
    if (first && first->second) _firstScript = first->second->intoVec();
    for (uint8_t i = 0; i < 120; ++i) {
      if (auto r = SimLibrary::get().record(kb(), kKeyInfo, i)) _keys.emplace_back(i, *r);
    }
  }
  // Names slots 1 to count - 1 (slot 0 keeps its own macro).
  void nameSlots(int count) {
    for (int i = 1; i < count; ++i) {
      ASSERT_TRUE(SimLibrary::get().putTextRecord(kb(), kScriptName, static_cast<uint8_t>(i),
                                                  "S" + std::to_string(i), kNameRoom));
    }
  }
  std::string _firstName;
  std::optional<Bytes> _firstScript;
  std::vector<std::pair<uint8_t, Bytes>> _keys;
};

// More macros than the list box shows: the wheel scrolls the box, each row is clicked where it
// is drawn and selects its macro; the list panel beyond the box takes no click.
TEST_P(MacroPageFaults, EveryMacroOfThirtyTwoSlotsIsReachable) {
  QUILLON_REQUIRE_DISPLAY();
  nameSlots(32);
  Shown shown(GetParam(), QSize(1920, 1010));
  ASSERT_TRUE(shown.loaded());
  auto& logic = *shown.page->logic();
  ASSERT_EQ(logic.macros().size(), 32u);
  QScrollArea* box = shown.page->listScroll();
  QWidget* rows = shown.page->listPanel();
  const QRect view = box->viewport()->rect();
  ASSERT_LT(view.height(), shown.page->macroRowRect(31).bottom()) << "the box shows them all";
  for (size_t i = 0; i < 32; ++i) {
    SCOPED_TRACE(i);
    const QRect r = shown.page->macroRowRect(i);
    // Turn the wheel over the box until the row is in view.
    for (int turns = 0; turns < 100; ++turns) {
      const QRect inView = QRect(rows->mapTo(box->viewport(), r.topLeft()), r.size());
      if (view.contains(inView)) break;
      const int towards = inView.top() < view.top() ? 120 : -120;
      const QPoint at = view.center();
      QWheelEvent wheel(QPointF(at), QPointF(box->viewport()->mapToGlobal(at)), QPoint(), QPoint(0, towards),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(box->viewport(), &wheel);
      QApplication::processEvents();
    }
    ASSERT_TRUE(view.contains(QRect(rows->mapTo(box->viewport(), r.topLeft()), r.size())));
    clickAt(rows, QPoint(r.left() + 30, r.center().y()));
    ASSERT_EQ(logic.selected(), logic.macros()[i]);
  }
  // The panel under the box (where rows were once painted on) selects nothing.
  const macros::MacroRef before = logic.selected();
  QWidget* panel = box->parentWidget();
  clickAt(panel, QPoint(box->geometry().center().x(), box->geometry().bottom() + 20));
  EXPECT_EQ(logic.selected(), before);
}

// A name longer than the slot's name record: the rename is refused before any write and the
// old name stays on the page and the keyboard; an import keeps what the record holds.
TEST_P(MacroPageFaults, ANameLongerThanTheRecordIsRefusedOrCutBeforeAnyWrite) {
  QUILLON_REQUIRE_DISPLAY();
  auto& sim = SimLibrary::get();
  ASSERT_TRUE(sim.putTextRecord(kb(), kScriptName, 1, "Short", kNameRoom));
  Shown shown(GetParam(), QSize(1920, 1010));
  ASSERT_TRUE(shown.loaded());
  auto& logic = *shown.page->logic();
  ASSERT_EQ(logic.macros().size(), 2u);
  size_t from = sim.requestCount(kb());
  clickAt(shown.page->listPanel(), shown.page->renameRect(1).center());
  answerPopup(shown.top.get(), QString(300, QLatin1Char('x')), false);
  ASSERT_TRUE(shown.idle());
  EXPECT_TRUE(writesSince(kb(), from).empty());
  EXPECT_EQ(logic.macros()[1]->name, "Short");
  EXPECT_EQ(shown.page->failureText(), ui::texts()->macroNameTooLong());
  EXPECT_EQ(storedNames(kb())[1], "Short");

  // The import of a file with a full 128-character name: the name the keyboard holds is the
  // one the page shows, a leading part of the file's, and the slot is a macro at the next load.
  const auto path = tempFile("long-name");
  const std::string longName(128, 'N');
  writeFile(path, script::writeMacroFile(longName, script::Macro(0, "", {}, 1).toScriptBytes(1).bytes));
  auto dialogs = std::make_shared<FakeDialogs>();
  dialogs->path = path.string();
  shown.page->setDialogs(dialogs);
  from = sim.requestCount(kb());
  clickAt(shown.page->button("import"));
  ASSERT_TRUE(runUntil([&] { return logic.macros().size() == 3; }));
  ASSERT_TRUE(shown.idle());
  ASSERT_EQ(logic.macros().size(), 3u) << shown.page->failureText().toStdString();
  const std::string kept = logic.macros()[2]->name;
  EXPECT_FALSE(kept.empty());
  EXPECT_LT(kept.size(), longName.size());
  EXPECT_EQ(longName.substr(0, kept.size()), kept);
  EXPECT_EQ(storedNames(kb())[2], kept);
  EXPECT_EQ(shown.page->failureText(), ui::texts()->macroNameShortened());
  std::filesystem::remove(path);
}

// A file whose script is cut short or is not a macro's: refused with the page's text, nothing
// written, no macro added.
TEST_P(MacroPageFaults, AFileThatIsNotAWholeMacroIsRefused) {
  QUILLON_REQUIRE_DISPLAY();
  auto& sim = SimLibrary::get();
  const std::vector<uint8_t> whole =
      script::Macro(0, "Cut", {script::MacroKeyboardInstr{4, script::MacroKeyState::pressedAndReleased, 50}}, 1)
          .toScriptBytes(1)
          .bytes;
  // Cut within the release: the press stays, its release is lost.
  std::vector<uint8_t> cut(whole.begin(), whole.begin() + 3 + 4 + 1);
  std::vector<uint8_t> noise(600);
  uint32_t seed = 7;
  for (auto& b : noise) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  const std::vector<Case> cases = {
      {"cut mid-instruction", script::writeMacroFile("Cut", cut)},
      {"600 bytes of noise", noise},
  };
  Shown shown(GetParam(), QSize(1920, 1010));
  ASSERT_TRUE(shown.loaded());
  auto& logic = *shown.page->logic();
  auto dialogs = std::make_shared<FakeDialogs>();
  shown.page->setDialogs(dialogs);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = tempFile("broken");
    writeFile(path, c.file);
    dialogs->path = path.string();
    const size_t shownBefore = logic.macros().size();
    const size_t from = sim.requestCount(kb());
    clickAt(shown.page->button("import"));
    ASSERT_TRUE(shown.idle());
    EXPECT_EQ(shown.page->failureText(), ui::texts()->macroFileBroken());
    EXPECT_TRUE(writesSince(kb(), from).empty());
    EXPECT_EQ(logic.macros().size(), shownBefore);
    std::filesystem::remove(path);
  }
}

// Enter in the rename popup is its OK: the name is written.
TEST_P(MacroPageFaults, EnterConfirmsTheRenamePopup) {
  QUILLON_REQUIRE_DISPLAY();
  auto& sim = SimLibrary::get();
  Shown shown(GetParam(), QSize(1920, 1010));
  ASSERT_TRUE(shown.loaded());
  auto& logic = *shown.page->logic();
  ASSERT_FALSE(logic.macros().empty());
  const size_t from = sim.requestCount(kb());
  clickAt(shown.page->listPanel(), shown.page->renameRect(0).center());
  answerPopup(shown.top.get(), QStringLiteral("Entered"), true);
  ASSERT_TRUE(runUntil([&] { return logic.macros()[0]->name == "Entered"; }));
  ASSERT_TRUE(shown.idle());
  EXPECT_EQ(writesSince(kb(), from).front(), (std::pair<int, int>{kScriptName, 0}));
  EXPECT_EQ(storedNames(kb())[0], "Entered");
  EXPECT_EQ(openEntry(shown.top.get(), "popupTextField"), nullptr);
}

// A double click on a keyboard step opens the key capturer, which is still open after the
// click's release and takes the key pressed next.
TEST_P(MacroPageFaults, ADoubleClickOnAKeyboardStepEditsIt) {
  QUILLON_REQUIRE_DISPLAY();
  Shown shown(GetParam(), QSize(1920, 1010));
  ASSERT_TRUE(shown.loaded());
  auto& logic = *shown.page->logic();
  ASSERT_TRUE(logic.selected());
  auto& editor = shown.page->editor();
  editor.clearSteps();
  editor.insert(script::MacroDelayInstr{20});
  editor.insert(script::MacroKeyboardInstr{4, script::MacroKeyState::pressedAndReleased, 10});
  clickAt(shown.page->button("addDelay"));  // the page shows the steps
  ASSERT_EQ(logic.selected()->instrs.size(), 3u);
  const QPoint at = shown.page->steps()->rowRect(1).center() + QPoint(40, 0);
  const PointerTarget t = pointerTarget(shown.page->steps(), at);
  // As the platform gives it: the second press comes as a double click, then its release.
  QTest::mouseDClick(t.receiver, Qt::LeftButton, {}, t.at);
  QTest::mouseRelease(t.receiver, Qt::LeftButton, {}, t.at);
  ASSERT_TRUE(runUntil([&] { return openEntry(shown.top.get(), "keyCapturer") != nullptr; }, 2s));
  processFor(50ms);
  ui::OverlayEntry* capturer = openEntry(shown.top.get(), "keyCapturer");
  ASSERT_NE(capturer, nullptr) << "closed by the double click's release";
  QKeyEvent b(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, 48 + 8, 0, 0);
  QApplication::sendEvent(shown.top.get(), &b);
  clickAt(capturer->findChild<QPushButton*>(QStringLiteral("capturerOk")));
  ASSERT_TRUE(runUntil([&] { return openEntry(shown.top.get(), "keyCapturer") == nullptr; }));
  const auto* key = std::get_if<script::MacroKeyboardInstr>(&logic.selected()->instrs[1]);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->keyCode, 5);
  // A double click on a delay step opens nothing.
  const PointerTarget d = pointerTarget(shown.page->steps(), shown.page->steps()->rowRect(0).center());
  QTest::mouseDClick(d.receiver, Qt::LeftButton, {}, d.at);
  QTest::mouseRelease(d.receiver, Qt::LeftButton, {}, d.at);
  processFor(50ms);
  EXPECT_EQ(openEntry(shown.top.get(), "keyCapturer"), nullptr);
}

// The key capturer of a double-clicked keyboard step starts from the step's own key: OK with no
// key pressed keeps it, on the page and in the script saved.
TEST_P(MacroPageFaults, TheKeyCapturerOfAStepStartsFromItsKey) {
  QUILLON_REQUIRE_DISPLAY();
  auto& sim = SimLibrary::get();
  Shown shown(GetParam(), QSize(1920, 1010));
  ASSERT_TRUE(shown.loaded());
  auto& logic = *shown.page->logic();
  ASSERT_TRUE(logic.selected());
  ASSERT_EQ(logic.selected()->index, 0);
  const auto pressKey = [&](quint32 linuxCode) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, linuxCode + 8, 0, 0);
    QApplication::sendEvent(shown.top.get(), &key);
  };
  const auto answer = [&](const char* button) {
    ui::OverlayEntry* capturer = openEntry(shown.top.get(), "keyCapturer");
    ASSERT_NE(capturer, nullptr);
    clickAt(capturer->findChild<QPushButton*>(QLatin1String(button)));
    ASSERT_TRUE(runUntil([&] { return openEntry(shown.top.get(), "keyCapturer") == nullptr; }));
  };
  clickAt(shown.page->button("deleteAll"));
  clickAt(shown.page->button("keyStroke"));
  ASSERT_TRUE(runUntil([&] { return openEntry(shown.top.get(), "keyCapturer") != nullptr; }));
  pressKey(46);  // C
  answer("capturerOk");
  const std::vector<script::MacroInstr> keyC = {
      script::MacroKeyboardInstr{6, script::MacroKeyState::pressedAndReleased, macros::kInsertedStepDelay}};
  ASSERT_EQ(logic.selected()->instrs, keyC);

  const auto editRow = [&] {
    const PointerTarget t = pointerTarget(shown.page->steps(), shown.page->steps()->rowRect(0).center());
    QTest::mouseDClick(t.receiver, Qt::LeftButton, {}, t.at);
    QTest::mouseRelease(t.receiver, Qt::LeftButton, {}, t.at);
    ASSERT_TRUE(runUntil([&] { return openEntry(shown.top.get(), "keyCapturer") != nullptr; }, 2s));
  };
  editRow();
  answer("capturerOk");
  EXPECT_EQ(logic.selected()->instrs, keyC) << "OK without a key keeps the step's key";
  editRow();
  answer("capturerCancel");
  EXPECT_EQ(logic.selected()->instrs, keyC);

  const size_t from = sim.requestCount(kb());
  clickAt(shown.page->button("save"));
  ASSERT_TRUE(runUntil([&] { return sim.requestCount(kb()) > from; }));
  ASSERT_TRUE(shown.idle());
  EXPECT_EQ(scriptWritesSince(kb(), from), (WriteList{{kScript, 0}, {model::command::kSaveAll, 0}}));
  EXPECT_TRUE(contains(storedScript(kb(), 0), {0x11, 0x06, 0x06, 0x0A, 0x19, 0x06}));
  EXPECT_EQ(storedSteps(kb(), 0), keyC);
}

// Delay steps made in the editor, after a wheel step with its own wait and after a pressed key
// without one, are saved and come back as rows of their own when the page opens again.
TEST_P(MacroPageFaults, DelayStepsComeBackAsTheyWereSaved) {
  QUILLON_REQUIRE_DISPLAY();
  auto& sim = SimLibrary::get();
  std::vector<script::MacroInstr> made;
  {
    Shown shown(GetParam(), QSize(1920, 1010));
    ASSERT_TRUE(shown.loaded());
    auto& logic = *shown.page->logic();
    ASSERT_TRUE(logic.selected());
    ASSERT_EQ(logic.selected()->index, 0);
    clickAt(shown.page->button("deleteAll"));
    clickAt(shown.page->button("scrollUp"));
    clickAt(shown.page->button("addDelay"));
    clickAt(shown.page->button("keyStroke"));
    ASSERT_TRUE(runUntil([&] { return openEntry(shown.top.get(), "keyCapturer") != nullptr; }));
    QKeyEvent c(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, 46 + 8, 0, 0);
    QApplication::sendEvent(shown.top.get(), &c);
    clickAt(openEntry(shown.top.get(), "keyCapturer")->findChild<QPushButton*>(QStringLiteral("capturerOk")));
    ASSERT_TRUE(runUntil([&] { return openEntry(shown.top.get(), "keyCapturer") == nullptr; }));
    clickAt(shown.page->button("keyPress"));
    typeInto(shown.page->durationField(), QStringLiteral("0"));
    clickAt(shown.page->button("addDelay"));
    made = logic.selected()->instrs;
    const std::vector<script::MacroInstr> expected = {
        script::MacroMouseWheelInstr{0, 1, 10}, script::MacroDelayInstr{100},
        script::MacroKeyboardInstr{6, script::MacroKeyState::pressed, 0}, script::MacroDelayInstr{100}};
    ASSERT_EQ(made, expected);

    const size_t from = sim.requestCount(kb());
    clickAt(shown.page->button("save"));
    ASSERT_TRUE(runUntil([&] { return sim.requestCount(kb()) > from; }));
    ASSERT_TRUE(shown.idle());
    EXPECT_EQ(scriptWritesSince(kb(), from), (WriteList{{kScript, 0}, {model::command::kSaveAll, 0}}));
  }
  // The wheel's wait, then the delay step; the key, a wait of 0 that ends its wait, the delay.
  const std::vector<uint8_t> stored = storedScript(kb(), 0);
  EXPECT_TRUE(contains(stored, {0x21, 0x02, 0x01, 0x06, 0x0A, 0x06, 0x64, 0x11, 0x06, 0x06, 0x00, 0x06, 0x64}));
  Shown again(GetParam(), QSize(1920, 1010));
  ASSERT_TRUE(again.loaded());
  ASSERT_TRUE(again.page->logic()->selected());
  ASSERT_EQ(again.page->logic()->selected()->index, 0);
  EXPECT_EQ(again.page->logic()->selected()->instrs, made);
}

// The step list takes its box's width when the page opens, before any click.
TEST_P(MacroPageFaults, TheStepListIsAsWideAsItsBoxWhenThePageOpens) {
  QUILLON_REQUIRE_DISPLAY();
  Shown shown(GetParam(), QSize(1920, 1010));
  ASSERT_TRUE(shown.loaded());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.top.get()));
  QApplication::processEvents();
  QWidget* steps = shown.page->steps();
  QWidget* viewport = steps->parentWidget();
  EXPECT_GT(viewport->width(), 400);
  EXPECT_EQ(steps->width(), viewport->width());
}

// Fourteen macros, the last one selected, and a double click on Delete: one press deletes one
// macro (the button takes no press while its delete is under way); its neighbour, selected at
// once, stays on the page and the keyboard.
TEST_P(MacroPageFaults, ADoubleClickOnDeleteDeletesOneMacro) {
  QUILLON_REQUIRE_DISPLAY();
  auto& sim = SimLibrary::get();
  nameSlots(14);
  Shown shown(GetParam(), QSize(1920, 1010));
  ASSERT_TRUE(shown.loaded());
  auto& logic = *shown.page->logic();
  ASSERT_EQ(logic.macros().size(), 14u);
  clickRow(shown.page, 13);
  ASSERT_EQ(logic.selected()->index, 13);
  const size_t from = sim.requestCount(kb());
  const size_t saves = sim.saves(kb());
  doubleClickAt(shown.page->button("delete"));
  ASSERT_TRUE(shown.idle());
  EXPECT_EQ(writesSince(kb(), from), (afterProfileVisits({{kScriptName, 13}, {kSaveAll, 0}})));
  EXPECT_EQ(sim.saves(kb()), saves + 1);
  ASSERT_EQ(logic.macros().size(), 13u);
  EXPECT_EQ(logic.selected()->index, 12);
  EXPECT_TRUE(shown.page->button("delete")->isEnabled()) << "the next delete is taken again";
  const auto names = storedNames(kb());
  EXPECT_EQ(names.count(13), 0u);
  EXPECT_EQ(names.count(12), 1u);
  EXPECT_TRUE(shown.page->failureText().isEmpty()) << shown.page->failureText().toStdString();
}

// The delete's key sweep cannot read every key record (the replies of key 12 refused, or of
// every key): nothing is written but the visit of the first other profile and the way back,
// nothing saved, the macro stays where it was with its keys, and the page says why. Once the
// keys can be read, the same delete clears both keys.
TEST_P(MacroPageFaults, ADeleteThatCannotReadEveryKeyRecordWritesNothing) {
  QUILLON_REQUIRE_DISPLAY();
  auto& sim = SimLibrary::get();
  ASSERT_TRUE(sim.putTextRecord(kb(), kScriptName, 1, "Gone", kNameRoom));
  ASSERT_TRUE(sim.putRecord(kb(), kKeyInfo, 12, withMacro(kb(), 12, 0, 1)));
  ASSERT_TRUE(sim.putRecord(kb(), kKeyInfo, 20, withMacro(kb(), 20, 1, 1)));
  const auto key12 = sim.record(kb(), kKeyInfo, 12);
  const auto key20 = sim.record(kb(), kKeyInfo, 20);
  Shown shown(GetParam(), QSize(1920, 1010));
  ASSERT_TRUE(shown.loaded());
  auto& logic = *shown.page->logic();
  ASSERT_EQ(logic.macros().size(), 2u);
  clickRow(shown.page, 1);
  ASSERT_EQ(logic.selected()->index, 1);
  struct Case {
    const char* what;
    int key;  // whose replies are refused (every key's: -1)
  };
  for (const Case& c : {Case{"key 12 refused", 12}, Case{"every key refused", -1}}) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sim.setFaults(kb(), kKeyInfo, c.key, 0, 5));
    const size_t from = sim.requestCount(kb());
    const size_t saves = sim.saves(kb());
    clickAt(shown.page->button("delete"));
    ASSERT_TRUE(shown.idle());
    // The switch to the first profile visited, whose keys cannot be read, and back.
    EXPECT_EQ(writesSince(kb(), from), (WriteList{{kSystemInfo, 0}, {kSystemInfo, 0}}));
    EXPECT_EQ(sim.saves(kb()), saves);
    EXPECT_NE(shown.page->failureText().toStdString().find("key infos"), std::string::npos)
        << shown.page->failureText().toStdString();
    ASSERT_EQ(logic.macros().size(), 2u);
    EXPECT_EQ(logic.selected()->index, 1);
    EXPECT_FALSE(logic.slots().freeSlots().count(1)) << "the slot is still the macro's";
    EXPECT_EQ(sim.record(kb(), kKeyInfo, 12), key12);
    EXPECT_EQ(sim.record(kb(), kKeyInfo, 20), key20);
    ASSERT_TRUE(sim.clearFaults(kb()));
    EXPECT_EQ(storedNames(kb())[1], "Gone");
  }
  const size_t from = sim.requestCount(kb());
  clickAt(shown.page->button("delete"));
  ASSERT_TRUE(shown.idle());
  EXPECT_EQ(writesSince(kb(), from),
            (afterProfileVisits({{kKeyInfo, 12}, {kKeyInfo, 20}, {kScriptName, 1}, {kSaveAll, 0}})));
  EXPECT_TRUE(shown.page->failureText().isEmpty()) << shown.page->failureText().toStdString();
  for (const uint8_t key : {uint8_t{12}, uint8_t{20}}) {
    const Bytes r = *sim.record(kb(), kKeyInfo, key);
    for (size_t layer = 0; layer < 4; ++layer) EXPECT_NE(r[16 + layer * 8], 64 + 1) << int(key) << " " << layer;
  }
  EXPECT_EQ(storedNames(kb()).count(1), 0u);
}

// A delete that would lose steps not saved (a step added to S12) asks first: cancelled, the
// macro and its steps stay and nothing is written; confirmed, it goes. Deleting S13 beside it,
// which holds nothing unsaved, asks nothing.
TEST_P(MacroPageFaults, DeletingAMacroWithUnsavedStepsAsksFirst) {
  QUILLON_REQUIRE_DISPLAY();
  auto& sim = SimLibrary::get();
  nameSlots(14);
  Shown shown(GetParam(), QSize(1920, 1010));
  ASSERT_TRUE(shown.loaded());
  auto& logic = *shown.page->logic();
  ASSERT_EQ(logic.macros().size(), 14u);
  clickRow(shown.page, 12);
  const macros::MacroRef edited = logic.selected();
  ASSERT_EQ(edited->index, 12);
  clickAt(shown.page->button("addDelay"));
  ASSERT_EQ(edited->instrs.size(), 1u);

  clickRow(shown.page, 13);
  ASSERT_EQ(logic.selected()->index, 13);
  size_t from = sim.requestCount(kb());
  clickAt(shown.page->button("delete"));
  ASSERT_TRUE(shown.idle());
  EXPECT_EQ(openEntry(shown.top.get(), "confirmPrompt"), nullptr);
  EXPECT_EQ(writesSince(kb(), from), (afterProfileVisits({{kScriptName, 13}, {kSaveAll, 0}})));
  ASSERT_EQ(logic.selected(), edited) << "its neighbour is selected";

  // Delete again: the prompt, and nothing written while it is open.
  from = sim.requestCount(kb());
  clickAt(shown.page->button("delete"));
  ASSERT_TRUE(runUntil([&] { return openEntry(shown.top.get(), "confirmPrompt") != nullptr; }, 2s));
  ui::OverlayEntry* prompt = openEntry(shown.top.get(), "confirmPrompt");
  processFor(50ms);
  EXPECT_TRUE(writesSince(kb(), from).empty());
  clickAt(prompt->findChild<QWidget*>(QStringLiteral("promptCancel")));
  ASSERT_TRUE(runUntil([&] { return openEntry(shown.top.get(), "confirmPrompt") == nullptr; }));
  ASSERT_TRUE(shown.idle());
  EXPECT_TRUE(writesSince(kb(), from).empty());
  ASSERT_EQ(logic.macros().size(), 13u);
  EXPECT_EQ(logic.selected(), edited);
  EXPECT_EQ(edited->instrs.size(), 1u);
  EXPECT_EQ(storedNames(kb()).count(12), 1u);

  from = sim.requestCount(kb());
  clickAt(shown.page->button("delete"));
  ASSERT_TRUE(runUntil([&] { return openEntry(shown.top.get(), "confirmPrompt") != nullptr; }, 2s));
  prompt = openEntry(shown.top.get(), "confirmPrompt");
  clickAt(prompt->findChild<QWidget*>(QStringLiteral("promptOk")));
  ASSERT_TRUE(runUntil([&] { return logic.macros().size() == 12; }));
  ASSERT_TRUE(shown.idle());
  EXPECT_EQ(writesSince(kb(), from), (afterProfileVisits({{kScriptName, 12}, {kSaveAll, 0}})));
  EXPECT_EQ(storedNames(kb()).count(12), 0u);
}

// A slot whose name record has no room for a single character: an import into it is refused
// before anything is written, with the page's text; the slot stays free (an empty name would
// have made the imported macro vanish at the next load).
TEST_P(MacroPageFaults, AnImportWhoseNameHasNoRoomIsRefused) {
  QUILLON_REQUIRE_DISPLAY();
  auto& sim = SimLibrary::get();
  // The terminator alone: the empty name, and no room for another.
  ASSERT_TRUE(sim.putTextRecord(kb(), kScriptName, 1, "", 2));
  const auto path = tempFile("no-room");
  writeFile(path, script::writeMacroFile(
                      "Named", script::Macro(0, "", {script::MacroKeyboardInstr{4, script::MacroKeyState::pressedAndReleased, 20}}, 1)
                                   .toScriptBytes(1)
                                   .bytes));
  Shown shown(GetParam(), QSize(1920, 1010));
  ASSERT_TRUE(shown.loaded());
  auto& logic = *shown.page->logic();
  ASSERT_EQ(logic.slots().smallestFreeSlot(), std::optional<int64_t>(1));
  auto dialogs = std::make_shared<FakeDialogs>();
  dialogs->path = path.string();
  shown.page->setDialogs(dialogs);
  const size_t shownBefore = logic.macros().size();
  const size_t from = sim.requestCount(kb());
  const size_t saves = sim.saves(kb());
  clickAt(shown.page->button("import"));
  ASSERT_TRUE(shown.idle());
  EXPECT_TRUE(writesSince(kb(), from).empty());
  EXPECT_EQ(sim.saves(kb()), saves);
  EXPECT_EQ(logic.macros().size(), shownBefore);
  EXPECT_EQ(shown.page->failureText(), ui::texts()->macroNameNoRoom());
  EXPECT_EQ(logic.slots().smallestFreeSlot(), std::optional<int64_t>(1));
  EXPECT_EQ(storedNames(kb()).count(1), 0u);
  std::filesystem::remove(path);
}

// Every file the page exports imports back to the same steps: a macro as the keyboard holds it
// before anything is saved into its slot, one recorded from real input (XTest on the private X
// server) and not saved (its file holds what the slot holds), the same recorded and saved, then
// edited after its save, edited and saved, and (where the page exports it) one added and never
// saved. The imported macro shows the steps the exported one holds on the keyboard, and so does
// its own slot at the next load.
TEST_P(MacroPageFaults, EveryExportedFileImportsBackToTheSameSteps) {
  QUILLON_REQUIRE_DISPLAY();
  auto& sim = SimLibrary::get();
  Shown shown(GetParam(), QSize(1920, 1010));
  ASSERT_TRUE(shown.loaded());
  auto& logic = *shown.page->logic();
  ASSERT_EQ(logic.macros().size(), 1u);
  const auto path = tempFile("round-trip");
  auto dialogs = std::make_shared<FakeDialogs>();
  dialogs->path = path.string();
  shown.page->setDialogs(dialogs);
  const auto row = [&](const macros::MacroRef& m) {
    const auto& all = logic.macros();
    return static_cast<size_t>(std::find(all.begin(), all.end(), m) - all.begin());
  };
  // Records the keys A, B and C into the selected macro.
  const auto recordABC = [&] {
    XClient& x = *sim.xclient();
    const macros::MacroRef m = logic.selected();
    clickAt(shown.page->button("record"));
    bool live = false;
    // The capture starts on the library's threads; a loaded machine may take a while.
    for (int i = 0; i < 1000 && !live; ++i) {
      x.key(56, true);
      x.key(56, false);
      live = runUntil([&] { return !m->instrs.empty(); }, 30ms);
    }
    ASSERT_TRUE(live) << "the recording did not start: " << shown.page->failureText().toStdString();
    for (const unsigned code : {38u, 56u, 54u}) {
      x.key(code, true);
      x.key(code, false);
    }
    ASSERT_TRUE(runUntil(
        [&] {
          const auto* k = m->instrs.empty() ? nullptr : std::get_if<script::MacroKeyboardInstr>(&m->instrs.back());
          return k != nullptr && k->keyCode == 6 && k->state == script::MacroKeyState::pressedAndReleased;
        },
        5s));
    // A user presses Stop well after the last key: what the capture stamps within a click's
    // moment before that press counts as the click's own, and this Stop has no stamp of the
    // capture's clock (the page takes the time it sees it).
    const uint64_t typed = script::captureTimeNow();
    ASSERT_TRUE(runUntil([&] { return script::captureTimeNow() > typed + 10 * script::kClickMomentNs; }));
    clickAt(shown.page->button("record"));
    ASSERT_FALSE(shown.page->recording());
  };
  const auto save = [&] {
    clickAt(shown.page->button("save"));
    ASSERT_TRUE(shown.idle());
    ASSERT_TRUE(shown.page->failureText().isEmpty()) << shown.page->failureText().toStdString();
  };
  const macros::MacroRef first = logic.macros()[0];
  macros::MacroRef added;
  struct Case {
    const char* what;
    std::function<void()> arrange;  // leaves the macro to export selected
    size_t steps;                   // the steps its slot holds at least (0: none)
  };
  std::vector<Case> cases = {
      {"before any save", [&] { clickRow(shown.page, row(first)); }, 0},
      {"recorded, not saved",
       [&] {
         clickRow(shown.page, row(first));
         recordABC();
       },
       0},
      {"recorded and saved",
       [&] {
         clickAt(shown.page->button("add"));
         ASSERT_TRUE(shown.idle());
         added = logic.selected();
         recordABC();
         save();
       },
       4},
      {"edited after its save",
       [&] {
         clickRow(shown.page, row(added));
         clickAt(shown.page->button("leftButton"));
         clickAt(shown.page->button("addDelay"));
       },
       4},
      {"edited and saved",
       [&] {
         clickRow(shown.page, row(added));
         save();
       },
       6},
  };
  if (logic.options().exportUnsaved) {
    cases.push_back({"never saved",
                     [&] {
                       clickAt(shown.page->button("add"));
                       ASSERT_TRUE(shown.idle());
                     },
                     0});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    if (::testing::Test::HasFatalFailure()) return;
    const macros::MacroRef exported = logic.selected();
    ASSERT_NE(exported, nullptr);
    // What the exported macro's slot holds (nothing for a slot never saved into: a macro
    // without steps).
    const auto stored = storedMacros(kb());
    const std::vector<script::MacroInstr> expected =
        stored.count(exported->index) ? stored.at(exported->index).instrs : std::vector<script::MacroInstr>{};
    std::filesystem::remove(path);
    clickAt(shown.page->button("export"));
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(path); }));
    const size_t count = logic.macros().size();
    clickAt(shown.page->button("import"));
    ASSERT_TRUE(runUntil([&] { return logic.busy() == 0; }));
    ASSERT_TRUE(shown.idle());
    EXPECT_TRUE(shown.page->failureText().isEmpty()) << shown.page->failureText().toStdString();
    ASSERT_EQ(logic.macros().size(), count + 1);
    const macros::MacroRef imported = logic.macros().back();
    if (c.steps == 0) {
      EXPECT_TRUE(expected.empty());
    } else {
      EXPECT_GE(expected.size(), c.steps);
    }
    EXPECT_EQ(imported->name, exported->name);
    EXPECT_EQ(imported->instrs, expected);
    EXPECT_EQ(storedMacros(kb())[imported->index].instrs, expected);
  }
  // The 60% page exports no macro it never saved: the button says so.
  if (!logic.options().exportUnsaved) {
    clickAt(shown.page->button("add"));
    ASSERT_TRUE(shown.idle());
    EXPECT_FALSE(shown.page->button("export")->isEnabled());
  }
  std::filesystem::remove(path);
}

// The UTF-16LE code units of a UTF-8 text, as a name record holds them.
Bytes utf16le(const std::string& text) {
  Bytes out;
  for (const QChar unit : QString::fromStdString(text)) {
    out.push_back(static_cast<uint8_t>(unit.unicode() & 0xFF));
    out.push_back(static_cast<uint8_t>(unit.unicode() >> 8));
  }
  return out;
}

// Names with terminal escapes, a bell, a line break and a C1 control, from a macro file and
// from the keyboard's name record: the list, the editor's title, the delete prompt, the key-map
// palette and the console line of a drop show them with placeholders; the keyboard's name
// record and an exported file hold each name as it came.
TEST_P(MacroPageFaults, NamesWithControlCharactersAreShownWithPlaceholders) {
  QUILLON_REQUIRE_DISPLAY();
  auto& sim = SimLibrary::get();
  const std::string fromFile = "\x1b[2J\x1b[31mred\x07";
  const std::string fileShown = "\u241b[2J\u241b[31mred\u2407";
  // Ends in U+009B (one UTF-16 code unit per byte in the record; UTF-8 in the page).
  const std::string fromKeyboard = "kb\n\x1b]0;x\x07\xc2\x9b";
  const std::string keyboardShown = "kb\u240a\u241b]0;x\u2407\ufffd";
  ASSERT_TRUE(sim.putTextRecord(kb(), kScriptName, 1, "kb\n\x1b]0;x\x07\x9b", kNameRoom));
  const auto path = tempFile("control-name");
  writeFile(path, script::writeMacroFile(
                      fromFile, script::Macro(0, "", {script::MacroKeyboardInstr{4, script::MacroKeyState::pressedAndReleased, 20}}, 1)
                                    .toScriptBytes(1)
                                    .bytes));
  {
    Shown shown(GetParam(), QSize(1920, 1010));
    ASSERT_TRUE(shown.loaded());
    auto& logic = *shown.page->logic();
    ASSERT_EQ(logic.macros().size(), 2u);
    EXPECT_EQ(logic.macros()[1]->name, fromKeyboard) << "the name as the keyboard holds it";
    EXPECT_EQ(shown.page->rowName(1).toStdString(), keyboardShown);

    // The import: the keyboard's record holds the file's name to the byte.
    auto dialogs = std::make_shared<FakeDialogs>();
    dialogs->path = path.string();
    shown.page->setDialogs(dialogs);
    clickAt(shown.page->button("import"));
    ASSERT_TRUE(runUntil([&] { return logic.macros().size() == 3; }));
    ASSERT_TRUE(shown.idle());
    ASSERT_EQ(logic.selected(), logic.macros()[2]);
    EXPECT_EQ(shown.page->rowName(2).toStdString(), fileShown);
    EXPECT_TRUE(shown.page->titleText().endsWith(QString::fromStdString(fileShown)))
        << shown.page->titleText().toStdString();
    EXPECT_EQ(storedNames(kb())[2], fromFile);
    EXPECT_TRUE(contains(*sim.record(kb(), kScriptName, 2), utf16le(fromFile)));

    // The export of the keyboard's macro: its name area holds the name's bytes as they came.
    clickRow(shown.page, 1);
    EXPECT_TRUE(shown.page->titleText().endsWith(QString::fromStdString(keyboardShown)));
    const auto exported = tempFile("control-name-export");
    dialogs->path = exported.string();
    clickAt(shown.page->button("export"));
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(exported); }));
    ASSERT_TRUE(runUntil([&] { return std::filesystem::file_size(exported) > script::kMacroNameAreaSize; }));
    std::ifstream in(exported, std::ios::binary);
    std::vector<char> area(script::kMacroNameAreaSize);
    in.read(area.data(), static_cast<std::streamsize>(area.size()));
    const std::vector<char> name = {'k', 'b', '\n', '\x1b', ']', '0', ';', 'x', '\x07', '\x9b', '\0'};
    EXPECT_TRUE(std::equal(name.begin(), name.end(), area.begin()));
    std::filesystem::remove(exported);

    // The delete prompt of a macro with unsaved steps names it as shown.
    clickAt(shown.page->button("addDelay"));
    clickAt(shown.page->button("delete"));
    ASSERT_TRUE(runUntil([&] { return openEntry(shown.top.get(), "confirmPrompt") != nullptr; }, 2s));
    auto* prompt = qobject_cast<ui::ConfirmPrompt*>(openEntry(shown.top.get(), "confirmPrompt"));
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->texts().title.toStdString(), keyboardShown);
    clickAt(prompt->findChild<QWidget*>(QStringLiteral("promptCancel")));
    ASSERT_TRUE(runUntil([&] { return openEntry(shown.top.get(), "confirmPrompt") == nullptr; }));
  }
  std::filesystem::remove(path);

  // The key-map page: the palette's key of the imported macro, dropped on a key, and the
  // console line of the drop.
  model::AppContext::instance().reset();
  auto model = model::VeyraDevice::create(client::VeyraDevice(idOf(kb())));
  auto top = std::make_unique<QWidget>();
  top->resize(1720, 1010);
  new ui::FrameTheme(top.get(), GetParam());
  screens::PageEnv env;
  env.options = screens::frameOptions(GetParam());
  env.model = model;
  auto* km = dynamic_cast<screens::KeymapPage*>(screens::makePage(screens::PageKind::keymap, env, top.get()));
  ASSERT_NE(km, nullptr);
  km->setGeometry(0, 0, 1720, 1010);
  top->show();
  ASSERT_TRUE(runUntil([&] { return km->keyboard() != nullptr && !km->logic().passes()->running(); }, 20s));
  ASSERT_TRUE(runUntil([&] { return km->palette()->findKey(fileShown) != nullptr; }, 5s));
  EXPECT_EQ(km->palette()->findKey(fromFile), nullptr);
  EXPECT_NE(km->palette()->findKey(keyboardShown), nullptr);
  auto paletteKey = km->palette()->findKey(fileShown);
  const int64_t key = 20;
  const size_t saves = sim.saves(kb());
  auto* palette = km->palette();
  const QRect r = palette->keyRect(paletteKey.get());
  km->paletteArea()->ensureVisible(r.center().x(), r.center().y(), 10, 40);
  QApplication::processEvents();
  const QPoint start = r.center();
  const QPoint target = palette->mapFrom(top.get(), km->keyboard()->mapTo(top.get(), km->keyboard()->keyRect(key).center().toPoint()));
  ::testing::internal::CaptureStdout();
  QTest::mousePress(palette, Qt::LeftButton, {}, start);
  for (QPoint p : {start + QPoint(8, 8), target}) {
    QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(palette->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(palette, &move);
  }
  QTest::mouseRelease(palette, Qt::LeftButton, {}, target);
  const bool saved = runUntil([&] { return sim.saves(kb()) > saves; }, 5s);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(saved) << printed;
  EXPECT_EQ(sim.record(kb(), kKeyInfo, static_cast<uint8_t>(key))->at(16), 64 + 2);
  EXPECT_NE(printed.find("Binding key " + fileShown + " to keyId 20 on layer 0\n"), std::string::npos) << printed;
  EXPECT_EQ(printed.find('\x1b'), std::string::npos) << "no escape reaches the console";
  EXPECT_EQ(printed.find('\x07'), std::string::npos);
  const auto& drawn = km->logic().keys()[static_cast<size_t>(key)]->value();
  ASSERT_TRUE(drawn && *drawn);
  EXPECT_EQ((*drawn)->name(), fileShown) << "the key's caption";
}

// A macro added into the slot of a macro just deleted starts with no steps: the page shows
// none, its export holds none (the 60% page exports nothing for a macro never saved, its export
// button is off) and its delete asks nothing. The deleted macro's steps were saved on the page,
// or read with the page's load.
TEST_P(MacroPageFaults, AMacroAddedIntoAFreedSlotStartsWithNoSteps) {
  QUILLON_REQUIRE_DISPLAY();
  auto& sim = SimLibrary::get();
  const auto slot1 = awaitValue(client::VeyraDevice(idOf(kb())).getScript(1));
  ASSERT_TRUE(slot1 && slot1->second);
  const Bytes freeScript = slot1->second->intoVec();
  const std::vector<script::MacroInstr> held = {
      script::MacroKeyboardInstr{4, script::MacroKeyState::pressedAndReleased, 20}, script::MacroDelayInstr{300}};
  const auto path = tempFile("freed-slot");
  struct Case {
    const char* what;
    bool savedHere;
  };
  for (const Case& c : {Case{"saved on the page", true}, Case{"read with the load", false}}) {
    SCOPED_TRACE(c.what);
    if (!c.savedHere) {
      ASSERT_TRUE(sim.putTextRecord(kb(), kScriptName, 1, "Held", kNameRoom));
      Bytes script = script::Macro(1, "Held", held, 1).toScriptBytes(1).bytes;
      script.resize(freeScript.size(), 0);
      ASSERT_TRUE(sim.putArea(kb(), kScript, 1, script));
    }
    Shown shown(GetParam(), QSize(1920, 1010));
    ASSERT_TRUE(shown.loaded());
    auto& logic = *shown.page->logic();
    auto dialogs = std::make_shared<FakeDialogs>();
    dialogs->path = path.string();
    shown.page->setDialogs(dialogs);
    if (c.savedHere) {
      clickAt(shown.page->button("add"));
      ASSERT_TRUE(shown.idle());
      ASSERT_EQ(logic.selected()->index, 1);
      logic.selected()->instrs = held;
      clickAt(shown.page->button("save"));
      ASSERT_TRUE(shown.idle());
    } else {
      clickRow(shown.page, 1);
    }
    ASSERT_EQ(logic.selected()->index, 1);
    ASSERT_EQ(storedMacros(kb())[1].instrs, held) << "the keyboard holds the steps";

    clickAt(shown.page->button("delete"));
    ASSERT_TRUE(shown.idle());
    ASSERT_EQ(storedNames(kb()).count(1), 0u) << "the macro is deleted";

    size_t from = sim.requestCount(kb());
    clickAt(shown.page->button("add"));
    ASSERT_TRUE(shown.idle());
    EXPECT_EQ(writesSince(kb(), from), (WriteList{{kScriptName, 1}, {kSaveAll, 0}}));
    const macros::MacroRef added = logic.selected();
    ASSERT_EQ(added->index, 1) << "the freed slot is the first free one";
    EXPECT_TRUE(added->instrs.empty());
    EXPECT_FALSE(logic.unsavedSteps(added));

    std::filesystem::remove(path);
    const bool exports = GetParam() == ui::FrameKind::tkl;
    EXPECT_EQ(shown.page->button("export")->isEnabled(), exports);
    if (exports) {
      clickAt(shown.page->button("export"));
      ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(path); }));
      std::ifstream in(path, std::ios::binary);
      const Bytes file{std::istreambuf_iterator<char>(in), {}};
      const auto read = script::readMacroFile(file);
      ASSERT_TRUE(read.has_value());
      EXPECT_EQ(read->name, added->name);
      EXPECT_TRUE(script::Macro::fromScriptBytes(read->name, read->script, 1).instrs.empty())
          << "the file holds the deleted macro's steps";
    }

    from = sim.requestCount(kb());
    clickAt(shown.page->button("delete"));
    ASSERT_TRUE(shown.idle());
    EXPECT_EQ(openEntry(shown.top.get(), "confirmPrompt"), nullptr) << "a macro with no steps asks first";
    EXPECT_EQ(writesSince(kb(), from), (afterProfileVisits({{kScriptName, 1}, {kSaveAll, 0}})));
    ASSERT_TRUE(sim.putArea(kb(), kScript, 1, freeScript));
  }
  std::filesystem::remove(path);
}

// A picked macro file that cannot be read (a device, a folder, a pipe, a file gone, one the
// user may not read) is refused before anything is written, and the page says so in the user's
// language with the file's name.
TEST_P(MacroPageFaults, AFileThatCannotBeReadIsToldInTheUsersLanguage) {
  QUILLON_REQUIRE_DISPLAY();
  auto& sim = SimLibrary::get();
  const auto folder = std::filesystem::temp_directory_path() / ("quillon-macro-folder-" + std::to_string(getpid()));
  const auto pipe = tempFile("pipe");
  const auto gone = tempFile("gone");
  const auto locked = tempFile("locked");
  std::filesystem::create_directories(folder);
  std::filesystem::remove(pipe);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::filesystem::remove(gone);
  writeFile(locked, script::writeMacroFile("Locked", script::Macro(0, "", {script::MacroDelayInstr{20}}, 1)
                                                           .toScriptBytes(1)
                                                           .bytes));
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  std::vector<std::filesystem::path> paths = {"/dev/zero", folder, pipe, gone};
  // Root reads a file whatever its permissions say.
  if (::geteuid() != 0) paths.push_back(locked);

  Shown shown(GetParam(), QSize(1920, 1010));
  ASSERT_TRUE(shown.loaded());
  auto& logic = *shown.page->logic();
  auto dialogs = std::make_shared<FakeDialogs>();
  shown.page->setDialogs(dialogs);
  struct Language {
    const char16_t* tag;
    l10n::Language language;
    const char* between;  // between the text and the name
  };
  for (const Language& language : {Language{u"en", l10n::Language::en, " "}, Language{u"de", l10n::Language::de, " "},
                                   Language{u"ja", l10n::Language::ja, ""}}) {
    l10n::LocalizationScope scope(nullptr, [&] { return std::vector<l10n::Locale>{l10n::Locale::fromTag(language.tag)}; });
    ui::setLocalizationScope(&scope);
    for (const auto& path : paths) {
      SCOPED_TRACE(path.string());
      dialogs->path = path.string();
      const size_t shownBefore = logic.macros().size();
      const size_t from = sim.requestCount(kb());
      clickAt(shown.page->button("import"));
      ASSERT_TRUE(shown.idle());
      EXPECT_EQ(shown.page->failureText(), l10n::builtInText(language.language, l10n::TextKey::macroFileUnreadable) +
                                               QString::fromUtf8(language.between) +
                                               QString::fromStdString(path.filename().string()));
      EXPECT_TRUE(writesSince(kb(), from).empty());
      EXPECT_EQ(logic.macros().size(), shownBefore);
      EXPECT_EQ(logic.slots().smallestFreeSlot(), std::optional<int64_t>(1));
    }
    ui::setLocalizationScope(nullptr);
  }
  std::filesystem::remove(folder);
  std::filesystem::remove(pipe);
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  std::filesystem::remove(locked);
}

INSTANTIATE_TEST_SUITE_P(BothFrames, MacroPageFaults, ::testing::Values(ui::FrameKind::tkl, ui::FrameKind::sixty),
                         [](const ::testing::TestParamInfo<ui::FrameKind>& p) {
                           return p.param == ui::FrameKind::tkl ? "tkl" : "sixty";
                         });

// The 60% page in the room its frame gives it in the default 1400 x 800 window (the side menu
// takes 224, the bar 80): every panel lies within the page's width, nothing scrolls sideways.
TEST(MacroPageFits, TheSixtyPageFitsItsFramesWidth) {
  QUILLON_REQUIRE_DISPLAY();
  Shown shown(ui::FrameKind::sixty, QSize(1400 - 224, 800 - 80));
  ASSERT_TRUE(shown.loaded());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.top.get()));
  QApplication::processEvents();
  auto* scroll = shown.page->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  QWidget* content = scroll->widget();
  EXPECT_LE(content->width(), scroll->viewport()->width());
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
  for (const char* name : {"deleteAll", "save", "backwardButton", "record"}) {
    QWidget* b = shown.page->button(name);
    const QRect r(b->mapTo(content, QPoint(0, 0)), b->size());
    EXPECT_LE(r.right(), scroll->viewport()->width()) << name;
    EXPECT_GE(r.left(), 0) << name;
  }
}

// The TKL editor's parts: the red-mark record button, Import and Export with icons, the
// mouse-position block's OK, and the progress indicator until the names are loaded.
TEST(MacroPageTklParts, TheEditorsPartsAndTheLoadingIndicator) {
  QUILLON_REQUIRE_DISPLAY();
  Shown shown(ui::FrameKind::tkl, QSize(1920, 1010));
  QPointer<QWidget> loading = shown.page->findChild<QWidget*>(QStringLiteral("macroLoading"));
  ASSERT_NE(loading, nullptr);
  EXPECT_TRUE(loading->isVisible()) << "shown until the names are loaded";
  ASSERT_TRUE(shown.loaded());
  EXPECT_TRUE(runUntil([&] { return loading.isNull(); })) << "gone once they are";
  EXPECT_TRUE(shown.page->button("record")->isVisible());
  QPushButton* record = shown.page->button("record");
  EXPECT_EQ(record->size(), QSize(233, 56));
  EXPECT_FALSE(record->icon().isNull());
  EXPECT_FALSE(shown.page->button("import")->icon().isNull());
  EXPECT_FALSE(shown.page->button("export")->icon().isNull());
  QPushButton* ok = shown.page->button("mousePos");
  EXPECT_EQ(ok->text(), QStringLiteral("OK"));
  EXPECT_EQ(ok->size(), QSize(50, 25));
  // The 60% page has none of them.
  Shown sixty(ui::FrameKind::sixty, QSize(1720, 1010));
  EXPECT_EQ(sixty.page->findChild<QWidget*>(QStringLiteral("macroLoading")), nullptr);
  EXPECT_TRUE(sixty.page->button("import")->icon().isNull());
}

// The steps of the TKL editor in the light looks, switched to while shown: the selected step is
// outlined at 3:1 against the rows, its fill keeps the pale handle near as readable as on the
// other rows, and a step's kind icon reads at 2.5:1 on its row.
TEST(MacroPageTklSteps, TheSelectedStepIsOutlinedAndTheRowsIconsStayVisible) {
  QUILLON_REQUIRE_DISPLAY();
  Shown shown(ui::FrameKind::tkl, QSize(1920, 1010));
  ASSERT_TRUE(shown.loaded());
  ASSERT_TRUE(shown.page->logic()->selected());
  auto& editor = shown.page->editor();
  editor.clearSteps();
  editor.insert(script::MacroKeyboardInstr{4, script::MacroKeyState::pressed, 10});
  editor.insert(script::MacroKeyboardInstr{4, script::MacroKeyState::released, 10});
  editor.select(0);
  auto* steps = shown.page->steps();
  for (const ui::TKLTheme* theme : {&ui::TKLTheme::tkl(), &ui::TKLTheme::tavrin()}) {
    ui::FrameTheme::of(shown.top.get())->setTkl(*theme, false);
    steps->refresh();
    QApplication::processEvents();
    SCOPED_TRACE(ui::Look::of(steps).name.toStdString());
    const QImage image = steps->grab().toImage();
    const QRect selected = steps->rowRect(0), plain = steps->rowRect(1);
    const QColor selectedFill = image.pixelColor(selected.center().x(), selected.top() + 6);
    const QColor plainFill = image.pixelColor(plain.center().x(), plain.top() + 6);
    EXPECT_GE(ui::contrastRatio(image.pixelColor(selected.center().x(), selected.top() + 1), plainFill), 3.0)
        << "outline";
    const double handleOnPlain = textContrast(image, steps->handleRect(1), plainFill);
    EXPECT_GE(textContrast(image, steps->handleRect(0), selectedFill), 0.85 * handleOnPlain) << "handle";
    // The kind icon stands after the handle and the key-state cell.
    const QRect h = steps->handleRect(1);
    const QRect kind(h.right() + 6 + 24, plain.top() + (plain.height() - 24) / 2, 24, 24);
    EXPECT_GE(textContrast(image, kind, plainFill), 2.5) << "kind icon";
  }
}

}  // namespace faults
}  // namespace
}  // namespace quillon::testing
