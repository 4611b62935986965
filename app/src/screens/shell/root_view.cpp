#include "screens/shell/root_view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QStringList>
#include <QVBoxLayout>

#include "device/continuation.h"
#include "device/shown_name.h"
#include "ui/overlay/confirm_prompt.h"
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

void RootView::closeEvent(QCloseEvent* event) {
  const auto unsaved = _closeAgreed ? std::vector<macros::MacroRef>{} : _welcome->router().unsavedMacros();
  if (unsaved.empty()) {
    event->accept();
    return;
  }
  // Steps recorded or edited and not saved go only when the user lets them go: the window stays
  // until then, and a second request while the prompt is open asks nothing more.
  event->ignore();
  if (_closePrompt) return;
  QStringList names;
  for (const auto& macro : unsaved) names << QString::fromStdString(model::shownName(macro->name));
  const auto t = ui::texts();
  ui::PromptTexts texts{names.join(QStringLiteral(", ")),
                        unsaved.size() == 1 ? t->macroCloseUnsaved() : t->macrosCloseUnsaved(), t->cancel(),
                        t->closeApp()};
  _closePrompt = ui::showConfirmPrompt(this, std::move(texts), model::bound(this, [this](bool ok) {
                                         // Answered: a later request asks again (the card may
                                         // still be fading out).
                                         _closePrompt = nullptr;
                                         if (!ok) return;
                                         _closeAgreed = true;
                                         close();
                                       }));
  // In the look of the frame the user sees (else the welcome page's).
  if (_closePrompt && _welcome->frameLook()) _closePrompt->setLookFrom(_welcome->frameLook());
}

}  // namespace quillon::screens
