// The panels of the key-map page of both frames: the layout presets and the special-key
// editor (or the gamepad layer's note); the key palette and the layer buttons are the
// toolkit's, with the page's options made here. They paint and forward input; what a drop, a
// hover or a click does is the page logic's.
#pragma once

#include <QFont>
#include <QPointer>
#include <QRectF>
#include <QStringList>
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
#include "screens/keyboard/palette.h"
#include "ui/controls/controls.h"
#include "ui/controls/key_palette.h"
#include "ui/controls/layer_buttons.h"
#include "ui/drag/drag_controller.h"
#include "ui/theme/frame_theme.h"
#include "ui/widgets/tip_message.h"

namespace quillon::screens {

// What a palette drag carries.
struct PaletteDrag {
  keys::KeyRef key;
};
// The palette key a payload carries, or null.
keys::KeyRef paletteKeyOf(const QVariant& payload);

// The key-map page's palette: the page's groups under folding headers, its keys drawn as the
// drawn keyboard's keys and dragged onto drawn keys and special-key slots.
ui::controls::KeyPalette* makeKeyPalette(QWidget* parent = nullptr);
// The key-map page's layer buttons: the layer's icon and caption, a press on another layer
// chooses it.
ui::controls::LayerButtons* makeLayerButtons(QWidget* parent = nullptr);

// The five layout presets: hovering previews, leaving takes the preview back unless the
// preset was applied, a click applies.
class PresetPanel : public ui::controls::PointerControl {
  Q_OBJECT
 public:
  explicit PresetPanel(QWidget* parent = nullptr);
  QRect buttonRect(keys::KeyRemapPresets preset) const;
  // The width of the first row's cells: the look's cell, wider (into the room the row leaves
  // empty) when a word of their captions is longer than a cell holds at 12 px within the
  // caption's inset.
  int firstRowCellWidth() const;
  // A preset's caption as the panel draws it: its font, its lines, the box they stand in and
  // the top of the picture above them (a caption on two lines raises the picture).
  // The room a tile's caption keeps from the tile's left and right edges.
  static constexpr double kPresetCaptionInset = 5;
  struct Caption {
    QFont font;
    QStringList lines;
    QRectF box;
    double pictureTop = 0;
  };
  Caption caption(keys::KeyRemapPresets preset) const;
  std::function<void(std::optional<keys::KeyRemapPresets>)> onHover;
  std::function<void(keys::KeyRemapPresets)> onApply;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool takesPress(const QMouseEvent& event) const override;
  void pressed(QMouseEvent& event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  std::optional<keys::KeyRemapPresets> presetAt(QPoint p) const;
  void hoverTo(std::optional<keys::KeyRemapPresets> preset);
  // The help badge 12 after the title's text.
  void placeTip();
  ui::controls::TooltipIcon* _tip = nullptr;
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
  // The height the frame gives the panel for the current content: the look's, or more for a
  // description of more lines under the slots.
  int panelHeight() const;
  // The mode's description under the slots (hidden where the look has no room for it).
  const ui::TipMessage* tip() const { return _tip; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void layoutSlots();
  // Whether the mode's title stands over the slots and its tip under them: where the look gives
  // them and the panel has room for them beside the slots.
  bool titled() const;
  // The look's height for the content, and the tip's height and top in the panel.
  int lookHeight() const;
  int tipHeight() const;
  int tipTop() const;
  void placeTip();
  // Sizes the panel and places the tip and the slots for the content.
  void fitContent();
  std::shared_ptr<client::KeyData> _data;
  bool _gamepad = false;
  int64_t _mode = 0;
  ui::TipMessage* _tip;
  std::vector<keymap::SpecialSlot> _slots;
  std::vector<QPointer<QWidget>> _targets;
  QPointer<ui::DragController> _drag;
};

}  // namespace quillon::screens

Q_DECLARE_METATYPE(quillon::screens::PaletteDrag)
