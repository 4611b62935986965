#include "ui/controls/entry_filter.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>

#include <algorithm>
#include <utility>

namespace quillon::ui::controls {

EditFilter::EditFilter(QLineEdit* field, Rule rule)
    : QValidator(field), _field(field), _rule(std::move(rule)), _before(field->text()) {
  // The text as it stands after each change: the edit's "before" for the next one.
  connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { _before = text; });
  field->setValidator(this);
}

EditFilter* EditFilter::taking(QLineEdit* field, std::function<bool(const QString&)> takes) {
  return new EditFilter(field, [takes = std::move(takes)](const QString&, const QString& edited,
                                                          int cursor) -> std::optional<Edit> {
    if (!takes(edited)) return std::nullopt;
    return Edit{edited, cursor};
  });
}

void EditFilter::show(const QString& text) {
  if (_field->text() == text) return;
  // A value beyond what the user may type (a delay recorded longer than a field takes) is
  // shown as it is, and the field still refuses edits that it cannot take.
  _showing = true;
  _field->setText(text);
  _showing = false;
}

QValidator::State EditFilter::validate(QString& input, int& pos) const {
  if (_showing) return Acceptable;
  const auto edit = _rule(_before, input, pos);
  // Invalid undoes the edit: Qt puts back the text, the cursor and the selection before it.
  if (!edit) return Invalid;
  if (edit->text != input) {
    input = edit->text;
    pos = std::clamp(edit->cursor, 0, static_cast<int>(input.size()));
  }
  return Acceptable;
}

namespace {

class EntryEnd : public QObject {
 public:
  EntryEnd(QLineEdit* field, std::function<void()> ended) : QObject(field), _ended(std::move(ended)) {
    field->installEventFilter(this);
    connect(field, &QLineEdit::returnPressed, this, [this] { _ended(); });
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // The field's own context menu takes the focus for a moment: the entry goes on.
    if (event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
      _ended();
    }
    return false;
  }

 private:
  std::function<void()> _ended;
};

}  // namespace

void onEntryEnded(QLineEdit* field, std::function<void()> ended) { new EntryEnd(field, std::move(ended)); }

}  // namespace quillon::ui::controls
