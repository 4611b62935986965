#!/usr/bin/env python3
"""Fails when a co_await expression makes a lambda in place.

    python3 tools/check_coawait_temporaries.py DIR...

GCC 12 destroys a lambda (and a std::function made from it) that is created inside the full
expression of a co_await twice: its captures are released twice, which frees shared objects
early and corrupts the heap. Clang does not, so the sanitizer builds cannot see it. Name the
awaited future first:

    auto written = queue.run(cmd, [copy] { ... });
    co_await written;

The check reads each statement that holds a co_await (up to its semicolon) and reports a
lambda introducer in it: an opening bracket right after "(", "," or "=" (possibly after
blanks or a line break).
"""

import pathlib
import re
import sys

LAMBDA = re.compile(r'[(,=]\s*\[[^\]]*\]\s*(\(|\{|mutable|->)')


def statements(text):
    # Comments and strings would only produce false alarms.
    text = re.sub(r'//[^\n]*', '', text)
    text = re.sub(r'/\*.*?\*/', '', text, flags=re.S)
    text = re.sub(r'"(\\.|[^"\\])*"', '""', text)
    for m in re.finditer(r'co_(await|return)\b', text):
        start = m.start()
        end = text.find(';', start)
        if end < 0:
            continue
        chunk = text[start:end]
        if m.group(1) == 'return' and 'co_await' not in chunk:
            continue
        yield text.count('\n', 0, start) + 1, chunk


def main(dirs):
    bad = []
    for d in dirs:
        for path in sorted(pathlib.Path(d).rglob('*.cpp')) + sorted(pathlib.Path(d).rglob('*.h')):
            text = path.read_text(encoding='utf-8', errors='replace')
            if 'co_await' not in text:
                continue
            for line, chunk in statements(text):
                if LAMBDA.search(chunk):
                    bad.append(f'{path}:{line}: a lambda made inside a co_await expression')
    for b in bad:
        print(b)
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:] or ['.']))
