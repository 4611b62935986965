#include "logic/performance/analog_entry.h"

#include "logic/l10n/numbers.h"

namespace quillon::performance {

AnalogEntry::AnalogEntry(Rules rules) : _rules(rules) {}

void AnalogEntry::setRules(Rules rules) { _rules = rules; }

QString AnalogEntry::format(double value) const { return l10n::decimalText(value, 2, _rules.separator); }

std::optional<double> AnalogEntry::number(const QString& text) const {
  return l10n::decimalValue(text, _rules.separator);
}

bool AnalogEntry::validText(const QString& text) const {
  if (text.isEmpty()) return _rules.emptyValid;
  const auto v = number(text);
  return v && *v >= 0.01 && *v <= _maximum;
}

bool AnalogEntry::fits(const QString& text) const {
  // Digits, one decimal sign (the language's or a point), at most two decimals.
  return l10n::decimalCharsFit(text, _rules.separator, 2);
}

QString AnalogEntry::filter(const QString& before, const QString& edited) const {
  if (edited.isEmpty()) return _rules.emptyValid ? edited : before;
  if (fits(edited)) return edited;
  // What the edit kept of the text before it: its unchanged start and end.
  qsizetype start = 0;
  while (start < before.size() && start < edited.size() && before[start] == edited[start]) ++start;
  qsizetype end = 0;
  while (end < before.size() - start && end < edited.size() - start &&
         before[before.size() - 1 - end] == edited[edited.size() - 1 - end]) {
    ++end;
  }
  // A refused character typed into the number leaves the number as it was.
  if (start + end > 0) return before;
  // The whole text replaced: the leading part of the typed text that a travel can have.
  qsizetype keep = edited.size();
  while (keep > 0 && !fits(edited.left(keep))) --keep;
  return edited.left(keep);
}

void AnalogEntry::edited(const QString& text) {
  _text = text;
  _typing = true;
  _valid = validText(text);
  if (_valid && !text.isEmpty()) _pending = *number(text);
}

std::optional<double> AnalogEntry::finish() {
  _typing = false;
  if (!_valid) {
    // Refused: nothing is reported and the page's value is shown again.
    _pending = _value;
    _text = format(_value);
    _valid = validText(_text);
    return std::nullopt;
  }
  // The value typed, or the page's own (Enter on an unchanged or emptied text): the page
  // gives it to every selected key, and writes only those it changes.
  return _pending;
}

bool AnalogEntry::show(double value, double maximum) {
  _maximum = maximum;
  const bool another = !_shown || value != _value;
  _value = value;
  if (_typing) return false;  // what the user is typing stays
  _pending = value;
  // An empty entry stays empty until another value comes.
  if (!another && _text.isEmpty() && _rules.emptyValid) return false;
  _shown = true;
  const QString text = format(value);
  const bool valid = validText(text);
  if (text == _text && valid == _valid) return false;
  _text = text;
  _valid = valid;
  return true;
}

}  // namespace quillon::performance
