#include <gtest/gtest.h>

#include "logic/lighting/picker_fields.h"

namespace quillon::lighting {
namespace {

// The component fields take the pages' whole-number rule over each format's range; the 60%
// picker's R, G and B fields that over 0 to 255.
TEST(PickerFields, EachComponentFieldTakesTheNumbersOfItsFormat) {
  EXPECT_EQ(kChannelRange, (pages::NumberRange{0, 255}));
  const std::pair<ColorFormat, std::array<int64_t, 3>> maxima[] = {
      {ColorFormat::rgb, {255, 255, 255}},
      {ColorFormat::hsv, {360, 100, 100}},
      {ColorFormat::hsl, {360, 100, 100}}};
  for (const auto& [format, max] : maxima) {
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(componentRange(format, i), (pages::NumberRange{0, max[i]}))
          << formatName(format).toStdString() << i;
    }
  }
  struct Case {
    const char* text;
    ColorFormat format;
    size_t field;
    bool taken;
  };
  const Case cases[] = {
      {"255", ColorFormat::rgb, 0, true},  {"256", ColorFormat::rgb, 0, false},
      {"2555", ColorFormat::rgb, 0, false}, {"360", ColorFormat::hsv, 0, true},
      {"361", ColorFormat::hsv, 0, false}, {"101", ColorFormat::hsl, 2, false},
      {"75%", ColorFormat::hsv, 1, false}, {"1.5", ColorFormat::hsv, 1, false},
      {"12px", ColorFormat::rgb, 1, false}, {"-7", ColorFormat::rgb, 2, false},
      {"", ColorFormat::rgb, 2, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pages::takesNumberEdit(QString::fromLatin1(c.text), componentRange(c.format, c.field)), c.taken)
        << c.text;
  }
}

// A typed "007" is shown as 7 at the next build: the text is rewritten where it differs from
// the channel in decimal.
TEST(PickerFields, ALeadingZeroIsRewrittenAndAnEqualTextIsLeftAlone) {
  Hsv colour = withChannel(argbToHsv(0xFF102030), RgbChannel::red,
                           static_cast<int>(*pages::enteredNumber(u"007", kChannelRange)));
  EXPECT_EQ(hsvToArgb(colour), 0xFF072030u);
  QString shown = channelText(colour, RgbChannel::red);
  EXPECT_EQ(shown, QStringLiteral("7"));
  EXPECT_EQ(rewrittenField({QStringLiteral("007"), 3, 3}, shown),
            (FieldText{QStringLiteral("7"), 1, 1}));
  EXPECT_EQ(rewrittenField({QStringLiteral("7"), 1, 1}, shown), std::nullopt);
  // A selection inside the new text stays; one beyond it becomes the end.
  EXPECT_EQ(rewrittenField({QStringLiteral("12"), 0, 1}, QStringLiteral("250")),
            (FieldText{QStringLiteral("250"), 0, 1}));
  EXPECT_EQ(rewrittenField({QStringLiteral("2555"), 2, 4}, QStringLiteral("25")),
            (FieldText{QStringLiteral("25"), 2, 2}));
}

TEST(PickerFields, ATypedChannelKeepsTheBoundColoursAlpha) {
  Hsv transparentRed = argbToHsv(0x00FF0000);
  EXPECT_EQ(hsvToArgb(withChannel(transparentRed, RgbChannel::green, 255)), 0x00FFFF00u);
  EXPECT_EQ(hsvToArgb(withChannel(argbToHsv(0xFF000000), RgbChannel::blue, 300)), 0xFF0000FFu);
}

TEST(PickerFields, EachFormatShowsAndReadsTheColour) {
  struct Case {
    ColorFormat format;
    uint32_t argb;
    std::array<const char*, 3> texts;
  };
  const Case cases[] = {
      {ColorFormat::rgb, 0xFFFF0000, {"255", "0", "0"}},
      {ColorFormat::hsv, 0xFFFF0000, {"0", "100", "100"}},
      {ColorFormat::hsl, 0xFFFF0000, {"0", "100", "50"}},
      {ColorFormat::hsl, 0xFFFFFFFF, {"0", "0", "100"}},
      {ColorFormat::rgb, 0xFF1B2A93, {"27", "42", "147"}},
      {ColorFormat::hsv, 0xFF00FF00, {"120", "100", "100"}},
      {ColorFormat::hsl, 0xFF000080, {"240", "100", "25"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(formatName(c.format).toStdString() + " " + std::to_string(c.argb));
    std::array<QString, 3> texts = componentTexts(c.format, argbToHsv(c.argb));
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(texts[i], QString::fromLatin1(c.texts[i]));
    const auto read = colourFromComponents(c.format, texts);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(hsvToArgb(*read), c.argb);
  }
  EXPECT_EQ(hexFieldText(argbToHsv(0xFFFF2800)), QStringLiteral("FF2800"));
}

// An emptied component gives no colour: nothing is sent for it.
TEST(PickerFields, AnEmptiedComponentGivesNoColour) {
  EXPECT_EQ(colourFromComponents(ColorFormat::rgb, {"", "128", "64"}), std::nullopt);
  EXPECT_EQ(colourFromComponents(ColorFormat::hsv, {"120", "50", ""}), std::nullopt);
  const auto hsl = colourFromComponents(ColorFormat::hsl, {"120", "100", "50"});
  ASSERT_TRUE(hsl.has_value());
  EXPECT_EQ(hsvToArgb(*hsl), 0xFF00FF00u);
}

// The hex field takes at most six hex digits, in upper case, and a "#" in front of them; any
// other edit is refused whole, nothing of it left out.
TEST(PickerFields, TheHexFieldTakesSixHexDigitsAndRefusesAnyOtherEdit) {
  struct Case {
    const char* previous;
    const char* edit;
    int cursor;
    std::optional<FieldEdit> left;
  };
  const Case cases[] = {
      {"", "ff28", 4, FieldEdit{"FF28", 4}},
      {"", "abcdef", 6, FieldEdit{"ABCDEF", 6}},
      {"FF28", "FF2", 3, FieldEdit{"FF2", 3}},
      {"FF28", "", 0, FieldEdit{"", 0}},
      {"", "#FF8000", 7, FieldEdit{"FF8000", 6}},
      {"", "#ff80", 5, FieldEdit{"FF80", 4}},
      {"C8FF80", "g", 1, std::nullopt},
      {"12", "1x2", 2, std::nullopt},
      {"FF80", "FF80zz", 6, std::nullopt},
      {"", "12 AB34", 7, std::nullopt},
      {"FF", "FF1234567", 9, std::nullopt},
      {"FF8000", "FF80001", 7, std::nullopt},
      {"", "1234567", 7, std::nullopt},
      {"", "##12", 4, std::nullopt},
      {"C8FF80", "#C8FF80", 1, std::nullopt},
      {"", "#", 1, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hexEdit(QString::fromLatin1(c.previous), QString::fromLatin1(c.edit), c.cursor), c.left)
        << c.previous << " -> " << c.edit;
  }
  EXPECT_EQ(colourFromHexField(u"FF280"), std::nullopt) << "five digits send nothing";
  ASSERT_TRUE(colourFromHexField(u"FF2800"));
  EXPECT_EQ(hsvToArgb(*colourFromHexField(u"FF2800")), 0xFFFF2800u);
}

// The drop-down's format and the fields' texts: a format change and a new colour rewrite
// them, the same colour and the same format leave them; what the user leaves gives the colour.
TEST(PickerFields, TheColourTextFieldRewritesItsFieldsByFormatAndColour) {
  ColourTextFields fields(argbToHsv(0xFFFF0000));
  EXPECT_EQ(fields.format(), ColorFormat::rgb);
  EXPECT_EQ(fields.texts(), (std::vector<QString>{"255", "0", "0"}));
  EXPECT_FALSE(fields.chooseFormat(ColorFormat::rgb)) << "the current format changes nothing";
  const std::pair<ColorFormat, std::vector<QString>> red[] = {
      {ColorFormat::hsv, {"0", "100", "100"}},
      {ColorFormat::hsl, {"0", "100", "50"}},
      {ColorFormat::hex, {"FF0000"}},
  };
  for (const auto& [format, texts] : red) {
    EXPECT_TRUE(fields.chooseFormat(format));
    EXPECT_EQ(fields.texts(), texts);
  }
  EXPECT_FALSE(fields.show(argbToHsv(0xFFFF0000))) << "the same colour rewrites nothing";
  EXPECT_TRUE(fields.show(argbToHsv(0xFFFFFFFF)));
  fields.chooseFormat(ColorFormat::hsl);
  EXPECT_EQ(fields.texts(), (std::vector<QString>{"0", "0", "100"})) << "white in HSL";

  // Entered texts: components by format, none while one is empty; the hex field only with six
  // digits.
  fields.chooseFormat(ColorFormat::rgb);
  EXPECT_EQ(fields.entered({"", "128", "64"}), std::nullopt);
  ASSERT_TRUE(fields.entered({"0", "128", "64"}));
  EXPECT_EQ(hsvToArgb(*fields.entered({"0", "128", "64"})), 0xFF008040u);
  fields.chooseFormat(ColorFormat::hsv);
  EXPECT_EQ(*fields.entered({"120", "50", "100"}), (Hsv{1, 120, 0.5, 1}));
  fields.chooseFormat(ColorFormat::hsl);
  EXPECT_EQ(hsvToArgb(*fields.entered({"120", "100", "50"})), 0xFF00FF00u);
  fields.chooseFormat(ColorFormat::hex);
  EXPECT_EQ(fields.entered({"FF80"}), std::nullopt);
  ASSERT_TRUE(fields.entered({"FF8000"}));
  EXPECT_EQ(hsvToArgb(*fields.entered({"FF8000"})), 0xFFFF8000u);
}

// A field the focus leaves without a colour shows the picker's colour again; one that gives a
// colour keeps what was typed.
TEST(PickerFields, AFieldLeftWithoutAColourShowsTheColourAgain) {
  ColourTextFields fields(argbToHsv(0xFFC8FF80));
  EXPECT_EQ(fields.textOnLeaving(0, u""), QStringLiteral("200"));
  EXPECT_EQ(fields.textOnLeaving(2, u""), QStringLiteral("128"));
  EXPECT_EQ(fields.textOnLeaving(0, u"007"), std::nullopt);
  EXPECT_EQ(fields.textOnLeaving(1, u"255"), std::nullopt);
  fields.chooseFormat(ColorFormat::hsv);
  EXPECT_EQ(fields.textOnLeaving(0, u""), fields.texts()[0]);
  fields.chooseFormat(ColorFormat::hex);
  EXPECT_EQ(fields.textOnLeaving(0, u"C8F"), QStringLiteral("C8FF80"));
  EXPECT_EQ(fields.textOnLeaving(0, u""), QStringLiteral("C8FF80"));
  EXPECT_EQ(fields.textOnLeaving(0, u"123456"), std::nullopt);
  EXPECT_EQ(fields.textOnLeaving(0, u"C8FF80"), std::nullopt);
}

}  // namespace
}  // namespace quillon::lighting
