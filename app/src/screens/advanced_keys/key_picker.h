// The keys of the keyboard as the advanced-key page picks them: the page needs the keys the
// user picked (in pick order, up to a limit, a full selection refusing further keys), a tap on
// any key (before the selection handles it), and a caption and mark per key. KeyPicker is that
// interface; KeyboardPicker draws the keys at their places from the key records, in one widget.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "logic/keys/key_layout.h"

namespace quillon::screens::advanced_keys {

struct PickerKey {
  QString caption;
  QString tag;       // the kind of an advanced key on it ("DKS", "MT", ...), or empty
  QColor tagColor;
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

 signals:
  void keyTapped(int64_t index);
  void pickedChanged(const std::vector<int64_t>& picked);
};

class KeyboardPicker : public KeyPicker {
  Q_OBJECT

 public:
  explicit KeyboardPicker(QWidget* parent = nullptr);
  void setKeys(const std::vector<std::shared_ptr<keys::KeyLayout>>& layouts) override;
  void setKey(int64_t index, const PickerKey& key) override;
  void setSelectionLimit(int limit) override;
  void clearSelection() override;
  std::vector<int64_t> picked() const override { return _picked; }
  QRectF keyRect(int64_t index) const override;
  void setHoverMarks(bool on) override;
  // The mark the hovered key shows: 0 none, 1 add, -1 remove.
  int hoverMark() const;
  static constexpr double kScale = 0.031111111249382716;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  int64_t keyAt(QPointF p) const;
  std::vector<std::shared_ptr<keys::KeyLayout>> _layouts;
  std::vector<PickerKey> _keys;
  std::vector<int64_t> _picked;
  int _limit = 0;
  int64_t _hovered = -1;
  bool _marks = false;
  QPointF _origin;
};

}  // namespace quillon::screens::advanced_keys
