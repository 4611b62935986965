#!/usr/bin/env python3
"""Fails when a widget takes the pointer's buttons past ui::controls::PointerControl.

    python3 tools/check_pointer_controls.py DIR...

Qt delivers the release of a button only to the widget that received its press, and a graphics
proxy (the TKL frame's canvas) keeps no grab for a press that no widget accepted: a control
that acts on the release and leaves its press ignored is dead to a real click there, however
well it works in a plain window or a test that sends events to it directly. PointerControl
(app/src/ui/controls/pointer_control.h) accepts every press a control takes and hands the
release to released(); its own handlers are final. This check reports every other widget that
declares or defines a mouse press, release or double-click handler (mousePressEvent,
mouseReleaseEvent, mouseDoubleClickEvent), so a new control cannot leave the base out.
Event filters are not handlers and are not reported.
"""

import pathlib
import re
import sys

HANDLER = re.compile(r'\b(mousePressEvent|mouseReleaseEvent|mouseDoubleClickEvent)\s*\(')
# The base itself, and calls such as QWidget::mousePressEvent(e) that forward to a base class.
BASE_FILES = {'pointer_control.h', 'pointer_control.cpp'}


def code_only(text):
    # Comments and strings would only produce false alarms (the line count is kept).
    text = re.sub(r'//[^\n]*', '', text)
    text = re.sub(r'/\*.*?\*/', lambda m: '\n' * m.group(0).count('\n'), text, flags=re.S)
    return re.sub(r'"(\\.|[^"\\\n])*"', '""', text)


def main(dirs):
    bad = []
    for d in dirs:
        root = pathlib.Path(d)
        if not root.is_dir():
            print(f'{d}: not a folder')
            return 2
        for path in sorted(list(root.rglob('*.cpp')) + list(root.rglob('*.h'))):
            if path.name in BASE_FILES:
                continue
            text = code_only(path.read_text(encoding='utf-8', errors='replace'))
            for m in HANDLER.finditer(text):
                line = text.count('\n', 0, m.start()) + 1
                bad.append(f'{path}:{line}: {m.group(1)} outside ui::controls::PointerControl '
                           '(derive from it and override takesPress/pressed/released)')
    for b in bad:
        print(b)
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:] or ['.']))
