// The overlay stack of a window: ordered layers over the window's top widget. Each entry is a
// widget that fills the window; the entry inserted last lies on top unless it is inserted
// below (or above) a given entry. The tooltip layer always lies above every entry and lets
// the pointer through. An entry is owned by the host (deleted when removed); its owner keeps
// a QPointer to it and removes it.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "ui/controls/pointer_control.h"

class QMouseEvent;

namespace quillon::ui {

class OverlayHost;

// One layer of the stack. Mouse-transparent entries (setPassThrough) let every pointer event
// reach what lies beneath. An entry takes no press unless it acts on the pointer (takesPress).
class OverlayEntry : public controls::PointerControl {
  Q_OBJECT

 public:
  explicit OverlayEntry(QWidget* parent = nullptr);
  ~OverlayEntry() override;

  // Whether the entry is placed in a host now.
  bool isPlaced() const { return _host != nullptr; }
  OverlayHost* host() const { return _host; }
  // Takes the entry off its host (and deletes it later); nothing when not placed.
  void remove();

  void setPassThrough(bool on);
  bool passThrough() const { return _passThrough; }
  // Whether the host keeps the entry the size of the window (the default); an entry that
  // does not places itself (a popup's box over its own backdrop).
  void setFillsWindow(bool on) { _fillsWindow = on; }
  bool fillsWindow() const { return _fillsWindow; }

 Q_SIGNALS:
  // Emitted once, when the entry is taken off its host.
  void removed();

 protected:
  bool takesPress(const QMouseEvent&) const override { return false; }

 private:
  friend class OverlayHost;
  QPointer<OverlayHost> _host;
  bool _passThrough = false;
  bool _fillsWindow = true;
};

// Where an entry goes.
struct OverlayPlacement {
  enum class Kind { top, below, above };
  Kind kind = Kind::top;
  QPointer<OverlayEntry> reference;  // for below/above; a missing reference means top

  static OverlayPlacement top() { return {}; }
  static OverlayPlacement below(OverlayEntry* e) { return {Kind::below, e}; }
  static OverlayPlacement above(OverlayEntry* e) { return {Kind::above, e}; }
};

// A pointer event seen by a pass-through backdrop (positions in the window's top widget).
struct BackdropEvent {
  enum class Kind { press, release, wheel };
  Kind kind;
  QPointF position;
  Qt::MouseButton button = Qt::NoButton;
};

// A window-filling layer that sees every press, release and wheel turn that reaches it (one
// not taken by an entry above it) and lets it through to the views beneath, which receive it
// as usual.
class PassThroughBackdrop : public OverlayEntry {
  Q_OBJECT

 public:
  using Handler = std::function<void(const BackdropEvent&)>;
  explicit PassThroughBackdrop(Handler handler, QWidget* parent = nullptr);

 private:
  friend class OverlayHost;
  Handler _handler;
};

class OverlayHost : public QObject {
  Q_OBJECT

 public:
  // The host of the window that holds w (made on first use, owned by the window's top
  // widget).
  static OverlayHost* of(QWidget* w);
  // The window closes: every entry still placed is taken off (each tells its removal).
  ~OverlayHost() override;

  QWidget* window() const { return _window; }

  // Places entry (taking ownership) and shows it, sized to the window.
  OverlayEntry* insert(OverlayEntry* entry, OverlayPlacement placement = OverlayPlacement::top());
  // Takes entry off the stack and deletes it later; false when it is not in this host.
  bool remove(OverlayEntry* entry);
  // The entries, bottom first (the tooltip layer not among them).
  std::vector<OverlayEntry*> entries() const;
  int indexOf(const OverlayEntry* entry) const;

  // Named entries that others place themselves against (for example the keypad tester, below
  // which the click detector goes); a name is forgotten when its entry goes.
  void setNamed(const QString& name, OverlayEntry* entry);
  OverlayEntry* named(const QString& name) const;

  // The mouse-transparent layer above every entry, for tooltip bubbles: its children are
  // drawn over everything and never take the pointer.
  QWidget* tooltipLayer();

 Q_SIGNALS:
  void entriesChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class OverlayEntry;
  explicit OverlayHost(QWidget* window);
  void restack();
  void detach(OverlayEntry* entry);
  void observePointer(QObject* receiver, QEvent* event);

  QWidget* _window;
  std::vector<QPointer<OverlayEntry>> _entries;  // bottom first
  QHash<QString, QPointer<OverlayEntry>> _named;
  QPointer<QWidget> _tooltipLayer;
  bool _filterInstalled = false;
  // The last pointer event handed to the backdrops (one event reaches several receivers
  // while it propagates).
  quint64 _lastEventStamp = 0;
  int _lastEventType = 0;
  QPointF _lastEventPos;
};

// A one-shot completion signal: complete() fires completed() once; later calls do nothing.
class Completion : public QObject {
  Q_OBJECT

 public:
  explicit Completion(QObject* parent = nullptr) : QObject(parent) {}
  void complete() {
    if (_done) return;
    _done = true;
    Q_EMIT completed();
  }
  bool isCompleted() const { return _done; }

 Q_SIGNALS:
  void completed();

 private:
  bool _done = false;
};

}  // namespace quillon::ui
