#!/usr/bin/env python3
"""Fails when a control or a page chooses by frame instead of reading its look.

    python3 tools/check_look_roles.py APP_SRC
    python3 tools/check_look_roles.py --self-test

A control reads its colours, sizes and forms from its look's roles (ui::Look: `switches.on`,
`panelRadius`, ...), so that one control has one colour a look on every page and a look change
restyles it. This check reads the code (comments and strings left out) of every .h and .cpp
under app/src/ui/controls, app/src/ui/widgets and app/src/screens and reports the names that
choose by frame or by form: a `_tkl` member, the words `sixty` and `tkl`, `ControlForm::`,
`formOf(`, `tklTheme(`, `sixtyTheme(`, `kSixty...` constants and `.dark ?`.

Not checked: the screenshot entries (`*_shots.cpp`), which set up a look to show it; the hosts
that make the frames (app/src/screens/frames, app/src/screens/shell) and the page table that
holds each frame's page options (app/src/screens/page.h, page_catalog.cpp). A file on
NOT_YET would be one still to move to look roles; the list is empty now, and the check
reports a listed file that has become clean, so it can only shrink.
"""

import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / 'lib'))
import source_scan  # noqa: E402

CHECKED = ['ui/controls', 'ui/widgets', 'screens']
HOSTS = {'screens/frames', 'screens/shell'}
PAGE_TABLE = {'screens/page.h', 'screens/page_catalog.cpp'}

# The files that still name a frame or a form, relative to app/src: none left.
NOT_YET = set()

FRAME_NAME = re.compile(r'\b_tkl\b|\bsixty\b|\btkl\b|\bControlForm::|\bformOf\(|\btklTheme\(|'
                        r'\bsixtyTheme\(|\bkSixty\w*|\.dark\s*\?')


def skipped(rel):
    return (rel.endswith('_shots.cpp') or rel in PAGE_TABLE
            or any(rel == h or rel.startswith(h + '/') for h in HOSTS))


def findings(app_src, not_yet=NOT_YET):
    root = pathlib.Path(app_src)
    bad = []
    for folder in CHECKED:
        base = root / folder
        if not base.is_dir():
            continue
        for path in sorted(list(base.rglob('*.cpp')) + list(base.rglob('*.h'))):
            rel = path.relative_to(root).as_posix()
            if skipped(rel):
                continue
            text = source_scan.code_only(path.read_text(encoding='utf-8', errors='replace'))
            found = list(FRAME_NAME.finditer(text))
            if rel in not_yet:
                if not found:
                    bad.append(f'{path}: names no frame any more: take it off NOT_YET in '
                               'tools/check_look_roles.py')
                continue
            for m in found:
                line = text.count('\n', 0, m.start()) + 1
                bad.append(f'{path}:{line}: {m.group(0)!r} chooses by frame: read a role of '
                           'ui::Look instead (add the role to ui/theme/look.h)')
    return bad


def self_test():
    cases = [
        ('ui/controls/switch.cpp', 'const bool tkl = form == ControlForm::rounded;\n', 2),
        ('screens/lighting/page.cpp', 'auto c = look.dark ? a : b;\n', 1),
        ('screens/settings/tab.cpp', 'if (formOf(this, {}) == x) p.fill(tklTheme(this).panel);\n', 2),
        ('ui/widgets/badge.h', 'bool _tkl;\nconstexpr Argb kSixtyPanel{0};\n', 2),
        ('screens/macro/page.cpp', 'auto s = sixtyTheme(this).surface;\n', 1),
        ('screens/macro/page.cpp', '// the tkl look\nauto t = "sixty";\nauto c = look.switches.on;\n', 0),
        ('screens/macro/page_shots.cpp', 'const bool tkl = true;\n', 0),
        ('screens/frames/frame.cpp', 'new FrameTheme(this, FrameKind::sixty);\n', 0),
        ('screens/page_catalog.cpp', 'FrameOptions FrameOptions::tkl() {}\n', 0),
        ('ui/theme/look.cpp', 'l.controlForm = ControlForm::flat;\n', 0),
        ('ui/controls/listed.cpp', 'auto r = look.panelRadius;\n', 1),  # clean but listed
    ]
    # The planted cases with a list of their own (the real one shrinks).
    return source_scan.self_test(cases, lambda folder: findings(folder, {'ui/controls/listed.cpp'}))


def main(args):
    if args == ['--self-test']:
        return self_test()
    if len(args) != 1:
        raise SystemExit(__doc__)
    bad = findings(args[0])
    for b in bad:
        print(b)
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
