/*
 * Keeps the ordered stack of overlay entries of one window, bottom first, and lets backdrops
 * observe pointer events without consuming them. OverlayHost::of finds or makes the window's host,
 * insert() places an entry and restack() brings the widget order in line with the list. Every way
 * out, be it remove(), destruction or a move to another host, goes through detach(), which clears
 * the entry's host and tells listeners. The event filter keeps sizes and stacking up to date and
 * passes presses, releases and wheel turns to observePointer.
 */
#include "ui/overlay/overlay_host.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>

namespace quillon::ui {

namespace {

constexpr const char* kHostProperty = "quillonOverlayHost";

// The tooltip layer: draws its children over everything and never takes the pointer.
class TooltipLayer : public QWidget {
 public:
  explicit TooltipLayer(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("tooltipLayer"));
  }
};

// A widget counts as inside itself.
bool isInside(const QWidget* w, const QWidget* ancestor) {
  for (const QWidget* p = w; p; p = p->parentWidget()) {
    if (p == ancestor) return true;
  }
  return false;
}

}  // namespace

// --- OverlayEntry ----------------------------------------------------------------------

OverlayEntry::OverlayEntry(QWidget* parent) : controls::PointerControl(parent) {
  setAttribute(Qt::WA_NoSystemBackground);
}

OverlayEntry::~OverlayEntry() {
  // An entry deleted directly still leaves the host's lists and emits removed().
  if (_host) _host->detach(this);
}

void OverlayEntry::remove() {
  if (_host) _host->remove(this);
}

void OverlayEntry::setPassThrough(bool on) {
  // The flag serves the host's own walk in observePointer, the attribute Qt's delivery; they have
  // to change together.
  _passThrough = on;
  setAttribute(Qt::WA_TransparentForMouseEvents, on);
}

PassThroughBackdrop::PassThroughBackdrop(Handler handler, QWidget* parent)
    : OverlayEntry(parent), _handler(std::move(handler)) {
  // Qt therefore delivers no mouse events to the backdrop; its handler is called by the host's
  // observePointer instead.
  setPassThrough(true);
}

// --- OverlayHost -----------------------------------------------------------------------

OverlayHost::OverlayHost(QWidget* window) : QObject(window), _window(window) {
  // This property is how of() finds the host again, which keeps it to one host for a window.
  window->setProperty(kHostProperty, QVariant::fromValue(static_cast<QObject*>(this)));
  window->installEventFilter(this);
}

OverlayHost::~OverlayHost() {
  // Entries may outlive the host for a moment while the window is torn down; clearing their host
  // here keeps their destructors from calling into it. entries() is a copy, so detaching does not
  // disturb the loop.
  for (OverlayEntry* entry : entries()) detach(entry);
}

OverlayHost* OverlayHost::of(QWidget* w) {
  if (!w) return nullptr;
  QWidget* top = w->window();
  const QVariant v = top->property(kHostProperty);
  if (v.isValid()) {
    if (auto* host = qobject_cast<OverlayHost*>(v.value<QObject*>())) return host;
  }
  return new OverlayHost(top);
}

OverlayEntry* OverlayHost::insert(OverlayEntry* entry, OverlayPlacement placement) {
  if (!entry) return nullptr;
  // Leaving another host emits removed() there. Inserting again into the same host only moves the
  // entry and emits no removed().
  if (entry->_host && entry->_host != this) entry->_host->detach(entry);
  _entries.erase(std::remove(_entries.begin(), _entries.end(), entry), _entries.end());
  entry->setParent(_window);
  entry->_host = this;
  auto at = _entries.end();
  // With A and B in the list, C placed below B gives A, C, B, and C above B gives A, B, C. A
  // reference that is gone or not in this host leaves C on top.
  if (placement.kind != OverlayPlacement::Kind::top && placement.reference) {
    auto ref = std::find(_entries.begin(), _entries.end(), placement.reference.data());
    if (ref != _entries.end()) {
      at = placement.kind == OverlayPlacement::Kind::below ? ref : ref + 1;
    }
  }
  _entries.insert(at, QPointer<OverlayEntry>(entry));
  if (entry->fillsWindow()) entry->setGeometry(_window->rect());
  entry->show();
  // Events for the page's child widgets do not pass the window's own filter, so the first backdrop
  // brings in a filter on the whole application.
  if (dynamic_cast<PassThroughBackdrop*>(entry) && !_filterInstalled) {
    qApp->installEventFilter(this);
    _filterInstalled = true;
  }
  restack();
  Q_EMIT entriesChanged();
  return entry;
}

bool OverlayHost::remove(OverlayEntry* entry) {
  if (!entry || entry->_host != this) return false;
  // Detaching first makes a second remove() return false. The deferred deletion lets an entry
  // remove itself from within its own event handler.
  detach(entry);
  entry->hide();
  entry->deleteLater();
  return true;
}

void OverlayHost::detach(OverlayEntry* entry) {
  _entries.erase(std::remove_if(_entries.begin(), _entries.end(),
                                [entry](const QPointer<OverlayEntry>& e) {
                                  // Pointers to entries already destroyed are swept out along the
                                  // way.
                                  return !e || e.data() == entry;
                                }),
                 _entries.end());
  for (auto it = _named.begin(); it != _named.end();) {
    it = (!it.value() || it.value().data() == entry) ? _named.erase(it) : std::next(it);
  }
  const bool wasPlaced = entry->_host != nullptr;
  // Cleared before the signals, so a slot that calls remove() on the entry finds no host and does
  // nothing, and removed() is emitted once for each placement.
  entry->_host = nullptr;
  if (wasPlaced) {
    Q_EMIT entry->removed();
    Q_EMIT entriesChanged();
  }
}

std::vector<OverlayEntry*> OverlayHost::entries() const {
  std::vector<OverlayEntry*> out;
  for (const auto& e : _entries) {
    if (e) out.push_back(e.data());
  }
  return out;
}

int OverlayHost::indexOf(const OverlayEntry* entry) const {
  const auto list = entries();
  const auto it = std::find(list.begin(), list.end(), entry);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// A name only refers to an entry and does not place it; detach() drops the names of an entry that
// leaves.
void OverlayHost::setNamed(const QString& name, OverlayEntry* entry) {
  if (entry) {
    _named.insert(name, entry);
  } else {
    _named.remove(name);
  }
}

OverlayEntry* OverlayHost::named(const QString& name) const {
  const auto it = _named.find(name);
  // An entry destroyed without ever being placed can leave its name behind, with a pointer that
  // reads as null.
  return it == _named.end() ? nullptr : it.value().data();
}

QWidget* OverlayHost::tooltipLayer() {
  if (!_tooltipLayer) {
    _tooltipLayer = new TooltipLayer(_window);
    _tooltipLayer->setGeometry(_window->rect());
    _tooltipLayer->show();
  }
  _tooltipLayer->raise();
  return _tooltipLayer;
}

// Raising from the bottom up leaves the last entry highest, and the tooltip layer goes above them
// all.
void OverlayHost::restack() {
  for (const auto& e : _entries) {
    if (e) e->raise();
  }
  if (_tooltipLayer) _tooltipLayer->raise();
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _window) {
    if (event->type() == QEvent::Resize) {
      for (const auto& e : _entries) {
        if (e && e->fillsWindow()) e->setGeometry(_window->rect());
      }
      if (_tooltipLayer) _tooltipLayer->setGeometry(_window->rect());
    } else if (event->type() == QEvent::ChildAdded) {
      // A child added later would lie over the overlays.
      QMetaObject::invokeMethod(this, [this] { restack(); }, Qt::QueuedConnection);
    }
  }
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
      // With the application filter installed, an event sent to the window itself arrives here
      // twice, once from each filter; observePointer drops the repeat.
      observePointer(watched, event);
      break;
    default:
      break;
  }
  return false;
}

void OverlayHost::observePointer(QObject* receiver, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(receiver);
  // Receivers that are not widgets, such as the native window object, and widgets of other windows
  // are left out.
  if (!widget || widget->window() != _window) return;
  auto* pointer = static_cast<QSinglePointEvent*>(event);
  // One event reaches its receiver and then, when ignored, each parent: see it once.
  const QPointF global = pointer->globalPosition();
  // A repeat has the same timestamp, type and position. A timestamp of 0 proves nothing, so such
  // events are all passed on.
  if (pointer->timestamp() == _lastEventStamp && event->type() == _lastEventType &&
      global == _lastEventPos && _lastEventStamp != 0) {
    return;
  }
  _lastEventStamp = pointer->timestamp();
  _lastEventType = event->type();
  _lastEventPos = global;

  BackdropEvent seen;
  seen.kind = event->type() == QEvent::MouseButtonPress    ? BackdropEvent::Kind::press
              : event->type() == QEvent::MouseButtonRelease ? BackdropEvent::Kind::release
                                                            : BackdropEvent::Kind::wheel;
  seen.position = _window->mapFromGlobal(global);
  seen.button = pointer->button();

  // The backdrops, top first; an event inside an input-taking entry above a backdrop does
  // not reach that backdrop.
  std::vector<QPointer<OverlayEntry>> order(_entries.rbegin(), _entries.rend());
  // Handlers are collected first and called afterwards, since one of them may remove entries or
  // destroy its own backdrop. The copied handler stays alive while it runs.
  std::vector<std::pair<QPointer<PassThroughBackdrop>, PassThroughBackdrop::Handler>> reached;
  for (const auto& e : order) {
    if (!e) continue;
    if (auto* backdrop = dynamic_cast<PassThroughBackdrop*>(e.data())) {
      reached.emplace_back(backdrop, backdrop->_handler);
      continue;
    }
    // With backdrop A, a menu and backdrop B from bottom to top, a press in the menu reaches B
    // only, and a press on the page reaches B and then A.
    if (!e->passThrough() && isInside(widget, e.data())) break;
  }
  for (auto& [backdrop, handler] : reached) {
    // Checked again for each call because an earlier handler may have taken this backdrop off.
    if (backdrop && backdrop->isPlaced() && handler) handler(seen);
  }
}

}  // namespace quillon::ui
