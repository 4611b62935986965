// The panels of the advanced-key page: the menu of kinds, the list of bindings in use, the
// entry panel that shows the keys picked for a new binding, the key palette whose keys are
// dragged onto an editor's slots, and the small parts they share. They paint and forward
// input; the page's logic (logic/advanced_keys) decides.
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "logic/advanced_keys/bindings.h"
#include "logic/keys/key_layout.h"
#include "screens/advanced_keys/look.h"
#include "ui/controls/controls.h"
#include "ui/controls/key_palette.h"

namespace quillon::screens::advanced_keys {

// The confirm or secondary button (60%: 76 x 25; TKL: 100 x 30); without a handler it is
// drawn disabled and ignores clicks.
class ActionButton : public ui::controls::TextButton {
  Q_OBJECT

 public:
  // ok: done (and next where the look has no own next colour); next: an entry's next.
  enum class Role { ok, cancel, next };
  ActionButton(QString text, Role role, QWidget* parent = nullptr);
  void setEnabledAction(bool on);
  bool enabledAction() const { return _enabled; }
  QString text() const { return caption(); }

 protected:
  Paint paint() const override;
  bool takesClicks() const override { return _enabled; }

 private:
  Role _role;
  bool _enabled = true;
};

// A rounded panel in the look's panel colour with a title at (titleX, titleY).
// A panel's title: 18 px bold, smaller (down to 12 px) when it would not fit `width`.
ui::TextStyle panelTitleStyle(const Look& look, const QString& title, double width);

class PanelFrame : public QWidget {
  Q_OBJECT

 public:
  PanelFrame(QString title, QWidget* parent = nullptr, bool second = false);
  void setTitlePosition(QPointF p) {
    _titleAt = p;
    placeBadge();
  }
  // The room the title leaves at the right (for buttons there).
  void setTitleReserve(double px) { _titleReserve = px; }
  QString title() const { return _title; }
  // A question-mark badge beside the title showing the tip: 12 after the title's text, or at
  // the title's place with the title 12 after it.
  void setTip(ui::controls::TooltipContent tip, bool beforeTitle);
  ui::controls::TooltipIcon* tipBadge() const { return _badge; }

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  // The title's text as drawn (the badge goes beside it).
  virtual QRectF titleTextRect() const;
  // The title's style as drawn (made smaller to fit its line).
  ui::TextStyle titleStyle() const;

 private:
  void placeBadge();
  QPointF titleAt() const;
  QRectF titleBox() const;
  QString _title;
  QPointF _titleAt{32, 17};
  double _titleReserve = 16;
  bool _second;
  ui::controls::TooltipIcon* _badge = nullptr;
  bool _badgeFirst = false;
};

// The menu of kinds: DKS, MT, QT, TK, US; the selected one is highlighted and cannot be
// pressed.
class KindMenu : public PanelFrame {
  Q_OBJECT

 public:
  KindMenu(int selected, QWidget* parent = nullptr);
  QWidget* button(int kind) const { return _buttons[static_cast<size_t>(kind)]; }

 Q_SIGNALS:
  void chosen(int kind);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  std::vector<QWidget*> _buttons;
};

// A key name and the captions of key data, as the list shows them.
struct TileContent {
  std::vector<QString> names;  // the key (and pair key) by its default legend
  QString label;               // "DKS", "MT", "QT", "TGK", "US"
  int mode = 0;
  std::vector<QString> keys;   // the binding's key data; a quick tap's SOCD mode text instead
};
TileContent tileContent(const model::AdvancedKeyInfo& info, int64_t productId, int64_t modelCode,
                        const Look::AdvancedKeys& look);

// The bindings in use, one tile each; tapping a tile opens it, its close mark deletes it.
class BindingList : public PanelFrame {
  Q_OBJECT

 public:
  BindingList(const ::quillon::advanced_keys::Bindings& bindings, size_t freeCount,
              int64_t productId, int64_t modelCode, QWidget* parent = nullptr);
  size_t tileCount() const { return _tiles.size(); }
  QWidget* tile(size_t i) const { return _tiles[i]; }
  const TileContent& content(size_t i) const { return _contents[i]; }
  // The delete mark of a tile, in the tile's coordinates.
  static QRectF deleteMark(const QWidget* tile);
  QString header() const { return _header; }

 Q_SIGNALS:
  void opened(size_t index);
  void removed(size_t index);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  QRectF titleTextRect() const override;

 private:
  std::vector<QWidget*> _tiles;
  std::vector<TileContent> _contents;
  QString _header;
};

// The entry of a new binding: the picked keys' boxes ("assign" while empty), cancel, next.
class EntryPanel : public PanelFrame {
  Q_OBJECT

 public:
  EntryPanel(::quillon::advanced_keys::Kind kind, std::vector<QString> boxes, bool nextEnabled,
             QWidget* parent = nullptr);
  ActionButton* cancelButton() const { return _cancel; }
  ActionButton* nextButton() const { return _next; }
  const std::vector<QString>& boxes() const { return _boxes; }

 Q_SIGNALS:
  void cancelled();
  void nextPressed();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  ::quillon::advanced_keys::Kind _kind;
  std::vector<QString> _boxes;
  ActionButton* _cancel;
  ActionButton* _next;
};

// The quick tap's help: its explanation beside its animation (its entry and its editor).
ui::controls::TooltipContent quickTapTip();

// What a drag carries: a key, and the editor slot it came from (none for the palette).
struct KeyDrag {
  keys::KeyRef key;
  std::optional<int> fromSlot;
};
// The keys that drags carry by their address, for the drop to find them again.
class DragKeys {
 public:
  QVariant payload(const keys::KeyRef& key, std::optional<int> fromSlot);
  std::optional<KeyDrag> read(const QVariant& payload) const;

 private:
  std::map<const keys::KeyLayout*, keys::KeyRef> _keys;
};

// The key palette (basic, system, extension and macro keys, the toolkit's palette in a
// scrolling area) with Done and Delete; its keys are dragged onto the editors' slots.
class KeyPalette : public PanelFrame {
  Q_OBJECT

 public:
  KeyPalette(std::shared_ptr<DragKeys> drags, QWidget* parent = nullptr);
  ActionButton* doneButton() const { return _done; }
  ActionButton* deleteButton() const { return _delete; }
  // The palette's key at an index and its cap.
  size_t keyCount() const { return _palette->keyCount(); }
  QWidget* keyCap(size_t i) const { return _palette->keyCap(i); }
  keys::KeyRef key(size_t i) const { return _palette->key(i); }
  const ui::controls::KeyPalette& palette() const { return *_palette; }
  // The caps scroll inside the panel when they do not all fit.
  QScrollArea* capsArea() const { return _area; }

 Q_SIGNALS:
  void done();
  void deleted();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  std::shared_ptr<DragKeys> _drags;
  QScrollArea* _area;
  ui::controls::KeyPalette* _palette;
  ActionButton* _done;
  ActionButton* _delete;
};

// One editor slot: shows its key, takes a dropped key, and its own key can be dragged out.
// A drag source and a drop target: it takes the press that may start a drag.
class KeySlot : public ui::controls::PointerControl {
  Q_OBJECT

 public:
  KeySlot(int slot, keys::KeyRef key, std::shared_ptr<DragKeys> drags, QWidget* parent = nullptr);
  const keys::KeyRef& key() const { return _key; }

 Q_SIGNALS:
  void dropped(int slot, const quillon::screens::advanced_keys::KeyDrag& drag);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int _slot;
  keys::KeyRef _key;
  std::shared_ptr<DragKeys> _drags;
  bool _hovered = false;
};

// A key cap's caption: its name, else its icon's text.
QString captionOf(const keys::KeyRef& key);

}  // namespace quillon::screens::advanced_keys
