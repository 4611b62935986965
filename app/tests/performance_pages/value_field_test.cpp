// The value fields of the performance page of each frame, typed in through the window: what
// the keyboard gets for a refused entry, for an entry the page limits, for a character a
// travel cannot have, and for a length written the language's way.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <memory>

#include "logic/l10n/crowdin_localizations.h"
#include "performance/fixtures.h"
#include "performance_pages/page_driver.h"
#include "ui/texts.h"

namespace quillon::testing {
namespace {

using screens::performance::AnalogValueField;
using screens::performance::RapidTriggerPanel;

class PerformanceFields : public PerformancePageTest {
 protected:
  void SetUp() override {
    PerformancePageTest::SetUp();
    clickKey(open(), 20);
    ASSERT_TRUE(f.page->panelsShown());
  }

  // Types `text` into the field and presses Enter; once the keyboard saved (when `saved`),
  // the writes since the typing are one analog write of the selected key, then save-all.
  void enter(AnalogValueField* field, const QString& text, bool saved = true) {
    auto& sim = SimLibrary::get();
    const size_t kb = GetParam();
    const size_t from = sim.requestCount(kb), saves = sim.saves(kb);
    type(field, text);
    if (!saved) return;
    ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1 && f.page->logic().pendingWrites() == 0; }))
        << text.toStdString();
    EXPECT_EQ(writesSince(kb, from), (WriteList{{kAnalogCmd, 20}, {kSaveAllCmd, 0}})) << text.toStdString();
  }
  // The keyboard's record of key 20 and the page's are the same; the rapid-trigger top held.
  uint16_t heldTop() {
    auto record = awaitValue(f.model->freshAnalogKeyInfo(20));
    EXPECT_NE(record, nullptr);
    return record ? record->rapidTriggerTop().value_or(0) : 0;
  }
  AnalogValueField* topField() { return f.page->rapidPanel()->field(RapidTriggerPanel::top); }
};

// A refused entry (a number past the key's travel of 3.9 mm, or with a sign a travel cannot
// have) writes nothing, and the field shows what the keyboard holds: the value typed before
// it, not the one the field was first given.
TEST_P(PerformanceFields, ARefusedEntryWritesNothingAndShowsTheKeyboardsValue) {
  auto& sim = SimLibrary::get();
  const size_t kb = GetParam();
  ASSERT_EQ(topField()->edit()->text(), QStringLiteral("1.21"));
  enter(topField(), QStringLiteral("2"));
  EXPECT_EQ(heldTop(), 2000);
  EXPECT_EQ(topField()->edit()->text(), QStringLiteral("2.00")) << "the field shows what was written";
  struct Case {
    const char* refused;
    const char* next;
    uint16_t nextUm;
  };
  for (const Case& c : {Case{"15", "2.5", 2500}, Case{"9", "1.75", 1750}, Case{"4.5", "3", 3000},
                        Case{"1,5", "2.25", 2250}}) {
    SCOPED_TRACE(c.refused);
    const QString shown = topField()->edit()->text();
    const size_t from = sim.requestCount(kb);
    type(topField(), QString::fromLatin1(c.refused));
    EXPECT_EQ(topField()->edit()->text(), shown) << "the keyboard's value again";
    EXPECT_TRUE(topField()->valid());
    // The next entry's write is the only one since the refused one.
    enter(topField(), QString::fromLatin1(c.next));
    EXPECT_EQ(writesSince(kb, from), (WriteList{{kAnalogCmd, 20}, {kSaveAllCmd, 0}}));
    EXPECT_EQ(heldTop(), c.nextUm);
  }
}

// An entry the page's rules limit shows the value written, not the typed text: the TKL keeps
// the press sensitivity within the range's top.
TEST_P(PerformanceFields, AFinishedEntryShowsWhatWasWritten) {
  const size_t kb = GetParam();
  enter(topField(), QStringLiteral("0.5"));
  auto* press = f.page->rapidPanel()->field(RapidTriggerPanel::press);
  enter(press, QStringLiteral("0.8"));
  const auto held = awaitValue(f.model->freshAnalogKeyInfo(20))->rapidTriggerLevel();
  EXPECT_EQ(held, kb == kTklKeyboard ? 500 : 800);
  EXPECT_EQ(press->edit()->text(), QString::number(held.value_or(0) / 1000.0, 'f', 2));
  EXPECT_TRUE(press->edit()->hasFocus()) << "the field keeps the focus after Enter";
}

// A character a travel cannot have, typed into the number, leaves the number as it was; a
// letter typed over the whole text empties it, and the frame's rule for an empty field holds.
TEST_P(PerformanceFields, ARefusedCharacterLeavesTheNumberAsItWas) {
  auto& sim = SimLibrary::get();
  const size_t kb = GetParam();
  const bool emptyValid = kb != kTklKeyboard;
  enter(topField(), QStringLiteral("2.48"));
  QLineEdit* edit = topField()->edit();
  click(edit);
  QTest::keyClick(edit, Qt::Key_Home);
  QTest::keyClick(edit, Qt::Key_Right);
  QTest::keyClicks(edit, QStringLiteral("ab"));
  EXPECT_EQ(edit->text(), QStringLiteral("2.48"));
  QTest::keyClick(edit, Qt::Key_End);
  QTest::keyClicks(edit, QStringLiteral(".5"));
  EXPECT_EQ(edit->text(), QStringLiteral("2.48")) << "a second point, a third decimal";
  // An Enter on the value the key holds changes nothing: nothing goes out (a write would be
  // under way as the Enter returns).
  const size_t saves = sim.saves(kb);
  const size_t unchanged = sim.requestCount(kb);
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(f.page->logic().pendingWrites(), 0);
  EXPECT_EQ(sim.requestCount(kb), unchanged);
  EXPECT_EQ(heldTop(), 2480);

  // A letter over the selected text.
  edit->selectAll();
  QTest::keyClicks(edit, QStringLiteral("a"));
  EXPECT_EQ(edit->text(), QString());
  EXPECT_EQ(topField()->valid(), emptyValid) << "the TKL marks an empty field";
  const size_t from = sim.requestCount(kb);
  QTest::keyClick(edit, Qt::Key_Return);
  if (emptyValid) {
    // Emptied over the value the key holds: nothing changes and nothing is written; the
    // field stays empty until another value comes.
    EXPECT_EQ(f.page->logic().pendingWrites(), 0);
    EXPECT_EQ(sim.requestCount(kb), from);
    EXPECT_EQ(sim.saves(kb), saves);
    EXPECT_EQ(edit->text(), QString());
  } else {
    EXPECT_EQ(edit->text(), QStringLiteral("2.48")) << "refused: the keyboard's value again";
    // Deleting the last character is refused.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("3"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QStringLiteral("3"));
    // The value the key holds typed again: nothing to write.
    enter(topField(), QStringLiteral("2.48"), false);
    EXPECT_EQ(f.page->logic().pendingWrites(), 0);
    EXPECT_EQ(writesSince(kb, from), WriteList{}) << "no entry changed the key";
  }
  EXPECT_EQ(heldTop(), 2480);
}

INSTANTIATE_TEST_SUITE_P(BothFrames, PerformanceFields, ::testing::Values(kTklKeyboard, kSixtyKeyboard),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                           return param.param == kTklKeyboard ? "Tkl" : "Sixty";
                         });

// In German the fields show and take a decimal comma, as the labels write lengths; a point
// is taken too.
TEST(PerformanceFieldsInGerman, TakeAndShowTheDecimalComma) {
  l10n::LocalizationScope scope(nullptr, [] { return std::vector<l10n::Locale>{l10n::Locale::fromTag(u"de")}; });
  ui::setLocalizationScope(&scope);
  struct Unset {
    ~Unset() { ui::setLocalizationScope(nullptr); }
  } unset;
  for (const size_t kb : {kTklKeyboard, kSixtyKeyboard}) {
    SCOPED_TRACE(kb == kTklKeyboard ? "tkl" : "sixty");
    auto& sim = SimLibrary::get();
    AnalogRestore restore(kb);
    auto f = openFrame(kb);
    ASSERT_TRUE(runUntil([&] { return loadedPage(*f.page); }));
    clickKey(*f.page, 20);
    auto* field = f.page->rapidPanel()->field(RapidTriggerPanel::top);
    EXPECT_EQ(field->edit()->text(), QStringLiteral("1,21"));
    for (const auto& [typed, um, shown] : {std::tuple{"1,5", 1500, "1,50"}, std::tuple{"1.25", 1250, "1,25"}}) {
      const size_t saves = sim.saves(kb);
      type(field, QString::fromLatin1(typed));
      ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1 && f.page->logic().pendingWrites() == 0; }))
          << typed;
      EXPECT_EQ(awaitValue(f.model->freshAnalogKeyInfo(20))->rapidTriggerTop(), um) << typed;
      EXPECT_EQ(field->edit()->text(), QString::fromLatin1(shown));
    }
  }
}

}  // namespace
}  // namespace quillon::testing
