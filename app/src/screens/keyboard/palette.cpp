/*
 * Adapts the toolkit's key palette for pages that offer keys: makeGroupedPalette decides how a cap
 * is sized and painted and what a drag carries, and setPaletteGroups then fills that palette with
 * one section per key group.
 */
#include "screens/keyboard/palette.h"

#include <algorithm>

#include "screens/keyboard/key_painter.h"

namespace quillon::screens {

ui::controls::KeyPalette* makeGroupedPalette(PalettePayload payload, QWidget* parent) {
  ui::controls::KeyPalette::Options o;
  // A key's own size (56 by 56 for most), at most 2.5 keys wide.
  o.capSize = [](const keys::KeyLayout& k) {
    // Each side is limited on its own, so a 200 by 30 key gets a 140 by 40 cap, not one scaled in
    // proportion.
    const int w = std::clamp(static_cast<int>(k.size.x), 40, 140);
    const int h = std::clamp(static_cast<int>(k.size.y), 40, 56);
    return QSize(w, h);
  };
  o.paintCap = [](QPainter& p, const keys::KeyLayout& key, const QRectF& box,
                  const ui::controls::KeyPaletteLook& look) { paintKey(p, key, box, 1.0, false, &look.keyStyle); };
  o.panels = true;
  o.payload = std::move(payload);
  return new ui::controls::KeyPalette(std::move(o), parent);
}

void setPaletteGroups(ui::controls::KeyPalette& palette, const std::vector<keys::KeyGroup>& groups,
                      bool classicGamepad) {
  std::vector<ui::controls::PaletteSection> sections;
  for (const auto g : groups) sections.push_back({g, keys::paletteKeys(g, classicGamepad)});
  palette.setSections(std::move(sections));
}

}  // namespace quillon::screens
