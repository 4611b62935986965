#!/usr/bin/env python3
"""The build-time check of the text files: gen_texts.py over broken copies of app_en.arb.

Usage: gen_texts_test.py GEN_TEXTS_PY APP_EN_ARB
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = sys.argv[1] if len(sys.argv) > 1 else ""
ENGLISH = sys.argv[2] if len(sys.argv) > 2 else ""


def english_members():
    with open(ENGLISH, encoding="utf-8") as f:
        return list(json.load(f, object_pairs_hook=lambda pairs: pairs))


def write(folder, language, members=None, raw=None):
    path = os.path.join(folder, f"app_{language}.arb")
    with open(path, "w", encoding="utf-8") as f:
        if raw is not None:
            f.write(raw)
        else:
            f.write("{\n" + ",\n".join(f"  {json.dumps(k, ensure_ascii=False)}: "
                                       f"{json.dumps(v, ensure_ascii=False)}"
                                       for k, v in members) + "\n}\n")


def run(folder):
    out = os.path.join(folder, "out")
    return subprocess.run([sys.executable, GENERATOR, folder, out], capture_output=True, text=True)


def german(members):
    """A German file made from the English one: every text prefixed."""
    return [("@@locale", "de")] + [(k, "DE " + v) for k, v in members[1:]]


class GenTextsTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.folder = self.tmp.name
        self.en = english_members()
        write(self.folder, "en", self.en)

    def tearDown(self):
        self.tmp.cleanup()

    def expect_failure(self, members=None, raw=None, message=""):
        write(self.folder, "de", members, raw)
        result = run(self.folder)
        self.assertNotEqual(result.returncode, 0, result.stderr)
        self.assertIn("app_de.arb", result.stderr)
        self.assertIn(message, result.stderr)

    def test_a_good_file_and_missing_ones_build(self):
        write(self.folder, "de", german(self.en))
        result = run(self.folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("app_fr.arb is missing", result.stderr)
        self.assertNotIn("app_de.arb", result.stderr)
        with open(os.path.join(self.folder, "out", "texts_generated.cpp"), encoding="utf-8") as f:
            source = f.read()
        self.assertIn('"DE LED"', source)
        with open(os.path.join(self.folder, "out", "text_keys_generated.h"), encoding="utf-8") as f:
            header = f.read()
        self.assertIn('QUILLON_TEXT_KEY(delete_, "delete")', header)
        self.assertIn('QUILLON_TEXT_KEY(default_, "default_")', header)

    def test_special_characters_survive(self):
        write(self.folder, "de", german(self.en))
        self.assertEqual(run(self.folder).returncode, 0)
        with open(os.path.join(self.folder, "out", "texts_generated.cpp"), encoding="utf-8") as f:
            source = f.read()
        # "\r\n" of backgroundDesc, U+202F of multiSamplingTip, a double quote of homeTipContent.
        self.assertIn("Layer\\015\\0122 and Layer 3.", source)
        self.assertIn("0.01\\342\\200\\257mm", source)
        self.assertIn('then click \\"Connect\\".', source)

    def test_broken_files_fail_the_build(self):
        good = german(self.en)
        cases = [
            ("not JSON", None, '{"@@locale": "de",', "is not valid JSON"),
            ("an array", None, "[]", "is not a JSON object"),
            ("a byte order mark", None, "\ufeff" + json.dumps(dict(good)), "byte order mark"),
            ("no @@locale first", good[1:] + good[:1], None, 'does not begin with "@@locale"'),
            ("another locale", [("@@locale", "fr")] + good[1:], None, 'expected "de"'),
            ("a key missing", good[:5] + good[6:], None, "where"),
            ("the last key missing", good[:-1], None, "ends before the key"),
            ("two keys swapped", good[:3] + [good[4], good[3]] + good[5:], None, "order"),
            ("an unknown key", good[:3] + [("ledd", "x")] + good[4:], None, "not a key"),
            ("an extra member", good + [("@led", "x")], None, "after the last key"),
            ("an empty text", good[:3] + [(good[3][0], "")] + good[4:], None, "empty text"),
            ("a number", good[:3] + [(good[3][0], 5)] + good[4:], None, "not a text"),
            ("a key twice", None,
             '{"@@locale": "de", "led": "a", "led": "b"}', "twice"),
        ]
        for what, members, raw, message in cases:
            with self.subTest(what):
                self.expect_failure(members, raw, message)

    def test_a_broken_english_file_fails(self):
        write(self.folder, "en", raw="{}")
        result = run(self.folder)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("app_en.arb", result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
