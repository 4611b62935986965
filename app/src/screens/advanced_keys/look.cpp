/*
 * Collects the colours and sizes the page draws with into one Look, chosen by the frame theme
 * around a widget. Look::of fills it along one of two paths, the 60% theme or the TKL theme. The
 * result is a snapshot, so painting code asks for a new one each time, while kindStrong and
 * kindPale go back to the theme through the stored widget and need that widget alive.
 */
#include "screens/advanced_keys/look.h"

namespace quillon::screens::advanced_keys {

Look Look::of(const QWidget* w) {
  Look l;
  l._widget = w;
  const auto* theme = ui::FrameTheme::of(w);
  // A widget without a frame theme is treated as TKL.
  l.tkl = theme == nullptr || theme->kind() == ui::FrameKind::tkl;
  if (!l.tkl) {
    const auto& s = ui::sixtyTheme(w);
    l.background = ui::qcolor(s.surface);
    l.panel = ui::qcolor(s.panelColor);
    // Both panel colours are the same here, so a second panel differs from a first in the TKL
    // looks at most.
    l.panel2 = l.panel;
    l.text = ui::qcolor(s.textColor);
    l.subText = QColor(0x55, 0x5F, 0x6D);
    l.accent = ui::qcolor(s.accent);
    l.onAccent = Qt::white;
    l.tile = ui::qcolor(s.accentLight);
    l.tileText = Qt::black;
    l.tileBorder = ui::qcolor(s.accent);
    l.sliderTrack = l.tile;
    l.sliderFill = l.accent;
    l.sliderThumb = l.accent;
    l.okFill = argb(0xFF003478);
    l.okText = Qt::white;
    l.cancelFill = ui::qcolor(s.accent);
    l.cancelText = Qt::white;
    l.disabledFill = ui::qcolor(s.hoverColor);
    l.disabledText = Qt::white;
    l.assignBox = Qt::white;
    l.assignBorder = ui::qcolor(s.accent);
    l.gridColor = ui::qcolor(s.primary);
    l.pillColor = ui::qcolor(s.primary);
    l.releaseColor = argb(0xFFFF0000);
    l.pressBox = argb(0xFFD3E9FF);
    l.releaseBox = argb(0xFFFFF7F4);
    l.switchColor = ui::qcolor(s.accent);
    l.buttonSize = QSizeF(76, 25);
    l.buttonRadius = 4;
    l.panelRadius = 8;
    return l;
  }
  const auto& t = ui::tklTheme(w);
  l.dark = t.isDark();
  l.background = ui::qcolor(t.backgroundColor);
  l.panel = ui::qcolor(t.panelColor);
  l.panel2 = ui::qcolor(t.itemColor);
  l.text = ui::qcolor(t.textColor);
  l.subText = ui::qcolor(t.secondaryTextColor);
  l.accent = ui::qcolor(t.primaryColor);
  l.onAccent = Qt::white;
  l.tile = ui::qcolor(t.tileDropdownTheme.tileColor);
  l.tileText = ui::qcolor(t.tileDropdownTheme.tileTextColor);
  l.tileBorder = ui::qcolor(t.tileDropdownTheme.borderColor);
  // The track right of the thumb in the switches' off colour: the tiles are white on a white
  // panel in the light looks.
  l.sliderTrack = ui::qcolor(t.switchTheme.inactiveColor);
  l.sliderFill = ui::qcolor(t.switchTheme.activeColor);
  l.sliderThumb = ui::qcolor(t.sliderThumbColor);
  l.okFill = ui::qcolor(t.advKeyButtonTheme.okColor);
  l.okText = ui::qcolor(t.advKeyButtonTheme.okTextColor);
  l.cancelFill = ui::qcolor(t.advKeyButtonTheme.cancelColor);
  l.cancelText = ui::qcolor(t.advKeyButtonTheme.cancelTextColor);
  // This grey and the black text on it are fixed, so a disabled button looks the same in the light
  // and dark looks.
  l.disabledFill = argb(0xFF9E9E9E);
  l.disabledText = Qt::black;
  l.assignBox = ui::qcolor(t.assignBoxColor);
  l.assignBorder = ui::qcolor(t.assignBorderColor);
  l.gridColor = ui::qcolor(t.advDksTheme.gridColor);
  l.pillColor = ui::qcolor(t.advDksTheme.pillColor);
  l.releaseColor = argb(0xFFFF3E00);
  l.pressBox = ui::qcolor(t.advDksTheme.pressBoxColor);
  l.releaseBox = ui::qcolor(t.advDksTheme.releaseBoxColor);
  l.switchColor = ui::qcolor(t.switchTheme.activeColor);
  l.buttonSize = QSizeF(100, 30);
  l.buttonRadius = 7;
  l.panelRadius = 15;
  return l;
}

ui::TextStyle Look::style(double size, int weight, QColor color) const {
  ui::TextStyle s;
  s.size = size;
  s.weight = weight;
  s.height = 1.2;
  // rgba() packs the colour as 0xAARRGGBB, the form argb() reads: QColor(0x55, 0x5F, 0x6D) becomes
  // 0xFF555F6D.
  s.color = ui::Argb{color.rgba()};
  return s;
}

QColor Look::kindStrong(int mode) const {
  // The 60% look does not tell the modes apart: whatever the mode, it answers with the accent, and
  // kindPale with the tile colour.
  if (!tkl) return accent;
  return ui::qcolor(ui::tklTheme(_widget).advKeyColor.forMode(mode).strong);
}

QColor Look::kindPale(int mode) const {
  if (!tkl) return tile;
  return ui::qcolor(ui::tklTheme(_widget).advKeyColor.forMode(mode).pale);
}

}  // namespace quillon::screens::advanced_keys
