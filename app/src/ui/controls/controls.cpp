#include "ui/controls/controls.h"

#include <QApplication>
#include <QDoubleValidator>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QValidator>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>
#include <memory>
#include <numeric>

#include "bridge/diagnostics.h"
#include "logic/l10n/numbers.h"
#include "ui/anim/clock.h"
#include "ui/controls/panels.h"
#include "ui/controls/shapes.h"
#include "ui/input/drawn_keyboard_keys.h"
#include "ui/overlay/file_dialogs.h"
#include "ui/overlay/overlay_host.h"
#include "ui/theme/fonts.h"
#include "ui/theme/frame_theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/painting.h"

namespace quillon::ui::controls {

namespace {

QColor c(Argb a) { return QColor::fromRgba(a.value); }

TextStyle vstyle(double size, int weight, Argb color) {
  return TextStyle{FontFace::visby, size, weight, 1.0, color};
}

QPainterPath roundedPath(const QRectF& r, double radius, bool bottomOnly) {
  QPainterPath path;
  if (radius <= 0) {
    path.addRect(r);
    return path;
  }
  if (!bottomOnly) {
    path.addRoundedRect(r, radius, radius);
    return path;
  }
  path.moveTo(r.topLeft());
  path.lineTo(r.topRight());
  path.arcTo(QRectF(r.right() - 2 * radius, r.bottom() - 2 * radius, 2 * radius, 2 * radius), 0, -90);
  path.arcTo(QRectF(r.left(), r.bottom() - 2 * radius, 2 * radius, 2 * radius), 270, -90);
  path.closeSubpath();
  return path;
}

// Top corners only.
QPainterPath topRoundedPath(const QRectF& r, double radius) {
  QPainterPath path;
  path.moveTo(r.bottomLeft());
  path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
  path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
  path.lineTo(r.bottomRight());
  path.closeSubpath();
  return path;
}

// The text style of a menu's rows.
TextStyle menuRowStyle(const MenuOptions& o, Argb color) {
  return vstyle(o.textSizeAndWeight ? o.textSizeAndWeight->first : 14,
                o.textSizeAndWeight ? o.textSizeAndWeight->second : 500, color);
}

Argb argbOf(const QColor& colour) { return Argb(colour.rgba()); }

// The room a rolling text keeps on either side of its text (its fill, where it paints one).
constexpr int kChoiceMargin = 4;

// A text drawn after its lead (when it has one), the lead in its own colour.
void paintLeadAndText(QPainter& p, const QRectF& r, const std::optional<TextLead>& lead, QColor leadInk,
                      const QString& text, const TextStyle& style) {
  QRectF rest = r;
  if (lead && !lead->text.isEmpty()) {
    paintText(p, r, Qt::AlignLeft | Qt::AlignVCenter, lead->text, style.withColor(argbOf(leadInk)));
    rest.setLeft(r.left() + QFontMetricsF(style.font()).horizontalAdvance(lead->text));
  }
  paintText(p, rest, Qt::AlignLeft | Qt::AlignVCenter, text, style);
}

}  // namespace

// --- transparent menu

TransparentMenu::TransparentMenu(MenuOptions options, QWidget* parent)
    : PointerControl(parent),
      _options(std::move(options)),
      _keys(static_cast<int>(_options.items.size()), static_cast<int>(_options.items.size()),
            _options.currentRow),
      _visibleRows(static_cast<int>(_options.items.size())) {
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  repaintOnThemeChange(this);
  _animation = makeAnimation(this, 300, easeInOutQuart());
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _expand = v.toDouble();
    update();
    placeRowTexts();
  });
  if (_options.rollingWidth) {
    // The rows' rolling texts stand in a layer as tall as the menu has unrolled (it clips
    // them as the menu's shape clips what the menu paints). Presses and moves on them go on
    // to the menu (a widget without mouse tracking would swallow the moves that hover rows).
    _rowClip = new QWidget(this);
    _rowClip->setObjectName(QStringLiteral("menuRowTexts"));
    _rowClip->setMouseTracking(true);
    for (const QString& item : _options.items) {
      auto* text = new OverflowText(item, menuRowStyle(_options, Argb(0xFF000000)), OverflowMethod::scroll, _rowClip);
      text->setContentsMargins(kChoiceMargin, 0, kChoiceMargin, 0);
      text->setMouseTracking(true);
      _rowTexts.push_back(text);
    }
    followLook(this, "menuRows", [this](const Look&) { styleRowTexts(); });
    placeRowTexts();
  }
  _animation->start();
}

OverflowText* TransparentMenu::rowText(int index) const {
  return index >= 0 && index < static_cast<int>(_rowTexts.size()) ? _rowTexts[static_cast<size_t>(index)] : nullptr;
}

TransparentMenu::RowLook TransparentMenu::rowLook(int i) const {
  // Once a key moved it, the keyboard's row shows as the hovered one.
  const int keyRow = _keyDriven ? _keys.current().value_or(-1) : -1;
  const bool lit = i == _hovered || (_hovered < 0 && i == keyRow);
  const Look::Menu& colours = Look::of(this).menu;
  RowLook row;
  if (_options.itemDecoration) row.own = _options.itemDecoration(lit, i);
  if (!row.own && (!_options.decoration || i == _pressed || lit)) {
    row.plainFill = i == _pressed ? colours.pressedFill : lit ? colours.hoverFill : colours.fill;
  }
  row.ink = _options.textColor ? c(*_options.textColor) : colours.text;
  row.leadInk = _options.lead ? c(_options.lead->color) : row.ink;
  if (i == _pressed && !row.own) {
    row.ink = row.leadInk = colours.pressedText;
  } else if (lit || i == _pressed) {
    row.ink = _options.hoverTextColor ? c(*_options.hoverTextColor) : colours.hoverText;
    row.leadInk = _options.lead ? c(_options.lead->hoverColor) : row.ink;
  }
  return row;
}

void TransparentMenu::placeRowTexts() {
  if (!_rowClip) return;
  const double full = _options.itemHeight * static_cast<double>(_visibleRows);
  const QRect clip =
      QRectF(0, _above ? full * (1 - _expand) : 0, _options.width, full * _expand).toAlignedRect();
  _rowClip->setGeometry(clip);
  // Each text where the field shows its choice: from the padding's left, 4 beyond the text at
  // each end and 2 short of the row's top and bottom.
  const double room = std::max(0.0, std::min(*_options.rollingWidth, _options.width - _options.padding.left() -
                                                                          _options.padding.right()));
  const int first = _keys.firstShown();
  for (int i = 0; i < static_cast<int>(_rowTexts.size()); ++i) {
    OverflowText* text = _rowTexts[static_cast<size_t>(i)];
    const bool shown = i >= first && i < first + _visibleRows;
    text->setVisible(shown);
    if (!shown) continue;
    const QRectF r = itemRect(i);
    text->setGeometry(_options.padding.left() - kChoiceMargin - clip.left(),
                      static_cast<int>(std::lround(r.top())) + 2 - clip.top(),
                      static_cast<int>(room) + 2 * kChoiceMargin,
                      std::max(0, static_cast<int>(std::lround(_options.itemHeight)) - 4));
  }
}

// The texts stand on the rows' fills as the menu paints them (a fill of their own would show
// its edges as hairlines where the TKL canvas is drawn scaled down).
void TransparentMenu::styleRowTexts() {
  for (int i = 0; i < static_cast<int>(_rowTexts.size()); ++i) {
    _rowTexts[static_cast<size_t>(i)]->setTextStyle(menuRowStyle(_options, argbOf(rowLook(i).ink)));
  }
}

void TransparentMenu::changed() {
  update();
  styleRowTexts();
  placeRowTexts();
}

void TransparentMenu::setPlacement(int visibleRows, bool above) {
  const int rows = static_cast<int>(_options.items.size());
  _visibleRows = std::clamp(visibleRows, 0, rows);
  _above = above;
  const int first = _keys.firstShown();
  _keys = MenuKeys(rows, _visibleRows, _keys.current());
  // A new placement keeps the shown rows where it can.
  _keys.scroll(first - _keys.firstShown());
  changed();
}

QRectF TransparentMenu::itemRect(int index) const {
  return QRectF(0, (index - _keys.firstShown()) * _options.itemHeight, _options.width,
                _options.itemHeight);
}

int TransparentMenu::itemAt(QPointF p) const {
  const double shown = _options.itemHeight * _visibleRows;
  if (p.x() < 0 || p.x() >= _options.width || p.y() < 0 || p.y() >= shown) return -1;
  const int i = _keys.firstShown() + static_cast<int>(p.y() / _options.itemHeight);
  return i < static_cast<int>(_options.items.size()) && p.y() < height() * 1.0 ? i : -1;
}

void TransparentMenu::closeWithAnimation(std::function<void()> then) {
  if (_closing || _expand <= 0) {
    if (then) then();
    return;
  }
  _closing = true;
  if (_tipTarget) delete _tipTarget.data();
  _animation->stop();
  auto* back = makeAnimation(this, static_cast<int>(300 * _expand), easeInOutQuart(), _expand, 0.0);
  connect(back, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _expand = v.toDouble();
    update();
    placeRowTexts();
  });
  connect(back, &QVariantAnimation::finished, this, [then] {
    if (then) then();
  });
  back->start(QAbstractAnimation::DeleteWhenStopped);
}

void TransparentMenu::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Unrolls from the anchor: downwards below it, upwards above it.
  const double full = _options.itemHeight * static_cast<double>(_visibleRows);
  const QRectF box(0, _above ? full * (1 - _expand) : 0, _options.width, full * _expand);
  if (box.height() <= 0) return;
  const Look::Menu& colours = Look::of(this).menu;
  const MenuDecoration deco =
      _options.decoration.value_or(MenuDecoration{argbOf(colours.fill), argbOf(colours.border)});
  // Above its anchor the menu is not joined to it: every corner is rounded.
  const QPainterPath shape =
      roundedPath(box.adjusted(0.5, 0, -0.5, -0.5), deco.radius, deco.bottomOnly && !_above);
  p.setClipPath(shape);
  p.fillPath(shape, c(deco.fill));
  for (int i = _keys.firstShown(); i < static_cast<int>(_options.items.size()); ++i) {
    const QRectF r = itemRect(i);
    if (r.top() >= box.bottom()) break;
    const RowLook row = rowLook(i);
    if (row.own) {
      p.fillPath(roundedPath(r, row.own->radius, row.own->bottomOnly && !_above), c(row.own->fill));
    } else if (row.plainFill) {
      p.fillRect(r, *row.plainFill);
    }
    // A rolling row's text draws itself.
    if (_options.rollingWidth) continue;
    const QRectF text = r.adjusted(_options.padding.left(), _options.padding.top(),
                                   -_options.padding.right(), -_options.padding.bottom());
    // The menu is as wide as its widest row (showTransparentMenu): every row is drawn whole.
    paintLeadAndText(p, text, _options.lead, row.leadInk, _options.items[static_cast<size_t>(i)],
                     menuRowStyle(_options, argbOf(row.ink)));
  }
  p.setClipping(false);
  p.setPen(QPen(c(deco.border), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(shape);
}

void TransparentMenu::pressed(QMouseEvent& e) {
  _pressed = itemAt(e.position());
  changed();
}

void TransparentMenu::released(QMouseEvent& e) {
  const int over = itemAt(e.position());
  const int pressed = std::exchange(_pressed, -1);
  changed();
  if (pressed >= 0 && over == pressed) Q_EMIT chosen(pressed);
}

void TransparentMenu::mouseMoveEvent(QMouseEvent* e) { hover(itemAt(e->position())); }

void TransparentMenu::keyPressEvent(QKeyEvent* e) {
  if (_closing) return;
  switch (_keys.key(e->key())) {
    case MenuKeys::Action::none:
      if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) break;
      QWidget::keyPressEvent(e);
      return;
    case MenuKeys::Action::moved:
      _keyDriven = true;
      _hovered = -1;
      changed();
      break;
    case MenuKeys::Action::choose:
      Q_EMIT chosen(*_keys.current());
      break;
    case MenuKeys::Action::dismiss:
      Q_EMIT dismissed();
      break;
  }
  e->accept();
}

void TransparentMenu::wheelEvent(QWheelEvent* e) {
  // A turn over the menu scrolls the rows that do not fit (and closes nothing).
  const int steps = e->angleDelta().y() / 120;
  if (steps != 0 && _keys.scroll(-steps)) {
    hover(itemAt(e->position()));
    changed();
  }
  e->accept();
}

void TransparentMenu::leaveEvent(QEvent*) { hover(-1); }

void TransparentMenu::hover(int index) {
  if (index == _hovered) return;
  _hovered = index;
  _keys.point(index);
  changed();
  // A row's bubble: a target over the row that the pointer passes through; the old row's
  // bubble goes with its target.
  if (_tipTarget) delete _tipTarget.data();
  if (index < 0 || _closing || !_options.itemTip) return;
  TooltipContent tip = _options.itemTip(index);
  if (!tip.hasText() && !tip.hasAnimation()) return;
  auto* target = new QWidget(this);
  target->setObjectName(QStringLiteral("menuRowTip"));
  target->setAttribute(Qt::WA_TransparentForMouseEvents);
  target->setGeometry(itemRect(index).toAlignedRect());
  target->show();
  auto* controller = new TooltipController(target, std::move(tip));
  controller->setFollowPointer(false);
  controller->show();
  _tipTarget = target;
}

TooltipController* TransparentMenu::rowTip() const {
  return _tipTarget ? _tipTarget->findChild<TooltipController*>() : nullptr;
}

namespace {

// Watches the logical size of the window on the screen (for a menu in the TKL canvas, the
// window that shows the canvas, not the canvas, whose size stays) after the first frame; a
// change ends the menu.
class WindowWatch : public QObject {
 public:
  WindowWatch(QWidget* window, std::function<void()> onChange)
      : QObject(window), _window(window), _onChange(std::move(onChange)) {
    window->installEventFilter(this);
    UiTimer::singleShot(this, 0, [this] { _size = _window->size(); });
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Resize && _size.isValid() && !_size.isEmpty() &&
        _window->size() != _size) {
      _size = _window->size();
      if (auto fn = std::exchange(_onChange, nullptr)) fn();
    }
    return false;
  }

 private:
  QWidget* _window;
  QSize _size;
  std::function<void()> _onChange;
};

// Keeps a menu on the widget it belongs to: a move or resize of the widget or of any of its
// parents up to the window places the menu again; the widget hidden or gone ends the menu.
class AnchorWatch : public QObject {
 public:
  AnchorWatch(QObject* owner, QWidget* anchor, QWidget* window, std::function<void()> follow,
              std::function<void()> lost)
      : QObject(owner), _anchor(anchor), _follow(std::move(follow)), _lost(std::move(lost)) {
    for (QWidget* w = anchor; w && w != window; w = w->parentWidget()) {
      w->installEventFilter(this);
      _watched.emplace_back(w);
    }
    connect(anchor, &QObject::destroyed, this, [this] { loseAnchor(); });
  }
  ~AnchorWatch() override {
    for (const auto& w : _watched) {
      if (w) w->removeEventFilter(this);
    }
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::Move:
      case QEvent::Resize:
        if (_anchor && _follow) _follow();
        break;
      case QEvent::Hide:
        loseAnchor();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void loseAnchor() {
    _follow = nullptr;
    if (auto fn = std::exchange(_lost, nullptr)) fn();
  }
  QPointer<QWidget> _anchor;
  std::vector<QPointer<QWidget>> _watched;
  std::function<void()> _follow;
  std::function<void()> _lost;
};

}  // namespace

QPointer<TransparentMenu> showTransparentMenu(QWidget* context, MenuOptions options,
                                              std::function<void(std::optional<int>)> done) {
  OverlayHost* host = context ? OverlayHost::of(context) : nullptr;
  if (!host) {
    if (done) done(std::nullopt);
    return nullptr;
  }
  struct Open {
    OnceResult<int> result;
    QPointer<OverlayEntry> backdrop, box;
    QPointer<TransparentMenu> menu;
    QPointer<WindowWatch> watch;
    bool ended = false;
  };
  auto open = std::make_shared<Open>(Open{OnceResult<int>(std::move(done)), {}, {}, {}, {}});
  // The one way the menu ends: the result first, then the roll-up, then the layers go.
  auto end = [open](std::optional<int> result, bool animate) {
    if (open->ended) return;
    open->ended = true;
    open->result.complete(result);
    if (open->watch) open->watch->deleteLater();
    auto removeAll = [open] {
      if (open->backdrop) open->backdrop->remove();
      if (open->box) open->box->remove();
    };
    if (animate && open->menu) {
      open->menu->closeWithAnimation(removeAll);
    } else {
      removeAll();
    }
  };

  // As wide as the widest row, so that every row shows whole (rows that roll fit the width
  // they are given).
  if (!options.rollingWidth) {
    const QFontMetricsF fm(menuRowStyle(options, Argb(0xFF000000)).font());
    const double lead = options.lead ? fm.horizontalAdvance(options.lead->text) : 0;
    double widest = 0;
    for (const QString& item : options.items) widest = std::max(widest, lead + fm.horizontalAdvance(item));
    options.width = std::max(options.width, std::ceil(widest + options.padding.left() +
                                                      options.padding.right() + 2));
  }
  const QPointF at = menuPosition(options.position, options.itemHeight, options.scale);
  client::Line() << "showTransparentMenue: global=(" << options.position.x() << ", "
                 << options.position.y() << "), local=(" << at.x() << ", " << at.y()
                 << "), scale=" << options.scale;
  // Where the menu stands now: against its anchor when it has one, else at its position;
  // inside the window either way.
  const QPointer<QWidget> anchor = options.anchor;
  const double overlap = options.anchorOverlap, rowHeight = options.itemHeight,
               width = options.width;
  const int rows = static_cast<int>(options.items.size());
  QWidget* window = host->window();
  auto place = [anchor, overlap, rowHeight, width, rows, at, window]() {
    QRectF from(at, QSizeF(0, 0));
    double reach = 0;
    if (anchor) {
      from = QRectF(anchor->mapTo(window, QPointF(0, 0)), QSizeF(anchor->size()));
      reach = overlap;
    }
    return placeMenu(from, QSizeF(window->size()), rowHeight, rows, width, reach);
  };
  const MenuPlacement placed = place();

  auto* backdrop = new PassThroughBackdrop([end](const BackdropEvent& e) {
    if (e.kind == BackdropEvent::Kind::release || e.kind == BackdropEvent::Kind::wheel) {
      end(std::nullopt, true);
    }
  });
  backdrop->setObjectName(QStringLiteral("menuBackdrop"));
  open->backdrop = backdrop;
  host->insert(backdrop);

  auto* box = new OverlayEntry;
  box->setObjectName(QStringLiteral("transparentMenu"));
  box->setFillsWindow(false);
  box->setGeometry(placed.rect.adjusted(0, 0, 0, placed.rect.height() > 0 ? 0 : 1).toAlignedRect());
  auto* menu = new TransparentMenu(std::move(options), box);
  menu->setPlacement(placed.visibleRows, placed.above);
  menu->setGeometry(0, 0, box->width(), box->height());
  open->menu = menu;
  open->box = box;
  QObject::connect(menu, &TransparentMenu::chosen, box, [end](int i) { end(i, true); });
  QObject::connect(menu, &TransparentMenu::dismissed, box, [end] { end(std::nullopt, true); });
  // The window closing (or anyone taking the layer away) ends the menu with nothing.
  QObject::connect(box, &QObject::destroyed, [open] {
    // Gone with its window: only the answer is left to give.
    open->ended = true;
    open->result.complete(std::nullopt);
  });
  QObject::connect(box, &OverlayEntry::removed, [end] { end(std::nullopt, false); });
  host->insert(box);
  if (anchor) {
    new AnchorWatch(box, anchor, window, [box, menu, place] {
      const MenuPlacement now = place();
      menu->setPlacement(now.visibleRows, now.above);
      box->setGeometry(now.rect.toAlignedRect());
      menu->setGeometry(0, 0, box->width(), box->height());
    }, [end] { end(std::nullopt, false); });
  }
  menu->setFocus(Qt::PopupFocusReason);
  open->watch = new WindowWatch(hostWindow(host->window()), [end] { end(std::nullopt, true); });
  return menu;
}

// --- drop-down field

DropdownField::DropdownField(std::vector<QString> items, std::optional<int> current, Style st,
                             QWidget* parent)
    : PaintedButton(parent), _items(std::move(items)), _current(current), _style(st) {
  if (_current && (*_current < 0 || *_current >= static_cast<int>(_items.size()))) _current.reset();
  setCursor(Qt::PointingHandCursor);
  connect(this, &PaintedButton::clicked, this, &DropdownField::open);
  setFocusPolicy(Qt::ClickFocus);
  _arrowAnimation = makeAnimation(this, 200, easeInOut());
  connect(_arrowAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _arrow = v.toDouble();
    update();
  });
  repaintOnThemeChange(this);
  if (_style.itemTip) {
    _tip = new TooltipController(this, {});
    _tip->setContentSource([this] { return _current ? _style.itemTip(*_current) : TooltipContent(); });
  }
  if (isBox()) {
    const QFontMetricsF fm(vstyle(12, 500, Argb(0xFF000000)).font());
    const double w = dropdownBoxWidth(_items, _style.minWidth,
                                      [&fm](const QString& s) { return fm.horizontalAdvance(s); });
    resize(static_cast<int>(std::ceil(w)), 27);
  }
  // A choice too long for the box rolls to its end and back; the whole text is in its tooltip.
  // Presses on it go on to the box.
  _choice = new OverflowText({}, vstyle(12, 500, Argb(0xFF000000)), OverflowMethod::scroll, this);
  followLook(this, "dropdownChoice", [this](const Look&) { showChoice(); });
}

void DropdownField::showChoice() {
  const bool rolls = !isBox() && _style.rollingChoice.has_value();
  _choice->setVisible((isBox() || rolls) && _current.has_value());
  if (!_choice->isVisibleTo(this)) return;
  if (rolls) {
    // The field's choice: 12 from its left edge on the field's fill, which reaches beyond the
    // text as the box's does (so that a step repaints the strip alone, also scaled down).
    _choice->setTextStyle(_style.itemText.value_or(Look::of(this).dropdown.text));
    _choice->setFill(c(_style.decoration.value_or(fieldDecoration()).fill));
    _choice->setContentsMargins(kChoiceMargin, 0, kChoiceMargin, 0);
    const double room = std::min(*_style.rollingChoice, std::max(0.0, width() - 12 - 30.0));
    _choice->setGeometry(12 - kChoiceMargin, 2, static_cast<int>(room) + 2 * kChoiceMargin, std::max(0, height() - 4));
    _choice->setText(_items[static_cast<size_t>(*_current)]);
    return;
  }
  _choice->setTextStyle(vstyle(12, 500, argbOf(Look::of(this).dropdownBox.text)));
  // On the box's fill, clear of its one-pixel outline also when the page is drawn scaled down
  // (a pixel of margin more, so the strip's fill never covers the outline's device pixel). The
  // fill reaches 4 px beyond the text at each end (clear of the arrow): a step's repaint,
  // rounded out to whole pixels of a scaled-down page, then still falls on the strip alone.
  _choice->setFill(Look::of(this).dropdownBox.fill);
  _choice->setContentsMargins(kChoiceMargin, 0, kChoiceMargin, 0);
  _choice->setGeometry(16 - kChoiceMargin, 2, std::max(0, width() - 35) + 2 * kChoiceMargin,
                       std::max(0, height() - 4));
  _choice->setText(_items[static_cast<size_t>(*_current)]);
}

void DropdownField::resizeEvent(QResizeEvent* e) {
  PaintedButton::resizeEvent(e);
  showChoice();
}

void DropdownField::showEvent(QShowEvent* e) {
  PaintedButton::showEvent(e);
  showChoice();
}

bool DropdownField::isBox() const { return _style.box.value_or(Look::of(this).dropdown.box); }

MenuDecoration DropdownField::fieldDecoration() const {
  const Look::Dropdown& look = Look::of(this).dropdown;
  return MenuDecoration{argbOf(look.fill), argbOf(_style.onTile ? look.borderOnTile : look.border), look.radius,
                        false};
}

void DropdownField::turnArrow(double to) {
  _arrowAnimation->stop();
  if (_arrow == to) return;
  _arrowAnimation->setStartValue(_arrow);
  _arrowAnimation->setEndValue(to);
  _arrowAnimation->setDuration(std::max(1, static_cast<int>(200 * std::abs(to - _arrow))));
  _arrowAnimation->start();
}

void DropdownField::setStyle(const Style& style) {
  _style = style;
  showChoice();
  update();
}

void DropdownField::setCurrent(std::optional<int> index) {
  if (index && (*index < 0 || *index >= static_cast<int>(_items.size()))) index.reset();
  if (index == _current) return;
  _current = index;
  showChoice();
  update();
}

void DropdownField::open() {
  if (!_current) return;
  // The field's menu lists the other items under it; the box's lists every option.
  const bool others = !isBox();
  const QPointF origin = mapTo(window(), QPointF(0, 0));
  MenuOptions o;
  const auto rows = menuRows(static_cast<int>(_items.size()), _current, others && !_style.menuListsChoice);
  for (int r : rows) o.items.push_back(_items[static_cast<size_t>(r)]);
  o.width = width();
  o.itemHeight = height();
  o.padding = _style.menuPadding;
  if (others) {
    const Look::Dropdown& look = Look::of(this).dropdown;
    MenuDecoration d = _style.decoration.value_or(fieldDecoration());
    d.bottomOnly = true;
    o.decoration = d;
    o.position = origin + QPointF(0, height() - 2);
    o.anchorOverlap = 2;
    o.padding = QMargins(12, 0, 8, 0);
    o.textColor = _style.itemText ? _style.itemText->color : look.text.color;
    o.hoverTextColor = argbOf(look.rowHoverText);
    if (_style.itemText) o.textSizeAndWeight = std::pair(_style.itemText->size, _style.itemText->weight);
    // Names that roll in the field roll in their rows as well, and a lead goes before each; the
    // rows then draw the items as the field draws its choice.
    if (_style.rollingChoice || _style.itemLead) {
      const TextStyle item = _style.itemText.value_or(look.text);
      o.textSizeAndWeight = std::pair(item.size, item.weight);
      o.rollingWidth = _style.rollingChoice;
      if (!_style.rollingChoice) o.lead = _style.itemLead;
    }
    const int count = static_cast<int>(rows.size());
    o.itemDecoration = [d, count, hover = argbOf(look.rowHover)](bool hovered, int index) -> std::optional<MenuDecoration> {
      MenuDecoration row = d;
      row.radius = index == count - 1 ? d.radius : 0;
      if (hovered) row.fill = hover;
      return row;
    };
    turnArrow(1);
  } else {
    o.position = origin + QPointF(0, height());
  }
  o.anchor = this;
  // The keyboard starts on the shown choice where the menu lists it.
  for (size_t r = 0; r < rows.size(); ++r) {
    if (rows[r] == *_current) o.currentRow = static_cast<int>(r);
  }
  if (_style.itemTip) {
    o.itemTip = [tip = _style.itemTip, rows](int r) {
      return r >= 0 && r < static_cast<int>(rows.size()) ? tip(rows[static_cast<size_t>(r)]) : TooltipContent();
    };
    // The field's own bubble gives way to the menu's.
    _tip->hide();
  }
  _open.opened();
  Q_EMIT menuOpenChanged(true);
  update();
  QPointer<DropdownField> self(this);
  _menu = showTransparentMenu(this, std::move(o), [self, rows, others](std::optional<int> r) {
    if (!self) return;
    const bool last = self->_open.closed();
    if (last && others) {
      self->turnArrow(0);
    }
    if (r && *r >= 0 && *r < static_cast<int>(rows.size())) {
      const int chosen = rows[static_cast<size_t>(*r)];
      self->_current = chosen;
      self->showChoice();
      self->update();
      Q_EMIT self->changed(chosen);
    }
    if (self) {
      self->update();
      Q_EMIT self->menuOpenChanged(false);
    }
  });
}

void DropdownField::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
    case Qt::Key_Up:
      if (!isOpen()) open();
      e->accept();
      return;
    default:
      PaintedButton::keyPressEvent(e);
  }
}

void DropdownField::paintButton(QPainter& p, const ButtonState&) {
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const Look& look = Look::of(this);
  if (isBox()) {
    const Look::DropdownBox& box = look.dropdownBox;
    p.fillRect(rect(), box.fill);
    p.setPen(QPen(_style.borderColor ? c(*_style.borderColor) : _style.onSelectedTile ? box.selectedBorder : box.border, 1));
    p.drawRect(r);
    // The small downward arrow, 8 from the right edge.
    const QRectF a(width() - 8 - 5.0, (height() - 5) / 2.0, 5, 5);
    QPainterPath chevron;
    chevron.moveTo(a.left(), a.top() + 1);
    chevron.lineTo(a.right(), a.top() + 1);
    chevron.lineTo(a.center().x(), a.bottom());
    chevron.closeSubpath();
    p.fillPath(chevron, box.arrow);
    return;
  }
  if (!_current) {
    paintProgressIndicator(p, r.center(), 24, look.dropdown.progress, 0);
    return;
  }
  const MenuDecoration d = _style.decoration.value_or(fieldDecoration());
  const bool joined = isOpen() && !(_menu && _menu->opensAbove());
  const QPainterPath shape = joined ? topRoundedPath(r, d.radius) : roundedPath(r, d.radius, false);
  p.fillPath(shape, c(d.fill));
  if (!_style.plain) {
    p.setPen(QPen(c(d.border), 1));
    p.drawPath(shape);
  }
  if (!_style.rollingChoice) {
    // The choice has the room up to 2 before the chevron (16 wide, 12 from the right edge).
    paintLeadAndText(p, QRectF(12, 0, width() - 12 - 30.0, height()), _style.itemLead,
                     _style.itemLead ? c(_style.itemLead->color) : QColor(), _items[static_cast<size_t>(*_current)],
                     _style.itemText.value_or(look.dropdown.text));
  }
  p.save();
  p.translate(width() - 12 - 8.0, height() / 2.0);
  p.rotate(_arrow * 180.0);
  paintIcon(p, QRectF(-8, -8, 16, 16), QStringLiteral("arrow_down"), look.dropdown.chevron);
  p.restore();
}

// --- switch

CustomSwitch::CustomSwitch(bool value, QWidget* parent)
    : PointerControl(parent), _value(value), _knob(switchKnobLeft(value)) {
  setFixedSize(78, 25);
  setCursor(Qt::PointingHandCursor);
  _slide = makeAnimation(this, 100, easeInOut());
  connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _knob = v.toDouble();
    update();
  });
  repaintOnThemeChange(this);
}

void CustomSwitch::setScale(double scale) {
  _scale = scale;
  setFixedSize(static_cast<int>(std::ceil(78 * scale)), static_cast<int>(std::ceil(25 * scale)));
  update();
}

void CustomSwitch::setValue(bool on) {
  if (on == _value) return;
  _value = on;
  _slide->stop();
  _slide->setStartValue(_knob);
  _slide->setEndValue(switchKnobLeft(on));
  _slide->start();
}

void CustomSwitch::setInteractive(bool on) {
  if (on == _interactive) return;
  _interactive = on;
  setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void CustomSwitch::showEvent(QShowEvent*) {
  // The knob slides in from the other end when the switch first appears (where the look says).
  if (_shown || !Look::of(this).switches.slidesIn) return;
  _shown = true;
  _slide->setStartValue(switchKnobLeft(!_value));
  _slide->setEndValue(switchKnobLeft(_value));
  _knob = switchKnobLeft(!_value);
  _slide->start();
}

void CustomSwitch::released(QMouseEvent& e) {
  if (!releasedInside(e)) return;
  if (!_interactive) return;
  Q_EMIT toggleRequested(!_value);
}

void CustomSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Look::Switch& look = Look::of(this).switches;
  const QColor track = !_interactive ? look.idle : _value ? look.on : look.off;
  p.scale(_scale, _scale);
  p.setPen(Qt::NoPen);
  p.setBrush(track);
  p.drawRoundedRect(QRectF(0, 0, 78, 25), 12.5, 12.5);
  TextStyle label{FontFace::visby, 9.89, 600, 1.0, Argb(0xFFFFFFFF)};
  QFont f = label.font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.31);
  p.setFont(f);
  p.setPen(look.onText);
  p.drawText(QRectF(12, 7, 20, 17).adjusted(-4, -4, 4, 0), Qt::AlignCenter, QStringLiteral("ON"));
  p.setPen(look.offText);
  p.drawText(QRectF(78 - 5 - 24, 7, 24, 17.5).adjusted(-4, -4, 4, 0), Qt::AlignCenter,
             QStringLiteral("OFF"));
  p.setPen(Qt::NoPen);
  p.setBrush(look.knob);
  p.drawRoundedRect(QRectF(_knob, 3.75, 31, 17.5), 8.75, 8.75);
}

// --- sliders

RectSlider::RectSlider(double value, double min, double max, Style st, QWidget* parent)
    : PointerControl(parent), _value(value), _min(min), _max(std::max(min, max)), _style(st) {
  setCursor(Qt::PointingHandCursor);
}

void RectSlider::setStyle(const Style& style) {
  _style = style;
  update();
}

void RectSlider::setValue(double v) {
  _value = v;
  update();
}

void RectSlider::setRange(double min, double max) {
  _min = min;
  _max = std::max(min, max);
  update();
}

void RectSlider::setBubbleText(const QString& text) {
  _bubbleText = text;
  update();
}

QRectF RectSlider::box() const {
  // The thumb line reaches 13 above and up to 13 below the box; a round thumb keeps its half
  // inside the widget at either end.
  const double above = std::max(0.0, -_style.extensionStart);
  const double below = std::max(0.0, _style.extensionEnd);
  const double side =
      _style.roundThumb ? std::max(4.5, _style.roundThumb->preferredSize(true).width() / 2) : 4.5;
  return QRectF(side, above, std::max(0.0, width() - 2 * side),
                std::max(0.0, height() - above - below));
}

QRectF RectSlider::trackRect() const {
  const QRectF b = box();
  return rectTrackRect(b.size(), b.topLeft(), _style.trackHeight);
}

void RectSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track = trackRect();
  if (track.height() <= 0) return;
  const auto x = thumbX(track, _value, _min, _max);
  if (!x) return;  // a range of no width draws nothing
  const double radius = _style.cornerRadius ? rectTrackRadius(track.height(), _style.cornerRadius) : 0;
  QPainterPath shape;
  shape.addRoundedRect(track, radius, radius);
  p.fillPath(shape, c(_style.inactiveColor));
  if (*x > track.left()) {
    p.save();
    p.setClipRect(QRectF(track.left(), track.top(), *x - track.left(), track.height()));
    p.fillPath(shape, c(_style.activeColor));
    p.restore();
  }
  const QPointF centre(*x, box().center().y());
  if (!_style.roundThumb) {
    const ThumbLine line = rectThumbLine(centre, box().height(), _style.extensionStart,
                                         _style.extensionEnd);
    p.setPen(QPen(c(_style.thumbColor), 3, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(line.x, line.top), QPointF(line.x, line.bottom));
    return;
  }
  RoundThumb thumb = *_style.roundThumb;
  if (!_interactive) thumb.thumbSize = thumb.disabledThumbSize;
  const double activation = _dragging ? 1 : 0;
  paintRoundThumb(p, centre, thumb, activation, c(_style.thumbFill), c(_style.thumbColor));
  if (_style.bubble && _dragging) {
    const QString label = _bubbleText.isEmpty() ? QString::number(std::lround(_value)) : _bubbleText;
    paintValueIndicator(p, centre, label, *_style.bubble, thumb.preferredSize(true).height(),
                        activation, 1);
  }
}

bool RectSlider::takesPress(const QMouseEvent& e) const {
  if (!_interactive || e.button() != Qt::LeftButton) return false;
  // The room above a round thumb's box is the bubble's: a press there is not on the slider.
  return !_style.roundThumb || e.position().y() >= box().top() - 4;
}

void RectSlider::pressed(QMouseEvent& e) {
  _dragging = true;
  update();
  Q_EMIT changed(valueAtX(trackRect(), e.position().x(), _min, _max));
}

void RectSlider::mouseMoveEvent(QMouseEvent* e) {
  if (_dragging) Q_EMIT changed(valueAtX(trackRect(), e->position().x(), _min, _max));
}

void RectSlider::released(QMouseEvent&) {
  if (!std::exchange(_dragging, false)) return;
  update();
  Q_EMIT changeEnded(_value);
}

HueSlider::HueSlider(double hue, QWidget* parent) : PointerControl(parent), _hue(hue) {
  setCursor(Qt::PointingHandCursor);
}

void HueSlider::setHue(double hue) {
  _hue = hue;
  update();
}

void HueSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track = hueTrackRect(size());
  const QRectF grown = track.adjusted(-1, -1, 1, 1);
  {
    QImage img(size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter ip(&img);
    ip.setRenderHint(QPainter::Antialiasing);
    ip.setPen(Qt::NoPen);
    ip.setBrush(QColor::fromRgba(0x44000000));
    ip.drawRoundedRect(grown.translated(0, 2.12), grown.height() / 2, grown.height() / 2);
    ip.end();
    p.drawImage(0, 0, gaussianBlur(img, 2));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(grown, grown.height() / 2, grown.height() / 2);
  QLinearGradient g(track.topLeft(), track.topRight());
  for (int i = 0; i <= 6; ++i) {
    g.setColorAt(i / 6.0, QColor::fromHsvF(static_cast<float>(std::fmod(i * 60.0, 360.0) / 360.0), 1, 1));
  }
  p.setBrush(g);
  p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  const auto x = thumbX(track, _hue, 0, 360);
  if (!x) return;
  const QPointF centre(*x, height() / 2.0);
  paintShadowCircle(p, centre, (0.7 + 0.3 * (_dragging ? 1.0 : 0.0)) * 7.2);
  const double h = clampToRange(_hue, 0, 360);
  p.setBrush(QColor::fromHsvF(static_cast<float>(std::fmod(h, 360.0) / 360.0), 1, 1));
  p.setPen(QPen(Qt::white, 1));
  p.drawEllipse(centre, 6, 6);
}

void HueSlider::pressed(QMouseEvent& e) {
  _dragging = true;
  Q_EMIT changed(valueAtX(hueTrackRect(size()), e.position().x(), 0, 360));
}
void HueSlider::mouseMoveEvent(QMouseEvent* e) {
  if (_dragging) Q_EMIT changed(valueAtX(hueTrackRect(size()), e->position().x(), 0, 360));
}
void HueSlider::released(QMouseEvent&) {
  if (std::exchange(_dragging, false)) Q_EMIT changeEnded(_hue);
  update();
}

// --- number field

namespace {

// What a number field takes as it is typed: digits and one decimal sign, the language's or a
// point (l10n/numbers.h).
class DecimalChars : public QValidator {
 public:
  DecimalChars(QChar separator, QObject* parent) : QValidator(parent), _separator(separator) {}
  State validate(QString& input, int&) const override {
    return l10n::decimalCharsFit(input, _separator) ? Acceptable : Invalid;
  }

 private:
  QChar _separator;
};

}  // namespace

NumberField::NumberField(NumberRules rules, double value, QString unit, QWidget* parent)
    : QWidget(parent), _rules(rules), _value(value), _unitText(std::move(unit)) {
  setFixedSize(46, 22);
  _edit = new QLineEdit(this);
  _edit->setFrame(false);
  _edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  _edit->setValidator(new DecimalChars(_rules.separator(), _edit));
  _edit->setText(_rules.format(value));
  _edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
  _edit->installEventFilter(this);
  // Focus loss commits through the event filter; Return commits here.
  connect(_edit, &QLineEdit::returnPressed, this, &NumberField::commit);
  _unit = new QWidget(this);
  _unit->setCursor(Qt::SizeHorCursor);
  _unit->installEventFilter(this);
  // A press held on the label without moving steps the value up, as a double click does.
  _longPress = new UiTimer(this);
  _longPress->setSingleShot(true);
  connect(_longPress, &UiTimer::timeout, this, [this] { report(_rules.increment(_value)); });
  setFontSize(10);
  repaintOnThemeChange(this);
  followLook(_edit, "text", [this](const Look& look) {
    QPalette pal = _edit->palette();
    pal.setColor(QPalette::Text, look.numberField.text);
    _edit->setPalette(pal);
  });
}

void NumberField::setFontSize(double size) {
  _fontSize = size;
  _edit->setFont(fontFor(FontFace::visby, size, 600));
  _edit->setGeometry(4, 0, width() - 4 - 24, height());
  _unit->setGeometry(width() - 24, 0, 24, height());
}

void NumberField::setValue(double v) {
  _value = v;
  if (!_edit->hasFocus() && _edit->text() != _rules.format(v)) _edit->setText(_rules.format(v));
  update();
}

void NumberField::report(std::optional<double> v) {
  if (v) Q_EMIT changed(*v);
}

void NumberField::commit() {
  const auto out = _rules.commit(_edit->text(), _value);
  _edit->setText(out.text);
  report(out.report);
}

bool NumberField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _edit && event->type() == QEvent::FocusOut) commit();
  if (watched == _unit) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        _dragging = true;
        _dragOriginX = m->position().x();
        _dragOriginValue = _value;
        _pressedAt = m->position();
        _longPress->start(kLongPressMs);
        return true;
      }
      case QEvent::MouseMove:
        if (_dragging) {
          auto* m = static_cast<QMouseEvent*>(event);
          // A pointer that moves (more than a pixel: a mouse's slop) drags instead.
          const QPointF moved = m->position() - _pressedAt;
          if (std::abs(moved.x()) > 1 || std::abs(moved.y()) > 1) _longPress->stop();
          report(_rules.drag(_dragOriginValue, _dragOriginX, m->position().x(), pixelsPerStep, _value));
        }
        return true;
      case QEvent::MouseButtonRelease:
        _dragging = false;
        _longPress->stop();
        return true;
      case QEvent::MouseButtonDblClick:
        report(_rules.increment(_value));
        return true;
      case QEvent::Paint: {
        QPainter p(_unit);
        paintText(p, QRectF(0, 0, 24, height()), Qt::AlignCenter, _unitText,
                  TextStyle{FontFace::visby, _fontSize, 600, 1.0, argbOf(Look::of(this).numberField.text)});
        return true;
      }
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void NumberField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Look::NumberField& look = Look::of(this).numberField;
  p.setPen(QPen(look.border, 1));
  p.setBrush(look.fill);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

// --- tooltip

TooltipController::TooltipController(QWidget* target, TooltipContent content)
    : QObject(target), _target(target), _content(std::move(content)) {
  _timer = new UiTimer(this);
  connect(_timer, &UiTimer::timeout, this, &TooltipController::expire);
  target->installEventFilter(this);
}

TooltipController::~TooltipController() { removeBubble(); }

void TooltipController::setFollowPointer(bool on) { _followPointer = on; }

void TooltipController::show() {
  _timer->stop();
  if (auto ms = _rules.requestShow(isShown())) _timer->start(*ms);
}

void TooltipController::hide() {
  _timer->stop();
  if (auto ms = _rules.requestHide()) _timer->start(*ms);
}

void TooltipController::expire() {
  if (!_target || !_target->isVisible()) {
    _rules.reset();
    return;
  }
  switch (_rules.expire()) {
    case TooltipTimingRules::Pending::show: createBubble(); break;
    case TooltipTimingRules::Pending::hide: removeBubble(); break;
    case TooltipTimingRules::Pending::none: break;
  }
}

bool TooltipController::eventFilter(QObject*, QEvent* e) {
  switch (e->type()) {
    case QEvent::Enter:
      if (_followPointer) show();
      break;
    case QEvent::Leave:
      if (_followPointer) hide();
      break;
    case QEvent::Hide:
      _timer->stop();
      _rules.reset();
      removeBubble();
      break;
    default:
      break;
  }
  return false;
}

namespace {

// The bubble: its text and, in a GifPlayer of its own, its animation (which plays while the
// bubble is shown and goes with it). The shadow takes 2 pixels under the bubble.
class Bubble : public QWidget {
 public:
  Bubble(const TooltipContent& content, QSizeF maxSize, const Look& look, QWidget* parent)
      : QWidget(parent),
        _text(content.text),
        _fill(content.plain ? look.plainBubble : look.bubble),
        _textColour(content.plain ? look.plainBubbleText : look.bubbleText) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QFontMetricsF fm(textStyle().font());
    _layout = layoutBubble(content, maxSize, [&fm](const QString& text, double maxWidth) {
      return fm.boundingRect(QRectF(0, 0, std::max(1.0, maxWidth), 10000), Qt::TextWordWrap, text).size();
    });
    if (content.hasAnimation()) {
      auto* player = new GifPlayer(content.animation, _layout.animation.size().toSize(), this);
      player->setObjectName(QStringLiteral("tooltipAnimation"));
      player->move(_layout.animation.topLeft().toPoint());
    }
  }
  static TextStyle textStyle() { return TextStyle{FontFace::visby, 12, 400, 1.33, Argb(0xFFFFFFFF)}; }
  QSizeF wanted() const { return _layout.size + QSizeF(0, 2); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0x1A000000));
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, 0), 4, 4);
    p.setBrush(_fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -2), 4, 4);
    if (_layout.text.isEmpty()) return;
    // A text alone fills the bubble less its margins (and the shadow's 2 pixels).
    const QRectF text = _layout.animation.isEmpty() ? QRectF(rect()).adjusted(8, 4, -8, -6) : _layout.text;
    paintText(p, text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, _text,
              textStyle().withColor(Argb(_textColour.rgba())));
  }

 private:
  QString _text;
  QColor _fill, _textColour;
  BubbleLayout _layout;
};

}  // namespace

void TooltipController::createBubble() {
  if (_bubble || !_target) return;
  const TooltipContent content = this->content();
  // Nothing to say (a control whose help has none for its state): no bubble.
  if (!content.hasText() && !content.hasAnimation()) return;
  OverlayHost* host = OverlayHost::of(_target);
  if (!host) return;
  QWidget* layer = host->tooltipLayer();
  const QRectF target(_target->mapTo(host->window(), QPointF(0, 0)), QSizeF(_target->size()));
  const BubblePlacement place = placeBubble(QSizeF(host->window()->size()), target);
  auto* bubble = new Bubble(content, place.maxSize, Look::of(_target), layer);
  std::vector<QRectF> clear;
  for (const auto& w : _keepClear) {
    if (w && w->isVisible()) clear.emplace_back(w->mapTo(host->window(), QPointF(0, 0)), QSizeF(w->size()));
  }
  const QRectF placed = keepBubbleClear(place.rect(bubble->wanted()), clear, place.areaWidth, target.center().x());
  bubble->setGeometry(placed.toAlignedRect());
  bubble->setObjectName(QStringLiteral("tooltipBubble"));
  bubble->show();
  bubble->raise();
  _bubble = bubble;
}

void TooltipController::removeBubble() {
  if (_bubble) delete _bubble.data();
  _bubble = nullptr;
}

TooltipIcon::TooltipIcon(TooltipContent content, QWidget* parent) : QWidget(parent) {
  setFixedSize(16, 16);
  _controller = new TooltipController(this, std::move(content));
  _controller->setFollowPointer(false);
  repaintOnThemeChange(this);
}

void TooltipIcon::enterEvent(QEnterEvent*) {
  _hovered = true;
  update();
  _controller->show();
}

void TooltipIcon::leaveEvent(QEvent*) {
  _hovered = false;
  update();
  _controller->hide();
}

void TooltipIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const Look::HelpBadge& look = Look::of(this).helpBadge;
  p.setPen(QPen(_hovered ? look.hoverBorder : look.border, 1));
  p.setBrush(_hovered ? look.hoverFill : look.fill);
  p.drawRoundedRect(box, 8, 8);
  paintIcon(p, QRectF(2, 2, 12, 12), QStringLiteral("help"), _hovered ? look.hoverIcon : look.icon);
}

// --- option tiles

OptionTile::OptionTile(QString caption, QWidget* parent) : PaintedButton(parent), _caption(std::move(caption)) {
  setFixedSize(210, 40);
  repaintOnThemeChange(this);
  setCursor(Qt::PointingHandCursor);
  connect(this, &PaintedButton::clicked, this, &OptionTile::tapped);
}

void OptionTile::setTrailing(QWidget* w, double rightMargin) {
  _trailing = w;
  _rightMargin = rightMargin;
  if (w) w->setParent(this);
  resizeEvent(nullptr);
}

void OptionTile::resizeEvent(QResizeEvent*) {
  showCaption();
  if (!_trailing) return;
  _trailing->move(static_cast<int>(width() - _rightMargin - _trailing->width()),
                  (height() - _trailing->height()) / 2);
}

void OptionTile::setIcon(QString name) {
  _icon = std::move(name);
  showCaption();
  update();
}

void OptionTile::setCaptionWidth(std::optional<double> width) {
  _captionWidth = width;
  if (width && !_rolling) {
    _rolling = new OverflowText(_caption, vstyle(12, 500, Argb(0xFF000000)), OverflowMethod::scroll, this);
    // Presses on the caption go on to the tile.
    _rolling->setAttribute(Qt::WA_TransparentForMouseEvents);
    followLook(this, "tileCaption", [this](const Look&) { showCaption(); });
    connect(this, &PaintedButton::checkedChanged, this, [this] { showCaption(); });
  }
  showCaption();
  update();
}

// The rolling caption in the tile's colours now, on the tile's fill of its state (reaching 4
// beyond the text at each end, so that a step repaints the strip alone).
void OptionTile::showCaption() {
  if (!_rolling) return;
  _rolling->setVisible(_captionWidth.has_value());
  if (!_captionWidth) return;
  const Look::OptionTiles& look = Look::of(this).optionTile;
  _rolling->setTextStyle(vstyle(12, 500, argbOf(isChecked() ? look.selectedText : look.text)));
  _rolling->setFill(isChecked() ? look.selectedFill : look.fill);
  _rolling->setContentsMargins(kChoiceMargin, 0, kChoiceMargin, 0);
  const double left = _icon.isEmpty() ? 16.95 : 16.95 + 28;
  _rolling->setGeometry(static_cast<int>(left) - kChoiceMargin, 2, static_cast<int>(*_captionWidth) + 2 * kChoiceMargin,
                        std::max(0, height() - 4));
}

void OptionTile::paintButton(QPainter& p, const ButtonState& state) {
  const Look::OptionTiles& look = Look::of(this).optionTile;
  p.fillRect(rect(), state.checked ? look.selectedFill : look.fill);
  const TextStyle caption = vstyle(12, 500, argbOf(state.checked ? look.selectedText : look.text));
  double left = 16.95;
  if (!_icon.isEmpty()) {
    paintIcon(p, QRectF(left, (height() - 20) / 2.0, 20, 20), _icon, c(caption.color));
    left += 28;
  }
  if (_captionWidth) return;
  paintText(p, QRectF(left, 0, width() - left, height()), Qt::AlignLeft | Qt::AlignVCenter,
            _caption, caption);
}

TileDropdown::TileDropdown(QString caption, std::vector<QString> options, int selected, bool highlighted,
                           QWidget* parent)
    : TileDropdown(std::move(caption), std::move(options), selected, highlighted, std::nullopt, parent) {}

TileDropdown::TileDropdown(QString caption, std::vector<QString> options, int selected, bool highlighted,
                           std::optional<std::pair<DropdownField::Style, QSize>> field, QWidget* parent)
    : OptionTile(std::move(caption), parent), _selected(selected) {
  setHighlighted(highlighted);
  DropdownField::Style s;
  // The tile's own field is the compact box unless the owner gives another.
  s.box = true;
  s.minWidth = 110;
  s.onSelectedTile = highlighted;
  if (field) {
    s = field->first;
    s.onTile = true;
  }
  _dropdown = new DropdownField(std::move(options), selected, s, this);
  if (field) _dropdown->setFixedSize(field->second);
  _dropdown->move(width() - 17 - _dropdown->width(), field ? (height() - _dropdown->height()) / 2 : 7);
  connect(this, &OptionTile::tapped, this, [this] { Q_EMIT changed(_selected); });
  connect(_dropdown, &DropdownField::changed, this, [this](int i) {
    Q_EMIT changed(i);
    _selected = i;
  });
}

TextButton::TextButton(QString caption, QWidget* parent)
    : PaintedButton(parent), _caption(std::move(caption)) {
  setCursor(Qt::PointingHandCursor);
  repaintOnThemeChange(this);
}

void TextButton::paintButton(QPainter& p, const ButtonState& state) {
  const Paint look = paint();
  p.setRenderHint(QPainter::Antialiasing);
  if (look.border) {
    p.setPen(*look.border);
  } else {
    p.setPen(Qt::NoPen);
  }
  p.setBrush(look.fill);
  p.drawRoundedRect(QRectF(rect()).adjusted(look.inset, look.inset, -look.inset, -look.inset),
                    look.radius, look.radius);
  if (state.hovered && look.hoverOverlay.isValid()) {
    p.setPen(Qt::NoPen);
    p.setBrush(look.hoverOverlay);
    p.drawRoundedRect(QRectF(rect()), look.overlayRadius, look.overlayRadius);
  }
  paintText(p, QRectF(rect()), Qt::AlignCenter, _caption, look.text);
}

PlainButton::PlainButton(QString caption, QWidget* parent) : TextButton(std::move(caption), parent) {
  setFixedSize(238, 41);
}

TextButton::Paint PlainButton::paint() const {
  const Look& l = Look::of(this);
  Paint look;
  look.fill = l.plainButton.fill;
  look.radius = 6;
  look.hoverOverlay = l.hoverTint;
  look.overlayRadius = 5;
  look.text = vstyle(12, 700, argbOf(l.plainButton.text));
  return look;
}

// --- rolling text

namespace {
// The lines of a text wrapped in width by the font, breaking a word too wide for a line
// anywhere. Measuring and drawing both use it, so a text measured to fit in n lines is drawn in
// n lines.
QStringList wrapLines(const QString& text, const QFont& font, double width, int maxLines, bool* more) {
  return lineBreaks(text, font, width, QTextOption::WrapAtWordBoundaryOrAnywhere, maxLines, more);
}

// The height of one line: the style's line height (size x height), or the font's own height
// for a style without one.
double lineHeightOf(const TextStyle& s) {
  return s.height > 0 ? s.lineHeight() : QFontMetricsF(s.font()).height();
}
}  // namespace

TextMeasurer OverflowText::measurerFor(const TextStyle& s) {
  const QFont font = s.font();
  const double line = lineHeightOf(s);
  TextMeasurer m;
  m.width = [font](const QString& t) { return QFontMetricsF(font).horizontalAdvance(t); };
  m.height = [font, line](const QString& t, double w, int maxLines) {
    return static_cast<double>(wrapLines(t, font, w, maxLines, nullptr).size()) * line;
  };
  m.letterHeight = [line] { return line; };
  return m;
}

QStringList OverflowText::shownLines() const {
  if (_decision.show == OverflowDecision::Show::scrolling) return {_text};
  const QFont font = _style.font();
  const double line = lineHeightOf(_style);
  const QRect area = contentsRect();
  // Never more lines than the box holds at the drawing's line height.
  const int room = std::max(1, static_cast<int>(area.height() / line));
  const int limit = _decision.show == OverflowDecision::Show::ellipsis ? std::min(_decision.maxLines, room) : room;
  bool more = false;
  QStringList lines = wrapLines(_text, font, area.width(), std::max(1, limit), &more);
  if (more && !lines.isEmpty()) {
    const qsizetype shown = std::accumulate(lines.begin(), lines.end() - 1, qsizetype{0},
                                            [](qsizetype n, const QString& l) { return n + l.size(); });
    lines.last() = QFontMetricsF(font).elidedText(_text.mid(shown).simplified(), Qt::ElideRight, area.width());
  }
  for (QString& l : lines) l = l.trimmed();
  return lines;
}

OverflowText::OverflowText(QString text, TextStyle st, OverflowMethod method, QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _style(st), _method(method) {
  // The rolling goes on for as long as the text is shown: its timers do not keep a manual
  // clock's settle busy.
  _step = new UiTimer(this);
  _step->setSingleShot(true);
  _step->setBackground(true);
  connect(_step, &UiTimer::timeout, this, &OverflowText::step);
  _rest = new UiTimer(this);
  _rest->setSingleShot(true);
  _rest->setBackground(true);
  connect(_rest, &UiTimer::timeout, this, [this] {
    if (isVisible() && _decision.show == OverflowDecision::Show::scrolling) sweep(1 - _value, 1000);
  });
  _tooltip = new TooltipController(this, _text);
}

namespace {
// The rows of a strip on its fill that hold any other pixel, in logical pixels: the first and
// the end (the same when there are none).
std::pair<int, int> inkRows(const QPixmap& strip, const QColor& fill) {
  const QImage image = strip.toImage().convertToFormat(QImage::Format_ARGB32);
  const QRgb plain = fill.rgba();
  int first = image.height(), last = -1;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    if (std::any_of(row, row + image.width(), [plain](QRgb px) { return px != plain; })) {
      first = std::min(first, y);
      last = y;
    }
  }
  if (last < 0) return {0, 0};
  const double ratio = strip.devicePixelRatio();
  return {static_cast<int>(std::floor(first / ratio)), static_cast<int>(std::ceil((last + 1) / ratio))};
}

// Milliseconds on the active clock: the manual one in tests and pictures, else the monotonic
// clock.
int64_t clockMs() {
  if (ManualClock* manual = ManualClock::active()) return manual->now();
  static const QElapsedTimer since = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return since.elapsed();
}
}  // namespace

// A sweep is linear from its start value to its end in its time. The strip moves in whole
// pixels, so the text wakes only when the next pixel is due (a sweep of D pixels takes D steps,
// not one step per animation frame), and a step that moves nothing paints nothing.
void OverflowText::step() {
  const double span = _sweep.to - _sweep.from;
  const int64_t elapsed = clockMs() - _sweep.start;
  const double done = _sweep.ms > 0 ? std::clamp(static_cast<double>(elapsed) / _sweep.ms, 0.0, 1.0) : 1.0;
  _value = _sweep.from + span * done;
  const double x = std::round(_value * _decision.distance);
  if (x != 0 && x != _offset) {
    _offset = x;
    update(stepArea());
  }
  if (done >= 1) {
    // Each completed sweep rests 1 s, then goes back to the other end in 1 s.
    _rest->start(1000);
    return;
  }
  // When the strip reaches its next pixel (half way to it, as it rounds).
  const double ahead = x + (span > 0 ? 0.5 : -0.5);
  const double at = _decision.distance > 0 ? (ahead / _decision.distance - _sweep.from) / span : 1.0;
  const int64_t due = _sweep.start + static_cast<int64_t>(std::ceil(std::clamp(at, 0.0, 1.0) * _sweep.ms));
  _step->start(static_cast<int>(std::clamp<int64_t>(due - clockMs(), 1, _sweep.ms)));
}

void OverflowText::setTextStyle(const TextStyle& style) {
  if (style == _style) return;
  _style = style;
  relayout();
}

void OverflowText::setFill(std::optional<QColor> fill) {
  if (fill && fill->alpha() != 255) fill.reset();
  if (fill == _fill) return;
  _fill = fill;
  _strip = QPixmap();
  setAttribute(Qt::WA_OpaquePaintEvent, _fill.has_value());
  update();
}

void OverflowText::setText(const QString& text) {
  _text = text;
  _tooltip->setText(text);
  relayout();
}

void OverflowText::sweep(double to, int ms) {
  _step->stop();
  _rest->stop();
  _sweep = Sweep{_value, to, std::max(1, ms), clockMs()};
  if (to == _value) {
    _sweep.ms = 0;
  }
  step();
}

void OverflowText::resizeEvent(QResizeEvent*) { relayout(); }

void OverflowText::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::ContentsRectChange) relayout();
}

QRect OverflowText::stepArea() const {
  const QRect area = contentsRect();
  // Rows of the strip that no glyph reaches hold the fill at every offset.
  if (!_fill || !_inkRows) return area;
  const auto [first, end] = *_inkRows;
  return QRect(area.left(), area.top() + first, area.width(), end - first) & area;
}

void OverflowText::relayout() {
  _strip = QPixmap();
  _inkRows.reset();
  _decision = decideOverflow(_text, _method, QSizeF(contentsRect().size()), measurerFor(_style));
  _tooltip->setFollowPointer(_decision.tooltip);
  if (_decision.show == OverflowDecision::Show::scrolling && !_started) {
    _started = true;
    UiTimer::singleShot(this, 0, [this] {
      _value = 0;
      sweep(1.0, _decision.firstSweepMs);
    });
  }
  update();
}

void OverflowText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  // The fill reaches a pixel beyond the strip, cut at the strip's own edge: on a canvas drawn
  // scaled, the strip's edge falls inside a device pixel that the widgets beneath it leave to
  // the strip (it is opaque), and a fill of the strip's rect alone would cover that pixel only
  // in part, leaving a hairline of whatever lies under the widgets.
  if (_fill) p.fillRect(QRectF(rect()).adjusted(-1, -1, 1, 1), *_fill);
  // The text stands in the contents, the fill around it.
  const QRect area = contentsRect();
  p.setClipRect(area);
  p.translate(area.topLeft());
  if (_decision.show == OverflowDecision::Show::scrolling) {
    const QRectF strip(0, 0, _decision.distance + area.width() + 4, area.height());
    if (!_fill) {
      paintText(p, strip.translated(-_offset, 0), Qt::AlignLeft | Qt::AlignVCenter, _text, _style);
      return;
    }
    // On a solid fill the strip is laid out once and each step only copies it.
    const qreal ratio = devicePixelRatioF();
    if (_strip.isNull() || _strip.devicePixelRatio() != ratio) {
      _strip = QPixmap((strip.size() * ratio).toSize());
      _strip.setDevicePixelRatio(ratio);
      _strip.fill(*_fill);
      {
        QPainter sp(&_strip);
        sp.setRenderHint(QPainter::TextAntialiasing);
        paintText(sp, strip, Qt::AlignLeft | Qt::AlignVCenter, _text, _style);
      }
      _inkRows = inkRows(_strip, *_fill);
    }
    p.drawPixmap(QPointF(-_offset, 0), _strip);
    return;
  }
  const double line = lineHeightOf(_style);
  const QStringList lines = shownLines();
  // A single line of a rolling text stands in the middle of its strip; wrapped lines from the top.
  double y = lines.size() == 1 && _method == OverflowMethod::scroll ? (area.height() - line) / 2 : 0;
  for (const QString& l : lines) {
    paintText(p, QRectF(0, y, area.width(), line), Qt::AlignLeft | Qt::AlignVCenter, l, _style);
    y += line;
  }
}

// --- BusyIndicator

BusyIndicator::BusyIndicator(double diameter, QWidget* parent)
    : QWidget(parent), _diameter(diameter), _spin(new UiTimer(this)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _spin->setSingleShot(false);
  // An endless spin keeps no manual clock busy.
  _spin->setBackground(true);
  connect(_spin, &UiTimer::timeout, this, [this] {
    _angle = std::fmod(_angle + 8, 360);
    update();
  });
}

void BusyIndicator::showEvent(QShowEvent*) { _spin->start(16); }

void BusyIndicator::hideEvent(QHideEvent*) { _spin->stop(); }

void BusyIndicator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintProgressIndicator(p, QRectF(rect()).center(), _diameter, Look::of(this).accent, _angle);
}

bool keyboardMayTakeKey(int qtKey) {
  if (drawnKeyboardKeyOf(qtKey, 0) == DrawnKeyboardKey::none) return true;
  return !isTextField(QApplication::focusWidget());
}

}  // namespace quillon::ui::controls
