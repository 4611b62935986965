// The editors of one binding: the dynamic keystroke with its action grid and trigger depths,
// the mod tap, toggle key and ultra shot with their key slots and sliders, and the quick tap
// with its SOCD choice and full-press switch. Each changes the binding record in memory only;
// the page writes it on Done.
#pragma once

#include <QFont>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "device/advanced_keys.h"
#include "logic/advanced_keys/dks_grid.h"
#include "screens/advanced_keys/panels.h"

namespace quillon::ui::controls {
class CustomSwitch;
class NumberField;
class RectSlider;
}  // namespace quillon::ui::controls

namespace quillon::screens::advanced_keys {

// The action grid over a dynamic keystroke's behaviour bytes.
// The DKS editor's column of key slots: 38 px squares from x 18.
inline constexpr double kDksSlotLeft = 18, kDksSlotWidth = 38;

// The caption over the DKS key slots ("Bindings"): in the slot column's width, in the given
// font, on at most two lines (a long word hyphenated) before it is made smaller (down to 7
// px), standing on `bottom`.
struct SlotColumnCaption {
  QFont font;
  QStringList lines;
  QRectF box;
};
SlotColumnCaption dksBindingsCaption(const QString& text, const QFont& font, double bottom);

class DksGridWidget : public ui::controls::PointerControl {
  Q_OBJECT

 public:
  DksGridWidget(std::shared_ptr<model::DynamicKeystroke> dks,
                ::quillon::advanced_keys::DksGeometry geometry, QWidget* parent = nullptr);
  const ::quillon::advanced_keys::DksGeometry& geometry() const { return _g; }
  bool dragging() const { return _drag.has_value(); }

 Q_SIGNALS:
  void changed();

 protected:
  void paintEvent(QPaintEvent*) override;
  // Any button: a press on a pill deletes it on the release, one on a node draws from it.
  bool takesPress(const QMouseEvent&) const override { return true; }
  void pressed(QMouseEvent&) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void released(QMouseEvent&) override;

 private:
  uint8_t byteOf(int row) const;
  void store(int row, uint8_t byte);
  std::optional<::quillon::advanced_keys::DksSegment> pillAt(QPointF p) const;

  std::shared_ptr<model::DynamicKeystroke> _dks;
  ::quillon::advanced_keys::DksGeometry _g;
  struct Drag {
    int row;
    int column;
    double acceptedX;
  };
  std::optional<Drag> _drag;
  std::optional<::quillon::advanced_keys::DksSegment> _pressedPill;
};

// One of the 60% editor's travel numbers: dragged sideways, 20 pixels to the millimetre.
class DepthNumber : public ui::controls::PointerControl {
  Q_OBJECT

 public:
  DepthNumber(std::shared_ptr<model::DynamicKeystroke> dks, bool second, QWidget* parent = nullptr);
  double shown() const;
  // The depth as the number shows it, with its unit.
  QString text() const;

 Q_SIGNALS:
  void changed();

 protected:
  void paintEvent(QPaintEvent*) override;
  // Any button drags the number.
  bool takesPress(const QMouseEvent&) const override { return true; }
  void pressed(QMouseEvent&) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void released(QMouseEvent&) override;

 private:
  std::shared_ptr<model::DynamicKeystroke> _dks;
  bool _second;
  std::optional<std::pair<double, double>> _start;  // value, window x
};

class DksEditor : public PanelFrame {
  Q_OBJECT

 public:
  DksEditor(std::shared_ptr<model::DynamicKeystroke> dks, std::shared_ptr<DragKeys> drags,
            QWidget* parent = nullptr);
  DksGridWidget* grid() const { return _grid; }
  KeySlot* slot(int i) const { return _slots[static_cast<size_t>(i)]; }
  std::vector<ui::controls::NumberField*> depthFields() const { return _fields; }
  std::vector<DepthNumber*> depthNumbers() const { return _numbers; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void rebuildSlots();
  void refreshDepths();
  std::shared_ptr<model::DynamicKeystroke> _dks;
  std::shared_ptr<DragKeys> _drags;
  DksGridWidget* _grid;
  std::vector<KeySlot*> _slots;
  std::vector<ui::controls::NumberField*> _fields;
  std::vector<DepthNumber*> _numbers;
};

// Mod tap, toggle key or ultra shot.
class SlotEditor : public PanelFrame {
  Q_OBJECT

 public:
  SlotEditor(std::shared_ptr<model::AdvancedKeyInfo> info, std::shared_ptr<DragKeys> drags,
             QWidget* parent = nullptr);
  KeySlot* slot(int i) const { return _slots[static_cast<size_t>(i)]; }
  ui::controls::RectSlider* slider() const { return _slider; }
  QString valueText() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void rebuildSlots();
  std::shared_ptr<model::AdvancedKeyInfo> _info;
  std::shared_ptr<DragKeys> _drags;
  std::vector<KeySlot*> _slots;
  ui::controls::RectSlider* _slider = nullptr;
  ::quillon::advanced_keys::Kind _kind;
};

// The size each editor takes in its look.
QSize editorSize(::quillon::advanced_keys::Kind kind, const Look::AdvancedKeys::EditorPlaces& places);

class QuickTapEditor : public PanelFrame {
  Q_OBJECT

 public:
  QuickTapEditor(std::shared_ptr<model::QuickTap> qt, QWidget* parent = nullptr);
  QWidget* row(int i) const { return _rows[static_cast<size_t>(i)]; }
  ui::controls::CustomSwitch* fullPressSwitch() const { return _switch; }
  ActionButton* doneButton() const { return _done; }
  ActionButton* deleteButton() const { return _delete; }

 Q_SIGNALS:
  void done();
  void deleted();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  double left() const;
  std::shared_ptr<model::QuickTap> _qt;
  std::vector<QWidget*> _rows;
  ui::controls::CustomSwitch* _switch;
  ActionButton* _done;
  ActionButton* _delete;
};

}  // namespace quillon::screens::advanced_keys
