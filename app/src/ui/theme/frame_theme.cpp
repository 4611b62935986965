#include "ui/theme/frame_theme.h"

#include <QEvent>
#include <QVariantAnimation>

#include <algorithm>
#include <vector>

#include "ui/anim/clock.h"

namespace quillon::ui {

namespace {

// The frames' top widgets and their themes (a top's later theme takes its earlier one's place).
// Every paint asks for its widget's theme: a short list walked for each parent is far cheaper
// than a named property looked up on each.
std::vector<std::pair<const QWidget*, FrameTheme*>>& themedTops() {
  static std::vector<std::pair<const QWidget*, FrameTheme*>> list;
  return list;
}

class ThemeFollower;
// The widgets that follow their frame's theme, in the order they began to.
std::vector<ThemeFollower*>& followers() {
  static std::vector<ThemeFollower*> list;
  return list;
}

// Follows the look of the frame that holds a widget: called at each change of that frame's
// theme, and when the widget comes into another frame (it or one of its parents moved, seen when
// it moves or is shown). A widget outside any frame follows TKLTheme::instance(), which a TKL
// frame's change moves.
class ThemeFollower : public QObject {
 public:
  ThemeFollower(QWidget* w, QString aspect, std::function<void()> fn)
      : QObject(w), _widget(w), _fn(std::move(fn)), _theme(FrameTheme::of(w)) {
    setObjectName(std::move(aspect));
    w->installEventFilter(this);
    followers().push_back(this);
  }
  ~ThemeFollower() override {
    auto& list = followers();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  void setFunction(std::function<void()> fn) { _fn = std::move(fn); }

  void themeChanged(const FrameTheme* changed) {
    if (_theme != changed) _theme = FrameTheme::of(_widget);
    if (_theme == changed || (_theme == nullptr && changed->lendsItsLookToFramelessViews())) run();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != _widget) return false;
    if (event->type() == QEvent::ParentChange) {
      _theme = FrameTheme::of(_widget);
      run();
    } else if (event->type() == QEvent::Show) {
      // A parent moved into another frame while the widget was not shown.
      if (FrameTheme* now = FrameTheme::of(_widget); now != _theme) {
        _theme = now;
        run();
      }
    }
    return false;
  }

 private:
  void run() {
    if (_fn) _fn();
  }
  QWidget* _widget;
  std::function<void()> _fn;
  const FrameTheme* _theme;
};

// Every follower of a changed theme, each once; a follower that goes meanwhile (its widget
// made again by another's call) is skipped.
void announce(const FrameTheme* theme) {
  std::vector<QPointer<ThemeFollower>> now;
  now.reserve(followers().size());
  for (ThemeFollower* f : followers()) now.emplace_back(f);
  for (const auto& f : now) {
    if (f) f->themeChanged(theme);
  }
}

ThemeFollower* followerOf(QWidget* w, const QString& aspect) {
  for (QObject* child : w->children()) {
    if (auto* f = dynamic_cast<ThemeFollower*>(child); f && f->objectName() == aspect) return f;
  }
  return nullptr;
}

}  // namespace

FrameTheme::FrameTheme(QWidget* top, FrameKind kind, const TKLTheme& look)
    : QObject(top), _kind(kind), _from(look), _current(look), _target(look) {
  setCurrent(look);
  auto& tops = themedTops();
  std::erase_if(tops, [top](const auto& entry) { return entry.first == top; });
  tops.emplace_back(top, this);
  if (lendsItsLookToFramelessViews()) TKLTheme::setInstance(look);
}

FrameTheme::~FrameTheme() {
  std::erase_if(themedTops(), [this](const auto& entry) { return entry.second == this; });
}

FrameTheme* FrameTheme::of(const QWidget* w) {
  const auto& tops = themedTops();
  if (tops.empty()) return nullptr;
  for (const QWidget* p = w; p; p = p->parentWidget()) {
    for (const auto& [top, theme] : tops) {
      if (top == p) return theme;
    }
  }
  return nullptr;
}

void FrameTheme::setTkl(const TKLTheme& look, bool animate) {
  if (lendsItsLookToFramelessViews()) TKLTheme::setInstance(look);
  // The look drawn already and aimed at (a stored look that is the one shown): no change to
  // animate, nothing to repaint.
  if (look == _target && look == _current) return;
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
    announce(this);
    return;
  }
  _animation = makeAnimation(this, kAnimationMs, easeInOut());
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    setCurrent(_from.lerp(_target, v.toDouble()));
    Q_EMIT changed();
    announce(this);
  });
  connect(_animation, &QVariantAnimation::finished, this, [this] {
    setCurrent(_target);
    Q_EMIT changed();
    announce(this);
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
  new ThemeFollower(w, QString(), [w] { w->update(); });
}

void onThemeChange(QWidget* w, std::function<void()> fn) {
  fn();
  new ThemeFollower(w, QString(), std::move(fn));
}

void followLook(QWidget* w, const char* aspect, std::function<void(const Look&)> apply) {
  const QString name = QStringLiteral("quillonLook:") + QLatin1String(aspect);
  ThemeFollower* f = followerOf(w, name);
  if (!apply) {
    delete f;
    return;
  }
  apply(Look::of(w));
  auto fn = [w, apply = std::move(apply)] { apply(Look::of(w)); };
  if (f) {
    f->setFunction(std::move(fn));
  } else {
    new ThemeFollower(w, name, std::move(fn));
  }
}

void setLookStyleSheet(QWidget* w, std::function<QString(const Look&)> sheet) {
  followLook(w, "styleSheet", [w, sheet = std::move(sheet)](const Look& look) {
    const QString s = sheet(look);
    if (w->styleSheet() != s) w->setStyleSheet(s);
  });
}

}  // namespace quillon::ui
