#!/usr/bin/env python3
"""Tests of tools/gen_bridge.py: the table checks that keep a broken table out of the build,
and what the content hash covers. Run: python3 tools/test_gen_bridge.py"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_bridge as g  # noqa: E402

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
    return g.parse_table(head + rows, "test.table")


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
        }
        for what, rows in cases.items():
            with self.subTest(what):
                with self.assertRaises(g.TableError) as e:
                    parse(rows)
                self.assertIn("test.table:", str(e.exception))

    def test_one_name_may_repeat_under_other_owners(self):
        t = parse("fn 1 async A hid_api init_app () -> unit\nfn 2 async A device init_app () -> unit")
        self.assertEqual([f.owner for f in t.functions], ["hid_api", "device"])


class ContentHash(unittest.TestCase):
    def test_the_hash_follows_the_wire_and_nothing_else(self):
        base = g.content_hash(parse())
        changed = {
            "a parameter type": ROWS.replace("value: opt<u8>", "value: opt<u16>"),
            "an id": ROWS.replace("fn 4 sync", "fn 5 sync"),
            "a kind": ROWS.replace("fn 2 normal", "fn 2 sync"),
            "a name": ROWS.replace("KeyData_empty", "KeyData_empty2"),
            "a result": ROWS.replace("-> map<u8,bool>", "-> map<u8,u8>"),
        }
        for what, rows in changed.items():
            with self.subTest(what):
                self.assertNotEqual(g.content_hash(parse(rows)), base)
        same = {
            "an app mark": ROWS.replace("fn 1 sync A", "fn 1 sync -"),
            "a comment": ROWS + "# a note\n",
            "spacing": ROWS.replace("fn 2 normal -", "fn  2   normal  -"),
        }
        for what, rows in same.items():
            with self.subTest(what):
                self.assertEqual(g.content_hash(parse(rows)), base)

    def test_fnv1a(self):
        self.assertEqual(g.fnv1a32(b""), 0x811C9DC5)
        self.assertEqual(g.fnv1a32(b"a"), 0xE40C292C)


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
        self.assertNotIn("case 2:", sync_part.split("bool function_implemented")[0])
        self.assertIn("case 2:", primary_part)
        self.assertIn("case 3:", primary_part)
        self.assertIn("bridge_handle_retain_Cb", dispatch)
        self.assertIn("::quillon::bridge::Cb", dispatch)

    def test_the_borrow_flag_unlocks_the_rows_borrows(self):
        t = parse("fn 1 async A device w (d: device, s: ref<KeyData>) -> bool @borrow")
        self.assertIn("kUnlockedBorrows = true", g.LibraryGen(t).sig_struct(t.functions[0]))
        t = parse("fn 1 async A device w (d: device, s: ref<KeyData>) -> bool")
        self.assertIn("kUnlockedBorrows = false", g.LibraryGen(t).sig_struct(t.functions[0]))

    def test_the_app_header_carries_ids_and_hash(self):
        t = parse()
        header = g.app_header(t)
        self.assertIn("inline constexpr int32_t KeyData_key_mode = 1;", header)
        self.assertIn(f"kContentHash = {g.signed32(g.content_hash(t))};", header)


if __name__ == "__main__":
    unittest.main()
