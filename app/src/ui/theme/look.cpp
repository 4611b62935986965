#include "ui/theme/look.h"

#include <QWidget>

#include "ui/theme/frame_theme.h"
#include "ui/theme/sixty_theme.h"

namespace quillon::ui {

namespace {

QColor argb(uint32_t v) { return QColor::fromRgba(v); }

Look makeSixty() {
  const SixtyTheme& s = SixtyTheme::lightMode();
  Look l;
  l.name = QStringLiteral("sixty");
  l.background = qcolor(s.surface);
  l.panel = qcolor(s.panelColor);
  l.panel2 = l.panel;
  l.text = qcolor(s.textColor);
  l.subText = QColor(0x55, 0x5F, 0x6D);
  l.accent = qcolor(s.accent);
  l.onAccent = Qt::white;
  l.accentPale = qcolor(s.accentLight);
  l.tile = qcolor(s.accentLight);
  l.tileText = Qt::black;
  l.tileBorder = qcolor(s.accent);
  l.tileIcon = Qt::black;
  l.slot = Qt::white;
  l.slotBorder = qcolor(s.accent);
  l.sliderTrack = l.tile;
  l.sliderFill = l.accent;
  l.sliderThumb = l.accent;
  l.okFill = argb(0xFF003478);
  l.okText = Qt::white;
  l.cancelFill = qcolor(s.accent);
  l.cancelText = Qt::white;
  l.disabledFill = qcolor(s.hoverColor);
  l.disabledText = Qt::white;
  l.assignBox = Qt::white;
  l.assignBorder = qcolor(s.accent);
  l.gridColor = qcolor(s.primary);
  l.pillColor = qcolor(s.primary);
  l.releaseColor = argb(0xFFFF0000);
  l.pressBox = argb(0xFFD3E9FF);
  l.releaseBox = argb(0xFFFFF7F4);
  l.switchColor = qcolor(s.accent);
  const ColorPair kind{s.accent, s.accentLight};
  l.kindColors = {kind, kind, kind, kind, kind, kind};
  l.keyStyle = keys::KeyboardKeyStyle::fromTheme();
  l.panelRadius = 8;
  l.buttonRadius = 4;
  l.buttonSize = QSizeF(76, 25);
  l.layerButtonRadius = 8;
  l.layerButtonSize = QSize(160, 36);
  l.panelTitle = TextStyle{FontFace::visby, 16, 700, 1.2, s.textColor};
  return l;
}

}  // namespace

Look Look::fromTkl(const TKLTheme& t) {
  Look l;
  const bool tavrin = t.typeName == QStringLiteral("Tavrin");
  l.name = QString::fromLatin1(tavrin ? "tavrin" : "tkl") + (t.isDark() ? QStringLiteral("Dark") : QString());
  l.dark = t.isDark();
  l.background = qcolor(t.backgroundColor);
  l.panel = qcolor(t.panelColor);
  l.panel2 = qcolor(t.itemColor);
  l.text = qcolor(t.textColor);
  l.subText = qcolor(t.secondaryTextColor);
  l.accent = qcolor(t.primaryColor);
  l.onAccent = Qt::white;
  l.accentPale = qcolor(t.advMenuButtonTheme.selectedColor);
  l.tile = qcolor(t.tileDropdownTheme.tileColor);
  l.tileText = qcolor(t.tileDropdownTheme.tileTextColor);
  l.tileBorder = qcolor(t.tileDropdownTheme.borderColor);
  l.tileIcon = qcolor(t.tileDropdownTheme.iconColor);
  l.slot = l.tile;
  l.slotBorder = l.tileBorder;
  // The track right of the thumb in the switches' off colour: the tiles are white on a white
  // panel in the light looks.
  l.sliderTrack = qcolor(t.switchTheme.inactiveColor);
  l.sliderFill = qcolor(t.switchTheme.activeColor);
  l.sliderThumb = qcolor(t.sliderThumbColor);
  l.okFill = qcolor(t.advKeyButtonTheme.okColor);
  l.okText = qcolor(t.advKeyButtonTheme.okTextColor);
  l.cancelFill = qcolor(t.advKeyButtonTheme.cancelColor);
  l.cancelText = qcolor(t.advKeyButtonTheme.cancelTextColor);
  l.disabledFill = argb(0xFF9E9E9E);
  l.disabledText = Qt::black;
  l.assignBox = qcolor(t.assignBoxColor);
  l.assignBorder = qcolor(t.assignBorderColor);
  l.gridColor = qcolor(t.advDksTheme.gridColor);
  l.pillColor = qcolor(t.advDksTheme.pillColor);
  l.releaseColor = argb(0xFFFF3E00);
  l.pressBox = qcolor(t.advDksTheme.pressBoxColor);
  l.releaseBox = qcolor(t.advDksTheme.releaseBoxColor);
  l.switchColor = qcolor(t.switchTheme.activeColor);
  l.kindColors = t.advKeyColor;
  l.keyStyle = t.keyStyle;
  l.panelRadius = 15;
  l.buttonRadius = 7;
  l.buttonSize = QSizeF(100, 30);
  l.layerButtonRadius = 12;
  l.layerButtonSize = QSize(240, 56);
  l.panelTitle = t.textTheme.titleMedium.withColor(t.textColor);
  return l;
}

TextStyle Look::style(double size, int weight, QColor color) const {
  TextStyle s;
  s.size = size;
  s.weight = weight;
  s.height = 1.2;
  s.color = Argb{color.rgba()};
  return s;
}

const Look& Look::sixty() {
  static const Look l = makeSixty();
  return l;
}
const Look& Look::tkl() {
  static const Look l = fromTkl(TKLTheme::tkl());
  return l;
}
const Look& Look::tklDark() {
  static const Look l = fromTkl(TKLTheme::tklDark());
  return l;
}
const Look& Look::tavrin() {
  static const Look l = fromTkl(TKLTheme::tavrin());
  return l;
}
const Look& Look::tavrinDark() {
  static const Look l = fromTkl(TKLTheme::tavrinDark());
  return l;
}

const Look& Look::of(const QWidget* w) {
  if (const FrameTheme* theme = FrameTheme::of(w)) return theme->look();
  // Outside any frame: the TKL look of the instance, made again when the instance changed.
  static TKLTheme source = TKLTheme::instance();
  static Look look = fromTkl(source);
  if (!(source == TKLTheme::instance())) {
    source = TKLTheme::instance();
    look = fromTkl(source);
  }
  return look;
}

}  // namespace quillon::ui
