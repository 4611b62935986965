// The look of the screens as a set of roles, as a palette is: colours by role, metrics by
// role (radii, button sizes), text styles by role, and the few named values where the looks
// lay a part out differently. A widget asks its look for `panelRadius` or `accent`; it never
// asks which frame holds it. There are five looks, five values of this one type: the 60% look
// and the four TKL looks (tkl, tklDark, tavrin, tavrinDark). A frame's theme holds the look
// its widgets draw with (frame_theme.h), and a change of the TKL look moves every role there
// over the theme's animation; Look::of(widget) answers the look as it is drawn now.
#pragma once

#include <QColor>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

#include "logic/keys/key_style.h"
#include "ui/theme/text_style.h"
#include "ui/theme/tkl_theme.h"

class QWidget;

namespace quillon::ui {

// The two forms of the shared controls (drop-down field, switch, badge, panel, bar slider):
// the flat form (square boxes, the 60% look's) and the rounded form (the TKL looks').
enum class ControlForm { flat, rounded };

// How the loading overlay looks: the TKL pages put a centred indicator over the whole window
// and nothing else; the 60% pages cover the content area (right of the 224-pixel side menu,
// below the 80-pixel title bar), blur what lies beneath (sigma 5) and absorb the pointer.
struct LoadingOverlayStyle {
  QMargins contentMargins;  // left/top offsets of the covered area
  bool blur = false;
  bool absorbPointer = false;
  bool progressIndicator = true;  // the indicator, else the text "Loading..."

  static LoadingOverlayStyle tkl() { return {}; }
  static LoadingOverlayStyle sixty() { return {QMargins(224, 80, 0, 0), true, true, true}; }
};

// The key palette's values (ui/controls/key_palette.h).
struct KeyPaletteLook {
  std::optional<QColor> fill;        // behind the whole palette (with panels)
  std::optional<QColor> sectionFill; // a rounded panel behind each section (with panels)
  double sectionRadius = 15;
  QColor title;                      // the headers' titles and fold arrows
  std::optional<double> arrowLeft;   // the fold arrow's left edge; none: 41 from the right
  keys::KeyboardKeyStyle keyStyle;   // caps drawn as keys of the drawn keyboard
  QColor capFill, capBorder, capText;  // the plain caps
  double capRadius = 3;
};

// The layer-button column's values for one face (ui/controls/layer_buttons.h).
struct LayerButtonsLook {
  QSize button;
  double radius = 8;
  QColor fill, checkedFill, text, checkedText;
  std::optional<QColor> checkedBorder;
  int hoverDarker = 0;         // the fill of a hovered button darker by this factor (0: none)
  bool checkedMark = false;    // a tick at the right of the checked button
  double iconLeft = 12;        // the icon's left edge
  double captionGap = 10;      // between the icon and the caption
  double fontSize = 13;
  int disabledAlpha = 120;     // of a disabled button's caption (the caption face)
};

struct Look {
  QString name;  // "sixty", "tkl", "tklDark", "tavrin", "tavrinDark" (for tests and logs)
  bool dark = false;

  // --- colour roles
  QColor background;   // behind the pages
  QColor panel;        // panels, lists, menus, editors
  QColor panel2;       // the second panel colour: entry panels, palette groups
  QColor text;
  QColor subText;
  QColor surfaceText;  // text straight on the background
  QColor accent;       // selected and primary elements
  QColor onAccent;     // text on the accent
  QColor accentPale;   // the accent's light variant: hovered and inactive buttons
  QColor tile;         // list tiles, menu buttons, hovered slots
  QColor tileText;
  QColor tileBorder;
  QColor tileIcon;
  QColor slot;         // the special-key slots' fill
  QColor slotBorder;
  QColor sliderTrack, sliderFill, sliderThumb;
  QColor okFill, okText, cancelFill, cancelText, disabledFill, disabledText;
  QColor assignBox, assignBorder;
  QColor gridColor, pillColor, releaseColor, pressBox, releaseBox;
  QColor switchColor;
  // The strong and pale colour of each advanced-key kind (60%: the accent on a light tile).
  AdvKeyColor kindColors;
  // The drawn keys of keyboards and palettes.
  keys::KeyboardKeyStyle keyStyle;

  // --- metric roles
  double panelRadius = 0;
  double buttonRadius = 0;   // the action buttons
  QSizeF buttonSize;         // the action buttons (ok, cancel, done, delete)
  double layerButtonRadius = 0;
  QSize layerButtonSize;

  double buttonTextSize = 12;

  // --- text styles by role
  TextStyle panelTitle;      // a panel's header title

  // --- named values: the parts the looks lay out or draw differently
  ControlForm controlForm = ControlForm::rounded;  // of a control whose style names none
  struct KeyMap {
    // The layout presets: the panel, its title, and a grid of buttons whose first row holds
    // presetFirstRow of presetColumns cells.
    QSize presetPanel;
    QRect presetTitle;
    QPoint presetGridAt;
    QSize presetCell;
    QSize presetGap;
    int presetColumns = 2;
    int presetFirstRow = 2;
    // Outlined buttons with an icon and the caption beside it, and a note under the grid
    // (else filled buttons with a picture over the caption, and the description under the
    // title).
    bool presetOutlined = false;
    // The special-key panel: its width and height (tall for the four-key and tall empty
    // modes), the band its slots spread over, the mode's title and note, or an explanation
    // when the key has no slots.
    int specialWidth = 360;
    int specialHeight = 200;
    int specialTallHeight = 280;
    int slotsTop = 46;
    int slotsBottom = 54;
    bool specialModeTitle = false;
    bool specialExplainsEmpty = false;
    // The page in columns: the panels on the left, the keyboard over the palette in the
    // middle, the layer buttons on the right (else the keyboard and the layer buttons in a
    // centred row over the panels).
    bool pageColumns = false;
  } keymap;

  struct AdvancedKeys {
    // The kind menu: a row a kind with its text and description (else tiles of the short
    // titles, three a row, over a tip line).
    bool describedKinds = false;
    // A quick-tap binding's tile names its SOCD mode (else its two keys).
    bool quickTapShowsMode = false;
    // The binding list's header counts the bindings in use.
    bool countInHeader = false;
    double headerTextSize = 12;
    int headerTextWeight = 500;
    QSize bindingTile;
    // A binding tile: the default key names, a bar, the kind's label, the bound keys.
    double tileCell = 40;        // the cells' height (and the names' width when given)
    double tileLeft = 6;
    double tileNameWidth = 40;   // 0: the names share 58 pixels
    double tileNameRadius = 10;
    double tileNameTextSize = 12;
    double tileNameGap = 7;
    double tileBarAtLeast = 100;
    double tileBarGap = 12;
    double tileLabelAdvance = 58;
    QColor tileLabel;
    double tileKeyRadius = 10;
    QColor tileKeyFill;
    double tileKeyGap = 5;
    // The entry panel's boxes: a "KEY" label over each (12 lower), the assigned key's text.
    bool keyLabels = false;
    double assignedTextSize = 14;
    QColor assignedText;
    // The palette's caps, and the done and delete buttons at the top right of the palette.
    double capRadius = 8;
    QColor capFill;
    QPoint doneInset{33, 12};  // from the right and the top
    int buttonGap = 18;
    // The page's layer buttons.
    QColor layerFill;
    double layerRadius = 10;
    double layerTextSize = 18;
    // A key slot of an editor.
    double keySlotRadius = 8;
    QColor keySlotFill;
    QColor keySlotText;
    // The SOCD rows and the quick-tap editor.
    double socdRowRadius = 15;
    QColor insetFill;  // the rows and boxes on an editor
    QColor socdMark;
    QColor socdText;
    double socdTextSize = 16;
    int socdTextWeight = 600;
    QColor editorDescription;
    // The dynamic-keystroke grid: phase lines (the release phases in the release colour,
    // full height), nodes, and overlapping actions that darken.
    bool dksPhaseColours = false;
    double dksLineWidth = 4;
    double dksLineInset = 0;
    double dksNodeGrow = 0;
    QColor dksNode;
    double dksCrossWidth = 2.5;
    bool dksMultiply = false;
    // The editors' layout: wide editors with their options in boxes beside the keys (else the
    // narrow column of the side menu's frame).
    bool wideEditors = false;
    // The page in columns: the kind menu (and an open editor under it) on the left, the
    // keyboard over the panel in the middle, the layer buttons on the right; the menu stays
    // beside an open editor (else an editor takes the menu's place under the keyboard).
    bool pageColumns = false;
    int pageBottomMargin = 41;  // below the panels
  } advancedKeys;

  // The lighting page: its panels in a row that wraps, each a titled box.
  struct Lighting {
    QSize effectPanel{300, 460};    // the effect groups and the effect colour
    QSize controlsPanel{300, 460};  // speed, brightness and the on/off switch
    QSize pickerPanel{360, 460};
    QSize coloursPanel{300, 460};   // the profile and indicator colours
    QSize ambientPanel{300, 850};   // the light bar (TKL)
    QSize videoPanel{360, 320};     // the light bar's tutorial (TKL)
    int panelGap = 16;              // between panels of a row
    int rowGap = 20;                // between rows
    QMargins margins{49, 55, 32, 41};
    QPoint titleAt{19, 19};
    // The colour targets as circles with their label under them (else tiles with a swatch at
    // the right), and their size.
    bool colourCircles = false;
    QSize colourTile{210, 40};
    double circle = 30;
    // The picker's swatches (its area's size is the frame's rule).
    int swatchesPerRow = 4;
    double swatch = 16;
    QColor focusRing;  // a bound target's highlight
  } lighting;

  // The key palette, and the layer buttons with an icon and caption (the key-map pages) or
  // with the caption alone (the advanced-key page).
  KeyPaletteLook palette;
  // The loading overlay over a page that reads the keyboard.
  LoadingOverlayStyle loadingOverlay;
  LayerButtonsLook layerButtons;
  LayerButtonsLook captionLayerButtons;

  // The plain text style of the pages: the given size, weight and colour, line height 1.2.
  TextStyle style(double size, int weight, QColor color) const;
  QColor kindStrong(int bindingMode) const { return qcolor(kindColors.forMode(bindingMode).strong); }
  QColor kindPale(int bindingMode) const { return qcolor(kindColors.forMode(bindingMode).pale); }

  // The five looks, each made once at first use.
  static const Look& sixty();
  static const Look& tkl();
  static const Look& tklDark();
  static const Look& tavrin();
  static const Look& tavrinDark();
  // The TKL look with the roles of a TKL theme (also one between two looks while a change
  // animates).
  static Look fromTkl(const TKLTheme& theme);

  // The look w is drawn with now: its frame's (between two looks while a change animates),
  // or for a view outside any frame the TKL look of TKLTheme::instance().
  static const Look& of(const QWidget* w);
};

}  // namespace quillon::ui
