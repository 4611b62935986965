// What the analog value field of the performance pages does with what the user types, without
// the field: a travel in millimetres with at most two decimals, written with the language's
// decimal sign or a point, valid within [0.01, maximum].
//
// - A character a travel cannot have leaves the text as it was ("2.48" stays "2.48" whatever
//   letter is typed into it); an edit that replaces the whole text keeps what of the typed text
//   a travel can have, which may be nothing (a letter typed over the selected text empties it).
//   Where an empty text is not valid, an edit that leaves nothing at all is refused.
// - The entry is reported once it is finished, and only when it is valid: a refused entry (a
//   number out of range, an empty text where that is not valid) reports nothing, and the text
//   shows the page's value again. A valid entry is reported whatever the shown key holds (the
//   page's own value for Enter on an unchanged or emptied text): it is for every selected key,
//   and the page writes the keys it changes.
// - The page's value replaces the text unless the user is typing: after an entry is finished
//   the text shows the value the page then gives, which is what was written, limits applied.
//   An empty entry (where an empty text is valid) stays empty until another value comes.
#pragma once

#include <QChar>
#include <QString>
#include <optional>

namespace quillon::performance {

struct AnalogEntryRules {
  QChar separator = u'.';  // the language's decimal sign (a point is taken too)
  bool emptyValid = true;  // an empty text is valid, and an edit may leave the field empty
};

class AnalogEntry {
 public:
  using Rules = AnalogEntryRules;
  explicit AnalogEntry(Rules rules = {});
  void setRules(Rules rules);

  // The value the page gives and the largest the field takes; the text follows unless the
  // user is typing. True when the text changed.
  bool show(double value, double maximum);
  // The text that an edit turning `before` into `edited` leaves.
  QString filter(const QString& before, const QString& edited) const;
  // The user's edit (already filtered): the text, the valid flag and the pending value.
  void edited(const QString& text);
  // The entry is finished (Enter, or the focus leaving): the value to report, none for a
  // refused entry (whose text then shows the page's value again).
  std::optional<double> finish();

  const QString& text() const { return _text; }
  bool valid() const { return _valid; }
  // The last valid number typed, or the page's value.
  double pending() const { return _pending; }
  double value() const { return _value; }
  double maximum() const { return _maximum; }
  bool typing() const { return _typing; }

  // A value with two decimals and the language's sign; a text as the number it reads.
  QString format(double value) const;
  std::optional<double> number(const QString& text) const;
  bool validText(const QString& text) const;

 private:
  bool fits(const QString& text) const;

  Rules _rules;
  QString _text;
  double _value = 0;
  double _maximum = 4;
  double _pending = 0;
  bool _valid = true;
  bool _typing = false;
  bool _shown = false;
};

}  // namespace quillon::performance
