// Numbers as each language writes them: a decimal comma in German, French, Spanish, Portuguese
// and Russian, a decimal point elsewhere; lengths with the language's millimetre sign. Every
// field that takes a decimal number reads it, and every decimal shown is written, by these rules.
#pragma once

#include <QChar>
#include <QString>
#include <QStringView>
#include <optional>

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
// `value` with `decimals` digits after `separator`.
QString decimalText(double value, int decimals, QChar separator);
// A decimal number as typed where the decimal sign is `separator`: digits with at most one
// decimal sign, which is `separator` or a point (a comma where the sign is a point is refused),
// and at least one digit, a minus in front allowed; spaces around it are ignored. "2,5" is 2.5
// with ',' and none with '.'; "2.5" is 2.5 with either. None for anything else ("", ".",
// "1,2,3", "1e3").
std::optional<double> decimalValue(QStringView typed, QChar separator);
// The same in the language of `localeName`.
std::optional<double> decimalValue(QStringView typed, QStringView localeName);
// Whether `typed` holds only what a decimal number with `separator` may hold, as it is typed:
// digits and at most one decimal sign ("", "2," and "," included), and, when `maxDecimals` is
// given, no more digits after the sign than that.
bool decimalCharsFit(QStringView typed, QChar separator, std::optional<int> maxDecimals = std::nullopt);

}  // namespace quillon::l10n
