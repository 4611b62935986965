/*
 * Draws and measures for the toolkit's widgets: a blur, a progress arc, and text made to fit the
 * space it is given. The fitting functions search font sizes downwards and build on one another:
 * lineBreaks lays text out, wrappedLines trims its lines, captionLines adds hyphens, and
 * fitCaption tries sizes until captionLines succeeds. Nothing is kept between calls. paintText,
 * paintLevelText and paintProgressIndicator restore the painter, while paintFittedText and
 * paintWrappedText draw with the caller's pen and leave their font set on it.
 */
#include "ui/widgets/painting.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace quillon::ui {

namespace {

// One box pass of radius r along rows (horizontal) or columns, on premultiplied ARGB.
void boxPass(QImage& img, int r, bool horizontal) {
  if (r <= 0) return;
  const int w = img.width(), h = img.height();
  const int lines = horizontal ? h : w, len = horizontal ? w : h;
  // The line is copied first because results go back into the same image while the window still
  // needs the old values behind it.
  std::vector<uint32_t> line(static_cast<size_t>(len));
  auto px = [&](int i, int j) -> uint32_t& {
    const int x = horizontal ? j : i, y = horizontal ? i : j;
    return reinterpret_cast<uint32_t*>(img.scanLine(y))[x];
  };
  const int window = 2 * r + 1;
  for (int i = 0; i < lines; ++i) {
    for (int j = 0; j < len; ++j) line[static_cast<size_t>(j)] = px(i, j);
    long sum[4] = {0, 0, 0, 0};
    // Positions past either end read the edge pixel, so the window keeps its 2r + 1 samples and
    // borders do not fade.
    auto at = [&](int j) { return line[static_cast<size_t>(std::clamp(j, 0, len - 1))]; };
    // The first window is summed in full. With r = 2 and values 10, 20, 30 it is 10 + 10 + 10 + 20
    // + 30 = 80, and 80 / 5 gives 16.
    for (int k = -r; k <= r; ++k) {
      const uint32_t v = at(k);
      for (int c = 0; c < 4; ++c) sum[c] += (v >> (8 * c)) & 0xFF;
    }
    for (int j = 0; j < len; ++j) {
      uint32_t out = 0;
      for (int c = 0; c < 4; ++c) {
        // Truncation keeps the pixel validly premultiplied: a colour's sum is no larger than
        // alpha's, so neither is its quotient.
        out |= static_cast<uint32_t>(sum[c] / window) << (8 * c);
      }
      px(i, j) = out;
      // Moving on to j + 1 takes in one pixel and drops one, so the cost per pixel does not grow
      // with the radius.
      const uint32_t add = at(j + r + 1), sub = at(j - r);
      for (int c = 0; c < 4; ++c) {
        sum[c] += static_cast<long>((add >> (8 * c)) & 0xFF) -
                  static_cast<long>((sub >> (8 * c)) & 0xFF);
      }
    }
  }
}

}  // namespace

QImage gaussianBlur(const QImage& image, double sigma) {
  QImage img = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Written as a negation so that a NaN sigma also returns here. The image returned is already in
  // the premultiplied format.
  if (img.isNull() || !(sigma > 0)) return img;
  // Three boxes of width ~ sqrt(12 sigma^2 / 3 + 1).
  const double ideal = std::sqrt(4.0 * sigma * sigma + 1.0);
  // For sigma 2 the ideal width is about 4.12, so r rounds from 1.56 to 2 and the window is 5
  // wide. The lower bound of 1 gives tiny sigmas a 3-pixel window.
  const int r = std::max(1, static_cast<int>(std::lround((ideal - 1.0) / 2.0)));
  for (int pass = 0; pass < 3; ++pass) {
    boxPass(img, r, true);
    boxPass(img, r, false);
  }
  return img;
}

void paintProgressIndicator(QPainter& p, QPointF centre, double diameter, const QColor& color,
                            double angle) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(color, 4);
  pen.setCapStyle(Qt::SquareCap);
  p.setPen(pen);
  // The stroke straddles its path, so half of its 4 pixels come off the radius: a diameter of 24
  // gives r = 10 with the outer edge at 12.
  const double r = diameter / 2 - 2;
  const QRectF box(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
  // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the minus sign makes a growing
  // angle turn clockwise. The arc spans three quarters of the circle.
  p.drawArc(box, static_cast<int>(-angle * 16), 270 * 16);
  p.restore();
}

void paintText(QPainter& p, const QRectF& rect, int flags, const QString& text,
               const TextStyle& style) {
  p.save();
  p.setFont(style.font());
  p.setPen(QColor::fromRgba(style.color.value));
  p.drawText(rect, flags, text);
  p.restore();
}

void paintLevelText(QPainter& p, const QRectF& box, Qt::Alignment align, const QString& text,
                    const TextStyle& style) {
  const QFont font = style.font();
  const QFontMetricsF metrics(font);
  // The letters' outlines (the metrics' tight box leaves out where marks and fallback faces
  // place their glyphs).
  QPainterPath outline;
  // Laid out with its baseline at y = 0, so the centre of the ink is also its offset from the
  // baseline.
  outline.addText(0, 0, font, text);
  const QRectF ink = outline.boundingRect();
  const double advance = metrics.horizontalAdvance(text);
  double x = box.left();
  if (align & Qt::AlignRight) x = box.right() - advance;
  if (align & Qt::AlignHCenter) x = box.center().x() - advance / 2;
  p.save();
  p.setFont(font);
  p.setPen(QColor::fromRgba(style.color.value));
  // The point given is the baseline. Ink from -14 to 0 has its centre at -7, so in a box centred
  // on 20 the baseline goes to 27 and the letters span 13 to 27.
  p.drawText(QPointF(x, box.center().y() - ink.center().y()), text);
  p.restore();
}

QFont fittedFont(const QFont& font, const QString& text, double width, int smallest) {
  const QFontMetricsF fm(font);
  const double advance = fm.horizontalAdvance(text);
  // A fitting text keeps its font and is not enlarged. The second test also keeps a zero advance
  // out of the division below.
  if (advance <= width || advance <= 0) return font;
  QFont f = font;
  // A 16-pixel text 200 wide in a width of 150 starts at 12. At `smallest` the result may still be
  // too wide, so callers that care must measure again.
  int size = std::max(smallest, static_cast<int>(font.pixelSize() * width / advance));
  f.setPixelSize(size);
  // Glyph advances do not scale exactly with the size: step down until the line fits.
  while (size > smallest && QFontMetricsF(f).horizontalAdvance(text) > width) {
    f.setPixelSize(--size);
  }
  return f;
}

TextStyle fittedStyle(TextStyle style, const QString& text, double width, int smallest) {
  style.size = fittedFont(style.font(), text, width, smallest).pixelSize();
  return style;
}

TextStyle underHeading(TextStyle text, const TextStyle& heading) {
  text.size = std::min(text.size, heading.size);
  return text;
}

void paintFittedText(QPainter& p, const QRectF& box, int flags, const QString& text,
                     const QFont& font, int smallest) {
  QFont f = fittedFont(font, text, box.width(), smallest);
  // Measured again because fittedFont stops at its smallest size whether or not the text fits
  // there.
  if (QFontMetricsF(f).horizontalAdvance(text) <= box.width()) {
    p.setFont(f);
    p.drawText(box, flags, text);
    return;
  }
  const int wrappedSmallest = smallest - 1;
  // Wrapping does not enlarge a font below 12 pixels. With `smallest` 9 and a larger font, the
  // sizes tried are 12 down to 8.
  for (int size = std::min(12, font.pixelSize()); size >= wrappedSmallest; --size) {
    f.setPixelSize(size);
    // A single word wider than the box shows up as excess width here, which rejects the size.
    const QRectF need = QFontMetricsF(f).boundingRect(box, flags | Qt::TextWordWrap, text);
    if (need.width() <= box.width() + 0.5 && need.height() <= box.height()) {
      p.setFont(f);
      p.drawText(box, flags | Qt::TextWordWrap, text);
      return;
    }
  }
  f.setPixelSize(wrappedSmallest);
  p.setFont(f);
  p.drawText(box, flags, QFontMetricsF(f).elidedText(text, Qt::ElideRight, box.width()));
}

QFont wrappedFont(const QFont& font, const QRectF& box, int flags, const QString& text,
                  int smallest) {
  QFont f = font;
  // The loop ends before `smallest`, which is returned unmeasured: from 12 with `smallest` 9,
  // sizes 12, 11 and 10 are tested. Text may therefore overflow at the last size.
  for (int size = font.pixelSize(); size > smallest; --size) {
    f.setPixelSize(size);
    const QRectF need = QFontMetricsF(f).boundingRect(box, flags | Qt::TextWordWrap, text);
    if (need.width() <= box.width() + 0.5 && need.height() <= box.height() + 0.5) return f;
  }
  f.setPixelSize(std::min(smallest, font.pixelSize()));
  return f;
}

void paintWrappedText(QPainter& p, const QRectF& box, int flags, const QString& text,
                      const QFont& font, int smallest) {
  p.setFont(wrappedFont(font, box, flags, text, smallest));
  p.drawText(box, flags | Qt::TextWordWrap, text);
}

QStringList lineBreaks(const QString& text, const QFont& font, double width, QTextOption::WrapMode mode,
                       int maxLines, bool* more) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(mode);
  layout.setTextOption(option);
  layout.beginLayout();
  QStringList lines;
  qsizetype consumed = 0;
  for (;;) {
    if (maxLines > 0 && lines.size() >= maxLines) break;
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(std::max(1.0, width));
    lines << text.mid(line.textStart(), line.textLength());
    consumed = line.textStart() + line.textLength();
  }
  layout.endLayout();
  // Blanks alone do not count as text left over.
  if (more) *more = !text.mid(consumed).trimmed().isEmpty();
  return lines;
}

QStringList wrappedLines(const QString& text, const QFont& font, double width) {
  QStringList lines = lineBreaks(text, font, width, QTextOption::WordWrap);
  for (QString& l : lines) l = l.trimmed();
  return lines;
}

namespace {

bool isVowel(QChar c) {
  static const QString vowels = QStringLiteral(
      "AEIOUY\u00C4\u00D6\u00DC\u00C9\u00C8\u00CA\u00C0\u00C2\u00CE\u00D4\u00DB"
      "\u0410\u0415\u0401\u0418\u041E\u0423\u042B\u042D\u042E\u042F");
  return vowels.contains(c.toUpper());
}

// A letter that may begin a syllable: neither a vowel nor a sign that goes with the letter
// before it.
bool isConsonant(QChar c) {
  const QChar u = c.toUpper();
  return c.isLetter() && !isVowel(c) && u != QChar(0x042C) && u != QChar(0x042A) && u != QChar(0x0419);
}

// The word broken with a hyphen before the last syllable whose first part fits width.
std::optional<std::pair<QString, QString>> hyphenated(const QString& word, const QFontMetricsF& fm,
                                                      double width) {
  // Searching from the end finds the longest head that fits, hyphen included. The bounds leave
  // three letters on each side, so "Keyboard" can become "Key-" and "board", and words under six
  // letters stay whole.
  for (qsizetype k = word.size() - 3; k >= 3; --k) {
    if (!isConsonant(word[k]) || !isVowel(word[k + 1])) continue;
    const QString head = word.left(k) + u'-';
    if (fm.horizontalAdvance(head) <= width) return std::pair(head, word.mid(k));
  }
  return std::nullopt;
}

}  // namespace

QStringList captionLines(const QString& text, const QFont& font, double width, int maxLines) {
  const QFontMetricsF fm(font);
  QStringList lines;
  QStringList rest = wrappedLines(text, font, width);
  while (!rest.isEmpty()) {
    QString line = rest.takeFirst();
    if (fm.horizontalAdvance(line) > width) {
      // A word wider than the box: its head here, its tail before the next line.
      if (line.contains(u' ')) return {};
      const auto parts = hyphenated(line, fm, width);
      if (!parts) return {};
      line = parts->first;
      if (rest.isEmpty()) {
        rest << parts->second;
      } else {
        // The tail changes where the following lines break, so all that remains is wrapped again.
        // A tail that is still too wide is split in the next round.
        rest.first() = parts->second + u' ' + rest.first();
        rest = wrappedLines(rest.join(u' '), font, width);
      }
    }
    lines << line;
    if (lines.size() > maxLines) return {};
  }
  return lines;
}

FittedCaption fitCaption(const QString& text, const QFont& font, QSizeF box, int smallest) {
  QFont f = font;
  for (int size = font.pixelSize(); size >= smallest; --size) {
    f.setPixelSize(size);
    // A height of 30 with a line spacing of 14 leaves room for two lines. A box lower than one
    // line is still tried with one.
    const int room = std::max(1, static_cast<int>(box.height() / QFontMetricsF(f).lineSpacing()));
    QStringList lines = captionLines(text, f, box.width(), room);
    if (!lines.isEmpty()) return {f, lines};
  }
  // No size gave caption lines, so the whole text becomes one line, which can still be wider than
  // the box at `smallest`.
  return {fittedFont(font, text, box.width(), smallest), {text}};
}

}  // namespace quillon::ui
