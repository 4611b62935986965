// The clicks that start and stop a recording, given as a user (or `xdotool`) gives them through
// XTest on the private X server, with the global capture running: a recording holds only what
// happened after the click on Record Start and before the press on Stop, whatever the capture
// delivers late or together. Checked on the macro shown and on the script the keyboard holds
// after Save; and while a recording runs, the buttons that could not add steps are shown
// disabled and do nothing, and Delete All empties the macro.
#include "window/window_walk.h"
#include "widget_support/stored_macros.h"

namespace quillon::testing {
namespace {

class RecordingClicks : public WindowWalk {
 protected:
  // The macro page of the frame, once it shows a macro and nothing covers it.
  static screens::macro::MacroPage* shownMacroPage(const Frame& frame) {
    screens::macro::MacroPage* page = nullptr;
    runUntil([&] {
      page = qobject_cast<screens::macro::MacroPage*>(frame.pages()->page());
      return page && page->isVisible() && page->logic()->loaded() && page->logic()->selected() != nullptr &&
             !windowCovered(page);
    }, 20s);
    return page && page->logic()->selected() ? page : nullptr;
  }
};

INSTANTIATE_TEST_SUITE_P(Frames, RecordingClicks,
                         ::testing::Values(Model{ui::FrameKind::tkl, "Tkl"},
                                           Model{ui::FrameKind::sixty, "Sixty"}),
                         modelName);

// The usage of X on the keyboard page.
constexpr uint8_t kUsageX = 27;

class RecordingPage {
 public:
  RecordingPage(screens::macro::MacroPage* page, Pointer& pointer) : page_(page), pointer_(pointer) {}

  screens::macro::MacroPage* operator->() const { return page_; }
  macros::MacroRef macro() const { return page_->logic()->selected(); }

  QWidget* inView(QWidget* w) const {
    for (auto* box : page_->findChildren<QScrollArea*>(Qt::FindDirectChildrenOnly)) box->ensureWidgetVisible(w);
    processFor(30ms);
    return w;
  }
  // Ticks or unticks the options' box `which` (0 buttons, 1 position) with the pointer.
  void setBox(int which, bool on) const {
    QCheckBox* box = page_->mouseBox(which);
    if (box->isChecked() != on) pointer_.click(inView(box), QPointF(8, box->height() / 2.0));
  }
  // A click on the record button whose move, press and release reach the server together, as
  // `xdotool mousemove X Y click 1` sends them.
  void xdotoolClickOnRecord() const {
    QPushButton* record = page_->button("record");
    const QPoint at = screenPoint(inView(record), QRectF(record->rect()).center());
    XClient& x = *SimLibrary::get().xclient();
    x.move_pointer(at.x(), at.y());
    x.button(1, true);
    x.button(1, false);
    processFor(15ms);
  }
  // Starts a recording and stops it again once the capture gives a typed key back: from then on
  // the capture runs (it is started by the first recording of the process).
  void captureRunning() const {
    pointer_.click(inView(page_->button("record")));
    ASSERT_TRUE(page_->recording());
    bool live = false;
    for (int i = 0; i < 200 && !live; ++i) {
      pointer_.key("b", true);
      pointer_.key("b", false);
      live = runUntil([&] { return !macro()->instrs.empty(); }, 30ms);
    }
    ASSERT_TRUE(live) << "the recording did not start: " << page_->failureText().toStdString();
    pointer_.click(inView(page_->button("record")));
    ASSERT_TRUE(runUntil([&] { return !page_->recording(); }, 5s));
  }
  // Types X and waits until the macro holds it pressed and released.
  void typeX() const {
    pointer_.key("x", true);
    pointer_.key("x", false);
    ASSERT_TRUE(runUntil([&] {
      const auto& steps = macro()->instrs;
      return std::any_of(steps.begin(), steps.end(), [](const script::MacroInstr& st) {
        const auto* k = std::get_if<script::MacroKeyboardInstr>(&st);
        return k != nullptr && k->keyCode == kUsageX && k->state == script::MacroKeyState::pressedAndReleased;
      });
    }, 5s)) << "X is recorded";
  }
  // Saves the macro and waits for the keyboard's save-all.
  void save(size_t keyboard) const {
    const size_t from = SimLibrary::get().requestCount(keyboard);
    pointer_.click(inView(page_->button("save")));
    ASSERT_TRUE(runUntil([&] {
      const auto writes = writesBesideAreaReads(keyboard, from);
      return page_->logic()->busy() == 0 && !writes.empty() && writes.back() == std::pair<int, int>{kSaveAll, 0};
    }, 10s)) << "the save ends with save-all";
  }

 private:
  screens::macro::MacroPage* page_;
  Pointer& pointer_;
};

bool holdsBytes(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& part) {
  return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

// Whether the steps are X pressed and released alone (with the wait of its release).
bool justX(const std::vector<script::MacroInstr>& steps) {
  if (steps.size() != 1) return false;
  const auto* k = std::get_if<script::MacroKeyboardInstr>(&steps.front());
  return k != nullptr && k->keyCode == kUsageX && k->state == script::MacroKeyState::pressedAndReleased;
}

std::string stepsText(const std::vector<script::MacroInstr>& steps) {
  std::string out;
  for (const auto& st : steps) out += script::toString(st) + "; ";
  return out;
}

// With "Mouse Button" on: a click elsewhere 0.3 s before Record Start, then Record Start and
// Stop each clicked with press and release sent together, X typed between. The macro is X
// alone: neither click on the record button nor the click before it is a "Mouse Left" step,
// and the script saved holds X's press and release and no left-button step.
TEST_P(RecordingClicks, PairedClicksOnStartAndStopAndAClickJustBeforeAreNotRecorded) {
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  clickTab(frame, PageKind::macro);
  RecordingPage page(shownMacroPage(frame), pointer);
  ASSERT_NE(page.operator->(), nullptr) << "the macro page shows a macro";
  page.setBox(1, false);
  page.setBox(0, true);
  ASSERT_EQ(script::MacroRecorder::settings().mouseMode, script::MacroRecorderMouseMode::buttonOnly);
  page.captureRunning();
  const int64_t slot = page.macro()->index;

  // A click of no button's, on the list's title, a user's 0.3 s before the click on Record Start.
  pointer.moveTo(screenPoint(page->listScroll()->parentWidget(), QPointF(150, 25)));
  pointer.button(true);
  pointer.button(false);
  processFor(300ms);
  page.xdotoolClickOnRecord();
  ASSERT_TRUE(runUntil([&] { return page->recording(); }, 5s)) << "the click starts a recording";
  page.typeX();
  page.xdotoolClickOnRecord();
  ASSERT_TRUE(runUntil([&] { return !page->recording(); }, 5s)) << "the press on Stop ends it";
  processFor(std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20));
  EXPECT_FALSE(page->recording()) << "the click on Stop started another recording";
  const std::vector<script::MacroInstr> steps = page.macro()->instrs;
  EXPECT_TRUE(justX(steps)) << stepsText(steps);

  page.save(keyboard());
  const std::vector<uint8_t> script = storedScript(keyboard(), slot);
  EXPECT_TRUE(holdsBytes(script, {0x11, kUsageX})) << "X pressed";
  EXPECT_TRUE(holdsBytes(script, {0x19, kUsageX})) << "X released";
  EXPECT_FALSE(holdsBytes(script, {0x12, 0x01})) << "a left-button press is saved";
  EXPECT_FALSE(holdsBytes(script, {0x1A, 0x01})) << "a left-button release is saved";
  EXPECT_EQ(storedSteps(keyboard(), slot), steps);
}

// With "Mouse XY" on: the pointer put on Stop and clicked there at once (`xdotool mousemove X Y
// click 1`). Its travel to Stop is not the macro's last step: the macro is X alone, and so is the
// script saved.
TEST_P(RecordingClicks, ThePointersTravelToStopIsNotRecorded) {
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  clickTab(frame, PageKind::macro);
  RecordingPage page(shownMacroPage(frame), pointer);
  ASSERT_NE(page.operator->(), nullptr) << "the macro page shows a macro";
  page.setBox(0, false);
  page.setBox(1, true);
  ASSERT_EQ(script::MacroRecorder::settings().mouseMode, script::MacroRecorderMouseMode::positionOnly);
  page.captureRunning();
  const int64_t slot = page.macro()->index;

  pointer.click(page.inView(page->button("record")));
  ASSERT_TRUE(runUntil([&] { return page->recording(); }, 5s)) << "the click starts a recording";
  page.typeX();
  // Away from the button first, so that the pointer travels onto Stop with the click.
  XClient& x = *SimLibrary::get().xclient();
  const QPoint away = screenPoint(page->listScroll()->parentWidget(), QPointF(150, 25));
  x.move_pointer(away.x(), away.y());
  ASSERT_TRUE(runUntil([&] {
    return !page.macro()->instrs.empty() && std::holds_alternative<script::MacroAbsMovInstr>(page.macro()->instrs.back());
  }, 5s)) << "the move away is recorded";
  const std::vector<script::MacroInstr> kept = page.macro()->instrs;
  // A user's pause before going for Stop.
  processFor(400ms);
  page.xdotoolClickOnRecord();
  ASSERT_TRUE(runUntil([&] { return !page->recording(); }, 5s)) << "the press on Stop ends it";
  processFor(std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20));
  EXPECT_EQ(page.macro()->instrs, kept) << "the travel onto Stop is in the macro";
  ASSERT_FALSE(page.macro()->instrs.empty());
  const auto* last = std::get_if<script::MacroAbsMovInstr>(&page.macro()->instrs.back());
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(QPoint(static_cast<int>(last->x), static_cast<int>(last->y)), away) << "the last step is the move away";

  page.save(keyboard());
  EXPECT_EQ(storedSteps(keyboard(), slot), kept);
}

// While a recording of the TKL page runs, Add Delay and the insert buttons, which add no step
// then, look disabled, and a click on them adds nothing; Delete All stays enabled and empties the
// macro, and the recording goes on into the emptied macro (its next key after the wait since the
// input before). After the stop every one acts again.
// The 60% page inserts while recording: there they all stay enabled.
TEST_P(RecordingClicks, OnlyTheInsertButtonsWaitForTheRecordingsEnd) {
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  clickTab(frame, PageKind::macro);
  RecordingPage page(shownMacroPage(frame), pointer);
  ASSERT_NE(page.operator->(), nullptr) << "the macro page shows a macro";
  page.setBox(0, false);
  page.setBox(1, false);
  const char* const insertButtons[] = {"addDelay", "keyStroke", "scrollClick", "leftButton", "scrollUp",
                                       "rightButton", "scrollDown", "forwardButton", "backwardButton"};
  QPushButton* deleteAll = page->button("deleteAll");
  for (const char* name : insertButtons) EXPECT_TRUE(page->button(name)->isEnabled()) << name;
  EXPECT_TRUE(deleteAll->isEnabled());

  pointer.click(page.inView(page->button("record")));
  ASSERT_TRUE(page->recording());
  page.typeX();
  const std::vector<script::MacroInstr> recorded = page.macro()->instrs;
  for (const char* name : insertButtons) {
    QPushButton* b = page->button(name);
    EXPECT_EQ(b->isEnabled(), !tkl()) << name << (tkl() ? " looks enabled" : " looks disabled") << " while recording";
    if (tkl()) pointer.click(page.inView(b));
  }
  EXPECT_TRUE(page->recording());
  EXPECT_EQ(page.macro()->instrs, recorded) << "an insert button changed the recorded macro";
  EXPECT_TRUE(deleteAll->isEnabled()) << "Delete All looks disabled while recording";
  pointer.click(page.inView(deleteAll));
  EXPECT_TRUE(page.macro()->instrs.empty()) << stepsText(page.macro()->instrs);
  EXPECT_TRUE(page->recording()) << "Delete All ended the recording";
  page.typeX();
  // X, after the wait since the input before Delete All that the recording keeps.
  std::vector<script::MacroInstr> steps = page.macro()->instrs;
  std::erase_if(steps, [](const script::MacroInstr& st) { return std::holds_alternative<script::MacroDelayInstr>(st); });
  EXPECT_TRUE(justX(steps)) << stepsText(page.macro()->instrs);
  pointer.click(page.inView(page->button("record")));
  ASSERT_TRUE(runUntil([&] { return !page->recording(); }, 5s));
  for (const char* name : insertButtons) EXPECT_TRUE(page->button(name)->isEnabled()) << name;
  const size_t before = page.macro()->instrs.size();
  pointer.click(page.inView(page->button("addDelay")));
  EXPECT_EQ(page.macro()->instrs.size(), before + 1) << "Add Delay acts after the stop";
  pointer.click(page.inView(deleteAll));
  EXPECT_TRUE(page.macro()->instrs.empty()) << "Delete All acts after the stop";
}

}  // namespace
}  // namespace quillon::testing
