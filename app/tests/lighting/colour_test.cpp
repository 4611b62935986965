/*
 * Checks the conversions between packed ARGB, HSV and HSL, first against reference results read
 * from a text file and then with hand-picked values for round trips, limits, greys and hex text.
 * Each line of the file becomes one case, whose kind decides which conversion runs and how its
 * three inputs and outputs are read. Hues are compared around the circle, while packed colours
 * must match exactly. The last test maps pointer positions in a picker area to saturation and
 * value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "logic/lighting/colour.h"

namespace quillon::lighting {
namespace {

// The meaning of in and out follows from kind: channels from 0 to 255 for RGB, otherwise a hue in
// degrees and two fractions. The source line is kept so that a failure can name its case.
struct ColourCase {
  std::string kind;
  double in[3];
  double out[3];
  std::string line;
};

// colour_cases.txt, written by gen_colour_cases.py with Python's colorsys.
std::vector<ColourCase> colourCases() {
  // A file that cannot be opened yields no lines and so an empty list, which the caller's check on
  // the number of cases turns into a failure.
  std::ifstream file(QUILLON_COLOUR_CASES);
  std::vector<ColourCase> cases;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    ColourCase c;
    std::string arrow;
    fields >> c.kind >> c.in[0] >> c.in[1] >> c.in[2] >> arrow >> c.out[0] >> c.out[1] >> c.out[2];
    // A failed extraction leaves the stream in a failed state, so this one check covers all the
    // fields before it.
    EXPECT_TRUE(fields && arrow == "->") << "unreadable case: " << line;
    c.line = line;
    cases.push_back(c);
  }
  return cases;
}

// Hues next to each other across 0 must count as close: 359 and 1 differ by 358, and 360 - 358
// gives 2.
double hueDistance(double a, double b) {
  double d = std::fmod(std::abs(a - b), 360.0);
  return std::min(d, 360.0 - d);
}

TEST(ColourModel, ConversionsMatchPythonsColorsys) {
  std::vector<ColourCase> cases = colourCases();
  ASSERT_GT(cases.size(), 400u) << "the case file " << QUILLON_COLOUR_CASES << " is missing";
  std::map<std::string, int> kinds;
  constexpr double kTolerance = 1e-9;
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.line);
    ++kinds[c.kind];
    if (c.kind == "rgb2hsv") {
      Hsv hsv = argbToHsv(argbOf(0xFF, static_cast<uint8_t>(c.in[0]),
                                 static_cast<uint8_t>(c.in[1]), static_cast<uint8_t>(c.in[2])));
      EXPECT_LT(hueDistance(hsv.hue, c.out[0]), kTolerance);
      EXPECT_NEAR(hsv.saturation, c.out[1], kTolerance);
      EXPECT_NEAR(hsv.value, c.out[2], kTolerance);
      EXPECT_EQ(hsv.alpha, 1.0);
    } else if (c.kind == "hsv2rgb") {
      uint32_t argb = hsvToArgb({1, c.in[0], c.in[1], c.in[2]});
      EXPECT_EQ(argb, argbOf(0xFF, static_cast<uint8_t>(c.out[0]), static_cast<uint8_t>(c.out[1]),
                             static_cast<uint8_t>(c.out[2])));
    } else if (c.kind == "hsv2hsl") {
      Hsl hsl = hsvToHsl({1, c.in[0], c.in[1], c.in[2]});
      EXPECT_LT(hueDistance(hsl.hue, c.out[0]), 1e-7);
      EXPECT_NEAR(hsl.saturation, c.out[1], kTolerance);
      EXPECT_NEAR(hsl.lightness, c.out[2], kTolerance);
    } else if (c.kind == "hsl2hsv") {
      Hsv hsv = hslToHsv({c.in[0], c.in[1], c.in[2]});
      EXPECT_LT(hueDistance(hsv.hue, c.out[0]), 1e-7);
      EXPECT_NEAR(hsv.saturation, c.out[1], kTolerance);
      EXPECT_NEAR(hsv.value, c.out[2], kTolerance);
      EXPECT_EQ(hsv.alpha, 1.0);
    } else {
      ADD_FAILURE() << "unknown kind";
    }
  }
  // The total alone could hide a kind that is absent from the file. Indexing the map gives 0 for
  // such a kind, which fails here.
  for (const char* kind : {"rgb2hsv", "hsv2rgb", "hsv2hsl", "hsl2hsv"}) {
    EXPECT_GT(kinds[kind], 100) << kind;
  }
}

// Every 8-bit colour survives the trip through HSV unchanged, which a conversion through
// 16-bit channels does not promise.
TEST(ColourModel, EveryRgbColourComesBackFromHsv) {
  // The stride changes all three channels at every step and samples 254 colours across the range,
  // which keeps the loop short.
  for (uint32_t rgb = 0; rgb <= 0xFFFFFF; rgb += 0x010307) {
    uint32_t argb = opaque(rgb);
    ASSERT_EQ(hsvToArgb(argbToHsv(argb)), argb) << std::hex << argb;
  }
  EXPECT_EQ(hsvToArgb(argbToHsv(0x00FF0000)), 0x00FF0000u) << "alpha 0 is kept";
}

TEST(ColourModel, OutOfRangeInputsAreHeldNotWrapped) {
  // Saturation and value are held to 0 to 1, but the hue goes round the circle: -120 becomes 240,
  // blue, and 840 becomes 120, green. A hue that is not a number counts as 0, red.
  EXPECT_EQ(hsvToArgb({1, 0, 1.5, 2.0}), 0xFFFF0000u);
  EXPECT_EQ(hsvToArgb({1, 0, -1, -0.5}), 0xFF000000u);
  EXPECT_EQ(hsvToArgb({1, 360, 1, 1}), 0xFFFF0000u);
  EXPECT_EQ(hsvToArgb({1, -120, 1, 1}), 0xFF0000FFu);
  EXPECT_EQ(hsvToArgb({1, 720 + 120, 1, 1}), 0xFF00FF00u);
  EXPECT_EQ(hsvToArgb({1, std::nan(""), 1, 1}), 0xFFFF0000u);
  struct Case {
    int64_t in;
    uint8_t out;
  };
  // Plain narrowing to a byte would turn 256 into 0, 260 into 4 and -4 into 252; the channel must
  // stop at the nearer end instead.
  for (Case c : {Case{0, 0}, Case{255, 255}, Case{256, 255}, Case{260, 255}, Case{1275, 255},
                 Case{-4, 0}}) {
    EXPECT_EQ(saturateChannel(c.in), c.out) << c.in;
  }
  EXPECT_EQ(unitToChannel(0.5), 128);  // 127.5 rounds away from zero
  EXPECT_EQ(unitToChannel(1.2), 255);
}

TEST(ColourModel, GreysHaveHueZero) {
  for (uint32_t grey : {0xFF000000u, 0xFF808080u, 0xFFFFFFFFu}) {
    // With equal channels no hue is defined, so the conversion has to settle on exactly 0.
    Hsv hsv = argbToHsv(grey);
    EXPECT_EQ(hsv.hue, 0.0) << std::hex << grey;
    EXPECT_EQ(hsv.saturation, 0.0) << std::hex << grey;
  }
  // Saturation 0 is a grey of the value whatever the hue.
  EXPECT_EQ(hsvToArgb({1, 217, 0, 0.5}), 0xFF808080u);
}

TEST(ColourModel, PureRedInEveryForm) {
  Hsv red = argbToHsv(0xFFFF0000);
  EXPECT_EQ(red, (Hsv{1, 0, 1, 1}));
  // Lightness is value * (1 - saturation / 2), here 1 * 0.5. The numbers are exact in binary, so
  // plain equality is enough.
  EXPECT_EQ(hsvToHsl(red), (Hsl{0, 1, 0.5}));
  EXPECT_EQ(hslToHsv({0, 1, 0.5}), red);
  // The alpha byte is left out of the text, and small colours are padded with zeros to six digits.
  EXPECT_EQ(hexText(0xFFFF2800), QStringLiteral("FF2800"));
  EXPECT_EQ(hexText(0x000000AB), QStringLiteral("0000AB"));
  EXPECT_EQ(hsvToHsl(argbToHsv(0xFFFFFFFF)), (Hsl{0, 0, 1}));
}

TEST(ColourModel, HexTextIsSixDigitsAfterEveryHashIsLeftOut) {
  struct Case {
    const char* text;
    std::optional<uint32_t> argb;
  };
  // Length is judged after the hashes are gone: "#0A#0b0C" leaves six digits and passes, "######"
  // leaves none. A space is not trimmed, so " 123456" fails. Accepted text gets alpha 0xFF.
  const Case cases[] = {
      {"FF2800", 0xFFFF2800}, {"#ff2800", 0xFFFF2800}, {"#0A#0b0C", 0xFF0A0B0C},
      {"00000", std::nullopt}, {"1234567", std::nullopt}, {"12345G", std::nullopt},
      {"", std::nullopt},     {"######", std::nullopt}, {" 123456", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseHexText(QString::fromLatin1(c.text)), c.argb) << c.text;
  }
}

TEST(ColourModel, TheAreaHoldsAPointerBeyondItsEdges) {
  struct Case {
    double x, y;
    double saturation, value;
  };
  // Saturation grows with x and value falls with y: at (29, 243) they are 29 / 290 = 0.1 and 1 -
  // 243 / 270 = 0.1. Points outside the area give the values of the nearest edge.
  const Case cases[] = {{0, 0, 0, 1},      {290, 270, 1, 0},   {145, 135, 0.5, 0.5},
                        {-40, -10, 0, 1},  {400, 900, 1, 0},   {29, 243, 0.1, 0.1}};
  for (const Case& c : cases) {
    Hsv hsv = svAtPoint(200, c.x, c.y, 290, 270);
    EXPECT_EQ(hsv.hue, 200);
    EXPECT_EQ(hsv.alpha, 1);
    EXPECT_NEAR(hsv.saturation, c.saturation, 1e-12) << c.x << "," << c.y;
    EXPECT_NEAR(hsv.value, c.value, 1e-12) << c.x << "," << c.y;
  }
}

}  // namespace
}  // namespace quillon::lighting
