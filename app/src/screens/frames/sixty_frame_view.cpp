/*
 * Builds the 60% frame's window around a SixtyFrame, which holds the state: a top bar with logo,
 * profile buttons and language button, a side menu, and the page host. The view listens to the
 * frame's phase, profile and holds; a phase change makes the buttons and the menu again, while the
 * other two only update the existing buttons. Taps travel the other way, from a button or menu row
 * by signal to the view, which asks the frame to act and then shows the page, a notice or the
 * backup menu. The bar and side menu backgrounds are painted by the view itself, beneath its
 * children.
 */
#include "screens/frames/sixty_frame_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

#include "bridge/diagnostics.h"
#include "device/continuation.h"
#include "screens/frames/shell_icons.h"
#include "ui/controls/controls.h"
#include "ui/texts.h"
#include "ui/theme/frame_theme.h"
#include "ui/widgets/painting.h"

namespace quillon::screens {

using client::Future;
using shell::SixtyFrame;

namespace {

constexpr int kBarHeight = 80;
constexpr int kButtonGap = 30;
const QColor kAccent(0xFF0080FF);
const QColor kActiveProfile(0xFFA3D1FF);

ui::TextStyle captionStyle(double size, int weight, QColor color) {
  return ui::TextStyle{ui::FontFace::visby, size, weight, 1.0, ui::Argb(color.rgba())};
}

}  // namespace

// --- Frame

SixtyFrameView::SixtyFrameView(std::shared_ptr<model::VeyraDevice> m, FrameServices services,
                               QWidget* parent, std::shared_ptr<shell::PageWork> work)
    : QWidget(parent), _services(std::move(services)), _model(std::move(m)) {
  // Must come before any use of the services: the backup menu dereferences the dialogs without a
  // check, and this fills the ones left empty.
  _services.completed();
  new ui::FrameTheme(this, ui::FrameKind::sixty);
  setAutoFillBackground(false);
  _frame = std::make_unique<SixtyFrame>(_model, _services.sixtyHooks, *_services.context);
  _frame->setWork(std::move(work));

  _bar = new QWidget(this);
  _logo = new TapArea(
      _bar,
      [](QPainter& p, const QRectF& r, bool) {
        // Static, so the image is loaded at the first paint and reused by later ones. The logo is
        // 64 pixels wide and keeps its proportions: a default size of 128 by 64 gives a height of
        // 32. An image without a width falls back to a square.
        static QSvgRenderer logo(QStringLiteral(":/quillon/ui/images/logo.svg"));
        const QSizeF size = logo.defaultSize();
        const double h = size.width() > 0 ? 64.0 * size.height() / size.width() : 64.0;
        logo.render(&p, QRectF(12, (r.height() - h) / 2, 64, h));
        ui::paintText(p, QRectF(84, 0, r.width() - 84, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                      QStringLiteral("Quillon"), captionStyle(26, 800, Qt::white));
      },
      [this] { Q_EMIT closeRequested(); });
  _language = new TapArea(
      _bar,
      [](QPainter& p, const QRectF& r, bool hover) {
        if (hover) {
          p.setPen(Qt::NoPen);
          p.setBrush(QColor(255, 255, 255, 51));
          p.drawEllipse(r);
        }
        paintShellIcon(p, r.adjusted(14, 14, -14, -14), ShellIcon::globe, Qt::white);
      },
      [this] {
        LanguageMenuStyle style;
        openLanguageMenu(this, QPointF(width() - 60, 60), style, _services);
      });
  _language->setObjectName(QStringLiteral("languageButton"));

  _phase = _frame->phase.listen([this](const std::optional<SixtyFrame::Phase>&) { rebuild(); }, false);
  // While the profile is unknown (no value), no button is marked active.
  _profile = _frame->profile().listen([this](const std::optional<int64_t>& value) {
    for (auto& b : _buttons) {
      if (b) b->setActive(value && b->index() == *value);
    }
  }, false);
  // The value passed in is not used; profilesHeld() is asked instead, as in rebuild(), so both
  // places follow the same rule.
  _holds = _frame->profileHolds().listen([this](const std::optional<int64_t>&) {
    for (auto& b : _buttons) {
      if (b) b->setHeld(_frame->profilesHeld());
    }
  }, false);
  // Gives the view its first state by hand. The listeners are in place before open() runs, so a
  // change it makes reaches them.
  rebuild();
  _opening = _frame->open();
}

SixtyFrameView::~SixtyFrameView() = default;

std::vector<SixtyProfileButton*> SixtyFrameView::profileButtons() const {
  std::vector<SixtyProfileButton*> out;
  for (const auto& b : _buttons) {
    if (b) out.push_back(b);
  }
  return out;
}

// Makes the parts that depend on the phase. Buttons and menu are thrown away and made anew on each
// call, but the page host is made once, at the first shown phase, and from then on only hidden or
// shown.
void SixtyFrameView::rebuild() {
  const bool shown = _frame->phase.value() == SixtyFrame::Phase::shown;
  _bar->setVisible(shown);
  for (auto& b : _buttons) {
    if (!b) continue;
    // deleteLater() waits for the event loop, so the old button is hidden at once; otherwise it
    // would stay visible beside its replacement. The delay also keeps a button alive whose own tap
    // led here.
    b->hide();
    b->deleteLater();
  }
  _buttons.clear();
  if (_menu) {
    _menu->hide();
    _menu->deleteLater();
  }
  _menu = nullptr;
  if (!shown) {
    if (_pages) _pages->hide();
    layoutChildren();
    update();
    return;
  }
  // Here an unknown profile counts as the first one, unlike in the profile listener, where it
  // clears every mark.
  const int64_t active = _frame->profile().value().value_or(0);
  for (int64_t i = 0; i < _frame->profileCount(); ++i) {
    auto* b = new SixtyProfileButton(i, _bar);
    b->setActive(i == active);
    b->setHeld(_frame->profilesHeld());
    connect(b, &SixtyProfileButton::tapped, this,
            [this](int64_t index, bool menu, QPointF at) { profileTapped(index, menu, at); });
    b->show();
    _buttons.emplace_back(b);
  }
  _menu = new SixtySideMenu(_frame->menuItems(), _frame->currentPage(), this);
  // The frame's current page is set before the host shows it, so a later rebuild() comes back to
  // the same page. _pages may still be null when this is connected; it is made further down,
  // before a tap can arrive.
  connect(_menu, &SixtySideMenu::pageSelected, this, [this](PageKind item) {
    _frame->selectPage(item);
    _pages->showPage(item);
  });
  _menu->show();
  if (!_pages) {
    PageEnv env{FrameOptions::sixty(), _model, _services.context, &_frame->profile(), _frame->work()};
    _pages = new PageHost(env, this);
  }
  _pages->showPage(_frame->currentPage());
  _pages->show();
  // The new children have no geometry yet, and no resize event need follow to give them one.
  layoutChildren();
  update();
}

void SixtyFrameView::layoutChildren() {
  _bar->setGeometry(0, 0, width(), kBarHeight);
  _logo->setGeometry(0, 0, SixtySideMenu::kWidth, kBarHeight);
  _language->setGeometry(width() - 56 - 20, (kBarHeight - 56) / 2, 56, 56);
  const int count = static_cast<int>(_buttons.size());
  // The row of buttons is centred on the whole width, not on the space between logo and language
  // button. Four buttons have three gaps, 90 pixels; the max keeps an empty row from counting a
  // gap of minus 30.
  const int total = count * SixtyProfileButton::kWidth + std::max(0, count - 1) * kButtonGap;
  int x = (width() - total) / 2;
  for (auto& b : _buttons) {
    if (!b) continue;
    b->setGeometry(x, (kBarHeight - SixtyProfileButton::kHeight) / 2, SixtyProfileButton::kWidth,
                   SixtyProfileButton::kHeight);
    x += SixtyProfileButton::kWidth + kButtonGap;
  }
  if (_menu) _menu->setGeometry(0, kBarHeight, SixtySideMenu::kWidth, height() - kBarHeight);
  if (_pages) {
    _pages->setGeometry(SixtySideMenu::kWidth, kBarHeight, width() - SixtySideMenu::kWidth,
                        height() - kBarHeight);
  }
}

void SixtyFrameView::resizeEvent(QResizeEvent*) { layoutChildren(); }

void SixtyFrameView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& theme = ui::sixtyTheme(this);
  p.fillRect(rect(), ui::qcolor(theme.surface));
  // A phase without a value counts as loading, and every phase but shown paints the progress
  // indicator alone.
  const auto phase = _frame->phase.value().value_or(SixtyFrame::Phase::loading);
  if (phase != SixtyFrame::Phase::shown) {
    ui::paintProgressIndicator(p, QPointF(width() / 2.0, height() / 2.0), 36, kAccent, 0);
    return;
  }
  p.fillRect(QRect(0, 0, width(), kBarHeight), kAccent);
  p.fillRect(QRect(0, kBarHeight, SixtySideMenu::kWidth, height() - kBarHeight), Qt::white);
  // The menu's dividing line takes its last pixel column; the menu's rows end one pixel earlier,
  // so a selected row does not cover it.
  p.fillRect(QRect(SixtySideMenu::kWidth - 1, kBarHeight, 1, height() - kBarHeight),
             QColor(0xFFE0E0E0));
}

// Switches to the tapped profile first and opens the backup menu only afterwards. A right click on
// the second button while the first is active therefore switches, waits for the outcome, and then
// offers the menu for the second. Taps during a hold are dropped.
Future<void> SixtyFrameView::profileTapped(int64_t index, bool menu, QPointF windowPos) {
  if (_frame->profilesHeld()) co_return;
  auto switching = _frame->switchProfile(index);
  const auto notice = co_await model::awaitIn(this, switching);
  showProfileSwitchNotice(this, notice);
  // The menu saves and restores the profile the keyboard is on: only that profile's button
  // opens it, and not over the notice of a switch that did not go through.
  if (!menu || notice || !_frame->backupOpen(index)) co_return;
  openBackupMenu(windowPos);
}

void SixtyFrameView::openBackupMenu(QPointF windowPos) {
  ui::controls::MenuOptions options;
  const auto t = ui::texts();
  // The order matters: the callback gets the index into this list, 0 for saving and 1 for opening
  // a file.
  options.items = {t->save(), t->openFile()};
  options.position = windowPos;
  ui::controls::showTransparentMenu(this, std::move(options), model::bound(this, [this](std::optional<int> chosen) {
    if (!chosen) return;
    if (*chosen == 0) {
      // saveBackup() takes the dialog by reference, so this shared pointer goes on to
      // tellBackup(), which keeps the dialog until the flow ends. The restore below does the same.
      auto dialog = _services.saveDialog;
      auto saving = _frame->saveBackup(*dialog, ui::texts()->profile().toStdString());
      tellBackup(this, saving, dialog);
    } else {
      auto dialog = _services.openDialog;
      auto restoring = _frame->restoreBackup(*dialog);
      tellBackup(this, restoring, dialog);
    }
  }));
}

// --- Profile button

SixtyProfileButton::SixtyProfileButton(int64_t index, QWidget* parent)
    : ui::controls::PaintedButton(parent), _index(index) {
  setAttribute(Qt::WA_Hover);
  setObjectName(QStringLiteral("profileButton%1").arg(index + 1));
  ui::controls::ButtonRules rules;
  rules.leftOnly = false;  // the right button opens the menu
  setRules(rules);
}

void SixtyProfileButton::setActive(bool on) {
  setChecked(on);
  // The cursor depends on both the mark and the hold, so a change of either must pass through
  // here.
  setCursor(on || _held ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void SixtyProfileButton::setHeld(bool held) {
  if (_held == held) return;
  _held = held;
  // Sets the same mark again, only to work out the cursor for the new hold.
  setActive(isChecked());
  update();
}

void SixtyProfileButton::paintButton(QPainter& p, const ui::controls::ButtonState& state) {
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = Qt::transparent;
  // The active colour wins over the hover, and a disabled button shows no hover.
  if (state.checked) {
    fill = kActiveProfile;
  } else if (state.hovered && !state.disabled) {
    fill = QColor(255, 255, 255, 51);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()), 6, 6);
  const QString text = ui::texts()->profile() + QLatin1Char(' ') + QString::number(_index + 1);
  // The text is centred in what the arrow leaves free: 9 pixels of arrow and 7 of margin make the
  // 16 taken off.
  ui::paintText(p, QRectF(0, 0, width() - 16, height()), Qt::AlignCenter, text,
                captionStyle(16, 700, Qt::white));
  paintShellIcon(p, QRectF(width() - 7 - 9, (height() - 9) / 2.0, 9, 9), ShellIcon::arrowDown,
                 Qt::white);
}

bool SixtyProfileButton::takesPress(const QMouseEvent& e) const {
  // Narrows the presses to two buttons because leftOnly is off; the base class still has its say.
  return (e.button() == Qt::LeftButton || e.button() == Qt::RightButton) &&
         ui::controls::PaintedButton::takesPress(e);
}

void SixtyProfileButton::click(const QMouseEvent& e) {
  const QPointF at = mapTo(window(), e.position().toPoint());
  // The menu is asked for by the right button anywhere, or by the left one past kArrowArea, where
  // the arrow is. The position goes out in window coordinates, as the menu needs it.
  Q_EMIT tapped(_index, e.button() == Qt::RightButton || e.position().x() > kArrowArea, at);
}

// --- Side menu

SixtySideMenu::SixtySideMenu(std::vector<PageKind> items, PageKind selected, QWidget* parent)
    : ui::controls::PointerControl(parent), _items(std::move(items)), _selected(selected) {
  // Without tracking, Qt sends moves only while a button is pressed, and the hover would not
  // follow the pointer.
  setMouseTracking(true);
  setObjectName(QStringLiteral("sideMenu"));
}

// Rows start 32 pixels down, so the third item's top is 32 + 2 * kItemHeight. An item that is not
// in the menu gives an empty rectangle.
QRect SixtySideMenu::itemRect(PageKind item) const {
  for (size_t i = 0; i < _items.size(); ++i) {
    if (_items[i] == item) return QRect(0, 32 + static_cast<int>(i) * kItemHeight, kWidth - 1, kItemHeight);
  }
  return {};
}

int SixtySideMenu::rowAt(QPointF p) const {
  // Points above the first row must be turned away before the division: the cast rounds toward
  // zero, so a point slightly above would otherwise count as row 0.
  if (p.x() < 0 || p.x() >= kWidth || p.y() < 32) return -1;
  const int row = static_cast<int>((p.y() - 32) / kItemHeight);
  return row < static_cast<int>(_items.size()) ? row : -1;
}

// The one way to choose a page, for clicks and for callers alike. The signal goes out even when
// the item is already selected.
void SixtySideMenu::selectPage(PageKind item) {
  _selected = item;
  update();
  Q_EMIT pageSelected(item);
}

void SixtySideMenu::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  for (size_t i = 0; i < _items.size(); ++i) {
    const QRect row = itemRect(_items[i]);
    const bool selected = _items[i] == _selected;
    const bool hover = static_cast<int>(i) == _hover;
    if (selected) {
      p.fillRect(row, QColor(0xFFE5F2FF));
      p.fillRect(QRect(row.left(), row.top(), 4, row.height()), kAccent);
    }
    const QColor ink = hover ? kAccent : QColor(Qt::black);
    const QRectF icon(36, row.top() + (row.height() - 22) / 2.0, 22, 22);
    paintShellIcon(p, icon, pageEntry(_items[i]).icon, ink);
    p.setFont(labelFont(_items[i]));
    p.setPen(ink);
    p.drawText(labelBox(_items[i]), Qt::AlignVCenter | Qt::AlignLeft, labelLines(_items[i]).join(u'\n'));
  }
}

QRectF SixtySideMenu::labelBox(PageKind item) const {
  const QRect row = itemRect(item);
  // The icon ends at 36 + 22 = 58, so the label starts 14 pixels after it and stops 8 before the
  // row's end.
  return QRectF(72, row.top(), row.width() - 72 - 8, row.height());
}

// Font and lines come from the same fitting with the same inputs; change the style or box here and
// in labelLines() together, or the lines no longer suit the font.
QFont SixtySideMenu::labelFont(PageKind item) const {
  return ui::fitCaption(itemText(item), captionStyle(14, 700, Qt::black).font(), labelBox(item).size()).font;
}

QStringList SixtySideMenu::labelLines(PageKind item) const {
  return ui::fitCaption(itemText(item), captionStyle(14, 700, Qt::black).font(), labelBox(item).size()).lines;
}

void SixtySideMenu::mouseMoveEvent(QMouseEvent* e) {
  const int row = rowAt(e->position());
  // Repaints only when the pointer enters another row, not at each move.
  if (row != _hover) {
    _hover = row;
    update();
  }
}

void SixtySideMenu::released(QMouseEvent& e) {
  // The row under the pointer at the release counts; a release outside the rows picks nothing.
  const int row = rowAt(e.position());
  if (row >= 0) selectPage(_items[static_cast<size_t>(row)]);
}

void SixtySideMenu::leaveEvent(QEvent*) {
  _hover = -1;
  update();
}

}  // namespace quillon::screens
