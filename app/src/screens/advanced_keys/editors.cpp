/*
 * Shows and edits one stored advanced-key binding: a grid of actions with travel depths, a panel
 * of key slots with an optional slider, or the two-row quick-tap panel. The widgets hold a shared
 * pointer to the model object, read it when they are built or painted, and write user changes
 * straight back into it, so there is no apply step here. A depth is shown in two places, so a
 * change to one goes back through the editor, which refreshes them all. Key slots are not updated
 * in place: after a drop the model is changed first and the slots are rebuilt from it on a later
 * turn of the event loop. The look picks between a wide and a narrow layout, and several
 * coordinates are shared between placing and painting code.
 */
#include "screens/advanced_keys/editors.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "bridge/diagnostics.h"
#include "logic/advanced_keys/editor_rules.h"
#include "logic/l10n/numbers.h"
#include "ui/controls/controls.h"
#include "ui/texts.h"
#include "ui/widgets/painting.h"
#include "ui/widgets/plain_label.h"

namespace quillon::screens::advanced_keys {

using ::quillon::advanced_keys::DepthRules;
using ::quillon::advanced_keys::DksGeometry;
using ::quillon::advanced_keys::DksRules;
using ::quillon::advanced_keys::DksSegment;
using ::quillon::advanced_keys::Kind;

namespace {

// Leaves the painter with no pen and with this fill as its brush, so callers set their own pen
// before drawing text. The composition mode is not touched, which lets the grid's darkening mode
// apply to the bars drawn here.
void fillRound(QPainter& p, const QRectF& r, double radius, const QColor& fill) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(r, radius, radius);
}

QRectF qrect(const ::quillon::advanced_keys::DksRect& r) { return QRectF(r.x, r.y, r.width, r.height); }

// Font, line breaks and box come ready from dksBindingsCaption(), so nothing is measured here. The
// lines are joined with explicit breaks and sit on the bottom edge of the box.
void paintBindingsCaption(QPainter& p, const SlotColumnCaption& caption, const QColor& ink) {
  p.setPen(ink);
  p.setFont(caption.font);
  p.drawText(caption.box, Qt::AlignHCenter | Qt::AlignBottom, caption.lines.join(u'\n'));
}

// A depth as the language writes it ("1.3mm", "1,3mm", "1,3мм"), as the performance page does.
QString mm(double v) {
  const QString& locale = ui::texts()->localeName;
  return l10n::decimalText(v, 1, locale) + l10n::millimetreSign(locale);
}

// The TKL legend's box of a stage: 63.25 wide, wider for a longer caption (up to 110, so that
// the two boxes keep 10 between them).
QRectF dksLegendBox(double centreX, const QString& caption, const QFont& font) {
  // The two boxes are centred at 137.625 and 257.625, which is 120 apart, so the limit of 110 is
  // what leaves the gap. A caption 80 wide gives a box of 90; one 120 wide is held at 110 and its
  // text has to shrink when painted.
  const double w = std::clamp(QFontMetricsF(font).horizontalAdvance(caption) + 10, 63.25, 110.0);
  return {centreX - w / 2, 50, w, 37.75};
}

// A 60% column's chip at the column's left edge columnX: 75 wide, wider for a longer caption (up
// to the column's 100, less 4), 20 high; taller when the caption needs two lines there.
QRectF dksChipBox(const QString& caption, const QFont& font, double columnX) {
  const QFontMetricsF fm(font);
  const double w = std::clamp(fm.horizontalAdvance(caption) + 10, 75.0, 96.0);
  double h = 20;
  // An empty result is taken as "does not fit". If two lines do not fit either, the height stays
  // at 20 and the caller fits the font to that box.
  if (ui::captionLines(caption, font, w - 6, 1).isEmpty()) {
    const QStringList two = ui::captionLines(caption, font, w - 6, 2);
    // The lines' own height: a fallback face (Cyrillic) may stand taller than the face's line.
    if (!two.isEmpty()) h = std::max(h, std::ceil(fm.boundingRect(QRectF(0, 0, w, 200), Qt::AlignCenter, two.join(u'\n')).height()) + 4);
  }
  // Centred at 50.5 from the column's left edge: a chip of 75 starts at 13, the widest one of 96
  // at 2.5 and ends at 98.5, inside the 100 of the column.
  return {columnX + 50.5 - w / 2, 8, w, h};
}

}  // namespace

// --- the grid

DksGridWidget::DksGridWidget(std::shared_ptr<model::DynamicKeystroke> dks, DksGeometry geometry,
                             QWidget* parent)
    : ui::controls::PointerControl(parent), _dks(std::move(dks)), _g(geometry) {
  // The widget is as large as the geometry, so mouse positions and grid coordinates are the same
  // numbers and need no conversion. With tracking on, moves also arrive with no button down;
  // mouseMoveEvent() drops them when no drag is open.
  resize(static_cast<int>(_g.width), static_cast<int>(_g.height));
  setMouseTracking(true);
  ui::repaintOnThemeChange(this);
}

// One byte holds the actions of one row. It is read from the model at each call, so painting, hit
// tests and the drag rules work on the stored state and not on a copy kept here. The row must be 0
// to 3, as the index is not checked.
uint8_t DksGridWidget::byteOf(int row) const {
  return static_cast<uint8_t>(_dks->behaviorInfo()[static_cast<size_t>(row)]);
}

// Both ways of editing the grid, ending a drag and deleting a bar, write through here, so the
// repaint and changed() follow each write, even when the byte comes out the same.
void DksGridWidget::store(int row, uint8_t byte) {
  auto list = _dks->behaviorInfo();
  list.set(static_cast<size_t>(row), byte);
  update();
  Q_EMIT changed();
}

// Tests the same rectangles that paintEvent() fills. Rows are tried from 0 to 3 and the first hit
// wins, so where two bars of a row overlap, the one decoded first is taken.
std::optional<DksSegment> DksGridWidget::pillAt(QPointF p) const {
  for (int r = 0; r < 4; ++r) {
    for (const auto& s : DksRules::decodeRow(r, byteOf(r))) {
      if (qrect(_g.pill(s)).contains(p)) return s;
    }
  }
  return std::nullopt;
}

void DksGridWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& look = Look::of(this);
  const auto& m = look.advancedKeys;
  // The phase lines.
  for (int c = 0; c < 4; ++c) {
    const double x = _g.columnX[static_cast<size_t>(c)];
    // Columns 2 and 3 are the release half of the stroke; they get a colour of their own only
    // where the look asks for phase colours.
    p.setPen(QPen(m.dksPhaseColours && c >= 2 ? look.releaseColor : look.gridColor, m.dksLineWidth));
    p.drawLine(QPointF(x, m.dksLineInset), QPointF(x, height() - m.dksLineInset));
  }
  // The node buttons.
  const double r = _g.nodeSize / 2 + m.dksNodeGrow;
  const QColor nodeColor = m.dksNode;
  for (int row = 0; row < 4; ++row) {
    for (int c = 0; c < 4; ++c) {
      const auto n = _g.node(row, c);
      p.setPen(Qt::NoPen);
      p.setBrush(nodeColor);
      p.drawEllipse(QPointF(n.x, n.y), r, r);
      p.setPen(QPen(Qt::white, m.dksCrossWidth));
      const double arm = r * 0.5;
      p.drawLine(QPointF(n.x - arm, n.y), QPointF(n.x + arm, n.y));
      p.drawLine(QPointF(n.x, n.y - arm), QPointF(n.x, n.y + arm));
    }
  }
  // The actions; where the look says so, overlapping bars darken.
  if (m.dksMultiply) p.setCompositionMode(QPainter::CompositionMode_Multiply);
  for (int row = 0; row < 4; ++row) {
    for (const auto& s : DksRules::decodeRow(row, byteOf(row))) {
      fillRound(p, qrect(_g.pill(s)), _g.pillHeight / 2, look.pillColor);
    }
  }
  // The model is unchanged during a drag, so its preview is drawn apart: a translucent bar that
  // follows the last accepted position and, over it, a solid one on the column it would snap to.
  if (_drag) {
    QColor following = look.pillColor;
    following.setAlpha(115);
    fillRound(p, qrect(_g.followingBar(_drag->row, _drag->column, _drag->acceptedX)), _g.pillHeight / 2,
              following);
    fillRound(p, qrect(_g.snappedBar(_drag->row, _drag->column, _drag->acceptedX)), _g.pillHeight / 2,
              look.pillColor);
  }
}

// Bars are tested before nodes. A press on a bar that covers a node therefore prepares a deletion
// and does not start a new drag. The press itself stores nothing; that waits for released().
void DksGridWidget::pressed(QMouseEvent& e) {
  const QPointF pos = e.position();
  _pressedPill = pillAt(pos);
  if (_pressedPill) return;
  // A press may miss the node a little: a node of 20 takes presses up to 13 from its centre, while
  // one of 10 would give 8 and is raised to 9.
  const double reach = std::max(_g.nodeSize / 2 + 3, 9.0);
  for (int row = 0; row < 4; ++row) {
    for (int c = 0; c < 4; ++c) {
      const auto n = _g.node(row, c);
      if (std::hypot(pos.x() - n.x, pos.y() - n.y) > reach) continue;
      // A refused start opens no drag and leaves no bar remembered, so the moves and the release
      // that follow do nothing.
      if (!DksRules::canStart(byteOf(row), c)) {
        client::printLine("Pointer Down on " + std::to_string(row) + ", " + std::to_string(c) +
                          ": not empty");
        return;
      }
      // The accepted position starts at the node's centre, so a press and release without a move
      // ends in the starting column and makes a dot.
      _drag = Drag{row, c, n.x};
      update();
      return;
    }
  }
}

void DksGridWidget::mouseMoveEvent(QMouseEvent* e) {
  if (!_drag) return;
  const double x = e->position().x();
  const int column = _g.moveColumn(x);
  // A refused move leaves the last accepted position in place. The preview stops there while the
  // pointer goes on, and a release then uses that position, not the pointer's.
  if (!DksRules::moveAccepted(byteOf(_drag->row), _drag->column, column)) return;
  _drag->acceptedX = x;
  update();
}

void DksGridWidget::released(QMouseEvent& e) {
  if (_drag) {
    // The drag is copied and cleared before store(), so whoever hears changed() and the next paint
    // find it already closed.
    const auto d = *_drag;
    _drag.reset();
    // The end cannot lie before the start. A drag begun in column 2 whose accepted position is
    // over column 1 gives max(1, 2) = 2, which is a dot in column 2.
    const int end = std::max(_g.columnAt(d.acceptedX), d.column);
    if (end == d.column) {
      client::printLine("A dot at " + std::to_string(d.row) + ", " + std::to_string(d.column));
    } else {
      client::printLine("Extend from " + std::to_string(d.column) + " to " + std::to_string(end) +
                        " at row " + std::to_string(d.row));
    }
    const uint8_t byte = DksRules::endDrag(byteOf(d.row), d.column, end);
    client::printLine("Row bits: " + std::to_string(byte));
    store(d.row, byte);
    return;
  }
  if (_pressedPill) {
    const auto s = *_pressedPill;
    _pressedPill.reset();
    // The deletion needs the release on the same bar that was pressed. Moving off it before
    // letting go cancels the deletion and leaves the row as it was.
    if (!qrect(_g.pill(s)).contains(e.position())) return;
    client::printLine("Delete line: (" + std::to_string(s.row) + ", " + std::to_string(s.column) + ")");
    bool valid = true;
    const uint8_t byte = DksRules::deleteAt(byteOf(s.row), s.column, &valid);
    if (!valid) client::printLine("Invalid delete line: first is not self");
    store(s.row, byte);
  }
}

// --- 60% travel numbers

DepthNumber::DepthNumber(std::shared_ptr<model::DynamicKeystroke> dks, bool second, QWidget* parent)
    : ui::controls::PointerControl(parent), _dks(std::move(dks)), _second(second) {
  resize(46, 20);
  setCursor(Qt::SizeHorCursor);
  ui::repaintOnThemeChange(this);
}

// Reads the model directly, so a number needs only a repaint after either depth changes, whichever
// widget changed it.
double DepthNumber::shown() const { return _second ? _dks->deepth1() : _dks->deepth0(); }

QString DepthNumber::text() const { return mm(shown()); }

void DepthNumber::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& look = Look::of(this);
  ui::paintText(p, QRectF(rect()), Qt::AlignCenter, text(), look.style(10, 600, look.text));
}

void DepthNumber::pressed(QMouseEvent& e) {
  // The depth and pointer position at the press stay fixed for the whole drag. Each move is
  // computed from them afresh, so rounding in one step is not carried into the next.
  _start = std::make_pair(shown(), e.scenePosition().x());
}

void DepthNumber::mouseMoveEvent(QMouseEvent* e) {
  if (!_start) return;
  const double v = DepthRules::dragged(_start->first, _start->second, e->scenePosition().x(), _second,
                                       _dks->deepth0(), _dks->deepth1(), _dks->travel);
  if (_second) {
    _dks->setDeepth1(v);
  } else {
    _dks->setDeepth0(v);
  }
  client::printLine("New Deepth: " + std::to_string(v));
  // No update() is called here: DksEditor answers changed() by repainting all four numbers, since
  // each depth is shown by two of them. Used without such a listener, the number would keep its
  // old text until another repaint.
  Q_EMIT changed();
}

void DepthNumber::released(QMouseEvent&) { _start.reset(); }

// --- DKS editor

DksEditor::DksEditor(std::shared_ptr<model::DynamicKeystroke> dks, std::shared_ptr<DragKeys> drags,
                     QWidget* parent)
    : PanelFrame(ui::texts()->dks() + QStringLiteral(": ") + ui::texts()->dksIntro(), parent),
      _dks(std::move(dks)),
      _drags(std::move(drags)) {
  const auto& m = Look::of(parent).advancedKeys;
  resize(editorSize(Kind::dynamicKeystroke, m.editors));
  if (m.editors.dksTitleAt) setTitlePosition(*m.editors.dksTitleAt);
  const auto geometry = m.wideEditors ? DksGeometry::fromColumns() : DksGeometry::squareCells();
  _grid = new DksGridWidget(_dks, geometry, this);
  _grid->move(m.editors.dksGridAt);
  if (m.wideEditors) {
    const int xs[4] = {85, 140, 205, 260};
    for (int i = 0; i < 4; ++i) {
      // The outer two columns share one depth and the inner two the other, as release mirrors
      // press. With deepth0 at 1.3 and deepth1 at 2.5 the fields read 1.3, 2.5, 2.5, 1.3.
      const double v = (i == 0 || i == 3) ? _dks->deepth0() : _dks->deepth1();
      const QString& locale = ui::texts()->localeName;
      auto* f = new ui::controls::NumberField(ui::controls::NumberRules(0, 4, 0.1, l10n::decimalSeparator(locale)),
                                                  v, l10n::millimetreSign(locale), this);
      f->move(xs[i] - 12, 100);
      // The column index tells applyField() which depth is meant. All fields are then read back
      // from the model, so the twin of the edited field follows and shows what was really stored.
      connect(f, &ui::controls::NumberField::changed, this, [this, i](double value) {
        DepthRules::applyField(*_dks, i, value);
        refreshDepths();
      });
      _fields.push_back(f);
    }
  } else {
    for (int i = 0; i < 4; ++i) {
      auto* n = new DepthNumber(_dks, i == 1 || i == 2, this);
      // Gives x of 67, 121, 175 and 229 at y 176. The numbers are 46 wide, so 8 stays free between
      // neighbours. The 70 and 123 are the corner of the coloured columns in paintEvent().
      n->move(70 + 9 + 54 * i - 12, 123 + 53);
      connect(n, &DepthNumber::changed, this, [this] { refreshDepths(); });
      _numbers.push_back(n);
    }
  }
  rebuildSlots();
}

// The look fills only one of the two lists, fields or numbers, so the loop over the other does
// nothing.
void DksEditor::refreshDepths() {
  for (size_t i = 0; i < _fields.size(); ++i) {
    _fields[i]->setValue(i == 0 || i == 3 ? _dks->deepth0() : _dks->deepth1());
  }
  for (auto* n : _numbers) n->update();
}

void DksEditor::rebuildSlots() {
  // Deleted later and not at once, so a slot still finishing its own event is not destroyed under
  // it. Clearing the list straight away keeps the old slots from being used again while they wait.
  for (auto* s : _slots) s->deleteLater();
  _slots.clear();
  // Must hold at least four keys, as it is indexed below without a size check. The index is also
  // the slot number that comes back in dropped().
  const auto shown = ::quillon::advanced_keys::shownKeys(*_dks);
  for (int i = 0; i < 4; ++i) {
    auto* s = new KeySlot(i, shown[static_cast<size_t>(i)], _drags, this);
    s->setGeometry(static_cast<int>(kDksSlotLeft), Look::of(this).advancedKeys.editors.dksSlotsTop + 53 * i,
                   static_cast<int>(kDksSlotWidth), static_cast<int>(kDksSlotWidth));
    ui::setPlainToolTip(s, ui::texts()->dragNDropTooltip());
    s->show();
    connect(s, &KeySlot::dropped, this, [this](int slot, const KeyDrag& drag) {
      ::quillon::advanced_keys::applyDrop(*_dks, slot, drag.key, drag.fromSlot);
      // The drop is reported by one of the slots that rebuilding throws away, so the rebuild waits
      // until that signal has returned. With the editor as context, the queued call is dropped if
      // the editor is destroyed first.
      QMetaObject::invokeMethod(this, [this] { rebuildSlots(); }, Qt::QueuedConnection);
    });
    _slots.push_back(s);
  }
}

// The bottom edge is fixed and the caption grows upwards, so it does not run into the first slot.
// With bottom at 144, text 12 high starts at 132 and text 24 high at 120. Left edge and width are
// those of the slots, which keeps it centred over them.
SlotColumnCaption dksBindingsCaption(const QString& text, const QFont& font, double bottom) {
  const double lineHeight = QFontMetricsF(font).lineSpacing();
  const auto fitted = ui::fitCaption(text, font, QSizeF(kDksSlotWidth, 2 * lineHeight + 1), 7);
  const QString joined = fitted.lines.join(u'\n');
  // The lines' own height: a fallback face may stand taller than the face's line.
  const double need = std::ceil(
      QFontMetricsF(fitted.font).boundingRect(QRectF(0, 0, kDksSlotWidth, 200), Qt::AlignHCenter, joined).height());
  return {fitted.font, fitted.lines, QRectF(kDksSlotLeft, bottom - need, kDksSlotWidth, need)};
}

void DksEditor::paintEvent(QPaintEvent* e) {
  PanelFrame::paintEvent(e);
  QPainter p(this);
  const auto& look = Look::of(this);
  const auto t = ui::texts();
  // The wide layout is painted completely in this block and returns, so what follows belongs to
  // the narrow one alone.
  if (look.advancedKeys.wideEditors) {
    const QRectF press = dksLegendBox(137.625, t->keyPress(), look.style(9.45, 600, look.text).font());
    const QRectF release = dksLegendBox(257.625, t->keyRelease(), look.style(9.45, 600, look.text).font());
    fillRound(p, press, 7, look.pressBox);
    fillRound(p, release, 7, look.releaseBox);
    // The arrow takes the upper part of the legend box, from 2 to 19.75 of its 37.75, and the
    // caption the part from 18 down.
    ui::paintText(p, press.adjusted(0, 2, 0, -18), Qt::AlignCenter, QStringLiteral("\u2193"),
                  look.style(14, 700, look.advancedKeys.dksPressArrow));
    ui::paintText(p, release.adjusted(0, 2, 0, -18), Qt::AlignCenter, QStringLiteral("\u2191"),
                  look.style(14, 700, look.advancedKeys.dksReleaseArrow));
    const ui::TextStyle legend = look.style(9.45, 600, look.text);
    for (const auto& [box, caption] : {std::pair{press, t->keyPress()}, std::pair{release, t->keyRelease()}}) {
      const QRectF line = box.adjusted(0, 18, 0, 0);
      // The box stops growing at 110, so a longer caption is made smaller here to fit the box less
      // 4.
      ui::paintText(p, line, Qt::AlignCenter, caption,
                    ui::fittedStyle(legend, caption, line.width() - 4));
    }
    paintBindingsCaption(p, dksBindingsCaption(t->bindings(), look.style(9.45, 600, look.text).font(), 144),
                         look.text);
    return;
  }
  p.setPen(look.text);
  // The text box runs from 55 to 123, ending exactly where the coloured columns begin.
  ui::paintWrappedText(p, QRectF(32, 55, 260, 68), Qt::AlignLeft | Qt::AlignTop, t->advKeyLimitDesc(),
                       ui::underHeading(look.style(14, 500, look.text), titleStyle()).font());
  paintBindingsCaption(p, dksBindingsCaption(t->bindings(), look.style(9.45, 600, look.text).font(), 219),
                       look.text);
  // The constructor places the travel numbers from the same 70 and 123, written out there. Moving
  // the columns means changing both places.
  const QPointF g(70, 123);
  p.fillRect(QRectF(g.x(), g.y(), 100, 326), look.pressBox);
  p.fillRect(QRectF(g.x() + 110, g.y(), 100, 326), look.releaseBox);
  // Each column's chip: 75 wide, wider for a longer caption (up to the column's 100, less 4);
  // a caption too long even for that wraps and the chip grows down.
  // Both chips as high as the higher one.
  const ui::TextStyle style = look.style(9.45, 600, Qt::white);
  const double chipHeight = std::max(dksChipBox(t->keyPress(), style.font(), 0).height(),
                                     dksChipBox(t->keyRelease(), style.font(), 110).height());
  // dksChipBox() works in coordinates relative to the columns' corner, so the corner is subtracted
  // here and added back by the translation. That leaves one function both for the common height
  // above and for the placing.
  const auto chip = [&](double columnX, const QString& caption, const QColor& fill) {
    QRectF box = dksChipBox(caption, style.font(), columnX - g.x()).translated(g);
    box.setHeight(chipHeight);
    // The width less 6 is the one dksChipBox() measured with. Another margin here could break the
    // lines differently from the height reserved for them.
    const auto fitted = ui::fitCaption(caption, style.font(), box.size() - QSizeF(6, 0), 7);
    fillRound(p, box, 4, fill);
    p.setFont(fitted.font);
    p.setPen(QColor::fromRgba(style.color.value));
    p.drawText(box, Qt::AlignCenter, fitted.lines.join(u'\n'));
  };
  chip(g.x(), t->keyPress(), argb(0xFF0080FF));
  chip(g.x() + 110, t->keyRelease(), argb(0xFFFF0000));
}

// --- mod tap, toggle key, ultra shot

QSize editorSize(Kind kind, const Look::AdvancedKeys::EditorPlaces& places) {
  // There is no default case, so a compiler that warns about unhandled enum values can point here
  // when a kind is added. The return after the switch covers values outside the enum.
  switch (kind) {
    case Kind::dynamicKeystroke: return places.dynamicKeystroke;
    case Kind::modTap: return places.modTap;
    case Kind::toggleKey: return places.toggleKey;
    case Kind::ultraShot: return places.ultraShot;
    case Kind::quickTap: return places.quickTap;
  }
  return places.ultraShot;
}

namespace {
// Covers the kinds that SlotEditor lays out; the grid and quick-tap editors bring their own
// titles, so for them this is empty.
QString slotTitle(Kind kind) {
  switch (kind) {
    case Kind::modTap: return QStringLiteral("Mod Tap");
    case Kind::toggleKey: return QStringLiteral("Toggle Key");
    case Kind::ultraShot: return QStringLiteral("Ultra Shot");
    default: return {};
  }
}
QString slotDescription(Kind kind) {
  switch (kind) {
    case Kind::modTap: return QStringLiteral("Select a key to add an advanced key. Max 40 per profile");
    case Kind::toggleKey:
      return QStringLiteral(
          "Lock an action between its on and off state by tapping the key. Acctivate its normal key "
          "behaviour by holding the key. Press Keys");
    case Kind::ultraShot: return QStringLiteral("Bind a key then tap like brrrrrrrrrrrrrrrrr");
    default: return {};
  }
}
}  // namespace

// The frame gets an empty title because paintEvent() draws the heading itself, once the kind is
// known.
SlotEditor::SlotEditor(std::shared_ptr<model::AdvancedKeyInfo> info, std::shared_ptr<DragKeys> drags,
                       QWidget* parent)
    : PanelFrame(QString(), parent), _info(std::move(info)), _drags(std::move(drags)) {
  // A binding whose kind is not recognised is laid out as a toggle key: one slot, no slider, and
  // so no reading of its first option as a duration or a count.
  _kind = ::quillon::advanced_keys::kindOf(*_info).value_or(Kind::toggleKey);
  const auto& places = Look::of(parent).advancedKeys.editors;
  resize(editorSize(_kind, places));
  if (_kind == Kind::ultraShot) {
    // A stored times outside 2 to 10 is taken as 2 as soon as the editor shows it.
    ::quillon::advanced_keys::normalizeTimes(dynamic_cast<model::UltraShot&>(*_info));
  }
  if (_kind == Kind::modTap || _kind == Kind::ultraShot) {
    const auto& steps = _kind == Kind::modTap ? ::quillon::advanced_keys::kHoldDurationSlider
                                              : ::quillon::advanced_keys::kTimesSlider;
    // Both kinds with a slider keep their value in option 0. A missing option counts as 0 for the
    // slider and for valueText().
    const int64_t stored = _info->binding->funcOpt(0).value_or(0);
    ui::controls::RectSlider::Style style;
    style.trackHeight = 6;
    style.cornerRadius = 3;
    const auto& look = Look::of(parent);
    style.activeColor = ui::Argb{look.sliderFill.rgba()};
    style.inactiveColor = ui::Argb{look.sliderTrack.rgba()};
    style.thumbColor = ui::Argb{look.sliderThumb.rgba()};
    _slider = new ui::controls::RectSlider(steps.positionOf(stored), 0, 1, style, this);
    const int x = _kind == Kind::modTap ? 20 : 32;
    const int y = _kind == Kind::modTap ? places.modTapDurationTop + 26 : places.ultraShotTimesTop;
    _slider->setGeometry(x, y, width() - 2 * x, 24);
    // The free position is snapped before it is stored: it becomes a stop, the stop's value goes
    // to the model, and the thumb moves to the stop. With 8 divisions, stop 3 puts the thumb at
    // 0.375. The value is stored in one byte, so the slider's range must stay within 0 to 255. The
    // update() is needed because the value text is painted by this panel, not by the slider.
    connect(_slider, &ui::controls::RectSlider::changed, this, [this, steps](double position) {
      const int stop = steps.stopAt(position);
      _info->binding->funcOpt(0, static_cast<uint8_t>(steps.valueAt(stop)));
      _slider->setValue(static_cast<double>(stop) / steps.divisions);
      update();
    });
  }
  rebuildSlots();
}

// Called on each paint, so the text follows the model without being kept. It is empty for a toggle
// key, which has no slider.
QString SlotEditor::valueText() const {
  const int64_t v = _info->binding->funcOpt(0).value_or(0);
  if (_kind == Kind::modTap) return QString::fromStdString(::quillon::advanced_keys::holdDurationText(v));
  if (_kind == Kind::ultraShot) return QStringLiteral("Times: %1").arg(v);
  return {};
}

void SlotEditor::rebuildSlots() {
  for (auto* s : _slots) s->deleteLater();
  _slots.clear();
  const auto shown = ::quillon::advanced_keys::shownKeys(*_info);
  const auto& places = Look::of(this).advancedKeys.editors;
  // The positions decide how many slots there are: two for a mod tap, one otherwise. The loop
  // below also stops at the number of shown keys, so a shorter list gives fewer slots.
  std::vector<QPoint> at;
  if (_kind == Kind::modTap) {
    // Slot 0 is the hold key and slot 1 the tap key. paintEvent() writes their labels at the same
    // x of 78 and 157 with the same width of 56, so the two must move together.
    at = {QPoint(78, places.modTapKeysTop), QPoint(157, places.modTapKeysTop)};
  } else if (_kind == Kind::toggleKey) {
    at = {places.toggleKeyAt};
  } else {
    at = {places.ultraShotKeyAt};
  }
  for (size_t i = 0; i < at.size() && i < shown.size(); ++i) {
    auto* s = new KeySlot(static_cast<int>(i), shown[i], _drags, this);
    s->setGeometry(at[i].x(), at[i].y(), 56, 56);
    s->show();
    connect(s, &KeySlot::dropped, this, [this](int slot, const KeyDrag& drag) {
      ::quillon::advanced_keys::applyDrop(*_info, slot, drag.key, drag.fromSlot);
      QMetaObject::invokeMethod(this, [this] { rebuildSlots(); }, Qt::QueuedConnection);
    });
    _slots.push_back(s);
  }
}

void SlotEditor::paintEvent(QPaintEvent* e) {
  PanelFrame::paintEvent(e);
  QPainter p(this);
  const auto& look = Look::of(this);
  ui::paintText(p, QRectF(32, 17, width() - 64, 28), Qt::AlignLeft | Qt::AlignVCenter, slotTitle(_kind),
                panelTitleStyle(look, slotTitle(_kind), width() - 64));
  // In its box: no larger than the heading, and smaller when it would run past the box.
  p.setPen(look.text);
  ui::paintWrappedText(p, QRectF(32, 55, 260, _kind == Kind::modTap ? 68 : 72), Qt::AlignLeft | Qt::AlignTop,
                       slotDescription(_kind),
                       ui::underHeading(look.style(_kind == Kind::modTap ? 14 : 13.5, 500, look.text),
                                        panelTitleStyle(look, slotTitle(_kind), width() - 64))
                           .font());
  const auto& places = look.advancedKeys.editors;
  if (_kind == Kind::modTap) {
    const int y = places.modTapLabelsTop;
    ui::paintText(p, QRectF(78, y, 56, 18), Qt::AlignCenter, QStringLiteral("Hold"), look.style(12, 600, look.text));
    ui::paintText(p, QRectF(157, y, 56, 18), Qt::AlignCenter, QStringLiteral("Tap"), look.style(12, 600, look.text));
    // The heading takes 22 from here, the slider set in the constructor runs from 26 to 50 below,
    // and the value follows at 54. A change of the slider's offset or height has to be matched
    // here.
    const int top = places.modTapDurationTop;
    ui::paintText(p, QRectF(20, top, width() - 40, 22), Qt::AlignLeft | Qt::AlignVCenter,
                  QStringLiteral("Hold Duration"), look.style(13, 700, look.text));
    ui::paintText(p, QRectF(20, top + 54, width() - 40, 20), Qt::AlignLeft | Qt::AlignVCenter, valueText(),
                  look.style(13, 500, look.text));
  } else if (_kind == Kind::ultraShot) {
    const int top = places.ultraShotTimesTop;
    ui::paintText(p, QRectF(32, top + 30, width() - 64, 20), Qt::AlignLeft | Qt::AlignVCenter, valueText(),
                  look.style(14, 500, look.text));
  }
}

// --- quick tap

namespace {

// A radio row: the chosen row is checked; any button chooses it (the chosen one again too).
class SocdRow : public ui::controls::PaintedButton {
 public:
  SocdRow(QString caption, bool chosen, QWidget* parent) : ui::controls::PaintedButton(parent), _caption(std::move(caption)) {
    setCursor(Qt::PointingHandCursor);
    setChecked(chosen);
    ui::controls::ButtonRules rules;
    rules.leftOnly = false;
    setRules(rules);
    ui::repaintOnThemeChange(this);
    // The row only reports the click. The editor stores the mode and sets the marks of both rows,
    // which is how one choice clears the other.
    connect(this, &PaintedButton::clicked, this, [this] {
      if (onChosen) onChosen();
    });
  }
  std::function<void()> onChosen;
  bool chosen() const { return isChecked(); }
  void setChosen(bool on) { setChecked(on); }

 protected:
  void paintButton(QPainter& p, const ui::controls::ButtonState& state) override {
    const auto& look = Look::of(this);
    const auto& m = look.advancedKeys;
    fillRound(p, QRectF(rect()), m.socdRowRadius, m.insetFill);
    const QPointF c(5 + 10, height() / 2.0);
    p.setPen(QPen(m.socdMark, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 8, 8);
    if (state.checked) {
      p.setPen(Qt::NoPen);
      p.setBrush(m.socdMark);
      p.drawEllipse(c, 4.5, 4.5);
    }
    const QColor fg = m.socdText;
    ui::paintText(p, QRectF(32, 0, 40, height()), Qt::AlignCenter, QStringLiteral("\u21C4"), look.style(20, 500, fg));
    ui::paintText(p, QRectF(80, 0, 200, height()), Qt::AlignLeft | Qt::AlignVCenter, _caption,
                  look.style(m.socdTextSize, m.socdTextWeight, fg));
  }
 private:
  QString _caption;
};

}  // namespace

QuickTapEditor::QuickTapEditor(std::shared_ptr<model::QuickTap> qt, QWidget* parent)
    : PanelFrame(QStringLiteral("QT : Quick Tap"), parent), _qt(std::move(qt)) {
  if (Look::of(parent).advancedKeys.quickTapEditorTip) {
    setTip(quickTapTip(), Look::of(parent).advancedKeys.tipBeforeTitle);
  }
  // If this is neither 0 nor 1, no row is marked until the user picks one.
  const auto chosen = ::quillon::advanced_keys::socdRow(_qt->socdMode());
  const QString captions[2] = {QStringLiteral("Last Input Priority"), QStringLiteral("Neutral")};
  for (int i = 0; i < 2; ++i) {
    auto* row = new SocdRow(captions[i], chosen == i, this);
    row->onChosen = [this, i] {
      _qt->setSocdMode(::quillon::advanced_keys::socdModeOfRow(i));
      // Both rows are set, not just the clicked one, so that one stays marked. The cast is valid
      // because the loop around it puts nothing but SocdRow objects into the list.
      for (int j = 0; j < 2; ++j) static_cast<SocdRow*>(_rows[static_cast<size_t>(j)])->setChosen(j == i);
    };
    _rows.push_back(row);
  }
  _switch = new ui::controls::CustomSwitch(::quillon::advanced_keys::fullPressOn(_qt->bottomBehavior()), this);
  // The switch asks for a change and is told its new value here, after the model has been written,
  // so both get the same state.
  connect(_switch, &ui::controls::CustomSwitch::toggleRequested, this, [this](bool on) {
    _qt->setBottomBehavior(::quillon::advanced_keys::fullPressValue(on));
    _switch->setValue(on);
  });
  _done = new ActionButton(ui::texts()->done(), ActionButton::Role::ok, this);
  _delete = new ActionButton(ui::texts()->delete_(), ActionButton::Role::cancel, this);
  ui::controls::actOncePerDoubleClick(*_delete);
  // The editor only passes these clicks on. Closing the panel and removing the binding are left to
  // whoever listens.
  connect(_done, &ActionButton::clicked, this, &QuickTapEditor::done);
  connect(_delete, &ActionButton::clicked, this, &QuickTapEditor::deleted);
}

// Without a fixed value from the look, the margin is a quarter of what the window has beyond 968,
// and at least 24: a window of 1920 gives 238, one of 1000 would give 8 and gets 24. It depends on
// the whole window, not on this panel's width.
double QuickTapEditor::left() const {
  const auto& at = Look::of(this).advancedKeys.editors.quickTapLeft;
  return at ? *at : std::max(24.0, (window()->width() - 968) / 4.0);
}

// The children are placed here and not in the constructor, because their places depend on the
// window and on this panel's final size.
void QuickTapEditor::resizeEvent(QResizeEvent*) {
  const double x = left();
  // The title's 28-pixel box centred where a 26-pixel one at 25 was.
  setTitlePosition(QPointF(x, 24));
  const auto& m = Look::of(this).advancedKeys;
  for (size_t i = 0; i < _rows.size(); ++i) {
    _rows[i]->setGeometry(QRect(QPoint(static_cast<int>(x), 225 + static_cast<int>(i) * m.editors.socdRowPitch),
                                m.editors.socdRow));
  }
  if (m.wideEditors) {
    // The same rectangle is computed again in paintEvent(), which fills it and writes the text
    // over the switch; the two must stay equal. In a panel of 1400 by 800 it starts at 828, 552
    // and the switch lands at 857, 682.
    const QRectF box(width() - 152 - 420, height() - 26 - 222, 420, 222);
    _switch->move(static_cast<int>(box.x() + 29), static_cast<int>(box.y() + 130));
    _done->move(static_cast<int>(width() - 33.5 - _done->width()), 12);
    // Works out to a button centred 220 from the right edge, whatever its caption's width, while
    // the done button keeps its right edge 33.5 from the panel's.
    _delete->move(width() - 152 - _delete->width() / 2 - 50 - 18, 12);
  } else {
    // The text beside the switch is painted 400 wide from x, so the switch starts 3 past its end.
    _switch->move(static_cast<int>(x + 403), 341);
    _done->move(width() - 23 - _done->width(), 19);
    _delete->move(width() - 107 - _delete->width(), 19);
  }
}

void QuickTapEditor::paintEvent(QPaintEvent* e) {
  PanelFrame::paintEvent(e);
  QPainter p(this);
  const auto& look = Look::of(this);
  const auto t = ui::texts();
  const double x = left();
  const QColor desc = look.advancedKeys.editorDescription;
  // At most 691 wide, and narrower in a small panel so that 20 stay free on the right.
  ui::paintText(p, QRectF(x, 53, std::min(691.0, width() - x - 20), 85), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                t->socdDescFull(), ui::underHeading(look.style(14, 500, desc), titleStyle()));
  const double line = look.advancedKeys.editors.quickTapLine;
  ui::paintText(p, QRectF(x, 163, line, 22), Qt::AlignLeft | Qt::AlignVCenter, t->socdCleaningBehaviour(),
                ui::fittedStyle(look.style(14, 800, look.text), t->socdCleaningBehaviour(), line, 10));
  // The heading's fitted style is computed again as the reference: when a long translation shrinks
  // the heading, the description below is held to that smaller size as well.
  ui::paintText(p, QRectF(x, 185, line, 22), Qt::AlignLeft | Qt::AlignVCenter, t->socdCleaningBehaviourDesc(),
                ui::underHeading(ui::fittedStyle(look.style(14, 500, look.text), t->socdCleaningBehaviourDesc(), line, 10),
                                 ui::fittedStyle(look.style(14, 800, look.text), t->socdCleaningBehaviour(), line, 10)));
  if (look.advancedKeys.wideEditors) {
    const QRectF box(width() - 152 - 420, height() - 26 - 222, 420, 222);
    fillRound(p, box, 15, look.advancedKeys.insetFill);
    // Text and switch share the left inset of 29. The description ends 108 below the top of the
    // box, which leaves room before the switch at 130.
    ui::paintText(p, QRectF(box.x() + 29, box.y() + 24, 340, 22), Qt::AlignLeft | Qt::AlignVCenter, t->socdFullPress(),
                  ui::fittedStyle(look.style(14, 900, look.text), t->socdFullPress(), 340, 10));
    ui::paintText(p, QRectF(box.x() + 29, box.y() + 48, 360, 60), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                  t->socdFullPressDesc(), look.style(14, 500, look.text));
  } else {
    ui::paintText(p, QRectF(x, 340, 400, 22), Qt::AlignLeft | Qt::AlignVCenter, t->socdFullPress(),
                  ui::fittedStyle(look.style(14, 800, look.text), t->socdFullPress(), 400, 10));
    ui::paintText(p, QRectF(x, 362, 400, 40), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, t->socdFullPressDesc(),
                  look.style(14, 500, look.text));
  }
}

}  // namespace quillon::screens::advanced_keys
