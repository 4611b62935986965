#include "ui/theme/frame_theme.h"

#include <QEvent>
#include <QVariantAnimation>

#include "ui/anim/clock.h"

namespace quillon::ui {

namespace {

constexpr const char* kProperty = "quillonFrameTheme";

// Follows the frame that holds a widget: reconnects when the widget moves to another parent.
class ThemeFollower : public QObject {
 public:
  ThemeFollower(QWidget* w, std::function<void()> fn) : QObject(w), _widget(w), _fn(std::move(fn)) {
    w->installEventFilter(this);
    reconnect();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _widget && event->type() == QEvent::ParentChange) {
      reconnect();
      _fn();
    }
    return false;
  }

 private:
  void reconnect() {
    QObject::disconnect(_connection);
    if (FrameTheme* theme = FrameTheme::of(_widget)) {
      _connection = QObject::connect(theme, &FrameTheme::changed, this, [this] { _fn(); });
    }
  }

  QWidget* _widget;
  std::function<void()> _fn;
  QMetaObject::Connection _connection;
};

}  // namespace

FrameTheme::FrameTheme(QWidget* top, FrameKind kind, const TKLTheme& look)
    : QObject(top), _kind(kind), _from(look), _current(look), _target(look) {
  setCurrent(look);
  top->setProperty(kProperty, QVariant::fromValue(static_cast<QObject*>(this)));
  if (_kind == FrameKind::tkl) TKLTheme::setInstance(look);
}

FrameTheme* FrameTheme::of(const QWidget* w) {
  for (const QWidget* p = w; p; p = p->parentWidget()) {
    const QVariant v = p->property(kProperty);
    if (v.isValid()) {
      if (auto* theme = qobject_cast<FrameTheme*>(v.value<QObject*>())) return theme;
    }
  }
  return nullptr;
}

void FrameTheme::setTkl(const TKLTheme& look, bool animate) {
  if (_kind == FrameKind::tkl) TKLTheme::setInstance(look);
  _from = _current;
  _target = look;
  if (_animation) {
    _animation->stop();
    _animation->deleteLater();
    _animation = nullptr;
  }
  if (!animate) {
    setCurrent(_target);
    Q_EMIT changed();
    return;
  }
  _animation = makeAnimation(this, kAnimationMs, easeInOut());
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    setCurrent(_from.lerp(_target, v.toDouble()));
    Q_EMIT changed();
  });
  connect(_animation, &QVariantAnimation::finished, this, [this] {
    setCurrent(_target);
    Q_EMIT changed();
  });
  _animation->start();
}

void FrameTheme::setCurrent(const TKLTheme& look) {
  _current = look;
  _look = _kind == FrameKind::sixty ? Look::sixty() : Look::fromTkl(_current);
}

const TKLTheme& tklTheme(const QWidget* w) {
  FrameTheme* theme = FrameTheme::of(w);
  if (theme && theme->kind() == FrameKind::tkl) return theme->tkl();
  return TKLTheme::instance();
}

const SixtyTheme& sixtyTheme(const QWidget*) { return SixtyTheme::lightMode(); }

void repaintOnThemeChange(QWidget* w) {
  new ThemeFollower(w, [w] { w->update(); });
}

void onThemeChange(QWidget* w, std::function<void()> fn) {
  fn();
  new ThemeFollower(w, std::move(fn));
}

}  // namespace quillon::ui
