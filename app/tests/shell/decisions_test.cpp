// The plain decisions of the welcome page and both frames: frame choice, bootloader mode,
// row labels, the firmware address, the page table (its rows and the API gating of the side
// menu), the desktop fields, the firmware bell, the TKL looks, canvas scale, enlarge tip and
// the language menus.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "logic/shell/languages.h"
#include "logic/shell/pages.h"
#include "logic/shell/self_update.h"
#include "logic/shell/sixty_frame.h"
#include "logic/shell/tkl_frame.h"
#include "logic/shell/welcome.h"

namespace quillon::testing {
namespace {

using shell::FrameKind;
using shell::TklLook;

// The product id decides first; the model code matters only for 0x2404 among the products tested
// here. FrameChoice is compared whole, frame and look together.
TEST(Welcome, FrameByProductIdAndModelCode) {
  struct Case {
    int64_t pid, modelCode;
    shell::FrameChoice expected;
  };
  // For 0x2404 the codes 7, 8 and 9 choose the TKL frame, and 6 and 10 on either side of them stay
  // with the 60% frame. 0x2502 gets the TKL frame even with code 3, and 0x2504 has the tavrin look
  // for both of its codes. 0xF003 takes the TKL frame with the plain look.
  const std::vector<Case> cases = {
      {0x2404, 3, {FrameKind::sixty, TklLook::tkl}}, {0x2404, 0, {FrameKind::sixty, TklLook::tkl}},
      {0x2404, 6, {FrameKind::sixty, TklLook::tkl}}, {0x2404, 7, {FrameKind::tkl, TklLook::tkl}},
      {0x2404, 8, {FrameKind::tkl, TklLook::tkl}},   {0x2404, 9, {FrameKind::tkl, TklLook::tkl}},
      {0x2404, 10, {FrameKind::sixty, TklLook::tkl}}, {0x2502, 3, {FrameKind::tkl, TklLook::tkl}},
      {0x2504, 1, {FrameKind::tkl, TklLook::tavrin}}, {0x2504, 8, {FrameKind::tkl, TklLook::tavrin}},
      {0x2506, 1, {FrameKind::tkl, TklLook::tkl}},   {0xF003, 0, {FrameKind::tkl, TklLook::tkl}},
  };
  for (const auto& c : cases) {
    // std::hex stays in force on the stream, so std::dec is needed to print the model code in
    // decimal.
    EXPECT_EQ(shell::chooseFrame(c.pid, c.modelCode), c.expected)
        << std::hex << c.pid << " model " << std::dec << c.modelCode;
  }
}

// The set holds the report ids a device has, and the lambda below answers from it in place of a
// device.
TEST(Welcome, BootloaderModeNeedsReportTwoAndNeitherConfigurationReport) {
  struct Case {
    std::set<uint8_t> reports;
    bool bootloader;
  };
  // Report 0x02 alone means bootloader. Together with 0x21 it does not, and neither does a device
  // with no reports or only an unrelated one (0x01).
  const std::vector<Case> cases = {
      {{0x02}, true},          {{0x21, 0x22}, false}, {{0x21}, false}, {{0x22}, false},
      {{0x02, 0x21}, false},   {{}, false},           {{0x01}, false},
  };
  for (const auto& c : cases) {
    // Keeps the ids in the order they were asked for, so the order can be checked as well as the
    // answer.
    std::vector<uint8_t> asked;
    const bool got = shell::isBootloaderMode([&](uint8_t id) {
      asked.push_back(id);
      return c.reports.contains(id);
    });
    EXPECT_EQ(got, c.bootloader) << c.reports.size();
    // front() on an empty vector is undefined, so the test must stop here if nothing was asked.
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), 0x21);  // 0x21 first, 0x22 only when 0x21 is absent
  }
}

TEST(Welcome, RowLabelsAndFirmwareAddress) {
  EXPECT_EQ(shell::deviceRowLabel(std::string("Sim 60 HE")), "Sim 60 HE");
  // A missing name and an empty one are treated alike: both rows read "Bootloader".
  EXPECT_EQ(shell::deviceRowLabel(std::nullopt), "Bootloader");
  EXPECT_EQ(shell::deviceRowLabel(std::string()), "Bootloader");
  // The keyboard's product string as shown: its control characters visible.
  EXPECT_EQ(shell::deviceRowLabel(std::string("Sim\x1b[2J\x07\n60")), "Sim\u241b[2J\u2407\u240a60");
  // The update feed's name and version likewise.
  EXPECT_TRUE(shell::updateAvailableText(QString::fromUtf8("Q\x1b[31m"), QString::fromUtf8("2\r"), 0)
                  .startsWith(QString::fromUtf8("Q\u241b[31m 2\u240d is available")));

  // The same context goes through all the calls. Empty input, text that is not JSON and JSON
  // without the key each leave the address empty and must not throw; only an object with
  // "firmware_url" sets it.
  model::AppContext context;
  shell::applyFirmwareInfo("", context);
  EXPECT_EQ(context.firmwareBaseUrl, "");
  shell::applyFirmwareInfo("not json", context);
  EXPECT_EQ(context.firmwareBaseUrl, "");
  shell::applyFirmwareInfo(R"({"other": 1})", context);
  EXPECT_EQ(context.firmwareBaseUrl, "");
  shell::applyFirmwareInfo(R"({"firmware_url": "https://fw.example/store"})", context);
  EXPECT_EQ(context.firmwareBaseUrl, "https://fw.example/store");
}

TEST(PageTable, TheKeyboardsApiListGatesThePagesThatNeedOne) {
  using shell::PageKind;
  struct Case {
    std::vector<int64_t> apis;
    std::vector<PageKind> pages;
  };
  // 28 brings the performance page and 29 the advanced keys; the other four are there for any
  // list, even an empty one. The pages keep their own order, not that of the list: {29, 28} still
  // puts performance before advancedKey.
  const std::vector<Case> cases = {
      {{}, {PageKind::led, PageKind::keymap, PageKind::macro, PageKind::setting}},
      {{1, 2, 3}, {PageKind::led, PageKind::keymap, PageKind::macro, PageKind::setting}},
      {{29, 28},
       {PageKind::led, PageKind::keymap, PageKind::performance, PageKind::advancedKey, PageKind::macro,
        PageKind::setting}},
      {{29}, {PageKind::led, PageKind::keymap, PageKind::advancedKey, PageKind::macro, PageKind::setting}},
      {{28}, {PageKind::led, PageKind::keymap, PageKind::performance, PageKind::macro, PageKind::setting}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::pagesFor(c.apis), c.pages) << ::testing::PrintToString(c.apis);
  }
  // The TKL bar shows every page whatever the list.
  EXPECT_EQ(shell::tabPages(), shell::allPages());
  // Ties the page list to the table's rows, so a row added to kPageTable must also turn up in
  // allPages().
  EXPECT_EQ(shell::allPages().size(), shell::kPageTable.size());
}

TEST(PageTable, TextFormsAndTheTabBarsWidth) {
  using shell::PageKind;
  // The part after the dot is not always the enumerator's name: advancedKey becomes "advancedkey",
  // all in lower case.
  EXPECT_EQ(shell::textForm(PageKind::advancedKey), "SideMenuItems.advancedkey");
  EXPECT_EQ(shell::textForm(PageKind::led), "SideMenuItems.led");
  // The sum of each tab's own width, plus 15 for each tab and 10 once for the bar: 920 + 90 + 10 =
  // 1020 for all six pages, and 340 + 30 + 10 = 380 for the two below.
  EXPECT_EQ(shell::tabBarWidth(shell::allPages()), 140 + 140 + 160 + 200 + 140 + 140 + 6 * 15 + 10);
  EXPECT_EQ(shell::tabBarWidth({PageKind::led, PageKind::advancedKey}), 140 + 200 + 2 * 15 + 10);
}

TEST(SixtyFrameRules, DesktopFields) {
  // The first and third values are extents on the negative side and are passed on as magnitudes:
  // -1920 becomes 1920, while a positive 100 becomes 0. The second and fourth are kept when
  // positive and become 0 when negative, as -5 does. In 16 bits 70000 would wrap to 4464, so it is
  // held at 65535.
  EXPECT_EQ(shell::desktopFields({-1920, 2560, 0, 1440}),
            (shell::DesktopFields{1920, 2560, 0, 1440}));
  // Beyond the 16-bit fields: clamped, never wrapped.
  EXPECT_EQ(shell::desktopFields({100, 70000, -70000, -5}), (shell::DesktopFields{0, 65535, 65535, 0}));
  // The rectangle needs all four values; with three there are no fields at all rather than partly
  // filled ones.
  EXPECT_FALSE(shell::desktopFields({1, 2, 3}).has_value());
}

TEST(FrameRules, FirmwareIsNewOnlyWhenTheStoreIsAhead) {
  struct Case {
    // Either version may be unknown, and then nothing counts as newer.
    std::optional<int64_t> current, latest;
    bool newer;
  };
  // Only the low 16 bits are compared: 0x10843 is the larger number, but its low word is 0x0843,
  // the same as the current version.
  const std::vector<Case> cases = {{0x0843, 0x0844, true}, {0x0843, 0x0843, false},
                                   {0x0844, 0x0843, false}, {std::nullopt, 5, false},
                                   {5, std::nullopt, false},
                                   // shown as 1.1.3 both: the store's bits above the word
                                   {0x0843, 0x10843, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(shell::firmwareIsNewer(c.current, c.latest), c.newer);
    // The bell must follow the same rule as the comparison, so both are held to one expected
    // value.
    EXPECT_EQ(shell::TklFrame::bellEnabled(c.current, c.latest), c.newer);
  }
}

TEST(TklFrameRules, ThemeButtonCyclesBrightnessAndNumpadNineSwitchesTheLook) {
  using shell::Brightness;
  using shell::TklTheme;
  const TklTheme tklLight{TklLook::tkl, Brightness::light};
  const TklTheme tklDark{TklLook::tkl, Brightness::dark};
  const TklTheme tavrinLight{TklLook::tavrin, Brightness::light};
  const TklTheme tavrinDark{TklLook::tavrin, Brightness::dark};
  struct Case {
    TklTheme from;
    bool numpad9;
    TklTheme to;
  };
  // Without numpad 9 the button changes the brightness and keeps the look; with it, the look
  // changes and the brightness stays. Each press is undone by the same press again, which is why
  // the cases come in pairs.
  const std::vector<Case> cases = {
      {tklLight, false, tklDark},     {tklDark, false, tklLight},
      {tavrinLight, false, tavrinDark}, {tavrinDark, false, tavrinLight},
      {tklLight, true, tavrinLight},  {tavrinLight, true, tklLight},
      {tklDark, true, tavrinDark},    {tavrinDark, true, tklDark},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::nextTheme(c.from, c.numpad9), c.to);
  // The look is found by its name, the same text typeName() gives for it below; an unknown name
  // falls back to the tkl look. The brightness is passed through unchanged.
  EXPECT_EQ(shell::resolveTheme(Brightness::dark, "Tavrin"), tavrinDark);
  EXPECT_EQ(shell::resolveTheme(Brightness::light, "anything"), tklLight);
  EXPECT_EQ(tavrinDark.typeName(), "Tavrin");
  EXPECT_EQ(tklLight.typeName(), "TKL");
}

// The canvas is 1920 by 980, and the smaller of the two ratios wins: 960 wide at full height gives
// 960 / 1920 = 0.5. At 3840 by 2160 both ratios are above 2, yet the scale stays at 1.
TEST(TklFrameRules, CanvasScalesDownOnly) {
  EXPECT_DOUBLE_EQ(shell::canvasScale(1920, 980), 1.0);
  EXPECT_DOUBLE_EQ(shell::canvasScale(3840, 2160), 1.0);
  EXPECT_DOUBLE_EQ(shell::canvasScale(960, 980), 0.5);
  EXPECT_DOUBLE_EQ(shell::canvasScale(1920, 490), 0.5);
  // No width gives scale 0, not an error, so a caller that divides by the scale has to allow for
  // it.
  EXPECT_DOUBLE_EQ(shell::canvasScale(0, 490), 0.0);
}

TEST(TklFrameRules, EnlargeTipThreshold) {
  struct Case {
    double w, h, ratio;
    bool tip;
  };
  // The limit is 1280 by 653 after dividing by the pixel ratio, and falling short in one direction
  // is enough. 2558 / 2 = 1279 shows the tip, while 1920 by 1080 at 1.5 is 1280 by 720 and does
  // not.
  const std::vector<Case> cases = {{1280, 653, 1, false}, {2560, 1306, 2, false},
                                   {1279, 653, 1, true},  {1280, 652, 1, true},
                                   {2558, 1306, 2, true}, {1920, 1080, 1.5, false},
                                   {1918, 1080, 1.5, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(shell::needsEnlargeTip(c.w, c.h, c.ratio), c.tip) << c.w << "x" << c.h << "@" << c.ratio;
  }
}

TEST(TklFrameRules, TheLanguageDropdownCount) {
  shell::LanguageDropdownCount count;
  count.opened();
  count.opened();
  // closed() answers whether no dropdown is left open: after two openings the first close leaves
  // one, the second leaves none.
  EXPECT_FALSE(count.closed());
  EXPECT_TRUE(count.closed());
  EXPECT_TRUE(count.closed());  // one close too many: back to 0
  // The count stops at 0. If it went below, the next opening would only bring it back to 0 and an
  // open menu would count as closed.
  EXPECT_EQ(count.openCount(), 0);
}

TEST(Languages, MenusOfferTheFlaggedLocalesInOrder) {
  std::vector<std::string> tags;
  for (const auto& l : shell::languageMenuLocales()) {
    tags.push_back(shell::localeFlagLanguageCode(l).toStdString());
  }
  // Compared as a whole list, so a locale added to the menus, or moved, has to be changed here
  // too. Chinese has its region in lower case in this code, unlike the saved tag in the next test.
  EXPECT_EQ(tags, (std::vector<std::string>{"de", "en", "es", "fr", "id", "ja", "ko", "pt", "ru",
                                            "th", "vi", "zh-cn"}));
}

TEST(Languages, APickIsSaved) {
  // Declared before the settings so that it is destroyed after them: QSettings may still write its
  // file when it goes, and the directory must exist until then.
  QTemporaryDir dir;
  // A file of its own keeps the test away from the preferences of the user who runs it.
  QSettings preferences(dir.filePath("prefs.ini"), QSettings::IniFormat);
  l10n::CrowdinSettings settings;
  settings.service = QUrl();  // off: no network in this test
  l10n::CrowdinClient client(settings);
  model::StateData<l10n::Locale> locale;

  // One call has to do both: change the locale in use and store it under "app_locale", as a tag
  // with a hyphen ("zh-CN").
  shell::chooseLanguageSaved(l10n::Locale(u"zh", u"CN"), client, locale, preferences);
  EXPECT_EQ(locale.value(), l10n::Locale(u"zh", u"CN"));
  EXPECT_EQ(preferences.value("app_locale").toString(), "zh-CN");
}

}  // namespace
}  // namespace quillon::testing
