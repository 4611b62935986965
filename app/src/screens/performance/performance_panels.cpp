/*
 * Builds and paints the performance page's panels from fields, sliders, switches and text boxes.
 * Values come in through a panel's show or sample, which sets its controls; a user's change goes
 * out as a signal, and the values a panel keeps change only with the next show. Colours, sizes and
 * places come from the widget's look, and theme hooks renew the styles. Titles and captions are
 * set in the constructors, so another language needs new panels. The indicator keeps the layers it
 * last worked out and repaints just the regions where they differ.
 */
#include "screens/performance/performance_panels.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QValidator>
#include <algorithm>
#include <cmath>

#include "logic/l10n/numbers.h"
#include "logic/performance/switch_table.h"
#include "ui/texts.h"
#include "ui/theme/frame_theme.h"
#include "ui/theme/look.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/painting.h"
#include "ui/widgets/plain_label.h"

namespace quillon::screens::performance {

namespace perf = ::quillon::performance;
using ui::Look;
using ui::controls::CustomSwitch;
using ui::controls::RectSlider;

namespace {

using l10n::TextKey;
QString textOf(TextKey key) { return ui::texts()->text(key); }
// A length as the language writes it ("0.40mm", "0,40mm", "0,40мм").
QString mm(double v) {
  const QString& locale = ui::texts()->localeName;
  return l10n::decimalText(v, 2, locale) + l10n::millimetreSign(locale);
}
const ui::PerformanceLook& lookOf(const QWidget* w) { return Look::of(w).performance; }

// The value label's left edge: it travels with the thumb over `span` of the
// track.
double labelLeft(double value, double max, double span, double left) {
  const double range = max - 0.01;
  // A maximum of 0.01 or less leaves no range to divide by, and the label stays at its left end;
  // written as a negated test, it catches a NaN as well.
  if (!(range > 0)) return left;
  // For 2.0 of 4.0 with a span of 0.8 and left 0: 1.99 / 3.99 is 0.499, times 240 and 0.8 gives
  // about 95.8 pixels. The clamp keeps a value outside the range from carrying the label off the
  // track.
  return std::clamp((value - 0.01) / range, 0.0, 1.0) * 240 * span + left;
}

// A group's slider in its marker colour (a role of the look) on the look's inactive track.
RectSlider::Style sliderStyle(const ui::PerformanceLook& look, ColourRole colour) {
  RectSlider::Style s;
  // The role is a pointer to a member of the look, not a colour, so the same role can be read
  // again from a new look.
  s.activeColor = ui::Argb{(look.*colour).rgba()};
  s.thumbColor = s.activeColor;
  s.inactiveColor = ui::Argb{look.inactiveTrack.rgba()};
  // A radius of 0 in the look leaves the slider's own default corner in force.
  if (look.sliderRadius > 0) s.cornerRadius = look.sliderRadius;
  s.extensionStart = -13;
  s.extensionEnd = 0;
  return s;
}

RectSlider* makeSlider(QWidget* parent, ColourRole colour, QRect at) {
  // Begins at 0.01 on a range up to 4.0; the panel's show sets the key's real maximum and value
  // through showOn.
  auto* slider = new RectSlider(0.01, 0.01, 4.0, sliderStyle(lookOf(parent), colour), parent);
  slider->setGeometry(at);
  // The colours follow a change of the look while the slider is shown.
  ui::followLook(slider, "style", [slider, colour](const ui::Look& look) {
    slider->setStyle(sliderStyle(look.performance, colour));
  });
  return slider;
}

CustomSwitch* makeSwitch(QWidget* parent) { return new CustomSwitch(false, parent); }

// A painted button with a centred caption (the calibrate button) or a stop mark
// (its stop, at its right end while a run is under way). While a run measures a
// key the caption counts the key among the run's keys ("2/3") in the room left
// of the stop, over a bar of the keys finished.
class CaptionButton : public ui::controls::PaintedButton {
 public:
  CaptionButton(QString caption, bool stop, QWidget* parent)
      : PaintedButton(parent), _caption(std::move(caption)), _cross(stop) {
    ui::repaintOnThemeChange(this);
  }
  void setProgress(std::optional<double> fraction) {
    // Calibration state is passed on at every rebuild too, so an unchanged fraction must not cost
    // a repaint.
    if (fraction == _progress) return;
    _progress = fraction;
    update();
  }
  // The stop's width comes along with the counter because paintButton keeps that much room free at
  // the right while a counter is shown.
  void setCounter(const QString& counter, int stopWidth) {
    if (counter == _counter && stopWidth == _stopWidth) return;
    _counter = counter;
    _stopWidth = stopWidth;
    update();
  }
  const QString& counter() const { return _counter; }

 protected:
  void paintButton(QPainter& p, const ui::controls::ButtonState& state) override {
    const auto& look = lookOf(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = _cross ? look.calibrateFill.darker(115) : look.calibrateFill;
    if (state.hovered) fill = fill.lighter(110);
    p.setPen(look.calibrateOutline ? QPen(*look.calibrateOutline, 1) : QPen(Qt::NoPen));
    p.setBrush(fill);
    const QRectF r = QRectF(rect());
    // A pen 1 wide is centred on its path, so the shape shrinks by half a pixel on each side to
    // keep the outline inside the widget.
    p.drawRoundedRect(look.calibrateOutline ? r.adjusted(0.5, 0.5, -0.5, -0.5) : r, look.calibrateRadius,
                      look.calibrateRadius);
    p.setPen(Qt::NoPen);
    if (_progress) {
      QColor bar = look.calibrateText;
      bar.setAlpha(70);
      p.setBrush(bar);
      // At 0.25 a button 240 wide gets a bar of 60. The bar is measured over the whole button, the
      // part under the stop included; only the caption keeps clear of the stop.
      p.drawRoundedRect(QRectF(r.left(), r.top(), r.width() * std::clamp(*_progress, 0.0, 1.0), r.height()),
                        look.calibrateRadius, look.calibrateRadius);
    }
    if (_cross) {
      // The stop mark: a small square, as a player's stop.
      p.setBrush(look.calibrateText);
      const double side = std::min(10.0, r.height() * 0.4);
      p.drawRoundedRect(QRectF(r.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), 1.5, 1.5);
      return;
    }
    ui::TextStyle text = Look::of(this).style(12, 600, look.calibrateText);
    const QString shown = _counter.isEmpty() ? _caption : _caption + QStringLiteral("  ") + _counter;
    // On a button 240 wide with a stop of 36, the caption with its counter is centred in the left
    // 204 and its font fitted to 192. Without a counter it has the full width.
    const QRectF room = _counter.isEmpty() ? r : r.adjusted(0, 0, -_stopWidth, 0);
    p.setFont(ui::fittedFont(text.font(), shown, room.width() - 12));
    p.setPen(look.calibrateText);
    p.drawText(room, Qt::AlignCenter, shown);
  }

 private:
  QString _caption;
  bool _cross;
  std::optional<double> _progress;
  QString _counter;
  int _stopWidth = 0;
};

// A 20 x 20 icon before a panel's title, in the look's text colour.
class HeaderIcon : public QWidget {
 public:
  HeaderIcon(QString name, QWidget* parent) : QWidget(parent), _name(std::move(name)) {
    setObjectName(QStringLiteral("panelIcon"));
    setFixedSize(20, 20);
    // Pointer events pass through the icon to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    ui::repaintOnThemeChange(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ui::paintIcon(p, QRectF(rect()), _name, Look::of(this).text);
  }

 private:
  QString _name;
};

// A slider shows a new range and value; one that shows them already is not repainted.
void showOn(RectSlider* slider, double max, double value, bool interactive) {
  slider->setInteractive(interactive);
  // The range goes first, so that the new value is set against the new maximum and not the one of
  // the key shown before.
  if (slider->maximum() != max) slider->setRange(0.01, max);
  if (slider->value() != value) slider->setValue(value);
}

// Text wrapped in its box in its own size when it fits there; a longer translation takes a
// smaller size rather than running out of the box.
void paintWrapped(QPainter& p, const QRectF& box, const QString& text, const ui::TextStyle& style,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop) {
  const int flags = static_cast<int>(align.toInt());
  const QFontMetricsF metrics(style.font());
  // The text is measured wrapped at the box's width, so its height tells whether it fits.
  if (metrics.boundingRect(box, flags | static_cast<int>(Qt::TextWordWrap), text).height() <= box.height()) {
    ui::paintText(p, box, flags | static_cast<int>(Qt::TextWordWrap), text, style);
    return;
  }
  p.setPen(ui::qcolor(style.color));
  ui::paintFittedText(p, box, flags, text, style.font(), 9);
}

// A header row whose title would run into `right` (a control beside it, or the panel's edge)
// takes a smaller title size, down to 10 pixels. Answers the title, whose style as drawn the
// texts under it keep to (ui::underHeading).
const ui::PlainLabel* fitHeader(QWidget* header, int right) {
  header->show();
  auto* title = header->findChild<ui::PlainLabel*>(QStringLiteral("panelTitle"));
  // Without a title there is nothing to shrink; the null answer makes under() leave a text's style
  // unchanged.
  if (title == nullptr) return nullptr;
  double size = title->textStyle().size;
  header->adjustSize();
  // Width follows from the title's size, so the header is measured again after each step of 1. A
  // title of 16 that never fits stops after six steps, at 10, and then runs past the edge.
  while (header->x() + header->width() > right && size > 10) {
    size -= 1;
    // Still the look's title, only smaller: it follows a change of the look.
    title->setTextStyle([size](const ui::Look& look) {
      ui::TextStyle style = look.panelTitle;
      style.size = size;
      return style;
    });
    header->adjustSize();
  }
  return title;
}

// A text's style under a heading (none: no heading over it).
ui::TextStyle under(const ui::PlainLabel* heading, const ui::TextStyle& style) {
  return heading ? ui::underHeading(style, heading->textStyle()) : style;
}

}  // namespace

// --- PanelText

PanelText::PanelText(QWidget* parent, Qt::Alignment align, bool oneLine)
    : QWidget(parent), _align(align), _oneLine(oneLine) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The same text again costs no repaint, so the panels can set their labels at every show.
void PanelText::setText(const QString& text) {
  if (text == _text) return;
  _text = text;
  update();
}

void PanelText::setStyle(const ui::TextStyle& style) {
  _style = style;
  update();
}

void PanelText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // One-line texts are painted in their own size whatever the width; the others wrap and shrink to
  // stay in the box.
  if (_oneLine) {
    ui::paintText(p, QRectF(rect()), static_cast<int>(_align.toInt()), _text, _style);
    return;
  }
  paintWrapped(p, QRectF(rect()), _text, _style, _align);
}

// --- AnalogValueField

// The field's edits through the entry's filter: a refused edit leaves the text (and the
// cursor) as they were.
class AnalogValueField::Filter : public QValidator {
 public:
  explicit Filter(AnalogValueField* field) : QValidator(field), _field(field) {}
  State validate(QString& input, int& pos) const override {
    const QString& before = _field->_entry.text();
    // The entry's filter compares the text before the edit with the proposed one and answers what
    // is to stand. The full proposal passes, the old text refuses the edit, and anything else
    // replaces the proposal.
    const QString kept = _field->_entry.filter(before, input);
    // Tested before the refusal, so a text checked without an edit counts as acceptable. That
    // matters for Enter: QLineEdit holds returnPressed back while its validator does not accept
    // the text.
    if (kept == input) return Acceptable;
    if (kept == before) return Invalid;
    input = kept;
    // The text that stands may be shorter than the proposal, and the cursor must not lie beyond
    // its end.
    pos = std::min<int>(pos, static_cast<int>(kept.size()));
    return Acceptable;
  }

 private:
  AnalogValueField* _field;
};

namespace {

// The decimal separator follows the language, and whether an empty field is valid follows the
// look.
perf::AnalogEntry::Rules entryRules(const QWidget* w) {
  return {l10n::decimalSeparator(ui::texts()->localeName), lookOf(w).fieldEmptyValid};
}

}  // namespace

AnalogValueField::AnalogValueField(ColourRole arrow, QWidget* parent)
    : QWidget(parent), _arrow(arrow), _entry(entryRules(parent)) {
  const auto& look = lookOf(parent);
  resize(look.field);
  _edit = new QLineEdit(this);
  _edit->setFrame(false);
  _edit->setAttribute(Qt::WA_MacShowFocusRect, false);
  _edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  // The field is the validator's parent and so deletes it; the validator reads the field's _entry,
  // which must be the one source of the text.
  _edit->setValidator(new Filter(this));
  _edit->installEventFilter(this);
  connect(_edit, &QLineEdit::textEdited, this, &AnalogValueField::edited);
  connect(_edit, &QLineEdit::returnPressed, this, [this] {
    finish();
    // Enter is one commit: the focus leaving afterwards reports nothing more.
    _committed = true;
  });
  ui::onThemeChange(this, [this] {
    const auto& l = lookOf(this);
    QFont f = Look::of(this).style(10, 500, l.fieldText).font();
    _edit->setFont(f);
    QPalette pal = _edit->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, l.fieldText);
    _edit->setPalette(pal);
    update();
  });
}

void AnalogValueField::showText() {
  // QLineEdit::setText clears the selection and undo history and moves the cursor to the end, so
  // an equal text is not set again. The repaint below is still needed, as the outline tells
  // whether the entry is valid.
  if (_edit->text() != _entry.text()) _edit->setText(_entry.text());
  update();
}

void AnalogValueField::setValue(double value, double maximum) {
  // The rules are renewed with each value, which brings in a changed language or look before the
  // number is written out.
  _entry.setRules(entryRules(this));
  if (_entry.show(value, maximum)) showText();
}

// Typing opens the entry again after an Enter; without the reset, the focus leaving would drop
// what was typed since. Only the user's edits come here, since textEdited stays silent when
// showText sets the text.
void AnalogValueField::edited(const QString& text) {
  _committed = false;
  _entry.edited(text);
  update();
}

// Closes an entry in three steps: the entry settles its value, the text is brought in line, and
// the value goes out. Enter and the loss of focus both end here, and _committed keeps one entry
// from being reported twice.
void AnalogValueField::finish() {
  const auto value = _entry.finish();
  showText();
  if (!value) return;  // a refused entry writes nothing
  // Directly connected handlers run before this returns, and they may have called setValue with a
  // limited number; that is why the entry is shown once more below.
  Q_EMIT committed(*value);
  // The text shows what the page holds now, its limits applied.
  if (_entry.show(_entry.value(), _entry.maximum())) showText();
}

bool AnalogValueField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _edit && event->type() == QEvent::FocusIn) _committed = false;
  if (watched == _edit && event->type() == QEvent::FocusOut) {
    // A tap elsewhere finishes the entry, unless an Enter just did.
    if (!_committed) finish();
    _committed = true;
  }
  // The events are only watched: the base class answers false, so the line edit still handles its
  // own focus.
  return QWidget::eventFilter(watched, event);
}

void AnalogValueField::resizeEvent(QResizeEvent*) {
  const auto& look = lookOf(this);
  const QRectF box = look.fieldBox;
  const double left = look.fieldArrow ? 4 : 4;
  // The 28 pixels left free at the right of the box hold the unit, which paintEvent draws from 26
  // before the right edge.
  _edit->setGeometry(
      QRectF(box.left() + left, box.top() + 1, box.width() - left - 28, box.height() - 2).toRect());
}

void AnalogValueField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& look = lookOf(this);
  const QRectF box = look.fieldBox;
  if (look.fieldArrow) {
    // The arrow in front of the box, in the group's colour.
    QPainterPath arrow;
    const double cy = box.center().y();
    arrow.moveTo(4, cy - 5);
    arrow.lineTo(12, cy);
    arrow.lineTo(4, cy + 5);
    p.setPen(QPen(look.*_arrow, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arrow);
  }
  // The outline turns red while the typed text is not a valid entry, which is why each edit asks
  // for a repaint.
  p.setPen(QPen(_entry.valid() ? look.fieldOutline : QColor(Qt::red), look.fieldOutlineWidth));
  p.setBrush(look.fieldFill);
  const QRectF outline = box.adjusted(0.5, 0.5, -0.5, -0.5);
  if (look.fieldRadius > 0) {
    p.drawRoundedRect(outline, look.fieldRadius, look.fieldRadius);
  } else {
    p.drawRect(outline);
  }
  ui::paintText(p, QRectF(box.right() - 26, box.top(), 24, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                l10n::millimetreSign(ui::texts()->localeName), Look::of(this).style(10, 500, QColor(0xFF979797)));
}

// --- SwitchPanel

QString SwitchPanel::calibrationCounter() const { return static_cast<CaptionButton*>(_calibrate)->counter(); }

SwitchPanel::SwitchPanel(QWidget* parent) : WidgetContainer(lookOf(parent).switchPanel, {}, parent) {
  const auto& look = lookOf(parent);
  ui::WidgetContainer::Header h;
  h.title = textOf(TextKey::switchSlection);
  if (!look.switchIcon.isEmpty()) h.leading = {new HeaderIcon(look.switchIcon, this)};
  h.tooltip = ui::controls::TooltipContent(textOf(TextKey::presetSwitchCalibration), look.switchTipWidth, {});
  h.position = QPointF(29, look.switchHeaderTop);
  fitHeader(buildHeader(h, this), width() - 8);
  // The names keep the order of perf::kHallSwitches, so a row of the list is the index into that
  // table; switchChosen and show pass it on unchanged.
  std::vector<QString> names;
  for (const auto& s : perf::kHallSwitches)
    names.push_back(QString::fromUtf8(s.name.data(), static_cast<int>(s.name.size())));
  ui::controls::DropdownField::Style ds;
  ds.minWidth = 238;
  // The names in the compact box's menu start where the box shows its choice, 16 from the
  // edge, clear of the menu's outline.
  ds.menuPadding = QMargins(16, 5, 12, 0);
  _dropdown = new ui::controls::DropdownField(names, 0, ds, this);
  // Leaves 30 on each side of the panel; the look's switchRowGrow widens both rows beyond that.
  const int w = width() - 60;
  _dropdown->setGeometry(30, 50, w + look.switchRowGrow, look.switchDropdownHeight);
  connect(_dropdown, &ui::controls::DropdownField::changed, this,
          [this](int row) { Q_EMIT switchChosen(row); });
  auto* calibrate = new CaptionButton(textOf(TextKey::magneticSwitchCalibration), false, this);
  calibrate->setGeometry(30, 100, w + look.switchRowGrow, look.calibrateHeight);
  // Its help in a bubble 200 ms after the pointer rests on it.
  new ui::controls::TooltipController(calibrate, ui::controls::TooltipContent::note(textOf(TextKey::individualCalibrationTip)));
  connect(calibrate, &ui::controls::PaintedButton::clicked, this, &SwitchPanel::calibrate);
  _calibrate = calibrate;
  auto* cancel = new CaptionButton(QString(), true, this);
  // QRect::right() is left + width - 1, so the + 1 sets the square stop flush with the button's
  // end: from x 30, 240 wide and 36 high, right() is 269, the stop starts at 234 and ends at 270.
  cancel->setGeometry(calibrate->geometry().right() - calibrate->height() + 1, calibrate->y(),
                      calibrate->height(), calibrate->height());
  new ui::controls::TooltipController(cancel, ui::controls::TooltipContent::note(textOf(TextKey::stop)));
  cancel->hide();
  connect(cancel, &ui::controls::PaintedButton::clicked, this, [this] { Q_EMIT cancelCalibration(); });
  _cancel = cancel;
}

// No row clears the dropdown's choice, for a key whose switch is not in the table.
void SwitchPanel::show(std::optional<size_t> row) {
  _dropdown->setCurrent(row ? std::optional<int>(static_cast<int>(*row)) : std::nullopt);
}

void SwitchPanel::setCalibration(const std::optional<perf::CalibrationStep>& step) {
  // The header-side type does not know CaptionButton, which is local to this file; the cast holds
  // because the constructor stores nothing else in _calibrate.
  auto* button = static_cast<CaptionButton*>(_calibrate);
  const bool running = step.has_value();
  // No step means no run: bar and counter are both cleared and the plain caption returns. A step
  // with number 2 and total 3 shows "2/3" over the bar of its finished share.
  button->setProgress(step ? std::optional<double>(step->finished) : std::nullopt);
  button->setCounter(step ? QStringLiteral("%1/%2").arg(step->number).arg(step->total) : QString(),
                     _cancel->width());
  if (_cancel->isVisible() == running) return;
  _cancel->setVisible(running);
  // The stop overlaps the calibrate button's right end, so it has to lie on top to be seen and
  // clicked.
  _cancel->raise();
}

// --- ActuationPanel

ActuationPanel::ActuationPanel(QWidget* parent) : WidgetContainer(lookOf(parent).actuationPanel, {}, parent) {
  const auto& look = lookOf(this);
  _switch = makeSwitch(this);
  ui::WidgetContainer::Header h;
  h.title = textOf(TextKey::actuationPoint);
  h.tooltip = ui::controls::TooltipContent::animated(textOf(TextKey::magneticTriggerFeature),
                                                      QStringLiteral("assets/gifs/actuation_point.gif"));
  h.trailing = {_switch};
  h.position = QPointF(32, 24);
  const ui::PlainLabel* heading = fitHeader(buildHeader(h, this), width() - 8);
  connect(_switch, &CustomSwitch::toggleRequested, this, [this](bool on) { Q_EMIT separateToggled(on); });
  auto* desc = new PanelText(this);
  desc->setGeometry(QRect(look.actuationDescAt, QSize(248, 44)));
  desc->setText(textOf(TextKey::actuationPointDesc));
  _label = new PanelText(this, Qt::AlignLeft | Qt::AlignTop, true);
  _label->setGeometry(look.actuationSliderAt.x(), 111, 140, 20);
  _slider = makeSlider(this, &ui::PerformanceLook::actuation, QRect(look.actuationSliderAt, QSize(240, 30)));
  // While the thumb moves the points go out with end false, and on release once more with end
  // true, so the receiver can tell a preview from the final value.
  connect(_slider, &RectSlider::changed, this, [this](double v) {
    const auto [a, r] = points(v);
    Q_EMIT changed(a, r, false);
  });
  connect(_slider, &RectSlider::changeEnded, this, [this](double v) {
    const auto [a, r] = points(v);
    Q_EMIT changed(a, r, true);
  });
  _field = new AnalogValueField(&ui::PerformanceLook::actuation, this);
  _field->move(look.actuationFieldAt);
  connect(_field, &AnalogValueField::committed, this, [this](double v) {
    const auto [a, r] = points(v);
    Q_EMIT entered(a, r);
  });
  // desc and heading are children of this panel, so the plain pointers held by the hook last as
  // long as the panel does.
  ui::onThemeChange(this, [this, desc, heading] {
    const auto& l = Look::of(this);
    desc->setStyle(under(heading, l.style(14, 500, l.text)));
    _label->setStyle(under(heading, l.style(12, 400, l.text)));
  });
}

// Turns the one value of slider or field into the pair of points the signals carry; the drag, the
// release and the typed entry all go through here.
std::pair<double, double> ActuationPanel::points(double value) {
  // The point and 1 um above it; below 0.01 both are 0.01.
  if (value < 0.01) return {0.01, 0.01};
  // A value of 1.20 gives 1.20 and 1.199, two points that stay distinct from 0.01 upwards.
  return {value, value - 0.001};
}

void ActuationPanel::show(const AnalogLevels& shown, bool separate) {
  const auto& look = lookOf(this);
  _separate = separate;
  // The stroke counts in steps of 0.05 mm: 80 gives 4.0. A missing stroke or 0 also falls back to
  // 4.0, so the slider keeps a usable range.
  _max = shown.stroke && *shown.stroke > 0 ? *shown.stroke * 0.05 : 4.0;
  const double press = perf::millimetres(shown.triggerLevel);
  _switch->setValue(separate);
  // With separate off the slider still shows the key's point but cannot be dragged.
  showOn(_slider, _max, press, separate);
  _label->setText(QStringLiteral("Press ") + mm(press));
  // The label moves with the thumb. A look's actuationLabelLeft above 10 is taken from the panel's
  // edge, a smaller one from the slider's: 5 with a slider at 32 starts the label at 37.
  _label->move(
      static_cast<int>(labelLeft(
          press, _max, look.actuationLabelSpan,
          look.actuationLabelLeft + (look.actuationLabelLeft > 10 ? 0 : look.actuationSliderAt.x()))),
      111);
  _field->setValue(press, _max);
}

// --- IndicatorPanel

IndicatorPanel::IndicatorPanel(perf::IndicatorOptions options, QWidget* parent)
    : WidgetContainer(lookOf(parent).indicatorPanel, {}, parent), _tracker(options) {
  ui::WidgetContainer::Header h;
  h.title = textOf(TextKey::rtRange);
  h.position = QPointF(32, 17);
  _heading = fitHeader(buildHeader(h, this), width() - 8);
  // The layers take their colours and places from the look.
  ui::followLook(this, "indicatorLayers", [this](const ui::Look&) { updateChanged(layers()); });
}

void IndicatorPanel::show(const IndicatorInputs& inputs) {
  // Equal inputs leave the layers valid, so refreshing the panels for an unrelated change costs
  // nothing here.
  if (inputs == _inputs) return;
  _inputs = inputs;
  updateChanged(layers());
}

void IndicatorPanel::sample(double travel, bool pressed) {
  std::optional<perf::NextSwitch> next;
  // The tracker is fed only while rapid trigger is on; otherwise next stays empty and no next
  // switch point is passed to the gauge.
  if (_inputs.rapidTrigger) next = _tracker.sample(_inputs, travel, pressed);
  // A sample that moves nothing (a key at rest) leaves the layers as they are.
  if (travel == _travel && pressed == _pressed && next == _next) return;
  _travel = travel;
  _pressed = pressed;
  _next = next;
  updateChanged(layers());
}

QRectF IndicatorPanel::track() const {
  // Turning the bar takes its rows 91 to 121 to the columns 270 - 121 = 149 to 179, so the track
  // is 30 wide, 270 high and starts 149 right of gaugeAt.
  const QPoint at = lookOf(this).gaugeAt;
  // The square's bar (270 x 30 at (0, 91)) turned a quarter turn about the
  // square's centre.
  return QRectF(at.x() + 270 - 91 - 30, at.y(), 30, 270);
}

namespace {

// A label is a line of 16 px: nearby markers keep theirs apart. Its box, centred on the line,
// has room for the letters of every script.
constexpr double kLabelLine = 16;
// Labels 16 apart have boxes of 22 that overlap by 6; the text is centred in its box, so the lines
// themselves stay apart.
constexpr double kLabelBox = 22;

}  // namespace

// Turns inputs and last sample into all that paintEvent needs for each marker: place, colour and
// finished texts. Because the texts are part of the layer, comparing two layers also notices a
// changed number or name.
std::vector<IndicatorPanel::Layer> IndicatorPanel::layers() const {
  const auto& look = lookOf(this);
  const QRectF t = track();
  const auto markers = perf::gaugeMarkers(_inputs, _travel, _pressed, _next, t.height());
  // Offsets answer the markers by index. A label's offset may differ from its marker's, since
  // labels of markers close together are moved apart.
  const auto labelAt = perf::labelOffsets(markers, kLabelLine, t.height());
  std::vector<Layer> out;
  out.reserve(markers.size());
  for (size_t i = 0; i < markers.size(); ++i) {
    const auto& m = markers[i];
    Layer layer{m, labelAt[i], {}, {}, {}};
    switch (m.kind) {
      case perf::MarkerKind::liveTravel:
        layer.colour = m.pressed ? QColor(Qt::red) : QColor(0xFFFFD600);
        break;
      case perf::MarkerKind::nextSwitch:
        // While the key is pressed the next change is its release, so both the colour and the name
        // change with the pressed state.
        layer.colour = m.pressed ? look.nextPressed : look.nextReleased;
        layer.name = textOf(m.pressed ? TextKey::rtRelease : TextKey::rtPress);
        break;
      case perf::MarkerKind::rangeTop:
        layer.colour = look.rangeTop;
        layer.name = textOf(TextKey::rtRangeTop);
        break;
      case perf::MarkerKind::rangeBottom:
        layer.colour = look.rangeBottom;
        layer.name = textOf(TextKey::rtRangeBottom);
        break;
      case perf::MarkerKind::actuation:
        layer.colour = look.actuation;
        layer.name = textOf(TextKey::actuationPoint);
        break;
    }
    // Live travel gets no name and no value; it is shown by the bar and its line alone.
    if (m.kind != perf::MarkerKind::liveTravel) layer.value = mm(m.travel);
    out.push_back(std::move(layer));
  }
  return out;
}

std::pair<QRectF, QRectF> IndicatorPanel::labelBoxes(const Layer& layer, const ui::PerformanceLook& look) const {
  // Level with the marker (or where the labels of markers close together leave it): the name
  // and the value on either side of the gauge (60%: the name on the left; TKL: the value on
  // the left), their boxes centred on the label's line.
  const double top = track().top() + layer.labelOffset - kLabelBox / 2;
  if (look.nameLeft) {
    // With nameLeft at 200 in a panel 320 wide, the name has 116 pixels and ends 4 before the
    // edge; the value's box begins 4 from the left.
    const double nameWidth = width() - *look.nameLeft - 4;
    const double right = width() - look.valueRight.value_or(227);
    return {QRectF(*look.nameLeft, top, nameWidth, kLabelBox), QRectF(4, top, right - 4, kLabelBox)};
  }
  const double right = width() - look.nameRightInset;
  return {QRectF(4, top, right - 4, kLabelBox),
          QRectF(look.valueLeft, top, width() - look.valueLeft - 4, kLabelBox)};
}

// Has to enclose whatever paintEvent draws for the layer, margins for antialiasing included.
// Anything drawn outside this region would stay behind as a stale mark when the layer moves.
QRegion IndicatorPanel::area(const Layer& layer, const QRectF& t, const ui::PerformanceLook& look) const {
  const double y = t.top() + layer.marker.offset;
  // The line across the bar (3 px, 13 beyond both edges), with a pixel for its
  // antialiased edges.
  QRegion region(QRectF(t.left() - 14, y - 3, t.width() + 28, 6).toAlignedRect());
  if (layer.marker.kind == perf::MarkerKind::liveTravel) {
    // Live travel also fills the bar from its top down to the marker, so its region covers that
    // stretch with a pixel around it.
    region += QRectF(t.left() - 1, t.top() - 1, t.width() + 2, layer.marker.offset + 2).toAlignedRect();
  } else if (_inputs.maxTravel > 0) {
    const auto [name, value] = labelBoxes(layer, look);
    region += name.adjusted(-2, -2, 2, 2).toAlignedRect();
    region += value.adjusted(-2, -2, 2, 2).toAlignedRect();
  }
  return region;
}

// Stores the new layers and asks for a repaint of just what differs from the old ones. Samples may
// arrive in quick succession while a key moves, and the texts and track outside the changed parts
// are then left alone.
void IndicatorPanel::updateChanged(std::vector<Layer> after) {
  const std::vector<Layer> before = std::exchange(_shown, std::move(after));
  const auto& look = lookOf(this);
  const QRectF t = track();
  // A list holds at most one layer of a kind that matters here, so the first match stands for the
  // kind; null means the marker is not shown.
  const auto find = [](const std::vector<Layer>& list, perf::MarkerKind kind) -> const Layer* {
    for (const auto& l : list) {
      if (l.marker.kind == kind) return &l;
    }
    return nullptr;
  };
  QRegion dirty;
  for (const auto kind : {perf::MarkerKind::liveTravel, perf::MarkerKind::nextSwitch, perf::MarkerKind::rangeTop,
                          perf::MarkerKind::rangeBottom, perf::MarkerKind::actuation}) {
    const Layer* was = find(before, kind);
    const Layer* now = find(_shown, kind);
    if (was && now && *was == *now) continue;
    if (was && now && kind == perf::MarkerKind::liveTravel && was->colour == now->colour) {
      // The bar in the same colour: only the stretch between the two depths
      // changes.
      const double from = std::min(was->marker.offset, now->marker.offset);
      const double to = std::max(was->marker.offset, now->marker.offset);
      dirty += QRectF(t.left() - 14, t.top() + from - 3, t.width() + 28, to - from + 6).toAlignedRect();
      continue;
    }
    // A layer that moved, appeared or went needs its old place wiped and its new place drawn, so
    // both regions are added where they exist.
    if (was) dirty += area(*was, t, look);
    if (now) dirty += area(*now, t, look);
  }
  if (!dirty.isEmpty()) update(dirty);
}

void IndicatorPanel::paintEvent(QPaintEvent* event) {
  ++_paints;
  // The painter is clipped to this region; testing against it saves the work of laying out texts
  // that would not show.
  const QRegion exposed = event->region();
  QPainter p(this);
  paintFill(p);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& look = lookOf(this);
  const auto& l = Look::of(this);
  const QRectF description(28, 51, 248, 73);
  // The description is wrapped and measured each time it is painted, so a sample that changes only
  // the gauge passes it by.
  if (look.indicatorDescription && exposed.intersects(description.toAlignedRect().adjusted(-2, -2, 2, 2))) {
    paintWrapped(p, description, textOf(TextKey::rtRangeDesc), under(_heading, l.style(13.5, 500, l.text)));
  }
  const QRectF t = track();
  const double span = _inputs.maxTravel;
  // The inactive track, then the layers; a span of 0 gives no scale and nothing
  // more.
  p.setPen(Qt::NoPen);
  p.setBrush(look.inactiveTrack);
  if (look.sliderRadius > 0) {
    p.drawRoundedRect(t, look.sliderRadius, look.sliderRadius);
  } else {
    p.drawRect(t);
  }
  const ui::TextStyle style = under(_heading, l.style(12, 500, l.text));
  // The layers as the last sample, inputs or look left them.
  for (const auto& layer : _shown) {
    const auto& m = layer.marker;
    // The bounding rectangle is coarser than the region, so a layer may be drawn without need, but
    // one that is exposed is not missed.
    if (!exposed.intersects(area(layer, t, look).boundingRect())) continue;
    const double y = t.top() + m.offset;
    if (m.kind == perf::MarkerKind::liveTravel) {
      p.setPen(Qt::NoPen);
      p.setBrush(layer.colour);
      // Filled from the top of the track down to the live depth: the deeper the key, the longer
      // the bar.
      p.drawRect(QRectF(t.left(), t.top(), t.width(), m.offset));
    }
    // The thumb: a line across the bar, 13 beyond both edges.
    p.setPen(QPen(layer.colour, 3, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(t.left() - 13, y), QPointF(t.right() + 13, y));
    if (m.kind == perf::MarkerKind::liveTravel || span <= 0) continue;
    const auto [nameBox, valueBox] = labelBoxes(layer, look);
    // A long name shrinks to its box, while the value keeps the common style.
    const ui::TextStyle name = ui::fittedStyle(style, layer.name, nameBox.width());
    // Both texts are aligned towards the gauge: where the look puts the name to its right, the
    // name starts at the left of its box and the value ends at the right of its own.
    if (look.nameLeft) {
      ui::paintLevelText(p, nameBox, Qt::AlignLeft, layer.name, name);
      ui::paintLevelText(p, valueBox, Qt::AlignRight, layer.value, style);
    } else {
      ui::paintLevelText(p, nameBox, Qt::AlignRight, layer.name, name);
      ui::paintLevelText(p, valueBox, Qt::AlignLeft, layer.value, style);
    }
  }
}

// --- RapidTriggerPanel

RapidTriggerPanel::RapidTriggerPanel(QWidget* parent)
    : WidgetContainer(lookOf(parent).rapidPanel, {}, parent) {
  const auto& look = lookOf(this);
  _rt = makeSwitch(this);
  _sep = makeSwitch(this);
  ui::WidgetContainer::Header h;
  h.title = textOf(TextKey::rtMode);
  h.tooltip = ui::controls::TooltipContent::animated(textOf(TextKey::rtFunctionExplain),
                                                      QStringLiteral("assets/gifs/rapid_trigger.gif"));
  h.position = QPointF(32, 17);
  QWidget* rtHeader = buildHeader(h, this);
  ui::WidgetContainer::Header s;
  s.title = textOf(TextKey::separatePrSensitivity);
  s.position = QPointF(32, 268);
  QWidget* sepHeader = buildHeader(s, this);
  // The switches are placed before the headers are fitted, because the titles may reach only up to
  // 8 pixels before them.
  _rt->move(width() - 39 - _rt->width(), 17);
  _sep->move(width() - 39 - _sep->width(), 267);
  const ui::PlainLabel* rtHeading = fitHeader(rtHeader, _rt->x() - 8);
  const ui::PlainLabel* sepHeading = fitHeader(sepHeader, _sep->x() - 8);
  connect(_rt, &CustomSwitch::toggleRequested, this, [this](bool on) { Q_EMIT rapidTriggerToggled(on); });
  connect(_sep, &CustomSwitch::toggleRequested, this, [this](bool on) {
    // The separate switch passes a request on only while rapid trigger is on, as show last told.
    if (_rtOn) Q_EMIT separateToggled(on);
  });
  struct Def {
    TextKey key;
    ColourRole colour;
    QPoint at;
  };
  using L = ui::PerformanceLook;
  // The order is that of the Group values and of the array in show: top, bottom, press, release.
  // The loop casts its counter to Group, so changing one order means changing all three.
  const std::array<Def, 4> defs = {{{TextKey::rtRangeTop, &L::rangeTop, {32, 107}},
                                    {TextKey::rtRangeBottom, &L::rangeBottom, {368, 107}},
                                    {TextKey::rtPress, &L::press, {32, 326}},
                                    {TextKey::rtRelease, &L::release, {368, 326}}}};
  for (int g = 0; g < 4; ++g) {
    const auto& d = defs[static_cast<size_t>(g)];
    auto* title = new PanelText(this, Qt::AlignLeft | Qt::AlignTop, true);
    title->setGeometry(QRect(d.at, QSize(240, 20)));
    title->setText(textOf(d.key));
    auto& slot = _groups[static_cast<size_t>(g)];
    slot.label = new PanelText(this, Qt::AlignLeft | Qt::AlignTop, true);
    slot.label->setGeometry(d.at.x(), d.at.y() + 27, 80, 18);
    // Each group hangs on one point: title at it, label 27 below, slider 56 below. For the first,
    // at (32, 107), the slider lands at (32, 163). show works back from the slider's place with
    // the same 56.
    slot.slider = makeSlider(this, d.colour, QRect(d.at + QPoint(0, 56), QSize(240, 30)));
    slot.field = new AnalogValueField(d.colour, this);
    slot.field->move(d.at + look.rapidFieldAt);
    const auto group = static_cast<Group>(g);
    // A signal carries all four values, the moved one replaced, so the receiver needs no knowledge
    // of which slider was used.
    connect(slot.slider, &RectSlider::changed, this,
            [this, group](double v) { Q_EMIT changed(valuesWith(group, v), false); });
    connect(slot.slider, &RectSlider::changeEnded, this,
            [this, group](double v) { Q_EMIT changed(valuesWith(group, v), true); });
    connect(slot.field, &AnalogValueField::committed, this,
            [this, group](double v) { Q_EMIT entered(valuesWith(group, v)); });
    // The range's groups under the panel's heading, the sensitivities' under their own.
    const ui::PlainLabel* heading = g < 2 ? rtHeading : sepHeading;
    ui::onThemeChange(this, [this, title, g, heading] {
      const auto& l = Look::of(this);
      title->setStyle(under(heading, l.style(14, 700, l.text)));
      _groups[static_cast<size_t>(g)].label->setStyle(under(heading, l.style(12, 400, l.text)));
    });
  }
}

// Works on a copy of the values last shown and leaves _values alone; the panel takes a change over
// only when show brings it back.
perf::RapidTriggerValues RapidTriggerPanel::valuesWith(Group g, double x) const {
  perf::RapidTriggerValues v = _values;
  switch (g) {
    case top:
      v.top = x;
      break;
    case bottom:
      v.bottom = x;
      break;
    case press:
      v.press = x;
      // Without separate sensitivities press and release are one setting: moving press to 0.30
      // sends 0.30 for both, and moving release does the same.
      if (!_separate) v.release = x;
      break;
    case release:
      v.release = x;
      if (!_separate) v.press = x;
      break;
  }
  return v;
}

void RapidTriggerPanel::show(const AnalogLevels& shown, bool separate) {
  // Kept as the base for valuesWith, which fills in the three values the user did not touch.
  _values = {perf::millimetres(shown.rapidTriggerTop), perf::millimetres(shown.rapidTriggerArea),
             perf::millimetres(shown.rapidTriggerLevel), perf::millimetres(shown.rapidReleaseLevel)};
  // The scale is 0.05 mm for each step of the stroke, 80 giving 4.0. Without a stroke the range
  // here ends at 0.2.
  _max = shown.stroke && *shown.stroke > 0 ? *shown.stroke * 0.05 : 0.2;
  // A record without a mode counts as on; only an explicit 0 turns the panel's sliders and the
  // separate switch off.
  _rtOn = shown.rtMode.value_or(1) != 0;
  _separate = separate;
  _rt->setValue(_rtOn);
  _sep->setValue(separate);
  _sep->setInteractive(_rtOn);
  const std::array<double, 4> values = {_values.top, _values.bottom, _values.press, _values.release};
  for (size_t g = 0; g < 4; ++g) {
    auto& slot = _groups[g];
    showOn(slot.slider, _max, values[g], _rtOn);
    slot.label->setText(mm(values[g]));
    const QPoint at = slot.slider->pos() - QPoint(0, 56);
    // For the top group with its slider at (32, 163), the point is (32, 107); a value of 2.0 of
    // 4.0 adds 95, so the label stands at (127, 134). Only 0.8 of the track's 240 is used, 192 at
    // most.
    slot.label->move(at.x() + static_cast<int>(labelLeft(values[g], _max, 0.8, 0)), at.y() + 27);
    slot.field->setValue(values[g], _max);
  }
}

// --- KeySelectButton

KeySelectButton::KeySelectButton(Kind kind, QWidget* parent) : PaintedButton(parent), _kind(kind) {
  resize(lookOf(parent).selectButton);
  ui::repaintOnThemeChange(this);
}

void KeySelectButton::paintButton(QPainter& p, const ui::controls::ButtonState& state) {
  const auto& look = lookOf(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = look.selectFill;
  // Hover and press add up: a button pressed under the pointer is lightened first and then
  // darkened.
  if (state.hovered) fill = fill.lighter(112);
  if (state.pressed) fill = fill.darker(110);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  const QRectF r = QRectF(rect());
  p.drawRoundedRect(r, look.selectRadius, look.selectRadius);
  const TextKey key = _kind == Kind::all      ? TextKey::selectAll
                      : _kind == Kind::invert ? TextKey::selectInversion
                                              : TextKey::deselect;
  const QString caption = textOf(key);
  QRectF text = r;
  if (look.selectIcons) {
    // A 20 x 20 icon: a square with four keys (all), half of them filled
    // (invert) or none.
    const QRectF icon(22, r.center().y() - 10, 20, 20);
    p.setPen(QPen(look.selectText, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(icon, 3, 3);
    for (int i = 0; i < 4; ++i) {
      // i % 2 is the column and i / 2 the row, 8 apart: cell 3 starts 11 in from the left and top
      // and, being 6 wide, ends 3 before the icon's far edges, the same margin as at the start.
      const QRectF cell(icon.left() + 3 + (i % 2) * 8, icon.top() + 3 + (i / 2) * 8, 6, 6);
      // Invert fills cells 0 and 3, which lie on one diagonal.
      const bool filled = _kind == Kind::all || (_kind == Kind::invert && (i == 0 || i == 3));
      p.setBrush(filled ? look.selectText : Qt::transparent);
      p.drawRect(cell);
    }
    // The icon ends at 42, so the caption starts 14 after it and stops 12 before the right edge;
    // its font is fitted to what is left.
    text = r.adjusted(56, 0, -12, 0);
  }
  const ui::TextStyle style = Look::of(this).style(look.selectIcons ? 16 : 13, 600, look.selectText);
  p.setFont(ui::fittedFont(style.font(), caption, text.width()));
  p.setPen(look.selectText);
  if (look.selectIcons) {
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, caption);
  } else {
    p.drawText(text, Qt::AlignCenter, caption);
  }
}

}  // namespace quillon::screens::performance
