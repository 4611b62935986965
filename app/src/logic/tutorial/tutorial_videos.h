// The tutorial videos: the calibration guide of the 60% settings page and the light bar's
// guide of the TKL lighting page, each with one video for the Korean locale and one for every
// other locale. Their addresses are settings of the application; the navigation rule decides
// where each address the embedded view is about to open goes.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QSettings;

namespace quillon::tutorial {

enum class Tutorial {
  calibration,   // the magnetic switches' calibration (60% settings page)
  ambientLight,  // the light bar (TKL lighting page)
};

// The video service, as the navigation rule recognises it.
inline constexpr char kServiceDomain[] = "youtube.com";
inline constexpr char kShortLinkDomain[] = "youtu.be";
inline constexpr char kEmbedPath[] = "/embed/";

// The embedding addresses of the videos, from the application's settings:
//   tutorials/calibration, tutorials/calibrationKo, tutorials/ambientLight,
//   tutorials/ambientLightKo
// each an http or https address with a host (any other value counts as not configured).
struct TutorialVideos {
  static constexpr char kCalibrationKey[] = "tutorials/calibration";
  static constexpr char kCalibrationKoreanKey[] = "tutorials/calibrationKo";
  static constexpr char kAmbientLightKey[] = "tutorials/ambientLight";
  static constexpr char kAmbientLightKoreanKey[] = "tutorials/ambientLightKo";

  std::optional<QUrl> calibration, calibrationKorean, ambientLight, ambientLightKorean;

  static TutorialVideos fromSettings(const QSettings& settings);
  // The video of a tutorial for the locale named `localeName`: the Korean one for "ko" (the
  // other one when no Korean video is configured), the other one for every other locale; none
  // when the tutorial has no video configured.
  std::optional<QUrl> address(Tutorial which, const QString& localeName) const;
};

enum class Navigation {
  inView,   // the view loads the address
  outside,  // the view stays where it is; the address goes to the desktop's browser
};
// The rule, on the requested address as text, in this order: the service's watch pages and
// short links go outside; else an address with the embed path loads in the view; else an
// address on the service's domain goes outside; else it loads in the view.
Navigation navigationFor(const QString& address);
// Whether the desktop may be asked to open the address: http and https addresses with a host,
// nothing else (no local files, no other program's schemes).
bool canOpenOutside(const QUrl& address);

// Answers the view's question for each navigation, and hands what goes outside to the
// desktop's browser when it may be opened there (dropped otherwise).
class TutorialNavigator {
 public:
  using Opener = std::function<void(const QUrl&)>;
  explicit TutorialNavigator(Opener openOutside) : _open(std::move(openOutside)) {}
  // Whether the view may go to `address`.
  bool allowInView(const QUrl& address) const;
  // Hands `address` to the desktop's browser when it may be opened there; answers whether it
  // went.
  bool open(const QUrl& address) const;

 private:
  Opener _open;
};

}  // namespace quillon::tutorial
