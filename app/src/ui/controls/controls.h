// The shared controls of both models' screens. Each is built once and reads its colours, sizes
// and forms from its look's roles (ui::Look), at each paint or, where it bakes them in, at each
// change of the look (followLook); a control's Style holds what its owner chooses. Widgets
// paint and forward input; their decisions are in control_rules.h.
#pragma once

#include <QPen>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "ui/controls/control_rules.h"
#include "ui/controls/painted_button.h"
#include "ui/controls/pointer_control.h"
#include "ui/controls/shapes.h"
#include "ui/theme/look.h"
#include "ui/theme/text_style.h"

class QLineEdit;
class QVariantAnimation;

namespace quillon::ui {
class OverlayEntry;
class UiTimer;
}  // namespace quillon::ui

namespace quillon::ui::controls {

class OverflowText;
class TooltipController;

// --- transparent menu

// A menu's box (its look's menu colours when a menu has none of its own).
struct MenuDecoration {
  Argb fill{0xFFFFFFFF};
  Argb border{0xFF0080FF};
  double radius = 0;
  // Radii of the lower corners only (the drop-down's joined shape); the upper ones are square.
  bool bottomOnly = false;
};

// A lead drawn before an item's own text in a colour of its own: at rest, and on a menu row
// under the pointer or pressed.
struct TextLead {
  QString text;
  Argb color{0xFF000000};
  Argb hoverColor{0xFF000000};
};

struct MenuOptions {
  std::vector<QString> items;  // shown as plain text
  QPointF position;            // top-left, window coordinates
  double itemHeight = 27;
  double width = 135;
  QMargins padding{8, 0, 8, 0};
  // The TKL frame's scale (the menu moves up by (1 - scale) x item height x 1.35); 1 = none.
  double scale = 1;
  std::optional<MenuDecoration> decoration;
  // The fill of a row (hovered, index), or none for the plain fills.
  std::function<std::optional<MenuDecoration>(bool hovered, int index)> itemDecoration;
  // The text colour of rows that are neither hovered nor pressed (the look's menu text when
  // none), and of the hovered and pressed rows drawn with an item decoration (the look's
  // hovered menu text when none); a pressed plain row takes the look's pressed text.
  std::optional<Argb> textColor;
  std::optional<Argb> hoverTextColor;
  // The rows' text size and weight (14, 500 when none).
  std::optional<std::pair<double, int>> textSizeAndWeight;
  // Each row's text rolls in a text this wide when it does not fit (as a drop-down field's
  // choice does), its whole text in the text's tooltip; the menu keeps its width. None: the
  // rows are drawn whole.
  std::optional<double> rollingWidth;
  // Drawn before every row's text (rows drawn whole).
  std::optional<TextLead> lead;
  // The help bubble of a row, shown while the pointer rests on it (none: no bubbles).
  std::function<TooltipContent(int row)> itemTip;
  // The widget the menu belongs to (a drop-down's field): the menu opens against it (below,
  // or above when there is no room below), overlapping it by anchorOverlap, and stays on it
  // while the page moves; position is unused then. The menu closes when it is hidden.
  QPointer<QWidget> anchor;
  double anchorOverlap = 0;
  // The row the keyboard starts from (none: the first arrow key picks the first or last).
  std::optional<int> currentRow;
};

// A menu over the window of context, unrolling downwards over 300 ms; done receives the chosen
// index, or none on a release or wheel turn outside it, Escape, a change of the window's size
// or the window's end. It completes exactly once; the menu rolls up before it goes. It opens
// inside the window (placeMenu), as wide as its widest row unless its rows roll, and takes the
// keyboard (MenuKeys).
class TransparentMenu;
QPointer<TransparentMenu> showTransparentMenu(QWidget* context, MenuOptions options,
                                              std::function<void(std::optional<int>)> done);

class TransparentMenu : public PointerControl {
  Q_OBJECT

 public:
  TransparentMenu(MenuOptions options, QWidget* parent);
  const MenuOptions& options() const { return _options; }
  double unrolled() const { return _expand; }
  int pressedIndex() const { return _pressed; }
  int hoveredIndex() const { return _hovered; }
  // The help bubble's controller of the hovered row (none without a bubble for it).
  TooltipController* rowTip() const;
  // The rectangle of an item inside the menu (rows above the first shown one lie above it).
  QRectF itemRect(int index) const;
  // The rows shown whole and the first of them (a menu with no room for all rows scrolls).
  int visibleRows() const { return _visibleRows; }
  int firstShown() const { return _keys.firstShown(); }
  // The row the keyboard is on (the hovered one once the pointer moves), or none.
  std::optional<int> keyboardRow() const { return _keys.current(); }
  bool opensAbove() const { return _above; }
  // A row's rolling text (none unless the rows roll).
  OverflowText* rowText(int index) const;
  // Placed by its opener: the rows that fit and whether it stands above its anchor.
  void setPlacement(int visibleRows, bool above);
  // Rolls up, then calls then (at once when already rolled up or rolling).
  void closeWithAnimation(std::function<void()> then);

 Q_SIGNALS:
  void chosen(int index);
  // Escape: the menu closes without a choice.
  void dismissed();

 protected:
  void paintEvent(QPaintEvent*) override;
  bool takesPress(const QMouseEvent&) const override { return true; }
  void pressed(QMouseEvent&) override;
  void released(QMouseEvent&) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void wheelEvent(QWheelEvent*) override;

 private:
  int itemAt(QPointF p) const;
  void hover(int index);
  // How a row is drawn now: its decoration, the fill it paints itself (none: the menu's shows)
  // and its text's colours.
  struct RowLook {
    std::optional<MenuDecoration> own;
    std::optional<QColor> plainFill;
    QColor ink, leadInk;
  };
  RowLook rowLook(int index) const;
  // The rolling texts: in the unrolled part of the menu, at their rows, in their rows' colours.
  void placeRowTexts();
  void styleRowTexts();
  // The menu's state changed: it paints again, and its rolling texts follow.
  void changed();
  MenuOptions _options;
  QWidget* _rowClip = nullptr;
  std::vector<OverflowText*> _rowTexts;
  // Over the hovered row, the target of its help bubble (the bubble goes with it).
  QPointer<QWidget> _tipTarget;
  QVariantAnimation* _animation;
  double _expand = 0;
  int _pressed = -1;
  int _hovered = -1;
  bool _closing = false;
  MenuKeys _keys;
  bool _keyDriven = false;
  int _visibleRows = 0;
  bool _above = false;
};

// --- drop-down field

// The compact box (Look::dropdownBox): a square outline, the choice as text and a small arrow;
// the menu lists every option, as wide as the box. The field (Look::dropdown): its decoration,
// the choice 12 from the left and a chevron that turns half a turn while open; the menu lists
// the other items under the field, the two drawn as one shape. A drop-down is the one its look
// names unless its style says.
class DropdownField : public PaintedButton {
  Q_OBJECT

 public:
  struct Style {
    std::optional<bool> box;  // the compact box, else the field; none: the look's
    double minWidth = 110;    // the box: at least this wide
    // The box's outline (the look's when none); on a selected tile, the look's outline there.
    std::optional<Argb> borderColor;
    bool onSelectedTile = false;
    // The field lies on a tile: its outline is the look's outline there.
    bool onTile = false;
    // The plain drop-down button: the field's fill and chevron without an outline.
    bool plain = false;
    // The field's menu lists the shown choice too, not only the other items (a choice of the
    // shown item means something then).
    bool menuListsChoice = false;
    QMargins menuPadding{8, 0, 8, 0};
    std::optional<MenuDecoration> decoration;  // the field's (the look's when none)
    // The field's shown choice and its menu rows' text (the look's when none).
    std::optional<TextStyle> itemText;
    // The help bubble of an item, on the field while it shows the item and on the item's
    // row in the menu (none: no bubbles).
    std::function<TooltipContent(int item)> itemTip;
    // The field's choice rolls in a text this wide when it does not fit (none: it is cut at
    // the chevron), and so does each name in the field's menu.
    std::optional<double> rollingChoice;
    // Drawn before every item, in the field and in its menu's rows (a field whose choice does
    // not roll).
    std::optional<TextLead> itemLead;
  };
  DropdownField(std::vector<QString> items, std::optional<int> current, Style style,
                QWidget* parent = nullptr);

  std::optional<int> current() const { return _current; }
  // A new value from the owner: replaces the shown choice (nothing is reported).
  void setCurrent(std::optional<int> index);
  // Another style (a field whose colours come from its look gets them again at each change of
  // it: followLook(field, "style", ...)); the field keeps its size.
  void setStyle(const Style& style);
  bool isOpen() const { return _open.count() > 0; }
  double arrowTurn() const { return _arrow; }
  QPointer<TransparentMenu> menu() const { return _menu; }
  // The field's help bubble (none without Style::itemTip).
  TooltipController* tip() const { return _tip; }
  // Opens the menu (as a click does); nothing without a choice.
  void open();

 Q_SIGNALS:
  void changed(int index);
  void menuOpenChanged(bool open);

 protected:
  void paintButton(QPainter& p, const ButtonState& state) override;
  // With the keyboard (after a click gave it), Space, Enter and the up and down arrows open
  // the menu.
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  bool isBox() const;
  // The field's decoration in its look.
  MenuDecoration fieldDecoration() const;
  void turnArrow(double to);
  // The flat box's choice: rolling text over the box's width - 35, 16 from its left edge.
  void showChoice();
  OverflowText* _choice = nullptr;
  std::vector<QString> _items;
  std::optional<int> _current;
  TooltipController* _tip = nullptr;
  Style _style;
  OpenCount _open;
  double _arrow = 0;
  QVariantAnimation* _arrowAnimation;
  QPointer<TransparentMenu> _menu;
};

// --- on/off switch

// 78 x 25, in its look's switch colours (one colour a look, on every page): the track on, off
// or idle (without a callback: it then ignores clicks), the two labels and the knob; in the
// flat form the knob slides in on first appearance.
class CustomSwitch : public PointerControl {
  Q_OBJECT

 public:
  CustomSwitch(bool value, QWidget* parent = nullptr);
  bool value() const { return _value; }
  // The owner passes the new value back; the knob slides to it over 100 ms.
  void setValue(bool on);
  // Without a callback the switch is idle and ignores clicks.
  void setInteractive(bool on);
  bool interactive() const { return _interactive; }
  double knobLeft() const { return _knob; }
  // Drawn at this share of its size (1: 78 x 25).
  void setScale(double scale);

 Q_SIGNALS:
  void toggleRequested(bool newValue);

 protected:
  void paintEvent(QPaintEvent*) override;
  void released(QMouseEvent&) override;
  void showEvent(QShowEvent*) override;

 private:
  bool _value;
  bool _interactive = true;
  bool _shown = false;
  double _knob;
  double _scale = 1;
  QVariantAnimation* _slide;
};

// --- sliders

// The flat bar slider with a line thumb: 60% square corners over the whole box; TKL a 30-high
// track with radius 5. Without interaction it looks the same and cannot be dragged.
class RectSlider : public PointerControl {
  Q_OBJECT

 public:
  struct Style {
    std::optional<double> trackHeight;   // none: the box height
    std::optional<double> cornerRadius;  // none: square (60%); the TKL sliders give 5
    Argb activeColor{0xFF0080FF};
    Argb inactiveColor{0xFFD3E9FF};
    Argb thumbColor{0xFF0080FF};
    double extensionStart = -13;
    double extensionEnd = 0;
    // The round thumb in place of the thumb line: its sizes, filled thumbFill with a ring in
    // the thumb colour (a non-interactive slider draws it at its disabled size).
    std::optional<RoundThumb> roundThumb;
    Argb thumbFill{0xFFFFFFFF};
    // The value bubble over the thumb while the slider is held (its label: the value as a
    // whole number, or the text given with setBubbleText). It is drawn in the room above the
    // box (-extensionStart).
    std::optional<ValueIndicator> bubble;
  };
  RectSlider(double value, double min, double max, Style style, QWidget* parent = nullptr);
  // Another style: a slider whose colours come from its look gets them again at each change
  // of it (followLook(slider, "style", ...)).
  void setStyle(const Style& style);
  // The bubble's label in place of the value (empty: the value).
  void setBubbleText(const QString& text);
  const QString& bubbleText() const { return _bubbleText; }
  // The slider is held (its bubble shows).
  bool held() const { return _dragging; }
  void setValue(double v);
  double value() const { return _value; }
  // A new range (the owner's value follows with setValue).
  void setRange(double min, double max);
  double minimum() const { return _min; }
  double maximum() const { return _max; }
  void setInteractive(bool on) { _interactive = on; }
  bool interactive() const { return _interactive; }
  QRectF trackRect() const;
  // The track area inside the widget (the thumb line reaches above and below it).
  QRectF box() const;

 Q_SIGNALS:
  void changed(double value);
  void changeEnded(double value);

 protected:
  void paintEvent(QPaintEvent*) override;
  bool takesPress(const QMouseEvent&) const override;
  void pressed(QMouseEvent&) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void released(QMouseEvent&) override;

 private:
  double _value, _min, _max;
  Style _style;
  QString _bubbleText;
  bool _interactive = true;
  bool _dragging = false;
};

// The rainbow hue slider (0 to 360) with the hue-coloured round thumb.
class HueSlider : public PointerControl {
  Q_OBJECT

 public:
  explicit HueSlider(double hue, QWidget* parent = nullptr);
  void setHue(double hue);
  double hue() const { return _hue; }

 Q_SIGNALS:
  void changed(double hue);
  void changeEnded(double hue);

 protected:
  void paintEvent(QPaintEvent*) override;
  // Any button drags the hue.
  bool takesPress(const QMouseEvent&) const override { return true; }
  void pressed(QMouseEvent&) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void released(QMouseEvent&) override;

 private:
  double _hue;
  bool _dragging = false;
};

// --- draggable number field

// A number typed, dragged sideways on the unit label (14 pixels a step) or stepped up by a
// double click or a long press (held for kLongPressMs without moving) on it; 46 wide. The
// owner keeps the value and passes changes back.
class NumberField : public QWidget {
  Q_OBJECT

 public:
  NumberField(NumberRules rules, double value, QString unit, QWidget* parent = nullptr);
  void setValue(double v);
  double value() const { return _value; }
  QLineEdit* edit() const { return _edit; }
  QWidget* unitLabel() const { return _unit; }
  const QString& unitText() const { return _unitText; }
  const NumberRules& rules() const { return _rules; }
  double pixelsPerStep = 14;
  void setFontSize(double size);

 Q_SIGNALS:
  void changed(double value);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void commit();
  void report(std::optional<double> v);
  NumberRules _rules;
  double _value;
  QLineEdit* _edit;
  QWidget* _unit;
  QString _unitText;
  double _fontSize = 10;
  double _dragOriginX = 0;
  double _dragOriginValue = 0;
  QPointF _pressedAt;
  bool _dragging = false;
  UiTimer* _longPress;
};

// How long a press on a number field's unit label is held for a long press.
inline constexpr int kLongPressMs = 500;

// --- tooltip

// Shows a bubble with its content (a plain text, an animation, or both) over target's window
// after 200 ms; hides it 100 ms after a hide request; a show cancels a pending hide and a hide a
// pending show. The bubble goes when the target goes; its animation plays while it is shown and
// is freed with it.
class TooltipController : public QObject {
  Q_OBJECT

 public:
  TooltipController(QWidget* target, TooltipContent content);
  ~TooltipController() override;
  void setText(const QString& text) { _content.text = text; }
  void setContent(TooltipContent content) { _content = std::move(content); }
  // A help that follows its control's state or look: asked each time the bubble opens.
  void setContentSource(std::function<TooltipContent()> source) { _source = std::move(source); }
  TooltipContent content() const { return _source ? _source() : _content; }
  void show();
  void hide();
  bool isShown() const { return _bubble != nullptr; }
  QWidget* bubble() const { return _bubble; }
  // Whether pointer entry and exit on the target drive the bubble (off for the badge, whose
  // box drives it).
  void setFollowPointer(bool on);
  // Controls the bubble leaves uncovered while they are shown (keepBubbleClear).
  void setKeepClear(std::vector<QPointer<QWidget>> widgets) { _keepClear = std::move(widgets); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void expire();
  void createBubble();
  void removeBubble();
  QPointer<QWidget> _target;
  std::vector<QPointer<QWidget>> _keepClear;
  TooltipContent _content;
  std::function<TooltipContent()> _source;
  TooltipTimingRules _rules;
  UiTimer* _timer;
  QPointer<QWidget> _bubble;
  bool _followPointer = true;
};

// The question-mark badge in its look's colours (Look::helpBadge), at rest and under the pointer.
class TooltipIcon : public QWidget {
  Q_OBJECT

 public:
  explicit TooltipIcon(TooltipContent content, QWidget* parent = nullptr);
  // As before the badge took its look's colours (the second argument is ignored).
  TooltipIcon(TooltipContent content, std::nullopt_t, QWidget* parent = nullptr)
      : TooltipIcon(std::move(content), parent) {}
  bool hovered() const { return _hovered; }
  TooltipController* controller() const { return _controller; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  bool _hovered = false;
  TooltipController* _controller;
};

// --- option tiles and the plain button

// A 210 x 40 tile: the caption 16.95 from the left (12, weight 500), a trailing view at the
// right, a tap reports tapped(). Highlighted (checked, and still tapped) and not, in its look's
// tile colours (Look::optionTile).
class OptionTile : public PaintedButton {
  Q_OBJECT

 public:
  OptionTile(QString caption, QWidget* parent = nullptr);
  void setHighlighted(bool on) { setChecked(on); }
  bool highlighted() const { return isChecked(); }
  void setTrailing(QWidget* w, double rightMargin = 17);
  // An icon (a toolkit icon's name) before the caption, 20 x 20 in the caption's colour.
  void setIcon(QString name);
  // The caption in a text this wide that rolls when it does not fit (none: drawn whole).
  void setCaptionWidth(std::optional<double> width);

 Q_SIGNALS:
  void tapped();

 protected:
  void paintButton(QPainter& p, const ButtonState& state) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void showCaption();
  QString _caption;
  QString _icon;
  QPointer<QWidget> _trailing;
  double _rightMargin = 17;
  OverflowText* _rolling = nullptr;
  std::optional<double> _captionWidth;
};

// A tile with a drop-down of choices: tapping the tile reports the current choice again;
// choosing in the drop-down reports the new index, then shows it.
class TileDropdown : public OptionTile {
  Q_OBJECT

 public:
  TileDropdown(QString caption, std::vector<QString> options, int selected, bool highlighted,
               QWidget* parent = nullptr);
  // With the drop-down of this style and size (the compact box 110 wide when none).
  TileDropdown(QString caption, std::vector<QString> options, int selected, bool highlighted,
               std::optional<std::pair<DropdownField::Style, QSize>> field, QWidget* parent);
  int selected() const { return _selected; }
  DropdownField* dropdown() const { return _dropdown; }

 Q_SIGNALS:
  void changed(int index);

 private:
  int _selected;
  DropdownField* _dropdown;
};

// A button with a centred caption on a rounded box; each kind of button says how it looks in
// its state. A click is a left-button release inside it while it takes clicks (by default,
// while it is enabled).
class TextButton : public PaintedButton {
  Q_OBJECT

 public:
  struct Paint {
    QColor fill;
    std::optional<QPen> border;
    double radius = 6;
    double inset = 0;         // of the box from the widget's edges
    QColor hoverOverlay;      // drawn over the whole button while hovered, when valid
    double overlayRadius = 0;
    TextStyle text;
  };

  explicit TextButton(QString caption, QWidget* parent = nullptr);
  const QString& caption() const { return _caption; }

 protected:
  virtual Paint paint() const = 0;
  virtual bool takesClicks() const { return isEnabled(); }

  void paintButton(QPainter& p, const ButtonState& state) override;
  bool disabledNow() const final { return !takesClicks(); }

 private:
  QString _caption;
};

// The plain action button, 238 x 41, radius 6, caption 12 bold, in its look's colours.
class PlainButton : public TextButton {
  Q_OBJECT

 public:
  PlainButton(QString caption, QWidget* parent = nullptr);

 protected:
  Paint paint() const override;
};

// --- rolling text

// A text in a fixed space: scroll slides an over-wide line to its end at (w + 4) / 30 pixels
// a second, then back and forth in 1 s with 1 s rests; ellipsis cuts a too tall text after
// the lines that fit. An overflowing text has the whole text in a tooltip.
class OverflowText : public QWidget {
  Q_OBJECT

 public:
  OverflowText(QString text, TextStyle style, OverflowMethod method, QWidget* parent = nullptr);
  void setText(const QString& text);
  void setTextStyle(const TextStyle& style);
  // The solid colour the text stands on, painted by the text itself, so that a rolling step
  // repaints the strip alone and not the widgets beneath it (none: transparent). The text
  // stands in the contents rectangle, the fill also in the margins around it.
  void setFill(std::optional<QColor> fill);
  const OverflowDecision& decision() const { return _decision; }
  double offset() const { return _offset; }
  // The lines drawn now (the one rolling line, or the wrapped lines that fit, the last cut
  // with an ellipsis when text is left over).
  QStringList shownLines() const;
  static TextMeasurer measurerFor(const TextStyle& style);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  void relayout();
  // What a rolling step repaints: the text's columns in the rows its glyphs reach.
  QRect stepArea() const;
  void sweep(double to, int ms);
  void step();
  struct Sweep {
    double from = 0, to = 0;
    int ms = 0;
    int64_t start = 0;
  };
  QString _text;
  TextStyle _style;
  OverflowMethod _method;
  OverflowDecision _decision;
  UiTimer* _step;
  UiTimer* _rest;
  Sweep _sweep;
  double _value = 0;  // where the strip stands, 0 (the text's start) to 1 (its end)
  TooltipController* _tooltip;
  double _offset = 0;
  bool _started = false;
  std::optional<QColor> _fill;
  QPixmap _strip;  // the rolling line on its fill, laid out once
  std::optional<std::pair<int, int>> _inkRows;  // the strip's rows its glyphs reach: first, end
};

// --- busy indicator

// A spinning progress indicator of the given diameter, centred in the widget, in the look's
// accent; it takes no pointer input and spins only while shown.
class BusyIndicator : public QWidget {
 public:
  BusyIndicator(double diameter, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  double _diameter;
  UiTimer* _spin;
  double _angle = 0;
};

// Whether the keys that drawn keyboards take application-wide (Space, Left Shift, Left Alt,
// Left Ctrl) may be taken now: never while a text field has the focus (the rule of
// ui/input/drawn_keyboard_keys.h, whose filter a drawn keyboard view installs).
bool keyboardMayTakeKey(int qtKey);

}  // namespace quillon::ui::controls
