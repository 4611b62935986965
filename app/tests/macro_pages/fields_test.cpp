// The macro page's number fields of each frame, typed into through the window: a character a
// field cannot take leaves the text, the cursor, the selection and the step as they were; an
// emptied field changes nothing and shows the step's value again once the focus leaves it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>
#include <ostream>

#include "device/device.h"
#include "screens/frames/frame_parts.h"
#include "screens/macro/macro_page_view.h"
#include "screens/page.h"
#include "sim_support/sim_fixture.h"
#include "ui/theme/frame_theme.h"
#include "widget_support/field_input.h"
#include "widget_support/pointer_input.h"

namespace quillon::testing {
namespace {
namespace fields {

using namespace std::chrono_literals;
using screens::macro::MacroPage;

size_t keyboardOf(ui::FrameKind kind) { return kind == ui::FrameKind::tkl ? kTklKeyboard : kSixtyKeyboard; }

// The page of a frame in a window of its own, the window active (it has the keyboard).
struct Shown {
  explicit Shown(ui::FrameKind frame) {
    model::AppContext::instance().reset();
    model = model::VeyraDevice::create(client::VeyraDevice(idOf(keyboardOf(frame))));
    top = std::make_unique<QWidget>();
    top->resize(1720, 1010);
    new ui::FrameTheme(top.get(), frame);
    screens::PageEnv env;
    env.options = screens::frameOptions(frame);
    env.model = model;
    page = dynamic_cast<MacroPage*>(screens::makePage(screens::PageKind::macro, env, top.get()));
    page->setGeometry(0, 0, 1720, 1010);
    top->show();
    top->activateWindow();
    QApplication::setActiveWindow(top.get());
  }
  std::shared_ptr<model::VeyraDevice> model;
  std::unique_ptr<QWidget> top;
  MacroPage* page = nullptr;
};

class MacroFields : public ::testing::TestWithParam<ui::FrameKind> {};

TEST_P(MacroFields, ARefusedCharacterOrAnEmptiedFieldLeavesTheStepAsItWas) {
  const size_t kb = keyboardOf(GetParam());
  Shown shown(GetParam());
  MacroPage* page = shown.page;
  ASSERT_NE(page, nullptr);
  auto& logic = *page->logic();
  ASSERT_TRUE(runUntil([&] { return logic.loaded(); }, 10s));
  macros::MacroRef added;
  if (!logic.selected()) {
    clickAt(page->button("add"));
    ASSERT_TRUE(runUntil([&] { return logic.selected() != nullptr && logic.busy() == 0; }));
    added = logic.selected();
  }
  // A step of its own, selected, with the inserted delay of 10 ms.
  clickAt(page->button("leftButton"));
  const auto index = page->editor().selected();
  ASSERT_TRUE(index.has_value());
  const auto delay = [&] { return script::delayOf(logic.selected()->instrs.at(*index)); };
  auto* duration = page->durationField();
  ASSERT_EQ(duration->text(), QStringLiteral("10"));
  auto& sim = SimLibrary::get();
  const size_t from = sim.requestCount(kb);

  struct Case {
    const char* name;
    std::function<void()> input;
    FieldShown left;
  };
  const Case cases[] = {
      {"a letter over the selected number", [&] { selectField(duration); QTest::keyClick(duration, Qt::Key_A); },
       {"10", 2, "10"}},
      {"a point inside the number", [&] { cursorAt(duration, 1); QTest::keyClick(duration, Qt::Key_Period); },
       {"10", 1, ""}},
      {"a minus before a delay", [&] { cursorAt(duration, 0); QTest::keyClick(duration, Qt::Key_Minus); },
       {"10", 0, ""}},
      {"a pasted 4.5 over the selected number", [&] { selectField(duration); pasteInto(duration, QStringLiteral("4.5")); },
       {"10", 2, "10"}},
      {"a pasted 70000", [&] { selectField(duration); pasteInto(duration, QStringLiteral("70000")); }, {"10", 2, "10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.input();
    EXPECT_EQ(shownIn(duration), c.left);
    EXPECT_EQ(delay(), 10);
  }
  // The next key goes where the refused one would have gone: over the selection.
  selectField(duration);
  QTest::keyClick(duration, Qt::Key_A);
  QTest::keyClick(duration, Qt::Key_5);
  EXPECT_EQ(duration->text(), QStringLiteral("5"));
  EXPECT_EQ(delay(), 5);

  // Emptied: the step keeps its delay; a click beside the fields ends the entry and the field
  // shows the delay again.
  selectField(duration);
  QTest::keyClick(duration, Qt::Key_Backspace);
  EXPECT_EQ(duration->text(), QString());
  EXPECT_EQ(delay(), 5);
  clickAt(duration->parentWidget(), QPoint(6, 6));
  EXPECT_FALSE(duration->hasFocus());
  EXPECT_EQ(duration->text(), QStringLiteral("5"));
  EXPECT_EQ(delay(), 5);

  // A position field on the way to a negative number: a lone minus reports nothing and gives
  // way to the position when the focus goes to another field.
  auto* x = page->insertX();
  const QString xShown = x->text();
  selectField(x);
  QTest::keyClick(x, Qt::Key_Minus);
  EXPECT_EQ(x->text(), QStringLiteral("-"));
  clickAt(duration);
  EXPECT_EQ(x->text(), xShown);

  EXPECT_EQ(writesSince(kb, from), WriteList{}) << "the editor writes nothing before Save";
  if (added) awaitValue(logic.remove(added));
}

INSTANTIATE_TEST_SUITE_P(BothFrames, MacroFields, ::testing::Values(ui::FrameKind::tkl, ui::FrameKind::sixty),
                         [](const ::testing::TestParamInfo<ui::FrameKind>& p) {
                           return p.param == ui::FrameKind::tkl ? "Tkl" : "Sixty";
                         });

}  // namespace fields
}  // namespace
}  // namespace quillon::testing
