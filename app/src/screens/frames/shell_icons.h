// The line icons of the frames and the welcome page (sun, bell, home, globe, gear, keyboard,
// form, lightning, play, download, upload, down arrow), drawn with the painter in one colour
// into a square.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace quillon::screens {

enum class ShellIcon { sun, bell, home, globe, gear, keymap, form, advKey, macro, download, upload, arrowDown };

void paintShellIcon(QPainter& p, const QRectF& rect, ShellIcon icon, const QColor& color);

}  // namespace quillon::screens
