#include <gtest/gtest.h>

#include "logic/lighting/picker_fields.h"

namespace quillon::lighting {
namespace {

TEST(PickerFields, NumberFieldsRefuseWhatIsNotAWholeNumberInRange) {
  struct Case {
    const char* text;
    int maximum;
    bool accepted;
  };
  const Case cases[] = {
      {"", 255, true},    {"0", 255, true},     {"255", 255, true},  {"256", 255, false},
      {"007", 255, true}, {"2555", 255, false}, {"-1", 255, false},  {"+5", 255, false},
      {" 5", 255, false}, {"1.5", 255, false},  {"1e2", 255, false}, {"360", 360, true},
      {"361", 360, false}, {"100", 100, true},  {"101", 100, false},
      {"99999999999999999999", 255, false}, {"00000000000000000012", 255, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(acceptsNumberEdit(QString::fromLatin1(c.text), c.maximum), c.accepted) << c.text;
  }
  EXPECT_EQ(fieldNumber(u"007"), 7);
  EXPECT_EQ(fieldNumber(u""), std::nullopt);
}

// A typed "007" is shown as 7 at the next build: the text is rewritten where it differs from
// the channel in decimal.
TEST(PickerFields, ALeadingZeroIsRewrittenAndAnEqualTextIsLeftAlone) {
  Hsv colour = withChannel(argbToHsv(0xFF102030), RgbChannel::red, *fieldNumber(u"007"));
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
    EXPECT_EQ(hsvToArgb(colourFromComponents(c.format, texts)), c.argb);
  }
  EXPECT_EQ(hexFieldText(argbToHsv(0xFFFF2800)), QStringLiteral("FF2800"));
}

TEST(PickerFields, EmptyComponentsCountAsZeroAndOverlargeOnesAreHeld) {
  EXPECT_EQ(hsvToArgb(colourFromComponents(ColorFormat::rgb, {"", "128", "64"})), 0xFF008040u);
  Hsv hsv = colourFromComponents(ColorFormat::hsv, {"400", "150", ""});
  EXPECT_EQ(hsv, (Hsv{1, 360, 1, 0}));
  Hsv hsl = colourFromComponents(ColorFormat::hsl, {"120", "100", "50"});
  EXPECT_EQ(hsvToArgb(hsl), 0xFF00FF00u);
}

TEST(PickerFields, TheHexFieldTakesSixHexDigitsInUpperCase) {
  struct Case {
    const char* edit;
    std::optional<const char*> accepted;
  };
  const Case cases[] = {{"ff28", "FF28"}, {"", ""},           {"abcdef", "ABCDEF"},
                        {"#ff", std::nullopt}, {"12345g", std::nullopt},
                        {"1234567", std::nullopt}};
  for (const Case& c : cases) {
    std::optional<QString> accepted = acceptedHexEdit(QString::fromLatin1(c.edit));
    ASSERT_EQ(accepted.has_value(), c.accepted.has_value()) << c.edit;
    if (accepted) {
      EXPECT_EQ(*accepted, QString::fromLatin1(*c.accepted));
    }
  }
  EXPECT_EQ(colourFromHexField(u"FF280"), std::nullopt) << "five digits send nothing";
  ASSERT_TRUE(colourFromHexField(u"FF2800"));
  EXPECT_EQ(hsvToArgb(*colourFromHexField(u"FF2800")), 0xFFFF2800u);
}


// What typing or pasting leaves in a field: the characters the field takes, the cursor
// after the same text it stood after.
TEST(PickerFields, TypedAndPastedTextIsFilteredToWhatTheFieldTakes) {
  struct Case {
    const char* previous;
    const char* edit;
    int cursor;
    bool hex;
    int maximum;
    std::optional<FilteredEdit> left;
  };
  const Case cases[] = {
      {"", "#FF8000", 7, true, 0, FilteredEdit{"FF8000", 6}},
      {"", "#ff80", 5, true, 0, FilteredEdit{"FF80", 4}},
      {"12", "1x2", 2, true, 0, FilteredEdit{"12", 1}},
      {"FF80", "FF80zz", 6, true, 0, FilteredEdit{"FF80", 4}},
      {"FF", "FF1234567", 9, true, 0, FilteredEdit{"FF1234", 6}},
      // A seventh digit typed into a full field is refused (the field keeps its six).
      {"FF8000", "FF80001", 7, true, 0, std::nullopt},
      {"", "12px", 4, false, 255, FilteredEdit{"12", 2}},
      {"", " 2 5 5", 6, false, 255, FilteredEdit{"255", 3}},
      {"", "-7", 2, false, 255, FilteredEdit{"7", 1}},
      {"255", "2555", 4, false, 255, std::nullopt},
      {"36", "360", 3, false, 360, FilteredEdit{"360", 3}},
      {"36", "361", 3, false, 360, std::nullopt},
      {"", "1.5", 3, false, 100, FilteredEdit{"15", 2}},
      {"5", "", 0, false, 100, FilteredEdit{"", 0}},
  };
  for (const Case& c : cases) {
    const QString previous = QString::fromLatin1(c.previous);
    const QString edit = QString::fromLatin1(c.edit);
    const auto left = c.hex ? filteredHexEdit(previous, edit, c.cursor)
                            : filteredNumberEdit(edit, c.cursor, c.maximum);
    EXPECT_EQ(left, c.left) << c.edit;
  }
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

  // Entered texts: components by format, empty as 0; the hex field only with six digits.
  fields.chooseFormat(ColorFormat::rgb);
  ASSERT_TRUE(fields.entered({"", "128", "64"}));
  EXPECT_EQ(hsvToArgb(*fields.entered({"", "128", "64"})), 0xFF008040u);
  fields.chooseFormat(ColorFormat::hsv);
  EXPECT_EQ(*fields.entered({"120", "50", "100"}), (Hsv{1, 120, 0.5, 1}));
  fields.chooseFormat(ColorFormat::hsl);
  EXPECT_EQ(hsvToArgb(*fields.entered({"120", "100", "50"})), 0xFF00FF00u);
  fields.chooseFormat(ColorFormat::hex);
  EXPECT_EQ(fields.entered({"FF80"}), std::nullopt);
  ASSERT_TRUE(fields.entered({"FF8000"}));
  EXPECT_EQ(hsvToArgb(*fields.entered({"FF8000"})), 0xFFFF8000u);
}

}  // namespace
}  // namespace quillon::lighting
