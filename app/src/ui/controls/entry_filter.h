// A text field's edits through a rule of the logic, and the end of its entry.
//
// - EditFilter: every edit of the field (a key, a paste, a deletion) goes through the rule,
//   which answers the text and the cursor the field takes, or refuses the edit. A refused edit
//   is undone whole: the text, the cursor and the selection stay as they were, and the field
//   emits no textEdited (nothing is sent). The texts the program shows (a value, through
//   show()) are not judged: the user's edits are judged from them on.
// - onEntryEnded: the field's entry ends when the focus leaves it (a click beside it, another
//   field, another window; not a context menu of its own) or Enter is pressed.
#pragma once

#include <QString>
#include <QValidator>

#include <functional>
#include <optional>

class QLineEdit;

namespace quillon::ui::controls {

class EditFilter : public QValidator {
 public:
  struct Edit {
    QString text;
    int cursor = 0;
  };
  // The edit that turns the field's text `before` into `edited` with the cursor at `cursor`:
  // what the field takes (the edited text, or one turned to its form), none to refuse it.
  using Rule = std::function<std::optional<Edit>(const QString& before, const QString& edited, int cursor)>;

  // Filters `field`'s edits from now on (the filter is the field's validator and child).
  EditFilter(QLineEdit* field, Rule rule);
  // A filter that takes an edit as it stands or refuses it.
  static EditFilter* taking(QLineEdit* field, std::function<bool(const QString&)> takes);

  // Shows a text of the program's own in the field.
  void show(const QString& text);

  State validate(QString& input, int& pos) const override;

 private:
  QLineEdit* _field;
  Rule _rule;
  QString _before;
  bool _showing = false;
};

// Calls `ended` each time the entry of `field` ends.
void onEntryEnded(QLineEdit* field, std::function<void()> ended);

}  // namespace quillon::ui::controls
