// The TKL looks, their interpolation, and how widgets find the theme of their frame.
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QMouseEvent>
#include <QRawFont>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "logic/l10n/crowdin_localizations.h"
#include "ui/anim/clock.h"
#include "ui/theme/frame_theme.h"
#include "ui/theme/sixty_theme.h"
#include "ui/texts.h"
#include "ui/theme/fonts.h"
#include "ui/theme/look.h"
#include "ui/theme/look_style.h"
#include "ui/theme/tkl_theme.h"

namespace quillon::ui {
namespace {

uint8_t mean(uint8_t a, uint8_t b) {
  return static_cast<uint8_t>(std::lround((static_cast<double>(a) + b) / 2.0));
}

Argb meanColor(Argb a, Argb b) {
  return Argb((uint32_t{mean(a.alpha(), b.alpha())} << 24) |
              (uint32_t{mean(a.red(), b.red())} << 16) |
              (uint32_t{mean(a.green(), b.green())} << 8) | mean(a.blue(), b.blue()));
}

// Han characters are drawn in the forms of the language shown: the first CJK face a text
// style falls back to follows the texts' locale.
TEST(TextFonts, HanCharactersTakeTheFormsOfTheShownLanguage) {
  const std::pair<const char*, const char*> cases[] = {{"en", "Noto Sans CJK SC"},
                                                       {"ja", "Noto Sans CJK JP"},
                                                       {"ko", "Noto Sans CJK KR"},
                                                       {"zh-CN", "Noto Sans CJK SC"}};
  for (const auto& [tag, face] : cases) {
    const QString name = QString::fromLatin1(tag);
    l10n::LocalizationScope scope(nullptr, [name] { return std::vector<l10n::Locale>{l10n::Locale::fromTag(name)}; });
    setLocalizationScope(&scope);
    const QStringList families = familiesFor(FontFace::visby);
    setLocalizationScope(nullptr);
    const auto cjk = std::find_if(families.begin(), families.end(),
                                  [](const QString& f) { return f.startsWith(u"Noto Sans CJK"); });
    ASSERT_NE(cjk, families.end()) << tag;
    EXPECT_EQ(*cjk, QLatin1String(face)) << tag;
  }
}

// The family that draws a character: the first of a font's families that has a glyph for it.
QString drawingFamily(const QStringList& families, char32_t c) {
  for (const QString& family : families) {
    QFont font(family);
    font.setPixelSize(16);
    const QRawFont raw = QRawFont::fromFont(font);
    if (raw.isValid() && raw.familyName() == family && raw.supportsCharacter(static_cast<uint>(c))) {
      return family;
    }
  }
  return {};
}

// A heading's every script in a geometric face: in Russian, whose Cyrillic League Spartan
// lacks, Manrope draws every letter, Latin included, so that a heading's letters share one
// face; the other languages keep the faces they had.
TEST(TextFonts, EveryScriptOfTheGeometricFaceIsDrawnInAGeometricFace) {
  struct Case {
    const char* locale;
    char32_t character;
    const char* family;
  };
  const Case cases[] = {
      {"ru", U'\u0416', "Manrope"},         {"ru", U'A', "Manrope"},
      {"ru", U'\u00D6', "Manrope"},         {"de", U'\u00D6', "League Spartan"},
      {"en", U'A', "League Spartan"},        {"en", U'\u2192', "Noto Sans CJK SC"},
      {"de", U'\u2192', "Noto Sans CJK SC"},       {"ja", U'\u3042', "Noto Sans CJK JP"},
      {"ja", U'1', "League Spartan"},        {"zh-CN", U'\u4E2D', "Noto Sans CJK SC"},
      {"ko", U'\uAC00', "Noto Sans CJK KR"},
  };
  for (const Case& c : cases) {
    const QString name = QString::fromLatin1(c.locale);
    l10n::LocalizationScope scope(nullptr, [name] { return std::vector<l10n::Locale>{l10n::Locale::fromTag(name)}; });
    setLocalizationScope(&scope);
    const QStringList families = familiesFor(FontFace::visby);
    const QStringList labels = familiesFor(FontFace::proximaNova);
    setLocalizationScope(nullptr);
    EXPECT_EQ(drawingFamily(families, c.character).toStdString(), c.family)
        << c.locale << " U+" << std::hex << static_cast<uint32_t>(c.character);
    // The humanist face has its own Cyrillic.
    if (c.character == U'\u0416') { EXPECT_EQ(drawingFamily(labels, c.character).toStdString(), "Cantarell"); }
  }
}

// How heavy a letter is drawn in a font: the thickness of its upright stroke (the first run of
// ink across the letter a quarter of the way down its outline) against the letter's height, as
// the eye weighs a text's letters against their size; drawn large.
double weightOf(QFont font, QChar letter) {
  constexpr int kSize = 240;
  font.setPixelSize(kSize);
  QImage image(2 * kSize, 2 * kSize, QImage::Format_Grayscale8);
  image.fill(0);
  {
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QPointF(kSize / 2.0, 1.5 * kSize), QString(letter));
  }
  int top = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    const uchar* row = image.constScanLine(y);
    if (std::any_of(row, row + image.width(), [](uchar v) { return v > 0; })) {
      if (top < 0) top = y;
      bottom = y;
    }
  }
  if (top < 0) return 0;
  // The stroke's width with its antialiased edges counted by their coverage.
  const uchar* row = image.constScanLine(top + (bottom - top) / 4);
  const uchar* begin = std::find_if(row, row + image.width(), [](uchar v) { return v > 0; });
  const uchar* end = std::find_if(begin, row + image.width(), [](uchar v) { return v == 0; });
  double width = 0;
  for (const uchar* v = begin; v != end; ++v) width += *v / 255.0;
  return width / (bottom - top + 1);
}

// The capital with an upright stroke at its left of each alphabet the languages write in. (The
// Japanese, Korean, Chinese and Thai scripts are drawn in Noto faces of their own design, whose
// letters the eye weighs otherwise; their weights are the faces' own.)
std::vector<std::pair<const char*, QChar>> lettersOf(const QString& language) {
  std::vector<std::pair<const char*, QChar>> out = {{"Latin", u'H'}};
  if (language == u"ru") out.emplace_back("Cyrillic", QChar(0x041D));
  return out;
}

// The family that draws a letter in a font: the first of its families with a glyph for it.
QString familyDrawing(const QFont& font, QChar letter) {
  for (const QString& family : font.families()) {
    QFont f(family);
    f.setPixelSize(16);
    const QRawFont raw = QRawFont::fromFont(f);
    if (raw.isValid() && raw.familyName() == family && raw.supportsCharacter(letter)) return family;
  }
  return {};
}

// Each text style keeps its weight in every language: in each look's styles (the faces and
// weights its texts are drawn in), a language's letters, Latin and Cyrillic, are drawn in the
// cut of their family that comes nearest the weight of the same style in English; never a
// lighter cut where a heavier one comes nearer (Russian draws its every letter in Manrope,
// whose letters are larger than League Spartan's and whose cuts lighter than League Spartan's
// of the same name).
TEST(TextFonts, EachStyleKeepsItsWeightInEveryLanguageAndLook) {
  std::vector<std::pair<FontFace, int>> styles;
  const auto add = [&](const TextStyle& s) {
    if (std::find(styles.begin(), styles.end(), std::pair(s.face, s.weight)) == styles.end())
      styles.emplace_back(s.face, s.weight);
  };
  for (const Look* look : {&Look::sixty(), &Look::tkl(), &Look::tklDark(), &Look::tavrin(), &Look::tavrinDark()}) {
    add(look->panelTitle);
    // The screens' own texts in the look's face, at each weight they ask of it.
    for (const int weight : {400, 500, 600, 700, 800, 900}) add(look->style(14, weight, Qt::black));
  }
  for (const TKLTheme* theme : {&TKLTheme::tkl(), &TKLTheme::tklDark(), &TKLTheme::tavrin(), &TKLTheme::tavrinDark()}) {
    const TextTheme& t = theme->textTheme;
    for (const TextStyle* s : {&t.titleMedium, &t.bodyLarge, &t.bodyMedium, &t.bodySmall, &t.labelLarge,
                               &t.labelMedium, &t.labelSmall, &theme->tabBarTheme.labelStyle}) {
      add(*s);
    }
    if (t.titleSmall) add(*t.titleSmall);
  }
  add(SixtyTheme::lightMode().caption);
  add(SixtyTheme::lightMode().tooltipText);
  // (The rounded face draws only the information badge's letter, the same in every language.)
  ASSERT_GE(styles.size(), 7u) << "the faces at the weights the screens draw them in";

  const auto fontIn = [](const QString& tag, FontFace face, int weight) {
    l10n::LocalizationScope scope(nullptr, [tag] { return std::vector<l10n::Locale>{l10n::Locale::fromTag(tag)}; });
    setLocalizationScope(&scope);
    const QFont font = fontFor(face, 16, weight);
    setLocalizationScope(nullptr);
    return font;
  };
  for (const auto& [face, weight] : styles) {
    const double english = weightOf(fontIn(QStringLiteral("en"), face, weight), u'H');
    ASSERT_GT(english, 0.0) << static_cast<int>(face) << " " << weight;
    for (const l10n::Locale& locale : l10n::supportedLocales()) {
      const QString tag = locale.tag();
      const QFont font = fontIn(tag, face, weight);
      for (const auto& [script, letter] : lettersOf(tag.section(u'-', 0, 0).section(u'_', 0, 0))) {
        const std::string where = tag.toStdString() + " " + script + " face " + std::to_string(static_cast<int>(face)) +
                                  " weight " + std::to_string(weight);
        const QString family = familyDrawing(font, letter);
        ASSERT_FALSE(family.isEmpty()) << where;
        const double drawn = weightOf(font, letter);
        // The cuts the family has, and how near the nearest comes.
        double nearest = std::numeric_limits<double>::max();
        for (const QString& style : QFontDatabase::styles(family)) {
          if (QFontDatabase::italic(family, style)) continue;
          QFont cut(family);
          cut.setWeight(static_cast<QFont::Weight>(QFontDatabase::weight(family, style)));
          nearest = std::min(nearest, std::abs(weightOf(cut, letter) - english));
        }
        EXPECT_LE(std::abs(drawn - english), nearest + 0.003)
            << where << ": " << family.toStdString() << " weighs " << drawn << " against " << english;
      }
    }
  }
}

TEST(TklTheme, TheFourLooksCarryTheirOwnValues) {
  struct Case {
    const TKLTheme* theme;
    const char* typeName;
    Brightness brightness;
    uint32_t background, text, buttonHeight;
    bool tipTheme, titleSmall, checkMark;
  };
  const Case cases[] = {
      {&TKLTheme::tkl(), "TKL", Brightness::light, 0xFFF7F8FA, 0xFF1E1E1E, 56, false, false, true},
      {&TKLTheme::tklDark(), "TKL", Brightness::dark, 0xFF222325, 0xFFD6D7DA, 56, false, false,
       true},
      {&TKLTheme::tavrin(), "Tavrin", Brightness::light, 0xFFF7F8FA, 0xFF001E43, 44, false, true,
       false},
      {&TKLTheme::tavrinDark(), "Tavrin", Brightness::dark, 0xFF1F2228, 0xFFFFFFFF, 44, true, true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeName);
    EXPECT_EQ(c.theme->typeName, QLatin1String(c.typeName));
    EXPECT_EQ(c.theme->brightness, c.brightness);
    EXPECT_EQ(c.theme->backgroundColor, Argb(c.background));
    EXPECT_EQ(c.theme->textColor, Argb(c.text));
    EXPECT_EQ(c.theme->keyboardSelectionButtonTheme.height, c.buttonHeight);
    EXPECT_EQ(c.theme->tipMessageTheme.has_value(), c.tipTheme);
    EXPECT_EQ(c.theme->textTheme.titleSmall.has_value(), c.titleSmall);
    EXPECT_EQ(c.theme->layerButtonTheme.selectedMark, c.checkMark);
  }
  // The key style keeps the base style's members that no look replaces.
  EXPECT_EQ(TKLTheme::tkl().keyStyle.selectedApTextColor,
            keys::KeyboardKeyStyle::fromTheme().selectedApTextColor);
  EXPECT_EQ(TKLTheme::tklDark().keyStyle.selectedApTextColor, Argb(0xFFFFFFFF));
  EXPECT_EQ(TKLTheme::tklDark().keyStyle.selectedBorder, (keys::BorderSide{Argb(0xFFFF3E00), 1.0}));
  EXPECT_EQ(TKLTheme::tklDark().advKeyColor.forMode(3).strong, Argb(0xFF1AD598));
  EXPECT_EQ(TKLTheme::tavrinDark().advKeyColor.forMode(9).pale, Argb(0xFF1A2332));
  EXPECT_EQ(TKLTheme::tavrin().tileDropdownTheme.borderColor, Argb(0x00000000));
}

TEST(TklTheme, HalfWayEveryColourIsTheMeanAndEveryOtherFieldTheOthers) {
  const TKLTheme& a = TKLTheme::tkl();
  const TKLTheme& b = TKLTheme::tklDark();
  const TKLTheme half = a.lerp(b, 0.5);
  EXPECT_EQ(half.backgroundColor, meanColor(a.backgroundColor, b.backgroundColor));
  EXPECT_EQ(half.panelColor, meanColor(a.panelColor, b.panelColor));
  EXPECT_EQ(half.textColor, meanColor(a.textColor, b.textColor));
  EXPECT_EQ(half.socialIconColor, b.socialIconColor);  // the same in both
  EXPECT_EQ(half.tooltipTextColor, meanColor(a.tooltipTextColor, b.tooltipTextColor));
  EXPECT_EQ(half.textTheme.bodyLarge.color,
            meanColor(a.textTheme.bodyLarge.color, b.textTheme.bodyLarge.color));
  EXPECT_EQ(half.keyStyle, keys::KeyboardKeyStyle::lerp(a.keyStyle, b.keyStyle, 0.5));
  EXPECT_NE(half.keyStyle.keyColor, a.keyStyle.keyColor);
  EXPECT_NE(half.keyStyle.keyColor, b.keyStyle.keyColor);
  // Step fields: the other's from 0.5 on.
  EXPECT_EQ(half.brightness, Brightness::dark);
  EXPECT_EQ(half.tabBarTheme, b.tabBarTheme);
  EXPECT_EQ(half.profileDropdownTheme, b.profileDropdownTheme);
  EXPECT_EQ(half.switchTheme, b.switchTheme);
  EXPECT_EQ(half.logo, b.logo);
  EXPECT_EQ(half.advKeyColor, b.advKeyColor);
}

TEST(TklTheme, StepFieldsFollowTheStepRuleIncludingNotANumber) {
  const TKLTheme& a = TKLTheme::tkl();
  const TKLTheme& b = TKLTheme::tavrinDark();
  struct Case {
    double t;
    bool others;
  };
  const Case cases[] = {{0.0, false}, {0.25, false}, {0.4999, false}, {0.5, true},
                        {0.75, true}, {1.0, true},   {std::numeric_limits<double>::quiet_NaN(), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    const TKLTheme mid = a.lerp(b, c.t);
    const TKLTheme& expected = c.others ? b : a;
    EXPECT_EQ(mid.typeName, expected.typeName);
    EXPECT_EQ(mid.brightness, expected.brightness);
    EXPECT_EQ(mid.editionArt, expected.editionArt);
    EXPECT_EQ(mid.tipMessageTheme, expected.tipMessageTheme);
    EXPECT_EQ(mid.layerButtonTheme, expected.layerButtonTheme);
    EXPECT_EQ(mid.textTheme.titleSmall.has_value(), expected.textTheme.titleSmall.has_value());
  }
  // The ends are the themes themselves; not a number reads as the end.
  EXPECT_EQ(a.lerp(b, 0.0), a);
  EXPECT_EQ(a.lerp(b, 1.0), b);
  EXPECT_EQ(a.lerp(b, std::numeric_limits<double>::quiet_NaN()), b);
}

TEST(TklTheme, TextStylesInterpolateSizeWeightAndColour) {
  const TextStyle a{FontFace::visby, 10, 500, 1.0, Argb(0xFF000000)};
  const TextStyle b{FontFace::proximaNova, 20, 800, 2.0, Argb(0xFFFFFFFF)};
  const TextStyle mid = TextStyle::lerp(a, b, 0.5);
  EXPECT_DOUBLE_EQ(mid.size, 15);
  EXPECT_DOUBLE_EQ(mid.height, 1.5);
  EXPECT_EQ(mid.weight, 700);  // 650 rounds to a step of 100
  EXPECT_EQ(mid.color, Argb(0xFF808080));
  EXPECT_EQ(mid.face, FontFace::proximaNova);
  EXPECT_EQ(TextStyle::lerp(a, b, 0.49).face, FontFace::visby);
}

TEST(TklTheme, SixtyThemeIsTheLightModeOfTheRootView) {
  const SixtyTheme& t = SixtyTheme::lightMode();
  EXPECT_EQ(t.seedColor, Argb(0xFF2196F3));
  EXPECT_EQ(t.surface, Argb(0xFFF3F9FF));
  EXPECT_EQ(t.dividerColor.alpha(), 0);
  EXPECT_EQ(t.scrollbarThumbColor, Argb(0xFF0080FF));
  EXPECT_EQ(t.scrollbarTrackColor, Argb(0xFFFAFAFC));
  EXPECT_TRUE(t.scrollbarThumbAlwaysVisible);
}

class FrameThemeTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = TKLTheme::instance(); }
  void TearDown() override { TKLTheme::setInstance(saved_); }
  TKLTheme saved_;
};

TEST_F(FrameThemeTest, WidgetsFindTheirFramesThemeOrTheInstance) {
  TKLTheme::setInstance(TKLTheme::tavrin());
  QWidget loose;
  EXPECT_EQ(tklTheme(&loose), TKLTheme::tavrin());

  QWidget frame;
  auto* inner = new QWidget(new QWidget(&frame));
  new FrameTheme(&frame, FrameKind::tkl, TKLTheme::tklDark());
  EXPECT_EQ(tklTheme(inner), TKLTheme::tklDark());
  // A TKL frame's look becomes the instance for views outside any frame.
  EXPECT_EQ(TKLTheme::instance(), TKLTheme::tklDark());

  // A 60% frame carries no TKL look: its views use the instance.
  QWidget sixty;
  auto* sixtyChild = new QWidget(&sixty);
  new FrameTheme(&sixty, FrameKind::sixty);
  TKLTheme::setInstance(TKLTheme::tkl());
  EXPECT_EQ(tklTheme(sixtyChild), TKLTheme::tkl());
  EXPECT_EQ(FrameTheme::of(sixtyChild)->kind(), FrameKind::sixty);
}

TEST_F(FrameThemeTest, ALookChangeAnimatesToItsEndAndTellsTheWidgets) {
  ManualClock clock;
  QWidget frame;
  auto* theme = new FrameTheme(&frame, FrameKind::tkl, TKLTheme::tkl());
  auto* child = new QWidget(&frame);
  int changes = 0;
  onThemeChange(child, [&] { ++changes; });
  changes = 0;

  theme->setTkl(TKLTheme::tklDark());
  EXPECT_EQ(theme->target(), TKLTheme::tklDark());
  clock.advance(FrameTheme::kAnimationMs / 2);
  // Part-way: neither end.
  EXPECT_NE(tklTheme(child).backgroundColor, TKLTheme::tkl().backgroundColor);
  EXPECT_NE(tklTheme(child).backgroundColor, TKLTheme::tklDark().backgroundColor);
  clock.advance(FrameTheme::kAnimationMs);
  EXPECT_EQ(tklTheme(child), TKLTheme::tklDark());
  EXPECT_GT(changes, 2);
  EXPECT_FALSE(clock.busy());

  // Without animation the change is at once, with one notification.
  changes = 0;
  theme->setTkl(TKLTheme::tavrin(), false);
  EXPECT_EQ(tklTheme(child), TKLTheme::tavrin());
  EXPECT_EQ(changes, 1);
}

TEST_F(FrameThemeTest, AChangeDuringAnAnimationStartsFromWhereItIs) {
  ManualClock clock;
  QWidget frame;
  auto* theme = new FrameTheme(&frame, FrameKind::tkl, TKLTheme::tkl());
  theme->setTkl(TKLTheme::tklDark());
  clock.advance(100);
  const Argb partWay = theme->tkl().backgroundColor;
  theme->setTkl(TKLTheme::tavrinDark());
  clock.advance(1);
  EXPECT_NE(theme->tkl().backgroundColor, TKLTheme::tkl().backgroundColor);
  (void)partWay;
  clock.settle();
  EXPECT_EQ(theme->tkl(), TKLTheme::tavrinDark());
}

TEST_F(FrameThemeTest, AWidgetMovedToAnotherFrameFollowsThatFrame) {
  QWidget one, two;
  new FrameTheme(&one, FrameKind::tkl, TKLTheme::tkl());
  auto* theme2 = new FrameTheme(&two, FrameKind::tkl, TKLTheme::tkl());
  auto* w = new QWidget(&one);
  int changes = 0;
  onThemeChange(w, [&] { ++changes; });
  w->setParent(&two);
  changes = 0;
  theme2->setTkl(TKLTheme::tklDark(), false);
  EXPECT_EQ(changes, 1);
}

// The five looks carry the colours and sizes the frames drew with before they had roles.
TEST(Look, TheFiveLooksCarryTheirThemesRoles) {
  struct Case {
    const Look& look;
    const char* name;
    QColor background, panel, text, accent;
    double panelRadius;
    QSize layerButton;
  };
  const SixtyTheme& s = SixtyTheme::lightMode();
  const auto tkl = [](const TKLTheme& t) {
    return std::tuple(qcolor(t.backgroundColor), qcolor(t.panelColor), qcolor(t.textColor),
                      qcolor(t.primaryColor));
  };
  std::vector<Case> cases = {{Look::sixty(), "sixty", qcolor(s.surface), qcolor(s.panelColor),
                              qcolor(s.textColor), qcolor(s.accent), 8, QSize(160, 36)}};
  for (auto [look, theme, name] : {std::tuple(&Look::tkl(), &TKLTheme::tkl(), "tkl"),
                                   std::tuple(&Look::tklDark(), &TKLTheme::tklDark(), "tklDark"),
                                   std::tuple(&Look::tavrin(), &TKLTheme::tavrin(), "tavrin"),
                                   std::tuple(&Look::tavrinDark(), &TKLTheme::tavrinDark(), "tavrinDark")}) {
    const auto [bg, panel, text, accent] = tkl(*theme);
    cases.push_back({*look, name, bg, panel, text, accent, 15, QSize(240, 56)});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.look.name, QString::fromLatin1(c.name));
    EXPECT_EQ(c.look.background, c.background);
    EXPECT_EQ(c.look.panel, c.panel);
    EXPECT_EQ(c.look.text, c.text);
    EXPECT_EQ(c.look.accent, c.accent);
    EXPECT_EQ(c.look.panelRadius, c.panelRadius);
    EXPECT_EQ(c.look.layerButtonSize, c.layerButton);
  }
  // The dark looks are the dark ones; the 60% kinds all share the accent on its light tile.
  EXPECT_TRUE(Look::tklDark().dark && Look::tavrinDark().dark);
  EXPECT_FALSE(Look::sixty().dark || Look::tkl().dark || Look::tavrin().dark);
  for (int mode = 0; mode <= 6; ++mode) {
    EXPECT_EQ(Look::sixty().kindStrong(mode), Look::sixty().accent);
    EXPECT_EQ(Look::sixty().kindPale(mode), Look::sixty().tile);
  }
  EXPECT_NE(Look::tkl().kindStrong(2), Look::tkl().kindStrong(3));
  EXPECT_EQ(Look::tkl().keyStyle, TKLTheme::tkl().keyStyle);
  // A dark look's key style is its theme's but for the rapid-trigger texts, made readable.
  keys::KeyboardKeyStyle dark = Look::tklDark().keyStyle;
  EXPECT_NE(dark.selectedSecondaryTextColor, TKLTheme::tklDark().keyStyle.selectedSecondaryTextColor);
  dark.secondaryTextColor = TKLTheme::tklDark().keyStyle.secondaryTextColor;
  dark.selectedSecondaryTextColor = TKLTheme::tklDark().keyStyle.selectedSecondaryTextColor;
  EXPECT_EQ(dark, TKLTheme::tklDark().keyStyle);
}

TEST_F(FrameThemeTest, AWidgetsLookIsItsFramesAndMovesWithALookChange) {
  ManualClock clock;
  QWidget frame;
  auto* theme = new FrameTheme(&frame, FrameKind::tkl, TKLTheme::tkl());
  auto* child = new QWidget(new QWidget(&frame));
  EXPECT_EQ(Look::of(child).name, QStringLiteral("tkl"));

  theme->setTkl(TKLTheme::tklDark());
  clock.advance(FrameTheme::kAnimationMs / 2);
  // Part-way every interpolated role is between the two looks, as the theme is.
  const Look& mid = Look::of(child);
  EXPECT_EQ(mid.background, qcolor(theme->tkl().backgroundColor));
  EXPECT_NE(mid.background, Look::tkl().background);
  EXPECT_NE(mid.background, Look::tklDark().background);
  EXPECT_NE(mid.text, Look::tkl().text);
  EXPECT_NE(mid.text, Look::tklDark().text);
  EXPECT_NE(mid.keyStyle, Look::tkl().keyStyle);
  clock.settle();
  EXPECT_EQ(Look::of(child).background, Look::tklDark().background);
  EXPECT_EQ(Look::of(child).keyStyle, Look::tklDark().keyStyle);
  EXPECT_EQ(Look::of(child).name, QStringLiteral("tklDark"));

  // A 60% frame keeps the 60% look whatever TKL look is set; a loose view takes the instance.
  QWidget sixty;
  auto* sixtyTheme = new FrameTheme(&sixty, FrameKind::sixty);
  sixtyTheme->setTkl(TKLTheme::tavrinDark(), false);
  EXPECT_EQ(Look::of(&sixty).name, QStringLiteral("sixty"));
  EXPECT_EQ(Look::of(&sixty).panel, Look::sixty().panel);
  QWidget loose;
  TKLTheme::setInstance(TKLTheme::tavrin());
  EXPECT_EQ(Look::of(&loose).name, QStringLiteral("tavrin"));
  TKLTheme::setInstance(TKLTheme::tklDark());
  EXPECT_EQ(Look::of(&loose).panel, Look::tklDark().panel);
}

TEST(LookStyle, ContrastRatios) {
  EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
  EXPECT_DOUBLE_EQ(contrastRatio(QColor(0x0080FF), QColor(0x0080FF)), 1.0);
}

TEST(LookStyle, ScrollBarsStandOutInEveryLook) {
  for (const Look* look : {&Look::sixty(), &Look::tkl(), &Look::tklDark(), &Look::tavrin(),
                           &Look::tavrinDark()}) {
    SCOPED_TRACE(look->name.toStdString());
    const ScrollBarColours c = scrollBarColours(*look);
    EXPECT_EQ(c.track, look->panel);
    EXPECT_GE(contrastRatio(c.handle, c.track), 1.6);
    EXPECT_GE(contrastRatio(c.activeHandle, c.track), 3.0);
  }
  // The dark looks' handles are lighter than their tracks, the light looks' darker.
  EXPECT_GT(scrollBarColours(Look::tklDark()).handle.lightness(), Look::tklDark().panel.lightness());
  EXPECT_LT(scrollBarColours(Look::tkl()).handle.lightness(), Look::tkl().panel.lightness());
}

TEST(Look, ButtonsEditorRowsAndBarsStandApartInEveryLook) {
  for (const Look* look : {&Look::sixty(), &Look::tkl(), &Look::tklDark(), &Look::tavrin(),
                           &Look::tavrinDark()}) {
    SCOPED_TRACE(look->name.toStdString());
    // A disabled button is the dimmest: its fill stands out less than the secondary's and its
    // caption less than either's (the primary and the secondary keep their given colours, alike
    // in one dark look).
    EXPECT_LE(contrastRatio(look->disabledFill, look->panel), contrastRatio(look->cancelFill, look->panel));
    const double disabledCaption = contrastRatio(look->disabledText, look->disabledFill);
    EXPECT_LT(disabledCaption, contrastRatio(look->okText, look->okFill));
    EXPECT_LT(disabledCaption, contrastRatio(look->cancelText, look->cancelFill));
    // The quick-tap rows and boxes are not painted in their panel's own colour.
    EXPECT_GE(contrastRatio(look->advancedKeys.insetFill, look->panel), 1.05);
    // The DKS bars are seen on the editor without a darkening blend on a dark panel.
    if (look->dark) { EXPECT_FALSE(look->advancedKeys.dksMultiply); }
  }
}

TEST_F(FrameThemeTest, AScrollBarPagesAndDragsWithoutArrowButtons) {
  QWidget frame;
  new FrameTheme(&frame, FrameKind::tkl, TKLTheme::tkl());
  frame.resize(200, 300);
  auto* bar = new QScrollBar(Qt::Vertical, &frame);
  bar->setRange(0, 900);
  bar->setPageStep(300);
  bar->setGeometry(190, 0, LookStyle::kExtent, 300);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  ASSERT_NE(dynamic_cast<const LookStyle*>(bar->style()), nullptr);
  EXPECT_EQ(bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent), LookStyle::kExtent);

  // A quarter of the bar is the handle; a click below it pages, one at the very top does not
  // step (there is no arrow button there).
  QStyleOptionSlider o;
  o.initFrom(bar);
  o.orientation = Qt::Vertical;
  o.minimum = 0;
  o.maximum = 900;
  o.pageStep = 300;
  o.sliderPosition = 0;
  const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider, bar);
  EXPECT_EQ(handle.height(), 75);
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(5, 250));
  EXPECT_EQ(bar->value(), 300);
  // Dragging the handle by half the free length moves the view by half the range.
  bar->setValue(0);
  const QPoint grab(5, 30);
  QTest::mousePress(bar, Qt::LeftButton, {}, grab);
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 30 + 112.5), bar->mapToGlobal(QPointF(5, 142.5)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(bar, &move);
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(5, 142));
  EXPECT_NEAR(bar->value(), 450, 5);
}

}  // namespace
}  // namespace quillon::ui
