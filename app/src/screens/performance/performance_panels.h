// The panels of the performance page, one widget each for both frames (their
// differences are the look's `performance` values): the analog value field, the
// switch selection with the calibration button, the actuation-point panel, the
// rapid-trigger indicator, the rapid-trigger panel and the key-selection
// buttons. The panels keep no settings of their own: the page shows the shown
// key's values in them (show) and gets every change back through their signals.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "logic/performance/analog_entry.h"
#include "logic/performance/calibration.h"
#include "logic/performance/change_rules.h"
#include "logic/performance/indicator.h"
#include "ui/controls/controls.h"
#include "ui/controls/painted_button.h"
#include "ui/controls/panels.h"

namespace quillon::ui {
struct PerformanceLook;
class PlainLabel;
}  // namespace quillon::ui

namespace quillon::screens::performance {

using ::quillon::performance::AnalogLevels;
using ::quillon::performance::IndicatorInputs;

// A colour of the performance look: a marker's, which its group's slider and field share.
using ColourRole = QColor ui::PerformanceLook::*;

// A travel in millimetres with at most two decimals, in the language's way of writing it
// (a point is taken too), checked against [0.01, maximum]; the value is reported once when the
// entry is finished (Enter, or a tap elsewhere), never while typing, and only when it is valid.
// An Enter followed by the focus leaving reports once. What the field does with each edit is
// the AnalogEntry's.
class AnalogValueField : public QWidget {
  Q_OBJECT
 public:
  // The arrow in front of the box (where the look draws one) in the colour role.
  explicit AnalogValueField(ColourRole arrow, QWidget* parent = nullptr);
  // A value from outside: shown unless the user is typing.
  void setValue(double value, double maximum);
  QLineEdit* edit() const { return _edit; }
  bool valid() const { return _entry.valid(); }
  double pending() const { return _entry.pending(); }

 Q_SIGNALS:
  void committed(double value);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Filter;
  void edited(const QString& text);
  void finish();
  void showText();
  QLineEdit* _edit;
  ColourRole _arrow;
  ::quillon::performance::AnalogEntry _entry;
  bool _committed = false;  // the entry was reported since the last edit
};

// A text the panel paints: plain, in a style, in its rectangle.
class PanelText : public QWidget {
 public:
  // Wrapped at word breaks unless `oneLine`.
  explicit PanelText(QWidget* parent, Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop,
                     bool oneLine = false);
  void setText(const QString& text);
  void setStyle(const ui::TextStyle& style);
  const QString& text() const { return _text; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _text;
  ui::TextStyle _style;
  Qt::Alignment _align;
  bool _oneLine;
};

class SwitchPanel : public ui::WidgetContainer {
  Q_OBJECT
 public:
  explicit SwitchPanel(QWidget* parent);
  // The shown key's switch row (none: a type the table has no row for) and the
  // calibration's state.
  void show(std::optional<size_t> row);
  void setCalibration(const std::optional<::quillon::performance::CalibrationStep>& step);
  // The calibrate button's count of the key being measured ("2/3"; empty without a run).
  QString calibrationCounter() const;
  ui::controls::DropdownField* dropdown() const { return _dropdown; }
  QWidget* calibrateButton() const { return _calibrate; }
  QWidget* cancelButton() const { return _cancel; }

 Q_SIGNALS:
  void switchChosen(int row);
  void calibrate();
  void cancelCalibration();

 private:
  ui::controls::DropdownField* _dropdown;
  QWidget* _calibrate;
  QWidget* _cancel;
};

class ActuationPanel : public ui::WidgetContainer {
  Q_OBJECT
 public:
  explicit ActuationPanel(QWidget* parent);
  void show(const AnalogLevels& shown, bool separate);
  ui::controls::CustomSwitch* toggle() const { return _switch; }
  ui::controls::RectSlider* slider() const { return _slider; }
  AnalogValueField* field() const { return _field; }
  double maximum() const { return _max; }

 Q_SIGNALS:
  void separateToggled(bool on);
  // The actuation and release points in mm, while the slider moves and (`end`) when it is let
  // go.
  void changed(double actuation, double release, bool end);
  // The points of a value entered in the field.
  void entered(double actuation, double release);

 private:
  // The points a value in mm stands for.
  static std::pair<double, double> points(double value);
  ui::controls::CustomSwitch* _switch;
  ui::controls::RectSlider* _slider = nullptr;
  AnalogValueField* _field;
  PanelText* _label;
  double _max = 4;
  bool _separate = false;
};

// The travel gauge of the shown key: the live bar, the range, the actuation
// point and the next-switch marker (its extremes carry over from sample to
// sample and across rebuilds). A sample repaints only the layers it changed
// (a sample that changes nothing repaints nothing).
class IndicatorPanel : public ui::WidgetContainer {
  Q_OBJECT
 public:
  IndicatorPanel(::quillon::performance::IndicatorOptions options, QWidget* parent);
  void show(const IndicatorInputs& inputs);
  // A live-travel sample with the live key's pressed state.
  void sample(double travel, bool pressed);
  const IndicatorInputs& inputs() const { return _inputs; }
  std::optional<::quillon::performance::NextSwitch> next() const { return _next; }
  double travel() const { return _travel; }
  // The gauge's track in this widget: travel 0 at its top.
  QRectF track() const;
  // Paintings so far (the benchmark's measure).
  int paints() const { return _paints; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  // One layer as painted: the marker, where its labels stand, and its texts.
  struct Layer {
    ::quillon::performance::GaugeMarker marker;
    double labelOffset = 0;
    QColor colour;
    QString name, value;
    bool operator==(const Layer&) const = default;
  };
  std::vector<Layer> layers() const;
  // Everything a layer paints along the track `t`: its line, the live bar's fill, its labels.
  QRegion area(const Layer& layer, const QRectF& t, const ui::PerformanceLook& look) const;
  // The name's and the value's boxes of a layer's labels.
  std::pair<QRectF, QRectF> labelBoxes(const Layer& layer, const ui::PerformanceLook& look) const;
  // Repaints what differs between the layers shown and `after`, which are shown from now on.
  void updateChanged(std::vector<Layer> after);

  const ui::PlainLabel* _heading = nullptr;  // the panel's title, as drawn
  ::quillon::performance::NextSwitchTracker _tracker;
  std::vector<Layer> _shown;  // the layers as last painted or asked to paint
  IndicatorInputs _inputs;
  std::optional<::quillon::performance::NextSwitch> _next;
  double _travel = 0;
  bool _pressed = false;
  int _paints = 0;
};

class RapidTriggerPanel : public ui::WidgetContainer {
  Q_OBJECT
 public:
  enum Group { top, bottom, press, release };
  explicit RapidTriggerPanel(QWidget* parent);
  void show(const AnalogLevels& shown, bool separate);
  ui::controls::CustomSwitch* rtSwitch() const { return _rt; }
  ui::controls::CustomSwitch* separateSwitch() const { return _sep; }
  ui::controls::RectSlider* slider(Group g) const { return _groups[g].slider; }
  AnalogValueField* field(Group g) const { return _groups[g].field; }
  double maximum() const { return _max; }

 Q_SIGNALS:
  void rapidTriggerToggled(bool on);
  void separateToggled(bool on);
  // The four values in mm, while a slider moves and (`end`) when it is let go.
  void changed(::quillon::performance::RapidTriggerValues values, bool end);
  // The four values with one entered in a group's field.
  void entered(::quillon::performance::RapidTriggerValues values);

 private:
  // The four values with `x` in group `g`.
  ::quillon::performance::RapidTriggerValues valuesWith(Group g, double x) const;
  struct Slot {
    PanelText* label = nullptr;
    ui::controls::RectSlider* slider = nullptr;
    AnalogValueField* field = nullptr;
  };
  std::array<Slot, 4> _groups;
  ui::controls::CustomSwitch* _rt;
  ui::controls::CustomSwitch* _sep;
  ::quillon::performance::RapidTriggerValues _values;
  double _max = 0.2;
  bool _rtOn = false;
  bool _separate = false;
};

// A button beside the drawn keyboard: select all, invert or deselect.
class KeySelectButton : public ui::controls::PaintedButton {
  Q_OBJECT
 public:
  enum class Kind { all, invert, none };
  KeySelectButton(Kind kind, QWidget* parent);
  Kind kind() const { return _kind; }

 protected:
  void paintButton(QPainter& p, const ui::controls::ButtonState& state) override;

 private:
  Kind _kind;
};

}  // namespace quillon::screens::performance
