"""What the source checks share: C++ text without its comments and strings, and the places in
the .cpp and .h files below some folders where a pattern stands."""

import pathlib
import re


def code_only(text):
    # Comments and strings would only produce false alarms (the line count is kept).
    text = re.sub(r'//[^\n]*', '', text)
    text = re.sub(r'/\*.*?\*/', lambda m: '\n' * m.group(0).count('\n'), text, flags=re.S)
    return re.sub(r'"(\\.|[^"\\\n])*"', '""', text)


def matches(dirs, pattern, skip_names=()):
    """Yields (path, line, match) for each match of `pattern` in the code of the sources below
    `dirs`, files named in `skip_names` left out; a folder that is not there raises
    NotADirectoryError."""
    for d in dirs:
        root = pathlib.Path(d)
        if not root.is_dir():
            raise NotADirectoryError(f'{d}: not a folder')
        for path in sorted(list(root.rglob('*.cpp')) + list(root.rglob('*.h'))):
            if path.name in skip_names:
                continue
            text = code_only(path.read_text(encoding='utf-8', errors='replace'))
            for m in pattern.finditer(text):
                yield path, text.count('\n', 0, m.start()) + 1, m


def self_test(cases, findings):
    """Runs planted cases (file name below a fresh folder, its text, the findings expected)
    through `findings(folder)`; prints each case that gave another count. Returns the exit
    status: 0 when every case held."""
    import tempfile
    failed = 0
    for name, text, expected in cases:
        with tempfile.TemporaryDirectory() as d:
            path = pathlib.Path(d) / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
            got = len(findings(d))
        if got != expected:
            print(f'self-test: {name} {text!r}: {got} findings, expected {expected}')
            failed += 1
    return 1 if failed else 0
