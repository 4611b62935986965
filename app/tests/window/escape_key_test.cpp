// Escape through both frames' windows, typed on the private X server while the pointer holds a
// drag or a prompt is open: a palette key's drag onto a key ends where Escape comes (nothing is
// written, the next drag is), the macro page's delete prompt closes as its Cancel does (the
// macro stays, unsaved steps and all), and the key capturer of the macro editor takes Escape
// as the key of its step.
#include "ui/controls/styled_button.h"
#include "ui/overlay/confirm_prompt.h"
#include "window/window_walk.h"

namespace quillon::testing {
namespace {

class EscapeWalk : public WindowWalk {
 protected:
  void escape() {
    pointer.key("Escape", true);
    pointer.key("Escape", false);
  }
  // The macro page of the frame once it shows a macro.
  screens::macro::MacroPage* openMacroPage(const Frame& frame) {
    return openPage<screens::macro::MacroPage>(frame, PageKind::macro, [](screens::macro::MacroPage& page) {
      return page.logic()->loaded() && page.logic()->selected() != nullptr;
    });
  }
  template <typename T>
  static T* shownEntry(QWidget* over, const char* name) {
    for (auto* e : ui::OverlayHost::of(over)->entries()) {
      if (auto* t = qobject_cast<T*>(e); t && t->isVisible() && t->objectName() == QLatin1String(name)) return t;
    }
    return nullptr;
  }
};

INSTANTIATE_TEST_SUITE_P(Frames, EscapeWalk,
                         ::testing::Values(Model{ui::FrameKind::tkl, "Tkl"}, Model{ui::FrameKind::sixty, "Sixty"}),
                         modelName);

// B dragged from the palette over a key, Escape, then the button let go over the key: the
// drag's picture goes at Escape, the key keeps what it had and nothing is written. The same drag
// without Escape writes the key once, then save-all.
TEST_P(EscapeWalk, EscapeEndsAPaletteKeysDragWithoutADrop) {
  auto& sim = SimLibrary::get();
  PaletteDrag drag;
  auto* page = openKeymapForDrag(drag);
  ASSERT_NE(page, nullptr) << "the key-map page loads";
  const int64_t index = drag.index;
  const QPoint from = drag.from, to = drag.to;
  ASSERT_GE(index, 0);
  const std::string before = (*page->logic().keys()[static_cast<size_t>(index)]->value())->name();
  ui::DragController* drags = ui::DragController::of(page->palette());

  const size_t requests = sim.requestCount(keyboard());
  pointer.moveTo(from);
  pointer.button(true);
  for (int i = 1; i <= 8; ++i) pointer.moveTo(from + (to - from) * i / 8);
  ASSERT_TRUE(runUntil([&] { return drags->dragging() && drags->hoveredTarget() != nullptr; }))
      << "the press moved onto the key drags, and the key takes the drop";
  escape();
  EXPECT_TRUE(runUntil([&] { return !drags->dragging() && drags->floatingPicture() == nullptr; }))
      << "Escape left the drag and its picture";
  pointer.moveTo(to + QPoint(1, 1));
  pointer.button(false);
  EXPECT_FALSE(drags->dragging());
  EXPECT_EQ((*page->logic().keys()[static_cast<size_t>(index)]->value())->name(), before);

  // Then a drag as before, let go without Escape: its writes are the only ones since.
  const size_t saves = sim.saves(keyboard());
  pointer.drag(from, to);
  ASSERT_TRUE(runUntil([&] { return sim.saves(keyboard()) > saves; }, 10s)) << "the drop is saved";
  EXPECT_EQ(writesSince(keyboard(), requests), (WriteList{{kKeyInfo, index}, {kSaveAll, 0}}));
}

// The delete of a macro with unsaved steps asks first; Escape answers as Cancel does: the
// prompt goes, nothing is written, the macro and its unsaved step stay, and Delete asks again.
TEST_P(EscapeWalk, EscapeClosesTheDeletePromptAsItsCancelDoes) {
  auto& sim = SimLibrary::get();
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  screens::macro::MacroPage* page = openMacroPage(frame);
  ASSERT_NE(page, nullptr) << "the macro page shows a macro";
  auto& logic = *page->logic();
  const macros::MacroRef macro = logic.selected();
  const size_t macros = logic.macros().size();
  pointer.click(page->button("addDelay"));
  ASSERT_TRUE(runUntil([&] { return logic.unsavedSteps(macro); }));
  const auto steps = macro->instrs;
  const size_t requests = sim.requestCount(keyboard());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    pointer.click(page->button("delete"));
    ui::ConfirmPrompt* prompt = nullptr;
    ASSERT_TRUE(runUntil([&] { return (prompt = shownEntry<ui::ConfirmPrompt>(page, "confirmPrompt")) != nullptr; }))
        << "the delete asks first";
    QPointer<ui::ConfirmPrompt> held(prompt);
    escape();
    EXPECT_TRUE(runUntil([&] { return held.isNull(); })) << "the prompt stays";
    EXPECT_EQ(logic.macros().size(), macros);
    EXPECT_EQ(logic.selected(), macro);
    EXPECT_EQ(macro->instrs, steps);
    EXPECT_TRUE(logic.unsavedSteps(macro));
    EXPECT_TRUE(writesSince(keyboard(), requests).empty());
  }
}

// The key stroke button's capturer takes Escape as the key pressed: it stays open, and OK inserts
// a step of Escape (usage 41).
TEST_P(EscapeWalk, TheKeyCapturerTakesEscapeAsItsKey) {
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  screens::macro::MacroPage* page = openMacroPage(frame);
  ASSERT_NE(page, nullptr) << "the macro page shows a macro";
  const macros::MacroRef macro = page->logic()->selected();
  const size_t steps = macro->instrs.size();
  pointer.click(page->button("keyStroke"));
  ui::OverlayEntry* capturer = nullptr;
  ASSERT_TRUE(runUntil([&] { return (capturer = shownEntry<ui::OverlayEntry>(page, "keyCapturer")) != nullptr; }))
      << "the capturer opens";
  QPointer<QPushButton> ok = capturer->findChild<QPushButton*>(QStringLiteral("capturerOk"));
  ASSERT_NE(ok, nullptr);
  const QPoint okAt = screenPoint(ok, QRectF(ok->rect()).center());
  // The X server hands the key and the click over in their order: the click comes after Escape.
  escape();
  pointer.moveTo(okAt);
  pointer.button(true);
  pointer.button(false);
  ASSERT_TRUE(runUntil([&] { return macro->instrs.size() == steps + 1; })) << "OK inserts the step";
  bool escapeStep = false;
  for (const auto& st : macro->instrs) {
    if (const auto* k = std::get_if<script::MacroKeyboardInstr>(&st)) escapeStep = escapeStep || k->keyCode == 41;
  }
  EXPECT_TRUE(escapeStep) << "no step of Escape";
}

}  // namespace
}  // namespace quillon::testing
