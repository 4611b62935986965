// Gallery entries of the toolkit's foundation: the theme's colours and text styles, and the
// overlays.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include "ui/drag/drag_controller.h"
#include "ui/overlay/enlarge_tip.h"
#include "ui/widgets/brand.h"
#include "ui/widgets/flags.h"
#include "ui/widgets/plain_label.h"
#include "ui/widgets/tip_message.h"

#include "ui/overlay/loading_overlay.h"
#include "ui/controls/panels.h"
#include "ui/shots/shot_registry.h"
#include "ui/theme/frame_theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/painting.h"

namespace quillon::ui {
namespace {

// Swatches of a look's main colours and its eight text styles.
class ThemeSample : public QWidget {
 public:
  // Colours are read from the theme in each paintEvent, so a repaint is all this widget needs to
  // follow a change of theme, including each step of an animated one.
  explicit ThemeSample(QWidget* parent) : QWidget(parent) { repaintOnThemeChange(this); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TKLTheme& t = tklTheme(this);
    const std::pair<const char*, Argb> swatches[] = {
        {"background", t.backgroundColor}, {"primary", t.primaryColor},
        {"panel", t.panelColor},           {"item", t.itemColor},
        {"text", t.textColor},             {"tooltip", t.tooltipColor},
        {"switch on", t.switchTheme.activeColor}, {"switch off", t.switchTheme.inactiveColor},
        {"thumb", t.sliderThumbColor},     {"secondary", t.secondaryTextColor}};
    // The 56 wide swatches stand 68 apart: the tenth starts at 16 + 9 * 68 = 628 and ends at 684,
    // inside theme_palette's width of 720. An eleventh would end at 752 and be cut off, so a
    // longer list needs a wider shot or a second row.
    double x = 16;
    for (const auto& [name, color] : swatches) {
      p.setPen(QPen(qcolor(t.textColor), 1));
      p.setBrush(qcolor(color));
      p.drawRoundedRect(QRectF(x, 16, 56, 40), 6, 6);
      // The label's box is 8 wider than the swatch and starts 4 before it, so both share the
      // centre x + 28 and neighbouring labels keep 4 between them.
      paintText(p, QRectF(x - 4, 60, 64, 16), Qt::AlignHCenter, QString::fromLatin1(name),
                t.textTheme.bodySmall.withColor(t.textColor));
      x += 68;
    }
    const std::pair<const char*, const TextStyle*> styles[] = {
        {"titleMedium", &t.textTheme.titleMedium}, {"bodyLarge", &t.textTheme.bodyLarge},
        {"bodyMedium", &t.textTheme.bodyMedium},   {"bodySmall", &t.textTheme.bodySmall},
        {"labelLarge", &t.textTheme.labelLarge},   {"labelMedium", &t.textTheme.labelMedium},
        {"labelSmall", &t.textTheme.labelSmall}};
    double y = 90;
    for (const auto& [name, style] : styles) {
      paintText(p, QRectF(16, y, 640, style->lineHeight() + 4), Qt::AlignLeft | Qt::AlignVCenter,
                QStringLiteral("%1  The quick brown fox 0123").arg(QLatin1String(name)), *style);
      // The step is 4 more than the height of the box just drawn, so lines of any style stay apart
      // whatever their line height.
      y += style->lineHeight() + 8;
    }
    const QString icons[] = {QStringLiteral("check"), QStringLiteral("arrow_down"),
                             QStringLiteral("close"), QStringLiteral("help"),
                             QStringLiteral("add"), QStringLiteral("delete"),
                             QStringLiteral("enlarge")};
    // x starts again at the left margin, while y carries on from the last text style; a style
    // added above moves the icons down, and the shot's height has to leave room for them.
    x = 16;
    for (const QString& icon : icons) {
      paintIcon(p, QRectF(x, y + 6, 24, 24), icon, qcolor(t.tileDropdownTheme.iconColor));
      x += 36;
    }
  }
};

// A stand-in page: a panel with a title and a few rows, in the frame's look.
class SamplePage : public QWidget {
 public:
  explicit SamplePage(QWidget* parent, bool sixty = false) : QWidget(parent), _sixty(sixty) {
    repaintOnThemeChange(this);
  }
  // Computed from the current width at each call, so that painting and the drag shot agree on the
  // place. At a width of 640 it starts at (440, 90) and measures 160 by 100.
  QRect dropArea() const { return QRect(width() - 200, 90, 160, 100); }
  // A plain field: whoever sets it must call update() as well, or the page keeps its old picture.
  bool highlight = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TKLTheme& t = tklTheme(this);
    const SixtyTheme& s = sixtyTheme(this);
    // Both looks are fetched, and _sixty, fixed when the page is made, picks between them for each
    // colour and style below; a value added for one look needs its counterpart in the other.
    const QColor panel = _sixty ? qcolor(s.panelColor) : qcolor(t.panelColor);
    const QColor item = _sixty ? qcolor(s.accentLight) : qcolor(t.itemColor);
    const TextStyle title = _sixty ? s.caption.withSize(18).withWeight(800)
                                   : t.textTheme.titleMedium.withColor(t.textColor);
    const TextStyle body = _sixty ? s.caption : t.textTheme.bodyMedium;
    p.setPen(Qt::NoPen);
    p.setBrush(panel);
    p.drawRoundedRect(QRectF(rect()).adjusted(16, 16, -16, -16), 12, 12);
    paintText(p, QRectF(36, 30, 400, 30), Qt::AlignLeft | Qt::AlignVCenter,
              QStringLiteral("Key map"), title);
    for (int i = 0; i < 4; ++i) {
      // At a width of 640 a row is 280 wide and ends at 316, well before the drop area at 440. In
      // general rows end at width / 2 - 4 and the drop area begins at width - 200, so they stay
      // apart from a width of 392 up.
      const QRectF row(36, 76 + i * 44, width() / 2.0 - 40, 36);
      p.setBrush(item);
      p.drawRoundedRect(row, 8, 8);
      paintText(p, row.adjusted(12, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                QStringLiteral("Entry %1").arg(i + 1), body);
    }
    const QColor accent = _sixty ? qcolor(s.accent) : qcolor(t.primaryColor);
    p.setPen(QPen(accent, highlight ? 3 : 1, highlight ? Qt::SolidLine : Qt::DashLine));
    // The painter still holds the rows' item brush here. Setting Qt::NoBrush in the idle state is
    // what keeps the dashed box unfilled; the highlighted state lays the accent over the panel at
    // an alpha of 40 out of 255.
    p.setBrush(highlight ? QBrush(QColor(accent.red(), accent.green(), accent.blue(), 40))
                         : QBrush(Qt::NoBrush));
    p.drawRoundedRect(dropArea(), 8, 8);
    paintText(p, dropArea(), Qt::AlignCenter, QStringLiteral("Drop here"), body);
  }

 private:
  bool _sixty;
};

// A small key-like box to drag.
class SampleKey : public controls::PointerControl {
 public:
  explicit SampleKey(QWidget* parent) : controls::PointerControl(parent) { resize(56, 56); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const keys::KeyboardKeyStyle& k = tklTheme(this).keyStyle;
    p.setPen(QPen(qcolor(k.border.color), k.border.width));
    p.setBrush(qcolor(k.keyColor));
    // Drawn 1 inside the widget's edges so that the outer half of the border's stroke is not
    // clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    paintText(p, rect(), Qt::AlignCenter, QStringLiteral("Esc"),
              TextStyle{FontFace::visby, 14, 600, 1.0, k.textColor});
  }
};

// The page is a child of the frame, which deletes it. Its geometry is copied from the frame once,
// so it keeps that size when a shot resizes the frame later. It is shown explicitly because Qt
// leaves a child added to a visible parent hidden.
SamplePage* fillWithPage(shots::ShotContext& ctx) {
  auto* page = new SamplePage(ctx.frame(), ctx.look() == shots::Look::sixty);
  page->setGeometry(ctx.frame()->rect());
  page->show();
  return page;
}

}  // namespace

QUILLON_SHOT(loading_overlay, QSize(640, 400)) {
  fillWithPage(ctx);
  // The completion stays open through the first capture, so the overlay is pictured standing. It
  // is completed only afterwards, and the event loop settles again before the second capture so
  // that the removal can take effect.
  auto* done = new Completion(ctx.frame());
  showLoadingOverlay(done, ctx.frame(),
                     ctx.look() == shots::Look::sixty
                         ? LoadingOverlayStyle{QMargins(160, 60, 0, 0), true, true, true}
                         : LoadingOverlayStyle::tkl());
  ctx.settle();
  ctx.capture(QStringLiteral("indicator"));
  done->complete();
  ctx.settle();
  ctx.capture(QStringLiteral("removed"));
}

QUILLON_SHOT_LOOKS(enlarge_tip, QSize(1000, 500), {shots::Look::tkl}) {
  fillWithPage(ctx);
  // Held through a QPointer because the tip may delete itself before the shot ends; the remove()
  // at the end then has nothing to do.
  QPointer<OverlayEntry> tip = showEnlargeTip(ctx.frame());
  ctx.settle();
  ctx.capture(QStringLiteral("both"));
  // The two sizes trade one dimension for the other: 1100 by 700 is the taller, 1300 by 600 the
  // wider. They select which case the tip shows, so they have to change together with the capture
  // names.
  ctx.frame()->resize(1100, 700);
  ctx.settle();
  ctx.capture(QStringLiteral("width"));
  ctx.frame()->resize(1300, 600);
  ctx.settle();
  ctx.capture(QStringLiteral("height"));
  if (tip) tip->remove();
}

QUILLON_SHOT_LOOKS(tip_message, QSize(420, 150), shots::tklLooks()) {
  // The two messages differ in the number after the text, 14 and 22, and in their boxes: the first
  // ends at y = 60 and the second runs from 76 to 136, within the height of 150.
  auto* small = new TipMessage(
      QStringLiteral("Changes are written to the keyboard at once and kept in its memory."), 14,
      ctx.frame());
  small->setGeometry(20, 20, 380, 40);
  small->show();
  auto* large = new TipMessage(QStringLiteral("A larger badge beside a longer text that wraps "
                                              "onto a second line when it needs the room."),
                               22, ctx.frame());
  large->setGeometry(20, 76, 380, 60);
  large->show();
}

QUILLON_SHOT_LOOKS(panel_header, QSize(480, 140), shots::tklLooks()) {
  auto* panel = new QWidget(ctx.frame());
  panel->setGeometry(0, 0, 480, 60);
  panel->show();
  auto* mark = new QLabel(panel);
  // The pixmap is tinted here with the colour of the moment. Unlike the painted samples, it does
  // not follow a later change of theme.
  mark->setPixmap(iconPixmap(QStringLiteral("enlarge"), QSize(24, 24),
                             qcolor(tklTheme(ctx.frame()).textColor)));
  auto* help = new QLabel(panel);
  help->setPixmap(iconPixmap(QStringLiteral("help"), QSize(20, 20),
                             qcolor(tklTheme(ctx.frame()).tooltipTextColor)));
  WidgetContainer::buildHeader(QStringLiteral("Rapid trigger"), panel, {mark}, std::nullopt,
                               {help})
      ->show();
  // This header is given a position and the frame as its parent, where the one above has neither.
  // At y = 80 it starts below the 60 high panel, so the two do not overlap.
  WidgetContainer::buildHeader(QStringLiteral("Placed at 24, 80"), ctx.frame(), {},
                               QPointF(24, 80))
      ->show();
}

QUILLON_SHOT_LOOKS(popup_text_field, QSize(520, 300), {shots::Look::sixty}) {
  fillWithPage(ctx);
  showPopupTextField(ctx.frame(), QPointF(80, 70), [](std::optional<QString>) {});
  ctx.settle();
  // The field is found by its object name once the popup has settled. If that name changes, the
  // lookup gives null and the shot is still taken, only without the text.
  if (auto* field = ctx.frame()->findChild<QLineEdit*>(QStringLiteral("popupField"))) {
    field->setText(QStringLiteral("Macro 1"));
  }
}

QUILLON_SHOT_LOOKS(drag_and_drop, QSize(640, 320), shots::tklLooks()) {
  SamplePage* page = fillWithPage(ctx);
  auto* key = new SampleKey(ctx.frame());
  key->move(60, 240);
  key->show();
  auto* controller = DragController::of(ctx.frame());
  // The payload 1 is arbitrary: the target below accepts whatever it is offered and ignores the
  // value.
  controller->addSource(key, {[](QPoint) { return std::optional<QVariant>(1); }, nullptr, nullptr});
  controller->addTarget(page, {[](const QVariant&) { return true; },
                               [page](const QVariant&) {
                                 page->highlight = true;
                                 page->update();
                               },
                               [page] {
                                 page->highlight = false;
                                 page->update();
                               },
                               nullptr});
  // Press on the key and move over the drop area with the button held.
  const auto send = [key](QEvent::Type type, QPoint windowPos, Qt::MouseButtons buttons) {
    // Callers give window positions, which are mapped into the key's own coordinates. With the
    // frame at the window's origin, the press at (80, 260) on the key at (60, 240) becomes (20,
    // 20), inside its 56 by 56 box.
    const QPoint local = key->mapFrom(key->window(), windowPos);
    QMouseEvent e(type, local, key->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    // Each event goes to the key, even when the position lies far outside it, as Qt delivers moves
    // to the widget that was pressed while the button is held. sendEvent returns after delivery,
    // so the event can live on the stack.
    QApplication::sendEvent(key, &e);
  };
  send(QEvent::MouseButtonPress, QPoint(80, 260), Qt::LeftButton);
  // 120 to the right and 60 up from the press, well past Qt's default drag distance of 10.
  send(QEvent::MouseMove, QPoint(200, 200), Qt::LeftButton);
  // The page is a target only inside its drop area.
  send(QEvent::MouseMove, page->dropArea().center(), Qt::LeftButton);
  ctx.capture(QStringLiteral("hover"));
  // No release is sent, so the drag is still under way for the capture and has to be ended here,
  // after it.
  controller->cancel();
}

QUILLON_SHOT_LOOKS(flags, QSize(520, 120), {shots::Look::tkl}) {
  class Flags : public QWidget {
   public:
    using QWidget::QWidget;

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      const QString tags[] = {QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("es"),
                              QStringLiteral("fr"), QStringLiteral("id"), QStringLiteral("ja"),
                              QStringLiteral("ko"), QStringLiteral("pt"), QStringLiteral("ru"),
                              QStringLiteral("th"), QStringLiteral("vi"), QStringLiteral("zh-cn")};
      // Twelve tags at a step of 42 put the last flag at 12 + 11 * 42 = 474, ending at 510 of the
      // 520 available; another language needs a wider shot.
      double x = 12;
      for (const QString& tag : tags) {
        paintFlag(p, QRectF(x, 14, 36, 24), tag, 4);   // the menu's entries
        // A radius of 13 is half of 26, which makes the badge a circle; the offset of 5 centres it
        // under the 36 wide flag.
        paintFlag(p, QRectF(x + 5, 56, 26, 26), tag, 13);  // the drop-down's round badge
        paintText(p, QRectF(x - 4, 88, 44, 16), Qt::AlignHCenter, tag,
                  TextStyle{FontFace::visby, 11, 500, 1.0, Argb(0xFF1E1E1E)});
        x += 42;
      }
    }
  };
  auto* flags = new Flags(ctx.frame());
  flags->setGeometry(ctx.frame()->rect());
  flags->show();
}

QUILLON_SHOT_LOOKS(brand, QSize(620, 280), shots::tklLooks()) {
  class Brand : public QWidget {
   public:
    using QWidget::QWidget;

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      const TKLTheme& t = tklTheme(this);
      // The art ends at x = 265 and the logo starts at 290, which leaves 25 between them.
      paintEditionArt(p, QRectF(0, 0, 265, 256), t.editionArt);
      paintLogo(p, QPointF(290, 24), t.logo);
    }
  };
  auto* brand = new Brand(ctx.frame());
  brand->setGeometry(ctx.frame()->rect());
  brand->show();
}

QUILLON_SHOT_LOOKS(theme_palette, QSize(720, 330), shots::tklLooks()) {
  auto* sample = new ThemeSample(ctx.frame());
  sample->setGeometry(ctx.frame()->rect());
  sample->show();
}

}  // namespace quillon::ui
