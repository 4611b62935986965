/*
 * Lays out the keyboard frame on a canvas of fixed design size, which a graphics view scales down
 * to fit the window, so positions inside it are plain constants. A click in the tab bar goes
 * through selectTab to the page host, while the drop-downs, bell and theme button call the shared
 * frame logic, whose observable values bring changes back as repaints or rebuilt fields. A resize
 * or show refits the canvas or queues a check that shows or removes the enlarge tip. The widgets
 * on the canvas hold references to the frame logic, so the scene must be destroyed before it.
 */
#include "screens/frames/tkl_frame_view.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

#include "bridge/diagnostics.h"
#include "device/continuation.h"
#include "device/state_binding.h"
#include "logic/settings/settings_actions.h"
#include "logic/shell/languages.h"
#include "screens/frames/shell_icons.h"
#include "ui/anim/clock.h"
#include "ui/overlay/enlarge_tip.h"
#include "ui/texts.h"
#include "ui/theme/frame_theme.h"
#include "ui/widgets/brand.h"
#include "ui/widgets/flags.h"
#include "ui/widgets/painting.h"

namespace quillon::screens {

using client::Future;

namespace {

// The canvas's places, in design units.
constexpr QRect kBarRect(380, 30, 1500, 80);
constexpr QPoint kLogoAt(60, 30);
// The bar ends at 30 + 80 = 110, so the page starts 20 units below it.
constexpr int kPagesTop = 130;
constexpr int kTabsLeft = 70;
constexpr int kTabHeight = 56;

// The widget is passed because the theme is looked up through it; the home, bell and theme icons
// share this colour.
QColor unselectedColor(const QWidget* w) {
  return ui::qcolor(ui::tklTheme(w).tabBarTheme.unselectedLabelColor);
}

// The canvas: the look's background, edition picture and logo; the bar and the page above.
// It takes every press that nothing on it took, as a plain window's top widget gets it: the
// view's proxy then keeps the grab, so the release still reaches the widget under the press
// and the overlays that watch for it (a menu closes on a release outside it).
class Canvas : public ui::controls::PointerControl {
 public:
  // The size is fixed because the scene rectangle, the page host's geometry and the scale are all
  // worked out from it.
  Canvas() {
    setFixedSize(static_cast<int>(shell::kCanvasWidth), static_cast<int>(shell::kCanvasHeight));
    setObjectName(QStringLiteral("tklCanvas"));
    // It paints every pixel of itself: the view's proxy draws no window background under it,
    // which on a scaled canvas would show as a light line where the canvas's edge falls
    // inside a pixel of the window.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  // Paints from back to front: background, edition picture, logo. The bar and the page are child
  // widgets, so Qt draws them over this.
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto& theme = ui::tklTheme(this);
    // This fill must go on covering the whole rectangle: WA_OpaquePaintEvent tells Qt that nothing
    // has to be cleared first, so a pixel left out would keep stale content.
    p.fillRect(rect(), ui::qcolor(theme.backgroundColor));
    // The pictures are drawn only where they were exposed: a page's own repaint below them
    // leaves them alone.
    const QRegion& exposed = event->region();
    // The place is fractional in general, so it is rounded outwards and widened by one pixel,
    // which takes in the antialiased edge when testing against the exposed region.
    const QRectF art = editionArtPlace();
    if (exposed.intersects(art.toAlignedRect().adjusted(-1, -1, 1, 1))) {
      ui::paintEditionArt(p, art, theme.editionArt);
    }
    const QRectF logo = logoPlace(theme.logo);
    if (exposed.intersects(logo.toAlignedRect().adjusted(-1, -1, 1, 1))) {
      ui::paintLogo(p, logo.topLeft(), theme.logo);
    }
  }
  bool takesPress(const QMouseEvent&) const override { return true; }
};

}  // namespace

// In canvas units the picture spans x 120 to 385 and y 60 to 316, so it reaches 5 units under the
// bar, which starts at 380, and under the page, which starts at 130.
QRectF editionArtPlace() { return {120, 60, 265, 256}; }

// Centres the logo vertically on the bar, whatever its height: a logo 40 units tall gets y = 30 +
// (80 - 40) / 2 = 50. The canvas uses the same rectangle for its exposure test and for drawing.
QRectF logoPlace(const ui::LogoView& logo) {
  const QSizeF size = ui::logoSize(logo);
  return {QPointF(kLogoAt.x(), kLogoAt.y() + (kBarRect.height() - size.height()) / 2), size};
}

// Maps look and brightness to one of four toolkit themes. A look other than tavrin falls to the
// tkl pair, so a new look needs a branch of its own here.
const ui::TKLTheme& toolkitTheme(const shell::TklTheme& theme) {
  const bool dark = theme.brightness == shell::Brightness::dark;
  if (theme.look == shell::TklLook::tavrin) return dark ? ui::TKLTheme::tavrinDark() : ui::TKLTheme::tavrin();
  return dark ? ui::TKLTheme::tklDark() : ui::TKLTheme::tkl();
}

// --- Frame

TklFrameView::TklFrameView(std::shared_ptr<model::VeyraDevice> model, shell::TklLook look,
                           FrameServices services, QWidget* parent, std::shared_ptr<shell::PageWork> work)
    : QWidget(parent), _services(std::move(services)) {
  // Runs before context is dereferenced below and before the drop-downs get their copies of the
  // services.
  _services.completed();
  _frame = std::make_unique<shell::TklFrame>(std::move(model), look, _services.startFirmwareCheck,
                                             *_services.context);
  // Must come before the page environment is built, since that reads the work back from the frame.
  _frame->setWork(std::move(work));
  // The frame may not have a theme yet; the requested look in light brightness stands in until the
  // listener below delivers one.
  const auto initial = _frame->theme.value().value_or(shell::TklTheme{look, shell::Brightness::light});

  // Made without a parent, because QGraphicsScene::addWidget takes a top-level widget. From then
  // on its proxy owns it.
  _canvas = new Canvas;
  _theme = new ui::FrameTheme(_canvas, ui::FrameKind::tkl, toolkitTheme(initial));
  _theme->setTkl(toolkitTheme(initial), false);

  auto* bar = new QWidget(_canvas);
  bar->setObjectName(QStringLiteral("tabMenuBar"));
  bar->setGeometry(kBarRect);
  bar->setAttribute(Qt::WA_TranslucentBackground);
  // The bar's fill.
  auto* fill = new TapArea(bar, [bar](QPainter& p, const QRectF& r, bool) {
    p.setPen(Qt::NoPen);
    p.setBrush(ui::qcolor(ui::tklTheme(bar).tabBarTheme.indicatorColor));
    p.drawRoundedRect(r, 15, 15);
  }, {});
  // The fill has no tap action, so it keeps the plain arrow. It is the first child of the bar,
  // which makes Qt stack the controls made later above it.
  fill->setCursor(Qt::ArrowCursor);
  fill->setGeometry(bar->rect());

  // The painter captures this and reads _home when it runs, by which time the member has been
  // assigned. The bell and theme button rely on the same thing.
  _home = new TapArea(bar, [this](QPainter& p, const QRectF& r, bool) {
    paintShellIcon(p, r.adjusted(4, 4, -4, -4), ShellIcon::home, unselectedColor(_home));
  }, [this] { Q_EMIT closeRequested(); });
  _home->setObjectName(QStringLiteral("homeButton"));
  _home->setGeometry(20, 20, 40, 40);

  _tabs = new TklTabBar(shell::tabPages(), bar);
  _tabs->setGeometry(kTabsLeft, 0, _tabs->barWidth(), kBarRect.height());
  // selectTab sets the bar's current tab again, which is harmless: setCurrent emits nothing, so
  // there is no loop.
  connect(_tabs, &TklTabBar::tabSelected, this, &TklFrameView::selectTab);

  // From here x runs from left to right through the controls after the tabs. They and their gaps
  // take 5 + 190 + 10 + 46 + 4 + 40 + 15 + 60 = 370 units, so with the 70 before the tabs the tab
  // bar may be at most 1060 wide to stay inside the bar's 1500.
  int x = kTabsLeft + _tabs->barWidth() + 5;
  _profile = new TklProfileDropdown(*_frame, _services, bar);
  _profile->setGeometry(x, 16, 190, 48);
  x += 190 + 10;
  _bell = new TapArea(bar, [this](QPainter& p, const QRectF&, bool) {
    const auto& theme = ui::tklTheme(_bell);
    QColor ink = unselectedColor(_bell);
    // A disabled bell is drawn at alpha 115 of 255, about 45 percent, and gets no dot.
    if (!_bell->tapEnabled()) ink.setAlpha(115);
    const QRectF icon(4, 4, 32, 32);
    paintShellIcon(p, icon, ShellIcon::bell, ink);
    if (_bell->tapEnabled()) {
      // The red dot, ringed in the bar's colour.
      const QRectF dot(icon.x() + 21, icon.y() + 6, 20, 20);
      p.setPen(Qt::NoPen);
      p.setBrush(ui::qcolor(theme.tabBarTheme.indicatorColor));
      // The ring is a filled 20-unit circle in the bar's colour; the red circle is inset by 6 on
      // each side, which leaves 8 units of red. The ring ends at x = 45, just inside the button's
      // width of 46.
      p.drawEllipse(dot);
      p.setBrush(QColor(0xFFFF4D4F));
      p.drawEllipse(dot.adjusted(6, 6, -6, -6));
    }
  }, [this] { pressBell(); });
  _bell->setObjectName(QStringLiteral("firmwareBell"));
  _bell->setGeometry(x, 20, 46, 40);
  // Starts disabled; the version listener below enables it once both versions are known and
  // bellEnabled accepts them. A missing pair disables it again.
  _bell->setEnabledTap(false);
  x += 46 + 4;
  // The numpad 9 state is read at the moment of the tap, so the key has to be held while the
  // button is clicked.
  _themeButton = new TapArea(bar, [this](QPainter& p, const QRectF& r, bool) {
    paintShellIcon(p, r.adjusted(4, 4, -4, -4), ShellIcon::sun, unselectedColor(_themeButton));
  }, [this] { _frame->pressThemeButton(_numpad9); });
  _themeButton->setObjectName(QStringLiteral("themeButton"));
  _themeButton->setGeometry(x, 20, 40, 40);
  x += 40 + 15;
  _language = new TklLanguageDropdown(*_frame, _services, bar);
  _language->setGeometry(x, 20, 60, 40);

  // The environment carries the address of activeProfile inside the context, so that context has
  // to outlive the pages.
  PageEnv env{FrameOptions::tkl(), _frame->model(), _services.context,
              &_services.context->activeProfile, _frame->work()};
  _pages = new PageHost(env, _canvas);
  _pages->setGeometry(0, kPagesTop, _canvas->width(), _canvas->height() - kPagesTop);

  _scene = new QGraphicsScene(this);
  auto* proxy = _scene->addWidget(_canvas);
  proxy->setPos(0, 0);
  // A fixed scene rectangle keeps the scene from growing with its items, so centring always refers
  // to the canvas.
  _scene->setSceneRect(QRectF(QPointF(0, 0), QSizeF(_canvas->size())));
  _view = new QGraphicsView(_scene, this);
  _view->setFrameShape(QFrame::NoFrame);
  _view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _view->setAlignment(Qt::AlignCenter);
  _view->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                        QPainter::TextAntialiasing);
  _view->setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
  // The one item is the canvas, whose widgets paint inside what they update: the 2 px the view
  // adds around each update for antialiased items would only have a small repaint (a rolling
  // text's step) render the widgets beneath it too.
  _view->setOptimizationFlag(QGraphicsView::DontAdjustForAntialiasing);
  // Clicks give the canvas's text fields the keyboard through the view.
  _view->setFocusPolicy(Qt::ClickFocus);
  // A window with other proportions than the canvas leaves strips beside or above it; the view's
  // brush gives them the theme's background colour.
  ui::onThemeChange(_canvas, [this] {
    _view->setBackgroundBrush(ui::qcolor(_theme->tkl().backgroundColor));
  });

  // An empty value is ignored, which keeps the last theme on screen.
  _themeSub = _frame->theme.listen([this](const std::optional<shell::TklTheme>& t) {
    if (t) _theme->setTkl(toolkitTheme(*t));
  });
  _versions = firmware::FirmwareVersionChecker::firmwareVersions().listen(
      [this](const std::optional<firmware::VersionPair>& pair) {
        _bell->setEnabledTap(pair && shell::TklFrame::bellEnabled(pair->first, pair->second));
      });
  // The filter sits on the application because numpad 9 must be noticed whichever widget has the
  // focus.
  qApp->installEventFilter(this);
  fitCanvas();
}

TklFrameView::~TklFrameView() {
  qApp->removeEventFilter(this);
  // The tip is an overlay entry held apart from the scene, so deleting the scene below does not
  // stand in for removing it.
  if (_tip) _tip->remove();
  // The canvas's views refer to the frame's logic: they go first.
  delete _scene;
  // Deleting the scene has also deleted the proxy and with it the canvas, bar and pages, while
  // _frame was still alive. Left to Qt's parent cleanup, this would happen in the QWidget
  // destructor, after the members are gone.
  _scene = nullptr;
}

ui::OverlayEntry* TklFrameView::enlargeTip() const { return _tip; }

// The one place where the highlighted tab and the shown page change together; clicks arrive here
// by signal and selectPage by index. An index out of range changes neither.
void TklFrameView::selectTab(int index) {
  const auto& pages = _tabs->pages();
  if (index < 0 || index >= static_cast<int>(pages.size())) return;
  _tabs->setCurrent(index);
  _pages->showPage(pages[static_cast<size_t>(index)]);
}

// A page without a tab is not found, and the current page stays.
void TklFrameView::selectPage(PageKind kind) {
  const auto& pages = _tabs->pages();
  const auto at = std::find(pages.begin(), pages.end(), kind);
  if (at != pages.end()) selectTab(static_cast<int>(at - pages.begin()));
}

void TklFrameView::pressBell() {
  selectPage(PageKind::setting);
  // The settings page publishes its tab selection once it is made; the firmware tab is asked
  // for after a short wait, and only of a page that is still there.
  ui::UiTimer::singleShot(this, static_cast<int>(shell::kBellTabDelay.count()), [this] {
    if (!isVisible()) return;
    // If no settings page has published its controller by now, the request is dropped and the page
    // keeps the tab it has.
    if (auto* tabs = ::quillon::settings::SettingsTabController::active()) {
      tabs->animateTo(shell::kFirmwareUpdateTab);
    }
  });
}

// Only observes: the base class result is returned, so the keys still reach the widget they were
// meant for.
bool TklFrameView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad modifier tells the numpad key from the 9 in the top row. Auto-repeat is skipped
    // because some platforms send release and press pairs while a key is held, which would make
    // the flag flicker.
    if (key->key() == Qt::Key_9 && (key->modifiers() & Qt::KeypadModifier) && !key->isAutoRepeat()) {
      _numpad9 = event->type() == QEvent::KeyPress;
    }
  } else if (event->type() == QEvent::ApplicationDeactivate) {
    // Once another application is active the key's release goes there, so without this reset the
    // flag would stay set.
    _numpad9 = false;
  }
  return QWidget::eventFilter(watched, event);
}

void TklFrameView::resizeEvent(QResizeEvent*) {
  // The view takes its new size first, because centring the canvas depends on the viewport.
  _view->setGeometry(rect());
  fitCanvas();
  scheduleCheck();
}

void TklFrameView::showEvent(QShowEvent*) { scheduleCheck(); }

// Puts the size check off to a later turn of the event loop, when the resize or show has finished.
// Nothing is queued if the frame reports no need.
void TklFrameView::scheduleCheck() {
  if (!_frame->metricsChanged()) return;
  QTimer::singleShot(0, this, [this] {
    // The pending check is taken before visibility is tested, so a hidden view uses it up as well;
    // showEvent then asks for a new one.
    if (!_frame->takePendingCheck() || !isVisible()) return;
    windowSizeCheck();
  });
}

void TklFrameView::windowSizeCheck() {
  // Measures the top-level window, not this view, and in physical pixels: 1200 logical pixels at a
  // ratio of 1.5 are passed as 1800.
  QWidget* w = window();
  const double dpr = w->devicePixelRatioF();
  switch (_frame->windowSizeCheck(w->width() * dpr, w->height() * dpr, dpr)) {
    case shell::TklFrame::TipAction::show:
      _tip = ui::showEnlargeTip(this);
      break;
    case shell::TklFrame::TipAction::remove:
      if (_tip) _tip->remove();
      _tip = nullptr;
      break;
    case shell::TklFrame::TipAction::none:
      // The frame can count the tip as shown while this view holds no entry; it is then created
      // here so that the two agree.
      if (_frame->tipShown() && !_tip) _tip = ui::showEnlargeTip(this);
      break;
  }
  // The scaling box is the canvas as drawn: scaled down to the window, never up.
  _frame->measuredScale(shell::kCanvasWidth * _scale, shell::kCanvasHeight * _scale);
}

void TklFrameView::fitCanvas() {
  _scale = shell::canvasScale(width(), height());
  // scale() multiplies the current transform, so without the reset two fits at 0.5 would leave the
  // canvas at 0.25.
  _view->resetTransform();
  _view->scale(_scale, _scale);
  _view->centerOn(_canvas->width() / 2.0, _canvas->height() / 2.0);
}

// --- Tab bar

TklTabBar::TklTabBar(std::vector<PageKind> pages, QWidget* parent)
    : ui::controls::PointerControl(parent), _pages(std::move(pages)) {
  setObjectName(QStringLiteral("tabBar"));
  setCursor(Qt::PointingHandCursor);
  ui::repaintOnThemeChange(this);
}

// Walks the tabs before the index, adding each width and a gap of 15 to a start of 12. With widths
// 100 and 120 the tabs start at 12, 127 and 262. In a bar 80 high they sit at y = (80 - 56) / 2 =
// 12. An index out of range gives a rectangle of width 0.
QRect TklTabBar::tabRect(int index) const {
  const auto widthOf = [this](int i) {
    return shell::pageInfo(_pages[static_cast<size_t>(i)]).tabWidth;
  };
  const int count = static_cast<int>(_pages.size());
  int x = 5 + 7;
  for (int i = 0; i < index && i < count; ++i) x += widthOf(i) + 15;
  const int w = index >= 0 && index < count ? widthOf(index) : 0;
  return QRect(x, (height() - kTabHeight) / 2, w, kTabHeight);
}

QString TklTabBar::tabText(int index) const {
  if (index < 0 || index >= static_cast<int>(_pages.size())) return {};
  return pageText(_pages[static_cast<size_t>(index)]);
}

// Changes the highlight only; the tabSelected signal comes from released, so code can call this
// without switching the page.
void TklTabBar::setCurrent(int index) {
  _current = index;
  update();
}

void TklTabBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& theme = ui::tklTheme(this);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::qcolor(theme.tabBarBackgroundColor));
  p.drawRoundedRect(QRectF(12, (height() - 66) / 2.0, width() - 24, 66), 15, 15);
  const auto& bar = theme.tabBarTheme;
  for (int i = 0; i < static_cast<int>(_pages.size()); ++i) {
    const QRect r = tabRect(i);
    const bool selected = i == _current;
    if (selected) {
      p.setPen(Qt::NoPen);
      p.setBrush(ui::qcolor(bar.indicatorColor));
      p.drawRoundedRect(QRectF(r), 12, 12);
    }
    p.setFont(labelFont(i));
    p.setPen(ui::qcolor(selected ? bar.labelColor : bar.unselectedLabelColor));
    // The lines are already broken to fit the box, so they are joined with line breaks and not
    // wrapped again.
    p.drawText(labelBox(i), Qt::AlignCenter, labelLines(i).join(u'\n'));
  }
}

QRectF TklTabBar::labelBox(int index) const { return QRectF(tabRect(index)).adjusted(8, 0, -8, 0); }

// Runs the same fit as labelLines, with the same text, style and box, so font and lines belong
// together; change the arguments in both.
QFont TklTabBar::labelFont(int index) const {
  return ui::fitCaption(tabText(index), ui::tklTheme(this).tabBarTheme.labelStyle.font(), labelBox(index).size()).font;
}

QStringList TklTabBar::labelLines(int index) const {
  return ui::fitCaption(tabText(index), ui::tklTheme(this).tabBarTheme.labelStyle.font(), labelBox(index).size())
      .lines;
}

// Selects by where the button is let go. A release in a gap between tabs does nothing, and one on
// the current tab emits the signal again.
void TklTabBar::released(QMouseEvent& e) {
  for (int i = 0; i < static_cast<int>(_pages.size()); ++i) {
    if (tabRect(i).contains(e.position().toPoint())) {
      setCurrent(i);
      Q_EMIT tabSelected(i);
      return;
    }
  }
}

// --- Profile drop-down

TklProfileDropdown::TklProfileDropdown(shell::TklFrame& frame, FrameServices services,
                                       QWidget* parent)
    : QWidget(parent), _frame(frame), _services(std::move(services)) {
  setObjectName(QStringLiteral("profileDropdown"));
  ui::repaintOnThemeChange(this);
  auto paintRound = [this](ShellIcon icon) {
    return [this, icon](QPainter& p, const QRectF& r, bool hover) {
      const auto& theme = ui::tklTheme(this).profileDropdownTheme;
      QColor fill = ui::qcolor(theme.buttonColor);
      if (hover) fill = fill.lighter(115);
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
      p.drawEllipse(r);
      paintShellIcon(p, r.adjusted(5, 5, -5, -5), icon, ui::qcolor(theme.textColor));
    };
  };
  _save = new TapArea(this, paintRound(ShellIcon::download), [this] {
    // The same dialog pointer serves the save and then goes to tellBackup along with the pending
    // result.
    auto dialog = _services.saveDialog;
    _lastSave = _frame.saveBackup(*dialog, ui::texts()->profile().toStdString());
    tellBackup(this, *_lastSave, dialog);
  });
  _save->setObjectName(QStringLiteral("saveBackup"));
  _restore = new TapArea(this, paintRound(ShellIcon::upload), [this] {
    auto dialog = _services.openDialog;
    _lastRestore = _frame.restoreBackup(*dialog);
    tellBackup(this, *_lastRestore, dialog);
  });
  _restore->setObjectName(QStringLiteral("restoreBackup"));
  auto& info = _frame.model()->systemInfo;
  // The bindings come after both buttons are made, because rebuild and followHolds use _save and
  // _restore without a null check.
  model::bindState(info.data, this, [this](const auto&) { rebuild(); });
  model::bindState(info.cfgSelectionData, this, [this](const auto&) { rebuild(); });
  // In doubt the menu lists every profile.
  model::bindState(_frame.model()->profileDoubtData, this, [this](const auto&) { rebuild(); });
  model::bindState(_frame.profileHolds(), this, [this](const auto&) { followHolds(); });
}

void TklProfileDropdown::followHolds() {
  // While profiles are held, switching, saving and restoring are all disabled. The field is
  // missing until the state is ready, hence its check.
  const bool free = !_frame.profilesHeld();
  if (_field) _field->setEnabled(free);
  _save->setEnabledTap(free);
  _restore->setEnabledTap(free);
}

void TklProfileDropdown::rebuild() {
  // Kept in a member because paintEvent chooses between the indicator and the message by it.
  _state = _frame.profileState();
  const bool ready = _state == shell::TklFrame::ProfileState::ready;
  _save->setVisible(ready);
  _restore->setVisible(ready);
  if (!ready) {
    if (_field) {
      _field->hide();
      // Deletion is deferred because a rebuild can follow from the field's own signal; hiding it
      // first takes it off the screen at once.
      _field->deleteLater();
    }
    _field = nullptr;
    update();
    return;
  }
  const int64_t count = _frame.profileCount().value_or(0);
  const int64_t current = _frame.currentProfile();
  std::vector<QString> items;
  // Captions count from 1 and indexes from 0: with a count of 3 the items are PROFILE 1 to PROFILE
  // 3, and choosing the last passes 2 to setCurrentProfile.
  for (int64_t i = 0; i < count; ++i) items.push_back(QStringLiteral("PROFILE %1").arg(i + 1));
  // While the profile is in doubt the keyboard may be on any profile, the shown one too: the
  // menu lists every one, so that "choose a profile again" can choose the shown one.
  const bool inDoubt = _frame.model()->profileInDoubt();
  // The field is kept if it is closed, shows the current profile and was made for the same doubt
  // state. If the user picks index 2 but the keyboard stays on 0, the two differ and a new field
  // showing 0 replaces it.
  if (_field && _field->current() == std::optional<int>(static_cast<int>(current)) &&
      !_field->isOpen() && _madeInDoubt == inDoubt) {
    update();
    return;
  }
  if (_field) {
    _field->hide();
    _field->deleteLater();
  }
  // The field in the look's profile colours, following the look.
  _madeInDoubt = inDoubt;
  // The colours are read anew whenever the look changes, but inDoubt is fixed at capture; a change
  // of doubt is handled by making a new field.
  const auto style = [this, inDoubt] {
    ui::controls::DropdownField::Style s;
    s.box = false;
    s.menuListsChoice = inDoubt;
    const auto& theme = ui::tklTheme(this).profileDropdownTheme;
    s.decoration = ui::controls::MenuDecoration{theme.backgroundColor, theme.backgroundColor, 10};
    s.itemText = ui::TextStyle{ui::FontFace::visby, 18, 600, 1.0, theme.textColor};
    return s;
  };
  _field = new ui::controls::DropdownField(std::move(items), static_cast<int>(current), style(), this);
  ui::followLook(_field, "style", [field = _field, style](const ui::Look&) { field->setStyle(style()); });
  _field->setObjectName(QStringLiteral("profileField"));
  connect(_field, &ui::controls::DropdownField::changed, this, [this](int index) {
    // The switch is asynchronous. A failed future is only logged, a finished one passes its
    // optional notice on, and both paths end in a rebuild.
    auto switching = _frame.setCurrentProfile(index);
    model::thenIn(switching, this, [this](const Future<std::optional<shell::ProfileSwitchNotice>>& done) {
      if (done.hasError()) {
        client::printLine("Can't switch the profile");
      } else {
        showProfileSwitchNotice(this, done.get());
      }
      // The field shows the chosen entry: after a switch that did not go through, the profile
      // the keyboard is on again.
      rebuild();
    });
  });
  // This widget's own size has not changed, so Qt sends no resize and the new field would have no
  // geometry. The handler ignores its argument, so null is fine.
  resizeEvent(nullptr);
  // A new field knows nothing of a hold that is already in force, so it is applied here.
  followHolds();
  // A child added to a parent that is already visible stays hidden until it is shown.
  _field->show();
  update();
}

void TklProfileDropdown::resizeEvent(QResizeEvent*) {
  // Two buttons of 24 with a gap of 6 before each take 60. At a width of 190 the field gets 130,
  // save starts at 136 and restore at 166.
  const int buttons = 2 * 24 + 2 * 6;
  if (_field) _field->setGeometry(0, 0, width() - buttons, height());
  _save->setGeometry(width() - buttons + 6, (height() - 24) / 2, 24, 24);
  _restore->setGeometry(width() - 24, (height() - 24) / 2, 24, 24);
}

// In the ready state the child widgets show everything, so there is nothing to paint here.
void TklProfileDropdown::paintEvent(QPaintEvent*) {
  if (_state == shell::TklFrame::ProfileState::ready) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& theme = ui::tklTheme(this).profileDropdownTheme;
  if (_state == shell::TklFrame::ProfileState::loading) {
    ui::paintProgressIndicator(p, QPointF(24, height() / 2.0), 24, ui::qcolor(theme.textColor), 0);
  } else {
    ui::paintText(p, QRectF(rect()), Qt::AlignVCenter | Qt::AlignLeft,
                  QString::fromLatin1(shell::TklFrame::kNoSystemInfo),
                  ui::TextStyle{ui::FontFace::visby, 12, 600, 1.0, theme.textColor});
  }
}

// --- Language drop-down

TklLanguageDropdown::TklLanguageDropdown(shell::TklFrame& frame, FrameServices services,
                                         QWidget* parent)
    : ui::controls::PaintedButton(parent), _frame(frame), _services(std::move(services)) {
  setObjectName(QStringLiteral("languageDropdown"));
  setCursor(Qt::PointingHandCursor);
  connect(this, &TklLanguageDropdown::clicked, this, &TklLanguageDropdown::open);
  _animation = new QVariantAnimation(this);
  _animation->setDuration(200);
  _animation->setEasingCurve(QEasingCurve::InOutCubic);
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    // _arrow runs from 0 for closed to 1 for open, and paintButton turns it into an angle.
    _arrow = v.toDouble();
    update();
  });
  _services.completed();
  _locale = _services.locale->listen([this](const auto&) { update(); }, false);
}

void TklLanguageDropdown::turn(double to) {
  _animation->stop();
  // Starts from where the arrow is now, so a menu closed halfway through the opening turn, say at
  // 0.4, goes back from 0.4 without a jump.
  _animation->setStartValue(_arrow);
  _animation->setEndValue(to);
  _animation->start();
}

void TklLanguageDropdown::open() {
  // The menu is anchored at the button's lower left corner, in the coordinates of its window.
  const QPointF at = mapTo(window(), QPointF(0, height()));
  turn(1);
  // The opening is registered before the menu is made, and the close callback reports the end;
  // closed() then decides whether the arrow turns back.
  _frame.languageMenus.opened();
  LanguageMenuStyle style;
  style.fill = ui::tklTheme(this).panelColor.value;
  openLanguageMenu(this, at, style, _services, model::bound(this, [this] {
    if (_frame.languageMenus.closed()) turn(0);
  }));
}

void TklLanguageDropdown::paintButton(QPainter& p, const ui::controls::ButtonState&) {
  p.setRenderHint(QPainter::Antialiasing);
  l10n::Locale locale;
  // Shows the flag of the chosen language, or of the language the texts are in while none has been
  // chosen.
  if (const auto& chosen = _services.locale->value()) {
    locale = *chosen;
  } else {
    locale = l10n::Locale::fromTag(ui::texts()->localeName);
  }
  ui::paintFlag(p, QRectF(0, (height() - 26) / 2.0, 26, 26), shell::localeFlagLanguageCode(locale), 13);
  p.save();
  // Moving the origin to the arrow's centre at x = 44 before rotating makes it turn in place,
  // since its box runs from -8 to 8. At _arrow = 1 it is turned by 180 degrees and points up.
  p.translate(26 + 10 + 8, height() / 2.0);
  p.rotate(180 * _arrow);
  paintShellIcon(p, QRectF(-8, -8, 16, 16), ShellIcon::arrowDown, QColor(0xFF85A3BB));
  p.restore();
}

}  // namespace quillon::screens
