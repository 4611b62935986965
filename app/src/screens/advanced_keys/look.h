// The advanced-key page draws with the toolkit's look (ui/theme/look.h).
#pragma once

#include <QColor>

#include "ui/theme/frame_theme.h"
#include "ui/theme/look.h"

namespace quillon::screens::advanced_keys {

using ui::Look;

inline QColor argb(uint32_t v) { return QColor::fromRgba(v); }

}  // namespace quillon::screens::advanced_keys
