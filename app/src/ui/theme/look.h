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
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>

#include "logic/keys/key_style.h"
#include "ui/theme/text_style.h"
#include "ui/theme/tkl_theme.h"

class QWidget;

namespace quillon::ui {

// The two forms of the shared controls, as the gallery names them when it lays out a shot:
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
  int disabledAlpha = 120;     // of the icon and caption of a button that cannot be chosen now
};

// The performance page's values (screens/performance): panel sizes and the places inside
// them, the marker colours, the analog value field, the key-selection buttons and the page's
// arrangement. The defaults are the 60% look's; fromTkl gives the TKL looks'.
struct PerformanceLook {
  QSize switchPanel{300, 156};
  // The switch selection's help in a box of this width (none: as wide as its text).
  std::optional<double> switchTipWidth;
  // The icon before the switch selection's title (empty: none).
  QString switchIcon = QStringLiteral("download");
  // The switch selection's header row from the panel's top; its drop-down and calibrate
  // button, each wider than the panel's inner width (the panel's less 60) by switchRowGrow.
  double switchHeaderTop = 21;
  int switchRowGrow = 0;
  int switchDropdownHeight = 38;
  int calibrateHeight = 36;
  // The rapid-trigger indicator's description of the range above its track.
  bool indicatorDescription = true;
  QSize actuationPanel{300, 288};
  QSize indicatorPanel{300, 460};
  QSize rapidPanel{676, 460};
  // A rapid-trigger group's value field, from the group's top-left corner.
  QPoint rapidFieldAt{128, 100};
  // The actuation panel: description, value label (left = fraction x labelSpan + labelLeft),
  // slider and field.
  QPoint actuationDescAt{32, 54};
  double actuationLabelSpan = 0.8;
  double actuationLabelLeft = 4;
  QPoint actuationSliderAt{32, 143};
  QPoint actuationFieldAt{159, 187};
  // The gauge's square (270 x 270, turned) and its labels: the name's right edge this far
  // from the panel's right side (nameLeft when given: its left edge) and the value's left
  // edge (valueRight when given: its right edge from the panel's right side), both level with
  // the marker.
  QPoint gaugeAt{2, 142};
  double nameRightInset = 167;
  std::optional<double> nameLeft;
  double valueLeft = 203;
  std::optional<double> valueRight;
  // Marker colours: actuation, range top and bottom, press and release (the rapid-trigger
  // panel's groups share them); the next-switch marker while pressed (where the key will
  // release) and released (where it will press again).
  QColor actuation{0xFF0080FF};
  QColor rangeTop{0xFF9747FF};
  QColor rangeBottom{Qt::black};
  QColor press{0xFF0080FF};
  QColor release{0xFFFF3E00};
  QColor nextPressed{0xFF00C853};
  QColor nextReleased{0xFF00C853};
  QColor inactiveTrack{Qt::white};
  double sliderRadius = 0;
  // The analog value field: its size, the box inside it (after the arrow icon, when shown),
  // its fill, outline and radius; an empty text is valid (60%) or refused (TKL).
  QSize field{120, 30};
  bool fieldArrow = true;
  QRectF fieldBox{20, 5, 100, 20};
  QColor fieldFill{Qt::white};
  QColor fieldOutline{Qt::black};
  double fieldRadius = 0;
  double fieldOutlineWidth = 0.5;
  bool fieldEmptyValid = true;
  QColor fieldText{Qt::black};
  // The selection buttons beside the keyboard: their size, a gap above the first, between
  // them, an icon (TKL), fill and text.
  QSize selectButton{160, 36};
  int selectTop = 4;
  int selectGap = 8;
  bool selectIcons = false;
  QColor selectFill{0xFF0080FF};
  QColor selectText{Qt::white};
  double selectRadius = 4;
  // The page: the keyboard's row centred (else the keyboard indented by keyboardIndent), the
  // panels centred with insets 49 (else left-aligned at panelsLeft).
  bool centred = true;
  int keyboardIndent = 430;
  int panelsLeft = 250;
  int rowGap = 55;
  // The caption of a selected key once it is no longer the live key, by its rapid-trigger
  // mode (on, off); none: the caption its dressing gives it.
  std::optional<QColor> formerLiveRapidCaption{QColor(Qt::white)};
  std::optional<QColor> formerLivePlainCaption{QColor(Qt::black)};
  // The caption of the live key (the selected key pressed deepest): orange red, lightened in
  // the dark looks until it reads at 4.5:1 on a selected key.
  QColor liveCaption{0xFFFF3E00};
  QColor calibrateFill{0xFF0080FF};
  QColor calibrateText{Qt::white};
  // An outline of the calibrate button where its body alone does not stand apart from the
  // panel (the dark looks).
  std::optional<QColor> calibrateOutline;
  double calibrateRadius = 4;

  static PerformanceLook fromTkl(const TKLTheme& theme);
};

struct Look {
  QString name;  // "sixty", "tkl", "tklDark", "tavrin", "tavrinDark" (for tests and logs)
  bool dark = false;
  // Whether the views outside any frame (dialogs and menus on the window) draw in this look
  // while a frame shows it: the TKL looks, whose frame sets TKLTheme::instance().
  bool lentToFramelessViews = false;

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
  // The on/off switch: its track on, off and without a callback (idle), its two labels and
  // its knob; in the flat form the knob slides in when the switch first appears.
  struct Switch {
    QColor on, off, idle, onText, offText, knob;
    bool slidesIn = false;
  } switches;
  // A tutorial video's box (its poster), the poster's text and its play button (a disc and
  // its mark); an outline of the box where its fill alone does not stand apart from the panel
  // and the background it stands on (the dark looks).
  QColor videoFill, videoText;
  QColor videoPlay, videoPlayMark;
  std::optional<QColor> videoOutline;
  QColor bubble, bubbleText;  // a help bubble (tooltip)
  // A bubble of a hover help without a colour of its own (a preview, a control's note).
  QColor plainBubble, plainBubbleText;
  // A check box's or radio button's box (empty: close to the panel), the frame roles of the
  // platform style and the box's outline, which stands apart from the panel at 3:1.
  QColor checkBox, checkFrame, checkOutline;
  // The outline of a colour swatch: it shows a swatch of the panel's own colour (a black one
  // on a dark panel).
  QColor swatchOutline;
  // A failure's or a warning's text, on a panel or on the background.
  QColor errorText;
  // The small badge that marks something new, and its text.
  QColor badge, badgeText;
  // A prompt's card over the window and its text; the outlined (secondary) button on it and its
  // filled (primary) one. The barrier that dims the page under the card, and the card's edge where
  // its fill alone does not stand apart from the dimmed page.
  QColor promptCard, promptText, outlinedFill, outlinedBorder, outlinedText, promptOkFill, promptOkText;
  QColor promptBarrier{0, 0, 0, 90};
  std::optional<QColor> promptOutline;
  // --- the shared controls (ui/controls, ui/widgets): where the looks' controls differ in
  // form, and their colours
  // A panel frame and its header row: the corners and the room around the title (the header's
  // views stand on the title's line).
  struct PanelFrame {
    double radius = 15;
    QMargins titleMargins{0, 3, 0, 0};
  } panelFrame;
  // The question-mark badge, at rest and under the pointer.
  struct HelpBadge {
    QColor fill, border, icon, hoverFill, hoverBorder, hoverIcon;
  } helpBadge;
  // A tile of the option lists (the lighting page's effect and colour rows), selected or not,
  // and the outline of a colour tile's swatch.
  struct OptionTiles {
    QColor fill, text, selectedFill, selectedText, swatchOutline;
  } optionTile;
  // The compact drop-down box (a tile's own): the choice as text, a small arrow, a menu of
  // every option as wide as the box; its outline on a selected tile.
  struct DropdownBox {
    QColor fill, border, selectedBorder, text, arrow;
  } dropdownBox;
  // A page's drop-down: the compact box (above), or the field with a turning chevron whose
  // menu lists the other items joined under it, in these colours.
  struct Dropdown {
    bool box = false;
    QColor fill, border;
    QColor borderOnTile;  // the field's outline where it lies on a tile
    double radius = 8;
    TextStyle text;
    QColor chevron, progress;
    QColor rowHover, rowHoverText;  // a menu row under the pointer
  } dropdown;
  // A menu's rows without a decoration of their own: at rest, under the pointer and pressed;
  // the menu's outline.
  struct Menu {
    QColor fill, text, border, hoverFill, hoverText, pressedFill, pressedText;
  } menu;
  // The plain action button.
  struct PlainButton {
    QColor fill, text;
  } plainButton;
  // The draggable number field.
  struct NumberField {
    QColor fill, border, text;
  } numberField;
  // The bar slider (multisampling): its height, its track and filled part, an outline, round
  // ends.
  struct BarSlider {
    int height = 14;
    QColor track, fill;
    std::optional<QColor> border;
    bool round = true;
  } barSlider;
  // The information tip's round badge, its letter and its text.
  struct Tip {
    QColor badge, letter, text;
  } tip;
  // Laid over a row or button under the pointer.
  QColor hoverTint;

  // The strong and pale colour of each advanced-key kind (60%: the accent on a light tile).
  AdvKeyColor kindColors;
  // Each kind's colour for its text and marks on a binding tile (the key names, the kind's icon
  // and the remove mark): the strong colour, in the dark looks lightened until it reads at 4.5:1
  // on the kind's pale colour and on the remove mark's fill.
  AdvKeyColor kindTextColors;
  // The drawn keys of keyboards and palettes.
  keys::KeyboardKeyStyle keyStyle;
  // The advanced-key labels on the drawn keys ("DKS", "MT", "QT", "TK", "US", any other), in
  // the kinds' strong colours; the dark looks lighten them until they read at 4.5:1 on a
  // plain, a hovered and a selected key. The 60% labels are white on the highlighted keys.
  std::array<keys::Argb, 6> keyLabels{keys::kWhite, keys::kWhite, keys::kWhite,
                                      keys::kWhite, keys::kWhite, keys::kWhite};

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
    // modes), the band its slots spread over under the mode's title and over its note (the
    // whole panel where those have no room), or an explanation when the key has no slots
    // (else no panel).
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
    // The kinds' icons with their labels in the kind menu and on the list tiles: over the label
    // (else before it).
    bool kindIcons = true;
    bool kindIconAbove = false;
    // A quick-tap binding's tile names its two keys in one box, joined by " / " (else a box
    // each).
    bool pairNameJoined = false;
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
    // The fill of a tile's remove mark (none: the kind's pale colour).
    std::optional<QColor> tileRemoveFill;
    // The entry panel's boxes: a "KEY" label over each (12 lower), the assigned key's text.
    bool keyLabels = false;
    double assignedTextSize = 14;
    QColor assignedText;
    // The palette's caps, and the done and delete buttons at the top right of the palette.
    double capRadius = 8;
    QColor capFill;
    QPoint doneInset{33, 12};  // from the right and the top
    int buttonGap = 18;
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
    // The arrows over the wide editor's press and release boxes.
    QColor dksPressArrow, dksReleaseArrow;
    // The editors' layout: wide editors with their options in boxes beside the keys (else the
    // narrow column of the side menu's frame).
    bool wideEditors = false;
    // Where the editors place their parts (defaults: the narrow column's). The wide editors
    // add the trigger depths' fields over the dynamic keystroke's grid and the full-press box
    // of the quick tap.
    struct EditorPlaces {
      QSize dynamicKeystroke{300, 460}, modTap{300, 460}, toggleKey{300, 460}, ultraShot{300, 460};
      QSize quickTap{1000, 460};
      std::optional<QPointF> dksTitleAt;  // none: the panel's own title place
      QPoint dksGridAt{70, 204};
      int dksSlotsTop = 223;              // the first of the four key slots (53 apart)
      int modTapKeysTop = 182;            // the hold and tap slots
      int modTapLabelsTop = 240;          // "Hold" and "Tap" under them
      int modTapDurationTop = 280;        // the hold duration's title (its slider 26 lower)
      QPoint toggleKeyAt{134, 140};
      QPoint ultraShotKeyAt{134, 140};
      int ultraShotTimesTop = 200;        // the times' slider (its value 30 lower)
      // The quick tap's left edge (none: from the window's width), its SOCD rows (size and
      // pitch) and the width of its behaviour lines.
      std::optional<double> quickTapLeft;
      QSize socdRow{430, 34};
      int socdRowPitch = 48;
      double quickTapLine = 400;
    } editors;
    // The page in columns: the kind menu (and an open editor under it) on the left, the
    // keyboard over the panel in the middle, the layer buttons on the right; the menu stays
    // beside an open editor (else an editor takes the menu's place under the keyboard).
    bool pageColumns = false;
    int pageBottomMargin = 41;  // below the panels
    // The panels' heights: the list, an entry and the palette; the quick-tap editor. The page
    // scrolls when they do not fit.
    int panelHeight = 460;
    int quickTapHeight = 460;
    // The panels' widths as the window's width less these (else the page's columns decide).
    struct WidthFromWindow {
      int entry = 840;     // the list and an entry
      int quickTap = 330;  // the quick-tap editor
      int palette = 640;   // the palette beside an editor
    };
    std::optional<WidthFromWindow> widthFromWindow;
    // An entry's next button (an invalid fill: the done button's colours).
    struct NextButton {
      QColor fill, disabledFill, text;
    } nextButton;
    // Help badges: the kind menu's tip in a box of this width (none: as wide as its text); an
    // entry's and the quick-tap editor's badge before the title (else after it); the badges
    // of the binding list and of the quick-tap editor.
    std::optional<double> menuTipWidth;
    bool tipBeforeTitle = false;
    bool listTip = false;
    bool quickTapEditorTip = false;
  } advancedKeys;

  // The macro page: the macro list (its options under it), the editor and the instruction
  // editor side by side, and the rows of the macro and step lists.
  struct Macros {
    QSize listPanel{300, 830};
    QSize editorPanel{677, 830};
    int instrWidth = 300;
    int gap = 16;              // between the panels
    int listRow = 40;
    int stepRow = 35;
    double radius = 0;         // of panels, rows and buttons
    QColor selectedRow;
    QColor selectedText;
    QColor handle;             // the steps' drag handles and delete icons
    QColor recordFill;         // the record button while recording
    QColor pressed, released, pressedAndReleased, clock;  // the step icons
    // A step's row, and the selected step's: its fill and, where the fill alone would hide the
    // row's icons, a light fill with an outline that marks the selection at 3:1 instead; the
    // icon of the step's kind (keyboard or mouse).
    QColor stepFill, selectedStepFill;
    std::optional<QColor> selectedStepOutline;
    QColor kindIcon;
    double titleSize = 20;
    // The editor's title: this before the macro's name (empty: the macro text and ":  ").
    QString titlePrefix;
    // The record button: its size, and whether it shows a red dot (a red square while
    // recording) beside its red caption on the button fill (else a plain button filled
    // recordFill while recording).
    QSize recordButton{160, 32};
    bool recordMark = false;
    int recordTextSize = 12;
    // Import and export carry a download and an upload icon after their captions.
    bool fileIcons = false;
    // The instruction editor's mouse-position block: a title row with the mousePosition text
    // and an OK button over the two fields (else a button with the mousePos text over them).
    bool positionBlock = false;
  } macros;
  // The settings page (screens/settings): its tab menu, its content box and the response-curve
  // editor's row.
  struct Settings {
    // The menu: placed at menuAt (else, menuFromWidth, in the left panel of the page-width
    // rule with its column 159 from the top), menu wide and high, its rows rowWidth x
    // rowHeight with rowGap between them.
    QPoint menuAt{400, 46};
    bool menuFromWidth = false;
    QSize menu{280, 434};
    double rowWidth = 260;
    double rowHeight = 72;
    double rowGap = 0;
    double rowRadius = 12;
    double labelSize = 18;
    bool separators = true;
    QColor menuFill, rowFill, rowSelectedFill, rowSelectedBorder, rowText, rowSelectedText;
    // The content: its width (the gamepad tab's own), the gap after the menu, the slide.
    int contentWidth = 750;
    int gamepadContentWidth = 900;
    int contentGap = 10;
    int slideMs = 300;
    // The change logs' release cards as their own column (none: the cards fill the content):
    // the column's width and the space above and below it, the gaps around the cards'
    // dividers, the dividers' thickness and colour, and the sizes of the headings.
    struct LogCards {
      int columnWidth = 650;
      int space = 64;
      int gap = 20;
      int divider = 2;
      QColor dividerColor{QColor::fromRgba(0xFFDEE5E8)};
      double headingSize = 16;  // "Most Recent Update"
      double titleSize = 18;    // the release's title and version
      double typeSize = 18;     // a change type's heading
    };
    std::optional<LogCards> logCards;
    // The curve editor: the row's width and the preset area's.
    double curveRow = 900;
    double presetArea = 500;
    // The curve editor's graphs: the plot's fill, its grid and its outline, the curve (its
    // line and dots) and the area under it, the texts on a plot (the presets' names) and the
    // axis texts beside the main graph.
    QColor curvePlot{0xFFD9E2EC};
    QColor curveGrid{Qt::black};
    QColor curveOutline{0xFF6A6A6A};
    QColor curveLine{0xFF0080FF};
    QColor curveArea{0xFF00FFFF};
    QColor curveText{Qt::black};
    QColor curveAxisText{Qt::black};
    // The cards of the tabs.
    double cardRadius = 14;
    // A choice row's chip that is not chosen: its fill and outline (the chosen one takes the
    // accent).
    QColor chipFill{0xEF, 0xEF, 0xEF};
    QColor chipBorder{0xD9, 0xE1, 0xE7};
    // The keyboard tab's buttons: the polling rates' and the calibration's start.
    QSize rateButton{96, 32};
    QSize startButton{96, 32};
    // With these values (TKL): both with this corner radius and label; the rates in the layer
    // buttons' colours, the chosen one with their selection mark before its label and no
    // outline, the others outlined; the start on the panel colour, outlined. Without (60%): the
    // rates as chips and the start filled in the accent.
    struct KeyboardButtons {
      double radius = 7;
      double textSize = 14;
      int textWeight = 500;
      QColor border{QColor::fromRgba(0xFFD9E1E7)};
      double markGap = 4;  // between the selection mark and the label
      // The chosen rate's fill: the layer buttons', apart from the card it stands on.
      QColor chosenFill;
      // The rates spaced evenly in a row of their own under their title (else beside it).
      bool ratesUnderTitle = true;
    };
    std::optional<KeyboardButtons> keyboardButtons;
    // The update tab's update button.
    QSize updateButton{200, 40};
    // The multisampling help shows its animation beside the text.
    bool multisamplingAnimation = false;
    // The change logs' icons of fixes, new features and improvements (other notes take the
    // secondary text).
    QColor fixIcon{QColor::fromRgba(0xFFE53935)};
    QColor featureIcon{QColor::fromRgba(0xFF2EA043)};
    QColor improvementIcon{QColor::fromRgba(0xFF0080FF)};
  } settings;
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
    // The preset panel's help in a box of this width (none: as wide as its text).
    std::optional<double> presetTipWidth;
    // The colour targets as circles with their label under them (else tiles with a swatch at
    // the right), and their size.
    bool colourCircles = false;
    QSize colourTile{210, 40};
    double circle = 30;
    // The picker's swatches (its area's size is the frame's rule): a swatch's size and the gaps
    // between swatches and between rows (half a gap around the whole, which takes taps too).
    int swatchesPerRow = 4;
    QSizeF swatch{16, 16};
    QSizeF swatchGap{10, 10};
    // The swatches' 1-pixel ring (none: the secondary text colour, so that a swatch of the
    // panel's own colour shows).
    std::optional<QColor> swatchRing;
    // A panel's own header where the look gives one (else the title at titleAt): the title's
    // place, and the toolkit icon (20 x 20) before the title.
    struct Header {
      QPoint at;
      QString icon;
    };
    std::optional<Header> presetHeader;  // the presets panel's
    // The presets panel's title where the look writes its own (else the preset text).
    std::optional<QString> presetTitle;
    std::optional<Header> pickerHeader;  // the picker's
    // The picker's bar under its header with the "select your colour" text, and its box under
    // the saturation/value area with the hue slider (its box's size), the sample line, the
    // captioned R, G and B fields (a field's size) and the swatches. None: the area under the
    // header, the hue slider, the fields and the swatches under one another.
    struct PickerBar {
      QSize size;
      QColor fill;
      QColor text;
    };
    std::optional<PickerBar> pickerBar;
    struct PickerBox {
      QSize size;
      QColor fill;
      QColor text;
      QSize hue;
      QSize field;
    };
    std::optional<PickerBox> pickerBox;
    QColor focusRing;  // a bound target's highlight
    // The light bar's help previews in the Tavrin colours (else the standard ones).
    bool tavrinPreviews = false;
    // The effect group tiles lead with their group's icon and name the group in capitals.
    bool groupIcons = false;
    // The speed and brightness sliders: the track's height, the round thumb's ring, and the
    // "0" and "100" at the track's ends.
    double sliderTrack = 4;
    QColor sliderRing{QColor::fromRgba(0xFFAFAFAF)};
    bool sliderEnds = true;
    // The light bar's background modes, a row each: its fill, its caption and its outline
    // (none: no outline), and the chosen row's fill and caption.
    QColor optionFill{Qt::white};
    QColor optionText{Qt::black};
    std::optional<QColor> optionOutline;
    QColor optionChosen{0xFF0080FF};
    QColor optionChosenText{Qt::white};
    // The light bar's arrow chip that is not the current direction (the current one takes the
    // colour of a switch that is on): its fill and its arrow.
    QColor arrowFill{Qt::white};
    QColor arrowText{Qt::black};
    // The light bar's preset drop-down: each preset's name in the look's text after "PROFILE "
    // in the drop-down's own text colour, at rest and on a menu row under the pointer.
    QColor presetName{Qt::black};
    QColor presetLead{Qt::black};
    QColor presetLeadHover{Qt::black};
    // The picker's number and hex fields: their fill, their text and their frame (none: the
    // platform's own).
    QColor fieldFill{Qt::white};
    QColor fieldText{Qt::black};
    std::optional<QColor> fieldFrame;
    // The effect's controls as one block: its backlight bar ("KEY LED") across the top, under
    // it the presets ("PRESET", effectPanel) beside a column of the speed and brightness
    // (controlsPanel) over the profile and indicator colours (coloursPanel); the picker
    // ("COLOR") beside the block and the light bar's column (its master bar, its panel beside
    // the tutorial, the bar's speed and brightness) beside the picker, the row centred under
    // the live light bar. None: every panel stands in one row that wraps.
    struct Grouped {
      int barHeight = 60;  // the backlight's bar and the light bar's master bar
      int gap = 16;        // between the boxes of a block
      int blockGap = 24;   // between the effect block, the picker and the light bar's column
      QSize ambientPanel{273, 612};  // the light bar's layers
      QSize video{360, 320};         // its tutorial
      int ambientColumn = 655;
      // The effect tile's group name and the effect shown in its drop-down roll in these widths.
      double groupName = 90;
      double effectName = 100;
      QSize effectField{150, 37};
    };
    std::optional<Grouped> grouped;
  } lighting;

  // The key palette, and the layer buttons (each with its layer's icon and caption).
  KeyPaletteLook palette;
  // The loading overlay over a page that reads the keyboard.
  LoadingOverlayStyle loadingOverlay;
  PerformanceLook performance;
  LayerButtonsLook layerButtons;

  // The plain text style of the pages: the given size, weight and colour, line height 1.2.
  TextStyle style(double size, int weight, QColor color) const;
  QColor kindStrong(int bindingMode) const { return qcolor(kindColors.forMode(bindingMode).strong); }
  QColor kindPale(int bindingMode) const { return qcolor(kindColors.forMode(bindingMode).pale); }
  QColor kindText(int bindingMode) const { return qcolor(kindTextColors.forMode(bindingMode).strong); }
  // The label of a binding mode on a drawn key (1 dynamic keystroke ... 5 ultra shot; any other).
  QColor keyLabel(int bindingMode) const {
    return qcolor(keyLabels[bindingMode >= 1 && bindingMode <= 5 ? static_cast<size_t>(bindingMode - 1) : 5]);
  }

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

// The application's own surface, under the views that stand outside the frames (the root view,
// the firmware update page).
QColor applicationSurface();

}  // namespace quillon::ui
