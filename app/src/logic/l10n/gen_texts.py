#!/usr/bin/env python3
"""Compiles the application's text files (texts/app_<language>.arb) into a C++ table.

Usage: gen_texts.py TEXTS_DIR OUTPUT_DIR

Each file is a JSON object: "@@locale" first, naming the file's language, then every key of
app_en.arb in the same order, each with a non-empty text, and nothing else. app_en.arb defines
the keys. A malformed file fails the build with a message naming the file and what is wrong.
A language whose file is not there yet is built with the English texts and reported; the
application's data tests fail until it is added.

Writes, only when their content changed:
  text_keys_generated.h   the X-macro list of keys: QUILLON_TEXT_KEY(getter, "key")
  texts_generated.cpp     the texts of every language, and which languages had a file
"""

import json
import os
import sys

# The languages with a text file of their own, in the order of the application's Language enum.
LANGUAGES = ["de", "en", "es", "fil", "fr", "id", "ja", "ko", "pt", "ru", "th", "vi", "zh"]

# Keys that are C++ keywords get a trailing underscore as getter names.
CPP_KEYWORDS = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
    "case", "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept",
    "const", "consteval", "constexpr", "constinit", "const_cast", "continue", "co_await",
    "co_return", "co_yield", "decltype", "default", "delete", "do", "double", "dynamic_cast",
    "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto",
    "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
    "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register",
    "reinterpret_cast", "requires", "return", "short", "signed", "sizeof", "static",
    "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local",
    "throw", "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using",
    "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
}


class TextFileError(Exception):
    pass


class Members(list):
    """The members of a JSON object, in their order."""


def read_file(path, language):
    try:
        with open(path, "rb") as f:
            raw = f.read()
    except OSError as e:
        raise TextFileError(f"cannot be read: {e.strerror}")
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        raise TextFileError(f"is not UTF-8 (byte {e.start})")
    if text.startswith("\ufeff"):
        raise TextFileError("starts with a byte order mark")

    def pairs(members):
        seen = set()
        for name, _ in members:
            if name in seen:
                raise TextFileError(f'has the member "{name}" twice')
            seen.add(name)
        return Members(members)

    try:
        members = json.loads(text, object_pairs_hook=pairs)
    except json.JSONDecodeError as e:
        raise TextFileError(f"is not valid JSON: {e.msg} at line {e.lineno}, column {e.colno}")
    if not isinstance(members, Members):
        raise TextFileError("is not a JSON object")
    if not members or members[0][0] != "@@locale":
        raise TextFileError('does not begin with "@@locale"')
    if members[0][1] != language:
        raise TextFileError(f'says "@@locale": {json.dumps(members[0][1])}, expected "{language}"')
    return members[1:]


def check_texts(members, keys):
    """The texts of a file in the order of `keys`; TextFileError on any difference."""
    texts = []
    for index, (name, value) in enumerate(members):
        if index >= len(keys):
            raise TextFileError(f'has "{name}" after the last key "{keys[-1]}"')
        if name != keys[index]:
            if name in keys:
                raise TextFileError(
                    f'has "{name}" where "{keys[index]}" belongs (keys follow app_en.arb\'s order)')
            raise TextFileError(f'has "{name}", which is not a key of app_en.arb')
        if not isinstance(value, str):
            raise TextFileError(f'has a value for "{name}" that is not a text')
        if value == "":
            raise TextFileError(f'has an empty text for "{name}"')
        texts.append(value)
    if len(texts) < len(keys):
        raise TextFileError(f'ends before the key "{keys[len(texts)]}" ({len(texts)} of {len(keys)})')
    return texts


def cpp_literal(text):
    out = ['"']
    for byte in text.encode("utf-8"):
        ch = chr(byte)
        if ch == '"' or ch == "\\":
            out.append("\\" + ch)
        elif 0x20 <= byte < 0x7F and ch != "?":  # "?" never forms a trigraph
            out.append(ch)
        else:
            out.append("\\%03o" % byte)
    out.append('"')
    return "".join(out)


def write_if_changed(path, content):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == content:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(content)
    os.replace(tmp, path)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: gen_texts.py TEXTS_DIR OUTPUT_DIR")
    texts_dir, out_dir = sys.argv[1], sys.argv[2]

    failures = []
    english_path = os.path.join(texts_dir, "app_en.arb")
    try:
        english = read_file(english_path, "en")
    except TextFileError as e:
        sys.exit(f"{english_path} {e}")
    keys = [name for name, _ in english]
    for name, value in english:
        if not name.isidentifier() or not name.isascii() or name.startswith("@"):
            failures.append(f'{english_path}: "{name}" cannot be a key (letters, digits, "_")')
        if not isinstance(value, str) or value == "":
            failures.append(f'{english_path}: "{name}" needs a non-empty text')
    if failures:
        sys.exit("\n".join(failures))
    english_texts = [value for _, value in english]

    tables = {}
    missing = []
    for language in LANGUAGES:
        if language == "en":
            tables[language] = english_texts
            continue
        path = os.path.join(texts_dir, f"app_{language}.arb")
        if not os.path.exists(path):
            missing.append(language)
            tables[language] = english_texts
            continue
        try:
            tables[language] = check_texts(read_file(path, language), keys)
        except TextFileError as e:
            failures.append(f"{path} {e}")
    if failures:
        sys.exit("\n".join(failures))
    for language in missing:
        print(f"warning: {os.path.join(texts_dir, f'app_{language}.arb')} is missing: "
              f"{language} shows the English texts until it is added", file=sys.stderr)

    getters = [k + "_" if k in CPP_KEYWORDS else k for k in keys]
    header = [
        "// Generated by gen_texts.py from texts/app_en.arb: do not edit.",
        "// QUILLON_TEXT_KEY(getter, key) for every text key, in the order of the text files.",
        "#pragma once",
        "",
        f"#define QUILLON_TEXT_KEY_COUNT {len(keys)}",
        "",
        "#define QUILLON_TEXT_KEYS(QUILLON_TEXT_KEY) \\",
    ]
    for getter, key in zip(getters, keys):
        header.append(f'  QUILLON_TEXT_KEY({getter}, "{key}") \\')
    header.append("")
    header.append("")

    source = [
        "// Generated by gen_texts.py from texts/app_*.arb: do not edit.",
        '#include "logic/l10n/texts_table.h"',
        "",
        "namespace quillon::l10n::detail {",
        "",
        "const LanguageTexts kLanguageTexts[kLanguageCount] = {",
    ]
    for language in LANGUAGES:
        present = "true" if language not in missing else "false"
        source.append(f"    {{{present}, {{")
        for text in tables[language]:
            source.append(f"        {{{cpp_literal(text)}, {len(text.encode('utf-8'))}}},")
        source.append("    }},")
    source.append("};")
    source.append("")
    source.append("}  // namespace quillon::l10n::detail")
    source.append("")

    os.makedirs(out_dir, exist_ok=True)
    write_if_changed(os.path.join(out_dir, "text_keys_generated.h"), "\n".join(header))
    write_if_changed(os.path.join(out_dir, "texts_generated.cpp"), "\n".join(source))


if __name__ == "__main__":
    main()
