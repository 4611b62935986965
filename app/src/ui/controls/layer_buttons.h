// The layer buttons of every page that edits one layer of the keys at a time: a column of
// buttons, one a layer, the current layer's checked. What a press or a release on the column
// chooses is LayerColumn, a plain class; the widget paints and forwards.
#pragma once

#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ui/controls/painted_button.h"
#include "ui/controls/pointer_control.h"
#include "ui/theme/look.h"

class QPainter;

namespace quillon::ui::controls {

// The layers' ids (as the key records number them).
inline constexpr int64_t kMainLayer = 0;
inline constexpr int64_t kFnLayer = 1;
inline constexpr int64_t kGamepadLayer = 255;

// The decisions of a column of layer buttons, in the column's coordinates.
struct LayerColumn {
  std::vector<int64_t> layers{kMainLayer, kFnLayer};
  int64_t current = kMainLayer;
  bool choosable = true;  // false: every button is drawn disabled and chooses nothing
  QSize button{160, 36};
  int top = 4;            // above the first button
  int spacing = 8;        // between two buttons
  ButtonRules rules;

  QSize size() const;
  // A layer's button (empty for a layer not listed).
  QRect rect(int64_t layer) const;
  // The layer whose button is at p.
  std::optional<int64_t> layerAt(QPoint p) const;
  ButtonState stateOf(int64_t layer, std::optional<int64_t> hovered, std::optional<int64_t> held) const;
  // Whether the column takes a press at p, and the layer a press or a release there chooses.
  bool takesPress(QPoint p, bool leftButton) const;
  std::optional<int64_t> pressChooses(QPoint p, bool leftButton) const;
  std::optional<int64_t> releaseChooses(std::optional<int64_t> pressedLayer, QPoint p) const;
};

using ui::LayerButtonsLook;

class LayerButtons : public PointerControl {
  Q_OBJECT

 public:
  // Each button shows its layer's icon with the caption beside it.
  struct Options {
    int top = 4;
    int spacing = 8;
    ButtonRules rules;
  };
  explicit LayerButtons(Options options, QWidget* parent = nullptr);

  // The layers shown, the current one, and whether another can be chosen now.
  void setState(int64_t current, std::vector<int64_t> layers, bool choosable = true);
  QRect buttonRect(int64_t layer) const { return _column.rect(layer); }
  const std::vector<int64_t>& layers() const { return _column.layers; }
  const LayerColumn& column() const { return _column; }
  std::function<void(int64_t)> onLayer;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool takesPress(const QMouseEvent& event) const override;
  void pressed(QMouseEvent& event) override;
  void released(QMouseEvent& event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void fitLook();
  void choose(std::optional<int64_t> layer);
  void paintButton(QPainter& p, const LayerButtonsLook& look, int64_t layer, const ButtonState& s);
  Options _options;
  LayerColumn _column;
  std::optional<int64_t> _hovered;
  std::optional<int64_t> _held;
};

}  // namespace quillon::ui::controls
