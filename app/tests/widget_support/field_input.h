// Typing into a text field as a user does: a click on it, then keys; and what the field shows
// (its text, cursor and selection), for checks that a refused edit leaves it as it was.
#pragma once

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QString>
#include <QTest>

#include <ostream>

#include "widget_support/pointer_input.h"

namespace quillon::testing {

// Focuses a field by a click at its place and selects its text (Ctrl+A).
inline void selectField(QLineEdit* field) {
  clickAt(field);
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
}

// The cursor put before character `at` of the field's text.
inline void cursorAt(QLineEdit* field, int at) {
  clickAt(field);
  QTest::keyClick(field, Qt::Key_Home);
  for (int i = 0; i < at; ++i) QTest::keyClick(field, Qt::Key_Right);
}

// Pastes `text` into the focused field (Ctrl+V).
inline void pasteInto(QLineEdit* field, const QString& text) {
  QApplication::clipboard()->setText(text);
  QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

// What a field shows: its text, its cursor and its selection.
struct FieldShown {
  QString text;
  int cursor = 0;
  QString selected;
  friend bool operator==(const FieldShown&, const FieldShown&) = default;
};
inline FieldShown shownIn(const QLineEdit* field) {
  return {field->text(), field->cursorPosition(), field->selectedText()};
}
inline void PrintTo(const FieldShown& f, std::ostream* os) {
  *os << '"' << f.text.toStdString() << "\" cursor " << f.cursor << " selected \""
      << f.selected.toStdString() << '"';
}

}  // namespace quillon::testing
