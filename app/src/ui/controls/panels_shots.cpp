// Gallery entries of the panel frame, the colour tiles, the multisampling bar, the slider
// painters and the preview player, each in its states.
#include <QPainter>

#include "device/state_data.h"
#include "ui/anim/clock.h"
#include "ui/controls/panels.h"
#include "ui/controls/shapes.h"
#include "ui/shots/shot_registry.h"
#include "ui/theme/frame_theme.h"
#include "ui/widgets/plain_label.h"

namespace quillon::ui::controls {
namespace {

// The form of the shot's look.
ControlForm lookForm(shots::ShotContext& ctx) { return Look::of(ctx.frame()).controlForm; }

QUILLON_SHOT(panel, QSize(380, 200)) {
  const ControlForm m = lookForm(ctx);
  auto* panel = new WidgetContainer(QSize(340, 160), {}, ctx.frame());
  panel->move(20, 20);
  // Made without a parent: buildHeader's layout puts it into the row, which then owns it.
  auto* sw = new CustomSwitch(true, nullptr);
  // The braces follow the order of Header's fields: title, leading, tooltip, trailing, position.
  // The tooltip goes after the title because tooltipFirst stays false.
  WidgetContainer::buildHeader({QStringLiteral("Actuation point"), {}, QStringLiteral("How deep a key goes"), {sw},
                                QPointF(25, 17)},
                               panel);
  auto* body = new PlainLabel(QStringLiteral("Drag the slider to set how deep a key is pressed."), panel);
  body->setTextStyle(TextStyle{FontFace::visby, 12, 500, 1.3, m == ControlForm::flat ? Argb(0xFF000000)
                                                                                  : tklTheme(ctx.frame()).textColor});
  body->setWordWrap(true);
  body->setGeometry(25, 62, 290, 40);
  // A header without a position stays centred in its box.
  auto* box = new QWidget(panel);
  // As wide as the panel, so centring in the box also centres the title in the panel. The box has
  // its size before the row is built, so the first placing is already right.
  box->setGeometry(0, 110, 340, 40);
  WidgetContainer::buildHeader({QStringLiteral("REMAP KEY"), {}, {}, {}, std::nullopt}, box);
  ctx.showMade();
  // The search is recursive, so it also reaches the views inside the header rows.
  for (QWidget* w : panel->findChildren<QWidget*>()) w->show();
  ctx.settle();
}

QUILLON_SHOT(color_tiles, QSize(250, 170)) {
  // Ids start at 0, so 1 highlights the second tile. The tiles go on listening to this state after
  // they are made, so it lives on the heap and is tied to the frame instead of to this function.
  auto* selected = new model::StateData<int>(1);
  QObject::connect(ctx.frame(), &QObject::destroyed, [selected] { delete selected; });
  const struct {
    const char* caption;
    QColor color;
  } tiles[] = {{"Profile 1", QColor(0xFF, 0x4D, 0x6D)}, {"Profile 2", QColor(0x1A, 0xD5, 0x98)},
               {"Caps lock", QColor(0xFF, 0xFF, 0xFF)}};
  // Serves as the tile's id and as its row: the tiles stand at y 16, 66 and 116.
  int id = 0;
  for (const auto& t : tiles) {
    auto* tile = new TileColorOption(QString::fromLatin1(t.caption), t.color, id, selected, ctx.frame());
    tile->move(20, 16 + 50 * id);
    ++id;
  }
  ctx.showMade();
  ctx.capture(QStringLiteral("second"));
  // Moves the highlight from the second tile to the third through their subscriptions, with no
  // tile made anew.
  selected->set(2);
  ctx.settle();
  ctx.capture(QStringLiteral("third"));
}

QUILLON_SHOT(multisampling_slider, QSize(380, 150)) {
  const ControlForm m = lookForm(ctx);
  // Empty, half and full, then a maximum of 0, for which the bar paints no fill and takes no
  // press. At 260 wide, 4 of 8 fills 130.
  const struct {
    double value, maximum;
    const char* label;
  } bars[] = {{0, 8, "0 of 8"}, {4, 8, "4 of 8"}, {8, 8, "8 of 8"}, {3, 0, "no range"}};
  int row = 0;
  for (const auto& b : bars) {
    auto* label = new PlainLabel(QString::fromLatin1(b.label), ctx.frame());
    label->setTextStyle(TextStyle{FontFace::visby, 11, 500, 1.2,
                                  m == ControlForm::flat ? Argb(0xFF000000) : tklTheme(ctx.frame()).textColor});
    label->setGeometry(12, 12 + 34 * row, 80, 16);
    auto* bar = new MultisamplingSlider(b.value, b.maximum, 260, {}, ctx.frame());
    // Shares its y with the label; the rows are 34 apart, at 12, 46, 80 and 114.
    bar->move(100, 12 + 34 * row);
    ++row;
  }
  ctx.showMade();
}

// The painters on a canvas of their own.
class PainterCanvas : public QWidget {
 public:
  PainterCanvas(ControlForm model, QWidget* parent) : QWidget(parent), _model(model) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool sixty = _model == ControlForm::flat;
    // Fetched for both forms, though the flat one uses fixed colours in place of the theme's.
    const TKLTheme& t = tklTheme(this);
    const QColor ink = sixty ? QColor(Qt::black) : qcolor(t.textColor);
    const QColor thumb = sixty ? QColor(Qt::white) : qcolor(t.sliderThumbColor);
    const QColor ring = QColor::fromRgba(0xFF0080FF);
    // Round thumbs: the 60% / lighting one at rest and dragged, the settings one and disabled.
    paintRoundThumb(p, QPointF(30, 90), RoundThumb{10.5, 10.5}, 0, thumb, ring);
    paintRoundThumb(p, QPointF(80, 90), RoundThumb{10.5, 10.5}, 1, thumb, ring);
    paintRoundThumb(p, QPointF(140, 90), RoundThumb{15, 10.5}, 1, thumb, ring);
    RoundThumb disabled{10.5, 10.5};
    // Same size as the first thumb; only the greys tell it apart.
    paintRoundThumb(p, QPointF(200, 90), disabled, 0, QColor(Qt::lightGray), QColor(Qt::gray));
    // Value indicators over the dragged thumbs (offsets -20 and -24).
    ValueIndicator lighting;
    lighting.color = sixty ? QColor::fromRgba(0xFF0080FF) : qcolor(t.sliderValueIndicatorColor);
    // Given the same point as the dragged thumb at 80, 90, so the two are seen together; the next
    // indicator does the same at 140, 90.
    paintValueIndicator(p, QPointF(80, 90), QStringLiteral("5"), lighting, 21, 1, 1);
    ValueIndicator minutes;
    minutes.offset = -24;
    minutes.color = QColor::fromRgba(0xFF0080FF);
    paintValueIndicator(p, QPointF(140, 90), QStringLiteral("30"), minutes, 30, 1, 1);
    // Down arrows: 9, 16 and 24 wide.
    paintDownArrow(p, QRectF(250, 86, 9, 9), ink);
    // The boxes are placed so that arrows of different sizes share the thumbs' middle: 82 + 16 / 2
    // and 78 + 24 / 2 are both 90.
    paintDownArrow(p, QRectF(275, 82, 16, 16), QColor::fromRgba(0xFF85A3BB));
    paintDownArrow(p, QRectF(305, 78, 24, 24), ring);
  }

 private:
  ControlForm _model;
};

QUILLON_SHOT(slider_painters, QSize(350, 130)) {
  auto* canvas = new PainterCanvas(lookForm(ctx), ctx.frame());
  // Covers the whole shot from 0, 0, so the canvas's coordinates are also the picture's.
  canvas->setGeometry(0, 0, 350, 130);
  ctx.showMade();
}

QUILLON_SHOT(gif_player, QSize(580, 300)) {
  // Given as .mp4 to pass through gifAssetPath, which makes it the .gif in the resources.
  auto* player = new GifPlayer(QStringLiteral("assets/gifs/mod_tap.mp4"), QSize(256, 256), ctx.frame());
  player->move(20, 20);
  // A player that fails to load has no timer, so its grey box is the same in both captures.
  auto* missing = new GifPlayer(QStringLiteral("assets/gifs/missing.gif"), QSize(256, 256), ctx.frame());
  missing->move(300, 20);
  ctx.showMade();
  ctx.capture(QStringLiteral("start"));
  // The frames run on the toolkit's clock, so advancing it is what steps the preview between the
  // two pictures.
  ctx.advance(400);
  ctx.capture(QStringLiteral("pressed"));
}

// Every help preview of the key and gamepad options at its size, twice: at the start and
// 1.6 s in (they do not change with the look).
QUILLON_SHOT_LOOKS(help_previews, QSize(1104, 832), {shots::Look::tkl}) {
  const char* names[] = {"actuation_point", "rapid_trigger", "dynamic_keystroke", "mod_tap",
                         "quick_tap", "toggle_key", "ultra_shot", "multisampling",
                         "gamepad_enable_keyboard_keys", "gamepad_mapping_override", "snappy_joystick"};
  for (size_t i = 0; i < std::size(names); ++i) {
    auto* player = new GifPlayer(QStringLiteral("assets/gifs/%1.gif").arg(QLatin1String(names[i])),
                                 QSize(256, 256), ctx.frame());
    // Four to a row, 256 plus a gap of 16 apart: index 5 is in column 1, row 1, at 288, 288. The
    // shot's size follows from this, 4 x 272 + 16 = 1104 by 3 x 272 + 16 = 832. The 11 names leave
    // room for one more; a thirteenth needs a taller shot.
    player->move(16 + static_cast<int>(i % 4) * 272, 16 + static_cast<int>(i / 4) * 272);
  }
  ctx.showMade();
  ctx.capture(QStringLiteral("start"));
  ctx.advance(1600);
  ctx.capture(QStringLiteral("later"));
}

}  // namespace
}  // namespace quillon::ui::controls
