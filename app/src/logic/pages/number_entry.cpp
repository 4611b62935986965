#include "logic/pages/number_entry.h"

namespace quillon::pages {
namespace {

bool negativeAllowed(NumberRange range) { return range.min < 0; }

// The number of a text of digits, after a "-" where negatives are allowed; none for any other
// text, and for one whose number lies beyond the range (however many digits it has).
std::optional<int64_t> parsed(QStringView text, NumberRange range) {
  const bool negative = !text.isEmpty() && text.front() == u'-' && negativeAllowed(range);
  const QStringView digits = negative ? text.mid(1) : text;
  if (digits.isEmpty()) return std::nullopt;
  // The largest magnitude the range holds on this side; any more digits only go further.
  const int64_t limit = negative ? -range.min : range.max;
  if (limit < 0) return std::nullopt;
  int64_t value = 0;
  for (QChar c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c.unicode() - u'0');
    if (value > limit) return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace

bool takesNumberEdit(QStringView text, NumberRange range) {
  if (text.isEmpty()) return true;
  if (text == u"-") return negativeAllowed(range);
  return enteredNumber(text, range).has_value();
}

std::optional<int64_t> enteredNumber(QStringView text, NumberRange range) {
  const auto n = parsed(text, range);
  if (!n || *n < range.min || *n > range.max) return std::nullopt;
  return n;
}

std::optional<QString> textOnLeaving(QStringView text, NumberRange range, int64_t value) {
  if (enteredNumber(text, range)) return std::nullopt;
  const QString shown = QString::number(value);
  if (text == shown) return std::nullopt;
  return shown;
}

}  // namespace quillon::pages
