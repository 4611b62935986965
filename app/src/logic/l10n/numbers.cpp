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

QString decimalText(double value, int decimals, QStringView localeName) {
  QString text = QString::number(value, 'f', decimals);
  if (usesDecimalComma(localeName)) text.replace(u'.', u',');
  return text;
}

QString millimetreSign(QStringView localeName) {
  const bool russian = languageOf(localeName).compare(u"ru", Qt::CaseInsensitive) == 0;
  return russian ? QStringLiteral("мм") : QStringLiteral("mm");
}

QString millimetreText(double value, int decimals, QStringView localeName) {
  return decimalText(value, decimals, localeName) + QChar(0x00A0) + millimetreSign(localeName);
}

QString withDecimalPoint(QStringView typed) {
  QString text = typed.toString();
  text.replace(u',', u'.');
  return text;
}

}  // namespace quillon::l10n
