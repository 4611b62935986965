// The key palette of every page that assigns keys: the assignable keys as caps, in sections
// under headers that fold them away (or in one section without a header). A cap is dragged
// onto a drop target, or clicked, as the page chooses; what the page lists, how big and how
// a cap is drawn are options. Where the caps go and what a press or a release at a point
// means is PaletteLayout, a plain class; the widget paints and forwards.
#pragma once

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "logic/keys/key_captions.h"
#include "logic/keys/key_layout.h"
#include "logic/keys/key_style.h"
#include "ui/controls/painted_button.h"
#include "ui/controls/pointer_control.h"
#include "ui/drag/drag_controller.h"
#include "ui/theme/look.h"

class QPainter;

namespace quillon::ui::controls {

// A section: a group's keys under its header, or (no group) keys without a header.
struct PaletteSection {
  std::optional<keys::KeyGroup> group;
  std::vector<keys::KeyRef> keys;
};

// The room around and between the caps, in pixels.
struct PaletteMetrics {
  int top = 8;           // above the first section
  int left = 24;         // the caps' left edge
  int right = 16;        // kept free at the right of a row
  int gapX = 4;          // between two caps of a row
  int gapY = 5;          // between two rows
  int headerHeight = 30;
  int headerStep = 34;   // from a header's top to its first row
  int afterSection = 12; // below a section's last row
  int bottom = 8;        // below the last section
};

// Whether a cap is dragged (onto the page's drop targets) or clicked.
enum class PaletteUse { drag, click };

// The caps and headers of the palette at a width.
class PaletteLayout {
 public:
  struct Cap {
    keys::KeyRef key;
    QRect rect;
  };
  struct Header {
    keys::KeyGroup group;
    QRect rect;
    QRect panel;  // the header and its caps
  };
  using CapSize = std::function<QSize(const keys::KeyLayout&)>;

  PaletteLayout(PaletteMetrics metrics, CapSize capSize, PaletteUse use);

  void setSections(std::vector<PaletteSection> sections);
  void setWidth(int width);
  bool folded(keys::KeyGroup group) const;
  // Folds or unfolds a section.
  void toggle(keys::KeyGroup group);

  const std::vector<Cap>& caps() const { return _caps; }
  const std::vector<Header>& headers() const { return _headers; }
  QSize size() const { return _size; }
  // Every key of the sections, folded ones too (the caps are made for these).
  std::vector<keys::KeyRef> keys() const;

  keys::KeyRef keyAt(QPoint p) const;
  QRect keyRect(const keys::KeyLayout* key) const;
  // The first shown key whose caption is `name`; null when none.
  keys::KeyRef findKey(const std::string& name) const;

  // What a press at p forwards: the key a drag from there carries (drag use), the key a click
  // there reports (click use); the release of a press folds or unfolds the header it is over.
  keys::KeyRef dragKeyAt(QPoint p) const;
  keys::KeyRef clickKeyAt(QPoint p) const;
  std::optional<keys::KeyGroup> releaseFolds(QPoint p) const;
  PaletteUse use() const { return _use; }

 private:
  void place();
  PaletteMetrics _metrics;
  CapSize _capSize;
  PaletteUse _use;
  int _width = 430;
  std::vector<PaletteSection> _sections;
  std::vector<keys::KeyGroup> _folded;
  std::vector<Cap> _caps;
  std::vector<Header> _headers;
  QSize _size;
};

using ui::KeyPaletteLook;
KeyPaletteLook paletteLookOf(const QWidget* w);

// A key's caption on a plain cap: its name, else its icon's text.
QString capCaption(const keys::KeyLayout& key);

class KeyPalette : public PointerControl {
  Q_OBJECT

 public:
  // Draws a cap in the palette's coordinates (box: the cap's place in the palette), clipped
  // to the cap.
  using CapPainter = std::function<void(QPainter&, const keys::KeyLayout&, const QRectF& box,
                                        const KeyPaletteLook&)>;
  struct Options {
    PaletteMetrics metrics;
    PaletteLayout::CapSize capSize;  // none: 40 by 40
    CapPainter paintCap;             // none: a plain cap with the key's caption
    bool panels = false;             // the palette's own background and section panels
    PaletteUse use = PaletteUse::drag;
    // What a drag of a key carries (drag use); none refuses the drag.
    std::function<std::optional<QVariant>(const keys::KeyRef&)> payload;
    std::optional<Qt::CursorShape> capCursor;
  };
  explicit KeyPalette(Options options, QWidget* parent = nullptr);
  ~KeyPalette() override;

  void setSections(std::vector<PaletteSection> sections);
  void setContentWidth(int width);
  const PaletteLayout& layout() const { return _layout; }

  keys::KeyRef keyAt(QPoint local) const { return _layout.keyAt(local); }
  QRect keyRect(const keys::KeyLayout* key) const { return _layout.keyRect(key); }
  keys::KeyRef findKey(const std::string& name) const { return _layout.findKey(name); }
  bool collapsed(keys::KeyGroup group) const { return _layout.folded(group); }
  // The caps, one a key of the sections (hidden while folded).
  size_t keyCount() const { return _caps.size(); }
  QWidget* keyCap(size_t i) const;
  keys::KeyRef key(size_t i) const;

  // A key clicked (click use).
  std::function<void(const keys::KeyRef&)> onKey;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void pressed(QMouseEvent& event) override;
  void released(QMouseEvent& event) override;
  void showEvent(QShowEvent* event) override;

 private:
  class Cap;
  void relayout();
  void paintCap(QPainter& p, const keys::KeyLayout& key, const QRectF& box) const;
  Options _options;
  PaletteLayout _layout;
  std::vector<Cap*> _caps;
  ui::DragSource _source;
  QPointer<ui::DragController> _drag;
  QPointer<QWidget> _dragged;  // the cap a starting drag pictures
  // The key under the last press: what a drag from there carries, even when the caps moved
  // (new sections, another width) before the pointer went far enough to start it.
  keys::KeyRef _pressedKey;
};

}  // namespace quillon::ui::controls
