// Numbers as each language writes them: a decimal comma in German, French, Spanish, Portuguese
// and Russian, a decimal point elsewhere; lengths with the language's millimetre sign.
#pragma once

#include <QString>
#include <QStringView>

namespace quillon::l10n {

// `value` with `decimals` digits after the separator of the language of `localeName` (a name
// or tag: "de", "pt_PT", "ru-RU"): "0,10" in de, "0.10" in en.
QString decimalText(double value, int decimals, QStringView localeName);
// The decimal sign of the language: ',' in de, '.' in en.
QChar decimalSeparator(QStringView localeName);
// A length in millimetres: "1,25 мм" in ru, "1,25 mm" in de, "1.25 mm" in en (a no-break
// space before the sign).
QString millimetreText(double value, int decimals, QStringView localeName);
// The millimetre sign of the language: "мм" in ru, "mm" elsewhere.
QString millimetreSign(QStringView localeName);
// The text of a length as typed in the language back to a number: either separator is read,
// so "1,25" and "1.25" give 1.25 in every language.
QString withDecimalPoint(QStringView typed);

}  // namespace quillon::l10n
