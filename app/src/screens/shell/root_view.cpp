#include "screens/shell/root_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "ui/texts.h"
#include "ui/theme/frame_theme.h"

namespace quillon::screens {

namespace {

// The home page: the welcome page with the banner in its bottom-left corner.
class Home : public QWidget {
 public:
  Home(WelcomePage*& welcome, UpdateBanner*& banner, const ShellServices& services,
       Navigator* navigator, QWidget* parent)
      : QWidget(parent) {
    welcome = new WelcomePage(services, navigator, this);
    banner = new UpdateBanner(services.updates, this);
    _welcome = welcome;
    _banner = banner;
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    _welcome->setGeometry(rect());
    _banner->move(16, height() - 16 - _banner->height());
    _banner->raise();
  }
  void paintEvent(QPaintEvent*) override {}

 private:
  WelcomePage* _welcome;
  UpdateBanner* _banner;
};

}  // namespace

RootView::RootView(ShellServices services, QWidget* parent)
    : QWidget(parent), _services(std::move(services)) {
  setObjectName(QStringLiteral("rootView"));
  setWindowTitle(QString());
  new ui::FrameTheme(this, ui::FrameKind::sixty);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ui::applicationSurface());
  setPalette(pal);
  _navigator = new Navigator(this);
  auto* home = new Home(_welcome, _banner, _services, _navigator, nullptr);
  _navigator->setHome(home);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_navigator);
  if (_services.scope) {
    _texts = _services.scope->texts.listen([this](const auto&) {
      _welcome->retranslate();
      // Every window hears of it, the TKL canvas inside its view too; the frames make their
      // shown page again.
      ui::announceTextsChanged();
    }, false);
  }
  qApp->installEventFilter(this);
}

RootView::~RootView() { qApp->removeEventFilter(this); }

bool RootView::eventFilter(QObject* watched, QEvent* event) {
  // Tab and Shift+Tab do nothing anywhere in the application.
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    const auto mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && mods == Qt::NoModifier) {
      if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return false;
      }
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool RootView::focusNextPrevChild(bool) { return true; }

}  // namespace quillon::screens
