// The analog value field's entry without the field: which edits it keeps, which entries it
// reports, and when the page's value replaces the text.
#include "logic/performance/analog_entry.h"

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace quillon::performance {
namespace {

const AnalogEntry::Rules kPoint{u'.', true};   // the 60%, in English
const AnalogEntry::Rules kComma{u',', false};  // the TKL, in German

TEST(AnalogEntryFilter, KeepsWhatATravelCanHave) {
  struct Case {
    const char* name;
    AnalogEntry::Rules rules;
    const char* before;
    const char* edited;
    const char* kept;
  };
  const Case cases[] = {
      {"a digit", kPoint, "2.4", "2.48", "2.48"},
      {"a third decimal", kPoint, "2.48", "2.485", "2.48"},
      {"a second point", kPoint, "2.48", "2.4.8", "2.48"},
      {"a letter inside the number", kPoint, "2.48", "2a.48", "2.48"},
      {"a letter at its start", kPoint, "2.48", "a2.48", "2.48"},
      {"a comma in English", kPoint, "1", "1,", "1"},
      {"the comma in German", kComma, "1", "1,", "1,"},
      {"a point in German too", kComma, "1", "1.", "1."},
      {"both signs", kComma, "1,5", "1,.5", "1,5"},
      {"a letter over the whole text", kPoint, "0.50", "a", ""},
      {"a letter over the whole text, TKL", kComma, "0,50", "a", ""},
      {"a pasted number over the whole text", kPoint, "0.50", "1.256mm", "1.25"},
      {"the last character deleted", kPoint, "3", "", ""},
      {"the last character deleted, TKL", kComma, "3", "", "3"},
  };
  for (const auto& c : cases) {
    const AnalogEntry entry(c.rules);
    EXPECT_EQ(entry.filter(QString::fromUtf8(c.before), QString::fromUtf8(c.edited)), QString::fromUtf8(c.kept))
        << c.name;
  }
}

TEST(AnalogEntry, ReportsOnlyValidEntriesAndShowsThePagesValueAfterThem) {
  AnalogEntry entry(kComma);
  EXPECT_TRUE(entry.show(1.21, 3.9));
  EXPECT_EQ(entry.text(), QStringLiteral("1,21"));
  entry.edited(QStringLiteral("2"));
  EXPECT_FALSE(entry.show(1.5, 3.9)) << "what the user types stays";
  EXPECT_EQ(entry.finish(), 2.0);
  // The page limits the value: the text shows what was written.
  EXPECT_TRUE(entry.show(1.8, 3.9));
  EXPECT_EQ(entry.text(), QStringLiteral("1,80"));
  for (const char* refused : {"15", "0", "0,00", ","}) {
    entry.edited(QString::fromUtf8(refused));
    EXPECT_FALSE(entry.valid()) << refused;
    EXPECT_EQ(entry.finish(), std::nullopt) << refused;
    EXPECT_EQ(entry.text(), QStringLiteral("1,80")) << refused;
    EXPECT_TRUE(entry.valid());
  }
  entry.edited(QStringLiteral("1.5"));
  EXPECT_EQ(entry.finish(), 1.5) << "a point is taken too";
  EXPECT_TRUE(entry.show(1.5, 3.9));
  // The shown key's own value typed again, or its text left as it is, is reported all the
  // same (another selected key may hold another value); the page's value replaces the text.
  for (const char* same : {"1,5", "1.50", "1,50"}) {
    entry.edited(QString::fromUtf8(same));
    EXPECT_EQ(entry.finish(), 1.5) << same;
    entry.show(1.5, 3.9);
    EXPECT_EQ(entry.text(), QStringLiteral("1,50")) << same;
  }
  EXPECT_EQ(entry.finish(), 1.5) << "an Enter on the shown text";
  entry.edited(QStringLiteral("1,8"));
  EXPECT_EQ(entry.finish(), 1.8);
  EXPECT_TRUE(entry.show(1.8, 3.9));
  EXPECT_EQ(entry.text(), QStringLiteral("1,80"));
  // A value of 0 is shown, marked.
  EXPECT_TRUE(entry.show(0, 3.9));
  EXPECT_EQ(entry.text(), QStringLiteral("0,00"));
  EXPECT_FALSE(entry.valid());
}

TEST(AnalogEntry, AnEmptyEntryOfTheSixtyCommitsTheLastValueAndStaysEmpty) {
  AnalogEntry entry(kPoint);
  entry.show(0.5, 4.0);
  entry.edited(QStringLiteral("1.2"));
  entry.edited(QString());
  EXPECT_TRUE(entry.valid());
  EXPECT_EQ(entry.finish(), 1.2) << "the last valid value";
  EXPECT_TRUE(entry.show(1.2, 4.0)) << "another value replaces the empty text";
  EXPECT_EQ(entry.text(), QStringLiteral("1.20"));
  entry.edited(QString());
  EXPECT_EQ(entry.finish(), 1.2) << "emptied over the page's value: the page's value";
  EXPECT_FALSE(entry.show(1.2, 4.0)) << "the same value leaves it empty";
  EXPECT_EQ(entry.text(), QString());
}

}  // namespace
}  // namespace quillon::performance
