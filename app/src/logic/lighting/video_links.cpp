/*
 * Builds the tutorial's two addresses from one video id chosen by locale, and sorts a link by its
 * parsed QUrl. The address from tutorialVideoUrl meets linkTarget's embedded rule, since both use
 * the same host and path constants.
 */
#include "logic/lighting/video_links.h"

namespace quillon::lighting {
namespace {

// The two tutorials, by video id.
constexpr char kKoreanVideo[] = "ambient-ko";
constexpr char kOtherVideo[] = "ambient-en";

// The match is exact: a name such as "ko_KR" gets the other video.
const char* videoId(const QString& localeName) {
  return localeName == QLatin1String("ko") ? kKoreanVideo : kOtherVideo;
}

}  // namespace

QUrl tutorialVideoUrl(const QString& localeName) {
  return QUrl(QStringLiteral("https://%1%2%3")
                  .arg(QLatin1String(kVideoEmbedHost), QLatin1String(kVideoEmbedPath),
                       QLatin1String(videoId(localeName))));
}

QUrl tutorialWatchUrl(const QString& localeName) {
  return QUrl(QStringLiteral("https://%1/watch?v=%2")
                  .arg(QLatin1String(kVideoEmbedHost), QLatin1String(videoId(localeName))));
}

LinkTarget linkTarget(const QUrl& url) {
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
    return LinkTarget::dropped;
  }
  // Dot segments are resolved before the prefix test, so "/embed/../watch" counts as "/watch" and
  // goes to the browser.
  QUrl normal = url.adjusted(QUrl::NormalizePathSegments);
  bool embed = url.host() == QLatin1String(kVideoEmbedHost) && url.userInfo().isEmpty() &&
               (url.port() == -1 || url.port() == 443) &&
               normal.path().startsWith(QLatin1String(kVideoEmbedPath)) &&
               normal.path().size() > qsizetype(sizeof(kVideoEmbedPath) - 1);
  return embed ? LinkTarget::embedded : LinkTarget::browser;
}

}  // namespace quillon::lighting
