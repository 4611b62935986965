#!/usr/bin/env python3
"""Fails when a dialog window is made past ui::openFileDialog.

    python3 tools/check_dialogs.py DIR...
    python3 tools/check_dialogs.py --self-test

A dialog parented to a widget of the TKL frame's canvas (a widget shown through a graphics
proxy of the scaling view) opens as a sub-window of the scaled scene: an empty black window
whose content the canvas hides. ui::openFileDialog (app/src/ui/overlay/file_dialogs.cpp)
parents every dialog to the host window that shows the widget it is opened from. This check
reports every other file that names one of Qt's dialog classes (QDialog, QFileDialog,
QMessageBox, QInputDialog, QColorDialog, QFontDialog, QProgressDialog, QErrorMessage, QWizard),
so that a new dialog cannot come in beside the rule. The pages' own popups are overlays of the
window (ui/overlay), not dialogs.
"""

import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / 'lib'))
import source_scan  # noqa: E402

DIALOG = re.compile(r'\b(QDialog|QFileDialog|QMessageBox|QInputDialog|QColorDialog|QFontDialog|'
                    r'QProgressDialog|QErrorMessage|QWizard)\b')
ENTRY_FILES = {'file_dialogs.cpp'}


def findings(dirs):
    try:
        return [f'{path}:{line}: {m.group(1)} outside ui::openFileDialog (open file dialogs '
                'through ui/overlay/file_dialogs.h; popups are overlays)'
                for path, line, m in source_scan.matches(dirs, DIALOG, ENTRY_FILES)]
    except NotADirectoryError as e:
        raise SystemExit(str(e))


def self_test():
    cases = [
        ('page.cpp', 'auto* d = new QFileDialog(this);\n', 1),
        ('page.cpp', '#include <QMessageBox>\nQMessageBox::warning(this, "a", "b");\n', 2),
        ('page.h', 'class Box : public QDialog {};\n', 1),
        ('page.cpp', '// QFileDialog in a comment\nauto t = "QFileDialog";\n', 0),
        ('file_dialogs.cpp', 'auto* d = new QFileDialog(owner);\n', 0),
        ('page.cpp', 'ui::openFileDialog(this, request, done);\n', 0),
    ]
    return source_scan.self_test(cases, lambda d: findings([d]))


def main(args):
    if args == ['--self-test']:
        return self_test()
    bad = findings(args or ['.'])
    for b in bad:
        print(b)
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
