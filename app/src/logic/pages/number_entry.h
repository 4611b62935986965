// The whole-number fields of the pages (the colour pickers' channels and components, the macro
// editors' delays, counts and positions), without the field:
//
// - An edit is taken when it leaves the field empty, a whole number within the field's range,
//   or, where the range holds negative numbers, a lone "-" on the way to one. Any other edit is
//   refused whole: the text, the cursor and the value stay as they were and nothing is
//   reported. Nothing is left out of what was typed or pasted to make it fit (a letter typed
//   over the selected number leaves the number; a pasted "4.5" or "75%" is refused, never
//   read as 45 or 75).
// - Only a text that reads as a number within the range is reported. An empty text (or a lone
//   "-") reports nothing, and when the entry ends (the focus leaves the field) the field shows
//   its value again.
#pragma once

#include <cstdint>
#include <optional>

#include <QString>
#include <QStringView>

namespace quillon::pages {

// The numbers a field takes, both ends included.
struct NumberRange {
  int64_t min = 0;
  int64_t max = 0;
  friend bool operator==(const NumberRange&, const NumberRange&) = default;
};

// Whether the field takes an edit that leaves `text` in it.
bool takesNumberEdit(QStringView text, NumberRange range);
// The number a text reports: digits (after a "-" where the range is below 0) that read as a
// number within the range ("007" reads as 7); none for anything else.
std::optional<int64_t> enteredNumber(QStringView text, NumberRange range);
// The text a field shows when its entry ends: the value's when the text reports no number
// (none: the text stays as the user left it).
std::optional<QString> textOnLeaving(QStringView text, NumberRange range, int64_t value);

}  // namespace quillon::pages
