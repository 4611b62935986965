/*
 * Checks how a tutorial's address is sorted into the view or the browser, and how the addresses
 * come out of the settings. An address is first sorted by its text; one that goes outside must
 * then also pass the check for what the desktop may open before the navigator hands it to its
 * callback. The navigator's answer tells the view whether to load the address itself. The settings
 * cases write keys to an INI file of their own and build the videos from it after each change.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <vector>

#include "logic/tutorial/tutorial_videos.h"

namespace quillon::tutorial {
namespace {

TEST(TutorialNavigation, TheRuleGoesByTheAddressInItsOrder) {
  struct Case {
    const char* address;
    Navigation expected;
  };
  const Case cases[] = {
      // The embedded player plays in place.
      {"https://www.youtube.com/embed/abc", Navigation::inView},
      {"https://www.youtube.com/embed/abc?autoplay=1#t=3", Navigation::inView},
      // The service's watch pages and short links go outside, even with the embed path.
      {"https://www.youtube.com/watch?v=abc", Navigation::outside},
      {"https://m.youtube.com/watch?v=abc&list=/embed/x", Navigation::outside},
      {"https://youtu.be/abc", Navigation::outside},
      {"https://youtu.be/embed/abc", Navigation::outside},
      // The rest of the service's pages go outside.
      {"https://www.youtube.com/", Navigation::outside},
      {"https://www.youtube.com/channel/xyz", Navigation::outside},
      {"https://accounts.example/?continue=youtube.com", Navigation::outside},
      // Any other address loads in the view, an embed path on another host too.
      {"https://example.org/page", Navigation::inView},
      {"http://127.0.0.1:8080/embed/tutorial", Navigation::inView},
      {"https://youtu.be", Navigation::inView},
      {"about:blank", Navigation::inView},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(navigationFor(QString::fromLatin1(c.address)), c.expected) << c.address;
  }
}

TEST(TutorialNavigation, OnlyWebAddressesWithAHostGoToTheDesktop) {
  struct Case {
    const char* address;
    bool opens;
  };
  const Case cases[] = {
      {"https://www.youtube.com/watch?v=abc", true},
      {"http://youtu.be/abc", true},
      {"HTTPS://WWW.YOUTUBE.COM/watch?v=abc", true},
      {"file:///home/user/youtube.com/watch", false},
      {"javascript:location='youtube.com/watch'", false},
      {"vnd.youtube://youtube.com/watch?v=abc", false},
      {"https:///watch?v=abc", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(canOpenOutside(QUrl(QString::fromLatin1(c.address))), c.opens) << c.address;
  }
}

TEST(TutorialNavigation, TheNavigatorOpensWhatGoesOutsideAndKeepsTheViewWhereItIs) {
  std::vector<QUrl> opened;
  TutorialNavigator navigator([&](const QUrl& url) { opened.push_back(url); });
  EXPECT_TRUE(navigator.allowInView(QUrl(QStringLiteral("https://www.youtube.com/embed/abc"))));
  EXPECT_TRUE(navigator.allowInView(QUrl(QStringLiteral("https://example.org/"))));
  EXPECT_TRUE(opened.empty()) << "what loads in the view is not opened outside";

  const QUrl watch(QStringLiteral("https://www.youtube.com/watch?v=abc"));
  EXPECT_FALSE(navigator.allowInView(watch));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], watch);

  // An address that goes outside but that the desktop may not open is dropped; the view
  // still stays where it is.
  EXPECT_FALSE(navigator.allowInView(QUrl(QStringLiteral("file:///tmp/youtube.com/watch"))));
  EXPECT_EQ(opened.size(), 1u);

  // With an empty opener there is nothing to call, and the answer must not depend on that: true
  // here would load the watch page in the view.
  TutorialNavigator without({});
  EXPECT_FALSE(without.allowInView(watch)) << "without an opener the view still stays";
}

// GoogleTest makes a new fixture for each test, so each one starts with an empty directory and no
// keys from another.
class TutorialSettings : public ::testing::Test {
 protected:
  // Made at the first call. The explicit path and format keep the tests away from the user's own
  // settings.
  QSettings& settings() {
    if (!_settings) {
      _settings = std::make_unique<QSettings>(_dir.filePath(QStringLiteral("quillon.ini")),
                                              QSettings::IniFormat);
    }
    return *_settings;
  }
  // Builds the videos anew at each call, so a test that changes a key in a loop checks the new
  // value.
  TutorialVideos read() { return TutorialVideos::fromSettings(settings()); }

 private:
  // Declared before the settings and so destroyed after them: QSettings writes its pending changes
  // when it is destroyed, and the directory must still exist then.
  QTemporaryDir _dir;
  std::unique_ptr<QSettings> _settings;
};

TEST_F(TutorialSettings, NoneConfiguredMeansNoVideo) {
  const TutorialVideos videos = read();
  for (const auto* locale : {"en", "ko"}) {
    EXPECT_FALSE(videos.address(Tutorial::calibration, QString::fromLatin1(locale)));
    EXPECT_FALSE(videos.address(Tutorial::ambientLight, QString::fromLatin1(locale)));
  }
}

TEST_F(TutorialSettings, TheKoreanLocaleHasItsOwnVideo) {
  const QUrl other(QStringLiteral("https://www.youtube.com/embed/calibration-other"));
  const QUrl korean(QStringLiteral("https://www.youtube.com/embed/calibration-ko"));
  const QUrl ambient(QStringLiteral("https://www.youtube.com/embed/ambient-other"));
  settings().setValue(QLatin1String(TutorialVideos::kCalibrationKey), other.toString());
  settings().setValue(QLatin1String(TutorialVideos::kCalibrationKoreanKey), korean.toString());
  settings().setValue(QLatin1String(TutorialVideos::kAmbientLightKey), ambient.toString());
  const TutorialVideos videos = read();
  EXPECT_EQ(videos.address(Tutorial::calibration, QStringLiteral("ko")), korean);
  EXPECT_EQ(videos.address(Tutorial::calibration, QStringLiteral("en")), other);
  EXPECT_EQ(videos.address(Tutorial::calibration, QStringLiteral("ja")), other);
  EXPECT_EQ(videos.address(Tutorial::calibration, QStringLiteral("ko_KR")), other)
      << "the locale's name is compared whole";
  // The light bar's tutorial has no Korean video configured: Korean users get the other one.
  EXPECT_EQ(videos.address(Tutorial::ambientLight, QStringLiteral("ko")), ambient);
  EXPECT_EQ(videos.address(Tutorial::ambientLight, QStringLiteral("de")), ambient);
}

TEST_F(TutorialSettings, AValueThatIsNoWebAddressCountsAsNotConfigured) {
  for (const char* value : {"", "   ", "ambient-en", "file:///tmp/video.html",
                            "javascript:alert(1)", "https://"}) {
    settings().setValue(QLatin1String(TutorialVideos::kAmbientLightKey), QString::fromLatin1(value));
    EXPECT_FALSE(read().address(Tutorial::ambientLight, QStringLiteral("en"))) << value;
  }
  // A number in place of a string: its text, 42, has no scheme either.
  settings().setValue(QLatin1String(TutorialVideos::kAmbientLightKey), 42);
  EXPECT_FALSE(read().address(Tutorial::ambientLight, QStringLiteral("en")));
  settings().setValue(QLatin1String(TutorialVideos::kAmbientLightKey),
                      QStringLiteral(" http://127.0.0.1:8080/embed/light "));
  // The spaces around the stored address are gone from the result.
  EXPECT_EQ(read().address(Tutorial::ambientLight, QStringLiteral("en")),
            QUrl(QStringLiteral("http://127.0.0.1:8080/embed/light")));
}

}  // namespace
}  // namespace quillon::tutorial
