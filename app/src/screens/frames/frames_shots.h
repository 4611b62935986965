// The TKL frame's look for a gallery look, for the pictures that open a frame (frames_shots.cpp).
#pragma once

#include "logic/shell/tkl_frame.h"
#include "ui/shots/shot_registry.h"

namespace quillon::screens {

// The frame's theme of a TKL look (the special edition's light look for the 60%'s, which
// no TKL frame shows).
shell::TklTheme shotTheme(ui::shots::Look look);

}  // namespace quillon::screens
