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
