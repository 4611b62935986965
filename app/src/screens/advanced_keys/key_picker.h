// The keys of the keyboard as the advanced-key page picks them: the page needs the keys the
// user picked (in pick order, up to a limit, a full selection refusing further keys), a tap on
// any key (before the selection handles it), and a caption and mark per key. KeyPicker is that
// interface; KeyboardViewPicker shows it on the drawn keyboard of the key pages.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "logic/keys/key_layout.h"

namespace quillon::screens {
class KeyboardView;
}

namespace quillon::screens::advanced_keys {

struct PickerKey {
  QString caption;
  QString tag;       // the kind of an advanced key on it ("DKS", "MT", ...), or empty
  int tagMode = 0;   // that key's binding mode: the tag in the look's label colour of the mode
  bool bound = false;  // an advanced key is bound to it on the shown layer
};

class KeyPicker : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  // The drawn keys, by key index (invalid keys are not drawn and cannot be picked).
  virtual void setKeys(const std::vector<std::shared_ptr<keys::KeyLayout>>& layouts) = 0;
  virtual void setKey(int64_t index, const PickerKey& key) = 0;
  // 0: nothing can be picked.
  virtual void setSelectionLimit(int limit) = 0;
  virtual void clearSelection() = 0;
  virtual std::vector<int64_t> picked() const = 0;
  // Where a key is drawn, in the picker's coordinates (an empty rectangle for none).
  virtual QRectF keyRect(int64_t index) const = 0;
  // Whether the hovered key shows the add mark (a free place in the selection) or the remove
  // mark (a picked key).
  virtual void setHoverMarks(bool on) = 0;

 Q_SIGNALS:
  void keyTapped(int64_t index);
  void pickedChanged(const std::vector<int64_t>& picked);
};

// The picker over KeyboardView: the keys' captions are the drawn keys' own, the tags and the
// hover marks are laid over the keys as decorations, and a picked key shows as selected.
class KeyboardViewPicker : public KeyPicker {
  Q_OBJECT

 public:
  explicit KeyboardViewPicker(QWidget* parent = nullptr);
  void setKeys(const std::vector<std::shared_ptr<keys::KeyLayout>>& layouts) override;
  void setKey(int64_t index, const PickerKey& key) override;
  void setSelectionLimit(int limit) override;
  void clearSelection() override;
  std::vector<int64_t> picked() const override;
  QRectF keyRect(int64_t index) const override;
  void setHoverMarks(bool on) override;
  // Whether a key with an advanced key bound is drawn in the highlighted key style.
  void setHighlightBound(bool on);
  // The mark the hovered key shows: 0 none, 1 add, -1 remove.
  int hoverMark() const;
  KeyboardView* keyboard() const { return _view; }

 private:
  void decorate(int64_t index);
  void applyStyle();
  KeyboardView* _view = nullptr;
  std::vector<std::shared_ptr<keys::KeyLayout>> _layouts;
  std::vector<PickerKey> _keys;
  void applyKeyStyle(size_t index);
  int _limit = 0;
  int64_t _hovered = -1;
  bool _marks = false;
  bool _highlightBound = false;
};

}  // namespace quillon::screens::advanced_keys
