/*
 * Builds the tabs of the settings page: keyboard options, gamepad options, firmware update,
 * contact links and change logs. A tab lays out its widgets between startContent() and
 * finishContent() of the common base, which scrolls the content, fits its height to its width and
 * handles a change of language. The keyboard and gamepad tabs show a loading line until their
 * logic object has loaded; from then on controls send requests to the logic, and refresh() copies
 * the logic's state back into the widgets. The firmware tab keeps what it knows in a state object
 * and redraws from it through showVersions(). Buttons and cards read the current look while
 * painting, so most state changes need a repaint and no rebuild.
 */
#include "screens/settings/settings_tabs.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "device/continuation.h"
#include "logic/firmware/firmware_version_checker.h"
#include "logic/l10n/texts_table.h"
#include "screens/settings/curve_editor.h"
#include "screens/settings/settings_page.h"
#include "ui/controls/controls.h"
#include "ui/controls/panels.h"
#include "ui/controls/styled_button.h"
#include "ui/controls/testers.h"
#include "ui/overlay/confirm_prompt.h"
#include "ui/texts.h"
#include "ui/theme/frame_theme.h"
#include "ui/theme/look.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/painting.h"
#include "ui/widgets/plain_label.h"

namespace quillon::screens::settings {

namespace rules = ::quillon::settings;
using ui::PlainLabel;
using ui::controls::StyledButton;

// A name that matches no text key comes back unchanged, so a caption from the options may be
// either a key or literal text.
QString keyText(const char* name) {
  const QString n = QString::fromLatin1(name);
  const auto key = l10n::keyFromName(n);
  return key ? ui::texts()->text(*key) : n;
}

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// A card in the look's panel colour (second panel colour when `second`).
class Card : public QWidget {
 public:
  Card(bool second, QWidget* parent) : QWidget(parent), _second(second) {
    // paintEvent() reads the look afresh and the card stores no colour, so a repaint is enough to
    // follow a new theme.
    ui::repaintOnThemeChange(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& look = ui::Look::of(this);
    p.setPen(Qt::NoPen);
    p.setBrush(_second ? look.panel2 : look.panel);
    p.drawRoundedRect(QRectF(rect()), look.settings.cardRadius, look.settings.cardRadius);
  }

 private:
  bool _second;
};

PlainLabel* label(const QString& text, double size, int weight, QWidget* parent, bool sub = false) {
  auto* l = new PlainLabel(text, parent);
  // The style is passed as a function of the look, not as a finished style, so that it can be
  // worked out again when the look changes. A caller that needs another colour, such as
  // failureLabel(), replaces the function afterwards.
  l->setTextStyle([size, weight, sub](const ui::Look& look) {
    return look.style(size, weight, sub ? look.subText : look.text);
  });
  // Wrapping is on by default because descriptions are long. It makes a label's height depend on
  // its width, which fitHeight() takes into account; labels that must stay on one line turn it off
  // again.
  l->setWordWrap(true);
  return l;
}

// A chip of a choice row: the accent with white text when chosen, else a pale tile.
ui::controls::TextButton::Paint chipPaint(const QWidget* w, bool on) {
  const auto& look = ui::Look::of(w);
  ui::controls::TextButton::Paint p;
  p.fill = on ? look.accent : look.settings.chipFill;
  if (!on) p.border = QPen(look.settings.chipBorder, 1);
  // A look without rounded buttons (radius 0) still gets chips with a radius of 4.
  p.radius = look.buttonRadius > 0 ? look.buttonRadius : 4;
  p.hoverOverlay = QColor(0, 0, 0, 17);
  p.overlayRadius = p.radius;
  p.text = look.style(12, 700, on ? look.onAccent : look.text);
  return p;
}

// `chosen` is asked whenever the chip's paint is worked out, not once here. The owner therefore
// changes its own state and calls update(); the chip keeps no selected flag that could disagree
// with it.
StyledButton* chip(const QString& text, QSize size, std::function<bool()> chosen, QWidget* parent) {
  auto* b = new StyledButton(
      text, [chosen = std::move(chosen)](const StyledButton& self) { return chipPaint(&self, chosen()); },
      parent);
  b->setFixedSize(size);
  return b;
}

// A polling rate's button: a chip of the choice row, or, with the look's keyboard buttons, in
// the layer buttons' colours: the chosen one with their selection mark before its label and no
// outline, the others outlined.
class RateButton : public StyledButton {
 public:
  // The base class is initialised before `_chosen`, so painter() takes its copy of `chosen` first
  // and the move into the member comes after. Moving in the base's argument would leave `_chosen`
  // empty.
  RateButton(const QString& text, QSize size, std::function<bool()> chosen, QWidget* parent)
      : StyledButton(text, painter(chosen), parent), _chosen(std::move(chosen)) {
    setFixedSize(size);
  }

 protected:
  void paintButton(QPainter& p, const ui::controls::ButtonState& state) override {
    const auto& look = ui::Look::of(this);
    // The drawing below is for one case: the chosen button, in a look that has keyboard buttons
    // and a checked mark. An unchosen button, or another look, is drawn by the base from the paint
    // that painter() returns.
    if (!look.settings.keyboardButtons || !look.layerButtons.checkedMark || !_chosen()) {
      StyledButton::paintButton(p, state);
      return;
    }
    // The box, then the mark and the label centred together.
    const Paint paint = this->paint();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(paint.fill);
    p.drawRoundedRect(QRectF(rect()), paint.radius, paint.radius);
    constexpr double kMark = 24;
    const double label = QFontMetricsF(paint.text.font()).horizontalAdvance(caption());
    // Mark, gap and label are centred as one block. With a width of 100, a gap of 4 and a label 32
    // wide, the block is 60 wide and starts at 20: the mark takes 20 to 44 and the label starts at
    // 48.
    const double left = (width() - (kMark + look.settings.keyboardButtons->markGap + label)) / 2;
    const QPointF c(left + kMark / 2, height() / 2.0);
    p.setPen(QPen(QColor::fromRgba(0xFF0090FF), 2.2));
    p.setBrush(Qt::NoBrush);
    // A tick drawn around the centre `c` of the mark's box: from 6 left of it, down to 2 left and
    // 4 below, then up to 6 right and 5 above.
    p.drawPolyline(QPolygonF() << c + QPointF(-6, 0) << c + QPointF(-2, 4) << c + QPointF(6, -5));
    // The rectangle is 2 wider than the measured text, which leaves slack for rounding in the
    // measurement.
    ui::paintText(p, QRectF(left + kMark + look.settings.keyboardButtons->markGap, 0, label + 2, height()),
                  Qt::AlignLeft | Qt::AlignVCenter, caption(), paint.text);
  }

 private:
  // Static because it runs while the base class is still being constructed. The returned function
  // gets the button as `self` on each call and reads the look from it, so a new look needs no new
  // painter.
  static Painter painter(std::function<bool()> chosen) {
    return [chosen = std::move(chosen)](const StyledButton& self) {
      const auto& look = ui::Look::of(&self);
      const auto& buttons = look.settings.keyboardButtons;
      const bool on = chosen();
      // A look without keyboard buttons uses the ordinary chip colours.
      if (!buttons) return chipPaint(&self, on);
      ui::controls::TextButton::Paint p;
      const auto& layer = look.layerButtons;
      p.fill = on ? buttons->chosenFill : layer.fill;
      p.radius = buttons->radius;
      if (!on) {
        p.border = QPen(buttons->border, 1);
        // A pen 1 wide spreads half a pixel to each side of its path, so the path is moved in by
        // half a pixel to keep the outline inside the button.
        p.inset = 0.5;
        p.hoverOverlay = look.hoverTint;
        p.overlayRadius = p.radius;
      }
      p.text = look.style(buttons->textSize, buttons->textWeight, on ? layer.checkedText : layer.text);
      return p;
    };
  }
  std::function<bool()> _chosen;
};

// The calibration's start: filled in the accent, or with the look's keyboard buttons on the
// panel colour, outlined.
StyledButton* startButton(const QString& text, QWidget* parent) {
  auto* b = new StyledButton(
      text,
      [](const StyledButton& self) {
        const auto& look = ui::Look::of(&self);
        const auto& buttons = look.settings.keyboardButtons;
        // The look is tested on each call, not when the button is made, so the button can move
        // between the filled and the outlined form when the look changes.
        if (!buttons) return ui::controls::filledPaint(&self, 7, 14);
        ui::controls::TextButton::Paint p;
        p.fill = look.panel;
        p.border = QPen(buttons->border, 1);
        p.inset = 0.5;
        p.radius = buttons->radius;
        p.hoverOverlay = look.hoverTint;
        p.overlayRadius = p.radius;
        p.text = look.style(buttons->textSize, buttons->textWeight, look.text);
        return p;
      },
      parent);
  // Unlike the colours, the size is read once, from the parent's look at the time of construction.
  b->setFixedSize(ui::Look::of(parent).settings.startButton);
  return b;
}

// A link of the guide: its icon, 24 wide, in the look's icon colour.
class LinkIcon : public StyledButton {
 public:
  // The base gets an empty caption and a transparent fill, so it contributes nothing but the hover
  // tint; the icon is drawn over that in paintButton().
  LinkIcon(QString icon, QWidget* parent)
      : StyledButton(
            QString(),
            [](const StyledButton&) {
              ui::controls::TextButton::Paint p;
              p.fill = Qt::transparent;
              p.hoverOverlay = QColor(0, 0, 0, 17);
              p.overlayRadius = 6;
              return p;
            },
            parent),
        _icon(std::move(icon)) {
    setFixedSize(32, 32);
  }

 protected:
  void paintButton(QPainter& p, const ui::controls::ButtonState& state) override {
    StyledButton::paintButton(p, state);
    // Centres the icon: in the 32 pixel button the margin is (32 - 24) / 2 = 4 on each side.
    const QRectF at((width() - 24) / 2.0, (height() - 24) / 2.0, 24, 24);
    ui::paintIcon(p, at, _icon, ui::Look::of(this).tileIcon);
  }

 private:
  QString _icon;
};

// The blue line between two change-log columns.
class ColumnLine : public QWidget {
 public:
  explicit ColumnLine(QWidget* parent) : QWidget(parent) {
    setFixedWidth(1);
    ui::repaintOnThemeChange(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), ui::Look::of(this).accent);
  }
};

// A divider of a release card, in its look's thickness and colour.
class CardDivider : public QWidget {
 public:
  explicit CardDivider(QWidget* parent) : QWidget(parent) {
    const auto& cards = ui::Look::of(parent).settings.logCards;
    setFixedHeight(cards ? cards->divider : 2);
    ui::repaintOnThemeChange(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& cards = ui::Look::of(this).settings.logCards;
    QPainter p(this);
    p.fillRect(rect(), cards ? cards->dividerColor : ui::Look::of(this).subText);
  }
};

// The row joins the column before it holds anything. Qt gives a widget added to a layout the
// layout's widget as parent, so controls created with the tab as parent move to the card or
// content that holds the column, and are deleted together with it.
QHBoxLayout* row(QVBoxLayout* column) {
  auto* r = new QHBoxLayout;
  r->setContentsMargins(0, 0, 0, 0);
  r->setSpacing(12);
  column->addLayout(r);
  return r;
}

// A card holding a column, added to `column`.
QVBoxLayout* cardIn(QVBoxLayout* column, QWidget* parent, bool second = false) {
  // The returned column is the card's own layout, so what the caller adds to it becomes a child of
  // the card. The card in turn becomes a child of the widget that `column` lays out.
  auto* card = new Card(second, parent);
  auto* inner = new QVBoxLayout(card);
  inner->setContentsMargins(24, 20, 24, 20);
  inner->setSpacing(12);
  column->addWidget(card);
  return inner;
}

// The numbered steps of a guide; the labels of their texts go to `shown` when given.
void steps(QVBoxLayout* column, QWidget* parent, const std::vector<const char*>& keys,
           std::vector<PlainLabel*>* shown = nullptr) {
  // Numbers follow the position in `keys`, not the digits in the key names: a list that begins
  // with keyCalibrateGuide0 still shows 1 first.
  int n = 1;
  for (const char* key : keys) {
    auto* r = row(column);
    auto* badge = label(QString::number(n++), 11, 700, parent);
    badge->setAlignment(Qt::AlignCenter);
    // A square of 18 with the 9 pixel corner radius of the style sheet gives a round badge.
    badge->setFixedSize(18, 18);
    badge->setStyleSheet(QStringLiteral("background:#D9D9D9;border-radius:9px;color:black;"));
    r->addWidget(badge, 0, Qt::AlignTop);
    auto* text = label(keyText(key), 14, 500, parent);
    // The stretch gives the text the rest of the row, so it wraps beside the badge, which stays at
    // the top of a text of several lines.
    r->addWidget(text, 1);
    if (shown) shown->push_back(text);
  }
}

// An icon of the toolkit's set in the look's text colour.
class HeadingIcon : public QWidget {
 public:
  HeadingIcon(QString icon, QSize size, QWidget* parent) : QWidget(parent), _icon(std::move(icon)) {
    setFixedSize(size);
    ui::repaintOnThemeChange(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The icon square in the middle of the box.
    const double side = std::min(width(), height());
    // In a box of 32 by 25 the side is 25, so the icon starts at x = 3.5 and y = 0.
    ui::paintIcon(p, QRectF((width() - side) / 2, (height() - side) / 2, side, side), _icon,
                  ui::Look::of(this).text);
  }

 private:
  QString _icon;
};

// The content as high as its column needs at its width, wrapped texts included (its size hint
// is taken at a wider width, where long descriptions take fewer lines).
void fitHeight(QWidget* content) {
  // Needs a content widget that already has its layout and its final width, because the height is
  // worked out from both. Callers set the width first and call this after.
  auto* column = content->layout();
  const int w = content->width();
  // If an item in the column wraps, its height depends on the width and is asked for at `w`;
  // otherwise the plain size hint is enough.
  content->resize(w, column->hasHeightForWidth() ? column->totalHeightForWidth(w) : column->totalSizeHint().height());
}

PlainLabel* failureLabel(QWidget* parent) {
  auto* l = label({}, 14, 600, parent);
  // Replaces the text colour given by label() with the look's error colour. The line starts hidden
  // and empty, and showFailure() shows it when there is a text.
  l->setTextStyle([](const ui::Look& look) { return look.style(14, 600, look.errorText); });
  l->hide();
  return l;
}

void showFailure(PlainLabel* l, const std::string& failure) {
  // A failure can arrive while a tab has no failure line, for instance during loading. It is
  // dropped here; build() of the keyboard and gamepad tabs asks the logic for its failure again at
  // the end, so it is shown then.
  if (!l) return;
  l->setText(qs(failure));
  // An empty failure clears the text and hides the line, so callers use it to take back an earlier
  // message.
  l->setVisible(!failure.empty());
}

}  // namespace

// --- marks under a bar

BarMarks::BarMarks(std::array<PlainLabel*, 3> labels, int width, QWidget* parent)
    : QWidget(parent), _labels(labels) {
  // The labels become children of this widget and are placed by hand, without a layout. Wrapping
  // goes off so that adjustSize() gives each its one-line size.
  for (auto* l : _labels) {
    l->setParent(this);
    l->setWordWrap(false);
    // A new look may give a label another size.
    l->installEventFilter(this);
  }
  // The width has to be fixed before relayout(), which places the middle and right labels from
  // width().
  setFixedWidth(width);
  relayout();
}

// Works in two passes: the first measures where the baseline lies in each label and keeps the
// lowest, the second moves the labels down to it and takes the height they need. It must run again
// after a text changes, since the event filter reacts to fonts alone.
void BarMarks::relayout() {
  // The three texts stand on one line: a text drawn in a fallback face (Cyrillic, Japanese)
  // has a taller line, so its label is taller and its baseline lower than the value's.
  std::array<double, 3> baselines{};
  double baseline = 0;
  for (std::size_t i = 0; i < _labels.size(); ++i) {
    auto* l = _labels[i];
    l->adjustSize();
    // Laying out the actual text gives the ascent and descent of the faces used for its
    // characters, fallback faces included. Metrics of the label's font alone would miss a taller
    // fallback face.
    QTextLayout layout(l->text(), l->font());
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const double textHeight = line.isValid() ? line.ascent() + line.descent() : 0;
    // Assumes that the label draws its line vertically centred. An empty or invalid line counts as
    // having no height, so its baseline falls in the middle of the label.
    baselines[i] = (l->height() - textHeight) / 2 + (line.isValid() ? line.ascent() : 0);
    baseline = std::max(baseline, baselines[i]);
  }
  int height = 0;
  std::array<int, 3> tops{};
  for (std::size_t i = 0; i < _labels.size(); ++i) {
    // With baselines 12, 13.6 and 12 the common one is 13.6, so the tops are 2, 0 and 2. With
    // label heights 16, 18 and 16 the widget then becomes 18 high.
    tops[i] = static_cast<int>(std::lround(baseline - baselines[i]));
    height = std::max(height, tops[i] + _labels[i]->height());
  }
  setFixedHeight(height);
  _labels[0]->move(0, tops[0]);
  // Centres the value under the bar: in a width of 340 a label 20 wide starts at 160. The first
  // label stands at the left edge and the third ends at the right edge.
  _labels[1]->move((width() - _labels[1]->width()) / 2, tops[1]);
  _labels[2]->move(width() - _labels[2]->width(), tops[2]);
}

// Sees the events of the three labels because the constructor installed it on them. It passes the
// event on to the base filter, so the label still handles its own font change.
bool BarMarks::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::FontChange) relayout();
  return QWidget::eventFilter(watched, e);
}

// --- base

SettingsTabBase::SettingsTabBase(const PageEnv& env, int width, QWidget* parent)
    : QWidget(parent), _env(env), _width(width) {
  // `_scroll` is cast back to QScrollArea in several methods; that holds because this constructor
  // stores one in it.
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The tab sets the content's width and height itself, in finishContent() and resizeEvent(). A
  // resizable scroll area would override both.
  scroll->setWidgetResizable(false);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  _scroll = scroll;
}

void SettingsTabBase::resizeEvent(QResizeEvent*) {
  _scroll->setGeometry(rect());
  if (_content) {
    // The content is as wide as the tab wants but stays 14 narrower than the tab: with `_width`
    // 800 and a tab of 700 it gets 686. The width is set before fitHeight() because wrapped texts
    // need more height in a narrower tab.
    _content->setFixedWidth(std::min(_width, width() - 14));
    fitHeight(_content);
  }
}

void SettingsTabBase::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // While the loading line is shown `_ready` is false and there is nothing to rebuild; the later
  // build() reads the texts in the language of that moment.
  if (event->type() != QEvent::LanguageChange || !_ready) return;
  auto* bar = static_cast<QScrollArea*>(_scroll)->verticalScrollBar();
  // Read before retranslate(), which replaces the content and so loses the scroll position.
  const int at = bar->value();
  retranslate();
  // The new content is laid out before the scroll position is put back.
  QTimer::singleShot(0, this, [this, at] {
    // `_ready` is tested again because the content may have gone back to a loading line before the
    // timer fires. The tab is the timer's context object, so the call is dropped if the tab is
    // destroyed first.
    if (_ready) static_cast<QScrollArea*>(_scroll)->verticalScrollBar()->setValue(at);
  });
}

// Starts a new content widget and deletes the old one with its children. Members that point to
// controls of the old content dangle from here on, so a builder has to set or clear them. The new
// content has no owner until finishContent() hands it to the scroll area, so the two calls belong
// together.
QVBoxLayout* SettingsTabBase::startContent() {
  auto* scroll = static_cast<QScrollArea*>(_scroll);
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 16);
  column->setSpacing(20);
  // takeWidget() gives up the scroll area's ownership, so the old content has to be deleted here.
  // On the first build it returns null, and deleting null does nothing.
  delete scroll->takeWidget();
  _content = content;
  return column;
}

// Call it after the last widget has been added, since the height is measured here.
void SettingsTabBase::finishContent() {
  auto* scroll = static_cast<QScrollArea*>(_scroll);
  // A tab that builds in its constructor has not been laid out yet and its width says little,
  // hence the lower bound of 100: a width of 100 would give 86 and is raised to 100. resizeEvent()
  // sets the width again once the tab has its size.
  _content->setFixedWidth(std::max(100, std::min(_width, width() - 14)));
  fitHeight(_content);
  scroll->setWidget(_content);
  // QScrollArea::setWidget() turns the background fill on, so it is turned off once more to let
  // the page show through.
  _content->setAutoFillBackground(false);
  _ready = true;
}

void SettingsTabBase::showLoading(const QString& text) {
  auto* column = startContent();
  auto* l = label(text, 14, 500, this);
  l->setObjectName(QStringLiteral("tabLoading"));
  l->setAlignment(Qt::AlignCenter);
  column->addWidget(l);
  finishContent();
  // finishContent() has just set `_ready`. It is cleared again because a loading line is not
  // content that changeEvent() may rebuild.
  _ready = false;
}

// --- keyboard

KeyboardTab::KeyboardTab(const PageEnv& env, int width, QWidget* parent)
    : SettingsTabBase(env, width, parent) {
  setObjectName(QStringLiteral("keyboardTab"));
  showLoading(QStringLiteral("Loading..."));
  _logic = rules::KeyboardTabLogic::create(_env.model, _env.options.reads,
                                           _env.options.settings.powerSaving);
  // The controls need the loaded options for their first values, so the content is built from this
  // callback and not in the constructor.
  _logic->onLoaded = [this] { build(); };
  // The tab shows its own loading line, no overlay; the logic's failures join the tab's own
  // in its failure line.
  _binding.bind(this, _logic,
                {.changed = [this] { refresh(); },
                 .failureChanged = [this](const QString& failure) { showFailure(failure.toStdString()); },
                 .overlay = false});
  // Started last, when the callbacks and the binding are in place, so that a load that ends early
  // still finds them.
  model::detach(_logic->load(), "device options");
}

// Disposed in the destructor's body, while the members and child widgets that the binding's
// callbacks use still exist.
KeyboardTab::~KeyboardTab() { _binding.dispose(); }

// The qualified name reaches the helper above; unqualified, this method would hide it and call
// itself.
void KeyboardTab::showFailure(const std::string& failure) { settings::showFailure(_failure, failure); }

QStringList KeyboardTab::guideLines() const {
  QStringList out;
  for (auto* l : _guide) out << l->text();
  return out;
}

QString KeyboardTab::failureText() const { return _failure ? _failure->text() : QString(); }

// Takes first values from the loaded options, stores the controls that refresh() updates later,
// and finishes by calling refresh() itself. The closures on the controls capture the tab and ask
// its members and logic at the time of the event.
void KeyboardTab::build() {
  const auto& o = _env.options.settings;
  auto* column = startContent();
  QWidget* host = this;
  // Multisampling.
  {
    auto* c = cardIn(column, host);
    auto* head = row(c);
    head->addWidget(label(keyText("multisampling"), 16, 700, host));
    ui::controls::TooltipContent tip = keyText("multiSamplingTip");
    if (ui::Look::of(host).settings.multisamplingAnimation) {
      tip.animation = QStringLiteral("assets/gifs/multisampling.gif");
    }
    head->addWidget(new ui::controls::TooltipIcon(tip, std::nullopt, host));
    head->addStretch();
    const auto value = options().hkMultisampling();
    const auto range = options().hkMultisamplingSelectRange();
    _multisampling = new ui::controls::MultisamplingSlider(
        static_cast<double>(value), static_cast<double>(range), 340, {}, host);
    _multisampling->setObjectName(QStringLiteral("multisampling"));
    head->addWidget(_multisampling);
    // Under the bar: the speed at its left, the value in its middle, the accuracy at its right.
    auto* marks = row(c);
    // Both rows push their last item to the right, and the marks get the slider's width, so they
    // stand exactly under the bar.
    marks->addStretch();
    _samples = label(QString::number(value), 12, 700, host);
    _marks = new BarMarks({label(keyText("speed"), 12, 500, host, true), _samples,
                           label(keyText("accuracy"), 12, 500, host, true)},
                          _multisampling->width(), host);
    marks->addWidget(_marks);
    // The second argument tells the logic whether the drag goes on (false) or has ended at this
    // value (true).
    connect(_multisampling, &ui::controls::MultisamplingSlider::changed, this,
            [this](double v) { _logic->dragMultisampling(v, false); });
    connect(_multisampling, &ui::controls::MultisamplingSlider::changeEnded, this,
            [this](double v) { _logic->dragMultisampling(v, true); });
  }
  // Polling rate.
  {
    auto* c = cardIn(column, host);
    auto* r = row(c);
    r->addWidget(label(keyText("pollingRate"), 16, 700, host), 1);
    // The buttons beside the title, or spaced evenly in a row of their own under it.
    const auto& buttons = ui::Look::of(host).settings.keyboardButtons;
    const bool under = buttons && buttons->ratesUnderTitle;
    if (under) r = row(c);
    // Set before the buttons are made, because their closures compare this member with their own
    // index when they paint.
    _selectedRate = rules::selectedPollingRate(options().usbSpeed(), o.unknownRateIsFirst);
    // `_rates` is filled by position in the table of rates, so it needs at least as many places as
    // the table has entries. The same index goes to chooseRate(), which looks up the code with it.
    for (size_t i = 0; i < rules::pollingRates().size(); ++i) {
      _rates[i] = new RateButton(QString::fromLatin1(rules::pollingRates()[i].label),
                                 ui::Look::of(host).settings.rateButton,
                                 [this, i] { return _selectedRate == i; }, host);
      _rates[i]->setObjectName(QStringLiteral("rate%1").arg(i));
      connect(_rates[i], &StyledButton::clicked, this, [this, i] { chooseRate(i); });
      // A stretch before each button and one after the last share the free width equally: three
      // buttons get four stretches.
      if (under) r->addStretch();
      r->addWidget(_rates[i]);
    }
    if (under) r->addStretch();
    // The line stands in this card but serves the whole tab: the logic's failures are shown in it
    // as well as those of a rate change.
    _failure = failureLabel(host);
    _failure->setObjectName(QStringLiteral("keyboardFailure"));
    c->addWidget(_failure);
  }
  // Calibration and its guide.
  {
    auto* c = cardIn(column, host);
    auto* r = row(c);
    r->addWidget(label(keyText(o.calibrationVideo ? "magneticSwitchCalibrationAll"
                                                  : "magneticSwitchCalibration"),
                       16, 700, host),
                 1);
    _calibrate = startButton(o.calibrateCaption.empty() ? keyText("start") : qs(o.calibrateCaption), host);
    _calibrate->setObjectName(QStringLiteral("calibrate"));
    connect(_calibrate, &StyledButton::clicked, this, [this] { _logic->calibrate(); });
    r->addWidget(_calibrate);
    auto* g = cardIn(column, host, true);
    // The old entries point to labels of the content that startContent() has deleted.
    _guide.clear();
    std::vector<const char*> texts{"keyCalibrateGuide0", "keyCalibrateGuide1", "keyCalibrateGuide2",
                                   "keyCalibrateGuide3", "keyCalibrateGuide4", "keyCalibrateGuide5"};
    // Five numbered steps remain in both cases. With a description, the first text becomes a
    // paragraph above the heading and guide1 to guide5 are the steps; without one, the last text
    // is dropped and guide0 to guide4 are the steps.
    if (o.calibrationDescribed) {
      auto* description = label(keyText(texts.front()), 14, 500, host);
      g->addWidget(description);
      _guide.push_back(description);
      texts.erase(texts.begin());
    } else {
      texts.pop_back();
    }
    auto* heading = row(g);
    if (o.calibrationDescribed) {
      heading->setSpacing(8);
      heading->addWidget(new HeadingIcon(QStringLiteral("keys/sync"), QSize(32, 25), host));
    }
    auto* title = label(keyText("howToCalibrate"), 16, 700, host);
    heading->addWidget(title, 1);
    // Added between the description and the steps, so that guideLines() returns the texts in the
    // order in which they are read.
    _guide.push_back(title);
    steps(g, host, texts, &_guide);
  }
  if (o.powerSaving) {
    auto* c = cardIn(column, host);
    auto* r = row(c);
    r->addWidget(label(keyText("rgbPowerSaving"), 16, 700, host), 1);
    _power =
        new ui::controls::CustomSwitch(rules::powerSavingOn(options().ledTurnOffTime()), host);
    _power->setObjectName(QStringLiteral("powerSaving"));
    connect(_power, &ui::controls::CustomSwitch::toggleRequested, this,
            [this](bool on) { _logic->setPowerSaving(on); });
    r->addWidget(_power);
    c->addWidget(label(keyText("rgbPowerSavingDesc"), 14, 400, host, true));
    // Both time sliders come from one loop. `dimming` is captured by value, so each slider's
    // handlers keep the meaning of their own round.
    for (const bool dimming : {true, false}) {
      auto* title = row(c);
      title->addWidget(label(keyText(dimming ? "autoDimmingTime" : "turnOffTime"), 14, 700, host),
                       1);
      auto* value = label({}, 14, 700, host);
      title->addWidget(value);
      // A white round thumb ringed in blue, and the minutes in a bubble over it while held
      // (drawn in the 36 pixels above the track's box).
      ui::controls::RectSlider::Style style{14, 7, ui::Argb(ui::Look::of(host).sliderFill.rgba()),
                                            ui::Argb(ui::Look::of(host).sliderTrack.rgba()),
                                            ui::Argb(0xFF0080FF), -36, 0};
      style.roundThumb = ui::controls::RoundThumb{15, 10.5};
      style.bubble = ui::controls::ValueIndicator{
          -24, QColor::fromRgba(0xFF0080FF), ui::Look::of(host).style(12, 600, Qt::white)};
      // The stored time and whether the slider can be used come from refresh(), which runs at the
      // end of build().
      auto* slider = new ui::controls::RectSlider(1, 1, 60, style, host);
      // The closure keeps its own copy of the style and replaces two colours in it when the look
      // changes; the thumb, the bubble and the sizes stay as set above. It has to be mutable for
      // that.
      ui::followLook(slider, "style", [slider, style](const ui::Look& look) mutable {
        style.activeColor = ui::Argb(look.sliderFill.rgba());
        style.inactiveColor = ui::Argb(look.sliderTrack.rgba());
        slider->setStyle(style);
      });
      slider->setFixedHeight(66);
      slider->setObjectName(dimming ? QStringLiteral("dimmingTime")
                                    : QStringLiteral("turnOffTime"));
      connect(slider, &ui::controls::RectSlider::changed, this,
              [this, dimming](double v) { _logic->dragTime(dimming, v, false); });
      connect(slider, &ui::controls::RectSlider::changeEnded, this,
              [this, dimming](double v) { _logic->dragTime(dimming, v, true); });
      c->addWidget(slider);
      auto* marks = row(c);
      marks->addWidget(label(QStringLiteral("1m"), 12, 400, host, true));
      marks->addStretch();
      marks->addWidget(label(QStringLiteral("30m"), 12, 400, host, true));
      marks->addStretch();
      marks->addWidget(label(QStringLiteral("60m"), 12, 400, host, true));
      (dimming ? _dimming : _turnOff) = slider;
      (dimming ? _dimmingValue : _turnOffValue) = value;
    }
  }
  if (o.calibrationVideo) {
    _tutorial = new ui::controls::TutorialVideo(
        tutorial::Tutorial::calibration, keyText("howToCalibrate"),
        [](const QUrl& url) { rules::openLink(urlOpener(), url); }, host);
    _tutorial->setFixedSize(520, 270);
    column->addWidget(_tutorial);
  }
  column->addStretch();
  finishContent();
  // Set before refresh(), which returns at once as long as it is false.
  _built = true;
  refresh();
  // A failure reported before the line existed could not be shown, so the logic is asked for it
  // now.
  showFailure(_logic->failure());
}

// Copies the options into the controls. The logic's change callback may come before the content
// exists or the options are loaded, and then there is nothing to fill.
void KeyboardTab::refresh() {
  if (!_built || !_logic->loaded()) return;
  const auto value = options().hkMultisampling();
  if (_multisampling) {
    // The maximum goes first, so that the new value is set against its own range and not against
    // the previous one.
    _multisampling->setMaximum(static_cast<double>(options().hkMultisamplingSelectRange()));
    _multisampling->setValue(static_cast<double>(value));
    _samples->setText(QString::number(value));
    // Another number can have another width, for example 8 and 16, and the marks do not notice a
    // change of text by themselves.
    _marks->relayout();
  }
  _selectedRate =
      rules::selectedPollingRate(options().usbSpeed(), _env.options.settings.unknownRateIsFirst);
  // The buttons compare their index with `_selectedRate` when they paint, so a repaint moves the
  // selection.
  for (auto* b : _rates) {
    if (b) b->update();
  }
  // The switch, both sliders and their value labels are made together under the same option, so
  // this one test covers them all.
  if (_power) {
    _power->setValue(rules::powerSavingOn(options().ledTurnOffTime()));
    for (const bool dimming : {true, false}) {
      const int64_t stored = dimming ? options().ledDimmingTime() : options().ledTurnOffTime();
      const auto view = rules::timeSliderView(stored);
      auto* slider = dimming ? _dimming : _turnOff;
      slider->setInteractive(view.enabled);
      slider->setValue(static_cast<double>(view.shown));
      slider->update();
      (dimming ? _dimmingValue : _turnOffValue)
          ->setText(QString::number(view.shown) + QStringLiteral("m"));
    }
  }
}

void KeyboardTab::chooseRate(size_t i) {
  // Choosing the current rate does nothing, unless the options ask for it to be written again.
  if (_selectedRate == i && !_env.options.settings.rewriteSelectedRate) return;
  showFailure({});
  // Drops the change of an earlier choice before a new one replaces it, so that one change is
  // pending at a time.
  if (_rateChange) _rateChange->cancel();
  _rateChange = std::make_shared<rules::PollingRateChange>(
      _env.model, _logic->chooseRate(rules::pollingRates()[i].code));
  // The prompt's answer holds its own reference. It acts on the change it was opened for, even if
  // `_rateChange` has been replaced by then.
  auto change = _rateChange;
  _prompt = ui::showConfirmPrompt(
      this,
      {keyText("rebootRequired"), keyText("rebootRequiredDesc"), keyText("cancel"),
       QStringLiteral("OK")},
      model::bound(this, [this, change](bool ok) {
        if (!ok) {
          change->cancel();
          return;
        }
        // The keyboard leaves as it restarts, and its frame closes with it: the notice, over
        // the window, says why before that and stays after.
        auto restarting = model::bound(this, [this] {
          ui::showNotice(this, keyText("pollingRate"), keyText("rebootStarted"));
        });
        // The restart yields a failure text. An empty one means that there is nothing to report
        // and hides the line; a raised error has no text of its own and gets a fixed one.
        model::thenIn(change->restart(restarting), this, [this](const client::Future<std::string>& done) {
          showFailure(done.hasError() ? std::string("Restart failed") : done.get());
        });
      }));
}

// --- gamepad

GamepadTab::GamepadTab(const PageEnv& env, int width, QWidget* parent)
    : SettingsTabBase(env, width, parent) {
  setObjectName(QStringLiteral("gamepadTab"));
  showLoading(QStringLiteral("Loading..."));
  _logic = rules::GamepadTabLogic::create(_env.model, _env.options.reads,
                                          _env.options.settings.gamepadBytesInHex);
  _logic->onLoaded = [this] { build(); };
  // refresh() leaves the curve alone, since the editor is where the points are changed. After a
  // revert the editor still shows the rejected points, so it is given the logic's points here.
  _logic->onReverted = [this] {
    refresh();
    if (_curve) _curve->show(_logic->state().points);
  };
  _binding.bind(this, _logic,
                {.changed = [this] { refresh(); },
                 .failureChanged = [this](const QString& failure) { showFailure(failure.toStdString()); },
                 .overlay = false});
  // The tab shows the configuration of the active profile: read again whenever it is set.
  _logic->follow(_env.profile());
}

GamepadTab::~GamepadTab() { _binding.dispose(); }

void GamepadTab::showFailure(const std::string& failure) { settings::showFailure(_failure, failure); }

QString GamepadTab::failureText() const { return _failure ? _failure->text() : QString(); }

void GamepadTab::build() {
  // Runs again whenever a profile's configuration has been read. The pointers are cleared before
  // startContent() deletes the widgets, and they stay null if the firmware notice below ends the
  // build early; refresh() and showFailure() test for that.
  _types = {};
  _switches = {};
  _tester = nullptr;
  _curve = nullptr;
  _failure = nullptr;
  auto* column = startContent();
  QWidget* host = this;
  const auto& o = _env.options.settings;
  if (o.gamepadApi) {
    // Without device information the list is empty, so the required interface is not found and the
    // notice is shown, as for firmware that lacks it.
    const auto apis = _env.model->deviceInfo.deviceInfo ? _env.model->deviceInfo.apiList()
                                                        : std::vector<int64_t>{};
    if (std::find(apis.begin(), apis.end(), *o.gamepadApi) == apis.end()) {
      auto* l = label(keyText("firmwareUpdateNeeded"), 16, 600, host);
      l->setObjectName(QStringLiteral("firmwareUpdateNeeded"));
      l->setAlignment(Qt::AlignCenter);
      column->addWidget(l);
      // The notice is finished like ordinary content, so it is also scrolled and rebuilt on a
      // change of language.
      finishContent();
      return;
    }
  }
  const auto& state = _logic->state();
  // The controller type.
  {
    auto* c = cardIn(column, host);
    c->addWidget(label(keyText("selectAGamePad"), 16, 700, host));
    auto* r = row(c);
    const rules::GamepadType types[] = {rules::GamepadType::off, rules::GamepadType::classic,
                                        rules::GamepadType::xbox};
    for (size_t i = 0; i < 3; ++i) {
      const auto t = types[i];
      _types[i] = chip(
          QString::fromLatin1(rules::gamepadTypeText(t)), QSize(187, 40),
          [this, t] { return _logic->state().type == t; }, host);
      _types[i]->setObjectName(QStringLiteral("gamepadType%1").arg(i));
      // The xbox chip gets a note in place of a click handler, so a click on it does not reach
      // setType(). It is still drawn as chosen if the logic reports that type.
      if (t == rules::GamepadType::xbox) {
        new ui::controls::TooltipController(_types[i], ui::controls::TooltipContent::note(QStringLiteral("Comming soon")));
      } else {
        connect(_types[i], &StyledButton::clicked, this, [this, t] { _logic->setType(t); });
      }
      r->addWidget(_types[i]);
    }
    r->addStretch();
  }
  // The options.
  struct OptionRow {
    const char* title;
    const char* description;
    const char* animation;  // the badge's help
  };
  const std::array<OptionRow, 3> rows = {{
      {"enableKeyboardKeys", "enableKeyboardKeysDesc", "assets/gifs/gamepad_enable_keyboard_keys.gif"},
      {"gamepadMappingOverride", "gamepadMappingOverrideDesc", "assets/gifs/gamepad_mapping_override.gif"},
      {"snappyJoystick", "snappyJoystickDesc", "assets/gifs/snappy_joystick.gif"},
  }};
  // The index stands for the same option in `rows`, here, in setOption() and in refresh(); a
  // change of order has to be made in all four. The captured reference is used within build()
  // alone.
  const auto flag = [&state](size_t i) {
    return i == 0   ? state.options.keyboardKeys
           : i == 1 ? state.options.mappingOverride
                    : state.options.snappyJoystick;
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    auto* c = cardIn(column, host);
    auto* r = row(c);
    auto* title = label(keyText(rows[i].title), 16, 700, host);
    // On one line the title takes just its own width, so the help badge stands right beside it and
    // the stretch after the badge pushes the switch to the right.
    title->setWordWrap(false);
    r->addWidget(title);
    r->addWidget(new ui::controls::TooltipIcon(
        ui::controls::TooltipContent({}, std::nullopt, QString::fromLatin1(rows[i].animation)), std::nullopt, host));
    r->addStretch();
    _switches[i] = new ui::controls::CustomSwitch(flag(i), host);
    _switches[i]->setObjectName(QStringLiteral("gamepadOption%1").arg(i));
    connect(_switches[i], &ui::controls::CustomSwitch::toggleRequested, this,
            [this, i](bool on) { _logic->setOption(i, on); });
    r->addWidget(_switches[i]);
    c->addWidget(label(keyText(rows[i].description), 14, 500, host, true));
  }
  // The curve.
  _curve = new CurveEditor(state.points, ui::Look::of(host).settings.curveRow,
                           ui::Look::of(host).settings.presetArea, host);
  // Points go from the editor to the logic on each change. They come back through onReverted or
  // through a new build.
  connect(_curve, &CurveEditor::changed, this,
          [this](const std::vector<StoredPoint>& points) { _logic->setCurve(points); });
  column->addWidget(_curve);
  // The tester.
  {
    auto* c = cardIn(column, host);
    auto* r = row(c);
    r->addWidget(label(keyText("gamepadTester"), 16, 700, host), 1);
    _tester = new ui::controls::CustomSwitch(false, host);
    _tester->setObjectName(QStringLiteral("gamepadTester"));
    connect(_tester, &ui::controls::CustomSwitch::toggleRequested, this, [this](bool on) {
      // The tester is a window of this program and not an option of the keyboard, so the switch is
      // set here; refresh() does not touch it.
      _tester->setValue(on);
      if (!on) {
        ui::controls::closeKeypadTester();
        return;
      }
      // The tester gets the controller type as it is at the time of opening. When it is closed by
      // its button the switch has to follow; in the off branch above the switch has been set
      // already.
      ui::controls::showKeypadTester(this, rules::testerIsClassic(_logic->state().type),
                                     model::bound(this, [this](bool byButton) {
                                       if (byButton) _tester->setValue(false);
                                     }));
    });
    r->addWidget(_tester);
  }
  _failure = failureLabel(host);
  _failure->setObjectName(QStringLiteral("gamepadFailure"));
  column->addWidget(_failure);
  column->addStretch();
  finishContent();
  showFailure(_logic->failure());
}

// May run before the content exists or while the firmware notice is shown, hence the null tests.
// The chips ask the logic for the type as they paint and need a repaint, while the switches hold a
// value that has to be set.
void GamepadTab::refresh() {
  for (auto* b : _types) {
    if (b) b->update();
  }
  for (size_t i = 0; i < _switches.size(); ++i) {
    if (!_switches[i]) continue;
    const auto& op = _logic->state().options;
    _switches[i]->setValue(i == 0   ? op.keyboardKeys
                           : i == 1 ? op.mappingOverride
                                    : op.snappyJoystick);
  }
}

// --- firmware

// The filled update button; its caption says what it offers now.
class FirmwareTab::OfferButton : public ui::controls::TextButton {
 public:
  explicit OfferButton(QWidget* parent) : TextButton({}, parent) {
    setFixedSize(ui::Look::of(parent).settings.updateButton);
  }
  void setCaption(const QString& text) {
    // An unchanged caption needs no repaint; showVersions() sets the caption on each call.
    if (text == _text) return;
    _text = text;
    update();
  }
  const QString& text() const { return _text; }

 protected:
  // Live: the filled accent. Inert (no update to start): the look's disabled colours, without
  // the hover tint, so that it does not read as the live button.
  Paint paint() const override {
    Paint p = ui::controls::filledPaint(this, 7, 14);
    if (isEnabled()) return p;
    const auto& look = ui::Look::of(this);
    p.fill = look.disabledFill;
    p.hoverOverlay = QColor();
    // Changes the colour alone and keeps the font of the filled paint.
    p.text = p.text.withColor(ui::Argb(look.disabledText.rgba()));
    return p;
  }
  void paintButton(QPainter& p, const ui::controls::ButtonState& state) override {
    // The base was given an empty caption, so it draws just the box. The text follows from here
    // because its size has to be fitted to the width less 12, that is 6 on each side.
    TextButton::paintButton(p, state);
    // A long translation takes a smaller size.
    ui::paintText(p, QRectF(rect()), Qt::AlignCenter, _text, ui::fittedStyle(paint().text, _text, width() - 12));
  }

 private:
  QString _text;
};

FirmwareTab::FirmwareTab(const PageEnv& env, int width, QWidget* parent)
    : SettingsTabBase(env, width, parent) {
  setObjectName(QStringLiteral("firmwareTab"));
  // Built before the lookups start, because showVersions() writes into the labels and buttons made
  // there.
  build();
  if (_env.options.settings.firmwareOwnLookups) {
    // The lookup waits for the keyboard's model code; an absent one counts as 0.
    _state.startLookup();
    // Shows the tab while the device information is still being read. The ticket of the call above
    // is not kept: startLookup() takes the one with which the reply is matched.
    showVersions();
    model::thenIn(_env.model->freshDeviceInfo(), this,
                  [this](const client::Future<std::shared_ptr<client::DeviceInfo>>& done) {
                    std::shared_ptr<client::DeviceInfo> info;
                    // After an error `info` stays null and both values stay empty, and the lookup
                    // still starts, with the absent model code.
                    if (!done.hasError()) info = done.get();
                    std::optional<int64_t> version, modelCode;
                    if (info) {
                      if (auto v = info->ver()) version = *v;
                      if (auto m = info->modelCode()) modelCode = *m;
                    }
                    _state.keyboardRead(version, modelCode);
                    startLookup();
                  });
    return;
  }
  auto& versions = firmware::FirmwareVersionChecker::firmwareVersions();
  const auto known = versions.value();
  // The checker is shared, so its result may be there already; a check is started when there is no
  // pair or its first part is missing.
  if (!known || !known->first)
    model::detach(firmware::FirmwareVersionChecker::check(_env.model), "firmware check");
  _versions = versions.listen([this](const std::optional<firmware::VersionPair>& pair) {
    _state.follow(pair);
    showVersions();
  });
  // The listener is in place before the value is read, so a change in between is not lost. The
  // value is read again instead of using `known`, as the check started above may have altered it.
  _state.follow(versions.value());
  showVersions();
}

// The texts are fixed in the labels when they are built, so the content is made anew. What is
// known about the firmware lives in `_state` and outlasts that; showVersions() fills it in again.
void FirmwareTab::retranslate() {
  build();
  showVersions();
}

// Leaves the version lines and the offer button without text. Whoever calls it has to call
// showVersions() afterwards, as the constructor and retranslate() do.
void FirmwareTab::build() {
  auto* column = startContent();
  QWidget* host = this;
  {
    auto* c = cardIn(column, host);
    auto* head = row(c);
    head->addWidget(label(keyText("checkingForUpdate"), 18, 700, host), 1);
    // As large as the update button; a long translation takes a smaller size.
    _check = new StyledButton(
        keyText("checkingForUpdate"),
        [](const StyledButton& self) {
          auto p = chipPaint(&self, false);
          // Fits the caption to the button's width less 12, worked out on each paint, so another
          // look's font is fitted too.
          p.text = ui::fittedStyle(p.text, self.caption(), self.width() - 12);
          return p;
        },
        host);
    _check->setFixedSize(ui::Look::of(host).settings.updateButton);
    _check->setObjectName(QStringLiteral("checkAgain"));
    connect(_check, &StyledButton::clicked, this, [this] { check(); });
    head->addWidget(_check);
    _current = label({}, 14, 600, host);
    _current->setObjectName(QStringLiteral("currentVersion"));
    c->addWidget(_current);
    auto* latest = row(c);
    _latest = label({}, 14, 600, host);
    _latest->setObjectName(QStringLiteral("latestVersion"));
    // On one line the label is as wide as its text, which puts the badge directly after the
    // version.
    _latest->setWordWrap(false);
    latest->addWidget(_latest);
    _newBadge = label(QStringLiteral("NEW"), 11, 700, host);
    ui::setLookStyleSheet(_newBadge, [](const ui::Look& look) {
      return QStringLiteral("background:%1;color:%2;border-radius:4px;padding:1px 6px;")
          .arg(look.badge.name(), look.badgeText.name());
    });
    latest->addWidget(_newBadge);
    latest->addStretch();
  }
  {
    auto* c = cardIn(column, host, true);
    auto* head = row(c);
    head->addWidget(label(keyText("newUpdate"), 18, 700, host), 1);
    _update = new OfferButton(host);
    _update->setObjectName(QStringLiteral("updateNow"));
    connect(_update, &ui::controls::TextButton::clicked, this, [this] { update(); });
    head->addWidget(_update);
    steps(c, host,
          {"updateGuide1", "updateGuide2", "updateGuide3", "updateGuide4", "updateGuide5"});
    _failure = failureLabel(host);
    _failure->setObjectName(QStringLiteral("firmwareFailure"));
    c->addWidget(_failure);
  }
  if (_env.options.settings.firmwareCaution) {
    auto* title = label(QStringLiteral("\u26A0 CAUTION"), 16, 700, host);
    title->setTextStyle([](const ui::Look& look) { return look.style(16, 700, look.errorText); });
    column->addWidget(title);
    column->addWidget(
        label(QStringLiteral("\u00B7 Do not change the firmware file name."), 14, 500, host));
    column->addWidget(label(
        QStringLiteral("\u00B7 Do not delete the files in the external driver."), 14, 500, host));
  }
  column->addStretch();
  finishContent();
}

// These read the widgets without a null test, which holds because the constructor builds the
// content at once.
QString FirmwareTab::currentLine() const { return _current->text(); }
QString FirmwareTab::latestLine() const { return _latest->text(); }
QString FirmwareTab::failureText() const { return _failure->text(); }
ui::controls::TextButton* FirmwareTab::updateButton() const { return _update; }
QString FirmwareTab::updateText() const { return _update->text(); }

// Starts a lookup under a new ticket and shows the state at once. The reply brings the ticket
// back, and lookupEnded() tells from it whether the result counts; if not, the tab stays as it is.
void FirmwareTab::startLookup() {
  const uint64_t ticket = _state.startLookup();
  showVersions();
  model::thenIn(firmware::latestRelease(*_env.model, _state.modelCode(),
                                        *rules::FirmwareTabVersions::store()),
                this, [this, ticket](const client::Future<firmware::LatestRelease>& done) {
                  // A lookup that raised could not tell either.
                  firmware::LatestRelease found{std::nullopt, true};
                  if (!done.hasError()) found = done.get();
                  if (_state.lookupEnded(ticket, found.version, found.failed)) showVersions();
                });
}

void FirmwareTab::check() {
  if (_env.options.settings.firmwareOwnLookups) {
    // Pressing the button again while a lookup runs starts another one; the tickets keep their
    // replies apart.
    startLookup();
    return;
  }
  // The checker ignores a check while one runs.
  if (_state.known().checking) return;
  model::detach(firmware::FirmwareVersionChecker::check(_env.model), "firmware check");
}

// Puts `_state` into the widgets: both version lines, the badge, the two buttons and the context's
// flag for new firmware. Call it after each change of `_state`, since the widgets do not follow
// the state by themselves.
void FirmwareTab::showVersions() {
  const auto& opts = _env.options.settings;
  rules::VersionTexts texts;
  QString currentLabel = QStringLiteral("Current Firmware Version : ");
  QString latestLabel = QStringLiteral("The Latest Firmware : ");
  // Without this option the fixed English labels and the default texts of VersionTexts are used.
  if (opts.firmwareTextKeys) {
    texts.loading = keyText("loading").toStdString();
    currentLabel = QStringLiteral(" \u00B7 ") + keyText("currentFirmwareVersion") + QLatin1Char(' ');
    latestLabel = QStringLiteral(" \u00B7 ") + keyText("theLatestFirmware");
  }
  const auto& known = _state.known();
  const auto lines = rules::versionLines(known, opts.firmwareMissing, texts);
  _current->setText(currentLabel + qs(lines.current));
  _latest->setText(latestLabel + qs(lines.latest));
  // `newer` is captured by value because the style function is kept and can be called again for
  // another look, long after this method has returned.
  _latest->setTextStyle([newer = lines.newer](const ui::Look& look) {
    return look.style(14, 600, newer ? QColor(0xFF, 0, 0) : look.text);
  });
  _newBadge->setVisible(lines.newer);
  // The flag changes only when both versions are known. A lookup that runs or has failed leaves
  // the last answer in place.
  if (known.current && known.latest) _env.context->hasNewFirmware.set(lines.newer);
  // A check asked while one runs is ignored by the shared checker, and starts over with the
  // tab's own lookups.
  _check->setEnabled(opts.firmwareOwnLookups || !lines.checking);
  switch (_state.offer()) {
    case rules::UpdateOffer::start:
      _update->setCaption(keyText(opts.updateCaption.c_str()));
      break;
    case rules::UpdateOffer::waiting:
      _update->setCaption(qs(texts.loading));
      break;
    case rules::UpdateOffer::failed:
      // Whether there is an update is not known: nothing is offered until a check succeeds.
      _update->setCaption(qs(texts.failed));
      break;
    case rules::UpdateOffer::none:
      _update->setCaption(keyText("noUpdateAvailable"));
      break;
  }
  // The button can be pressed for a known update alone; in the other states it takes the disabled
  // colours and just tells what is going on. update() tests the same condition again.
  _update->setEnabled(_state.offer() == rules::UpdateOffer::start);
}

void FirmwareTab::update() {
  // Only a known newer release sends the keyboard to its bootloader.
  if (_state.offer() != rules::UpdateOffer::start) return;
  // Takes back the message of an earlier attempt before the new one starts.
  showFailure(_failure, {});
  // The welcome page opens the update page on the unplug that follows; the flag goes back
  // when the keyboard refuses, so that a later ordinary unplug opens nothing.
  _env.context->bootloaderPending = true;
  // The flag above is set before the request goes out, because the keyboard may unplug before the
  // reply arrives and the unplug has to find it set.
  auto* context = _env.context;
  model::thenIn(_env.model->intoBootloader(), this,
                [this, context](const client::Future<bool>& done) {
                  // A raised error and a plain false both count as a refusal. On success the flag
                  // stays set for the unplug that follows.
                  const bool sent = !done.hasError() && done.get();
                  if (sent) return;
                  context->bootloaderPending = false;
                  showFailure(_failure, "The keyboard did not enter its bootloader");
                });
}

// --- guide

GuideTab::GuideTab(const PageEnv& env, int width, QWidget* parent)
    : SettingsTabBase(env, width, parent) {
  setObjectName(QStringLiteral("guideTab"));
  build();
}

void GuideTab::build() {
  auto* column = startContent();
  QWidget* host = this;
  const bool badge = _env.options.settings.contactBadge;
  const QString address = QString::fromLatin1(rules::supportAddress()).trimmed();
  const QString sentence = QStringLiteral(
      "If you have any suggestions or questions about the keyboard and Quillon, please contact us.");
  // Both branches leave `r` as the row for the link icons and set `_contact`; the loop below fills
  // that row without needing to know the branch, apart from the spacing.
  QVBoxLayout* c = nullptr;
  QHBoxLayout* r = nullptr;
  if (badge) {
    // A centred column: the badge, the address, the sentence and the links spread over 400.
    column->setSpacing(0);
    column->addSpacing(100);
    _contact = label(QStringLiteral("CONTACT US"), 12, 700, host);
    _contact->setTextStyle([](const ui::Look& look) { return look.style(12, 700, look.onAccent); });
    ui::setLookStyleSheet(_contact, [](const ui::Look& look) {
      return QStringLiteral("background:%1;border-radius:%2px;").arg(look.accent.name()).arg(look.buttonRadius);
    });
    _contact->setWordWrap(false);
    _contact->setAlignment(Qt::AlignCenter);
    _contact->setFixedSize(78, 25);
    column->addWidget(_contact, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto* at = label(address, 14, 500, host);
    at->setAlignment(Qt::AlignCenter);
    column->addWidget(at);
    column->addSpacing(4);
    auto* said = label(sentence, 14, 500, host);
    said->setAlignment(Qt::AlignCenter);
    column->addWidget(said);
    column->addSpacing(16);
    auto* links = new QWidget(host);
    links->setFixedWidth(400);
    r = new QHBoxLayout(links);
    // Margins and spacing are zero so that the stretches alone make the gaps: nine icons of 32
    // take 288 of the 400, and the other 112 are split over ten stretches of about 11.
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(0);
    column->addWidget(links, 0, Qt::AlignHCenter);
  } else {
    column->addSpacing(30);
    c = cardIn(column, host, true);
    _contact = label(QStringLiteral("   Contact Us"), 18, 700, host);
    c->addWidget(_contact);
    c->addSpacing(4);
    c->addWidget(label(address, 15, 700, host));
    c->addWidget(label(sentence, 14, 500, host));
    c->addSpacing(8);
    r = row(c);
    r->setSpacing(16);
  }
  // Chat community, X, photos, short videos, the social page, the web site, videos, the
  // newsletter and mail: icons of our own drawing.
  const char* icons[] = {"chat", "x", "camera", "note", "facebook", "web", "video", "newsletter",
                         "mail"};
  // Icon name, link and `_links` entry belong together by position. The icon list has nine names,
  // so the table of links must not be longer, and a change of its order has to be made in both.
  for (size_t i = 0; i < rules::guideLinks().size(); ++i) {
    // Spread evenly over the row in the centred column.
    if (badge) r->addStretch();
    _links[i] = new LinkIcon(QStringLiteral("links/") + QString::fromLatin1(icons[i]), host);
    _links[i]->setObjectName(QStringLiteral("link%1").arg(i));
    // Captures the index alone and looks the address up in the table at the time of the click.
    connect(_links[i], &StyledButton::clicked, this, [i] {
      rules::openLink(urlOpener(), QUrl(QString::fromLatin1(rules::guideLinks()[i].url)));
    });
    r->addWidget(_links[i]);
  }
  // In the centred column this is the last of the equal gaps; in the card it is the only stretch
  // and keeps the icons at the left.
  r->addStretch();
  column->addStretch();
  finishContent();
}

QString GuideTab::contactText() const { return _contact->text(); }

// --- change logs

ChangeTypeIcon::ChangeTypeIcon(rules::ChangeIcon kind, QWidget* parent)
    : QWidget(parent), _kind(kind) {
  setFixedSize(20, 20);
  ui::repaintOnThemeChange(this);
}

void ChangeTypeIcon::paintEvent(QPaintEvent*) {
  const auto& look = ui::Look::of(this);
  QPainter p(this);
  switch (_kind) {
    case rules::ChangeIcon::fix:
      ui::paintIcon(p, rect(), QStringLiteral("changes/fix"), look.settings.fixIcon);
      break;
    case rules::ChangeIcon::feature:
      ui::paintIcon(p, rect(), QStringLiteral("changes/feature"), look.settings.featureIcon);
      break;
    case rules::ChangeIcon::improvement:
      ui::paintIcon(p, rect(), QStringLiteral("changes/improvement"), look.settings.improvementIcon);
      break;
    case rules::ChangeIcon::info:
      ui::paintIcon(p, rect(), QStringLiteral("changes/note"), look.subText);
      break;
  }
}

ChangeLogTab::ChangeLogTab(const PageEnv& env, int width, std::vector<rules::LogColumn> columns,
                           QWidget* parent)
    : SettingsTabBase(env, width, parent), _columns(std::move(columns)) {
  setObjectName(QStringLiteral("changeLogTab"));
  build();
}

void ChangeLogTab::build() {
  // The recorded labels belong to the content that startContent() is about to delete.
  _labels.clear();
  const auto& columns = _columns;
  QWidget* parent = parentWidget();
  const auto info = firmware::loadFirmwareInfo();
  auto* column = startContent();
  QWidget* host = this;
  // The look's release cards: a column of its own width, centred, with space above and below,
  // and the cards' parts between dividers.
  const auto cards = ui::Look::of(parent ? parent : host).settings.logCards;
  if (cards) column->addSpacing(cards->space);
  auto* r = row(column);
  r->setSpacing(16);
  // The columns have a fixed width in such a look; this stretch and the one after the loop keep
  // them in the middle.
  if (cards) r->addStretch();
  for (const auto& col : columns) {
    // Comparing addresses finds the first column, as the loop runs over the vector by reference. A
    // line goes before each later column, so three columns get two lines.
    if (&col != &columns.front()) r->addWidget(new ColumnLine(host));
    auto* inner = new QVBoxLayout;
    inner->setSpacing(10);
    if (cards) {
      auto* box = new QWidget(host);
      box->setFixedWidth(cards->columnWidth);
      // The layout gets its widget before any label is added, so that the labels become children
      // of the box.
      box->setLayout(inner);
      inner->setContentsMargins(0, 0, 0, 0);
      r->addWidget(box, 0, Qt::AlignTop);
    } else {
      r->addLayout(inner, 1);
    }
    // Adds a label straight to the column, where `put` below adds it to a release card. Both
    // record it, which keeps `_labels` in the order of reading.
    const auto add = [&](PlainLabel* l) {
      inner->addWidget(l);
      _labels.push_back(l);
    };
    if (!col.badge.empty()) {
      auto* badge = label(qs(col.badge), 12, 700, host);
      badge->setTextStyle(ui::Look::of(host).style(12, 700, Qt::white));
      badge->setStyleSheet(QStringLiteral("background:#0080FF;padding:4px 12px;"));
      badge->setFixedWidth(120);
      badge->setAlignment(Qt::AlignCenter);
      add(badge);
    }
    const std::vector<firmware::Changes>* changes = nullptr;
    std::string modelName;
    if (info && col.driver) changes = &info->driverDesc.changes;
    if (info && !col.driver) {
      // The firmware changes are found by the pair of product id and model code. A keyboard that
      // is not in the table leaves `changes` null.
      const auto at = info->firmwareDesc.find({_env.model->pid(), _env.model->modelCode()});
      if (at != info->firmwareDesc.end()) {
        changes = &at->second.changes;
        modelName = at->second.modelName;
      }
    }
    // Covers three cases alike: the information could not be loaded, the keyboard is not listed,
    // or its list is empty. The column gets one line and the loop goes on with the next.
    if (!changes || changes->empty()) {
      auto* none = label(QStringLiteral("No update available."), 14, 500, host);
      if (cards) none->setAlignment(Qt::AlignCenter);
      add(none);
      inner->addStretch();
      continue;
    }
    const auto blocks = rules::releaseBlocks(
        *changes, {col.titleIsModelName ? modelName : col.title, col.separator});
    bool first = true;
    for (const auto& b : blocks) {
      auto* card = cardIn(inner, host);
      const auto put = [&](PlainLabel* l) {
        card->addWidget(l);
        _labels.push_back(l);
      };
      // A divider with its gaps (the look's cards), else the card's spacing alone.
      const auto divide = [&] {
        if (!cards) return;
        // The layout already puts its own spacing of 12 between two widgets, so just the rest is
        // added: for a gap of 20 that is 8, and 8 + 12 make 20.
        card->addSpacing(cards->gap - card->spacing());
        card->addWidget(new CardDivider(host));
        card->addSpacing(cards->gap - card->spacing());
      };
      // `first` is true for the first block alone, so the heading stands in the top card of a
      // column.
      if (first && col.mostRecentHeading) {
        put(label(QStringLiteral("Most Recent Update"), cards ? cards->headingSize : 18, cards ? 500 : 700, host));
        if (cards) card->addSpacing(cards->gap - card->spacing());
      }
      first = false;
      auto* title = label(qs(b.title), cards ? cards->titleSize : 18, 500, host);
      put(title);
      divide();
      put(label(qs(b.date), 14, 500, host, true));
      divide();
      for (const auto& g : b.groups) {
        auto* heading = new QHBoxLayout;
        heading->setSpacing(8);
        heading->addWidget(new ChangeTypeIcon(g.icon, host), 0, Qt::AlignVCenter);
        auto* type = label(qs(g.type), cards ? cards->typeSize : 16, 700, host);
        heading->addWidget(type, 1);
        card->addLayout(heading);
        // This label goes into the heading's row and not through `put`, so it has to be recorded
        // by hand.
        _labels.push_back(type);
        for (const auto& m : g.messages) {
          auto* l = label(QStringLiteral("\u2022  ") + qs(m), 14, 500, host);
          // The margin moves the whole label, so wrapped lines of a message are indented as well
          // as its first.
          l->setContentsMargins(31, 0, 0, 0);
          put(l);
        }
      }
    }
    // Takes up the free height, so that a short column keeps its cards at the top beside a longer
    // one.
    inner->addStretch();
  }
  if (cards) {
    r->addStretch();
    column->addSpacing(cards->space);
  }
  column->addStretch();
  finishContent();
}

// The texts come column by column and from top to bottom within a column, in the order in which
// build() recorded them.
QStringList ChangeLogTab::lines() const {
  QStringList out;
  for (auto* l : _labels) out << l->text();
  return out;
}

}  // namespace quillon::screens::settings
