// Names from the keyboard with terminal escapes, a bell and a line break, as the window shows
// them: the macro list's row, the editor's title once the row is clicked, and the prompt that
// a delete of the macro with unsaved steps opens, each with placeholders; the keyboard keeps
// the name as it was.
#include "ui/overlay/confirm_prompt.h"
#include "window/window_walk.h"

namespace quillon::testing {
namespace {

class ShownNames : public WindowWalk {};

INSTANTIATE_TEST_SUITE_P(Frames, ShownNames,
                         ::testing::Values(Model{ui::FrameKind::tkl, "Tkl"},
                                           Model{ui::FrameKind::sixty, "Sixty"}),
                         modelName);

ui::ConfirmPrompt* openPrompt(QWidget* w) {
  for (auto* e : ui::OverlayHost::of(w)->entries()) {
    if (auto* p = qobject_cast<ui::ConfirmPrompt*>(e); p && p->isVisible()) return p;
  }
  return nullptr;
}

TEST_P(ShownNames, AMacroNamedWithControlCharactersShowsPlaceholders) {
  constexpr uint8_t kScriptName = 0x19;
  const std::string name = "\x1b[2J\x1b[31mred\x07\nx";
  const QString shown = QString::fromUtf8("\u241b[2J\u241b[31mred\u2407\u240ax");
  auto& sim = SimLibrary::get();
  ASSERT_TRUE(sim.putTextRecord(keyboard(), kScriptName, 1, name, 64));
  struct Unname {
    size_t keyboard;
    ~Unname() { SimLibrary::get().putTextRecord(keyboard, 0x19, 1, "", 64); }
  } unname{keyboard()};

  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  clickTab(frame, PageKind::macro);
  screens::macro::MacroPage* page = nullptr;
  ASSERT_TRUE(runUntil([&] {
    page = qobject_cast<screens::macro::MacroPage*>(frame.pages()->page());
    return page && page->isVisible() && page->logic()->loaded() && page->logic()->macros().size() >= 2 &&
           !windowCovered(page);
  }, 20s)) << "the macro page lists the keyboard's macros";
  const auto& macros = page->logic()->macros();
  const auto it = std::find_if(macros.begin(), macros.end(), [](const auto& m) { return m->index == 1; });
  ASSERT_NE(it, macros.end());
  const size_t row = static_cast<size_t>(it - macros.begin());
  EXPECT_EQ((*it)->name, name) << "the macro holds the name as the keyboard does";
  EXPECT_EQ(page->rowName(row), shown);

  // The row as a user clicks it.
  if (auto* scroll = page->listScroll()) {
    const QRect r = page->macroRowRect(row);
    scroll->ensureVisible(r.center().x(), r.center().y());
  }
  processFor(50ms);
  const QRect r = page->macroRowRect(row);
  pointer.click(page->listPanel(), QPointF(r.left() + 30, r.center().y()));
  ASSERT_TRUE(runUntil([&] { return page->logic()->selected() == *it; }, 2s));
  EXPECT_TRUE(page->titleText().endsWith(shown)) << page->titleText().toStdString();

  // A step added and not saved: Delete asks first, naming the macro as shown.
  for (const char* button : {"addDelay", "delete"}) {
    QPushButton* b = page->button(button);
    if (auto* scroll = page->findChild<QScrollArea*>()) scroll->ensureWidgetVisible(b);
    processFor(50ms);
    pointer.click(b);
  }
  ui::ConfirmPrompt* prompt = nullptr;
  ASSERT_TRUE(runUntil([&] { return (prompt = openPrompt(page)) != nullptr; }, 5s)) << "the delete asks";
  EXPECT_EQ(prompt->texts().title, shown);
  pointer.click(prompt->findChild<QWidget*>(QStringLiteral("promptCancel")));
  EXPECT_TRUE(runUntil([&] { return openPrompt(page) == nullptr; }, 5s));
  EXPECT_EQ(page->logic()->macros().size(), macros.size()) << "nothing deleted";
}

}  // namespace
}  // namespace quillon::testing
