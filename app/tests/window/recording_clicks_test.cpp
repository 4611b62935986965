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

// The usages of X and Q on the keyboard page.
constexpr uint8_t kUsageX = 27, kUsageQ = 20;

bool holdsBytes(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& part) {
  return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

// Whether the steps are one key pressed and released alone (with the wait of its release).
bool justKey(const std::vector<script::MacroInstr>& steps, uint8_t usage) {
  if (steps.size() != 1) return false;
  const auto* k = std::get_if<script::MacroKeyboardInstr>(&steps.front());
  return k != nullptr && k->keyCode == usage && k->state == script::MacroKeyState::pressedAndReleased;
}

std::string stepsText(const std::vector<script::MacroInstr>& steps) {
  std::string out;
  for (const auto& st : steps) out += script::toString(st) + "; ";
  return out;
}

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
  // Types a key and waits until the macro holds it pressed and released.
  void type(const char* keysym, uint8_t usage) const {
    pointer_.key(keysym, true);
    pointer_.key(keysym, false);
    ASSERT_TRUE(runUntil([&] {
      const auto& steps = macro()->instrs;
      return std::any_of(steps.begin(), steps.end(), [usage](const script::MacroInstr& st) {
        const auto* k = std::get_if<script::MacroKeyboardInstr>(&st);
        return k != nullptr && k->keyCode == usage && k->state == script::MacroKeyState::pressedAndReleased;
      });
    }, 5s)) << keysym << " is recorded";
  }
  void typeX() const { type("x", kUsageX); }
  // Saves the macro and waits for the keyboard's save-all.
  void save(size_t keyboard) const {
    const size_t from = SimLibrary::get().requestCount(keyboard);
    pointer_.click(inView(page_->button("save")));
    ASSERT_TRUE(runUntil([&] {
      const auto writes = writesBesideAreaReads(keyboard, from);
      return page_->logic()->busy() == 0 && !writes.empty() && writes.back() == std::pair<int, int>{kSaveAll, 0};
    }, 10s)) << "the save ends with save-all";
  }
  // The macro is one key pressed and released alone; saved, the keyboard's script holds the
  // key's press and release and no left-button step, and reads back as the macro's steps.
  void expectSavedAsKeyAlone(size_t keyboard, uint8_t usage) const {
    const std::vector<script::MacroInstr> steps = macro()->instrs;
    EXPECT_TRUE(justKey(steps, usage)) << stepsText(steps);
    save(keyboard);
    const std::vector<uint8_t> script = storedScript(keyboard, macro()->index);
    EXPECT_TRUE(holdsBytes(script, {0x11, usage})) << "the key's press";
    EXPECT_TRUE(holdsBytes(script, {0x19, usage})) << "the key's release";
    EXPECT_FALSE(holdsBytes(script, {0x12, 0x01})) << "a left-button press is saved";
    EXPECT_FALSE(holdsBytes(script, {0x1A, 0x01})) << "a left-button release is saved";
    EXPECT_EQ(storedSteps(keyboard, macro()->index), steps);
  }

 private:
  screens::macro::MacroPage* page_;
  Pointer& pointer_;
};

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
  page.expectSavedAsKeyAlone(keyboard(), kUsageX);
}

// With "Mouse XY" on, X typed, the pointer moved away and left there a while, then onto Stop: put
// on Stop and clicked there at once (`xdotool mousemove X Y click 1`), or moved there over 600
// ms, a step every 15 ms, and clicked as a hand clicks. Its way onto Stop is not in the macro:
// the macro ends with the move away, and so does the script saved.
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
  XClient& x = *SimLibrary::get().xclient();

  for (const bool glides : {false, true}) {
    SCOPED_TRACE(glides ? "moved onto Stop over 600 ms" : "put on Stop with the click");
    // A machine that holds the pointer's way up for longer than a pause (its X server or the
    // window held up) makes a way of two runs, and one that holds the move away up shortens the
    // pause before the way: the case is tried again then, as the capture timed the moves.
    bool heldUp = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
      pointer.click(page.inView(page->button("record")));
      ASSERT_TRUE(runUntil([&] { return page->recording(); }, 5s)) << "the click starts a recording";
      page.typeX();
      // Away from the button first, so that the pointer travels onto Stop.
      const QPoint away = screenPoint(page->listScroll()->parentWidget(), QPointF(150, 25));
      x.move_pointer(away.x(), away.y());
      ASSERT_TRUE(runUntil([&] {
        return !page.macro()->instrs.empty() &&
               std::holds_alternative<script::MacroAbsMovInstr>(page.macro()->instrs.back());
      }, 5s)) << "the move away is recorded";
      const std::vector<script::MacroInstr> kept = page.macro()->instrs;
      // A user's pause before going for Stop.
      processFor(800ms);
      if (glides) {
        QPushButton* record = page->button("record");
        pointer.glide(away, screenPoint(page.inView(record), QRectF(record->rect()).center()), 600ms);
        // The waits the capture gave the moves so far: the move away's is the pause before the
        // way, each of the way's (the last one's still open) the time to the next.
        const std::vector<script::MacroInstr> way = page.macro()->instrs;
        heldUp = way.size() <= kept.size() || script::delayOf(way[kept.size() - 1]) <= 250 ||
                 std::any_of(way.begin() + static_cast<std::ptrdiff_t>(kept.size()), way.end() - 1,
                             [](const script::MacroInstr& st) { return script::delayOf(st) > 250; });
        pointer.button(true);
        pointer.button(false);
      } else {
        page.xdotoolClickOnRecord();
      }
      ASSERT_TRUE(runUntil([&] { return !page->recording(); }, 5s)) << "the press on Stop ends it";
      processFor(std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20));
      if (heldUp) continue;
      const std::vector<script::MacroInstr>& steps = page.macro()->instrs;
      EXPECT_EQ(steps, kept) << "the travel onto Stop is in the macro: " << stepsText(steps);
      ASSERT_FALSE(steps.empty());
      const auto* last = std::get_if<script::MacroAbsMovInstr>(&steps.back());
      ASSERT_NE(last, nullptr);
      EXPECT_EQ(QPoint(static_cast<int>(last->x), static_cast<int>(last->y)), away) << "the last step is the move away";
      page.save(keyboard());
      EXPECT_EQ(storedSteps(keyboard(), slot), kept);
      break;
    }
    EXPECT_FALSE(heldUp) << "the machine held the pointer's way up in every try";
  }
}

// With "Mouse Button" on (and in two cases "Mouse XY" too), a recording of Q left by a user's
// click on the key map's tab, on another page's tab or on the home button, and the macro page
// opened again: the recording has ended where the click that left began. The macro is Q alone,
// with no "Mouse Left" step of that click nor the pointer's way to it, and Save writes Q's press
// and release and no left-button step.
TEST_P(RecordingClicks, LeavingThePageEndsTheRecordingAtTheLeavingPress) {
  Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  clickTab(frame, PageKind::macro);
  std::optional<RecordingPage> page;
  page.emplace(shownMacroPage(frame), pointer);
  ASSERT_NE(page->operator->(), nullptr) << "the macro page shows a macro";
  page->setBox(0, true);
  page->captureRunning();

  struct Case {
    const char* what;
    std::optional<PageKind> tab;  // none: home
    bool position;
  };
  const Case cases[] = {{"the key map's tab", PageKind::keymap, false},
                        {"the lighting tab", PageKind::led, false},
                        {"home", std::nullopt, false},
                        {"the key map's tab, with Mouse XY", PageKind::keymap, true},
                        {"home, with Mouse XY", std::nullopt, true}};
  using Mode = script::MacroRecorderMouseMode;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page->setBox(0, true);
    page->setBox(1, c.position);
    ASSERT_EQ(script::MacroRecorder::settings().mouseMode, c.position ? Mode::buttonAndPosition : Mode::buttonOnly);
    const int64_t slot = page->macro()->index;
    pointer.click(page->inView((*page)->button("record")));
    ASSERT_TRUE(runUntil([&] { return (*page)->recording(); }, 5s)) << "the click starts a recording";
    page->type("q", kUsageQ);

    frame = leavePage(frame, c.tab);
    ASSERT_NE(frame.widget(), nullptr);
    clickTab(frame, PageKind::macro);
    page.emplace(shownMacroPage(frame), pointer);
    ASSERT_NE(page->operator->(), nullptr) << "the macro page shows a macro";
    EXPECT_FALSE((*page)->recording());
    ASSERT_EQ(page->macro()->index, slot) << "the recorded macro is no longer selected";
    page->expectSavedAsKeyAlone(keyboard(), kUsageQ);
  }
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
  EXPECT_TRUE(justKey(steps, kUsageX)) << stepsText(page.macro()->instrs);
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
