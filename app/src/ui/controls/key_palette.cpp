/*
 * Lays out key caps in sections under headers that fold, paints them, and turns the pointer into
 * drags, clicks and folds. PaletteLayout holds the sections, the width and the folded groups, and
 * computes its rectangles anew whenever one of them changes. KeyPalette keeps one child widget for
 * each listed key and moves them to those rectangles in relayout(), which therefore has to follow
 * each change of the layout. In drag use the palette remembers the pressed key until the drag
 * source asks for its payload; in click use the cap takes the press and its key goes out through
 * onKey.
 */
#include "ui/controls/key_palette.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

#include "ui/texts.h"
#include "ui/theme/fonts.h"
#include "ui/theme/frame_theme.h"
#include "ui/widgets/painting.h"

namespace quillon::ui::controls {

// --- PaletteLayout

PaletteLayout::PaletteLayout(PaletteMetrics metrics, CapSize capSize, PaletteUse use)
    : _metrics(metrics), _capSize(std::move(capSize)), _use(use) {
  // An empty std::function throws when called, so the fallback is in place before any section can
  // be placed.
  if (!_capSize) _capSize = [](const keys::KeyLayout&) { return QSize(40, 40); };
  place();
}

void PaletteLayout::setSections(std::vector<PaletteSection> sections) {
  // The folds are kept by group, apart from the sections, so a group folded earlier is still
  // folded in the new list.
  _sections = std::move(sections);
  place();
}

void PaletteLayout::setWidth(int width) {
  _width = width;
  place();
}

bool PaletteLayout::folded(keys::KeyGroup group) const {
  return std::find(_folded.begin(), _folded.end(), group) != _folded.end();
}

void PaletteLayout::toggle(keys::KeyGroup group) {
  auto it = std::find(_folded.begin(), _folded.end(), group);
  // A group is added only when absent, so it is listed at most once and erasing the entry found is
  // enough to open it.
  if (it == _folded.end()) {
    _folded.push_back(group);
  } else {
    _folded.erase(it);
  }
  place();
}

// Null keys are left out here and in place(), so with nothing folded this list and the placed caps
// match one for one, in the same order.
std::vector<keys::KeyRef> PaletteLayout::keys() const {
  std::vector<keys::KeyRef> out;
  for (const auto& s : _sections) {
    for (const auto& k : s.keys) {
      if (k) out.push_back(k);
    }
  }
  return out;
}

// Rebuilds everything from the top. With the default metrics, a width of 430 and caps of 40, a
// row's caps start at 24, 68 and so on up to 332; the ninth would start at 376 and end at 416,
// past the limit of 414, so it goes to the next row, 45 lower.
void PaletteLayout::place() {
  _caps.clear();
  _headers.clear();
  const auto& m = _metrics;
  int y = m.top;
  for (const auto& section : _sections) {
    const int top = y;
    // The lowest pixel of the section: its header's, then its lowest cap's.
    int bottom = top + m.headerHeight - 1;
    if (section.group) y += m.headerStep;
    // A folded section adds only its header step to y, and its caps are not placed at all, so no
    // lookup by point, key or name finds them. A section without a group has no header and cannot
    // be folded.
    if (!section.group || !folded(*section.group)) {
      int x = m.left, rowH = 0;
      for (const auto& key : section.keys) {
        if (!key) continue;
        const QSize s = _capSize(*key);
        // The test against the left edge keeps a cap wider than the whole row where it is; without
        // it an empty row would be left above such a cap.
        if (x + s.width() > _width - m.right && x > m.left) {
          x = m.left;
          y += rowH + m.gapY;
          rowH = 0;
        }
        _caps.push_back({key, QRect(QPoint(x, y), s)});
        bottom = std::max(bottom, _caps.back().rect.bottom());
        x += s.width() + m.gapX;
        rowH = std::max(rowH, s.height());
      }
      y += rowH + m.afterSection;
    }
    // A section's panel: from 4 above its header to 10 below its lowest pixel.
    if (section.group) {
      _headers.push_back({*section.group, QRect(0, top, _width, m.headerHeight),
                          QRect(0, top - 4, _width, bottom - top + 14)});
    }
  }
  _size = QSize(_width, y + m.bottom);
}

keys::KeyRef PaletteLayout::keyAt(QPoint p) const {
  for (const auto& c : _caps) {
    if (c.rect.contains(p)) return c.key;
  }
  return nullptr;
}

// Matches by address, not by name. The empty rectangle for a folded or unlisted key is what
// relayout() takes as the sign to hide a cap.
QRect PaletteLayout::keyRect(const keys::KeyLayout* key) const {
  for (const auto& c : _caps) {
    if (c.key.get() == key) return c.rect;
  }
  return {};
}

keys::KeyRef PaletteLayout::findKey(const std::string& name) const {
  for (const auto& c : _caps) {
    if (c.key->name() == name) return c.key;
  }
  return nullptr;
}

keys::KeyRef PaletteLayout::dragKeyAt(QPoint p) const { return _use == PaletteUse::drag ? keyAt(p) : nullptr; }

keys::KeyRef PaletteLayout::clickKeyAt(QPoint p) const { return _use == PaletteUse::click ? keyAt(p) : nullptr; }

// Looks at the headers alone, whatever the use, so sections fold in drag and click palettes alike.
// A header's rectangle spans the full width, so the whole strip reacts and not just the title or
// arrow.
std::optional<keys::KeyGroup> PaletteLayout::releaseFolds(QPoint p) const {
  for (const auto& h : _headers) {
    if (h.rect.contains(p)) return h.group;
  }
  return std::nullopt;
}

// --- look

KeyPaletteLook paletteLookOf(const QWidget* w) { return Look::of(w).palette; }

QString capCaption(const keys::KeyLayout& key) {
  auto name = QString::fromStdString(key.name());
  if (name.isEmpty() && key.icon) {
    name = QString::fromUtf8(key.icon->text.data(), static_cast<int>(key.icon->text.size()));
  }
  return name;
}

namespace {

QString sectionTitle(keys::KeyGroup g) {
  using l10n::TextKey;
  const auto t = texts();
  switch (g) {
    case keys::KeyGroup::basic: return t->text(TextKey::basicKey);
    case keys::KeyGroup::system: return t->text(TextKey::systemKey);
    case keys::KeyGroup::extension: return t->text(TextKey::extensionKey);
    case keys::KeyGroup::macro: return t->text(TextKey::macro);
    case keys::KeyGroup::special: return t->text(TextKey::specialKey);
    case keys::KeyGroup::gamepad: return t->text(TextKey::gamePad);
  }
  // Reached only by a value outside the listed groups, which gets an empty title.
  return {};
}

void paintArrow(QPainter& p, QPointF topLeft, const QColor& c, bool open) {
  QPainterPath path;
  // An open section's arrow points down, a folded one's to the right; both fit a 9 by 9 box at
  // topLeft.
  if (open) {
    path.moveTo(topLeft + QPointF(0, 2));
    path.lineTo(topLeft + QPointF(9, 2));
    path.lineTo(topLeft + QPointF(4.5, 7.5));
  } else {
    path.moveTo(topLeft + QPointF(2, 0));
    path.lineTo(topLeft + QPointF(7.5, 4.5));
    path.lineTo(topLeft + QPointF(2, 9));
  }
  path.closeSubpath();
  p.fillPath(path, c);
}

// A plain cap: a rounded tile with the caption, made smaller rather than cut when long.
void paintPlainCap(QPainter& p, const keys::KeyLayout& key, const QRectF& inPalette, const KeyPaletteLook& look) {
  // In the cap's own coordinates.
  p.translate(inPalette.topLeft());
  const QRectF box(QPointF(0, 0), inPalette.size());
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(look.capBorder, 1));
  p.setBrush(look.capFill);
  // The half pixel inset puts the middle of the 1 pixel border on pixel centres, so it is drawn
  // sharp and stays inside the cap.
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), look.capRadius, look.capRadius);
  TextStyle style;
  style.size = 9;
  style.weight = 600;
  style.height = 1.2;
  style.color = Argb{look.capText.rgba()};
  p.setPen(look.capText);
  paintFittedText(p, box.adjusted(2, 2, -2, -2), Qt::AlignCenter, capCaption(key), style.font(), 7);
}

}  // namespace

// --- the caps

// One cap: a painted button that draws its key through the palette. Dragged, it leaves the
// press to the palette (the drag source); clicked, it takes it and reports its key.
class KeyPalette::Cap : public PaintedButton {
 public:
  Cap(KeyPalette* palette, keys::KeyRef key, QWidget* parent) : PaintedButton(parent), _palette(palette), _key(std::move(key)) {
    ui::repaintOnThemeChange(this);
  }
  const keys::KeyRef& key() const { return _key; }

 protected:
  void paintButton(QPainter& p, const ButtonState&) override {
    // The painter hook draws in the palette's coordinates.
    p.translate(-pos());
    // The cap is a direct child of the palette, so geometry() is in the palette's coordinates. For
    // a cap at (68, 8) the painter is moved by (-68, -8), and a box at (68, 8) lands on the
    // widget's own corner.
    _palette->paintCap(p, *_key, QRectF(geometry()));
  }
  bool takesPress(const QMouseEvent& e) const override {
    return _palette->_layout.use() == PaletteUse::click && PaintedButton::takesPress(e);
  }

 private:
  KeyPalette* _palette;
  keys::KeyRef _key;
};

// --- KeyPalette

KeyPalette::KeyPalette(Options options, QWidget* parent)
    : PointerControl(parent), _options(std::move(options)), _layout(_options.metrics, _options.capSize, _options.use) {
  // The layout was built from _options, not from the moved parameter; this relies on _options
  // being declared before _layout.
  ui::repaintOnThemeChange(this);
  if (_options.use == PaletteUse::drag) {
    // The drag starts on a later move; it carries the key that was pressed, wherever the
    // caps are by then.
    _source.payload = [this](QPoint) -> std::optional<QVariant> {
      // Taking the key out lets one press supply a payload once only. Without a pressed key, or
      // without a payload option, the drag is refused.
      const auto key = std::exchange(_pressedKey, nullptr);
      if (!key || !_options.payload) return std::nullopt;
      auto payload = _options.payload(key);
      // The picture and the hot spot below read _dragged, so it is settled here. It stays null
      // when the caps were made again without this key; the drag then still carries its payload,
      // with an empty picture.
      _dragged = nullptr;
      if (payload) {
        for (auto* cap : _caps) {
          if (cap->key() == key) _dragged = cap;
        }
      }
      return payload;
    };
    // The picture of the cap the drag starts on.
    _source.pixmap = [this](const QVariant&) { return _dragged ? _dragged->grab() : QPixmap(); };
    // The cap's picture is held where the cap was pressed, however far the palette scrolled.
    _source.hotSpot = [this](QPoint local) { return _dragged ? local - _dragged->pos() : local; };
  }
  relayout();
}

KeyPalette::~KeyPalette() {
  // The source's callbacks capture this palette, so they must not outlive it in the controller.
  // _drag is a QPointer and reads null if the controller went first.
  if (_drag) _drag->removeSource(this);
}

void KeyPalette::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_options.use != PaletteUse::drag) return;
  // The drag belongs to the window the palette is shown in.
  auto* drag = ui::DragController::of(this);
  // Being shown again in the same window finds the same controller, and the source is not added
  // twice.
  if (drag == _drag) return;
  if (_drag) _drag->removeSource(this);
  _drag = drag;
  _drag->addSource(this, _source);
}

void KeyPalette::setSections(std::vector<PaletteSection> sections) {
  _layout.setSections(std::move(sections));
  // The caps are made again only when the keys listed change.
  const auto keys = _layout.keys();
  bool same = keys.size() == _caps.size();
  // The sizes are compared first, so the index stays valid in both lists; the loop ends at the
  // first difference. The same keys in another order count as a change.
  for (size_t i = 0; same && i < keys.size(); ++i) same = _caps[i]->key() == keys[i];
  if (!same) {
    for (auto* cap : _caps) delete cap;
    _caps.clear();
    for (const auto& key : keys) {
      auto* cap = new Cap(this, key, this);
      if (_options.capCursor) cap->setCursor(*_options.capCursor);
      // The key is captured by value, and onKey is read at the click, so the handler may be set
      // after the caps are made.
      connect(cap, &PaintedButton::clicked, this, [this, key] {
        if (onKey) onKey(key);
      });
      _caps.push_back(cap);
    }
  }
  // Needed even when the keys are the same, since they may now be divided into other sections.
  relayout();
}

void KeyPalette::setContentWidth(int width) {
  _layout.setWidth(width);
  relayout();
}

// The index follows PaletteLayout::keys(), so folded keys count too.
QWidget* KeyPalette::keyCap(size_t i) const { return i < _caps.size() ? _caps[i] : nullptr; }

keys::KeyRef KeyPalette::key(size_t i) const { return i < _caps.size() ? _caps[i]->key() : nullptr; }

void KeyPalette::relayout() {
  for (auto* cap : _caps) {
    const QRect r = _layout.keyRect(cap->key().get());
    if (r.isEmpty()) {
      cap->hide();
      continue;
    }
    cap->setGeometry(r);
    // Qt leaves a child created under an already visible parent hidden until it is shown
    // explicitly.
    cap->show();
  }
  setFixedSize(_layout.size());
  // An unchanged size brings no repaint by itself, though the headers may have moved or changed.
  update();
}

void KeyPalette::paintCap(QPainter& p, const keys::KeyLayout& key, const QRectF& box) const {
  const auto look = paletteLookOf(this);
  if (_options.paintCap) {
    _options.paintCap(p, key, box, look);
  } else {
    paintPlainCap(p, key, box, look);
  }
}

void KeyPalette::paintEvent(QPaintEvent*) {
  // The caps paint themselves as children, so without headers or panels nothing is left to draw
  // here.
  if (_layout.headers().empty() && !_options.panels) return;
  QPainter p(this);
  const auto look = paletteLookOf(this);
  if (_options.panels && look.fill) p.fillRect(rect(), *look.fill);
  for (const auto& h : _layout.headers()) {
    if (_options.panels && look.sectionFill) {
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setPen(Qt::NoPen);
      p.setBrush(*look.sectionFill);
      p.drawRoundedRect(QRectF(h.panel), look.sectionRadius, look.sectionRadius);
    }
    // Drawing a section panel leaves the painter without a pen, so the title's is set for each
    // header.
    p.setPen(look.title);
    const QFont font = fontFor(FontFace::visby, 14, 700);
    p.setFont(font);
    const QString title = sectionTitle(h.group);
    p.drawText(h.rect.adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
    // A title longer than the room before the arrow pushes the arrow to its right.
    double arrowX = width() - 41;
    // The title starts at 10 and keeps 8 free after it: with arrowLeft at 100, a title 120 wide
    // moves the arrow to 138. Without arrowLeft it stays 41 from the right edge.
    if (look.arrowLeft) arrowX = std::max(*look.arrowLeft, 10 + QFontMetricsF(font).horizontalAdvance(title) + 8);
    paintArrow(p, QPointF(arrowX, h.rect.top() + 11), look.title, !_layout.folded(h.group));
  }
}

// Null off the caps and in click use, which makes the payload callback refuse a drag from there.
void KeyPalette::pressed(QMouseEvent& event) { _pressedKey = _layout.dragKeyAt(event.position().toPoint()); }

void KeyPalette::released(QMouseEvent& event) {
  _pressedKey = nullptr;
  if (const auto group = _layout.releaseFolds(event.position().toPoint())) {
    // toggle() only computes the new places; the cap widgets move, hide or show in relayout().
    _layout.toggle(*group);
    relayout();
  }
}

}  // namespace quillon::ui::controls
