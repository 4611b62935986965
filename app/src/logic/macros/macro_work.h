// What the user has under way on a keyboard's macro page, kept beyond the page's widgets: the
// macros the page lists, each with the steps and repeat behaviour the user recorded or edited
// (saved or not), and the macro selected. The open keyboard's frame keeps one for as long as
// it is open, so a view of the page made anew (another page chosen and this one again, the
// look or the language changed) finds the user's work where it was left: steps are lost only
// when the user discards them (a delete, a recording started anew, delete all).
//
// The page's logic lists its macros here; at each load it takes the keyboard's slots again
// and keeps, for each slot still named, the macro already listed for it: its object (so a
// recording that fills it goes on into it), its steps and its repeat behaviour, with the name
// the keyboard holds. What the page knows of the slots (free slots, capacities, the script last
// read from or written to each) lives here too: a kept macro is unsaved exactly when it was
// unsaved on the page before (a macro added and never saved stays as it was added).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logic/macros/editor_rules.h"
#include "logic/script/macro_slots.h"

namespace quillon::macros {

class MacroWork {
 public:
  // The macros listed, in the page's order.
  std::vector<MacroRef> macros;
  // The macro shown in the editor (one of `macros`), or none.
  MacroRef selected;

  // What the pages know of the keyboard's slots; made, with the frame's prefix of new names,
  // for the first page over this work.
  script::MacroSlots& slots(const std::string& namePrefix);

  // The macro listed for `slot`, if any.
  MacroRef listed(int64_t slot) const;
  // A load read the keyboard's named slots as `loaded`, in slot order: the list becomes them,
  // each slot that was listed before keeping its object, steps and repeat behaviour (its name
  // becomes the loaded one); a slot no longer named leaves the list. The selection stays on
  // its slot when that slot is still listed, else it becomes the first macro (none without).
  // Answers the slots that kept their macro.
  std::vector<int64_t> reload(std::vector<MacroRef> loaded);

  // Whether the macro's steps or repeat behaviour differ from the script last read from or
  // written to its slot (for a macro never saved: from the empty macro it was added as): what
  // would be lost with it. None is unsaved before a page learnt the keyboard's slots.
  bool unsaved(const MacroRef& macro) const;
  // The listed macros that are unsaved, in the list's order.
  std::vector<MacroRef> unsavedMacros() const;

 private:
  std::optional<script::MacroSlots> _slots;
};

}  // namespace quillon::macros
