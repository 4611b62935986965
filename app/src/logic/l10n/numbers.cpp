/*
 * Writes and reads decimal numbers with the decimal sign of a language. The overloads that take a
 * locale name look up its sign and pass it to those that take a separator, so both directions
 * follow one language list. No state is kept.
 */
#include "logic/l10n/numbers.h"

#include <array>

namespace quillon::l10n {

namespace {

QStringView languageOf(QStringView localeName) {
  qsizetype end = 0;
  while (end < localeName.size() && localeName[end] != u'_' && localeName[end] != u'-') ++end;
  return localeName.left(end);
}

bool usesDecimalComma(QStringView localeName) {
  static constexpr std::array<QStringView, 5> kCommaLanguages = {u"de", u"fr", u"es", u"pt", u"ru"};
  const QStringView language = languageOf(localeName);
  for (const QStringView l : kCommaLanguages) {
    if (language.compare(l, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

}  // namespace

QChar decimalSeparator(QStringView localeName) { return usesDecimalComma(localeName) ? u',' : u'.'; }

QString decimalText(double value, int decimals, QChar separator) {
  // QString::number writes a point whatever the system's locale, so the one replacement below is
  // enough.
  QString text = QString::number(value, 'f', decimals);
  if (separator != u'.') text.replace(u'.', separator);
  return text;
}

QString decimalText(double value, int decimals, QStringView localeName) {
  return decimalText(value, decimals, decimalSeparator(localeName));
}

bool decimalCharsFit(QStringView typed, QChar separator, std::optional<int> maxDecimals) {
  bool sign = false;
  int decimals = 0;
  for (const QChar c : typed) {
    // Both signs share one flag, so a mixed "1.2,3" is refused too.
    if (c == u'.' || c == separator) {
      if (sign) return false;
      sign = true;
    } else if (c >= u'0' && c <= u'9') {
      if (sign) ++decimals;
    } else {
      return false;
    }
  }
  return !maxDecimals || decimals <= *maxDecimals;
}

std::optional<double> decimalValue(QStringView typed, QChar separator) {
  const QStringView text = typed.trimmed();
  const bool negative = text.startsWith(u'-');
  if (!decimalCharsFit(negative ? text.mid(1) : text, separator)) return std::nullopt;
  QString point = text.toString();
  // With ',' as separator "-2,5" becomes "-2.5", and a typed "2.5" passes through unchanged.
  if (separator != u'.') point.replace(separator, u'.');
  bool ok = false;
  const double v = point.toDouble(&ok);  // "" and "." are no number
  if (!ok) return std::nullopt;
  return v;
}

std::optional<double> decimalValue(QStringView typed, QStringView localeName) {
  return decimalValue(typed, decimalSeparator(localeName));
}

QString millimetreSign(QStringView localeName) {
  const bool russian = languageOf(localeName).compare(u"ru", Qt::CaseInsensitive) == 0;
  return russian ? QStringLiteral("мм") : QStringLiteral("mm");
}

// The no-break space keeps the number and its sign on one line when the text wraps.
QString millimetreText(double value, int decimals, QStringView localeName) {
  return decimalText(value, decimals, localeName) + QChar(0x00A0) + millimetreSign(localeName);
}

}  // namespace quillon::l10n
