/*
 * Reads the tutorials' video addresses from settings and decides, for each address the embedded
 * view asks for, whether it loads there or goes to the opener callback. Configured values and
 * outgoing addresses pass the same canOpenOutside check. The sorting itself looks only at text, so
 * an address kept in the view is not checked for scheme or host.
 */
#include "logic/tutorial/tutorial_videos.h"

#include <QSettings>

namespace quillon::tutorial {
namespace {

std::optional<QUrl> configured(const QSettings& settings, const char* key) {
  const QVariant value = settings.value(QLatin1String(key));
  // A missing key yields an invalid QVariant, whose type is neither of these, so it ends here too.
  if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QUrl) return std::nullopt;
  const QUrl url = value.typeId() == QMetaType::QUrl ? value.toUrl()
                                                     : QUrl(value.toString().trimmed());
  if (!canOpenOutside(url)) return std::nullopt;
  return url;
}

}  // namespace

TutorialVideos TutorialVideos::fromSettings(const QSettings& settings) {
  TutorialVideos out;
  out.calibration = configured(settings, kCalibrationKey);
  out.calibrationKorean = configured(settings, kCalibrationKoreanKey);
  out.ambientLight = configured(settings, kAmbientLightKey);
  out.ambientLightKorean = configured(settings, kAmbientLightKoreanKey);
  return out;
}

std::optional<QUrl> TutorialVideos::address(Tutorial which, const QString& localeName) const {
  const bool calibrating = which == Tutorial::calibration;
  const auto& other = calibrating ? calibration : ambientLight;
  const auto& korean = calibrating ? calibrationKorean : ambientLightKorean;
  // An exact match: "ko_KR" gets the other video.
  if (localeName == QLatin1String("ko") && korean) return korean;
  return other;
}

Navigation navigationFor(const QString& address) {
  const QString domain = QLatin1String(kServiceDomain);
  if (address.contains(domain + QLatin1String("/watch")) ||
      address.contains(QLatin1String(kShortLinkDomain) + QLatin1Char('/'))) {
    return Navigation::outside;
  }
  // Must precede the plain domain test: youtube.com/embed/abc contains both and would otherwise
  // leave the view.
  if (address.contains(QLatin1String(kEmbedPath))) return Navigation::inView;
  if (address.contains(domain)) return Navigation::outside;
  return Navigation::inView;
}

bool canOpenOutside(const QUrl& address) {
  if (!address.isValid() || address.host().isEmpty()) return false;
  const QString scheme = address.scheme();
  return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

bool TutorialNavigator::allowInView(const QUrl& address) const {
  if (navigationFor(address.toString()) == Navigation::inView) return true;
  // The result is ignored because the view is refused either way, even when the address is
  // dropped.
  open(address);
  return false;
}

bool TutorialNavigator::open(const QUrl& address) const {
  // Calling an empty std::function would throw, hence the first test.
  if (!_open || !canOpenOutside(address)) return false;
  _open(address);
  return true;
}

}  // namespace quillon::tutorial
