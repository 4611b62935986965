// The panels of the key-map page of both frames: the key palette, the layout presets, the
// special-key editor (or the gamepad layer's note) and the layer buttons. They paint and
// forward input; what a drop, a hover or a click does is the page logic's.
#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "logic/keymap/special_key.h"
#include "logic/keys/key_data.h"
#include "logic/keys/key_captions.h"
#include "logic/keys/key_map_presets.h"
#include "ui/drag/drag_controller.h"
#include "ui/theme/frame_theme.h"

namespace quillon::screens {

// What a palette drag carries.
struct PaletteDrag {
  keys::KeyRef key;
};
// The palette key a payload carries, or null.
keys::KeyRef paletteKeyOf(const QVariant& payload);

// The palette of assignable keys in collapsible groups; its keys are dragged onto drawn keys
// and special-key slots.
class KeyPalette : public ui::controls::PointerControl {
  Q_OBJECT
 public:
  explicit KeyPalette(QWidget* parent = nullptr);
  ~KeyPalette() override;
  void setGroups(std::vector<keys::KeyGroup> groups, bool classicGamepad);
  void setContentWidth(int width);
  // The key shown at a point, and where a key is (for tests).
  keys::KeyRef keyAt(QPoint local) const;
  QRect keyRect(const keys::KeyLayout* key) const;
  // The first palette key of a group whose caption is `name` (for tests); null when none.
  keys::KeyRef findKey(const std::string& name) const;
  bool collapsed(keys::KeyGroup group) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // A press on a key starts a drag (the window's drag controller), one on a header toggles it.
  void released(QMouseEvent& event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct Placed {
    keys::KeyRef key;
    QRect rect;
  };
  struct Group {
    keys::KeyGroup group;
    QRect header;
    std::vector<Placed> keys;
  };
  void relayout();
  std::vector<keys::KeyGroup> _groups;
  bool _classic = true;
  std::vector<Group> _laid;
  std::vector<keys::KeyGroup> _collapsed;
  int _width = 430;
  ui::DragSource _source;
  QPointer<ui::DragController> _drag;
};

// The five layout presets: hovering previews, leaving takes the preview back unless the
// preset was applied, a click applies.
class PresetPanel : public ui::controls::PointerControl {
  Q_OBJECT
 public:
  explicit PresetPanel(QWidget* parent = nullptr);
  QRect buttonRect(keys::KeyRemapPresets preset) const;
  std::function<void(std::optional<keys::KeyRemapPresets>)> onHover;
  std::function<void(keys::KeyRemapPresets)> onApply;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool takesPress(const QMouseEvent& event) const override;
  void pressed(QMouseEvent& event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::optional<keys::KeyRemapPresets> presetAt(QPoint p) const;
  void hoverTo(std::optional<keys::KeyRemapPresets> preset);
  std::optional<keys::KeyRemapPresets> _hovered;
  bool _applied = false;
};

// The special-key editor over one key assignment (none: its explanation), or the gamepad
// layer's note.
class SpecialKeyPanel : public QWidget {
  Q_OBJECT
 public:
  explicit SpecialKeyPanel(QWidget* parent = nullptr);
  // The key data to edit (none), and whether the gamepad layer's note is shown instead.
  void setKeyData(std::shared_ptr<client::KeyData> keyData, bool gamepadLayer);
  const std::vector<keymap::SpecialSlot>& slotList() const { return _slots; }
  QRect slotRect(size_t i) const;
  std::function<void()> onChanged;
  // The height the frame gives the panel for the current content.
  int panelHeight() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void layoutSlots();
  std::shared_ptr<client::KeyData> _data;
  bool _gamepad = false;
  int64_t _mode = 0;
  std::vector<keymap::SpecialSlot> _slots;
  std::vector<QPointer<QWidget>> _targets;
  QPointer<ui::DragController> _drag;
};

// The column of layer buttons.
class LayerButtons : public ui::controls::PointerControl {
  Q_OBJECT
 public:
  LayerButtons(ui::FrameKind frame, QWidget* parent = nullptr);
  void setState(int64_t current, bool gamepadOffered);
  QRect buttonRect(int64_t layer) const;
  std::vector<int64_t> layers() const;
  std::function<void(int64_t)> onLayer;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Any button on a layer that is not the current one.
  bool takesPress(const QMouseEvent& event) const override;
  void pressed(QMouseEvent& event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::optional<int64_t> layerAt(QPoint p) const;
  ui::FrameKind _frame;
  int64_t _current = 0;
  bool _gamepad = false;
  int64_t _hovered = -1;
};

}  // namespace quillon::screens

Q_DECLARE_METATYPE(quillon::screens::PaletteDrag)
