// Small painting helpers shared by the toolkit's widgets.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTextOption>

#include "ui/theme/text_style.h"

namespace quillon::ui {

// A Gaussian blur of the image (three box passes per axis, which approximate it closely).
QImage gaussianBlur(const QImage& image, double sigma);

// A circular progress indicator of the given diameter at centre, with its arc turned by
// angle degrees (stroke 4, as the toolkit's indicator).
void paintProgressIndicator(QPainter& p, QPointF centre, double diameter, const QColor& color,
                            double angle);

// Text in a rectangle in the style's font and colour (plain text, no markup).
void paintText(QPainter& p, const QRectF& rect, int flags, const QString& text,
               const TextStyle& style);

// Text on one line in the box, the middle of its letters as drawn on the box's middle line
// (left, right or centred by the flags): a label of any script stands level with what the box
// is level with, also where a fallback face (Japanese) stands its letters lower in the line.
void paintLevelText(QPainter& p, const QRectF& box, Qt::Alignment align, const QString& text,
                    const TextStyle& style);

// The font made smaller (down to `smallest` pixels) when `text` would not fit `width` on one
// line.
QFont fittedFont(const QFont& font, const QString& text, double width, int smallest = 9);
// The style made smaller the same way (its size, down to `smallest` pixels).
TextStyle fittedStyle(TextStyle style, const QString& text, double width, int smallest = 9);
// The style of a text under a heading, no larger than the heading as drawn: a heading made
// smaller to fit its line is never smaller than the text it heads.
TextStyle underHeading(TextStyle text, const TextStyle& heading);

// Text in the box: on one line when it fits at `smallest` pixels or more, else wrapped at word
// breaks in the largest size from 12 pixels down that fits the box, elided only when no size
// does (one pixel below `smallest`). Plain text.
void paintFittedText(QPainter& p, const QRectF& box, int flags, const QString& text,
                     const QFont& font, int smallest = 9);

// The font made smaller (down to `smallest` pixels) until `text`, wrapped at word breaks, fits
// the box; and text drawn so (plain text). Unlike paintFittedText, a text that needs two lines
// keeps its size while two lines fit.
QFont wrappedFont(const QFont& font, const QRectF& box, int flags, const QString& text,
                  int smallest = 9);
void paintWrappedText(QPainter& p, const QRectF& box, int flags, const QString& text,
                      const QFont& font, int smallest = 9);

// The text broken into lines no wider than width in the font, as the wrap mode breaks it, at
// most maxLines (0: all), each line as it stands in the text (with its blanks); more, when
// given, tells whether text is left over.
QStringList lineBreaks(const QString& text, const QFont& font, double width, QTextOption::WrapMode mode,
                       int maxLines = 0, bool* more = nullptr);
// The text broken at word breaks into lines no wider than width in the font (a word wider than
// that keeps a line of its own), each line without its surrounding blanks.
QStringList wrappedLines(const QString& text, const QFont& font, double width);

// The lines a caption takes in its own size in a box of width and at most maxLines lines: one
// when it fits, else broken at word breaks, and a word still too wide broken with a hyphen
// before one of its syllables (a consonant followed by a vowel, at least three letters on
// each side). Empty when it does not fit so.
QStringList captionLines(const QString& text, const QFont& font, double width, int maxLines);

// A caption in a box: the largest size from the font's down to `smallest` whose caption lines
// (captionLines) fit the box, and those lines; at `smallest` without such lines, one line.
struct FittedCaption {
  QFont font;
  QStringList lines;
};
FittedCaption fitCaption(const QString& text, const QFont& font, QSizeF box, int smallest = 9);

}  // namespace quillon::ui
