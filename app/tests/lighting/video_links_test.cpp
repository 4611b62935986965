/*
 * Checks how a link is sorted by its parsed address: loaded in the embedded player, opened in the
 * browser, or dropped. It also checks that the tutorial addresses, chosen by locale name, fall on
 * the right side of that sorting.
 */
#include <gtest/gtest.h>

#include "logic/lighting/video_links.h"

namespace quillon::lighting {
namespace {

TEST(VideoLinks, OnlyThePlayerLoadsInsideAndOnlyHttpsOpensOutside) {
  struct Case {
    const char* url;
    LinkTarget target;
  };
  // To be embedded, a URL needs https, the player's exact host, no user name, the default port
  // (443 written out is the same) and something after /embed/. Any other https URL with a host
  // goes to the browser; without a host, even https is dropped.
  const Case cases[] = {
      {"https://www.youtube.com/embed/abc", LinkTarget::embedded},
      {"https://www.youtube.com/embed/abc?autoplay=1#t=3", LinkTarget::embedded},
      {"HTTPS://WWW.YOUTUBE.COM/embed/abc", LinkTarget::embedded},
      {"https://www.youtube.com:443/embed/abc", LinkTarget::embedded},
      // The service's own pages, and look-alikes parsed by host rather than by substring.
      {"https://www.youtube.com/watch?v=abc", LinkTarget::browser},
      {"https://youtu.be/abc", LinkTarget::browser},
      {"https://www.youtube.com/embed/", LinkTarget::browser},
      {"https://www.youtube.com/embed/../watch?v=abc", LinkTarget::browser},
      {"https://www.youtube.com/notembed/embed/abc", LinkTarget::browser},
      {"https://evil.example/www.youtube.com/embed/abc", LinkTarget::browser},
      {"https://www.youtube.com.evil.example/embed/abc", LinkTarget::browser},
      {"https://www.youtube.com@evil.example/embed/abc", LinkTarget::browser},
      {"https://user@www.youtube.com/embed/abc", LinkTarget::browser},
      {"https://www.youtube.com:8443/embed/abc", LinkTarget::browser},
      {"https://example.org/page", LinkTarget::browser},
      // Other schemes go nowhere.
      {"http://www.youtube.com/embed/abc", LinkTarget::dropped},
      {"file:///etc/passwd", LinkTarget::dropped},
      {"javascript:alert(1)", LinkTarget::dropped},
      {"data:text/html,<b>x</b>", LinkTarget::dropped},
      {"intent://www.youtube.com/embed/abc", LinkTarget::dropped},
      {"https:///embed/abc", LinkTarget::dropped},
      {"", LinkTarget::dropped},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linkTarget(QUrl(QString::fromLatin1(c.url))), c.target) << c.url;
  }
}

TEST(VideoLinks, TheKoreanLocaleHasItsOwnVideo) {
  // Only the exact name "ko" is seen to pick the Korean video; "de" and "ko_KR" share the one for
  // "en".
  QUrl korean = tutorialVideoUrl(QStringLiteral("ko"));
  QUrl other = tutorialVideoUrl(QStringLiteral("en"));
  EXPECT_NE(korean, other);
  EXPECT_EQ(tutorialVideoUrl(QStringLiteral("de")), other);
  EXPECT_EQ(tutorialVideoUrl(QStringLiteral("ko_KR")), other) << "the locale's name is compared";
  // Both videos must pass the sorting as embedded, or the player would not load its own tutorial.
  for (const QUrl& url : {korean, other}) {
    EXPECT_EQ(linkTarget(url), LinkTarget::embedded) << url.toString().toStdString();
  }
  EXPECT_EQ(linkTarget(tutorialWatchUrl(QStringLiteral("ko"))), LinkTarget::browser);
}

}  // namespace
}  // namespace quillon::lighting
