// The plain theme of the root view and the 60% screens: a light colour scheme from the seed
// blue 0xFF2196F3 with the surface 0xFFF3F9FF, a transparent divider, an always visible
// scrollbar (thumb 0xFF0080FF, track 0xFFFAFAFC), and the recurring colours and caption face
// of the 60% screens.
#pragma once

#include "ui/theme/text_style.h"

namespace quillon::ui {

struct SixtyTheme {
  // Colour scheme (light, from the seed).
  Argb seedColor{0xFF2196F3};
  Argb primary{0xFF0061A4};
  Argb onPrimary{0xFFFFFFFF};
  Argb primaryContainer{0xFFD1E4FF};
  Argb onPrimaryContainer{0xFF001D36};
  Argb surface{0xFFF3F9FF};
  Argb onSurface{0xFF1A1C1E};
  Argb outline{0xFF73777F};
  Argb dividerColor{0x00000000};
  Argb scrollbarThumbColor{0xFF0080FF};
  Argb scrollbarTrackColor{0xFFFAFAFC};
  bool scrollbarThumbAlwaysVisible = true;

  // Recurring colours of the 60% screens.
  Argb accent{0xFF0080FF};         // selected or active element (white text on it)
  Argb accentLight{0xFFD3E9FF};    // its light variant: hover, inactive buttons
  Argb hoverColor{0xFFA3D1FF};     // hovered item, selected row
  Argb panelColor{0xFFE5F2FF};     // panels
  Argb tooltipColor{0xFF49A4FF};   // tooltip bubble
  Argb textColor{0xFF000000};
  Argb whiteText{0xFFFFFFFF};

  // Captions: "Visby CF".
  TextStyle caption{FontFace::visby, 14, 500, 1.33, Argb(0xFF000000)};
  TextStyle tooltipText{FontFace::visby, 12, 400, 1.33, Argb(0xFFFFFFFF)};

  static const SixtyTheme& lightMode();
};

}  // namespace quillon::ui
