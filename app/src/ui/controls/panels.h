// More shared controls of both models: the panel frame with its header row (one for both
// models, in quillon::ui), the colour tile of the lighting option lists, the multisampling bar slider and the animated preview player.
// They read their look's roles (ui::Look); the decisions are plain classes and functions beside
// the widgets.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "device/state_data.h"
#include "ui/controls/controls.h"

class QMovie;

namespace quillon::ui {

// --- panel frame

// A panel of a fixed size whose children are placed by their owner, in its look's panel colour
// (or the given one) with its look's panel-frame corners (Look::panelFrame).
class WidgetContainer : public QWidget {
  Q_OBJECT

 public:
  struct Style {
    std::optional<Argb> fill;  // none: the look's panel colour
    std::optional<double> radius;
  };
  WidgetContainer(QSize size, Style style, QWidget* parent = nullptr);
  QColor fillColor() const;
  double radius() const;

  // A header row in parent: each leading view and 12 pixels, the title, then 12 and a
  // question-mark badge when a tooltip is given, then 12 and each trailing view. The title is
  // plain text in the look's panel title style with the look's margins around it, the views
  // centred on one line or aligned at their tops (Look::panelFrame), following the look. At
  // position, or kept centred in the parent when none. The row is named "panelHeader", its
  // title "panelTitle".
  struct Header {
    QString title;
    std::vector<QWidget*> leading;  // 60%: the icon
    std::optional<controls::TooltipContent> tooltip;
    std::vector<QWidget*> trailing;
    std::optional<QPointF> position;
    // The badge before the title (and 12 before it) instead of after it.
    bool tooltipFirst = false;
  };
  static QWidget* buildHeader(Header header, QWidget* parent);
  // The header views, the title, the trailing views.
  static QWidget* buildHeader(const QString& title, QWidget* parent,
                              const std::vector<QWidget*>& header = {},
                              std::optional<QPointF> position = std::nullopt,
                              const std::vector<QWidget*>& trailing = {});

 protected:
  void paintEvent(QPaintEvent*) override;
  // The panel's fill in its corners' shape (what paintEvent draws), on p.
  void paintFill(QPainter& p) const;

 private:
  Style _style;
};

}  // namespace quillon::ui

namespace quillon::ui::controls {

// --- colour tile

// The tile of a colour: the caption and, 17 from the right edge, a 100 x 27 swatch of the
// colour with a square 1-pixel outline 0xFFF1F1F1. It is highlighted while the colour picker's
// selected tile holds its id (following that value at once), and a tap reports the colour it
// was made with.
class TileColorOption : public OptionTile {
  Q_OBJECT

 public:
  TileColorOption(QString caption, QColor color, int tileId,
                  model::StateData<int>* selectedTile, QWidget* parent = nullptr);
  int tileId() const { return _tileId; }
  QColor color() const { return _selected; }

 Q_SIGNALS:
  void colorTapped(QColor color);

 private:
  int _tileId;
  QColor _selected;
  model::Subscription<int> _subscription;
};

// --- multisampling bar

// The press, drag and release rules of the bar: a press on the bar reports
// x / width x maximum (within 0..maximum) and starts a drag; moves report only while
// dragging; a release ends the drag (the owner then reports its own value as the end).
// A maximum of 0 or less (the keyboard gave no range) takes no input.
class BarSliderRules {
 public:
  BarSliderRules(double width, double maximum) : _width(width), _maximum(maximum) {}
  void setGeometry(double width, double maximum) {
    _width = width;
    _maximum = maximum;
  }
  std::optional<double> press(double x);
  std::optional<double> move(double x) const;
  // Whether a drag ended.
  bool release();
  bool dragging() const { return _dragging; }
  // The filled share of the bar for a value: 0..1, or none for no range.
  std::optional<double> filled(double value) const;

 private:
  double _width, _maximum;
  bool _dragging = false;
};

// The multisampling slider, holding no value of its own: the owner stores what changed()
// reports and passes it back with setValue; changeEnded() reports the owner's value at the
// release. The bar in its look's bar-slider role (Look::barSlider): its height, track, filled
// part, outline and ends; no thumb.
class MultisamplingSlider : public PointerControl {
  Q_OBJECT

 public:
  struct Style {};
  MultisamplingSlider(double value, double maximum, double width, Style style,
                      QWidget* parent = nullptr);
  void setValue(double value);
  void setMaximum(double maximum);
  double value() const { return _value; }
  double maximum() const { return _maximum; }
  bool dragging() const { return _rules.dragging(); }
  // The bar inside the widget.
  QRectF bar() const;

 Q_SIGNALS:
  void changed(double value);
  void changeEnded(double value);

 protected:
  void paintEvent(QPaintEvent*) override;
  void pressed(QMouseEvent&) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void released(QMouseEvent&) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  double _value, _maximum;
  Style _style;
  BarSliderRules _rules;
};

// --- animated preview

// The packaged animation of an asset path: every ".mp4" becomes ".gif", and a path under
// "assets/" is read from the application's resources.
QString gifAssetPath(const QString& assetPath);

// Plays the animation scaled to cover its box and clipped to corners of 8, over a soft
// shadow. When it cannot be loaded it reports "Error loading GIF: " with the reason on the
// console and shows a grey box with a play icon and "Video preview not available".
class GifPlayer : public QWidget {
  Q_OBJECT

 public:
  GifPlayer(QString assetPath, QSize size, QWidget* parent = nullptr);
  ~GifPlayer() override;
  bool loaded() const { return _loaded; }
  QString resolvedPath() const { return _path; }
  int frameCount() const;
  int currentFrame() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  void moveEvent(QMoveEvent*) override;

 private:
  void nextFrame();
  QString _path;
  QPointer<QWidget> _shadow;
  QMovie* _movie = nullptr;
  UiTimer* _timer = nullptr;
  bool _loaded = false;
  // Each frame's own delay as the file gives it: the movie's own figure is what is left of
  // its real-time timer, not of the toolkit's clock.
  std::vector<int> _delays;
  int frameDelay() const;
};

}  // namespace quillon::ui::controls
