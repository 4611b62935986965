/*
 * Draws the panels of the advanced-key page and reports what the user does in them as signals,
 * without changing a binding itself. PanelFrame paints the background, title and help badge; the
 * panels with more to paint call its paintEvent first and draw on top. Colours are read from Look
 * at each painting, and child widgets are placed in resizeEvent. A dragged key starts in
 * KeyPalette or a KeySlot, travels as a payload made by DragKeys, and is read back by the KeySlot
 * it is dropped on, which emits dropped.
 */
#include "screens/advanced_keys/panels.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>

#include "logic/advanced_keys/editor_rules.h"
#include "logic/keys/key_captions.h"
#include "logic/keys/key_data.h"
#include "logic/keys/key_map_presets.h"
#include "screens/keyboard/palette.h"
#include "ui/drag/drag_controller.h"
#include "ui/texts.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/painting.h"

namespace quillon::screens::advanced_keys {

using ::quillon::advanced_keys::Kind;

namespace {

void roundRect(QPainter& p, const QRectF& r, double radius, const QColor& fill,
               const QColor& border = QColor()) {
  p.setRenderHint(QPainter::Antialiasing);
  // An invalid border colour, the default, means no outline.
  p.setPen(border.isValid() ? QPen(border, 1) : Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(r, radius, radius);
}

}  // namespace

QString captionOf(const keys::KeyRef& key) { return key ? ui::controls::capCaption(*key) : QString(); }

// --- ActionButton

ActionButton::ActionButton(QString text, Role role, QWidget* parent)
    : TextButton(std::move(text), parent), _role(role) {
  // Look::of returns a value, and binding it to a const reference keeps it alive to the end of the
  // function. The size is taken once from the parent's look, while paint() reads the colours anew.
  const auto& look = Look::of(parent);
  resize(look.buttonSize.toSize());
  ui::repaintOnThemeChange(this);
}

void ActionButton::setEnabledAction(bool on) {
  // This is a flag beside Qt's own enabled state; paint() picks the disabled colours by it.
  _enabled = on;
  update();
}

ui::controls::TextButton::Paint ActionButton::paint() const {
  const auto& look = Look::of(this);
  Paint out;
  const auto& next = look.advancedKeys.nextButton;
  // A look may give the next button colours of its own by setting a valid fill. Without one, the
  // button is painted like the ok button.
  const bool own = _role == Role::next && next.fill.isValid();
  const bool ok = _role == Role::ok || (_role == Role::next && !own);
  if (!_enabled) {
    out.fill = own && next.disabledFill.isValid() ? next.disabledFill : look.disabledFill;
  } else {
    out.fill = own ? next.fill : ok ? look.okFill : look.cancelFill;
  }
  out.radius = look.buttonRadius;
  // The order of the tests matters: disabled wins over the role, and a next button's own colours
  // win over the ok colours.
  const QColor text = !_enabled ? look.disabledText : own ? next.text : ok ? look.okText : look.cancelText;
  out.text = look.style(look.buttonTextSize, 600, text);
  return out;
}

// --- PanelFrame

PanelFrame::PanelFrame(QString title, QWidget* parent, bool second)
    : QWidget(parent), _title(std::move(title)), _second(second) {
  ui::repaintOnThemeChange(this);
}

namespace {
constexpr double kBadgeGap = 12;
constexpr int kBadgeSide = 16;
}  // namespace

void PanelFrame::setTip(ui::controls::TooltipContent tip, bool beforeTitle) {
  // A panel has one badge at most, so a second call replaces the first. Deleting null on the first
  // call does nothing.
  delete _badge;
  _badge = new ui::controls::TooltipIcon(std::move(tip), std::nullopt, this);
  _badge->setObjectName(QStringLiteral("panelTip"));
  _badgeFirst = beforeTitle;
  // Placed after _badgeFirst is set, because both the badge's x and the start of the title depend
  // on it.
  placeBadge();
  update();
}

QPointF PanelFrame::titleAt() const {
  // A badge before the title takes the title's place and pushes it right by 16 + 12: a title set
  // at x 25 then starts at 53.
  return _badge && _badgeFirst ? _titleAt + QPointF(kBadgeSide + kBadgeGap, 0) : _titleAt;
}

ui::TextStyle panelTitleStyle(const Look& look, const QString& title, double width) {
  return ui::fittedStyle(look.style(18, 700, look.text), title, width, 12);
}

QRectF PanelFrame::titleBox() const {
  // The title may run to the right edge less the reserve. In a panel 800 wide with the title at 25
  // and a reserve of 260, that leaves 515.
  return QRectF(titleAt(), QSizeF(width() - titleAt().x() - _titleReserve, 28));
}

ui::TextStyle PanelFrame::titleStyle() const {
  return panelTitleStyle(Look::of(this), _title, titleBox().width());
}

QRectF PanelFrame::titleTextRect() const {
  const QRectF box = titleBox();
  // The badge has to follow the text itself, not its box, so the title is measured in the same
  // fitted font it is painted with.
  const double advance = QFontMetricsF(titleStyle().font()).horizontalAdvance(_title);
  return QRectF(box.topLeft(), QSizeF(std::min(advance, box.width()), box.height()));
}

void PanelFrame::placeBadge() {
  if (!_badge) return;
  const QRectF title = titleTextRect();
  const double x = _badgeFirst ? _titleAt.x() : title.right() + kBadgeGap;
  // The badge is centred on the title's height: a title at y 17 in a box 28 high has its middle at
  // 31, so a badge of 16 starts at 23.
  _badge->move(QPointF(x, title.center().y() - kBadgeSide / 2.0).toPoint());
}

bool PanelFrame::event(QEvent* e) {
  const bool out = QWidget::event(e);
  // Done in event() and not in resizeEvent because panels such as KindMenu and BindingList replace
  // resizeEvent without calling the base. The base event() has already run the resize by now, so
  // the new width is in effect.
  if (e->type() == QEvent::Resize || e->type() == QEvent::Show) placeBadge();
  return out;
}

void PanelFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& look = Look::of(this);
  roundRect(p, QRectF(rect()), look.panelRadius, _second ? look.panel2 : look.panel);
  if (!_title.isEmpty()) {
    ui::paintText(p, titleBox(), Qt::AlignLeft | Qt::AlignVCenter, _title, titleStyle());
  }
}

// --- KindMenu

namespace {

struct KindRow {
  const char* shortTitle;
  QString text;
  QString description;
};

std::vector<KindRow> kindRows() {
  const auto t = ui::texts();
  // The order is a contract: the position of a row is the kind number that KindMenu hands to its
  // buttons and emits with chosen, so 0 is DKS and 4 is US. The texts are fetched on every call.
  return {{"DKS", t->dksIntro(), t->dksDesc()},
          {"MT", t->mtIntro(), t->mtDesc()},
          {"QT", t->qtIntro(), t->socdDescShort()},
          {"TK", t->tkIntro(), t->tkDesc()},
          {"US", t->usIntro(), t->usDesc()}};
}

// The icon of a kind by its label: in the kind menu (`tile` false) and on a list tile, where
// the ultra shot has its own.
QString kindIcon(QStringView label, bool tile) {
  if (label == u"DKS") return QStringLiteral("kinds/flash_on");
  if (label == u"MT") return QStringLiteral("kinds/touch_app");
  if (label == u"QT") return QStringLiteral("kinds/swap_horiz");
  // The menu labels the toggle key TK and the binding tiles label it TGK, so both have to be known
  // here.
  if (label == u"TK" || label == u"TGK") return QStringLiteral("kinds/toggle_on");
  if (label == u"US") return tile ? QStringLiteral("kinds/bolt") : QStringLiteral("kinds/flash_on");
  // An unknown label gives an empty name, which paintIconAndLabel takes as no icon.
  return {};
}

// An icon and a label centred in `box`: side by side, or the icon over the label.
void paintIconAndLabel(QPainter& p, const QRectF& box, const QString& icon, double iconSize,
                       const QString& label, const ui::TextStyle& style, const QColor& iconColour,
                       bool iconAbove = false) {
  const QFont font = style.font();
  if (iconAbove && !icon.isEmpty()) {
    const double textHeight = QFontMetricsF(font).height();
    const double gap = 2;
    // Icon, gap and text are centred as one block: an icon of 20 over text 14 high makes 36, so
    // the icon starts 18 above the middle.
    const double top = box.center().y() - (iconSize + gap + textHeight) / 2;
    ui::paintIcon(p, QRectF(box.center().x() - iconSize / 2, top, iconSize, iconSize), icon, iconColour);
    ui::paintText(p, QRectF(box.left(), top + iconSize + gap, box.width(), textHeight), Qt::AlignCenter, label,
                  style);
    return;
  }
  const double textWidth = QFontMetricsF(font).horizontalAdvance(label);
  const double gap = icon.isEmpty() ? 0 : 4;
  // Side by side, the pair is centred by its total width: an icon of 20, a gap of 4 and a label 30
  // wide make 54, so drawing starts 27 left of the middle. Without an icon the gap goes too.
  const double total = (icon.isEmpty() ? 0 : iconSize) + gap + textWidth;
  double x = box.center().x() - total / 2;
  if (!icon.isEmpty()) {
    ui::paintIcon(p, QRectF(x, box.center().y() - iconSize / 2, iconSize, iconSize), icon, iconColour);
    x += iconSize + gap;
  }
  ui::paintText(p, QRectF(x, box.top(), textWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                label, style);
}

// The selected kind is the checked button; it takes no press (any button chooses another).
class KindButton : public ui::controls::PaintedButton {
 public:
  KindButton(int kind, bool selected, QWidget* parent) : ui::controls::PaintedButton(parent), _kind(kind) {
    setCursor(selected ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // The selection is set once, at construction; this class does not change it later.
    setChecked(selected);
    ui::controls::ButtonRules rules;
    rules.checkedClicks = false;
    rules.leftOnly = false;
    setRules(rules);
    ui::repaintOnThemeChange(this);
  }

 protected:
  void paintButton(QPainter& p, const ui::controls::ButtonState& state) override {
    const bool selected = state.checked;
    const auto& look = Look::of(this);
    const auto rows = kindRows();
    const auto& row = rows[static_cast<size_t>(_kind)];
    if (!look.advancedKeys.describedKinds) {
      const QColor fill = selected ? look.accent : look.tile;
      const QColor fg = selected ? look.onAccent : look.tileText;
      // The half-pixel inset keeps the outline, 1 wide and centred on the edge, wholly inside the
      // widget. On the edge itself its outer half would be cut off.
      roundRect(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, fill, look.tileBorder);
      const QString label = QString::fromLatin1(row.shortTitle);
      const QString icon = look.advancedKeys.kindIcons ? kindIcon(label, false) : QString();
      paintIconAndLabel(p, QRectF(rect()), icon, 20, label, look.style(16, 700, fg), fg);
      return;
    }
    // A tile with the short title, then the text and the description.
    const QColor bg = selected ? QColor(Qt::white) : look.panel;
    roundRect(p, QRectF(rect()), 6, bg);
    const QRectF tileRect(10, 15, 70, 60);
    roundRect(p, tileRect, 6, selected ? look.accent : look.tile);
    const QString label = QString::fromLatin1(row.shortTitle);
    const QColor tileInk = selected ? look.onAccent : look.accent;
    paintIconAndLabel(p, tileRect, look.advancedKeys.kindIcons ? kindIcon(label, false) : QString(), 24, label,
                      look.style(16, 700, tileInk), tileInk, look.advancedKeys.kindIconAbove);
    const QColor textColor = selected ? look.accent : look.text;
    ui::paintText(p, QRectF(96, 12, width() - 110, 22), Qt::AlignLeft | Qt::AlignVCenter, row.text,
                  look.style(15, 700, textColor));
    // A description of three lines (as some languages need) is drawn smaller to fit.
    const ui::TextStyle description = look.style(11, 500, textColor);
    p.save();
    // paintWrappedText is given a font and no colour, so the colour goes in through the pen; save
    // and restore keep that from leaking into later drawing.
    p.setPen(QColor::fromRgba(description.color.value));
    // The text starts at 96 and leaves 14 free at the right, but is never wider than 350: a button
    // 400 wide gives 290, one 500 wide gives 350.
    ui::paintWrappedText(p, QRectF(96, 36, std::min(350.0, width() - 110.0), height() - 38.0),
                         Qt::AlignLeft | Qt::AlignTop, row.description, description.font(), 8);
    p.restore();
  }
 private:
  int _kind;
};

}  // namespace

KindMenu::KindMenu(int selected, QWidget* parent) : PanelFrame(ui::texts()->advKey(), parent) {
  const auto& look = Look::of(parent);
  ui::controls::TooltipContent tip = ui::texts()->magneticFeatureSummary();
  tip.width = look.advancedKeys.menuTipWidth;
  setTip(std::move(tip), false);
  // The count has to match the rows of kindRows, which each button indexes by its kind.
  for (int k = 0; k < 5; ++k) {
    auto* b = new KindButton(k, k == selected, this);
    connect(b, &KindButton::clicked, this, [this, k] { Q_EMIT chosen(k); });
    _buttons.push_back(b);
  }
}

void KindMenu::paintEvent(QPaintEvent* e) {
  PanelFrame::paintEvent(e);
  const auto& look = Look::of(this);
  // The described buttons explain themselves and fill the panel's width, so the line below is for
  // the compact tiles.
  if (look.advancedKeys.describedKinds) return;
  // The tip line under the tiles.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The badge's lower edge stands 21 above the bottom of the panel, and the text beside it is
  // centred on nearly the same height.
  const QRectF badge(35, height() - 21 - 14, 14, 14);
  p.setPen(Qt::NoPen);
  p.setBrush(argb(0x331AD598));
  p.drawEllipse(badge);
  ui::paintText(p, badge, Qt::AlignCenter, QStringLiteral("i"), look.style(10, 700, argb(0xFF1AD598)));
  ui::paintText(p, QRectF(57, height() - 21 - 16, width() - 70, 18), Qt::AlignLeft | Qt::AlignVCenter,
                QStringLiteral("TGK : Press and release to toggle the function on or off."),
                look.style(10, 500, look.text));
}

void KindMenu::resizeEvent(QResizeEvent*) {
  const auto& look = Look::of(this);
  for (size_t k = 0; k < _buttons.size(); ++k) {
    if (!look.advancedKeys.describedKinds) {
      // Three a row, 5.5 apart across and 12 down.
      const int col = static_cast<int>(k % 3);
      const int row = static_cast<int>(k / 3);
      // Kind 4 falls in column 1 of row 1: x is 25 + 105 = 130 and y is 62 + 68 = 130.
      _buttons[k]->setGeometry(25 + col * 105, 62 + row * 68, 100, 56);
    } else {
      // The buttons are 76 high in steps of 78, which leaves a gap of 2; kind 4 starts at 62 + 312
      // = 374.
      _buttons[k]->setGeometry(0, 62 + static_cast<int>(k) * 78, width(), 76);
    }
  }
}

// --- BindingList

TileContent tileContent(const model::AdvancedKeyInfo& info, int64_t productId, int64_t modelCode,
                        const Look::AdvancedKeys& look) {
  TileContent c;
  // The bound key is named by its place in the qwerty preset, not by what it is mapped to now.
  // Without a preset for the device the name stays empty.
  const auto map = keys::KeyMapPresets::getPresetMap(productId, modelCode, keys::KeyRemapPresets::qwerty);
  auto defaultName = [&](int64_t index) {
    if (!map) return QString();
    auto it = map->find(index);
    return it == map->end() || !it->second ? QString() : QString::fromStdString(it->second->name());
  };
  auto keyName = [&](uint32_t slot) {
    // A slot without data gives an empty caption but keeps its place in the row, so a dynamic
    // keystroke shows four caps even when some are unused.
    auto d = info.binding ? info.binding->keyData(slot) : nullptr;
    return d ? captionOf(keys::devKeyData2KeyLayout(*d)) : QString();
  };
  const auto kind = ::quillon::advanced_keys::kindOf(info);
  // The name comes before the kind is checked, so a record of unknown kind still gets a tile with
  // its key on it.
  c.names.push_back(defaultName(info.keyIndex));
  if (!kind) return c;
  c.mode = static_cast<int>(::quillon::advanced_keys::modeOf(*kind));
  switch (*kind) {
    case Kind::ultraShot:
      c.label = QStringLiteral("US");
      c.keys = {keyName(0)};
      break;
    case Kind::toggleKey:
      c.label = QStringLiteral("TGK");
      c.keys = {keyName(0)};
      break;
    case Kind::modTap:
      c.label = QStringLiteral("MT");
      // Slot 1 is shown before slot 0, the reverse of the other kinds.
      c.keys = {keyName(1), keyName(0)};
      break;
    case Kind::dynamicKeystroke:
      c.label = QStringLiteral("DKS");
      c.keys = {keyName(0), keyName(1), keyName(2), keyName(3)};
      break;
    case Kind::quickTap: {
      c.label = QStringLiteral("QT");
      const QString pair = defaultName(*::quillon::advanced_keys::pairKeyOf(info));
      if (look.pairNameJoined) {
        // Joined, the keys A and D read "A / D" in one name box; otherwise each gets a box of its
        // own.
        c.names.front() += QStringLiteral(" / ") + pair;
      } else {
        c.names.push_back(pair);
      }
      if (!look.quickTapShowsMode) {
        c.keys = {keyName(0), keyName(1)};
      } else {
        const auto mode = info.binding->funcOpt(0).value_or(0);
        // Only options 3 and 4 have a caption. Any other value, and a missing option, which is
        // read as 0, shows an empty text.
        c.keys = {mode == 3 ? ui::texts()->socdLastInput()
                            : mode == 4 ? ui::texts()->socdNeutral() : QString()};
      }
      break;
    }
  }
  return c;
}

namespace {

// Any button opens the tile, or removes it on its close mark.
class BindingTile : public ui::controls::PaintedButton {
 public:
  BindingTile(TileContent content, QWidget* parent) : ui::controls::PaintedButton(parent), _c(std::move(content)) {
    setCursor(Qt::PointingHandCursor);
    ui::controls::ButtonRules rules;
    rules.leftOnly = false;
    setRules(rules);
    ui::repaintOnThemeChange(this);
  }
  // Both callbacks are set by the list after construction. click() tests them first, since calling
  // an empty std::function throws.
  std::function<void()> onOpen;
  std::function<void()> onRemove;

 protected:
  void paintButton(QPainter& p, const ui::controls::ButtonState&) override {
    const auto& look = Look::of(this);
    roundRect(p, QRectF(rect()), 10, look.tile);
    const QColor ink = look.kindText(_c.mode);
    const QColor pale = look.kindPale(_c.mode);
    // The key names, a bar, the kind's label, then the key row (the 60% look: 32-pixel caps
    // in a row 150 wide; the TKL looks: 40-pixel cells in 180).
    const auto& m = look.advancedKeys;
    const double cell = m.tileCell;
    double x = m.tileLeft;
    for (const auto& n : _c.names) {
      // Without a fixed width the names share 58 pixels, less 4 for each gap between them: one
      // name gets 58, two get 27 each.
      const double w = m.tileNameWidth > 0 ? m.tileNameWidth
                                            : (58 - 4 * static_cast<double>(_c.names.size() - 1)) / static_cast<double>(_c.names.size());
      const QRectF r(x, (height() - cell) / 2.0, w, cell);
      roundRect(p, r, m.tileNameRadius, pale);
      // A long name (a quick tap's two) takes a smaller size rather than running over its box.
      ui::paintText(p, r, Qt::AlignCenter, n,
                    ui::fittedStyle(look.style(m.tileNameTextSize, 600, ink), n, r.width() - 4, 7));
      x += w + m.tileNameGap;
    }
    // The minimum keeps the bars of different tiles in line when the names take little room.
    x = std::max(x, m.tileBarAtLeast);
    p.setPen(QPen(argb(0xFFD9E1E7), 2));
    p.drawLine(QPointF(x, (height() - 35.5) / 2), QPointF(x, (height() + 35.5) / 2));
    x += m.tileBarGap;
    // Three layouts for the label: icon above, icon beside, or text alone. In each one x moves on
    // past the label, so that the key row below starts in the right place.
    if (m.kindIcons && m.kindIconAbove) {
      paintIconAndLabel(p, QRectF(x, 0, m.tileLabelAdvance - 4, height()), kindIcon(_c.label, true), 20,
                        _c.label, look.style(11, 700, m.tileLabel), ink, true);
      x += m.tileLabelAdvance;
    } else if (m.kindIcons) {
      paintIconAndLabel(p, QRectF(x, 0, m.tileLabelAdvance, height()), kindIcon(_c.label, true), 24,
                        _c.label, look.style(12, 700, m.tileLabel), ink);
      x += m.tileLabelAdvance + m.tileKeyGap;
    } else {
      ui::paintText(p, QRectF(x, 0, 48, height()), Qt::AlignCenter, _c.label, look.style(12, 700, m.tileLabel));
      x += m.tileLabelAdvance;
    }
    for (const auto& k : _c.keys) {
      // In the looks where a quick tap shows its mode, the one entry is a phrase and not a key, so
      // it gets 150 pixels and no cap around it.
      const bool textOnly = m.quickTapShowsMode && _c.label == QStringLiteral("QT");
      const QRectF r(x, (height() - cell) / 2.0, textOnly ? 150 : cell, cell);
      if (!textOnly) roundRect(p, r, m.tileKeyRadius, m.tileKeyFill, look.tileBorder);
      ui::paintText(p, r, Qt::AlignCenter, k, look.style(textOnly ? 12 : 11, 600, look.tileText));
      x += r.width() + m.tileKeyGap;
    }
    // click() asks the same function for the rectangle, so the painted mark and the place that
    // reacts cannot drift apart.
    const QRectF mark = BindingList::deleteMark(this);
    roundRect(p, mark, mark.width() / 2, m.tileRemoveFill.value_or(pale));
    ui::paintIcon(p, mark.adjusted(2, 2, -2, -2), QStringLiteral("close"), ink);
  }
  void click(const QMouseEvent& e) override {
    // The mark reacts 4 pixels beyond its edge, making 28 by 28. A click refused in here by the
    // double-click test ends here as well: it does not fall through and open the tile.
    if (BindingList::deleteMark(this).adjusted(-4, -4, 4, 4).contains(e.position())) {
      // A double click removes one binding: the next one moved up under the mark stays.
      if (actsOncePerDoubleClick() && onRemove) onRemove();
    } else if (onOpen) {
      onOpen();
    }
  }

 private:
  TileContent _c;
};

}  // namespace

QRectF BindingList::deleteMark(const QWidget* tile) {
  // In a tile 400 wide and 68 high the mark is at x 358, y 24, which leaves 22 free to its right.
  return QRectF(tile->width() - 42, (tile->height() - 20) / 2.0, 20, 20);
}

BindingList::BindingList(const ::quillon::advanced_keys::Bindings& bindings, size_t freeCount,
                         int64_t productId, int64_t modelCode, QWidget* parent)
    : PanelFrame(QString(), parent) {
  const auto& look = Look::of(parent);
  // The header is painted at (47, 19).
  setTitlePosition(QPointF(47, 19));
  const QString head = look.advancedKeys.countInHeader ? QStringLiteral("Active Advanced Key %1/40  (Select an Advanced Key to edit)")
                                      .arg(40 - static_cast<int>(freeCount))
                                : ui::texts()->activeAdvancedKeys();
  _header = head;
  if (look.advancedKeys.listTip) setTip(ui::texts()->activeKeysDisplay(), false);
  for (size_t i = 0; i < bindings.size(); ++i) {
    // The content is worked out once, here. A tile keeps its copy and does not look at the binding
    // again.
    _contents.push_back(tileContent(*bindings[i], productId, modelCode, look.advancedKeys));
    auto* t = new BindingTile(_contents.back(), this);
    // The signals carry the position in the bindings as they were at construction. After a binding
    // is added or removed those positions no longer fit, and the list has to be built anew.
    t->onOpen = [this, i] { Q_EMIT opened(i); };
    t->onRemove = [this, i] { Q_EMIT removed(i); };
    _tiles.push_back(t);
  }
}

void BindingList::paintEvent(QPaintEvent* e) {
  PanelFrame::paintEvent(e);
  QPainter p(this);
  const auto& look = Look::of(this);
  ui::paintText(p, QRectF(47, 19, width() - 60, 24), Qt::AlignLeft | Qt::AlignVCenter, _header,
                look.style(look.advancedKeys.headerTextSize, look.advancedKeys.headerTextWeight, look.text));
}

QRectF BindingList::titleTextRect() const {
  const auto& look = Look::of(this);
  // The frame's own title is empty in this panel, so the extent is measured on _header, with the
  // same style and box that paintEvent uses.
  const auto style = look.style(look.advancedKeys.headerTextSize, look.advancedKeys.headerTextWeight, look.text);
  const double advance = QFontMetricsF(style.font()).horizontalAdvance(_header);
  return QRectF(47, 19, std::min(advance, width() - 60.0), 24);
}

void BindingList::resizeEvent(QResizeEvent*) {
  const auto& look = Look::of(this);
  const int tileW = look.advancedKeys.bindingTile.width();
  const int tileH = look.advancedKeys.bindingTile.height();
  const int left = 41;
  // At least one column, or the division and remainder below would be by zero. With tiles 300 wide
  // in a panel of 900, (900 - 41) / 318 gives 2 columns, and tile 3 lands in column 1 of row 1.
  const int across = std::max(1, (width() - left) / (tileW + 18));
  for (size_t i = 0; i < _tiles.size(); ++i) {
    const int col = static_cast<int>(i) % across;
    const int row = static_cast<int>(i) / across;
    _tiles[i]->setGeometry(left + col * (tileW + 18), 54 + row * (tileH + 29), tileW, tileH);
  }
}

// --- EntryPanel

namespace {
QString entryTitle(Kind kind) {
  const auto t = ui::texts();
  switch (kind) {
    case Kind::dynamicKeystroke: return t->dks() + QStringLiteral(": ") + t->dksIntro();
    case Kind::modTap: return QStringLiteral("Mod Tap");
    case Kind::quickTap: return QStringLiteral("QT: Quick Tap");
    case Kind::toggleKey: return QStringLiteral("Toggle Key");
    case Kind::ultraShot: return t->ultraShot();
  }
  return {};
}

// The help of an entry: the kind's explanation beside its animation.
ui::controls::TooltipContent entryTip(Kind kind) {
  const auto t = ui::texts();
  const auto tip = [](const QString& text, const char* animation) {
    return ui::controls::TooltipContent::animated(text, QStringLiteral("assets/gifs/") + QLatin1String(animation));
  };
  switch (kind) {
    case Kind::dynamicKeystroke: return tip(t->dksTooltip(), "dynamic_keystroke.gif");
    case Kind::modTap: return tip(t->modTapTooltip(), "mod_tap.gif");
    case Kind::quickTap: return tip(t->quickTapTooltip(), "quick_tap.gif");
    case Kind::toggleKey: return tip(t->toggleKeyTooltip(), "toggle_key.gif");
    case Kind::ultraShot: return tip(t->ultraShotTooltip(), "ultra_shot.gif");
  }
  return {};
}
}  // namespace

// entryTip is local to this source, so this is how the quick tap's help is reached from outside
// it.
ui::controls::TooltipContent quickTapTip() { return entryTip(Kind::quickTap); }

EntryPanel::EntryPanel(Kind kind, std::vector<QString> boxes, bool nextEnabled, QWidget* parent)
    : PanelFrame(entryTitle(kind), parent, true), _kind(kind), _boxes(std::move(boxes)) {
  setTitlePosition(QPointF(25, 17));
  // The reserve keeps a long title clear of the two buttons. At 100 wide each they take 32 + 100 +
  // 8 + 100 = 240 from the right edge, which leaves 20 between them and the title.
  setTitleReserve(260);
  // Comes after the position and the reserve, because setTip places the badge from both.
  setTip(entryTip(kind), Look::of(parent).advancedKeys.tipBeforeTitle);
  _cancel = new ActionButton(ui::texts()->cancel(), ActionButton::Role::cancel, this);
  _next = new ActionButton(ui::texts()->next(), ActionButton::Role::next, this);
  _next->setEnabledAction(nextEnabled);
  connect(_cancel, &ActionButton::clicked, this, &EntryPanel::cancelled);
  connect(_next, &ActionButton::clicked, this, &EntryPanel::nextPressed);
}

void EntryPanel::resizeEvent(QResizeEvent*) {
  const int w = _next->width();
  _next->move(width() - 32 - w, 19);
  // Laid out from the right edge: in a panel 800 wide with buttons of 100, next is at 668 and
  // cancel at 560.
  _cancel->move(width() - 32 - w - 8 - _cancel->width(), 19);
}

void EntryPanel::paintEvent(QPaintEvent* e) {
  PanelFrame::paintEvent(e);
  QPainter p(this);
  const auto& look = Look::of(this);
  // Boxes of 100 with gaps of 20 are centred as a group: two take 220, one takes 100. The step of
  // 120 at the end of the loop has to agree with these numbers.
  const double total = static_cast<double>(_boxes.size()) * 100 + static_cast<double>(_boxes.size() - 1) * 20;
  double x = (width() - total) / 2;
  const bool labels = look.advancedKeys.keyLabels;
  // With labels on, the boxes move down by 12 to make room for the label line, which starts 30
  // above them.
  const double y = (height() - 100) / 2.0 + (labels ? 12 : 0);
  for (size_t i = 0; i < _boxes.size(); ++i) {
    if (labels) {
      // The numbers count from 1 and are used when there are two boxes to tell apart; a single box
      // is just KEY.
      const QString label = _boxes.size() == 2 ? QStringLiteral("KEY %1").arg(i + 1) : QStringLiteral("KEY");
      ui::paintText(p, QRectF(x, y - 30, 100, 22), Qt::AlignCenter, label, look.style(16, 700, look.text));
    }
    const QRectF box(x, y, 100, 100);
    roundRect(p, box, 10, look.assignBox, look.assignBorder);
    // A box without a key shows the prompt instead, smaller and in a lighter weight than a key
    // name.
    const bool empty = _boxes[i].isEmpty();
    ui::paintText(p, box.adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap,
                  empty ? ui::texts()->assign() : _boxes[i],
                  look.style(empty ? 14 : look.advancedKeys.assignedTextSize, empty ? 500 : 700,
                             look.advancedKeys.assignedText));
    x += 120;
  }
}

// --- drags

QVariant DragKeys::payload(const keys::KeyRef& key, std::optional<int> fromSlot) {
  if (!key) return {};
  // The payload carries just the key's address, so the key itself is kept here for read() to find.
  // Dragging the same key again reuses its entry.
  _keys[key.get()] = key;
  QVariantMap m;
  m.insert(QStringLiteral("key"), QVariant::fromValue(reinterpret_cast<quintptr>(key.get())));
  // Slot numbers start at 0, so -1 stands for a key that comes from the palette.
  m.insert(QStringLiteral("slot"), fromSlot ? *fromSlot : -1);
  return m;
}

std::optional<KeyDrag> DragKeys::read(const QVariant& payload) const {
  const auto m = payload.toMap();
  if (!m.contains(QStringLiteral("key"))) return std::nullopt;
  // The address is used for the lookup and is not followed: unless this object handed the key out,
  // the payload is refused.
  const auto* ptr = reinterpret_cast<const keys::KeyLayout*>(m.value(QStringLiteral("key")).value<quintptr>());
  auto it = _keys.find(ptr);
  if (it == _keys.end()) return std::nullopt;
  const int slot = m.value(QStringLiteral("slot")).toInt();
  return KeyDrag{it->second, slot >= 0 ? std::optional<int>(slot) : std::nullopt};
}

// --- palette

KeyPalette::KeyPalette(std::shared_ptr<DragKeys> drags, QWidget* parent)
    : PanelFrame(QString(), parent), _drags(std::move(drags)) {
  _area = new QScrollArea(this);
  _area->setFrameShape(QFrame::NoFrame);
  // The palette keeps the size it gives itself; resizeEvent sets its content width, and the area
  // scrolls what is too high.
  _area->setWidgetResizable(false);
  _area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _area->setAutoFillBackground(false);
  _area->viewport()->setAutoFillBackground(false);
  // The key-map page's palette, with the editors' groups; a drag carries the key to a slot.
  _palette = makeGroupedPalette([weakDrags = std::weak_ptr<DragKeys>(_drags)](
                                    const keys::KeyRef& k) -> std::optional<QVariant> {
    // The palette's callback holds the drags weakly, so it does not keep them alive; once they are
    // gone no drag starts.
    auto d = weakDrags.lock();
    if (!d) return std::nullopt;
    return d->payload(k, std::nullopt);
  });
  setPaletteGroups(*_palette, ::quillon::advanced_keys::editorPaletteGroups(), false);
  // QScrollArea::setWidget turns the widget's background fill on, which is why it is turned off
  // afterwards and not before.
  _area->setWidget(_palette);
  _palette->setAutoFillBackground(false);  // the panel shows through (after setWidget)
  _done = new ActionButton(ui::texts()->done(), ActionButton::Role::ok, this);
  _delete = new ActionButton(ui::texts()->delete_(), ActionButton::Role::cancel, this);
  // The second click of a double click must not count as another delete.
  ui::controls::actOncePerDoubleClick(*_delete);
  connect(_done, &ActionButton::clicked, this, &KeyPalette::done);
  connect(_delete, &ActionButton::clicked, this, &KeyPalette::deleted);
}

void KeyPalette::resizeEvent(QResizeEvent*) {
  const auto& look = Look::of(this);
  const auto& m = look.advancedKeys;
  _done->move(width() - m.doneInset.x() - _done->width(), m.doneInset.y());
  _delete->move(_done->x() - m.buttonGap - _delete->width(), _done->y());
  const int inset = 12;
  // The area begins below the buttons: with the inset at y 19 and buttons 30 high, at 19 + 30 + 12
  // = 61. The limits at 0 keep a very small panel from asking for a negative size.
  const int top = _done->y() + _done->height() + 12;
  _area->setGeometry(inset, top, std::max(0, width() - 2 * inset), std::max(0, height() - top - inset));
  // The sections as wide as the area, beside its scroll bar.
  const int bar = _area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, _area);
  // Room for the vertical bar is set aside whether or not it shows, so the sections keep their
  // width when it appears. An area of 600 with a bar of 14 gives 586, and the width never goes
  // below 200.
  _palette->setContentWidth(std::max(200, _area->width() - bar));
}

// --- KeySlot

KeySlot::KeySlot(int slot, keys::KeyRef key, std::shared_ptr<DragKeys> drags, QWidget* parent)
    : ui::controls::PointerControl(parent), _slot(slot), _key(std::move(key)), _drags(std::move(drags)) {
  setCursor(Qt::OpenHandCursor);
  ui::repaintOnThemeChange(this);
  auto* controller = ui::DragController::of(this);
  // Without a drag controller around it the slot still paints its key, but neither gives nor takes
  // one.
  if (!controller) return;
  std::weak_ptr<DragKeys> weakDrags = _drags;
  ui::DragSource source;
  source.payload = [this, weakDrags](QPoint) -> std::optional<QVariant> {
    auto d = weakDrags.lock();
    // A slot without a key, or with a key of code 0, counts as empty and cannot be dragged from.
    // paintEvent uses the same test for the caption.
    if (!d || !_key || _key->code == 0) return std::nullopt;
    // The slot's own number goes along, so the receiver can tell a key moved between slots from
    // one taken off the palette.
    return d->payload(_key, _slot);
  };
  controller->addSource(this, source);
  ui::DropTarget target;
  target.entered = [this](const QVariant&) {
    _hovered = true;
    update();
  };
  target.left = [this] {
    _hovered = false;
    update();
  };
  target.dropped = [this, weakDrags](const QVariant& payload, QPoint) {
    _hovered = false;
    auto d = weakDrags.lock();
    if (!d) return;
    // The slot does not store the key: it passes on its number and the drag, and whoever listens
    // decides what happens. A payload that read() refuses is dropped silently.
    if (auto drag = d->read(payload)) Q_EMIT dropped(_slot, *drag);
  };
  controller->addTarget(this, target);
}

void KeySlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& look = Look::of(this);
  roundRect(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), look.advancedKeys.keySlotRadius,
            _hovered ? look.tile : look.advancedKeys.keySlotFill, _hovered ? look.accent : look.tileBorder);
  const QString c = _key && _key->code != 0 ? captionOf(_key) : QString();
  ui::paintText(p, QRectF(rect()).adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextWordWrap, c,
                look.style(width() > 45 ? 12 : 9, 700, look.advancedKeys.keySlotText));
}

}  // namespace quillon::screens::advanced_keys
