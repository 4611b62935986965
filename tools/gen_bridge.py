#!/usr/bin/env python3
"""Generates the library's half of the call bridge from the function table.

    gen_bridge.py library --table FILE --out DIR [--shards N]
    gen_bridge.py check --table FILE          (parse and validate only; prints the hash)

The table (core/src/bridge_generated/functions.table) is the one definition of every function
id, name, kind and signature; nothing about a function id is written anywhere else by hand.

Library output (into DIR, each file rewritten only when its text changes):
    bridge_table.h          constexpr metadata of every row and the content hash
    bridge_handle_types.h   the handle types and enumerations the table declares
    bridge_wire.h           declarations of the wire functions
    bridge_wire_<k>.cpp     the wire functions, in N shards
    bridge_dispatch.cpp     the two dispatch switches and the retain/release exports

Every row is bound to its code when the library is compiled: a row without a body, record
member or device operation whose signature takes the row's arguments fails the build with a
message that names the row.

Row flags (after the result):
    @borrow   every ref<>/mut<> argument reaches the body unlocked, as a Borrowed<T> that
              the body locks, copies and releases itself; no lock is held while it runs.

The table is read, and its content hash computed, by tools/bridge_table.py, which the
application half's generator (tools/gen_bridge_app.py) uses as well.
"""

from __future__ import annotations

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from bridge_table import (KINDS, PRIMITIVES, Function, Table, TableError,  # noqa: E402,F401
                          Type, content_hash, load, write_if_changed)

# ---------------------------------------------------------------------------------------
# Library code
# ---------------------------------------------------------------------------------------

CPP_KEYWORDS = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
    "case", "catch", "char", "class", "compl", "concept", "const", "consteval", "constexpr",
    "constinit", "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype",
    "default", "delete", "do", "double", "dynamic_cast", "else", "enum", "explicit", "export",
    "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int", "long",
    "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or",
    "or_eq", "private", "protected", "public", "register", "reinterpret_cast", "requires",
    "return", "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct",
    "switch", "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid",
    "typename", "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t",
    "while", "xor", "xor_eq",
}

# codec::U8 ... codec::F64, codec::Bool.
PRIM_CODEC = {p: p.capitalize() for p in PRIMITIVES}


def cpp_ident(name: str) -> str:
    return name + "_" if name in CPP_KEYWORDS else name


def cpp_string(text: str) -> str:
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class LibraryGen:
    def __init__(self, table: Table):
        self.t = table

    def cls(self, handle: str) -> str:
        return "::quillon::" + self.t.handles[handle]

    def codec(self, t: Type) -> str:
        if t.tag == "prim":
            return "codec::" + PRIM_CODEC[t.name]
        simple = {"text": "Text", "bytes": "Bytes", "unit": "UnitValue", "device": "Device"}
        if t.tag in simple:
            return "codec::" + simple[t.tag]
        if t.tag == "enum":
            return f"codec::Enum<{t.name}, enum_info::{t.name}>"
        if t.tag == "error":
            return "err::" + t.name
        if t.tag in ("ref", "mut"):
            return f"codec::{'Ref' if t.tag == 'ref' else 'Mut'}<{self.cls(t.name)}>"
        if t.tag == "own":
            return f"codec::Own<{self.cls(t.name)}>"
        if t.tag == "callable":
            return "codec::Callable"
        names = {"opt": "Opt", "list": "List", "pair": "Pair", "triple": "Triple", "map": "Map",
                 "result": "Res"}
        return "codec::" + names[t.tag] + "<" + ", ".join(self.codec(a) for a in t.args) + ">"

    # -- pieces ----------------------------------------------------------------------------

    def body_ns(self, fn: Function) -> str:
        return "::quillon::bridge::body::" + fn.owner

    def body_name(self, fn: Function) -> str:
        return cpp_ident(fn.member if fn.family else fn.name)

    def sig_struct(self, fn: Function) -> str:
        n = len(fn.params)
        tparams = ", ".join(f"class A{i}" for i in range(n))
        fparams = ", ".join(f"A{i}&& a{i}" for i in range(n))
        fwd = [f"std::forward<A{i}>(a{i})" for i in range(n)]
        body_call = f"{self.body_ns(fn)}::{self.body_name(fn)}({', '.join(fwd)})"
        lines = [f"// {fn.id} {fn.kind} {fn.owner} {fn.name} {fn.signature()}"
                 + (" " + " ".join("@" + f for f in fn.flags) if fn.flags else ""),
                 f"struct F{fn.id} {{",
                 f"  static constexpr std::string_view kName = {cpp_string(fn.name)};",
                 f"  static constexpr bool kUnlockedBorrows = {'true' if 'borrow' in fn.flags else 'false'};",
                 "  using Params = std::tuple<" + ", ".join(self.codec(p.type) for p in fn.params) + ">;",
                 f"  using Ret = {self.codec(fn.result)};"]
        # invoke is always a template, with a last parameter D that only makes the record
        # class dependent, so that a member that does not exist is a failed requirement
        # rather than a hard error.
        lines.append(f"  template <{tparams + ', ' if n else ''}class D = void>")
        lines.append(f"  static auto invoke({fparams}) {{")
        lines.append(f"    if constexpr (!std::is_same_v<decltype({body_call}), NotImplemented>) {{")
        lines.append(f"      return {body_call};")
        if self.is_device_operation(fn):
            # Without a body of its own, a function of a keyboard calls the device operation
            # of the same name with the keyboard's handle (on the process's device layer).
            # The handle's type is made dependent, so that the unqualified call is looked up
            # (in namespace quillon, by its argument) only when instantiated: an operation
            # that does not exist is then a failed requirement rather than a hard error.
            op = cpp_ident(fn.name)
            keyboard = "typename Dependent<::quillon::VeyraDevice, D>::type"
            req_params = ", ".join(f"A{i}&& x{i}" for i in range(n))
            req_args = ", ".join([keyboard + "{x0}"]
                                 + [f"std::forward<A{i}>(x{i})" for i in range(1, n)])
            call_args = ", ".join([keyboard + "{a0}"] + fwd[1:])
            lines.append(f"    }} else if constexpr (requires({req_params}) {{ {op}({req_args}); }}) {{")
            lines.append(f"      return {op}({call_args});")
        if fn.family:
            cls = self.cls(fn.family.handle)
            member = "new_" if fn.member == "new" else cpp_ident(fn.member)
            if fn.receiver is not None:
                rest = ", ".join(fwd[1:])
                req_params = ", ".join(f"A{i}&& x{i}" for i in range(n))
                req_fwd = ", ".join(f"std::forward<A{i}>(x{i})" for i in range(1, n))
                lines.append(f"    }} else if constexpr (requires({req_params}) {{ x0.{member}({req_fwd}); }}) {{")
                lines.append(f"      return a0.{member}({rest});")
            else:
                req_params = ", ".join(f"A{i}&& x{i}" for i in range(n))
                req_fwd = ", ".join(f"std::forward<A{i}>(x{i})" for i in range(n))
                req = f"requires({req_params}) " if n else "requires "
                dep = f"Dependent<{cls}, D>::type"
                lines.append(f"    }} else if constexpr ({req}{{ {dep}::{member}({req_fwd}); }}) {{")
                lines.append(f"      return {dep}::{member}({', '.join(fwd)});")
        # A row that reaches no code fails the build, naming the row.
        lines.append("    } else {")
        lines.append(f"      static_assert(kRowUnbound<D>, {cpp_string(self.unbound_text(fn))});")
        lines.append("    }")
        lines.append("  }")
        lines.append("};")
        return "\n".join(lines)

    def unbound_text(self, fn: Function) -> str:
        where = f"body::{fn.owner}::{self.body_name(fn)}"
        if fn.family:
            where += f", or a member {self.t.handles[fn.family.handle]}::{fn.member}"
        elif self.is_device_operation(fn):
            where += f", or the device operation {fn.name}"
        return (f"function table row {fn.id} {fn.name}: no {where} takes "
                f"{fn.signature()}")

    @staticmethod
    def is_device_operation(fn: Function) -> bool:
        return (fn.owner == "device" and not fn.family and bool(fn.params)
                and fn.params[0].type.tag == "device")

    def wire_name(self, fn: Function) -> str:
        return f"wire_{fn.id}_{fn.name}"

    # -- files -----------------------------------------------------------------------------

    def table_header(self) -> str:
        h = content_hash(self.t)
        rows = []
        for fn in self.t.functions:
            params = ", ".join(f"{p.name}: {p.type.canonical()}" for p in fn.params)
            handle = cpp_string(fn.family.handle) if fn.family else '""'
            rows.append(f"    {{{fn.id}, {cpp_string(fn.name)}, CallKind::{fn.kind}, "
                        f"{'true' if fn.app else 'false'}, {cpp_string(fn.owner)}, {handle}, "
                        f"{cpp_string(params)}, {cpp_string(fn.result.canonical())}, "
                        f"{cpp_string(' '.join(fn.flags))}}},")
        handles = "\n".join(f"    {{{cpp_string(n)}, {cpp_string(c)}}}," for n, c in self.t.handles.items())
        return f"""// Generated by tools/gen_bridge.py from the function table. Do not edit.
//
// The function table as data, for the library's tests and diagnostics.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quillon::bridge::table {{

enum class CallKind {{ sync, normal, async }};

struct FunctionInfo {{
  int32_t id;
  std::string_view name;
  CallKind kind;
  bool app;               // the application calls it
  std::string_view owner; // record family prefix, or library module
  std::string_view handle;  // the family's handle type for record methods, else empty
  std::string_view params;  // "name: type, ..." in table notation
  std::string_view result;
  std::string_view flags;   // "borrow" or empty
}};

struct HandleTypeInfo {{
  std::string_view name;
  std::string_view cpp_class;
}};

// The content hash of this table (FNV-1a over its canonical form).
inline constexpr uint32_t kContentHash = 0x{h:08X}u;

inline constexpr std::array<FunctionInfo, {len(self.t.functions)}> kFunctions{{{{
{chr(10).join(rows)}
}}}};

inline constexpr std::array<HandleTypeInfo, {len(self.t.handles)}> kHandleTypes{{{{
{handles}
}}}};

}}  // namespace quillon::bridge::table
"""

    def handle_types_header(self) -> str:
        traits = []
        for name in self.t.handles:
            traits.append(f"template <>\nstruct HandleTraits<{self.cls(name)}> {{\n"
                          f"  static constexpr std::string_view kName = {cpp_string(name)};\n}};")
        enums = []
        for name, variants in self.t.enums.items():
            enums.append(f"struct {name} {{\n  static constexpr std::string_view kName = {cpp_string(name)};\n"
                         f"  static constexpr int32_t kCount = {len(variants)};\n}};")
        fallbacks = self.fallbacks()
        all_types = ",\n    ".join(self.cls(name) for name in self.t.handles)
        return f"""// Generated by tools/gen_bridge.py from the function table. Do not edit.
//
// The handle types and enumerations of the table, and the fallback declaration of every
// body: a hand-written body overload outranks it; a row whose call reaches only the fallback
// (no body, record member or device operation with the row's signature) fails the build with
// the row's id, name and signature.
#pragma once

#include <cstdint>
#include <string_view>

#include "api/veyra_device/report_codec.h"
#include "api/veyra_device/structures.h"
#include "bridge_generated/bridge_types.h"
#include "bridge_generated/handles.h"

namespace quillon::bridge {{

{chr(10).join(traits)}

// Every handle type, in table order (for tests that visit them all).
template <class... T>
struct HandleTypeList {{}};
using AllHandleTypes = HandleTypeList<
    {all_types}>;

namespace enum_info {{
{chr(10).join(enums)}
}}  // namespace enum_info

{fallbacks}

}}  // namespace quillon::bridge
"""

    def fallbacks(self) -> str:
        by_owner: dict[str, list[str]] = {}
        for fn in self.t.functions:
            by_owner.setdefault(fn.owner, [])
            name = self.body_name(fn)
            if name not in by_owner[fn.owner]:
                by_owner[fn.owner].append(name)
        out = []
        for owner, names in by_owner.items():
            decls = "\n".join(f"template <class... A>\nNotImplemented {n}(const A&...);" for n in names)
            out.append(f"namespace body::{owner} {{\n{decls}\n}}  // namespace body::{owner}")
        return "\n".join(out)

    def wire_header(self) -> str:
        decls = []
        for fn in self.t.functions:
            if fn.kind == "sync":
                decls.append(f"QuillonSyncResult {self.wire_name(fn)}(uint8_t* buffer, int32_t capacity, int32_t length) noexcept;")
            else:
                decls.append(f"void {self.wire_name(fn)}(QuillonPort port, uint8_t* buffer, int32_t capacity, int32_t length) noexcept;")
        return f"""// Generated by tools/gen_bridge.py from the function table. Do not edit.
#pragma once

#include <cstdint>

#include "quillon/bridge_host.h"

namespace quillon::bridge::generated {{

{chr(10).join(decls)}

}}  // namespace quillon::bridge::generated
"""

    def wire_shard(self, functions: list[Function]) -> str:
        parts = []
        for fn in functions:
            parts.append(self.sig_struct(fn))
            if fn.kind == "sync":
                parts.append(f"QuillonSyncResult {self.wire_name(fn)}(uint8_t* buffer, int32_t capacity, int32_t length) noexcept {{\n"
                             f"  return run_sync<F{fn.id}>(buffer, capacity, length);\n}}")
            else:
                runner = "run_normal" if fn.kind == "normal" else "run_async"
                parts.append(f"void {self.wire_name(fn)}(QuillonPort port, uint8_t* buffer, int32_t capacity, int32_t length) noexcept {{\n"
                             f"  {runner}<F{fn.id}>(port, buffer, capacity, length);\n}}")
        return f"""// Generated by tools/gen_bridge.py from the function table. Do not edit.
//
// Wire functions: each decodes its arguments, borrows its handles, runs its body, record
// member or device operation and encodes the result, through the templates of call.h.
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "api/veyra_device/device_data.h"
#include "api/veyra_device/device_keys.h"
#include "api/veyra_device/device_lighting.h"
#include "api/veyra_device/device_system.h"
#include "bridge_generated/bodies.h"
#include "bridge_generated/call.h"
#include "bridge_handle_types.h"
#include "bridge_wire.h"

namespace quillon::bridge::generated {{

{chr(10).join(parts)}

}}  // namespace quillon::bridge::generated
"""

    def dispatch_source(self) -> str:
        sync_cases = "\n".join(f"    case {fn.id}: return {self.wire_name(fn)}(buffer, capacity, length);"
                               for fn in self.t.by_kind("sync"))
        prim_cases = "\n".join(f"    case {fn.id}: {self.wire_name(fn)}(port, buffer, capacity, length); return true;"
                               for fn in self.t.by_kind("normal", "async"))
        exports = []
        for name in self.t.handles:
            cls = self.cls(name)
            exports.append(
                f'extern "C" QUILLON_BRIDGE_EXPORT void bridge_handle_retain_{name}(uintptr_t id) {{\n'
                f'  ::quillon::bridge::retain_handle<{cls}>(id);\n}}\n'
                f'extern "C" QUILLON_BRIDGE_EXPORT void bridge_handle_release_{name}(uintptr_t id) {{\n'
                f'  ::quillon::bridge::release_handle<{cls}>(id);\n}}')
        return f"""// Generated by tools/gen_bridge.py from the function table. Do not edit.
//
// The two dispatch switches and the retain/release export pair of every handle type.
#include "quillon/bridge_host.h"
#include "bridge_generated/dispatch.h"
#include "bridge_handle_types.h"
#include "bridge_table.h"
#include "bridge_wire.h"

namespace quillon::bridge {{
using namespace generated;

std::optional<QuillonSyncResult> dispatch_sync_table(int32_t id, uint8_t* buffer, int32_t capacity,
                                                     int32_t length) noexcept {{
  switch (id) {{
{sync_cases}
    default: return std::nullopt;
  }}
}}

bool dispatch_primary_table(int32_t id, QuillonPort port, uint8_t* buffer, int32_t capacity,
                            int32_t length) noexcept {{
  switch (id) {{
{prim_cases}
    default: return false;
  }}
}}

uint32_t table_content_hash() noexcept {{ return table::kContentHash; }}

}}  // namespace quillon::bridge

namespace quillon::bridge {{
{chr(10).join(exports)}
}}  // namespace quillon::bridge
"""

    def files(self, shards: int) -> dict[str, str]:
        out = {
            "bridge_table.h": self.table_header(),
            "bridge_handle_types.h": self.handle_types_header(),
            "bridge_wire.h": self.wire_header(),
            "bridge_dispatch.cpp": self.dispatch_source(),
        }
        fns = self.t.functions
        per = -(-len(fns) // shards) if fns else 0
        for k in range(shards):
            out[f"bridge_wire_{k}.cpp"] = self.wire_shard(fns[k * per:(k + 1) * per])
        return out


# ---------------------------------------------------------------------------------------
# Command line
# ---------------------------------------------------------------------------------------

def main(argv: list[str]) -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    sub = ap.add_subparsers(dest="command", required=True)
    lib = sub.add_parser("library")
    lib.add_argument("--table", required=True)
    lib.add_argument("--out", required=True)
    lib.add_argument("--shards", type=int, default=8)
    chk = sub.add_parser("check")
    chk.add_argument("--table", required=True)
    args = ap.parse_args(argv)
    try:
        table = load(args.table)
    except (TableError, OSError) as e:
        print(f"gen_bridge: {e}", file=sys.stderr)
        return 1
    if args.command == "library":
        if args.shards < 1:
            print("gen_bridge: --shards must be at least 1", file=sys.stderr)
            return 1
        os.makedirs(args.out, exist_ok=True)
        for name, text in LibraryGen(table).files(args.shards).items():
            write_if_changed(os.path.join(args.out, name), text)
    else:
        kinds = {k: len(table.by_kind(k)) for k in KINDS}
        print(f"{len(table.functions)} functions ({kinds['sync']} sync, {kinds['normal']} normal, "
              f"{kinds['async']} async), {sum(f.app for f in table.functions)} called by the "
              f"application, {len(table.handles)} handle types, hash 0x{content_hash(table):08X}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
