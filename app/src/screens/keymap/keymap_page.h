// The key-map page of both frames: the drawn keyboard with its layer buttons, the layout
// presets, the special-key editor (the gamepad layer's note on that layer) and the key
// palette. One page; the frames' differences are the look's values (arrangement, sizes,
// colours, the loading overlay) and the frame's options (the model's rules).
#pragma once

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <memory>

#include "logic/keymap/keymap_page_logic.h"
#include "screens/keyboard/keyboard_view.h"
#include "screens/keymap/keymap_panels.h"
#include "screens/page.h"
#include "screens/page_binding.h"
#include "ui/overlay/overlay_host.h"

namespace quillon::screens {

class KeymapPage : public QWidget {
  Q_OBJECT
 public:
  KeymapPage(const PageEnv& env, QWidget* parent = nullptr);
  ~KeymapPage() override;

  // For the gallery and the tests.
  keymap::KeymapPageLogic& logic() { return *_logic; }
  KeyboardView* keyboard() const { return _keyboard; }
  ui::controls::KeyPalette* palette() const { return _palette; }
  PresetPanel* presets() const { return _presets; }
  SpecialKeyPanel* specialKeys() const { return _special; }
  ui::controls::LayerButtons* layerButtons() const { return _layers; }
  QScrollArea* paletteArea() const { return _paletteArea; }
  // The failure shown after a read failed or the keyboard refused a change ("" while none).
  QString failureText() const;
  // The page's global pointer handling (the click detector's two callbacks).
  void globalPointerDown(QPointF windowPos);
  void globalPointerUp();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  void ensureKeyboard();
  void relayout();
  // Places the panels for a viewport `width` wide; answers the content's height.
  int layoutContent(int width);
  void refreshSpecial();

  PageEnv _env;
  std::shared_ptr<keymap::KeymapPageLogic> _logic;
  QScrollArea* _scroll = nullptr;
  QWidget* _content = nullptr;
  KeyboardView* _keyboard = nullptr;
  ui::controls::LayerButtons* _layers = nullptr;
  PresetPanel* _presets = nullptr;
  SpecialKeyPanel* _special = nullptr;
  QScrollArea* _paletteArea = nullptr;
  ui::controls::KeyPalette* _palette = nullptr;
  QLabel* _failure = nullptr;
  QPointer<ui::OverlayEntry> _clickDetector;
  model::Subscription<std::shared_ptr<keys::KeyLayout>> _selected;
  bool _detectorPlaced = false;
  PageBinding _binding;
};

}  // namespace quillon::screens
