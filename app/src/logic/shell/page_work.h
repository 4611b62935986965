// What the user has under way on the pages of one keyboard's frame, kept by the frame's logic
// for as long as the frame is open. A page's view is made anew whenever it is shown again
// (another page was chosen, the look or the language changed); what the user recorded,
// edited or chose there and has not discarded lives here, not in the view's widgets, and the
// new view finds it again.
#pragma once

#include <memory>
#include <vector>

#include "logic/macros/macro_work.h"

namespace quillon::shell {

struct PageWork {
  // The macro page: its macros with their unsaved steps, and the selection.
  std::shared_ptr<macros::MacroWork> macros = std::make_shared<macros::MacroWork>();

  // What would be lost with this work: the macros whose steps are not saved.
  std::vector<macros::MacroRef> unsaved() const {
    return macros ? macros->unsavedMacros() : std::vector<macros::MacroRef>{};
  }
};

}  // namespace quillon::shell
