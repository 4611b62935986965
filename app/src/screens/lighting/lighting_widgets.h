// The panels of the lighting page: the effect groups with the effect colour,
// the speed, brightness and on/off controls, the colour picker
// (saturation/value area, hue slider, RGB fields, hex field, swatches), the
// profile and indicator colours, and on the TKL the light bar's panel with its
// tutorial. The widgets paint and forward input to the page's logic; each
// refresh() shows what the logic holds now.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "logic/lighting/bar_layout.h"
#include "logic/lighting/page_logic.h"
#include "logic/lighting/picker_fields.h"
#include "ui/anim/clock.h"
#include "ui/controls/controls.h"
#include "ui/controls/pointer_control.h"
#include "ui/controls/tutorial_video.h"
#include "ui/theme/look.h"

namespace quillon::screens::lighting {

using ::quillon::lighting::LightingPageLogic;
using ::quillon::lighting::TargetId;

// Opens an address in the desktop's browser (the application loads no web page
// itself).
using UrlOpener = std::function<bool(const QUrl&)>;
// The desktop's own opener; tests put theirs in its place.
UrlOpener& urlOpener();

// The saturation/value area's picture: left to right from white to the hue at
// full saturation, darkened to black towards the bottom.
void paintSvArea(QPainter& p, const QRectF& area, const ::quillon::lighting::Hsv& colour);
// The area's handle centred at the colour's point: a white ring inside a black one,
// which stands apart from whatever colour lies beneath it.
void paintSvHandle(QPainter& p, QPointF centre);

// A titled box.
class LightPanel : public QWidget {
 public:
  LightPanel(QString title, QWidget* parent);
  virtual void refresh() {}
  // A section's title drawn on the panel.
  void addCaption(QRectF at, QString caption);
  // A toolkit icon drawn on the panel in the text's colour.
  void addIcon(QRectF at, QString name);
  // The panel's rounded boxes in the panel colour (none: one box over the whole panel), and a
  // box's outlined rows.
  void setBoxes(std::vector<QRectF> boxes) { _boxes = std::move(boxes); }
  void addRowBox(QRectF at) { _rowBoxes.push_back(at); }
  // The title in this rectangle (centred, or as aligned) instead of at the look's title place.
  void centreTitleIn(QRectF at, Qt::Alignment align = Qt::AlignCenter) {
    _titleBox = at;
    _titleAlign = align;
  }
  void setTitleShown(bool on) {
    _titleShown = on;
    update();
  }
  // The look's own header of the panel: the title at its place after its icon, in a size that
  // leaves room for the help badge.
  void setHeader(const ui::Look::Lighting::Header& header);
  // A question-mark badge after the panel's title, or after a caption, with its tip.
  void addTip(const ui::controls::TooltipContent& tip, std::optional<std::pair<QRectF, QString>> after = std::nullopt);
  // A busy indicator in this rectangle, shown while the panel is busy.
  void addBusyIndicator(QRectF at);
  // While busy the panel shows its busy indicators in place of its captions and icons, and of
  // its title and help badges unless it keeps its title; the owner hides its controls.
  void showBusy(bool busy, bool keepTitle);
  bool busy() const { return _busy; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  // Where the title is drawn, and in which font.
  QRectF titleRect() const;
  QFont titleFont() const;
  QString _title;
  std::optional<ui::Look::Lighting::Header> _header;
  std::vector<std::pair<QRectF, QString>> _captions;
  std::vector<std::pair<QRectF, QString>> _icons;
  std::vector<QRectF> _boxes, _rowBoxes;
  std::optional<QRectF> _titleBox;
  Qt::Alignment _titleAlign = Qt::AlignCenter;
  bool _titleShown = true;
  std::vector<QWidget*> _badges;
  std::vector<QWidget*> _busyIndicators;
  bool _busy = false;
  bool _keepTitle = true;
};

// The bar over the effect's block: "KEY LED" and the backlight's switch at its right (the
// grouped arrangement of the look).
class BacklightBar : public LightPanel {
 public:
  BacklightBar(QSize size, QWidget* parent);
};

// One colour target: a tile with its label and a swatch (60%) or a circle with
// the label under it (TKL), by the look; highlighted while the picker is bound
// to it. A tap binds it.
class ColourTargetTile : public ui::controls::PointerControl {
 public:
  ColourTargetTile(QString label, TargetId target, LightingPageLogic& logic, QWidget* parent);
  TargetId target() const { return _target; }
  const QString& label() const { return _label; }
  // The label's type under a colour circle.
  static QFont circleLabelFont();
  // The circle's diameter (the look's when none).
  void setCircle(std::optional<double> diameter);
  // Where the circle is drawn, in the tile (in the looks that draw circles), and what it
  // reaches with the shadow it casts while it is bound.
  QRectF disc() const;
  QRectF discReach() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void released(QMouseEvent& e) override;

 private:
  QString _label;
  TargetId _target;
  LightingPageLogic& _logic;
  std::optional<double> _circle;
};

class EffectPanel : public LightPanel {
 public:
  EffectPanel(LightingPageLogic& logic, QWidget* parent);
  void refresh() override;
  ui::controls::TileDropdown* groupTile(int group) const {
    return _tiles[static_cast<size_t>(group)];
  }
  ColourTargetTile* colourTile() const { return _colour; }

 private:
  LightingPageLogic& _logic;
  std::array<ui::controls::TileDropdown*, 6> _tiles{};
  ColourTargetTile* _colour = nullptr;
};

// A titled slider with its value "n/100" under it.
class SliderBlock : public QWidget {
 public:
  SliderBlock(QString title, QWidget* parent);
  ui::controls::RectSlider* slider() const { return _slider; }
  // The value, whether it can be moved, and the text of the thumb's bubble in place of the
  // value (a disabled speed's "N/A"); the text under the track always tells the value.
  void show(int64_t value, bool enabled, const QString& label = QString());
  // The title alone, without the slider and its value (nothing to show yet).
  void setValueShown(bool shown);
  bool valueShown() const { return _valueShown; }
  const QString& valueText() const { return _label; }
  std::function<void(double position, bool released)> moved;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  // Where the title is drawn, and in which font.
  QRectF titleRect() const;
  QFont titleFont() const;
  QString _title;
  std::optional<ui::Look::Lighting::Header> _header;
  QString _label;
  ui::controls::RectSlider* _slider;
  bool _valueShown = true;
};

class ControlsPanel : public LightPanel {
 public:
  ControlsPanel(LightingPageLogic& logic, QWidget* parent);
  void refresh() override;
  SliderBlock* speed() const { return _speed; }
  SliderBlock* brightness() const { return _brightness; }
  ui::controls::CustomSwitch* onOff() const { return _switch; }
  // The switch moves to the backlight's bar, at its right end.
  void placeSwitch(BacklightBar* bar);

 private:
  LightingPageLogic& _logic;
  SliderBlock* _speed;
  SliderBlock* _brightness;
  ui::controls::CustomSwitch* _switch;
};

// The saturation/value area; its handle lies over it in the parent, so that the ring
// shows whole at the area's edges and corners too (it takes no pointer input).
class SvArea : public ui::controls::PointerControl {
 public:
  SvArea(LightingPageLogic& logic, QWidget* parent);
  // The picker's colour now: the area's hue and the handle's place.
  void refresh();
  QWidget* handle() const { return _handle; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void moveEvent(QMoveEvent*) override;
  void pressed(QMouseEvent& e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void released(QMouseEvent& e) override;

 private:
  void moveTo(QPointF at);
  void placeHandle();
  LightingPageLogic& _logic;
  QWidget* _handle;
  bool _dragging = false;
};

class Swatches : public ui::controls::PointerControl {
 public:
  Swatches(LightingPageLogic& logic, QWidget* parent);
  QRectF swatchRect(size_t index) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void released(QMouseEvent& e) override;

 private:
  LightingPageLogic& _logic;
};

// The TKL picker's colour text field: the format drop-down (RGB, HSV, HSL, HEX) and the
// chosen format's fields, three numbers or "#" and six hex digits. A field refuses an edit the
// format does not allow (its text stays as it was); each edit that gives a colour is the
// picker's new colour, and a field left without one shows the colour again.
class ColourTextField : public QWidget {
 public:
  ColourTextField(LightingPageLogic& logic, QWidget* parent);
  // The picker's colour now: the fields follow it where it changed.
  void refresh();
  ui::controls::DropdownField* format() const { return _format; }
  QLineEdit* component(int i) const { return _components[static_cast<size_t>(i)]; }
  QLineEdit* hex() const { return _hex; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void formatChosen(int index);
  void rewrite();
  void edited();
  void entryEnded(QLineEdit* field, size_t index);
  LightingPageLogic& _logic;
  ::quillon::lighting::ColourTextFields _fields;
  ui::controls::DropdownField* _format;
  std::array<QLineEdit*, 3> _components{};
  QLineEdit* _hex;
};

// The picker's bar under its header, with its caption (the look's pickerBar).
class PickerBar : public QWidget {
 public:
  PickerBar(QString caption, QWidget* parent);
  const QString& caption() const { return _caption; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _caption;
};

// The picker's box under the area (the look's pickerBox): its controls are its children; it
// draws its captions and its icon.
class PickerBox : public QWidget {
 public:
  explicit PickerBox(QWidget* parent);
  void addCaption(QRectF at, QString caption, int weight);
  void setIcon(QRectF at, QString name) { _icon = std::pair{at, std::move(name)}; }
  // Where its captions and its icon stand.
  std::vector<QRectF> captionRects() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  struct Caption {
    QRectF at;
    QString text;
    int weight;
  };
  std::vector<Caption> _captions;
  std::optional<std::pair<QRectF, QString>> _icon;
};

class PickerPanel : public LightPanel {
 public:
  PickerPanel(LightingPageLogic& logic, QWidget* parent);
  void refresh() override;
  // The bar and the box where the look gives them (else none).
  PickerBar* bar() const { return _bar; }
  PickerBox* box() const { return _box; }
  SvArea* area() const { return _area; }
  ui::controls::HueSlider* hue() const { return _hue; }
  // The R, G and B fields (on the TKL the colour text field's three component fields).
  QLineEdit* channel(int i) const {
    return _text ? _text->component(i) : _channels[static_cast<size_t>(i)];
  }
  QLineEdit* hex() const { return _text ? _text->hex() : nullptr; }
  ColourTextField* textField() const { return _text; }
  Swatches* swatches() const { return _swatches; }

 private:
  // The hue slider's height: its thumb's, which stands out of a lower box.
  static constexpr int kHueHeight = 24;
  // An R, G or B field of this size in `parent`, its channel `index`.
  QLineEdit* makeChannel(QWidget* parent, QSize size, int index);
  void arrangeBox(const ui::Look::Lighting::PickerBox& look);
  LightingPageLogic& _logic;
  PickerBar* _bar = nullptr;
  PickerBox* _box = nullptr;
  SvArea* _area;
  ui::controls::HueSlider* _hue;
  std::array<QLineEdit*, 3> _channels{};
  ColourTextField* _text = nullptr;
  Swatches* _swatches;
};

class ColoursPanel : public LightPanel {
 public:
  ColoursPanel(LightingPageLogic& logic, QWidget* parent);
  void refresh() override;
  ColourTargetTile* tile(size_t i) const { return _tiles[i]; }
  size_t tileCount() const { return _tiles.size(); }

 private:
  LightingPageLogic& _logic;
  std::vector<ColourTargetTile*> _tiles;
};

class NoticeCover;

// The light bar: its master switch, the background (switch, four modes,
// colour), the profile and status layer (switch, preset), the key-depth and
// typing-speed rows (switch, colour, direction arrows), the bar's speed and
// brightness, and the tutorial video. A role whose record the keyboard did
// not report shows nothing.
class AmbientPanel : public LightPanel {
 public:
  AmbientPanel(LightingPageLogic& logic, QWidget* parent);
  void refresh() override;
  ui::controls::CustomSwitch* lightBarSwitch() const { return _barSwitch; }
  ui::controls::CustomSwitch* backgroundSwitch() const { return _backgroundSwitch; }
  ui::controls::OptionTile* backgroundOption(size_t i) const { return _options[i]; }
  ui::controls::CustomSwitch* profileSwitch() const { return _profileSwitch; }
  ui::controls::DropdownField* preset() const { return _preset; }
  ui::controls::CustomSwitch* rowSwitch(int row) const {
    return _rowSwitches[static_cast<size_t>(row)];
  }
  // The effect row's colour circle.
  ColourTargetTile* rowColour(int row) const { return _rowColours[static_cast<size_t>(row)]; }
  // The effect row's label, where its preview shows.
  QWidget* rowLabel(int row) const { return _rowLabels[static_cast<size_t>(row)]; }
  ui::controls::TextButton* arrow(int row, bool right) const {
    return _arrows[static_cast<size_t>(row * 2 + (right ? 1 : 0))];
  }
  SliderBlock* speed() const { return _speed; }
  SliderBlock* brightness() const { return _brightness; }
  ui::controls::TutorialVideo* tutorial() const { return _tutorial; }
  // What the panel says in place of its sections (empty while it shows them), and whether it
  // shows its busy indicator there (while its records are read).
  QString notice() const;
  bool busy() const;

 private:
  LightingPageLogic& _logic;
  ui::controls::CustomSwitch* _barSwitch;
  ui::controls::CustomSwitch* _backgroundSwitch;
  std::array<ui::controls::OptionTile*, 4> _options{};
  ColourTargetTile* _backgroundColour;
  ui::controls::CustomSwitch* _profileSwitch;
  ui::controls::DropdownField* _preset;
  std::array<ui::controls::CustomSwitch*, 2> _rowSwitches{};
  std::array<ColourTargetTile*, 2> _rowColours{};
  std::array<QWidget*, 2> _rowLabels{};
  std::array<ui::controls::TextButton*, 4> _arrows{};
  SliderBlock* _speed;
  SliderBlock* _brightness;
  ui::controls::TutorialVideo* _tutorial;
  NoticeCover* _cover;
  QRectF _layers;  // the box of the layers' rows
  // The master bar's box and the boxes of the bar's speed and brightness, shown with the
  // records that they edit; the tutorial's box always.
  QRectF _barBox, _videoBox, _speedBox, _brightnessBox;
  std::vector<QWidget*> _background, _profile, _rows[2];
};

// The light bar as the keyboard lights it now: a glowing segment per LED, the first LED of
// the reply at the right, laid out on the plate from the LED count. The model's poller reads
// while it is there; new colours repaint only the segments whose colour changed.
class AmbientIndicator : public QWidget {
 public:
  AmbientIndicator(LightingPageLogic& logic, QWidget* parent);
  // Starts reading once the bar's first LED is known (never after the page is gone).
  void start();
  // The logic's colours changed.
  void coloursChanged();
  // Where it draws the colours it shows now.
  ::quillon::lighting::BarLayout layout() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  LightingPageLogic& _logic;
  std::vector<uint32_t> _shown;  // the colours as last asked to paint
};

}  // namespace quillon::screens::lighting
