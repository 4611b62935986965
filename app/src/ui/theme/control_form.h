// The form of a control in a widget's look, for the pages that still ask for it. The shared
// controls read their look's roles (Look::panelFrame, Look::dropdown, ...) instead; this goes
// once no page asks.
#pragma once

#include <optional>

#include "ui/theme/look.h"

namespace quillon::ui::controls {

// The given form, else the one of w's look.
inline ControlForm formOf(const QWidget* w, std::optional<ControlForm> own) {
  return own.value_or(Look::of(w).controlForm);
}

}  // namespace quillon::ui::controls
