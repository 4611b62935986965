// How the advanced-key editors fit their captions, in every language: the DKS slots' caption
// stays within the slot column (wrapped, a long word hyphenated, before it is made smaller), and
// a text under a heading is never larger than the heading as drawn.
#include <QFontMetricsF>

#include <gtest/gtest.h>

#include "logic/l10n/texts_table.h"
#include "screens/advanced_keys/editors.h"
#include "ui/theme/fonts.h"
#include "ui/widgets/painting.h"
#include "widget_support/shown_locale.h"

namespace quillon::testing {
namespace {

TEST(DksSlotCaption, EveryLanguageStaysWithinTheSlotColumn) {
  const char16_t* tags[] = {u"de", u"en", u"es", u"fil", u"fr", u"id", u"ja",
                            u"ko", u"pt", u"ru", u"th", u"vi", u"zh"};
  ShownLocale shown(u"en");
  for (const char16_t* tag : tags) {
    shown.scope().setLocale(l10n::Locale::fromTag(tag));
    const QString text = ui::texts()->bindings();
    const QFont font = ui::fontFor(ui::FontFace::visby, 9.45, 600);
    const auto caption = screens::advanced_keys::dksBindingsCaption(text, font, 219);
    const std::string where = QString::fromUtf16(tag).toStdString() + ": " + text.toStdString();
    ASSERT_FALSE(caption.lines.isEmpty()) << where;
    EXPECT_LE(caption.lines.size(), 2) << where;
    EXPECT_GE(caption.font.pixelSize(), 7) << where;
    const QFontMetricsF fm(caption.font);
    for (const QString& line : caption.lines) {
      EXPECT_LE(fm.horizontalAdvance(line), screens::advanced_keys::kDksSlotWidth + 0.5)
          << where << ": " << line.toStdString();
    }
    EXPECT_DOUBLE_EQ(caption.box.left(), screens::advanced_keys::kDksSlotLeft) << where;
    EXPECT_DOUBLE_EQ(caption.box.width(), screens::advanced_keys::kDksSlotWidth) << where;
    EXPECT_DOUBLE_EQ(caption.box.bottom(), 219) << where << ": it stands on the slots' top";
  }
  // A caption that fits keeps its size and its one line.
  shown.scope().setLocale(l10n::Locale::fromTag(u"en"));
  const QFont font = ui::fontFor(ui::FontFace::visby, 9.45, 600);
  const auto plain = screens::advanced_keys::dksBindingsCaption(QStringLiteral("Keys"), font, 144);
  EXPECT_EQ(plain.lines, QStringList{QStringLiteral("Keys")});
  EXPECT_EQ(plain.font.pixelSize(), font.pixelSize());
}

TEST(HeadingRule, ATextUnderAHeadingIsNeverLargerThanTheHeading) {
  struct Case {
    double heading;
    double text;
    double shown;
  };
  const Case cases[] = {
      {18, 14, 14},  // the heading at its own size: the text keeps its own
      {12, 14, 12},  // a heading made smaller to fit: the text no larger
      {14, 14, 14},
      {13.5, 14, 13.5},
  };
  for (const Case& c : cases) {
    ui::TextStyle heading;
    heading.size = c.heading;
    heading.weight = 700;
    ui::TextStyle text;
    text.size = c.text;
    text.weight = 500;
    const ui::TextStyle shown = ui::underHeading(text, heading);
    EXPECT_DOUBLE_EQ(shown.size, c.shown) << c.heading << " over " << c.text;
    EXPECT_EQ(shown.weight, 500) << "the text keeps its weight";
  }
}

}  // namespace
}  // namespace quillon::testing
