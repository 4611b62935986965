#!/usr/bin/env python3
"""Tests of the bridge tools: the table checks of tools/bridge_table.py that keep a broken
table out of the build, what the content hash covers, the self-check's figures, and what the
two generators (tools/gen_bridge.py, tools/gen_bridge_app.py) write.
Run: python3 tools/test_gen_bridge.py"""

import os
import shlex
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bridge_table as bt  # noqa: E402
import check_bridge_table  # noqa: E402
import gen_bridge as g  # noqa: E402
import gen_bridge_app  # noqa: E402

HEAD = """
enum Layer A B C
error HidError
type KeyData KeyData
type Cb bridge::Cb
family KeyData KeyData
"""

ROWS = """
fn 1 sync A KeyData KeyData_key_mode (self: mut<KeyData>, value: opt<u8>) -> opt<u8>
fn 2 normal - KeyData KeyData_empty () -> own<KeyData>
fn 3 async A device send (device: device, cb: callable<(device, bytes) -> bool>) -> result<unit,HidError>
fn 4 sync - device layer (layer: Layer, list: list<pair<u16,opt<u16>>>) -> map<u8,bool>
"""


def parse(rows=ROWS, head=HEAD):
    return bt.parse_table(head + rows, "test.table")


class TableChecks(unittest.TestCase):
    def test_a_good_table_parses(self):
        t = parse()
        self.assertEqual([f.id for f in t.functions], [1, 2, 3, 4])
        self.assertEqual(t.functions[0].member, "key_mode")
        self.assertEqual(t.functions[0].receiver.name, "self")
        self.assertIsNone(t.functions[1].receiver)
        self.assertEqual(t.functions[2].params[1].type.canonical(), "callable<(device, bytes) -> bool>")
        self.assertEqual(t.functions[2].result.canonical(), "result<unit,HidError>")

    def test_faults_are_refused_with_their_line(self):
        cases = {
            "id twice": "fn 1 sync - device a () -> unit\nfn 1 sync - device b () -> unit",
            "descending ids": "fn 2 sync - device a () -> unit\nfn 1 sync - device b () -> unit",
            "unassigned id": "fn 512 sync - device a () -> unit",
            "id 0": "fn 0 sync - device a () -> unit",
            "id above 664": "fn 665 sync - device a () -> unit",
            "unknown kind": "fn 1 quick - device a () -> unit",
            "unknown app mark": "fn 1 sync X device a () -> unit",
            "unknown type": "fn 1 sync - device a (x: u128) -> unit",
            "unknown handle": "fn 1 sync - device a (x: ref<LedEffect>) -> unit",
            "unknown error": "fn 1 sync - device a () -> result<unit,CodecError>",
            "unknown flag": "fn 1 sync - device a (x: ref<KeyData>) -> unit @lock",
            "borrow without a borrowed handle": "fn 1 sync - device a (x: u8) -> unit @borrow",
            "unit parameter": "fn 1 sync - device a (x: unit) -> unit",
            "ref in a result": "fn 1 sync - device a () -> ref<KeyData>",
            "nested ref": "fn 1 sync - device a (x: opt<ref<KeyData>>) -> unit",
            "method without its prefix": "fn 1 sync - KeyData other (self: mut<KeyData>) -> unit",
            "receiver of another type": "fn 1 sync - KeyData KeyData_x (self: mut<Cb>) -> unit",
            "repeated parameter": "fn 1 sync - device a (x: u8, x: u8) -> unit",
            "unbalanced": "fn 1 sync - device a (x: opt<u8) -> unit",
            "same name and owner": "fn 1 sync - device a () -> unit\nfn 2 sync - device a () -> unit",
            "unit inside a parameter": "fn 1 sync - device a (x: list<unit>) -> unit",
            "unit inside a result": "fn 1 sync - device a () -> opt<unit>",
            "unit as a callable's argument": "fn 1 sync - device a (c: callable<(unit) -> bool>) -> unit",
            "error declared twice": "error HidError",
            "class that is no name": "type Odd some-class",
            "variant that is no name": "enum Odd A 2b",
            "family of no handle type": "family Odd Missing",
            "unknown line kind": "struct X",
        }
        for what, rows in cases.items():
            with self.subTest(what):
                with self.assertRaises(bt.TableError) as e:
                    parse(rows)
                self.assertIn("test.table:", str(e.exception))

    def test_every_fault_is_listed_at_once(self):
        with self.assertRaises(bt.TableError) as e:
            parse("fn 1 quick - device a () -> unit\nfn 2 sync - device b (x: u128) -> unit\n"
                  "fn 512 sync - device c () -> unit")
        self.assertEqual(len(e.exception.problems), 3, e.exception.problems)
        self.assertTrue(all(p.startswith("test.table:") for p in e.exception.problems))

    def test_unit_stands_where_no_value_is_needed(self):
        t = parse("fn 1 sync - device a (c: callable<(u8) -> unit>) -> result<unit,HidError>")
        self.assertEqual(t.functions[0].signature(),
                         "(c: callable<(u8) -> unit>) -> result<unit,HidError>")

    def test_one_name_may_repeat_under_other_owners(self):
        t = parse("fn 1 async A hid_api init_app () -> unit\nfn 2 async A device init_app () -> unit")
        self.assertEqual([f.owner for f in t.functions], ["hid_api", "device"])


class ContentHash(unittest.TestCase):
    def test_the_hash_follows_the_wire_and_nothing_else(self):
        base = bt.content_hash(parse())
        changed = {
            "a parameter type": ROWS.replace("value: opt<u8>", "value: opt<u16>"),
            "an id": ROWS.replace("fn 4 sync", "fn 5 sync"),
            "a kind": ROWS.replace("fn 2 normal", "fn 2 sync"),
            "a name": ROWS.replace("KeyData_empty", "KeyData_empty2"),
            "a result": ROWS.replace("-> map<u8,bool>", "-> map<u8,u8>"),
        }
        for what, rows in changed.items():
            with self.subTest(what):
                self.assertNotEqual(bt.content_hash(parse(rows)), base)
        same = {
            "an app mark": ROWS.replace("fn 1 sync A", "fn 1 sync -"),
            "a comment": ROWS + "# a note\n",
            "spacing": ROWS.replace("fn 2 normal -", "fn  2   normal  -"),
        }
        for what, rows in same.items():
            with self.subTest(what):
                self.assertEqual(bt.content_hash(parse(rows)), base)

    def test_fnv1a(self):
        self.assertEqual(bt.fnv1a32(b""), 0x811C9DC5)
        self.assertEqual(bt.fnv1a32(b"a"), 0xE40C292C)


class SelfCheck(unittest.TestCase):
    def test_the_figures_and_owners_are_checked(self):
        # Ids 1 to 541 are record methods, owned by a family; the rest belong to modules.
        problems, _ = check_bridge_table.check_table(parse(
            "fn 1 sync - KeyData KeyData_c (v: u8, self: ref<KeyData>) -> unit\n"
            "fn 2 sync - device d () -> unit\n"
            "fn 600 sync - nowhere b () -> unit\n"
            "fn 601 sync - device e (_v: u8) -> unit"))
        self.assertEqual(problems[:2], ["2 handle types, expected 52", "4 fn rows, expected 658"])
        self.assertEqual(problems[2:6], [
            "line 7 (fn 1 KeyData_c): the receiver is not the first parameter",
            "line 8 (fn 2 d): owner device is no family",
            "line 9 (fn 600 b): owner nowhere is no library module",
            'line 10 (fn 601 e): parameter name "_v" is not lower snake case',
        ])

    def test_the_real_table_passes(self):
        problems, summary = check_bridge_table.check(check_bridge_table.DEFAULT_PATH)
        self.assertEqual(problems, [])
        self.assertIn("658 rows", summary)


class Output(unittest.TestCase):
    def test_every_row_lands_in_exactly_one_shard_and_dispatcher(self):
        files = g.LibraryGen(parse()).files(3)
        wires = "".join(files[f"bridge_wire_{k}.cpp"] for k in range(3))
        for fid in (1, 2, 3, 4):
            self.assertEqual(wires.count(f"struct F{fid} {{"), 1)
        dispatch = files["bridge_dispatch.cpp"]
        sync_part, primary_part = dispatch.split("bool dispatch_primary_table", 1)
        self.assertIn("case 1:", sync_part)
        self.assertIn("case 4:", sync_part)
        self.assertNotIn("case 2:", sync_part)
        self.assertIn("case 2:", primary_part)
        self.assertIn("case 3:", primary_part)
        self.assertIn("bridge_handle_retain_Cb", dispatch)
        self.assertIn("::quillon::bridge::Cb", dispatch)

    def test_the_borrow_flag_unlocks_the_rows_borrows(self):
        t = parse("fn 1 async A device w (d: device, s: ref<KeyData>) -> bool @borrow")
        self.assertIn("kUnlockedBorrows = true", g.LibraryGen(t).sig_struct(t.functions[0]))
        t = parse("fn 1 async A device w (d: device, s: ref<KeyData>) -> bool")
        self.assertIn("kUnlockedBorrows = false", g.LibraryGen(t).sig_struct(t.functions[0]))

    def test_the_application_gets_the_ids_of_its_rows_and_the_hash(self):
        t = parse(ROWS.replace("fn 3 async", "fn 600 async").replace("fn 4 sync", "fn 601 sync"))
        header = gen_bridge_app.Gen(gen_bridge_app.Model(t)).header()
        ids = header.split("namespace fn {", 1)[1].split("}  // namespace fn", 1)[0]
        # The rows marked A only: a record method by its name, the rest as module_name.
        self.assertEqual(ids.strip().splitlines(), [
            "inline constexpr int32_t KeyData_key_mode = 1;",
            "inline constexpr int32_t device_send = 600;",
        ])
        self.assertIn(f"inline constexpr int32_t kContentHash = {bt.signed32(bt.content_hash(t))};",
                      header)
        self.assertIn(f"kContentHash = 0x{bt.content_hash(t):08X}u;", g.LibraryGen(t).table_header())

    def test_a_const_record_reads_and_copies_only(self):
        # A field's read without the new value, an indexed read keeping its index, a list of
        # records read as const records, and a copy that stays the caller's to change.
        rows = "\n".join([
            "fn 1 sync A KeyData KeyData_key_mode (self: mut<KeyData>, value: opt<u8>) -> opt<u8>",
            "fn 2 sync A KeyData KeyData_deep_clone (self: ref<KeyData>) -> own<KeyData>",
            "fn 3 sync A KeyData KeyData_sub (self: mut<KeyData>, index: u32, value: opt<own<KeyData>>) "
            "-> opt<own<KeyData>>",
            "fn 4 sync A KeyData KeyData_subs (self: ref<KeyData>) -> opt<list<own<KeyData>>>",
        ]) + "\n"
        header = gen_bridge_app.Gen(gen_bridge_app.Model(parse(rows))).header()
        iface = header.split("class KeyData {", 1)[1].split("};", 1)[0]
        self.assertIn("std::optional<uint8_t> keyMode() const { return const_cast<KeyData*>(this)->keyMode(); }",
                      iface)
        self.assertIn("std::shared_ptr<KeyData> deepClone() const { return const_cast<KeyData*>(this)->deepClone(); }",
                      iface)
        self.assertIn("std::shared_ptr<const KeyData> sub(uint32_t index) const "
                      "{ return read_only::view(const_cast<KeyData*>(this)->sub(index)); }", iface)
        self.assertIn("std::optional<std::vector<std::shared_ptr<const KeyData>>> subs() const", iface)
        impl = header.split("class KeyDataImpl final", 1)[1].split("};", 1)[0]
        for member in ("keyMode", "deepClone", "sub", "subs"):
            self.assertIn(f"using KeyData::{member};", impl)


def running_in_ci() -> bool:
    return os.environ.get("CI", "") not in ("", "0", "false")


class RowsBindAtBuildTime(unittest.TestCase):
    """The wire functions of the real table's head with one row, compiled with the library's
    compiler (QUILLON_CXX and QUILLON_CXX_FLAGS, set by CTest): a row whose code exists
    compiles, a row without code or whose code takes other arguments does not, and the
    compiler's message names the row."""

    TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "core", "src",
                         "bridge_generated", "functions.table")

    def setUp(self):
        self.cxx = os.environ.get("QUILLON_CXX")
        if not self.cxx:
            if running_in_ci():
                self.fail("QUILLON_CXX is not set: CTest sets it for this test")
            self.skipTest("QUILLON_CXX is not set (run through CTest)")
        self.flags = shlex.split(os.environ.get("QUILLON_CXX_FLAGS", ""))
        with open(self.TABLE, encoding="utf-8") as f:
            self.head = "".join(line for line in f if not line.startswith("fn "))

    def compile_row(self, row: str) -> subprocess.CompletedProcess:
        table = bt.parse_table(self.head + row + "\n", "one-row.table")
        with tempfile.TemporaryDirectory() as out:
            files = g.LibraryGen(table).files(1)
            for name, text in files.items():
                with open(os.path.join(out, name), "w", encoding="utf-8") as f:
                    f.write(text)
            return subprocess.run(
                [self.cxx, "-std=c++20", "-fsyntax-only", *self.flags, "-I", out,
                 os.path.join(out, "bridge_wire_0.cpp")],
                capture_output=True, text=True, check=False)

    def test_a_bound_row_compiles(self):
        done = self.compile_row("fn 548 sync - log debug_log (line: text) -> unit")
        self.assertEqual(done.returncode, 0, done.stderr[-2000:])

    def test_a_row_without_code_fails_naming_it(self):
        done = self.compile_row("fn 548 sync - log debug_log_nowhere (line: text) -> unit")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("function table row 548 debug_log_nowhere", done.stderr)

    def test_a_row_whose_code_takes_other_arguments_fails_naming_it(self):
        done = self.compile_row("fn 548 sync - log debug_log (line: text, more: u8) -> unit")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("function table row 548 debug_log", done.stderr)


if __name__ == "__main__":
    unittest.main()
