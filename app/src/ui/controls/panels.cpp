/*
 * Draws the shared controls and turns mouse input into signals. A header row is built once by
 * buildHeader, after which its layout or a small event filter keeps it in place. Colours and most
 * measures are read from the look while painting, so a repaint is enough to follow a theme change.
 * The bar slider asks BarSliderRules what a press, move or release means and waits for its owner
 * to pass the value back. The preview player steps a QMovie that is never started, using its own
 * timer, which runs only while the player is shown.
 */
#include "ui/controls/panels.h"

#include <QFontMetricsF>
#include <QImageReader>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

#include "bridge/diagnostics.h"
#include "ui/anim/clock.h"
#include "ui/theme/frame_theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/painting.h"
#include "ui/widgets/plain_label.h"

namespace quillon::ui {

namespace {
QColor c(Argb a) { return QColor::fromRgba(a.value); }
}  // namespace

// --- panel frame

namespace {
// Keeps a header row centred in its parent.
class CentreInParent : public QObject {
 public:
  // Watches both widgets: the parent's Resize moves the centre, and the row's own LayoutRequest or
  // Resize changes the size to be centred. As a child of the row it goes with it. The row needs
  // its parent by now, since the filter is installed just once.
  explicit CentreInParent(QWidget* row) : QObject(row), _row(row) {
    if (row->parentWidget()) row->parentWidget()->installEventFilter(this);
    row->installEventFilter(this);
    place();
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) place();
    // False lets the event go on to its widget; the filter only listens.
    return false;
  }

 private:
  void place() {
    QWidget* parent = _row->parentWidget();
    if (!parent) return;
    const QSize size = _row->sizeHint();
    // Integer halves: a 101 x 20 row in a 340 x 40 parent lands at 119, 10. A changed size sends
    // the row a Resize and so comes back here, but the second call sets the same geometry and the
    // loop ends.
    _row->setGeometry((parent->width() - size.width()) / 2, (parent->height() - size.height()) / 2,
                      size.width(), size.height());
  }
  QWidget* _row;
};
}  // namespace

WidgetContainer::WidgetContainer(QSize size, Style style, QWidget* parent)
    : QWidget(parent), _style(style) {
  setFixedSize(size);
  repaintOnThemeChange(this);
}

QColor WidgetContainer::fillColor() const {
  if (_style.fill) return c(*_style.fill);
  return Look::of(this).panel;
}

// A given radius of 0 counts as given and makes square corners; only an unset one falls back to
// the look.
double WidgetContainer::radius() const { return _style.radius.value_or(Look::of(this).panelFrame.radius); }

void WidgetContainer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintFill(p);
}

// Leaves antialiasing, the empty pen and the fill brush set on p, so a caller that draws on
// afterwards must set its own.
void WidgetContainer::paintFill(QPainter& p) const {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fillColor());
  const double r = radius();
  if (r > 0) {
    p.drawRoundedRect(QRectF(rect()), r, r);
  } else {
    p.drawRect(rect());
  }
}

namespace {
// A header row on its title's line: each view beside the title stands with its middle on the
// middle of the title's letters (a Japanese title's letters stand lower in their line than a
// Latin one's), the row as tall as the views need so.
class HeaderLayout : public QHBoxLayout {
 public:
  explicit HeaderLayout(QWidget* row) : QHBoxLayout(row) {}
  void setTitle(PlainLabel* title) { _title = title; }

  QSize sizeHint() const override { return withHeight(QHBoxLayout::sizeHint()); }
  QSize minimumSize() const override { return withHeight(QHBoxLayout::minimumSize()); }
  void setGeometry(const QRect& r) override {
    // The base layout decides every x and size first; below only the y positions are replaced.
    // Without a title its result stands.
    QHBoxLayout::setGeometry(r);
    if (_title == nullptr) return;
    // Uses the height the title has just been given, whereas withHeight works from its size hint,
    // before there is any geometry.
    const Placed placed = place(_title->height());
    _title->move(_title->x(), r.top() + placed.titleTop);
    for (int i = 0; i < count(); ++i) {
      QWidget* w = itemAt(i)->widget();
      // Spacers have no widget, and the title has been moved already.
      if (w == nullptr || w == _title) continue;
      w->move(w->x(), r.top() + static_cast<int>(std::lround(placed.line - w->height() / 2.0)));
    }
  }

 private:
  struct Placed {
    int titleTop = 0;  // the title's top in the row
    double line = 0;   // the line the views stand on
    int height = 0;    // the row's height
  };
  // The title and the views on its line, the highest of them at the row's top.
  Placed place(int titleHeight) const {
    // The margins are taken off so that the middle is that of the letters. A title 30 high with a
    // top margin of 6 has it at 6 + 24 / 2 = 18, so above is 18 and below 12. A view 40 high
    // raises both to 20: the title moves down by 2, the line is at 20 and the row is 40 high.
    const QMargins m = _title->contentsMargins();
    const double titleMiddle = m.top() + (titleHeight - m.top() - m.bottom()) / 2.0;
    double above = titleMiddle;  // from the row's top to the line
    double below = titleHeight - titleMiddle;
    for (int i = 0; i < count(); ++i) {
      QLayoutItem* item = itemAt(i);
      // Spacers and hidden views are empty items, so they don't make the row taller.
      if (item->widget() == _title || item->isEmpty()) continue;
      const double h = item->sizeHint().height();
      above = std::max(above, h / 2);
      below = std::max(below, h / 2);
    }
    Placed p;
    // Not negative, because above starts at titleMiddle and only grows.
    p.titleTop = static_cast<int>(std::lround(above - titleMiddle));
    p.line = above;
    // Rounded up so that a half pixel is not cut off: 18 + 12.5 gives 31.
    p.height = static_cast<int>(std::ceil(above + below));
    return p;
  }
  // Replaces the height alone and adds no layout margins to it, which fits because buildHeader
  // sets them to 0.
  QSize withHeight(QSize size) const {
    if (_title == nullptr) return size;
    size.setHeight(place(_title->sizeHint().height()).height);
    return size;
  }
  // Null until setTitle; until then the layout acts as a plain QHBoxLayout.
  PlainLabel* _title = nullptr;
};
}  // namespace

// Adding a view to the layout makes it a child of the row, so callers may pass views without a
// parent and must not delete them afterwards. If the parent is already visible, the new row stays
// hidden until it is shown.
QWidget* WidgetContainer::buildHeader(Header h, QWidget* parent) {
  const Look::PanelFrame& frame = Look::of(parent).panelFrame;
  // Each view at the row's top, then moved onto the title's line (HeaderLayout).
  const Qt::Alignment align = Qt::AlignTop;
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("panelHeader"));
  auto* layout = new HeaderLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  // No automatic spacing: the gaps are the explicit 12s, put after leading views and before
  // trailing ones, so none is left at the row's outer ends. An icon of 24, a title of 100 and a
  // switch of 40 make 24 + 12 + 100 + 12 + 40 = 188.
  layout->setSpacing(0);
  for (QWidget* w : h.leading) {
    layout->addWidget(w, 0, align);
    layout->addSpacing(12);
  }
  if (h.tooltip && h.tooltipFirst) {
    layout->addWidget(new controls::TooltipIcon(*h.tooltip, row), 0, align);
    layout->addSpacing(12);
  }
  auto* label = new PlainLabel(h.title, row);
  label->setObjectName(QStringLiteral("panelTitle"));
  layout->addWidget(label, 0, align);
  label->setContentsMargins(frame.titleMargins);
  label->setTextStyle([](const Look& look) { return look.panelTitle; });
  label->setLevelLine(true);
  // Must come before the row is sized below, since the layout's height depends on the title.
  layout->setTitle(label);
  if (h.tooltip && !h.tooltipFirst) {
    layout->addSpacing(12);
    layout->addWidget(new controls::TooltipIcon(*h.tooltip, row), 0, align);
  }
  for (QWidget* w : h.trailing) {
    layout->addSpacing(12);
    layout->addWidget(w, 0, align);
  }
  if (h.position) {
    row->move(h.position->toPoint());
    // A placed row takes its size from the hint once, here, so all its views have to be in by now.
    // The centred row is measured again on later layout requests.
    row->adjustSize();
  } else {
    new CentreInParent(row);
  }
  return row;
}

QWidget* WidgetContainer::buildHeader(const QString& title, QWidget* parent,
                                      const std::vector<QWidget*>& header,
                                      std::optional<QPointF> position,
                                      const std::vector<QWidget*>& trailing) {
  return buildHeader(Header{title, header, std::nullopt, trailing, position}, parent);
}

}  // namespace quillon::ui

namespace quillon::ui::controls {

// --- colour tile

namespace {
// The swatch: the colour with a square 1-pixel outline in the look's swatch outline.
class Swatch : public QWidget {
 public:
  Swatch(QColor color, QWidget* parent) : QWidget(parent), _color(color) {
    setObjectName(QStringLiteral("swatch"));
    setFixedSize(100, 27);
    // Presses on the swatch go through to the tile beneath, which reports the tap.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    repaintOnThemeChange(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), _color);
    p.setPen(QPen(Look::of(this).optionTile.swatchOutline, 1));
    // A pen straddles its path, so half a pixel inwards keeps the whole outline within the widget:
    // 100 wide, the path runs from 0.5 to 99.5.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }

 private:
  QColor _color;
};
}  // namespace

TileColorOption::TileColorOption(QString caption, QColor color, int tileId,
                                 model::StateData<int>* selectedTile, QWidget* parent)
    : OptionTile(std::move(caption), parent), _tileId(tileId), _selected(color) {
  setTrailing(new Swatch(color, this), 17);
  connect(this, &OptionTile::tapped, this, [this] { Q_EMIT colorTapped(_selected); });
  // Without a state to follow the tile still reports taps, but this class never highlights it.
  if (selectedTile) {
    // The subscription is the option's own: it ends with it.
    _subscription = selectedTile->listen(
        [this](const std::optional<int>& v) { setHighlighted(v && *v == _tileId); });
  }
}

// --- multisampling bar

std::optional<double> BarSliderRules::press(double x) {
  // Written as !(x > 0) so that NaN is refused along with 0 and negatives. A refused press starts
  // no drag, so the moves after it report nothing either. An accepted one at 65 on a bar 260 wide
  // with a maximum of 8 gives 2.
  if (!(_maximum > 0) || !(_width > 0)) return std::nullopt;
  _dragging = true;
  return barValueAt(x, _width, _maximum);
}

std::optional<double> BarSliderRules::move(double x) const {
  // The range is checked again because setGeometry may change it in mid-drag. The drag itself goes
  // on, so its release is still reported.
  if (!_dragging || !(_maximum > 0) || !(_width > 0)) return std::nullopt;
  return barValueAt(x, _width, _maximum);
}

// Returns the old state while clearing it, so one drag ends once, and a release after a refused
// press gives false.
bool BarSliderRules::release() { return std::exchange(_dragging, false); }

std::optional<double> BarSliderRules::filled(double value) const {
  return rangeFraction(value, 0, _maximum);
}

MultisamplingSlider::MultisamplingSlider(double value, double maximum, double width, Style style,
                                         QWidget* parent)
    : PointerControl(parent), _value(value), _maximum(maximum), _style(style), _rules(width, maximum) {
  // A negative width becomes 0 and a fraction is rounded up, 259.2 to 260. The rules start with
  // the width as given; resizeEvent then hands them the widget's real one, so that the right edge
  // matches the maximum.
  setFixedSize(static_cast<int>(std::ceil(std::max(0.0, width))), Look::of(parent).barSlider.height);
  setCursor(Qt::PointingHandCursor);
  repaintOnThemeChange(this);
}

// Emits nothing, so the owner can call it from its changed() handler without starting a loop. The
// value is stored as given, without clamping.
void MultisamplingSlider::setValue(double value) {
  _value = value;
  update();
}

void MultisamplingSlider::setMaximum(double maximum) {
  _maximum = maximum;
  // The rules keep their own copy of the maximum; it has to change together with _maximum, or
  // input and painting would use different ranges.
  _rules.setGeometry(bar().width(), maximum);
  update();
}

QRectF MultisamplingSlider::bar() const { return QRectF(rect()); }

void MultisamplingSlider::resizeEvent(QResizeEvent*) { _rules.setGeometry(bar().width(), _maximum); }

void MultisamplingSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = bar();
  const std::optional<double> share = _rules.filled(_value);
  const Look::BarSlider& look = Look::of(this).barSlider;
  if (!look.round) {
    p.fillRect(r, look.track);
    // 4 of 8 on a bar 260 wide fills 130. With no range there is no share, and the bare track is
    // left.
    if (share && *share > 0) p.fillRect(QRectF(r.left(), r.top(), r.width() * *share, r.height()), look.fill);
    // Drawn last, so that the fill does not cover the outline.
    if (look.border) {
      p.setPen(QPen(*look.border, 1));
      p.setBrush(Qt::NoBrush);
      p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    return;
  }
  const double radius = rectTrackRadius(r.height(), std::nullopt);
  QPainterPath shape;
  shape.addRoundedRect(r, radius, radius);
  p.fillPath(shape, look.track);
  if (share && *share > 0) {
    p.save();
    // Clips the full shape instead of drawing a shorter one: the left end keeps the track's curve,
    // and the fill's right edge is straight until it reaches the round end. The save and restore
    // keep the clip to this fill.
    p.setClipRect(QRectF(r.left(), r.top(), r.width() * *share, r.height()));
    p.fillPath(shape, look.fill);
    p.restore();
  }
}

void MultisamplingSlider::pressed(QMouseEvent& e) {
  if (const auto v = _rules.press(e.position().x() - bar().left())) {
    Q_EMIT changed(*v);
    update();
  }
}

void MultisamplingSlider::mouseMoveEvent(QMouseEvent* e) {
  // Does not repaint by itself: the bar moves when the owner answers with setValue.
  if (const auto v = _rules.move(e->position().x() - bar().left())) Q_EMIT changed(*v);
}

void MultisamplingSlider::released(QMouseEvent&) {
  // Nothing to end when the press was refused for lack of a range.
  if (!_rules.release()) return;
  update();
  // The owner's value by now, not the last one computed.
  Q_EMIT changeEnded(_value);
}

// --- animated preview

QString gifAssetPath(const QString& assetPath) {
  QString path = assetPath;
  path.replace(QStringLiteral(".mp4"), QStringLiteral(".gif"));
  if (path.startsWith(QStringLiteral("assets/"))) {
    // Drops the 7 characters of "assets/": "assets/gifs/mod_tap.mp4" becomes
    // ":/quillon/ui/gifs/mod_tap.gif". Other paths keep their folder.
    path = QStringLiteral(":/quillon/ui/") + path.mid(7);
  }
  return path;
}

namespace {

// The player's soft shadow: black at 10 %, 2 below the player, blurred by 4. It is a widget of
// its own under the player in the player's parent, painted from an image made once per size: a
// graphics effect on the player is not drawn where the player lies in a graphics proxy (the TKL
// canvas), whose render of the exposed region would leave the animation's box empty.
constexpr int kShadowPad = 6;

class PlayerShadow : public QWidget {
 public:
  explicit PlayerShadow(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void follow(const QRect& player) {
    // The offset of 2 is in the widget's position, so the image itself is symmetric. A 256 x 256
    // player at 20, 20 gets a 268 x 268 shadow at 14, 16.
    setGeometry(player.adjusted(-kShadowPad, -kShadowPad + 2, kShadowPad, kShadowPad + 2));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Moving the player reuses the image; only a new size blurs again.
    if (_image.size() != size()) {
      QImage box(size(), QImage::Format_ARGB32_Premultiplied);
      box.fill(Qt::transparent);
      {
        // The inner scope ends this painter before the image is read by the blur.
        QPainter p(&box);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 26));
        p.drawRoundedRect(QRectF(rect()).adjusted(kShadowPad, kShadowPad, -kShadowPad, -kShadowPad), 8, 8);
      }
      _image = gaussianBlur(box, 2);
    }
    QPainter p(this);
    p.drawImage(0, 0, _image);
  }

 private:
  QImage _image;
};

}  // namespace

// When loading fails the constructor returns early, with _shadow and _timer still null. The event
// handlers and frame getters test for that, and nextFrame cannot run because only the timer calls
// it.
GifPlayer::GifPlayer(QString assetPath, QSize size, QWidget* parent)
    : QWidget(parent), _path(gifAssetPath(assetPath)) {
  setFixedSize(size);
  _movie = new QMovie(_path, QByteArray(), this);
  // With the frames cached, the jump from the last one back to frame 0 needs no second decoding.
  _movie->setCacheMode(QMovie::CacheAll);
  // Decoding the first frame proves the file readable and gives paintEvent a picture before the
  // timer has run.
  _loaded = _movie->isValid() && _movie->jumpToFrame(0);
  if (!_loaded) {
    const QString reason = _movie->lastErrorString().isEmpty() ? QStringLiteral("cannot read ") + _path
                                                               : _movie->lastErrorString() + QStringLiteral(": ") + _path;
    client::Line() << "Error loading GIF: " << reason.toStdString();
    client::Line() << "Stack trace: GifPlayer(" << assetPath.toStdString() << ")";
    return;
  }
  if (parent) {
    _shadow = new PlayerShadow(parent);
    // The cast holds because only a PlayerShadow is ever stored here; the header can't name that
    // type, as it is local to this file.
    static_cast<PlayerShadow*>(_shadow.data())->follow(geometry());
    _shadow->stackUnder(this);
    _shadow->setVisible(isVisibleTo(parent));
  }
  {
    // A second reader goes through the file once just for the delays, stopping at the first failed
    // read. The index in _delays is the frame number.
    QImageReader reader(_path);
    QImage frame;
    while (reader.read(&frame)) _delays.push_back(reader.nextImageDelay());
  }
  // Frames advance on the toolkit's clock, so the preview is still in tests and pictures.
  _timer = new UiTimer(this);
  // Single shot because each frame has its own delay: nextFrame starts it again with the next one.
  // The first start is in showEvent.
  _timer->setSingleShot(true);
  _timer->setBackground(true);
  connect(_timer, &UiTimer::timeout, this, &GifPlayer::nextFrame);
}

// The shadow is the parent's child, so it would outlive the player if not deleted here. If the
// parent has deleted it first, the QPointer is null and nothing happens.
GifPlayer::~GifPlayer() { delete _shadow.data(); }

void GifPlayer::moveEvent(QMoveEvent*) {
  if (_shadow) static_cast<PlayerShadow*>(_shadow.data())->follow(geometry());
}

int GifPlayer::frameDelay() const {
  const int at = _movie->currentFrameNumber();
  const int delay = at >= 0 && static_cast<size_t>(at) < _delays.size() ? _delays[static_cast<size_t>(at)] : 0;
  // At least 20 ms, also for a frame without a known delay: 0 and 10 become 20, 100 stays. A delay
  // of 0 would otherwise restart the timer at once, over and over.
  return std::max(20, delay);
}

int GifPlayer::frameCount() const { return _loaded ? _movie->frameCount() : 0; }
int GifPlayer::currentFrame() const { return _loaded ? _movie->currentFrameNumber() : -1; }

void GifPlayer::showEvent(QShowEvent*) {
  if (_shadow) {
    _shadow->show();
    // Stacked again, since the order of the siblings may have changed while the player was hidden.
    _shadow->stackUnder(this);
  }
  if (_timer && !_timer->isActive()) _timer->start(frameDelay());
}

void GifPlayer::hideEvent(QHideEvent*) {
  // When an ancestor is hidden the player still counts as visible to its parent, and the shadow
  // disappears with that parent anyway. It needs hiding only when the player itself is hidden.
  if (_shadow && !isVisibleTo(parentWidget())) _shadow->hide();
  if (_timer) _timer->stop();
}

void GifPlayer::nextFrame() {
  const int count = _movie->frameCount();
  if (count > 1) {
    // Wraps by hand: of 3 frames, frame 2 is followed by 0. A single picture is neither stepped
    // nor repainted.
    if (_movie->currentFrameNumber() + 1 >= count) {
      _movie->jumpToFrame(0);
    } else {
      _movie->jumpToNextFrame();
    }
    update();
  }
  // A hidden player does not rearm the timer; showEvent takes it up again from the current frame.
  if (isVisible()) _timer->start(frameDelay());
}

void GifPlayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box(rect());
  if (!_loaded) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFFE0E0E0));
    p.drawRoundedRect(box, 8, 8);
    const TextStyle text{FontFace::visby, 12, 400, 1.2, Argb(0xFF808080)};
    const double textH = QFontMetricsF(text.font()).height();
    // Centres the icon of 48, a gap of 8 and the text as one block. With text 16 high in a box of
    // 256 the block is 72 high and starts at 128 - 36 = 92, the text at 92 + 56 = 148.
    const double top = box.center().y() - (48 + 8 + textH) / 2;
    paintIcon(p, QRectF(box.center().x() - 24, top, 48, 48), QStringLiteral("play_circle"), Qt::gray);
    paintText(p, QRectF(box.left(), top + 56, box.width(), textH), Qt::AlignHCenter | Qt::AlignTop,
              QStringLiteral("Video preview not available"), text);
    return;
  }
  QPainterPath clip;
  clip.addRoundedRect(box, 8, 8);
  p.setClipPath(clip);
  const QImage frame = _movie->currentImage();
  if (!frame.isNull()) {
    // Cover: scale by the larger factor and centre.
    const double k = std::max(box.width() / frame.width(), box.height() / frame.height());
    // A 320 x 180 frame in a 256 x 256 box has k = max(0.8, 1.42), so it is drawn about 455 x 256
    // from x = -99.6, and the clip cuts off both sides.
    const QSizeF scaled(frame.width() * k, frame.height() * k);
    p.drawImage(QRectF(QPointF(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2), scaled),
                frame);
  }
}

}  // namespace quillon::ui::controls
