#include "ui/theme/look.h"

#include <QWidget>

#include "ui/theme/frame_theme.h"
#include "ui/theme/look_style.h"
#include "ui/theme/sixty_theme.h"

namespace quillon::ui {

namespace {

QColor argb(uint32_t v) { return QColor::fromRgba(v); }

// A 1-pixel ring round a circle at whole pixels shows half of its colour on each of two pixels
// where it runs straight up and down: the colour, from `from` towards white, whose halves over the
// panel and over a black swatch still stand apart from them at 3:1.
QColor thinRing(const QColor& from, const QColor& panel) {
  const auto apart = [&panel](const QColor& c) {
    return contrastRatio(mixColours(c, panel, 0.5), panel) >= 3.0 &&
           contrastRatio(mixColours(c, Qt::black, 0.5), Qt::black) >= 3.0;
  };
  QColor c = from;
  for (int step = 1; !apart(c) && step <= 50; ++step) c = mixColours(Qt::white, from, step / 50.0);
  return c;
}
// The fill of a binding tile's remove mark in the dark looks.
const QColor kDarkRemoveFill = argb(0xFF343536);
// The lighter of two colours: a colour that reaches a ratio against it reaches it against both
// (on the dark looks).
QColor lighterOf(const QColor& a, const QColor& b) {
  return contrastRatio(a, Qt::black) >= contrastRatio(b, Qt::black) ? a : b;
}
void sixtyControls(Look& l);

Look makeSixty() {
  const SixtyTheme& s = SixtyTheme::lightMode();
  Look l;
  l.name = QStringLiteral("sixty");
  l.background = qcolor(s.surface);
  l.panel = qcolor(s.panelColor);
  l.panel2 = l.panel;
  l.text = qcolor(s.textColor);
  l.surfaceText = qcolor(s.onSurface);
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
  l.switches = {argb(0xFF0080FF), argb(0xFFC4C4C4), QColor(Qt::gray), Qt::white, argb(0xFF717171), Qt::white,
                true};
  l.videoFill = argb(0xFF1B1F2A);
  l.videoText = Qt::white;
  l.videoPlay = l.accent;
  l.videoPlayMark = l.onAccent;
  l.bubble = argb(0xFF49A4FF);
  l.bubbleText = Qt::white;
  l.plainBubble = l.bubble;
  l.plainBubbleText = l.bubbleText;
  l.checkBox = l.panel;
  l.checkFrame = l.subText;
  l.checkOutline = towardsContrast(l.checkFrame, l.panel, 3.0);
  l.errorText = argb(0xFFE53935);
  l.badge = argb(0xFFFF0000);
  l.badgeText = Qt::white;
  l.swatchOutline = l.tileBorder;
  l.promptCard = Qt::white;
  l.promptText = Qt::black;
  l.outlinedFill = Qt::white;
  l.outlinedBorder = argb(0xFFD9E1E7);
  l.outlinedText = argb(0xFF85A3BB);
  l.promptOkFill = l.accent;
  l.promptOkText = l.onAccent;
  const ColorPair kind{s.accent, s.accentLight};
  l.kindColors = {kind, kind, kind, kind, kind, kind};
  l.kindTextColors = l.kindColors;
  l.keyStyle = keys::KeyboardKeyStyle::fromTheme();
  l.panelRadius = 8;
  l.buttonRadius = 4;
  l.buttonSize = QSizeF(76, 25);
  l.layerButtonRadius = 8;
  l.layerButtonSize = QSize(160, 36);
  l.buttonTextSize = 12;
  l.controlForm = ControlForm::flat;
  l.panelTitle = TextStyle{FontFace::visby, 16, 700, 1.2, s.textColor};
  auto& k = l.keymap;
  k.presetPanel = QSize(300, 260);
  k.presetTitle = QRect(26, 21, 250, 22);
  k.presetGridAt = QPoint(26, 92);
  k.presetCell = QSize(70, 60);
  k.presetGap = QSize(18, 19);
  k.presetColumns = 3;
  k.presetFirstRow = 2;
  k.presetOutlined = false;
  k.specialWidth = 300;
  k.specialHeight = 190;
  k.specialTallHeight = 190;
  k.slotsTop = 46;
  k.slotsBottom = 54;
  k.specialModeTitle = true;
  k.specialExplainsEmpty = true;
  k.pageColumns = false;
  auto& a = l.advancedKeys;
  a.describedKinds = true;
  a.kindIcons = true;
  a.kindIconAbove = true;
  a.pairNameJoined = true;
  a.quickTapShowsMode = true;
  a.countInHeader = false;
  a.headerTextSize = 18;
  a.headerTextWeight = 700;
  a.bindingTile = QSize(340, 50);
  a.tileCell = 32;
  a.tileLeft = 4;
  a.tileNameWidth = 0;
  a.tileNameRadius = 4;
  a.tileNameTextSize = 10;
  a.tileNameGap = 4;
  a.tileBarAtLeast = 66;
  a.tileBarGap = 6;
  a.tileLabelAdvance = 52;
  a.tileLabel = l.accent;
  a.tileKeyRadius = 3;
  a.tileKeyFill = Qt::white;
  a.tileKeyGap = 2;
  a.keyLabels = false;
  a.assignedTextSize = 24;
  a.assignedText = l.text;
  a.capRadius = 3;
  a.capFill = Qt::white;
  a.doneInset = QPoint(23, 19);
  a.buttonGap = 8;
  a.keySlotRadius = 4;
  a.keySlotFill = Qt::white;
  a.keySlotText = l.accent;
  a.socdRowRadius = 4;
  a.insetFill = l.tile;
  a.socdMark = l.accent;
  a.socdText = l.text;
  a.socdTextSize = 14;
  a.socdTextWeight = 500;
  a.editorDescription = l.text;
  a.dksPhaseColours = false;
  a.dksLineWidth = 2;
  a.dksLineInset = 11;
  a.dksNodeGrow = 1;
  a.dksNode = argb(0xFF0080FF);
  a.dksPressArrow = l.accent;
  a.dksReleaseArrow = l.releaseColor;
  a.dksCrossWidth = 2;
  a.dksMultiply = false;
  a.wideEditors = false;
  a.pageColumns = false;
  Look::Macros& m = l.macros;
  m.selectedRow = argb(0xFFA3D1FF);
  m.selectedText = argb(0xFF000000);
  m.handle = argb(0xFF6A6A6A);
  m.recordFill = argb(0xFFE53935);
  m.pressed = argb(0xFF0080FF);
  m.released = argb(0xFF0080FF);
  m.pressedAndReleased = argb(0xFF0080FF);
  m.clock = argb(0xFF0080FF);
  m.stepFill = Qt::white;
  m.selectedStepFill = m.selectedRow;
  m.kindIcon = m.handle;
  a.pageBottomMargin = 41;
  a.widthFromWindow = Look::AdvancedKeys::WidthFromWindow{};
  a.nextButton = {argb(0xFF0080FF), argb(0xFFA3D1FF), Qt::white};
  a.listTip = true;

  l.loadingOverlay = LoadingOverlayStyle::sixty();

  KeyPaletteLook& pal = l.palette;
  pal.fill = qcolor(s.panelColor);
  pal.title = Qt::black;
  pal.arrowLeft = 182;
  pal.keyStyle = l.keyStyle;
  pal.capFill = Qt::white;
  pal.capBorder = qcolor(s.accent);
  pal.capText = Qt::black;
  pal.capRadius = 3;

  LayerButtonsLook& lb = l.layerButtons;
  lb.button = QSize(160, 36);
  lb.radius = 8;
  lb.fill = qcolor(s.accentLight);
  lb.checkedFill = qcolor(s.accent);
  lb.text = Qt::black;
  lb.checkedText = Qt::white;
  auto& st = l.settings;
  st.multisamplingAnimation = true;
  st.menuFromWidth = true;
  st.menu = QSize(240, 41 * 5 + 26 * 4);
  st.rowWidth = 240;
  st.rowHeight = 41;
  st.rowGap = 26;
  st.rowRadius = 6;
  st.labelSize = 12;
  st.separators = false;
  st.menuFill = Qt::transparent;
  st.rowFill = Qt::white;
  st.rowSelectedFill = argb(0xFF0080FF);
  st.rowSelectedBorder = argb(0xFF0080FF);
  st.rowText = Qt::black;
  st.rowSelectedText = Qt::white;
  st.contentWidth = 820;
  st.gamepadContentWidth = 820;
  st.contentGap = 0;
  st.slideMs = 0;
  st.curveRow = 800;
  st.presetArea = 480;
  st.cardRadius = 0;
  Look::Lighting& li = l.lighting;
  li.focusRing = l.accent;
  // The presets' header, lower than the other panels', and the picker's lead with their icons;
  // under the picker's the bar that asks for a colour, white on a blue a shade deeper than the
  // accent (4.8:1; on the accent white reads at 3.8:1); under the area the white box of the
  // hue slider, the R, G and B fields and two rows of four swatches.
  li.presetHeader = Look::Lighting::Header{QPoint(21, 29), QStringLiteral("keys/led_preset")};
  li.pickerHeader = Look::Lighting::Header{li.titleAt, QStringLiteral("lighting/color")};
  li.pickerBar = Look::Lighting::PickerBar{QSize(330, 37), argb(0xFF0070E0), Qt::white};
  li.pickerBox = Look::Lighting::PickerBox{QSize(330, 100), Qt::white, Qt::black, QSize(174, 11), QSize(40, 20)};
  li.swatch = QSizeF(15.9, 16.71);
  li.swatchGap = QSizeF(9.94, 14.62);
  sixtyControls(l);
  return l;
}


// --- the shared controls' roles

// The TKL looks' controls: rounded, in the theme's colours; the tiles, boxes and menus that are
// white in the light looks take the dark panels' colours in the dark ones, their texts reading
// at 4.5:1.
void tklControls(Look& l, const TKLTheme& t) {
  l.panelFrame = {15, QMargins(0, 3, 0, 0)};
  const QColor box = qcolor(t.tileDropdownTheme.boxColor), icon = qcolor(t.tileDropdownTheme.iconColor);
  l.helpBadge = {box, Qt::transparent, icon, box, Qt::transparent, icon};
  l.optionTile = {Qt::white, Qt::black, argb(0xFF0080FF), Qt::white, argb(0xFFF1F1F1)};
  l.dropdownBox = {Qt::white, argb(0xFFC4C4C4), Qt::white, Qt::black, Qt::black};
  l.dropdown.box = false;
  l.dropdown.fill = qcolor(t.itemColor);
  l.dropdown.border = qcolor(t.tileDropdownTheme.borderColor);
  l.dropdown.borderOnTile = l.dropdown.border;
  l.dropdown.radius = 8;
  l.dropdown.text = t.textTheme.bodyMedium.withColor(t.textColor);
  l.dropdown.chevron = argb(0xFF85A3BB);
  l.dropdown.progress = qcolor(t.primaryColor);
  l.dropdown.rowHover = argb(0xFFE5F0FF);
  l.dropdown.rowHoverText = Qt::black;
  l.menu = {Qt::white, Qt::black, argb(0xFF0080FF), argb(0xFFA3D1FF), Qt::black, argb(0xFF0080FF), Qt::white};
  l.plainButton = {Qt::white, Qt::black};
  l.numberField = {qcolor(t.tileDropdownTheme.tileColor), qcolor(t.tileDropdownTheme.borderColor),
                   qcolor(t.textColor)};
  // The bar in the switches' colours, the filled part and the rest, with ends rounded by half its
  // height as the time sliders' tracks have.
  l.barSlider = {14, qcolor(t.switchTheme.inactiveColor), qcolor(t.switchTheme.activeColor), std::nullopt, true};
  if (t.tipMessageTheme) {
    l.tip = {qcolor(t.tipMessageTheme->iconBackgroundColor), qcolor(t.tipMessageTheme->iconColor),
             qcolor(t.tipMessageTheme->textColor)};
  } else {
    l.tip = {argb(0x331AD598), argb(0xFF1AD598), qcolor(t.textColor)};
  }
  l.hoverTint = QColor(0, 0, 0, 17);
  if (!l.dark) return;
  l.hoverTint = QColor(255, 255, 255, 17);
  // The drop-down fields keep the theme's tile border and their rows' hover colour; the outlines
  // of the number fields stand apart from the panels they lie on (3:1).
  const QColor onPanels = lighterOf(l.panel, l.panel2);
  l.numberField.border = towardsContrast(l.numberField.border, onPanels, 3.0);
  // A field that lies on a tile (the lighting page's effect rows) has no outline given to it:
  // its outline stands apart from the tile and from its own fill (3:1).
  l.dropdown.borderOnTile = towardsContrast(l.dropdown.border, lighterOf(l.tile, l.dropdown.fill), 3.0);
  // On the dark panels: the tiles in the tile colour, the boxes and menus in the second panel
  // colour, all with the look's text; the selected and pressed ones in the accent.
  const QColor text = towardsContrast(l.text, l.tile, 4.5);
  // The option tiles: the tile theme's fill and text, the selected one on the accent with a white
  // caption.
  l.optionTile = {l.tile, l.tileText, l.accent, Qt::white, l.swatchOutline};
  const QColor boxText = towardsContrast(l.text, l.panel2, 4.5);
  // The box's outline stands apart from the tile it lies on and from its own fill (3:1).
  l.dropdownBox = {l.panel2, towardsContrast(l.tileBorder, lighterOf(l.tile, l.panel2), 3.0), l.onAccent, boxText,
                   boxText};
  const QColor hover = mixColours(l.accent, l.panel2, 0.3);
  l.dropdown.rowHoverText = towardsContrast(l.text, l.dropdown.rowHover, 4.5);
  l.menu = {l.panel2, boxText, l.accent, hover, towardsContrast(l.text, hover, 4.5), l.accent, l.onAccent};
  l.plainButton = {l.tile, text};
}

// The 60% look's controls: flat, square, white tiles and boxes. The number field and the tip
// take the colours they have shown in the 60% frame (the Tavrin look's).
void sixtyControls(Look& l) {
  const Look& tavrin = Look::tavrin();
  l.panelFrame = {0, QMargins(0, 0, 0, 3)};
  l.helpBadge = {Qt::transparent, Qt::gray, Qt::gray, argb(0xFF0080FF), Qt::transparent, Qt::white};
  l.optionTile = tavrin.optionTile;
  l.dropdownBox = tavrin.dropdownBox;
  l.dropdown = tavrin.dropdown;
  l.dropdown.box = true;
  l.menu = tavrin.menu;
  l.plainButton = tavrin.plainButton;
  l.numberField = tavrin.numberField;
  l.barSlider = {16, Qt::white, argb(0xFF0080FF), argb(0xFF0080FF), false};
  l.tip = tavrin.tip;
  l.hoverTint = QColor(0, 0, 0, 17);
}
}  // namespace

Look Look::fromTkl(const TKLTheme& t) {
  Look l;
  const bool tavrin = t.typeName == QStringLiteral("Tavrin");
  l.name = QString::fromLatin1(tavrin ? "tavrin" : "tkl") + (t.isDark() ? QStringLiteral("Dark") : QString());
  l.dark = t.isDark();
  l.lentToFramelessViews = true;
  l.background = qcolor(t.backgroundColor);
  l.panel = qcolor(t.panelColor);
  l.panel2 = qcolor(t.itemColor);
  l.text = qcolor(t.textColor);
  l.surfaceText = l.text;
  l.subText = qcolor(t.secondaryTextColor);
  l.accent = qcolor(t.primaryColor);
  l.onAccent = Qt::white;
  // Text on the accent reads at 4.5:1 in the dark looks: where white does not, the panel's
  // near-black does (the accent stays, as it also marks lines and text on the dark panels).
  if (l.dark && contrastRatio(l.onAccent, l.accent) < 4.5) {
    l.onAccent = contrastRatio(l.panel, l.accent) >= 4.5 ? l.panel : QColor(Qt::black);
  }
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
  // A disabled button is the dimmest: the secondary's fill with a faded caption.
  l.disabledFill = l.cancelFill;
  l.disabledText = mixColours(l.cancelText, l.cancelFill, 0.4);
  l.assignBox = qcolor(t.assignBoxColor);
  l.assignBorder = qcolor(t.assignBorderColor);
  l.gridColor = qcolor(t.advDksTheme.gridColor);
  l.pillColor = qcolor(t.advDksTheme.pillColor);
  l.releaseColor = argb(0xFFFF3E00);
  l.pressBox = qcolor(t.advDksTheme.pressBoxColor);
  l.releaseBox = qcolor(t.advDksTheme.releaseBoxColor);
  l.switchColor = qcolor(t.switchTheme.activeColor);
  // One switch colour a look: the theme's switch colour on every page, the grey-blue track when
  // off, both labels white. Without a callback, in the dark looks, a dim track half way from a
  // deeper grey-blue to the panel.
  l.switches = {l.switchColor, argb(0xFF85A3BB), argb(0xFF85A3BB), Qt::white, Qt::white, Qt::white, false};
  if (l.dark) l.switches.idle = mixColours(readableUnder(argb(0xFF85A3BB), l.switches.offText), l.panel, 0.5);
  // Dark on a light panel, lighter than the panel in a dark look.
  l.videoFill = argb(0xFF1B1F2A);
  if (t.isDark()) l.videoFill = l.panel.lighter(190);
  l.videoText = Qt::white;
  l.videoPlay = l.accent;
  l.videoPlayMark = l.onAccent;
  // In a dark look the poster's fill lies close to the panel and the background: an outline
  // marks the box and the play button stands apart from the fill (3:1 each).
  if (l.dark) {
    l.videoOutline = towardsContrast(l.tileBorder, lighterOf(l.panel, l.background), 3.0);
    l.videoPlay = towardsContrast(l.accent, l.videoFill, 3.0);
  }
  // The help bubbles are blue with white text in every look.
  l.bubble = argb(0xFF49A4FF);
  l.bubbleText = Qt::white;
  // A hover help without a colour of its own: the application theme's on-surface colour at
  // 90 % with its surface colour as the text (the application's theme is the same in every look).
  l.plainBubble = qcolor(SixtyTheme::lightMode().onSurface);
  l.plainBubble.setAlpha(230);
  l.plainBubbleText = qcolor(SixtyTheme::lightMode().surface);
  // An unchecked box is empty in every look, enabled or not (the panel shows through it); its
  // outline stands apart from the panel.
  l.checkBox = l.panel;
  l.checkFrame = l.dark ? towardsContrast(l.subText, l.panel, 4.5) : l.subText;
  l.checkOutline = towardsContrast(l.checkFrame, l.panel, 3.0);
  // The red of failures and warnings, and the red badge: in the dark looks lightened (the text)
  // or deepened (under the badge's white) until they read at 4.5:1.
  l.errorText = argb(0xFFE53935);
  l.badge = argb(0xFFFF0000);
  l.badgeText = Qt::white;
  if (l.dark) {
    const QColor lighter = contrastRatio(l.background, Qt::black) > contrastRatio(l.panel, Qt::black) ? l.background
                                                                                                    : l.panel;
    l.errorText = towardsContrast(l.errorText, lighter, 4.5);
    l.badge = readableUnder(l.badge, l.badgeText);
  }
  // The swatches' 1-pixel ring stands apart from the panel and from a black swatch (3:1) in the
  // dark looks, also where it falls across two pixels.
  l.swatchOutline = l.dark ? thinRing(l.tileBorder, l.panel) : l.tileBorder;
  // A prompt is a white card in every look, with black text; its outlined button white with a
  // pale frame and a grey-blue caption, its filled one blue with a white caption (the Tavrin
  // looks' accent is another blue).
  l.promptCard = Qt::white;
  l.promptText = Qt::black;
  l.outlinedFill = Qt::white;
  l.outlinedBorder = argb(0xFFD9E1E7);
  l.outlinedText = argb(0xFF85A3BB);
  l.promptOkFill = argb(0xFF0080FF);
  l.promptOkText = Qt::white;
  l.kindColors = t.advKeyColor;
  l.kindTextColors = t.advKeyColor;
  if (l.dark) {
    for (ColorPair* kind : {&l.kindTextColors.dynamicKeystroke, &l.kindTextColors.modTap, &l.kindTextColors.quickTap,
                            &l.kindTextColors.toggleKey, &l.kindTextColors.ultraShot, &l.kindTextColors.other}) {
      const QColor onPale = towardsContrast(qcolor(kind->strong), qcolor(kind->pale), 4.5);
      kind->strong = Argb{towardsContrast(onPale, kDarkRemoveFill, 4.5).rgba()};
    }
  }
  l.keyStyle = t.keyStyle;
  // The rapid-trigger sensitivities on the drawn keys: in the dark looks lightened until they
  // read at 4.5:1 on a plain and a hovered key, and on a selected one. Their 8-pixel strokes
  // seldom cover a whole pixel (less so in a window that scales the page down), so the colour
  // itself aims higher.
  if (l.dark) {
    constexpr double kSmallText = 5.6;
    keys::KeyboardKeyStyle& ks = l.keyStyle;
    const QColor plain = qcolor(ks.keyColor), hovered = qcolor(ks.hoverColor);
    const QColor lighter = contrastRatio(plain, Qt::black) > contrastRatio(hovered, Qt::black) ? plain : hovered;
    ks.secondaryTextColor = Argb{towardsContrast(qcolor(ks.secondaryTextColor), lighter, kSmallText).rgba()};
    ks.selectedSecondaryTextColor =
        Argb{towardsContrast(qcolor(ks.selectedSecondaryTextColor), qcolor(ks.selectedColor), kSmallText).rgba()};
  }
  {
    const auto& c = l.kindColors;
    const keys::KeyboardKeyStyle& ks = l.keyStyle;
    QColor lightest = qcolor(ks.keyColor);
    for (const Argb fill : {ks.hoverColor, ks.selectedColor}) {
      if (contrastRatio(qcolor(fill), Qt::black) > contrastRatio(lightest, Qt::black)) lightest = qcolor(fill);
    }
    const Argb strong[6] = {c.dynamicKeystroke.strong, c.modTap.strong, c.quickTap.strong,
                            c.toggleKey.strong,        c.ultraShot.strong, c.other.strong};
    for (size_t i = 0; i < l.keyLabels.size(); ++i) {
      l.keyLabels[i] = l.dark ? Argb{towardsContrast(qcolor(strong[i]), lightest, 4.5).rgba()} : strong[i];
    }
  }
  auto& st = l.settings;
  st.menuFill = qcolor(t.panelColor);
  st.rowFill = Qt::transparent;
  st.rowSelectedFill = qcolor(t.settingPageMenuTheme.indicatorColor);
  st.rowSelectedBorder = qcolor(t.settingPageMenuTheme.indicatorBorderColor);
  st.rowText = qcolor(t.settingPageMenuTheme.textColor);
  st.rowSelectedText = qcolor(t.settingPageMenuTheme.selectedTextColor);
  st.logCards = Look::Settings::LogCards{};
  if (l.dark) st.chipFill = l.panel2;
  st.rateButton = QSize(138, 36);
  st.startButton = QSize(138, 36);
  st.keyboardButtons = Look::Settings::KeyboardButtons{};
  st.updateButton = QSize(153, 40);
  // The response-curve graphs keep their light plot in every look, with its black texts; in the
  // dark looks the axis texts beside the plot, on the background, read at 4.5:1.
  if (l.dark) st.curveAxisText = towardsContrast(l.text, l.background, 4.5);
  l.panelRadius = 15;
  l.buttonRadius = 7;
  l.buttonSize = QSizeF(100, 30);
  l.layerButtonRadius = 12;
  l.layerButtonSize = QSize(240, 56);
  l.buttonTextSize = 14;
  l.controlForm = ControlForm::rounded;
  l.panelTitle = t.textTheme.titleMedium.withColor(t.textColor);
  const QColor muted = argb(0xFF85A3BB);
  // The rows and boxes on an editor stand apart from the editor's panel.
  const QColor inset =
      contrastRatio(l.panel2, l.panel) >= 1.1 ? l.panel2 : mixColours(l.text, l.panel, 0.08);
  auto& k = l.keymap;
  k.presetPanel = QSize(360, 300);
  k.presetTitle = QRect(21, 17, 300, 26);
  k.presetGridAt = QPoint(28, 54);
  k.presetCell = QSize(140, 56);
  k.presetGap = QSize(21, 13);
  k.presetColumns = 2;
  k.presetFirstRow = 2;
  k.presetOutlined = true;
  k.specialWidth = 360;
  k.specialHeight = 200;
  k.specialTallHeight = 280;
  k.slotsTop = 46;
  k.slotsBottom = 54;
  k.specialModeTitle = true;
  k.specialExplainsEmpty = false;
  k.pageColumns = true;
  auto& a = l.advancedKeys;
  a.describedKinds = false;
  a.quickTapShowsMode = false;
  a.countInHeader = true;
  a.headerTextSize = 12;
  a.headerTextWeight = 500;
  a.bindingTile = QSize(480, 56);
  a.tileLabel = muted;
  a.tileKeyFill = l.tile;
  if (l.dark) a.tileRemoveFill = kDarkRemoveFill;
  a.keyLabels = true;
  a.assignedTextSize = 14;
  a.assignedText = l.subText;
  a.capRadius = 8;
  a.capFill = l.tile;
  a.doneInset = QPoint(33, 12);
  a.buttonGap = 18;
  a.keySlotRadius = 8;
  a.keySlotFill = l.panel2;
  a.keySlotText = l.text;
  a.socdRowRadius = 15;
  a.insetFill = inset;
  a.socdMark = l.switchColor;
  a.socdText = muted;
  a.socdTextSize = 16;
  a.socdTextWeight = 600;
  a.editorDescription = muted;
  a.dksPhaseColours = true;
  a.dksLineWidth = 4;
  a.dksLineInset = 0;
  a.dksNodeGrow = 0;
  a.dksNode = l.gridColor;
  a.dksPressArrow = l.accent;
  a.dksReleaseArrow = l.releaseColor;
  if (l.dark) {
    a.dksPressArrow = towardsContrast(a.dksPressArrow, l.pressBox, 4.5);
    a.dksReleaseArrow = towardsContrast(a.dksReleaseArrow, l.releaseBox, 4.5);
  }
  a.dksCrossWidth = 2.5;
  // Overlapping bars darken on the light panels; on the dark ones that would hide them.
  a.dksMultiply = !l.dark;
  a.wideEditors = true;
  auto& ed = a.editors;
  ed.dynamicKeystroke = QSize(360, 410);
  ed.modTap = QSize(360, 280);
  ed.toggleKey = QSize(360, 190);
  ed.ultraShot = QSize(360, 240);
  ed.quickTap = QSize(1110, 432);
  ed.dksTitleAt = QPointF(35, 20);
  ed.dksGridAt = QPoint(68, 136);
  ed.dksSlotsTop = 148;
  ed.modTapKeysTop = 108;
  ed.modTapLabelsTop = 165;
  ed.modTapDurationTop = 185;
  ed.toggleKeyAt = QPoint(128, 105);
  ed.ultraShotKeyAt = QPoint(140, 105);
  ed.ultraShotTimesTop = 160;
  ed.quickTapLeft = 38;
  ed.socdRow = QSize(286, 56);
  ed.socdRowPitch = 70;
  ed.quickTapLine = 317;
  a.pageColumns = true;
  a.quickTapHeight = 432;
  // The row of the columns ends with the panel under the keyboard.
  a.pageBottomMargin = 0;
  a.menuTipWidth = 200;
  a.tipBeforeTitle = true;
  a.quickTapEditorTip = true;
  Look::Macros& m = l.macros;
  m.listPanel = QSize(300, 830);
  m.editorPanel = QSize(800, 830);
  m.instrWidth = 360;
  m.gap = 40;
  m.listRow = 56;
  m.stepRow = 58;
  m.radius = 10;
  m.selectedRow = l.accent;
  m.selectedRow.setAlpha(0x40);
  m.selectedText = l.text;
  m.handle = argb(0xFFAFC3D2);
  m.recordFill = argb(0xFFEA3A3D);
  // The red caption and mark on the button's fill (the tile) read at 4.5:1 in the dark looks.
  if (l.dark) m.recordFill = towardsContrast(m.recordFill, l.tile, 4.5);
  m.pressed = argb(0xFFEA3A3D);
  m.released = argb(0xFF1AD598);
  m.pressedAndReleased = argb(0xFFFFBF00);
  m.clock = argb(0xFF1AD598);
  // The step rows in the panel's colour. The handles and delete icons are pale: a selected
  // step keeps a light fill under them, and its outline in the accent marks the selection.
  m.stepFill = l.panel;
  m.selectedStepFill = mixColours(l.accent, m.stepFill, 0.06);
  m.selectedStepOutline = towardsContrast(l.accent, m.stepFill, 3.0);
  m.kindIcon = muted;
  m.titleSize = 18;
  m.titlePrefix = QStringLiteral("Macro ID  |  ");
  m.recordButton = QSize(233, 56);
  m.recordMark = true;
  m.recordTextSize = 24;
  m.fileIcons = true;
  m.positionBlock = true;
  a.pageBottomMargin = 8;

  l.loadingOverlay = LoadingOverlayStyle::tkl();

  KeyPaletteLook& pal = l.palette;
  pal.sectionFill = qcolor(t.itemColor);
  pal.title = qcolor(t.textColor);
  pal.keyStyle = t.keyStyle;
  pal.capFill = qcolor(t.tileDropdownTheme.tileColor);
  pal.capBorder = qcolor(t.tileDropdownTheme.borderColor);
  pal.capText = qcolor(t.tileDropdownTheme.tileTextColor);
  pal.capRadius = 8;

  const auto& layer = t.layerButtonTheme;
  LayerButtonsLook& lb = l.layerButtons;
  lb.button = QSize(240, 56);
  lb.radius = 12;
  lb.fill = qcolor(layer.backgroundColor);
  lb.checkedFill = qcolor(layer.selectedBackgroundColor);
  lb.text = qcolor(layer.textColor);
  lb.checkedText = qcolor(layer.selectedTextColor);
  if (layer.selectedBorderColor) lb.checkedBorder = qcolor(*layer.selectedBorderColor);
  lb.hoverDarker = 107;
  lb.checkedMark = layer.selectedMark;
  // The chosen polling rate in the layer buttons' fill, unless that is the card's own colour
  // (a dark look): then a shade apart from it.
  if (contrastRatio(lb.checkedFill, l.panel) >= 1.1) {
    l.settings.keyboardButtons->chosenFill = lb.checkedFill;
  } else {
    l.settings.keyboardButtons->chosenFill =
        contrastRatio(l.panel2, l.panel) >= 1.1 ? l.panel2 : mixColours(l.text, l.panel, 0.08);
  }
  lb.iconLeft = 22;
  lb.captionGap = 17;
  lb.fontSize = 18;
  l.performance = PerformanceLook::fromTkl(t);
  Look::Lighting& li = l.lighting;
  li.pickerPanel = QSize(360, 544);
  li.presetTipWidth = 200;
  li.presetTitle = QStringLiteral("PRESET");
  li.grouped = Look::Lighting::Grouped{};
  li.effectPanel = QSize(320, 612);
  li.controlsPanel = QSize(300, 226);
  li.coloursPanel = QSize(300, 370);
  li.ambientPanel = QSize(li.grouped->ambientColumn, li.grouped->barHeight + li.grouped->gap + 612);
  li.margins = QMargins(40, 0, 40, 20);
  li.colourCircles = true;
  li.colourTile = QSize(64, 56);
  li.swatchesPerRow = 8;
  li.swatch = QSizeF(22, 22);
  li.swatchRing = argb(0xFFC4C4C4);
  li.focusRing = Qt::white;
  li.tavrinPreviews = tavrin && !t.isDark();
  li.groupIcons = true;
  li.sliderTrack = 6;
  li.sliderRing = l.sliderThumb;
  li.sliderEnds = false;
  // The light bar's background modes and the picker's fields: white with black text in the
  // light looks. In the dark ones the modes take the drop-down theme's box colour and label
  // colour, the chosen one the accent with a white caption; the fields the tile colour with the
  // look's text (4.5:1); both with an outline that stands apart from the panel (3:1).
  if (l.dark) {
    const QColor outline = towardsContrast(l.tileBorder, l.panel, 3.0);
    li.optionFill = qcolor(t.tileDropdownTheme.boxColor);
    li.optionText = qcolor(t.tileDropdownTheme.labelColor);
    li.optionOutline = outline;
    li.optionChosen = l.accent;
    li.optionChosenText = Qt::white;
    li.fieldFill = l.tile;
    li.fieldText = towardsContrast(l.text, l.tile, 4.5);
    li.fieldFrame = outline;
  }
  tklControls(l, t);
  // The light bar's presets: the name in the look's text after "PROFILE " in the tiles' text
  // colour, each reading at 4.5:1 on the drop-down (and on a hovered row) in the dark looks.
  li.presetName = l.text;
  li.presetLead = li.presetLeadHover = qcolor(t.tileDropdownTheme.tileTextColor);
  if (l.dark) {
    li.presetName = towardsContrast(l.text, l.dropdown.fill, 4.5);
    li.presetLead = towardsContrast(li.presetLead, l.dropdown.fill, 4.5);
    li.presetLeadHover = towardsContrast(li.presetLeadHover, l.dropdown.rowHover, 4.5);
  }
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

QColor applicationSurface() { return qcolor(SixtyTheme::lightMode().surface); }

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
