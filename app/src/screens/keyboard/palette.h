// The key palette of the key pages: the toolkit's palette with its keys drawn as the drawn
// keyboard's keys (their icons, their own size, the drawn keyboard's caption rules), in
// sections under folding headers that scroll in the page's area. The key-map page and the
// advanced-key editors show it; the groups offered and what a drag carries are theirs.
#pragma once

#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "logic/keys/key_captions.h"
#include "ui/controls/key_palette.h"

namespace quillon::screens {

// What a drag of a palette key carries; none refuses the drag.
using PalettePayload = std::function<std::optional<QVariant>(const keys::KeyRef&)>;

ui::controls::KeyPalette* makeGroupedPalette(PalettePayload payload, QWidget* parent = nullptr);
// One section a group, in the order given, each without the hidden keys.
void setPaletteGroups(ui::controls::KeyPalette& palette, const std::vector<keys::KeyGroup>& groups,
                      bool classicGamepad);

}  // namespace quillon::screens
