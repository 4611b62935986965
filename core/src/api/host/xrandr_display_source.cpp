/*
 * Reads the rectangles of the displays from the X server anew on each call, so no connection or
 * result is kept between listings. A listing opens a connection, asks for the RandR version and
 * takes the newest query that version offers. The helpers return what they could read and report
 * no error themselves; one check of the connection at the end decides between a result and an
 * error.
 */
#include "api/host/xrandr_display_source.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "api/host/x11_display.h"

namespace quillon {
namespace {

// Clamps instead of wrapping: 3000000000 becomes 2147483647.
int32_t to_i32(long long value) {
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

std::vector<DisplayRect> monitors(Display* display, Window root) {
  std::vector<DisplayRect> rects;
  int count = 0;
  // True asks for the active monitors only.
  XRRMonitorInfo* list = XRRGetMonitors(display, root, True, &count);
  if (list == nullptr) return rects;
  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo& m = list[i];
    rects.push_back({to_i32(m.x), to_i32(m.y), to_i32(m.width), to_i32(m.height)});
  }
  XRRFreeMonitors(list);
  return rects;
}

std::vector<DisplayRect> active_crtcs(Display* display, Window root) {
  std::vector<DisplayRect> rects;
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
  if (resources == nullptr) return rects;
  for (int i = 0; i < resources->ncrtc; ++i) {
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
    if (crtc == nullptr) continue;
    // A CRTC without a mode or an output shows nothing and adds no rectangle.
    if (crtc->mode != None && crtc->noutput > 0) {
      rects.push_back({to_i32(crtc->x), to_i32(crtc->y), to_i32(crtc->width),
                       to_i32(crtc->height)});
    }
    XRRFreeCrtcInfo(crtc);
  }
  XRRFreeScreenResources(resources);
  return rects;
}

class XrandrDisplaySource final : public DisplaySource {
 public:
  explicit XrandrDisplaySource(std::optional<std::string> display_name)
      : display_name_(std::move(display_name)) {}

  Result<std::vector<DisplayRect>> list_displays() override {
    auto connection = X11Display::open(display_name_);
    // A display that cannot be opened gives a successful empty list, not an error.
    if (!connection) return std::vector<DisplayRect>{};
    Display* display = connection->get();
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);

    std::vector<DisplayRect> rects;
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    const bool randr = XRRQueryExtension(display, &event_base, &error_base) != 0 &&
                       XRRQueryVersion(display, &major, &minor) != 0;
    // 1.5 takes the monitors, 1.4 the CRTCs, 1.1 or no RandR the whole screen; 2.0 also takes the
    // monitors, though its minor number is below 5.
    if (randr && (major > 1 || (major == 1 && minor >= 5))) {
      rects = monitors(display, root);
    } else if (randr && major == 1 && minor >= 2) {
      rects = active_crtcs(display, root);
    } else {
      rects.push_back({0, 0, to_i32(DisplayWidth(display, screen)),
                       to_i32(DisplayHeight(display, screen))});
    }
    // Xlib receives request errors asynchronously; this round trip brings in those of the queries
    // above before take_error() looks.
    XSync(display, False);
    const int error = connection->take_error();
    if (error != 0 || connection->lost()) {
      return Err{"cannot list the displays of the X display \"" + connection->name() +
                 "\" (X error " + std::to_string(error) + ")"};
    }
    return rects;
  }

 private:
  std::optional<std::string> display_name_;
};

}  // namespace

std::unique_ptr<DisplaySource> make_xrandr_display_source(
    std::optional<std::string> display_name) {
  return std::make_unique<XrandrDisplaySource>(std::move(display_name));
}

}  // namespace quillon
