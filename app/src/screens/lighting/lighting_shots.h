// The lighting page's live light bar in the gallery's pictures (lighting_shots.cpp).
#pragma once

namespace quillon::ui::shots {
class ShotContext;
}

namespace quillon::screens::lighting {

class LightingPage;

// Waits until the page's live light bar shows the keyboard's colours: its LEDs are known and
// a reading of them has landed (the bar polls on the shot's clock, which runs only when the
// shot settles, and its reads answer on the library's threads, so a picture taken sooner
// shows the bar's stand-in colours or not). A page without the bar needs nothing. Tells the
// shot when no reading lands.
void showLiveBar(LightingPage& page, ui::shots::ShotContext& ctx);

}  // namespace quillon::screens::lighting
