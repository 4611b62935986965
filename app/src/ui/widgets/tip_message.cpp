#include "ui/widgets/tip_message.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include "ui/theme/frame_theme.h"
#include "ui/widgets/painting.h"
#include "ui/widgets/plain_label.h"

namespace quillon::ui {

namespace {

class Badge : public QWidget {
 public:
  Badge(int size, QWidget* parent) : QWidget(parent), _size(size) {
    setFixedSize(size, size);
    repaintOnThemeChange(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TipMessageColors colors = TipMessageColors::of(tklTheme(this));
    p.setPen(Qt::NoPen);
    p.setBrush(qcolor(colors.badge));
    p.drawEllipse(rect());
    paintText(p, rect(), Qt::AlignCenter, QStringLiteral("i"),
              TextStyle{FontFace::visbyRound, static_cast<double>(_size - 4), 700, 1.0,
                        colors.letter});
  }

 private:
  int _size;
};

// Keeps a header row centred in its parent.
class CentreInParent : public QObject {
 public:
  CentreInParent(QWidget* row) : QObject(row), _row(row) {
    if (row->parentWidget()) row->parentWidget()->installEventFilter(this);
    row->installEventFilter(this);
    place();
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) place();
    return false;
  }

 private:
  void place() {
    QWidget* parent = _row->parentWidget();
    if (!parent) return;
    const QSize size = _row->sizeHint();
    _row->setGeometry((parent->width() - size.width()) / 2, (parent->height() - size.height()) / 2,
                      size.width(), size.height());
  }
  QWidget* _row;
};

}  // namespace

TipMessageColors TipMessageColors::of(const TKLTheme& theme) {
  if (theme.tipMessageTheme) {
    return {theme.tipMessageTheme->iconBackgroundColor, theme.tipMessageTheme->iconColor,
            theme.tipMessageTheme->textColor};
  }
  return {Argb(0x331AD598), Argb(0xFF1AD598), theme.textColor};
}

TipMessage::TipMessage(const QString& text, QWidget* content, int badgeSize, QWidget* parent)
    : QWidget(parent), _badgeSize(badgeSize) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  _badge = new Badge(badgeSize, this);
  row->addWidget(_badge, 0, Qt::AlignTop);
  if (content) {
    row->addWidget(content, 1, Qt::AlignTop);
  } else {
    _label = new PlainLabel(text, this);
    _label->setWordWrap(true);
    row->addWidget(_label, 1, Qt::AlignTop);
  }
  onThemeChange(this, [this] { applyTheme(); });
}

void TipMessage::setText(const QString& text) {
  if (_label) _label->setText(text);
}

void TipMessage::applyTheme() {
  if (!_label) return;
  _label->setTextStyle(
      TextStyle{FontFace::visby, 10, 500, 1.4, TipMessageColors::of(tklTheme(this)).text});
}

QWidget* WidgetContainer::buildHeader(const QString& title, QWidget* parent,
                                      const std::vector<QWidget*>& header,
                                      std::optional<QPointF> position,
                                      const std::vector<QWidget*>& trailing) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("panelHeader"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (QWidget* w : header) {
    layout->addWidget(w, 0, Qt::AlignTop);
    layout->addSpacing(12);
  }
  auto* label = new PlainLabel(title, row);
  label->setContentsMargins(0, 3, 0, 0);
  layout->addWidget(label, 0, Qt::AlignTop);
  for (QWidget* w : trailing) {
    layout->addSpacing(12);
    layout->addWidget(w, 0, Qt::AlignTop);
  }
  onThemeChange(label, [label] {
    const TKLTheme& theme = TKLTheme::instance();
    label->setTextStyle(theme.textTheme.titleMedium.withColor(theme.textColor));
  });
  if (position) {
    row->move(position->toPoint());
    row->adjustSize();
  } else {
    new CentreInParent(row);
  }
  return row;
}

}  // namespace quillon::ui
