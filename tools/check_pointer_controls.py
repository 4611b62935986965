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

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / 'lib'))
import source_scan  # noqa: E402

HANDLER = re.compile(r'\b(mousePressEvent|mouseReleaseEvent|mouseDoubleClickEvent)\s*\(')
# The base itself, and calls such as QWidget::mousePressEvent(e) that forward to a base class.
BASE_FILES = {'pointer_control.h', 'pointer_control.cpp'}


def main(dirs):
    try:
        bad = [f'{path}:{line}: {m.group(1)} outside ui::controls::PointerControl '
               '(derive from it and override takesPress/pressed/released)'
               for path, line, m in source_scan.matches(dirs, HANDLER, BASE_FILES)]
    except NotADirectoryError as e:
        print(e)
        return 2
    for b in bad:
        print(b)
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:] or ['.']))
