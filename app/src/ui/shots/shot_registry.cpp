/*
 * Collects the shots that static initializers register and hands them out in registration order,
 * with the looks they can be rendered in.
 */
#include "ui/shots/shot_registry.h"

namespace quillon::ui::shots {

namespace {
// Local to the function so that it exists at the first registerShot call, whichever source file
// initializes first.
std::vector<Shot>& registry() {
  static std::vector<Shot> shots;
  return shots;
}
}  // namespace

const char* lookName(Look look) {
  switch (look) {
    case Look::sixty: return "sixty";
    case Look::tkl: return "tkl";
    case Look::tklDark: return "tklDark";
    case Look::tavrin: return "tavrin";
    case Look::tavrinDark: return "tavrinDark";
  }
  return "sixty";
}

std::vector<Look> allLooks() {
  return {Look::sixty, Look::tkl, Look::tklDark, Look::tavrin, Look::tavrinDark};
}

std::vector<Look> tklLooks() { return {Look::tkl, Look::tklDark, Look::tavrin, Look::tavrinDark}; }

bool registerShot(Shot shot) {
  registry().push_back(std::move(shot));
  return true;
}

const std::vector<Shot>& registeredShots() { return registry(); }

void ShotContext::showMade() {
  for (QWidget* w : frame()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // inherits also matches classes derived from OverlayEntry; the host shows those itself.
    if (!w->isWindow() && !w->inherits("quillon::ui::OverlayEntry")) w->show();
  }
  settle();
}

}  // namespace quillon::ui::shots
