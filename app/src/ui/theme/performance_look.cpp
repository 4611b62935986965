/*
 * Fills a PerformanceLook from a TKL theme. It starts from the struct's defaults, sets fixed sizes
 * and positions, and converts theme colours through qcolor; a member not assigned here keeps its
 * default. In a dark theme some colours also go through towardsContrast, which returns a colour
 * unchanged when it already reaches the ratio.
 */
#include "ui/theme/look.h"
#include "ui/theme/look_style.h"

namespace quillon::ui {

PerformanceLook PerformanceLook::fromTkl(const TKLTheme& t) {
  PerformanceLook p;
  p.switchPanel = QSize(350, 152);
  p.switchTipWidth = 200;
  p.switchIcon.clear();
  p.switchHeaderTop = 16;
  p.switchRowGrow = 9;
  p.switchDropdownHeight = 35;
  p.calibrateHeight = 26;
  p.indicatorDescription = false;
  p.rapidFieldAt = QPoint(90, 96);
  p.formerLiveRapidCaption.reset();
  p.formerLivePlainCaption.reset();
  p.actuationPanel = QSize(350, 263);
  p.indicatorPanel = QSize(360, 460);
  p.actuationDescAt = QPoint(32, 64);
  p.actuationLabelSpan = 0.9;
  p.actuationLabelLeft = 32;
  p.actuationSliderAt = QPoint(55, 143);
  p.actuationFieldAt = QPoint(106, 187);
  p.gaugeAt = QPoint(2, 82);
  p.nameLeft = 203;
  p.valueRight = 227;
  p.actuation = qcolor(t.rapidTriggerTheme.actuationColor);
  p.press = QColor(0xFFFF3E00);
  p.release = qcolor(t.rapidTriggerTheme.releaseColor);
  // The next-switch marker names where the key will release while it is pressed (RT Release)
  // and where it will press again while it is released (RT Press): in the colours of those
  // sliders.
  p.nextPressed = p.release;
  p.nextReleased = p.press;
  // Nothing above assigns this caption's colour, so the struct's default is the starting point,
  // and a light theme keeps it as it is.
  if (t.isDark()) p.liveCaption = towardsContrast(p.liveCaption, qcolor(t.keyStyle.selectedColor), 4.5);
  p.rangeBottom = t.isDark() ? QColor(0xFFE0E0E0) : QColor(Qt::black);
  p.inactiveTrack = qcolor(t.switchTheme.inactiveColor);
  p.sliderRadius = 5;
  p.field = QSize(150, 30);
  p.fieldArrow = false;
  p.fieldBox = QRectF(0, 0, 150, 30);
  p.fieldFill = qcolor(t.tileDropdownTheme.boxColor);
  p.fieldOutline = qcolor(t.tileDropdownTheme.borderColor);
  // Starts from the border colour just assigned, so it has to come after that line.
  if (t.isDark()) p.fieldOutline = towardsContrast(p.fieldOutline, qcolor(t.panelColor), 3.0);
  p.fieldRadius = 5;
  p.fieldOutlineWidth = 1;
  p.fieldEmptyValid = false;
  p.fieldText = qcolor(t.textColor);
  // The cast drops any fraction of the theme's height: 47.6 would give 47.
  p.selectButton = QSize(240, static_cast<int>(t.keyboardSelectionButtonTheme.height));
  p.selectTop = 185;
  p.selectIcons = true;
  p.selectFill = qcolor(t.keyboardSelectionButtonTheme.backgroundColor);
  p.selectText = qcolor(t.keyboardSelectionButtonTheme.foregroundColor);
  p.selectRadius = 10;
  p.centred = false;
  p.calibrateFill = qcolor(t.tileDropdownTheme.boxColor);
  p.calibrateText = qcolor(t.textColor);
  // Derived from the button's own fill, so calibrateFill must be set first; a light theme leaves
  // the outline at its default.
  if (t.isDark()) p.calibrateOutline = towardsContrast(p.calibrateFill, qcolor(t.panelColor), 3.0);
  return p;
}

}  // namespace quillon::ui
