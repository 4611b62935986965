/*
 * Hands out one shared, constant light theme, built on first use.
 */
#include "ui/theme/sixty_theme.h"

namespace quillon::ui {

const SixtyTheme& SixtyTheme::lightMode() {
  static const SixtyTheme theme;
  return theme;
}

}  // namespace quillon::ui
