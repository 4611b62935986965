#include "screens/lighting/lighting_widgets.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegion>
#include <QResizeEvent>
#include <QTextLayout>
#include <algorithm>
#include <functional>
#include <string>
#include <cmath>
#include <utility>

#include "device/continuation.h"
#include "logic/lighting/picker_fields.h"
#include "ui/controls/entry_filter.h"
#include "ui/texts.h"
#include "ui/theme/frame_theme.h"
#include "ui/theme/fonts.h"
#include "ui/theme/look.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/painting.h"
#include "ui/widgets/tip_message.h"

namespace quillon::screens::lighting {
namespace {

namespace lt = ::quillon::lighting;
using l10n::TextKey;
using lt::AmbientRole;
using Slider = lt::LightSlider;
using ui::controls::CustomSwitch;

QString text(TextKey key) { return ui::texts()->text(key); }

QColor colourOf(uint32_t argb) {
  return QColor(lt::redOf(argb), lt::greenOf(argb), lt::blueOf(argb), lt::alphaOf(argb));
}

CustomSwitch* makeSwitch(QWidget* parent) { return new CustomSwitch(false, parent); }

// The look's grouped arrangement of the page, where it has one.
const std::optional<ui::Look::Lighting::Grouped>& groupedOf(const QWidget* w) {
  return ui::Look::of(w).lighting.grouped;
}

// The light bar's help previews: an animation alone, 300 x 400, from the set of the look
// the control is drawn in when its bubble opens (none where the control has no preview).
constexpr QSizeF kAmbientPreviewSize(300, 400);
using PreviewPath = std::function<std::string(lt::PreviewSet)>;

ui::controls::TooltipContent ambientPreview(const QWidget* control, const PreviewPath& path) {
  const auto set = ui::Look::of(control).lighting.tavrinPreviews ? lt::PreviewSet::tavrin : lt::PreviewSet::standard;
  const std::string asset = path(set);
  if (asset.empty()) return {};
  return ui::controls::TooltipContent::preview(QString::fromStdString(asset), kAmbientPreviewSize);
}

// The bubble shown while the pointer rests on the control.
void addAmbientPreview(QWidget* control, PreviewPath path) {
  auto* tip = new ui::controls::TooltipController(control, {});
  tip->setContentSource([control, path = std::move(path)] { return ambientPreview(control, path); });
}

// A whole-number field: the pages' rule over the numbers of `range` (read at each edit: the
// colour text field's fields take the numbers of the format shown).
void takeNumbers(QLineEdit* field, std::function<pages::NumberRange()> range) {
  ui::controls::EditFilter::taking(field, [range = std::move(range)](const QString& text) {
    return pages::takesNumberEdit(text, range());
  });
}

// The hex field: six hex digits at most, in upper case.
void takeHexDigits(QLineEdit* field) {
  using Edit = ui::controls::EditFilter::Edit;
  new ui::controls::EditFilter(
      field, [](const QString& before, const QString& edited, int cursor) -> std::optional<Edit> {
        auto edit = lt::hexEdit(before, edited, cursor);
        if (!edit) return std::nullopt;
        return Edit{edit->text, edit->cursor};
      });
}

// A small button that is drawn in the colour of a switch that is on while marked, in the
// look's unmarked chip colours otherwise (the light bar's arrows).
class MarkButton : public ui::controls::TextButton {
 public:
  MarkButton(QString caption, QSize size, QWidget* parent)
      : TextButton(std::move(caption), parent) {
    setFixedSize(size);
  }
  void setMarked(bool on) {
    if (_marked == on) return;
    _marked = on;
    update();
  }
  bool marked() const { return _marked; }

 protected:
  Paint paint() const override {
    const auto& look = ui::Look::of(this);
    Paint p;
    p.fill = _marked ? look.switchColor : look.lighting.arrowFill;
    p.border = QPen(look.tileBorder, 1);
    p.radius = 8;
    p.text = look.style(12, 700, _marked ? look.onAccent : look.lighting.arrowText);
    return p;
  }

 private:
  bool _marked = false;
};

// A number or hex field of the picker in the look's field colours, restyled when the look
// changes: its own frame where the look gives one, else the platform's.
QLineEdit* makeField(QWidget* parent, QSize size) {
  auto* f = new QLineEdit(parent);
  f->setFixedSize(size);
  f->setAlignment(Qt::AlignCenter);
  ui::onThemeChange(f, [f, inherited = f->palette()] {
    const auto& look = ui::Look::of(f).lighting;
    // The sheet first: taking one away puts back the palette the field had before it.
    f->setStyleSheet(look.fieldFrame ? QStringLiteral("QLineEdit{background:%1;color:%2;border:1px solid %3;"
                                                      "border-radius:3px;}")
                                           .arg(look.fieldFill.name(), look.fieldText.name(), look.fieldFrame->name())
                                     : QString());
    QPalette palette = inherited;
    palette.setColor(QPalette::Base, look.fieldFill);
    palette.setColor(QPalette::Text, look.fieldText);
    f->setPalette(palette);
  });
  return f;
}

// A background mode of the light bar: a row in the look's option colours, the chosen one on
// the accent.
class BackgroundOption : public ui::controls::OptionTile {
 public:
  BackgroundOption(const QString& caption, QWidget* parent) : OptionTile(caption, parent), _caption(caption) {
    ui::repaintOnThemeChange(this);
  }

 protected:
  void paintButton(QPainter& p, const ui::controls::ButtonState& state) override {
    const auto& whole = ui::Look::of(this);
    const auto& look = whole.lighting;
    // A box rounded by 10 in the drop-down's outline, the chosen one on the accent.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(state.checked ? look.optionChosen : look.optionOutline.value_or(whole.dropdown.border), 1));
    p.setBrush(state.checked ? look.optionChosen : look.optionFill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const QColor text = state.checked ? look.optionChosenText : look.optionText;
    const double left = 16.95;
    ui::paintText(p, QRectF(left, 0, width() - left, height()), Qt::AlignLeft | Qt::AlignVCenter, _caption,
                  ui::TextStyle{ui::FontFace::visby, 12, 500, 1.0, ui::Argb(text.rgba())});
  }

 private:
  QString _caption;
};

// A header's icon, the gap after it, and the room the help badge takes after the title.
constexpr double kHeaderIcon = 20;
constexpr double kHeaderGap = 8;
constexpr double kBadgeRoom = 8 + 16;

// A panel's rounded box in the look's panel colour, over the whole widget (antialiased).
void paintPanelBox(QPainter& p, const QWidget* w) {
  const auto& look = ui::Look::of(w);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(look.panel);
  p.drawRoundedRect(QRectF(w->rect()), look.panelRadius, look.panelRadius);
}

void drawLabel(QPainter& p, const QRectF& r, const QString& s, const QColor& c, double size,
               int weight, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  QFont f = ui::fontFor(ui::FontFace::visby, size, weight);
  p.setFont(f);
  p.setPen(c);
  p.drawText(r, static_cast<int>(align.toInt()), s);
}

// A layer's description: its head (up to the first ":") bold, the rest in the regular weight,
// wrapped to the widget's width.
class DescriptionText : public QWidget {
 public:
  DescriptionText(const QString& text, int width, QWidget* parent)
      : QWidget(parent), _parts(lt::splitDescription(text)) {
    setFixedWidth(width);
    setFixedHeight(static_cast<int>(std::ceil(layOut(width).boundingRect().height())));
    ui::repaintOnThemeChange(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(ui::Look::of(this).text);
    layOut(width()).draw(&p, QPointF(0, 0));
  }

 private:
  // The head, one space and the tail (when there is one), each line break of the text kept.
  QTextLayout& layOut(int width) {
    QString shown = _parts.head;
    if (!_parts.tail.isEmpty()) shown += u' ' + _parts.tail;
    shown.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    shown.replace(u'\n', QChar::LineSeparator);
    shown.remove(u'\r');
    _layout.clearLayout();
    _layout.setText(shown);
    _layout.setFont(ui::fontFor(ui::FontFace::visby, 10, 500));
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    _layout.setFormats({{0, static_cast<int>(_parts.head.size()), bold}});
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _layout.setTextOption(option);
    _layout.beginLayout();
    double y = 0;
    for (QTextLine line = _layout.createLine(); line.isValid(); line = _layout.createLine()) {
      line.setLineWidth(width);
      line.setPosition(QPointF(0, y));
      y += line.height() * 1.2;
    }
    _layout.endLayout();
    return _layout;
  }
  lt::Description _parts;
  QTextLayout _layout;
};

}  // namespace

UrlOpener& urlOpener() {
  static UrlOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  return opener;
}

void paintSvArea(QPainter& p, const QRectF& area, const lt::Hsv& colour) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient across(area.topLeft(), area.topRight());
  across.setColorAt(0, colourOf(lt::hsvToArgb({1, colour.hue, 0, 1})));
  across.setColorAt(1, colourOf(lt::hsvToArgb({1, colour.hue, 1, 1})));
  p.fillRect(area, across);
  QLinearGradient up(area.bottomLeft(), area.topLeft());
  up.setColorAt(0, QColor(0, 0, 0, 255));
  up.setColorAt(1, QColor(0, 0, 0, 0));
  p.fillRect(area, up);
  p.restore();
}

void paintSvHandle(QPainter& p, QPointF centre) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  // The white ring of radius 4 and width 2, with a black pixel inside and outside it.
  p.setPen(QPen(Qt::black, 4));
  p.drawEllipse(centre, 4, 4);
  p.setPen(QPen(Qt::white, 2));
  p.drawEllipse(centre, 4, 4);
  p.restore();
}

// --- LightPanel

LightPanel::LightPanel(QString title, QWidget* parent) : QWidget(parent), _title(std::move(title)) {
  ui::repaintOnThemeChange(this);
}

void LightPanel::paintEvent(QPaintEvent*) {
  const auto& look = ui::Look::of(this);
  QPainter p(this);
  if (_boxes.empty()) {
    paintPanelBox(p, this);
  } else {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(look.panel);
    for (const QRectF& b : _boxes) p.drawRoundedRect(b, look.panelRadius, look.panelRadius);
  }
  for (const QRectF& r : _rowBoxes) {
    p.setPen(QPen(look.dropdown.border, 1));
    p.setBrush(look.dropdown.fill);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  }
  if (!_titleShown) {
    // No title.
  } else if (_titleBox) {
    drawLabel(p, *_titleBox, _title, look.text, 15, 700, _titleAlign);
  } else if (_header) {
    ui::paintIcon(p, QRectF(_header->at, QSizeF(kHeaderIcon, kHeaderIcon)), _header->icon, look.text);
    p.setFont(titleFont());
    p.setPen(look.text);
    p.drawText(titleRect(), Qt::AlignLeft | Qt::AlignVCenter, _title);
  } else {
    drawLabel(p, titleRect(), _title, look.text, 15, 700);
  }
  if (_busy) return;
  for (const auto& [r, caption] : _captions) drawLabel(p, r, caption, look.text, 12, 700);
  for (const auto& [r, name] : _icons) ui::paintIcon(p, r, name, look.text);
}

void LightPanel::addBusyIndicator(QRectF at) {
  auto* busy = new ui::controls::BusyIndicator(32, this);
  busy->setGeometry(at.toAlignedRect());
  busy->setVisible(_busy);
  _busyIndicators.push_back(busy);
}

void LightPanel::showBusy(bool busy, bool keepTitle) {
  if (busy == _busy && keepTitle == _keepTitle) return;
  _busy = busy;
  _keepTitle = keepTitle;
  const bool title = !busy || keepTitle;
  _titleShown = title;
  for (auto* b : _badges) b->setVisible(title);
  for (auto* b : _busyIndicators) b->setVisible(busy);
  update();
}

void LightPanel::setHeader(const ui::Look::Lighting::Header& header) {
  _header = header;
  update();
}

QRectF LightPanel::titleRect() const {
  const QPoint at = ui::Look::of(this).lighting.titleAt;
  if (!_header) return QRectF(at.x(), at.y() - 4, width() - 2 * at.x(), 24);
  // Centred on the icon; its room ends where the badge after it still fits the panel.
  const double left = _header->at.x() + kHeaderIcon + kHeaderGap;
  return QRectF(left, _header->at.y() + kHeaderIcon / 2.0 - 12,
                width() - at.x() - kBadgeRoom - left, 24);
}

QFont LightPanel::titleFont() const {
  const QFont font = ui::fontFor(ui::FontFace::visby, 15, 700);
  return _header ? ui::fittedFont(font, _title, titleRect().width()) : font;
}

void LightPanel::addIcon(QRectF at, QString name) {
  _icons.emplace_back(at, std::move(name));
  update();
}

// --- BacklightBar

BacklightBar::BacklightBar(QSize size, QWidget* parent) : LightPanel(QStringLiteral("KEY LED"), parent) {
  setFixedSize(size);
  const int left = ui::Look::of(parent).lighting.titleAt.x();
  centreTitleIn(QRectF(left, 0, width() - 2 * left, height()), Qt::AlignLeft | Qt::AlignVCenter);
}

void LightPanel::addTip(const ui::controls::TooltipContent& tip, std::optional<std::pair<QRectF, QString>> after) {
  const QRectF at = after ? after->first : titleRect();
  const QString& text = after ? after->second : _title;
  // The font the title is drawn in.
  const QFontMetricsF metrics(after ? ui::fontFor(ui::FontFace::visby, 12, 700) : titleFont());
  auto* badge = new ui::controls::TooltipIcon(tip, std::nullopt, this);
  badge->move(static_cast<int>(at.left() + metrics.horizontalAdvance(text) + 8),
              static_cast<int>(at.center().y() - badge->height() / 2.0));
  badge->setVisible(!_busy || _keepTitle);
  _badges.push_back(badge);
}

void LightPanel::addCaption(QRectF at, QString caption) {
  _captions.emplace_back(at, std::move(caption));
  update();
}

// --- ColourTargetTile

ColourTargetTile::ColourTargetTile(QString label, TargetId target, LightingPageLogic& logic,
                                   QWidget* parent)
    : PointerControl(parent), _label(std::move(label)), _target(target), _logic(logic) {
  const auto& look = ui::Look::of(parent).lighting;
  QSize size = look.colourTile;
  // Under a circle the label keeps its whole width (longer in some languages).
  if (look.colourCircles) {
    const double w = QFontMetricsF(circleLabelFont()).horizontalAdvance(_label);
    size.setWidth(std::max(size.width(), static_cast<int>(std::ceil(w)) + 4));
  }
  setFixedSize(size);
  setCursor(Qt::PointingHandCursor);
}

QFont ColourTargetTile::circleLabelFont() { return ui::fontFor(ui::FontFace::visby, 10, 600); }

void ColourTargetTile::setCircle(std::optional<double> diameter) {
  _circle = diameter;
  update();
}

QRectF ColourTargetTile::disc() const {
  const double d = _circle.value_or(ui::Look::of(this).lighting.circle);
  return {(width() - d) / 2, _label.isEmpty() ? (height() - d) / 2 : 2, d, d};
}

namespace {
// The bound circle's shadow: under the circle, a little larger, cast down and to the right.
QRectF shadowOf(const QRectF& disc) { return disc.translated(1, 2).adjusted(-2, -2, 2, 2); }
}  // namespace

QRectF ColourTargetTile::discReach() const { return disc() | shadowOf(disc()); }

void ColourTargetTile::paintEvent(QPaintEvent*) {
  const auto& look = ui::Look::of(this);
  const bool bound = _logic.bound() == _target;
  const QColor colour = colourOf(_logic.shownColour(_target));
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (look.lighting.colourCircles) {
    const QRectF disc = this->disc();
    const double d = disc.width();
    if (bound) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 0, 0, 90));
      p.drawEllipse(shadowOf(disc));
    }
    p.setPen(bound ? QPen(look.lighting.focusRing, 1.5) : QPen(look.swatchOutline, 1));
    p.setBrush(colour);
    p.drawEllipse(disc);
    drawLabel(p, QRectF(0, d + 4, width(), height() - d - 4), _label, look.text, 10, 600,
              Qt::AlignHCenter | Qt::AlignTop);
    return;
  }
  const QColor fill = bound ? look.accent : look.tile;
  p.setPen(QPen(look.tileBorder, 1));
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  drawLabel(p, QRectF(17, 0, width() - 60, height()), _label, bound ? look.onAccent : look.tileText,
            12, 500);
  const QRectF swatch(width() - 17 - 26, (height() - 20) / 2.0, 26, 20);
  p.setPen(QPen(bound ? Qt::white : look.tileBorder, 1));
  p.setBrush(colour);
  p.drawRoundedRect(swatch, 3, 3);
}

void ColourTargetTile::released(QMouseEvent& e) {
  if (releasedInside(e)) _logic.bind(_target);
}

// --- EffectPanel

EffectPanel::EffectPanel(LightingPageLogic& logic, QWidget* parent)
    : LightPanel(ui::Look::of(parent).lighting.presetTitle.value_or(text(TextKey::preset)), parent), _logic(logic) {
  const auto& look = ui::Look::of(parent).lighting;
  const auto size = look.effectPanel;
  setFixedSize(size);
  if (look.presetHeader) setHeader(*look.presetHeader);
  const auto groups = lt::effectGroups();
  const int top = 55;
  const int step = (size.height() - top - 70) / lt::kEffectGroupCount;
  const auto& grouped = look.grouped;
  for (int g = 0; g < lt::kEffectGroupCount; ++g) {
    const auto& group = groups[static_cast<size_t>(g)];
    std::vector<QString> names;
    for (auto key : group.effects) names.push_back(text(key));
    const bool icons = look.groupIcons;
    std::optional<std::pair<ui::controls::DropdownField::Style, QSize>> field;
    if (grouped) {
      // The look's drop-down field, listing the group's other effects; the shown one rolls.
      ui::controls::DropdownField::Style ds;
      ds.box = false;
      ds.rollingChoice = grouped->effectName;
      field = std::pair{ds, grouped->effectField};
    }
    auto* tile = new ui::controls::TileDropdown(icons ? text(group.name).toUpper() : text(group.name),
                                                std::move(names), 0, false, field, this);
    if (icons) {
      // The icon by the group's mode, and room for the group's name in capitals.
      const QString asset = QString::fromUtf8(lt::iconForMode(group.mode).data(),
                                              static_cast<int>(lt::iconForMode(group.mode).size()));
      tile->setIcon(QStringLiteral("effects/") + QFileInfo(asset).completeBaseName());
      tile->setFixedWidth(std::min(size.width() - 40, 260));
    }
    auto* box = tile->dropdown();
    if (grouped) {
      // The tiles fill the panel's free height, evenly; the group's name rolls in its width.
      tile->setFixedSize(size.width() - 24, std::min(52, step - 10));
      tile->setCaptionWidth(grouped->groupName);
      tile->move(12, top + g * step);
      box->move(tile->width() - 8 - box->width(), (tile->height() - box->height()) / 2);
    } else {
      tile->move((size.width() - tile->width()) / 2, top + g * step);
      // One box width for every group: the group's name keeps its room, a long effect name
      // rolls inside the box.
      box->resize(108, box->height());
      box->move(tile->width() - 12 - box->width(), box->y());
    }
    connect(tile, &ui::controls::OptionTile::tapped, this, [this, g] { _logic.tapGroup(g); });
    connect(tile->dropdown(), &ui::controls::DropdownField::changed, this,
            [this, g](int i) { _logic.chooseEffect(g, i); });
    _tiles[static_cast<size_t>(g)] = tile;
  }
  addTip({text(TextKey::presetRgbNote), ui::Look::of(this).lighting.presetTipWidth, {}});
  _colour =
      new ColourTargetTile(grouped ? QString() : text(TextKey::color), TargetId{TargetId::Kind::effect, 0}, logic, this);
  if (grouped) {
    // The effect colour's row: the colour icon, "COLOR" and the circle at the right end.
    const int rowTop = size.height() - 20 - 34;
    _colour->setFixedSize(static_cast<int>(look.circle) + 4, static_cast<int>(look.circle) + 4);
    _colour->move(size.width() - 20 - _colour->width(), rowTop);
    addIcon(QRectF(20, rowTop + 7, 20, 20), QStringLiteral("lighting/color"));
    addCaption(QRectF(48, rowTop, size.width() - 110, 34), text(TextKey::color));
  } else {
    _colour->move((size.width() - _colour->width()) / 2, size.height() - 20 - _colour->height());
  }
  if (logic.options().loadsInPlace) {
    // Until the effect is read: one indicator where the tiles stand, one in the colour's row.
    const int colourTop = grouped ? size.height() - 20 - 34 : _colour->y();
    addBusyIndicator(QRectF(12, top, size.width() - 24, colourTop - 10 - top));
    addBusyIndicator(QRectF(20, colourTop, size.width() - 40, 34));
  }
}

void EffectPanel::refresh() {
  const bool loaded = _logic.loaded();
  showBusy(!loaded, true);
  for (auto* tile : _tiles) tile->setVisible(loaded);
  for (int g = 0; g < lt::kEffectGroupCount; ++g) {
    auto* tile = _tiles[static_cast<size_t>(g)];
    const auto shown = _logic.groupTile(g);
    tile->setHighlighted(shown.selected);
    tile->dropdown()->setCurrent(shown.shownSubMode
                                     ? std::optional<int>(static_cast<int>(*shown.shownSubMode))
                                     : std::nullopt);
    tile->update();
  }
  _colour->setVisible(loaded && _logic.showsEffectColour());
  _colour->update();
}

// --- SliderBlock

SliderBlock::SliderBlock(QString title, QWidget* parent)
    : QWidget(parent), _title(std::move(title)) {
  setFixedSize(260, 86);
  const auto style = [](const ui::Look& look) {
    ui::controls::RectSlider::Style s;
    s.trackHeight = look.lighting.sliderTrack;
    s.cornerRadius = look.lighting.sliderTrack / 2;
    s.activeColor = ui::Argb(look.sliderFill.rgba());
    s.inactiveColor = ui::Argb(look.sliderTrack.rgba());
    // A white knob with its ring, and the value over it while it is held.
    s.thumbColor = ui::Argb(look.lighting.sliderRing.rgba());
    s.roundThumb = ui::controls::RoundThumb{10.5, 10.5};
    s.bubble = ui::controls::ValueIndicator{-20, look.accent, look.style(12, 600, Qt::white)};
    s.extensionStart = -34;
    return s;
  };
  _slider = new ui::controls::RectSlider(0, 0, 100, style(ui::Look::of(parent)), this);
  // The slider's colours follow the look.
  ui::followLook(_slider, "style", [slider = _slider, style](const ui::Look& look) { slider->setStyle(style(look)); });
  _slider->setGeometry(0, 0, 260, 58);
  _slider->lower();
  connect(_slider, &ui::controls::RectSlider::changed, this, [this](double v) {
    _slider->setValue(std::clamp(v, 0.0, 100.0));
    if (moved) moved(v / 100.0, false);
  });
  connect(_slider, &ui::controls::RectSlider::changeEnded, this, [this](double v) {
    if (moved) moved(v / 100.0, true);
  });
}

void SliderBlock::show(int64_t value, bool enabled, const QString& label) {
  _slider->setValue(static_cast<double>(std::clamp<int64_t>(value, 0, 100)));
  _slider->setInteractive(enabled);
  _slider->setBubbleText(label);
  _label = QStringLiteral("%1/100").arg(value);
  update();
}

void SliderBlock::setValueShown(bool shown) {
  if (shown == _valueShown) return;
  _valueShown = shown;
  _slider->setVisible(shown);
  update();
}

void SliderBlock::paintEvent(QPaintEvent*) {
  const auto& look = ui::Look::of(this);
  QPainter p(this);
  drawLabel(p, QRectF(0, 0, width(), 24), _title, look.text, 13, 700);
  if (!_valueShown) return;
  const QRectF track = _slider->trackRect().translated(_slider->pos());
  if (look.lighting.sliderEnds) {
    // "0" and "100" under the track's ends, the value beside them on the right.
    const QRectF ends(track.left(), 58, track.width(), 24);
    drawLabel(p, ends, QStringLiteral("0"), look.subText, 12, 500, Qt::AlignLeft | Qt::AlignVCenter);
    drawLabel(p, ends, QStringLiteral("100"), look.subText, 12, 500, Qt::AlignRight | Qt::AlignVCenter);
    return;
  }
  drawLabel(p, QRectF(0, 58, width(), 24), _label, look.subText, 12, 500,
            Qt::AlignRight | Qt::AlignVCenter);
}

// --- ControlsPanel

ControlsPanel::ControlsPanel(LightingPageLogic& logic, QWidget* parent)
    : LightPanel(groupedOf(parent) ? QString() : text(TextKey::ledOnOff), parent), _logic(logic) {
  setFixedSize(ui::Look::of(parent).lighting.controlsPanel);
  // Grouped, the panel holds the speed and brightness alone (the switch is on the bar).
  const int top = groupedOf(parent) ? 18 - 110 : 0;
  _switch = makeSwitch(this);
  // Under the title, which a long translation fills.
  _switch->move(20, 50);
  connect(_switch, &CustomSwitch::toggleRequested, this,
          [this](bool on) { _logic.toggleSwitch(on); });
  _speed = new SliderBlock(text(TextKey::ledSpeed), this);
  _speed->move(20, top + 110);
  _speed->moved = [this](double pos, bool released) {
    _logic.moveSlider(Slider::speed, pos, released);
  };
  _brightness = new SliderBlock(text(TextKey::ledBrightness), this);
  _brightness->move(20, top + 220);
  _brightness->moved = [this](double pos, bool released) {
    _logic.moveSlider(Slider::brightness, pos, released);
  };
}

void ControlsPanel::placeSwitch(BacklightBar* bar) {
  _switch->setParent(bar);
  _switch->move(bar->width() - 24 - _switch->width(), (bar->height() - _switch->height()) / 2);
  _switch->show();
}

void ControlsPanel::refresh() {
  // Before the effect is read: the titles alone, no switch.
  const bool loaded = _logic.loaded();
  _switch->setVisible(loaded);
  _switch->setValue(_logic.switchOn());
  _speed->setValueShown(loaded);
  _brightness->setValueShown(loaded);
  _speed->show(_logic.sliderShown(Slider::speed), loaded);
  _brightness->show(_logic.sliderShown(Slider::brightness), loaded);
}

// --- SvArea

namespace {

// The handle's box: the ring (its outer edge 6 from the centre) with room for its smoothing.
constexpr int kHandleBox = 16;

class SvHandle : public QWidget {
 public:
  explicit SvHandle(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(kHandleBox, kHandleBox);
  }
  void centreAt(QPointF centre) {
    const QPoint at = (centre - QPointF(kHandleBox / 2.0, kHandleBox / 2.0)).toPoint();
    if (at != pos()) move(at);
    _centre = centre - QPointF(at);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintSvHandle(p, _centre);
  }

 private:
  QPointF _centre;
};

}  // namespace

SvArea::SvArea(LightingPageLogic& logic, QWidget* parent)
    : PointerControl(parent), _logic(logic), _handle(new SvHandle(parent)) {
  const auto& options = logic.effectOptions();
  setFixedSize(static_cast<int>(options.areaWidth), static_cast<int>(options.areaHeight));
  setCursor(Qt::CrossCursor);
  placeHandle();
}

void SvArea::refresh() {
  update();
  placeHandle();
}

void SvArea::placeHandle() {
  const auto& c = _logic.pickerColour();
  const QPointF at(x() + std::clamp(c.saturation, 0.0, 1.0) * width(),
                   y() + (1 - std::clamp(c.value, 0.0, 1.0)) * height());
  static_cast<SvHandle*>(_handle)->centreAt(at);
}

void SvArea::moveEvent(QMoveEvent*) { placeHandle(); }

void SvArea::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintSvArea(p, QRectF(rect()), _logic.pickerColour());
}

void SvArea::moveTo(QPointF at) {
  const auto& c = _logic.pickerColour();
  _logic.pickerMoved(lt::svAtPoint(c.hue, at.x(), at.y(), width(), height()));
}

void SvArea::pressed(QMouseEvent& e) {
  _dragging = true;
  moveTo(e.position());
}

void SvArea::mouseMoveEvent(QMouseEvent* e) {
  if (_dragging) moveTo(e->position());
}

void SvArea::released(QMouseEvent& e) {
  if (!std::exchange(_dragging, false)) return;
  moveTo(e.position());
  _logic.pickerCommitted(_logic.pickerColour());
}

// --- Swatches

Swatches::Swatches(LightingPageLogic& logic, QWidget* parent)
    : PointerControl(parent), _logic(logic) {
  const auto& look = ui::Look::of(parent).lighting;
  const auto n = static_cast<int>(_logic.effectOptions().palette.size());
  const int rows = (n + look.swatchesPerRow - 1) / look.swatchesPerRow;
  const QSizeF pitch = look.swatch + look.swatchGap;
  setFixedSize(static_cast<int>(look.swatchesPerRow * pitch.width()), static_cast<int>(rows * pitch.height()));
  setCursor(Qt::PointingHandCursor);
}

QRectF Swatches::swatchRect(size_t index) const {
  const auto& look = ui::Look::of(this).lighting;
  const QSizeF pitch = look.swatch + look.swatchGap;
  const auto col = static_cast<int>(index) % look.swatchesPerRow;
  const auto row = static_cast<int>(index) / look.swatchesPerRow;
  return {QPointF(col * pitch.width(), row * pitch.height()) +
              QPointF(look.swatchGap.width(), look.swatchGap.height()) / 2,
          look.swatch};
}

void Swatches::paintEvent(QPaintEvent*) {
  const auto& look = ui::Look::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto palette = _logic.effectOptions().palette;
  for (size_t i = 0; i < palette.size(); ++i) {
    p.setPen(QPen(look.lighting.swatchRing.value_or(look.subText), 1));
    p.setBrush(colourOf(palette[i]));
    if (look.lighting.colourCircles) {
      p.drawEllipse(swatchRect(i));
    } else {
      p.drawRoundedRect(swatchRect(i), 2, 2);
    }
  }
}

void Swatches::released(QMouseEvent& e) {
  if (!releasedInside(e)) return;
  const auto palette = _logic.effectOptions().palette;
  for (size_t i = 0; i < palette.size(); ++i) {
    if (swatchRect(i).contains(e.position())) {
      _logic.pickerCommitted(lt::argbToHsv(palette[i]));
      return;
    }
  }
}

// --- PickerPanel

PickerBar::PickerBar(QString caption, QWidget* parent) : QWidget(parent), _caption(std::move(caption)) {
  setFixedSize(ui::Look::of(parent).lighting.pickerBar.value_or(ui::Look::Lighting::PickerBar{}).size);
  ui::repaintOnThemeChange(this);
}

void PickerBar::paintEvent(QPaintEvent*) {
  const auto& bar = ui::Look::of(this).lighting.pickerBar;
  if (!bar) return;
  QPainter p(this);
  p.fillRect(rect(), bar->fill);
  const QRectF room = QRectF(rect()).adjusted(12, 0, -12, 0);
  p.setFont(ui::fittedFont(ui::fontFor(ui::FontFace::visby, 14, 700), _caption, room.width()));
  p.setPen(bar->text);
  p.drawText(room, Qt::AlignCenter, _caption);
}

PickerBox::PickerBox(QWidget* parent) : QWidget(parent) {
  setFixedSize(ui::Look::of(parent).lighting.pickerBox.value_or(ui::Look::Lighting::PickerBox{}).size);
  ui::repaintOnThemeChange(this);
}

void PickerBox::addCaption(QRectF at, QString caption, int weight) {
  _captions.push_back({at, std::move(caption), weight});
  update();
}

std::vector<QRectF> PickerBox::captionRects() const {
  std::vector<QRectF> rects;
  for (const auto& c : _captions) rects.push_back(c.at);
  if (_icon) rects.push_back(_icon->first);
  return rects;
}

void PickerBox::paintEvent(QPaintEvent*) {
  const auto& box = ui::Look::of(this).lighting.pickerBox;
  if (!box) return;
  QPainter p(this);
  p.fillRect(rect(), box->fill);
  if (_icon) ui::paintIcon(p, _icon->first, _icon->second, box->text);
  for (const auto& c : _captions) drawLabel(p, c.at, c.text, box->text, 12, c.weight);
}

namespace {

// The caption of an R, G or B field, and of the sample line.
QFont boxCaptionFont(int weight) { return ui::fontFor(ui::FontFace::visby, 12, weight); }

// The room a caption takes on one line (a pixel more than its advance, so that nothing of it
// is cut).
double captionWidth(const QString& caption, int weight) {
  return std::ceil(QFontMetricsF(boxCaptionFont(weight)).horizontalAdvance(caption)) + 1;
}

}  // namespace

QLineEdit* PickerPanel::makeChannel(QWidget* parent, QSize size, int index) {
  auto* f = makeField(parent, size);
  takeNumbers(f, [] { return lt::kChannelRange; });
  const auto channel = static_cast<lt::RgbChannel>(index);
  connect(f, &QLineEdit::textEdited, this, [this, channel](const QString& s) {
    // An emptied field changes nothing.
    const auto n = pages::enteredNumber(s, lt::kChannelRange);
    if (!n) return;
    _logic.pickerCommitted(lt::withChannel(_logic.pickerColour(), channel, static_cast<int>(*n)));
  });
  // Left empty, the field shows the colour's channel again.
  ui::controls::onEntryEnded(f, [this, f, channel] {
    const int value = lt::channelOf(_logic.pickerColour(), channel);
    if (auto shown = pages::textOnLeaving(f->text(), lt::kChannelRange, value)) f->setText(*shown);
  });
  _channels[static_cast<size_t>(index)] = f;
  return f;
}

PickerPanel::PickerPanel(LightingPageLogic& logic, QWidget* parent)
    : LightPanel(text(TextKey::color), parent), _logic(logic) {
  const auto& look = ui::Look::of(parent).lighting;
  setFixedSize(look.pickerPanel);
  if (look.pickerHeader) setHeader(*look.pickerHeader);
  addTip(text(TextKey::colorPickerTooltip));
  _area = new SvArea(logic, this);
  int top = 52;
  if (look.pickerBar) {
    // The bar under the header, the area under the bar.
    _bar = new PickerBar(text(TextKey::selectYourColor), this);
    _bar->move((width() - _bar->width()) / 2, 50);
    top = _bar->geometry().bottom() + 1 + 10;
  }
  _area->move((width() - _area->width()) / 2, top);
  _hue = new ui::controls::HueSlider(0, this);
  connect(_hue, &ui::controls::HueSlider::changed, this, [this](double h) {
    auto c = _logic.pickerColour();
    _logic.pickerMoved({1, h, c.saturation, c.value});
  });
  connect(_hue, &ui::controls::HueSlider::changeEnded, this,
          [this](double) { _logic.pickerCommitted(_logic.pickerColour()); });
  if (look.pickerBox) {
    arrangeBox(*look.pickerBox);
    return;
  }
  int y = _area->geometry().bottom() + 18;
  _hue->setGeometry(_area->x(), y, _area->width(), 16);
  y += 30;
  for (int i = 0; i < 3 && !_logic.options().textFormats; ++i) {
    makeChannel(this, QSize(44, 22), i)->move(_area->x() + 18 + i * 66, y);
  }
  if (_logic.options().textFormats) {
    _text = new ColourTextField(logic, this);
    _text->move(_area->x(), y);
  }
  y += 34;
  _swatches = new Swatches(logic, this);
  _swatches->move((width() - _swatches->width()) / 2, y);
}

// The box under the area: on the left the hue slider, under it the sample line (the eyedropper
// and a fixed colour text, which follows nothing and does nothing) and the R, G and B fields
// with their captions; on the right the swatches, centred on the box's height.
void PickerPanel::arrangeBox(const ui::Look::Lighting::PickerBox& look) {
  constexpr int kPad = 12;
  _box = new PickerBox(this);
  _box->move(_area->x(), _area->geometry().bottom() + 1 + 10);
  // The slider takes its box's width, its track 12 in from either end (so that the track
  // starts where the captions under it do); its thumb, taller than the box, stands out of it.
  _hue->setParent(_box);
  const int hueCentre = kPad + look.hue.height() / 2;
  _hue->setGeometry(kPad - 12, hueCentre - kHueHeight / 2, look.hue.width(), kHueHeight);
  const QString sample = QStringLiteral("#F34400");
  const double sampleTop = hueCentre + 14;
  _box->setIcon(QRectF(kPad, sampleTop + 2, 12, 12), QStringLiteral("lighting/eyedropper"));
  _box->addCaption(QRectF(kPad + 12 + 6, sampleTop, captionWidth(sample, 500), 16), sample, 500);
  const int fieldTop = _box->height() - kPad - look.field.height();
  double x = kPad;
  const char* const captions[] = {"R:", "G:", "B:"};
  for (int i = 0; i < 3; ++i) {
    const QString caption = QString::fromLatin1(captions[i]);
    const double w = captionWidth(caption, 700);
    _box->addCaption(QRectF(x, fieldTop, w, look.field.height()), caption, 700);
    x += w + 4;
    makeChannel(_box, look.field, i)->move(static_cast<int>(std::lround(x)), fieldTop);
    x += look.field.width() + 10;
  }
  _swatches = new Swatches(_logic, _box);
  // The swatches' own box (half a gap inside the widget on every side) at the right.
  const auto& lighting = ui::Look::of(this).lighting;
  const QSizeF half = lighting.swatchGap / 2;
  const QSizeF grid(_swatches->width() - lighting.swatchGap.width(), _swatches->height() - lighting.swatchGap.height());
  _swatches->move(static_cast<int>(std::lround(_box->width() - kPad - grid.width() - half.width())),
                  static_cast<int>(std::lround((_box->height() - grid.height()) / 2 - half.height())));
}

void PickerPanel::refresh() {
  const auto& c = _logic.pickerColour();
  _hue->setHue(c.hue);
  if (_text) {
    _text->refresh();
  } else {
    for (int i = 0; i < 3; ++i) {
      auto* f = _channels[static_cast<size_t>(i)];
      const QString shown = lt::channelText(c, static_cast<lt::RgbChannel>(i));
      // A number typed with leading zeros ("007") is shown as the number (7); an
      // emptied field keeps its emptiness until the colour changes.
      if (f->text() != shown && !(f->text().isEmpty() && f->hasFocus())) f->setText(shown);
    }
  }
  _area->refresh();
}

// --- ColourTextField

ColourTextField::ColourTextField(LightingPageLogic& logic, QWidget* parent)
    : QWidget(parent), _logic(logic), _fields(logic.pickerColour()) {
  std::vector<QString> names;
  for (auto f : lt::kColorFormats) names.push_back(lt::formatName(f));
  ui::controls::DropdownField::Style ds;
  ds.minWidth = 72;
  ds.plain = true;
  _format = new ui::controls::DropdownField(std::move(names), 0, ds, this);
  _format->setFixedSize(72, 27);
  _format->move(0, 0);
  connect(_format, &ui::controls::DropdownField::changed, this,
          [this](int i) { formatChosen(i); });
  const int left = _format->width() + 10;
  for (size_t i = 0; i < _components.size(); ++i) {
    auto* f = makeField(this, QSize(52, 22));
    f->move(left + static_cast<int>(i) * 60, 2);
    f->setInputMethodHints(Qt::ImhDigitsOnly);
    takeNumbers(f, [this, i] { return _fields.range(i); });
    connect(f, &QLineEdit::textEdited, this, [this] { edited(); });
    ui::controls::onEntryEnded(f, [this, f, i] { entryEnded(f, i); });
    _components[i] = f;
  }
  _hex = makeField(this, QSize(96, 22));
  takeHexDigits(_hex);
  _hex->move(left + 16, 2);
  connect(_hex, &QLineEdit::textEdited, this, [this] { edited(); });
  ui::controls::onEntryEnded(_hex, [this] { entryEnded(_hex, 0); });
  setFixedSize(left + 3 * 60 - 8, 27);
  rewrite();
}

void ColourTextField::formatChosen(int index) {
  if (index < 0 || index >= static_cast<int>(lt::kColorFormats.size())) return;
  if (!_fields.chooseFormat(lt::kColorFormats[static_cast<size_t>(index)])) return;
  rewrite();
}

void ColourTextField::refresh() {
  if (_fields.show(_logic.pickerColour())) rewrite();
}

// The fields of the format shown, each written where its text differs from the colour's.
void ColourTextField::rewrite() {
  const bool hex = _fields.format() == lt::ColorFormat::hex;
  _format->setCurrent(static_cast<int>(_fields.format()));
  for (auto* f : _components) f->setVisible(!hex);
  _hex->setVisible(hex);
  const auto texts = _fields.texts();
  for (size_t i = 0; i < texts.size(); ++i) {
    QLineEdit* f = hex ? _hex : _components[i];
    const int start = f->hasSelectedText() ? f->selectionStart() : f->cursorPosition();
    const int end = f->hasSelectedText() ? f->selectionEnd() : f->cursorPosition();
    auto written = lt::rewrittenField({f->text(), start, end}, texts[i]);
    if (!written) continue;
    f->setText(written->text);
    f->setSelection(written->selectionStart, written->selectionEnd - written->selectionStart);
    if (written->selectionStart == written->selectionEnd)
      f->setCursorPosition(written->selectionEnd);
  }
  update();
}

void ColourTextField::edited() {
  std::vector<QString> texts;
  if (_fields.format() == lt::ColorFormat::hex) {
    texts.push_back(_hex->text());
  } else {
    for (auto* f : _components) texts.push_back(f->text());
  }
  if (auto colour = _fields.entered(texts)) _logic.pickerTyped(*colour);
}

// A field left without a colour (emptied, fewer than six hex digits) shows the colour again.
void ColourTextField::entryEnded(QLineEdit* f, size_t field) {
  // A field the format change hid is rewritten when it shows again.
  const bool hex = _fields.format() == lt::ColorFormat::hex;
  if ((f == _hex) != hex) return;
  if (auto shown = _fields.textOnLeaving(field, f->text())) f->setText(*shown);
}

void ColourTextField::paintEvent(QPaintEvent*) {
  if (_fields.format() != lt::ColorFormat::hex) return;
  const auto& look = ui::Look::of(this);
  QPainter p(this);
  drawLabel(p, QRectF(_format->width() + 10, 0, 14, height()), QStringLiteral("#"), look.text,
            13, 700, Qt::AlignCenter);
}

// --- ColoursPanel

ColoursPanel::ColoursPanel(LightingPageLogic& logic, QWidget* parent)
    : LightPanel(text(TextKey::profileLedColor), parent), _logic(logic) {
  const auto& look = ui::Look::of(parent).lighting;
  setFixedSize(look.coloursPanel);
  const auto targets = logic.effectOptions().colourTargets;
  int profiles = 0;
  for (const auto& t : targets) profiles += t.profileLabel ? 1 : 0;
  const auto indicators = static_cast<int>(targets.size()) - profiles;
  for (size_t i = 0; i < targets.size(); ++i) {
    const auto& t = targets[i];
    const QString label =
        t.profileLabel ? text(TextKey::profile) +
                             QString::fromUtf8(t.label.data(), static_cast<int>(t.label.size()))
                       : QString::fromUtf8(t.label.data(), static_cast<int>(t.label.size()));
    auto* tile = new ColourTargetTile(label, TargetId{TargetId::Kind::indicator, i}, logic, this);
    const bool profile = t.profileLabel;
    const int slot = profile ? static_cast<int>(i) : static_cast<int>(i) - profiles;
    const int count = profile ? profiles : indicators;
    const int sectionTop = profile ? 55 : height() / 2 + 36;
    if (look.colourCircles) {
      // At the bottom of their half of the panel: the profiles spread evenly, the indicators
      // from edge to edge.
      const int bottom = (profile ? height() / 2 : height()) - 16;
      int x = 0;
      if (profile) {
        const double pitch = double(width() - 40) / count;
        x = static_cast<int>(20 + pitch * slot + (pitch - tile->width()) / 2);
      } else {
        const double span = width() - 40 - tile->width();
        x = static_cast<int>(20 + (count > 1 ? span * slot / (count - 1) : span / 2));
      }
      tile->move(x, bottom - tile->height());
    } else {
      tile->move((width() - tile->width()) / 2, sectionTop + 56 * slot);
    }
    _tiles.push_back(tile);
  }
  const QRectF indicatorTitle(19, height() / 2 + 8, width() - 38, 24);
  addCaption(indicatorTitle, text(TextKey::indicatorColor));
  const auto tip = [](std::string_view own, TextKey key) {
    return own.empty() ? text(key) : QString::fromUtf8(own.data(), static_cast<int>(own.size()));
  };
  addTip(tip(logic.effectOptions().profileTip, TextKey::mainLightingLabel));
  addTip(tip(logic.effectOptions().indicatorTip, TextKey::indicatorLedConfig),
         std::pair{indicatorTitle, text(TextKey::indicatorColor)});
  if (logic.options().loadsInPlace) {
    // Until the effect is read: an indicator in each half in place of its title and colours.
    addBusyIndicator(QRectF(0, 0, width(), height() / 2.0));
    addBusyIndicator(QRectF(0, height() / 2.0, width(), height() / 2.0));
  }
}

void ColoursPanel::refresh() {
  const bool loaded = _logic.loaded();
  showBusy(!loaded, false);
  for (auto* t : _tiles) {
    t->setVisible(loaded);
    t->update();
  }
}

// --- AmbientPanel

// What the light bar's panel says in place of its sections, centred under its title; while
// its records are read, a busy indicator.
class NoticeCover : public QWidget {
 public:
  explicit NoticeCover(QWidget* parent) : QWidget(parent), _busy(new ui::controls::BusyIndicator(32, this)) {
    _busy->hide();
  }
  const QString& notice() const { return _notice; }
  bool busy() const { return _busy->isVisibleTo(this); }
  void setNotice(const QString& notice, bool busy) {
    _notice = notice;
    _busy->setVisible(busy);
    setVisible(busy || !notice.isEmpty());
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& look = ui::Look::of(this);
    QPainter p(this);
    paintPanelBox(p, this);
    p.setFont(ui::fontFor(ui::FontFace::visby, 13, 600));
    p.setPen(look.text);
    p.drawText(QRectF(rect()).adjusted(12, 0, -12, 0), Qt::AlignCenter | Qt::TextWordWrap, _notice);
  }
  void resizeEvent(QResizeEvent*) override { _busy->setGeometry(rect()); }

 private:
  QString _notice;
  ui::controls::BusyIndicator* _busy;
};


// The rows of the light bar's layers: their width, a control's height and a header's; in an
// effect's row, an arrow's width and the room between its controls.
constexpr int kRowWidth = 220;
constexpr int kRowHeight = 37;
constexpr int kHeaderHeight = 25;
constexpr int kArrowWidth = 16;
constexpr int kControlGap = 3;

// The light bar's column: its master bar across the top; under it the layers' box (fourteen
// rows spread over its height) beside the tutorial's box and the bar's speed and brightness.
AmbientPanel::AmbientPanel(LightingPageLogic& logic, QWidget* parent)
    : LightPanel(text(TextKey::lightIndicator), parent), _logic(logic) {
  const auto& look = ui::Look::of(parent).lighting;
  const ui::Look::Lighting::Grouped g = look.grouped.value_or(ui::Look::Lighting::Grouped{});
  setFixedSize(look.ambientPanel);
  const QRectF bar(0, 0, width(), g.barHeight);
  _layers = QRectF(0, bar.bottom() + g.gap, g.ambientPanel.width(),
                   std::min<double>(g.ambientPanel.height(), height() - bar.bottom() - g.gap));
  const double sideLeft = width() - g.video.width();
  const QRectF video(sideLeft, _layers.top(), g.video.width(), g.video.height());
  const double sliderHeight = (_layers.bottom() - video.bottom() - 2.0 * g.gap) / 2;
  const QRectF speedBox(sideLeft, video.bottom() + g.gap, g.video.width(), sliderHeight);
  const QRectF brightnessBox(sideLeft, speedBox.bottom() + g.gap, g.video.width(), sliderHeight);
  _barBox = bar;
  _videoBox = video;
  _speedBox = speedBox;
  _brightnessBox = brightnessBox;
  setBoxes({bar, _layers, video, speedBox, brightnessBox});
  centreTitleIn(bar);

  _barSwitch = makeSwitch(this);
  _barSwitch->move(static_cast<int>(bar.right()) - 24 - _barSwitch->width(),
                   static_cast<int>(bar.center().y() - _barSwitch->height() / 2.0));
  connect(_barSwitch, &CustomSwitch::toggleRequested, this,
          [this](bool) { _logic.toggleLightBar(); });

  // The rows, 220 wide in the layers' box.
  const int left = static_cast<int>(_layers.left() + (_layers.width() - kRowWidth) / 2);
  const int right = left + kRowWidth;
  struct Row {
    int height;
    std::function<void(int y)> place;
  };
  std::vector<Row> rows;
  // A section's header: its layer's icon, its title and (where it has one) its switch.
  const auto header = [&](int layer, TextKey title, CustomSwitch* sw) {
    rows.push_back({kHeaderHeight, [this, layer, title, sw, left, right](int y) {
                      addIcon(QRectF(left, y + 4.5, 16, 16), QStringLiteral("lighting/layer_%1").arg(layer));
                      addCaption(QRectF(left + 22, y, right - left - 22 - (sw ? sw->width() : 0), kHeaderHeight),
                                 text(title));
                      if (sw) sw->move(right - sw->width(), y + (kHeaderHeight - sw->height()) / 2);
                    }});
  };
  // A layer's description line.
  const auto describe = [&](TextKey key, std::vector<QWidget*>& section) {
    auto* line = new ui::TipMessage(QString(), new DescriptionText(text(key), kRowWidth - 14 - 8, nullptr), 14, this);
    line->setFixedWidth(kRowWidth);
    line->adjustSize();
    section.push_back(line);
    rows.push_back({line->height(), [line, left](int y) { line->move(left, y); }});
  };

  // Background.
  _backgroundSwitch = makeSwitch(this);
  connect(_backgroundSwitch, &CustomSwitch::toggleRequested, this, [this](bool) {
    auto zone = _logic.ambientRecord(AmbientRole::background);
    if (zone) _logic.changeAmbient(AmbientRole::background, lt::toggleBackground(zone->mode()));
  });
  _background.push_back(_backgroundSwitch);
  header(0, TextKey::indicatorBackground, _backgroundSwitch);
  const auto options = lt::backgroundOptions();
  for (size_t i = 0; i < options.size(); ++i) {
    const auto& o = options[i];
    auto* tile = new BackgroundOption(QString::fromUtf8(o.label.data(), static_cast<int>(o.label.size())), this);
    tile->setFixedSize(kRowWidth, kRowHeight);
    const int64_t mode = o.mode;
    connect(tile, &ui::controls::OptionTile::tapped, this, [this, mode] {
      _logic.changeAmbient(AmbientRole::background, lt::chooseBackground(mode));
    });
    addAmbientPreview(tile, [mode](lt::PreviewSet set) { return lt::backgroundPreview(mode, set); });
    _options[i] = tile;
    _background.push_back(tile);
    rows.push_back({kRowHeight, [tile, left](int y) { tile->move(left, y); }});
  }
  describe(TextKey::backgroundDesc, _background);
  _backgroundColour = new ColourTargetTile(QString(), TargetId{TargetId::Kind::ambientBackground, 0}, logic, this);
  _backgroundColour->setCircle(24);
  _backgroundColour->setFixedSize(28, 28);
  _background.push_back(_backgroundColour);
  rows.push_back({28, [this, left, right](int y) {
                    addCaption(QRectF(left, y, right - left - 40, 28), text(TextKey::color));
                    _backgroundColour->move(right - _backgroundColour->width(), y);
                  }});

  // Profile and status.
  _profileSwitch = makeSwitch(this);
  connect(_profileSwitch, &CustomSwitch::toggleRequested, this, [this](bool) {
    auto zone = _logic.ambientRecord(AmbientRole::profileAndStatus);
    if (zone)
      _logic.changeAmbient(AmbientRole::profileAndStatus, lt::toggleProfileAndStatus(zone->mode()));
  });
  _profile.push_back(_profileSwitch);
  header(1, TextKey::profileAndStatus, _profileSwitch);
  std::vector<QString> presets;
  for (auto name : lt::kProfileAndStatusPresets)
    presets.push_back(QString::fromLatin1(name.data(), static_cast<int>(name.size())));
  ui::controls::DropdownField::Style ds;
  ds.minWidth = kRowWidth;
  ds.itemTip = [this](int i) {
    return ambientPreview(this, [i](lt::PreviewSet set) { return lt::presetPreview(i, set); });
  };
  _preset = new ui::controls::DropdownField(std::move(presets), 0, ds, this);
  _preset->setFixedSize(kRowWidth, kRowHeight);
  // Each preset as "PROFILE " and its name, each in its own colour, on the drop-down's fill
  // and outline rounded by 10, in the look of the moment.
  ui::followLook(_preset, "style", [preset = _preset, ds](const ui::Look& l) {
    const auto argb = [](const QColor& c) { return ui::Argb(c.rgba()); };
    auto style = ds;
    style.itemLead = ui::controls::TextLead{QStringLiteral("PROFILE "), argb(l.lighting.presetLead),
                                            argb(l.lighting.presetLeadHover)};
    style.itemText = l.dropdown.text.withColor(argb(l.lighting.presetName));
    style.decoration = ui::controls::MenuDecoration{argb(l.dropdown.fill), argb(l.dropdown.border), 10};
    preset->setStyle(style);
  });
  connect(_preset, &ui::controls::DropdownField::changed, this, [this](int i) {
    if (auto change = lt::choosePreset(static_cast<size_t>(i)))
      _logic.changeAmbient(AmbientRole::profileAndStatus, *change);
  });
  _profile.push_back(_preset);
  rows.push_back({kRowHeight, [this, left](int y) { _preset->move(left, y); }});
  describe(TextKey::profileAndStatusDesc, _profile);

  // Key depth and typing speed: the label (its preview over it), the switch at 70 %, the
  // colour and the two arrows, in a box of their own.
  header(2, TextKey::effect, nullptr);
  for (int row = 0; row < 2; ++row) {
    const auto role = row == 0 ? AmbientRole::keyDepth : AmbientRole::typingSpeed;
    auto* label = new QWidget(this);
    label->setFixedSize(95, kRowHeight);
    addAmbientPreview(label, [role](lt::PreviewSet set) { return lt::effectPreview(role, set); });
    _rowLabels[static_cast<size_t>(row)] = label;
    auto* sw = makeSwitch(this);
    sw->setScale(0.7);
    connect(sw, &CustomSwitch::toggleRequested, this, [this, role](bool) {
      auto zone = _logic.ambientRecord(role);
      if (zone) _logic.changeAmbient(role, lt::toggleEffectRow(role, zone->mode()));
    });
    _rowSwitches[static_cast<size_t>(row)] = sw;
    auto* colour = new ColourTargetTile(
        QString(),
        TargetId{row == 0 ? TargetId::Kind::ambientKeyDepth : TargetId::Kind::ambientTypingSpeed, 0},
        logic, this);
    colour->setCircle(20);
    colour->setFixedSize(24, 24);
    _rowColours[static_cast<size_t>(row)] = colour;
    _rows[row] = {sw, colour, label};
    std::array<MarkButton*, 2> arrows{};
    for (int side = 0; side < 2; ++side) {
      auto* a = new MarkButton(side == 0 ? QStringLiteral("<") : QStringLiteral(">"), QSize(kArrowWidth, 20), this);
      const bool toRight = side == 1;
      connect(a, &ui::controls::PaintedButton::clicked, this, [this, role, toRight] {
        _logic.changeAmbient(role, lt::effectRowDirection(toRight));
      });
      _arrows[static_cast<size_t>(row * 2 + side)] = a;
      arrows[static_cast<size_t>(side)] = a;
      _rows[row].push_back(a);
    }
    const QString caption = row == 0 ? QStringLiteral("Key Depth ") : QStringLiteral("Typing Speed");
    rows.push_back({kRowHeight, [this, label, sw, colour, arrows, caption, left, right](int y) {
                      addRowBox(QRectF(left, y, right - left, kRowHeight));
                      label->move(left, y);
                      addCaption(QRectF(left + 8, y, 95 - 8, kRowHeight), caption);
                      sw->move(left + 95, y + (kRowHeight - sw->height()) / 2);
                      // From the row's right end: the two arrows, then the colour's circle
                      // (with the shadow it casts while bound), each kControlGap clear of the
                      // next.
                      const int mid = y + kRowHeight / 2;
                      arrows[1]->move(right - kControlGap - 1 - kArrowWidth, mid - arrows[1]->height() / 2);
                      arrows[0]->move(arrows[1]->x() - kControlGap - kArrowWidth, mid - arrows[0]->height() / 2);
                      const QRectF reach = colour->discReach();
                      colour->move(static_cast<int>(std::floor(arrows[0]->x() - kControlGap - reach.right())),
                                   mid - colour->height() / 2);
                    }});
  }
  // With the key-depth row (the typing-speed record comes after it).
  describe(TextKey::effectDesc, _rows[0]);

  // The rows spread evenly over the box's height.
  int used = 0;
  for (const auto& r : rows) used += r.height;
  const double pad = 14;
  const double free = _layers.height() - 2 * pad - used;
  const double step = rows.size() > 1 ? std::max(2.0, free / static_cast<double>(rows.size() - 1)) : 0;
  double y = _layers.top() + pad;
  for (const auto& r : rows) {
    r.place(static_cast<int>(std::lround(y)));
    y += r.height + step;
  }

  // The bar's speed and brightness, and the tutorial, beside the layers.
  _speed = new SliderBlock(text(TextKey::ledSpeed), this);
  _speed->move(static_cast<int>(speedBox.left() + (speedBox.width() - _speed->width()) / 2),
               static_cast<int>(speedBox.top() + (speedBox.height() - _speed->height()) / 2));
  _speed->moved = [this](double pos, bool released) {
    _logic.moveAmbientSlider(Slider::speed, pos, released);
  };
  _brightness = new SliderBlock(text(TextKey::ledBrightness), this);
  _brightness->move(static_cast<int>(brightnessBox.left() + (brightnessBox.width() - _brightness->width()) / 2),
                    static_cast<int>(brightnessBox.top() + (brightnessBox.height() - _brightness->height()) / 2));
  _brightness->moved = [this](double pos, bool released) {
    _logic.moveAmbientSlider(Slider::brightness, pos, released);
  };
  // The poster under the column's own "LIGHT INDICATOR" bar takes no title of its own.
  _tutorial = new ui::controls::TutorialVideo(tutorial::Tutorial::ambientLight, QString(),
                                              [](const QUrl& url) {
                                                if (urlOpener()) urlOpener()(url);
                                              },
                                              this);
  _tutorial->setGeometry(video.adjusted(12, 12, -12, -12).toAlignedRect());
  // The notice stands in the layers' box.
  _cover = new NoticeCover(this);
  _cover->setGeometry(_layers.toAlignedRect());
  _cover->hide();
}

QString AmbientPanel::notice() const { return _cover->isVisibleTo(this) ? _cover->notice() : QString(); }

bool AmbientPanel::busy() const { return _cover->isVisibleTo(this) && _cover->busy(); }

void AmbientPanel::refresh() {
  // While the records are read: the busy indicator; then the notice, if the read gave none.
  const bool reading = !_logic.ambientLoaded();
  const auto notice =
      reading ? std::nullopt : lt::ambientNotice(!_logic.ambientFailed(), _logic.ambientRecordCount());
  _cover->setNotice(notice ? QString::fromLatin1(notice->data(), static_cast<int>(notice->size()))
                           : QString(),
                    reading);
  _cover->raise();
  // Beside a notice that the light bar's records are not there, the poster's bar stands unlit.
  _tutorial->setPictureLit(!notice.has_value());
  const auto background = _logic.ambientRecord(AmbientRole::background);
  const auto profile = _logic.ambientRecord(AmbientRole::profileAndStatus);
  for (auto* w : _background) w->setVisible(background != nullptr);
  for (auto* w : _profile) w->setVisible(profile != nullptr);
  _barSwitch->setVisible(background != nullptr);
  _speed->setVisible(background != nullptr);
  _brightness->setVisible(background != nullptr);
  // Without the light bar's first record its master bar and its sliders show nothing.
  if (background) {
    setBoxes({_barBox, _layers, _videoBox, _speedBox, _brightnessBox});
  } else {
    setBoxes({_layers, _videoBox});
  }
  setTitleShown(background != nullptr);
  if (background) {
    const int64_t mode = background->mode();
    _barSwitch->setValue(_logic.lightBarOn());
    _backgroundSwitch->setValue(lt::backgroundIsOn(mode));
    const auto chosen = lt::highlightedBackground(mode);
    const auto options = lt::backgroundOptions();
    for (size_t i = 0; i < options.size(); ++i)
      _options[i]->setHighlighted(chosen == options[i].mode);
    _backgroundColour->update();
    const auto speed = _logic.ambientSliderShown(Slider::speed);
    const bool speedOn = _logic.ambientSpeedEnabled();
    _speed->show(speed.shown, speedOn, speedOn ? QString() : QStringLiteral("N/A"));
    _brightness->show(_logic.ambientSliderShown(Slider::brightness).shown, true);
  }
  if (profile) {
    _profileSwitch->setValue(lt::profileAndStatusIsOn(profile->mode()));
    const auto shown = lt::shownPreset(profile->subMode());
    _preset->setCurrent(shown ? std::optional<int>(static_cast<int>(*shown)) : std::nullopt);
  }
  for (int row = 0; row < 2; ++row) {
    const auto role = row == 0 ? AmbientRole::keyDepth : AmbientRole::typingSpeed;
    const auto zone = _logic.ambientRecord(role);
    for (auto* w : _rows[row]) w->setVisible(zone != nullptr);
    if (!zone) continue;
    _rowSwitches[static_cast<size_t>(row)]->setValue(lt::effectRowIsOn(role, zone->mode()));
    const bool right = lt::rightArrowMarked(zone->subMode());
    static_cast<MarkButton*>(arrow(row, false))->setMarked(!right);
    static_cast<MarkButton*>(arrow(row, true))->setMarked(right);
    _rowColours[static_cast<size_t>(row)]->update();
  }
}

// --- AmbientIndicator

AmbientIndicator::AmbientIndicator(LightingPageLogic& logic, QWidget* parent)
    : QWidget(parent), _logic(logic), _shown(logic.barColours()) {
  setFixedSize(lt::BarLayout::kSize.toSize());
}

void AmbientIndicator::start() { model::detach(_logic.startIndicator()); }

lt::BarLayout AmbientIndicator::layout() const { return lt::BarLayout(_logic.barColours().size()); }

void AmbientIndicator::coloursChanged() {
  const auto& colours = _logic.barColours();
  const size_t n = colours.size();
  if (n != _shown.size()) {
    update();
  } else {
    // Slot i shows the colour at n - 1 - i.
    const auto bar = layout();
    QRegion dirty;
    for (size_t i = 0; i < n; ++i) {
      if (colours[n - 1 - i] != _shown[n - 1 - i]) dirty += bar.slotArea(i).toAlignedRect();
    }
    if (!dirty.isEmpty()) update(dirty);
  }
  _shown = colours;
}

void AmbientIndicator::paintEvent(QPaintEvent*) {
  const auto& look = ui::Look::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setClipRect(rect());
  const auto& colours = _logic.barColours();
  const size_t n = colours.size();
  const lt::BarLayout bar(n);
  // The plate under the glow.
  p.setPen(Qt::NoPen);
  p.setBrush(look.panel);
  p.drawRoundedRect(bar.plate(), 14, 14);
  for (size_t i = 0; i < n; ++i) {
    const QColor c = colourOf(lt::opaque(colours[n - 1 - i]));
    const QPointF centre = bar.glowCentre(i);
    QRadialGradient glow(centre, lt::BarLayout::kGlowRadius);
    QColor inner = c;
    inner.setAlphaF(0.55f);
    QColor outer = c;
    outer.setAlphaF(0);
    glow.setColorAt(0, inner);
    glow.setColorAt(1, outer);
    p.setBrush(glow);
    p.drawEllipse(centre, lt::BarLayout::kGlowRadius, lt::BarLayout::kGlowRadius);
    QColor halo = c;
    halo.setAlphaF(0.5f);
    p.setBrush(halo);
    p.drawRoundedRect(bar.halo(i), bar.haloRadius(), bar.haloRadius());
    QColor body = c;
    body.setAlphaF(0.6f);
    p.setBrush(body);
    p.drawRoundedRect(bar.body(i), 4, 4);
  }
}

}  // namespace quillon::screens::lighting
