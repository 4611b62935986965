// Gallery entries of the toolkit's foundation: the theme's colours and text styles, and the
// overlays.
#include <QLabel>
#include <QPainter>

#include "ui/overlay/loading_overlay.h"
#include "ui/shots/shot_registry.h"
#include "ui/theme/frame_theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/painting.h"

namespace quillon::ui {
namespace {

// Swatches of a look's main colours and its eight text styles.
class ThemeSample : public QWidget {
 public:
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
    double x = 16;
    for (const auto& [name, color] : swatches) {
      p.setPen(QPen(qcolor(t.textColor), 1));
      p.setBrush(qcolor(color));
      p.drawRoundedRect(QRectF(x, 16, 56, 40), 6, 6);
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
      y += style->lineHeight() + 8;
    }
    const QString icons[] = {QStringLiteral("check"), QStringLiteral("arrow_down"),
                             QStringLiteral("close"), QStringLiteral("help"),
                             QStringLiteral("add"), QStringLiteral("delete"),
                             QStringLiteral("enlarge")};
    x = 16;
    for (const QString& icon : icons) {
      paintIcon(p, QRectF(x, y + 6, 24, 24), icon, qcolor(t.tileDropdownTheme.iconColor));
      x += 36;
    }
  }
};

}  // namespace

QUILLON_SHOT_LOOKS(theme_palette, QSize(720, 330), shots::tklLooks()) {
  auto* sample = new ThemeSample(ctx.frame());
  sample->setGeometry(ctx.frame()->rect());
  sample->show();
}

}  // namespace quillon::ui
