// The tutorial video of the ambient light: its addresses, and where a link goes. Only the
// video service's embedded player loads inside the application; any other https link opens
// in the desktop's browser; every other link goes nowhere.
#pragma once

#include <QString>
#include <QUrl>

namespace quillon::lighting {

// The player's host and its path prefix.
inline constexpr char kVideoEmbedHost[] = "www.youtube.com";
inline constexpr char kVideoEmbedPath[] = "/embed/";

// The tutorial's embed address for a locale: the Korean video for "ko", the other one for
// every other locale.
QUrl tutorialVideoUrl(const QString& localeName);
// The tutorial's address for the desktop's browser (the poster's play button).
QUrl tutorialWatchUrl(const QString& localeName);

enum class LinkTarget {
  embedded,  // loads inside the view
  browser,   // opens in the desktop's browser; the view stays where it was
  dropped,   // goes nowhere
};
// The rule, on the parsed address: https on the embed host (default port, no user info) with
// a path under /embed/ (after dot segments are resolved) loads inside; any other https
// address with a host opens in the browser; any other scheme or malformed address is dropped.
LinkTarget linkTarget(const QUrl& url);

}  // namespace quillon::lighting
