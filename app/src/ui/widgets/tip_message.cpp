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

}  // namespace quillon::ui
