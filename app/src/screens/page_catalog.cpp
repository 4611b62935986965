#include <QPainter>

#include "screens/advanced_keys/advanced_key_page.h"
#include "screens/keymap/keymap_page.h"
#include "screens/page.h"
#include "ui/theme/frame_theme.h"

namespace quillon::screens {
namespace {

// Stands in for a page that is not built: its name, centred, in the frame's text colour.
class PlaceholderPage : public QWidget {
 public:
  PlaceholderPage(QString name, QWidget* parent) : QWidget(parent), _name(std::move(name)) {
    ui::repaintOnThemeChange(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const auto* theme = ui::FrameTheme::of(this);
    const bool sixty = theme != nullptr && theme->kind() == ui::FrameKind::sixty;
    p.setPen(sixty ? ui::qcolor(ui::sixtyTheme(this).onSurface)
                   : ui::qcolor(ui::tklTheme(this).textColor));
    p.drawText(rect(), Qt::AlignCenter, _name);
  }

 private:
  QString _name;
};

QString pageName(PageKind kind) {
  switch (kind) {
    case PageKind::led: return QStringLiteral("led");
    case PageKind::keymap: return QStringLiteral("keymap");
    case PageKind::performance: return QStringLiteral("performance");
    case PageKind::advancedKey: return QStringLiteral("advancedkey");
    case PageKind::macro: return QStringLiteral("macro");
    case PageKind::setting: return QStringLiteral("setting");
  }
  return {};
}

}  // namespace

QWidget* makePage(PageKind kind, const PageEnv& env, QWidget* parent) {
  switch (kind) {
    // Each built page adds its case here.
    case PageKind::keymap:
      if (env.model) return new KeymapPage(env, parent);
      break;
    case PageKind::advancedKey:
      if (env.model) return new advanced_keys::AdvancedKeyPageView(env, parent);
      break;
    default: break;
  }
  return new PlaceholderPage(pageName(kind), parent);
}

}  // namespace quillon::screens
