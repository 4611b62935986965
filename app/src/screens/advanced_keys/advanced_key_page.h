// The advanced-key page of both frames: the keyboard with its two layer buttons, the menu of
// kinds, the list of bindings, the entry panel of a new binding and the editors. The 60% page
// shows the keyboard on top and two panels below it (the menu or an editor on the left, the
// list, an entry or the key palette on the right); the TKL page shows the menu with the open
// editor on the left and, under the keyboard, the list, an entry, the palette or the quick-tap
// editor. Everything the page decides is in advanced_keys::AdvancedKeyPageLogic.
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <memory>

#include "logic/advanced_keys/page_logic.h"
#include "screens/advanced_keys/key_picker.h"
#include "screens/advanced_keys/panels.h"
#include "screens/page.h"
#include "screens/page_binding.h"
#include "ui/controls/layer_buttons.h"

namespace quillon::ui {
class Completion;
}

namespace quillon::screens::advanced_keys {

class AdvancedKeyPage : public QWidget {
  Q_OBJECT

 public:
  AdvancedKeyPage(const PageEnv& env, QWidget* parent = nullptr);
  ~AdvancedKeyPage() override;

  const std::shared_ptr<::quillon::advanced_keys::AdvancedKeyPageLogic>& logic() const { return _logic; }
  KeyPicker* picker() const { return _picker; }
  // The panels now shown (null when absent).
  KindMenu* menu() const { return _menu; }
  QWidget* mainPanel() const { return _main; }  // list, entry, palette or quick-tap editor
  QWidget* editor() const { return _editor; }   // DKS, MT, TK or US editor
  QWidget* layerButton(int layer) const { return _layerButtons[static_cast<size_t>(layer)]; }
  QString failureText() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();
  void relayout();
  // Places the panels for a page of that width (in the scrolled content's coordinates).
  void layoutIn(int width);
  void refreshKeys(const std::vector<int64_t>& keys);
  PickerKey keyCaption(int64_t index) const;

  PageEnv _env;
  std::shared_ptr<::quillon::advanced_keys::AdvancedKeyPageLogic> _logic;
  std::shared_ptr<DragKeys> _drags;
  QScrollArea* _scroll = nullptr;
  QWidget* _content = nullptr;  // what scrolls: the keyboard, the panels, the layer buttons
  KeyPicker* _picker = nullptr;
  bool _keysSet = false;
  std::vector<ui::controls::LayerButtons*> _layerButtons;
  QPointer<KindMenu> _menu;
  QPointer<QWidget> _main;
  QPointer<QWidget> _editor;
  bool _rebuildPending = false;
  PageBinding _binding;
};

}  // namespace quillon::screens::advanced_keys
