/*
 * Lays out the information tip as a row, with a painted badge at the top left and beside it either
 * the caller's widget or a wrapping label of its own.
 */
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
    // Looked up at each paint and not stored, so a repaint is enough to show new colours.
    const Look::Tip& colors = Look::of(this).tip;
    p.setPen(Qt::NoPen);
    p.setBrush(colors.badge);
    p.drawEllipse(rect());
    // The letter is 4 pixels smaller than the badge: 10 in a badge of 14, 18 in one of 22.
    paintText(p, rect(), Qt::AlignCenter, QStringLiteral("i"),
              TextStyle{FontFace::visbyRound, static_cast<double>(_size - 4), 700, 1.0,
                        Argb(colors.letter.rgba())});
  }

 private:
  int _size;
};

}  // namespace

TipMessage::TipMessage(const QString& text, QWidget* content, int badgeSize, QWidget* parent)
    : QWidget(parent), _badgeSize(badgeSize) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  _badge = new Badge(badgeSize, this);
  row->addWidget(_badge, 0, Qt::AlignTop);
  // A given widget replaces the text, which is then ignored, and _label stays null.
  if (content) {
    row->addWidget(content, 1, Qt::AlignTop);
  } else {
    _label = new PlainLabel(text, this);
    _label->setWordWrap(true);
    row->addWidget(_label, 1, Qt::AlignTop);
  }
  if (_label) {
    _label->setTextStyle([](const Look& look) {
      return TextStyle{FontFace::visby, 10, 500, 1.4, Argb(look.tip.text.rgba())};
    });
  }
}

void TipMessage::setText(const QString& text) {
  // Does nothing when the tip shows the caller's widget.
  if (_label) _label->setText(text);
}

}  // namespace quillon::ui
