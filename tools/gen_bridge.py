#!/usr/bin/env python3
"""Generates both halves' code of the call bridge from the function table.

    gen_bridge.py library --table FILE --out DIR [--shards N]
    gen_bridge.py app-header --table FILE --out FILE
    gen_bridge.py check --table FILE          (parse and validate only; prints the hash)

The table (core/src/bridge_generated/functions.table) is the one definition of every function
id, name, kind and signature; nothing about a function id is written anywhere else by hand.

Library output (into DIR, each file rewritten only when its text changes):
    bridge_table.h          constexpr metadata of every row and the content hash
    bridge_handle_types.h   the handle types and enumerations the table declares
    bridge_wire.h           declarations of the wire functions
    bridge_wire_<k>.cpp     the wire functions, in N shards
    bridge_dispatch.cpp     the two dispatch switches, the retain/release exports and the
                            list of rows that have an implementation

Row flags (after the result):
    @borrow   every ref<>/mut<> argument reaches the body unlocked, as a Borrowed<T> that
              the body locks, copies and releases itself; no lock is held while it runs.

The parse (parse_table) and the content hash (content_hash) are plain functions over the
text, for the application half's generator to reuse.
"""

from __future__ import annotations

import argparse
import dataclasses
import os
import re
import sys
from typing import Iterable

# ---------------------------------------------------------------------------------------
# Model
# ---------------------------------------------------------------------------------------

PRIMITIVES = ("u8", "u16", "u32", "u64", "i8", "i16", "i32", "i64", "f32", "f64", "bool")
KINDS = ("sync", "normal", "async")
FLAGS = ("borrow",)
UNASSIGNED = range(510, 516)
MAX_ID = 664


class TableError(Exception):
    pass


@dataclasses.dataclass(frozen=True)
class Type:
    """One bridge type. `tag` is one of: prim, text, bytes, unit, device, opt, list, pair,
    triple, map, enum, error, ref, mut, own, callable, result."""

    tag: str
    name: str = ""  # primitive / enum / handle / error name
    args: tuple["Type", ...] = ()

    def canonical(self) -> str:
        if self.tag == "prim":
            return self.name
        if self.tag in ("text", "bytes", "unit", "device"):
            return self.tag
        if self.tag in ("enum", "error"):
            return self.name
        if self.tag in ("ref", "mut", "own"):
            return f"{self.tag}<{self.name}>"
        if self.tag == "callable":
            *params, ret = self.args
            return "callable<(" + ", ".join(p.canonical() for p in params) + ") -> " + ret.canonical() + ">"
        return self.tag + "<" + ",".join(a.canonical() for a in self.args) + ">"

    def walk(self) -> Iterable["Type"]:
        yield self
        for a in self.args:
            yield from a.walk()


@dataclasses.dataclass
class Param:
    name: str
    type: Type


@dataclasses.dataclass
class Function:
    id: int
    kind: str
    app: bool
    owner: str
    name: str
    params: list[Param]
    result: Type
    flags: tuple[str, ...]
    line: int
    family: "Family | None" = None  # set for record methods

    @property
    def member(self) -> str:
        """For a record method: the member part of the name."""
        assert self.family is not None
        return self.name[len(self.family.prefix) + 1:]

    @property
    def receiver(self) -> Param | None:
        """The receiver of a record method called on an object (first parameter `self`)."""
        if self.family and self.params and self.params[0].name == "self" and \
                self.params[0].type.tag in ("ref", "mut", "own"):
            return self.params[0]
        return None

    def signature(self) -> str:
        return "(" + ", ".join(f"{p.name}: {p.type.canonical()}" for p in self.params) + \
            ") -> " + self.result.canonical()


@dataclasses.dataclass
class Family:
    prefix: str
    handle: str


@dataclasses.dataclass
class Table:
    enums: dict[str, list[str]]
    errors: list[str]
    handles: dict[str, str]  # handle name -> C++ class
    families: dict[str, Family]
    functions: list[Function]

    def by_kind(self, *kinds: str) -> list[Function]:
        return [f for f in self.functions if f.kind in kinds]


# ---------------------------------------------------------------------------------------
# Parse
# ---------------------------------------------------------------------------------------

IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*\Z")


def _split_top(text: str, sep: str = ",") -> list[str]:
    """Splits at `sep` outside <> and ()."""
    parts, depth, start = [], 0, 0
    i = 0
    while i < len(text):
        c = text[i]
        if c in "<(":
            depth += 1
        elif c in ">)":
            # "->" inside a callable is not a closing bracket
            if c == ">" and i > 0 and text[i - 1] == "-":
                pass
            else:
                depth -= 1
                if depth < 0:
                    raise TableError(f"unbalanced brackets in {text!r}")
        elif c == sep and depth == 0:
            parts.append(text[start:i])
            start = i + 1
        i += 1
    if depth != 0:
        raise TableError(f"unbalanced brackets in {text!r}")
    parts.append(text[start:])
    return [p.strip() for p in parts]


def _strip_arrow(text: str) -> tuple[str, str]:
    """Splits "(params) -> result" at the top-level arrow."""
    depth = 0
    for i, c in enumerate(text):
        if c in "<(":
            depth += 1
        elif c == ">" and i > 0 and text[i - 1] == "-":
            if depth == 0:
                return text[:i - 1].strip(), text[i + 1:].strip()
        elif c in ">)":
            depth -= 1
    raise TableError(f"missing '->' in {text!r}")


class _Types:
    def __init__(self, enums: dict[str, list[str]], errors: list[str], handles: dict[str, str]):
        self.enums, self.errors, self.handles = enums, errors, handles

    def parse(self, text: str) -> Type:
        text = text.strip()
        if text in PRIMITIVES:
            return Type("prim", text)
        if text in ("text", "bytes", "unit", "device"):
            return Type(text)
        if text in self.enums:
            return Type("enum", text)
        m = re.fullmatch(r"(\w+)\s*<(.*)>", text, re.S)
        if not m:
            raise TableError(f"unknown type {text!r}")
        head, inner = m.group(1), m.group(2).strip()
        if head in ("ref", "mut", "own"):
            if inner not in self.handles:
                raise TableError(f"{head}<{inner}>: {inner!r} is not a declared handle type")
            return Type(head, inner)
        if head == "callable":
            if not inner.startswith("("):
                raise TableError(f"callable needs '(types) -> result': {text!r}")
            params_text, ret_text = _strip_arrow(inner)
            if not (params_text.startswith("(") and params_text.endswith(")")):
                raise TableError(f"callable needs '(types) -> result': {text!r}")
            body = params_text[1:-1].strip()
            params = [self.parse(p) for p in _split_top(body)] if body else []
            return Type("callable", "", tuple(params) + (self.parse(ret_text),))
        args = _split_top(inner)
        arity = {"opt": 1, "list": 1, "pair": 2, "triple": 3, "map": 2, "result": 2}
        if head not in arity:
            raise TableError(f"unknown type {text!r}")
        if len(args) != arity[head]:
            raise TableError(f"{head} takes {arity[head]} type(s): {text!r}")
        if head == "result":
            if args[1] not in self.errors:
                raise TableError(f"result<_,{args[1]}>: {args[1]!r} is not a declared error")
            return Type("result", "", (self.parse(args[0]), Type("error", args[1])))
        return Type(head, "", tuple(self.parse(a) for a in args))


FN_LINE = re.compile(
    r"fn\s+(?P<id>-?\d+)\s+(?P<kind>\S+)\s+(?P<app>\S+)\s+(?P<owner>\S+)\s+(?P<name>\S+)\s*"
    r"(?P<rest>\(.*)$")


def parse_table(text: str, source: str = "functions.table") -> Table:
    """Parses and validates a table; raises TableError with the line on any fault."""
    enums: dict[str, list[str]] = {}
    errors: list[str] = []
    handles: dict[str, str] = {}
    families: dict[str, Family] = {}
    fn_lines: list[tuple[int, str]] = []

    def fail(n: int, message: str) -> TableError:
        return TableError(f"{source}:{n}: {message}")

    for n, raw in enumerate(text.splitlines(), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        word = line.split()[0]
        fields = line.split()
        if word == "enum":
            if len(fields) < 3:
                raise fail(n, "enum needs a name and at least one variant")
            name, variants = fields[1], fields[2:]
            if name in enums:
                raise fail(n, f"enum {name} declared twice")
            if len(set(variants)) != len(variants):
                raise fail(n, f"enum {name} repeats a variant")
            enums[name] = variants
        elif word == "error":
            if len(fields) != 2:
                raise fail(n, "error needs exactly one name")
            if fields[1] in errors:
                raise fail(n, f"error {fields[1]} declared twice")
            errors.append(fields[1])
        elif word == "type":
            if len(fields) != 3:
                raise fail(n, "type needs a handle name and a C++ class")
            if fields[1] in handles:
                raise fail(n, f"handle type {fields[1]} declared twice")
            if fields[2] in handles.values():
                raise fail(n, f"C++ class {fields[2]} serves two handle types")
            handles[fields[1]] = fields[2]
        elif word == "family":
            if len(fields) != 3:
                raise fail(n, "family needs a prefix and a handle type")
            if fields[1] in families:
                raise fail(n, f"family {fields[1]} declared twice")
            families[fields[1]] = Family(fields[1], fields[2])
        elif word == "fn":
            fn_lines.append((n, line))
        else:
            raise fail(n, f"unknown line kind {word!r}")

    for fam in families.values():
        if fam.handle not in handles:
            raise TableError(f"{source}: family {fam.prefix}: {fam.handle} is not a handle type")

    types = _Types(enums, errors, handles)
    functions: list[Function] = []
    for n, line in fn_lines:
        m = FN_LINE.match(line)
        if not m:
            raise fail(n, "malformed fn line")
        try:
            sig, flag_text = _split_flags(m.group("rest"))
            params_text, result_text = _strip_arrow(sig)
            if not (params_text.startswith("(") and params_text.endswith(")")):
                raise TableError("parameters must be in parentheses")
            inner = params_text[1:-1].strip()
            params = []
            for p in (_split_top(inner) if inner else []):
                pname, sep, ptype = p.partition(":")
                pname = pname.strip()
                if not sep or not re.fullmatch(r"[a-z_][a-z0-9_]*", pname):
                    raise TableError(f"parameter {p!r} is not 'name: type'")
                t = types.parse(ptype)
                if t.tag == "unit":
                    raise TableError(f"parameter {pname} cannot be unit")
                params.append(Param(pname, t))
            if len({p.name for p in params}) != len(params):
                raise TableError("a parameter name repeats")
            result = types.parse(result_text)
        except TableError as e:
            raise fail(n, str(e)) from None
        kind, app = m.group("kind"), m.group("app")
        if kind not in KINDS:
            raise fail(n, f"kind must be one of {', '.join(KINDS)}")
        if app not in ("A", "-"):
            raise fail(n, "app mark must be A or -")
        flags = tuple(flag_text)
        for f in flags:
            if f not in FLAGS:
                raise fail(n, f"unknown flag @{f}")
        fn = Function(int(m.group("id")), kind, app == "A", m.group("owner"), m.group("name"),
                      params, result, flags, n)
        _check_function(fn, families, fail)
        functions.append(fn)

    _check_ids(functions, source)
    return Table(enums, errors, handles, families, functions)


def _split_flags(rest: str) -> tuple[str, list[str]]:
    flags = []
    while True:
        m = re.search(r"\s@(\w+)\s*$", rest)
        if not m:
            break
        flags.insert(0, m.group(1))
        rest = rest[:m.start()]
    return rest.strip(), flags


def _check_function(fn: Function, families: dict[str, Family], fail) -> None:
    if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", fn.name):
        raise fail(fn.line, f"function name {fn.name!r} is not an identifier")
    if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", fn.owner):
        raise fail(fn.line, f"owner {fn.owner!r} is not an identifier")
    if fn.owner in families:
        fam = families[fn.owner]
        if not fn.name.startswith(fam.prefix + "_") or len(fn.name) == len(fam.prefix) + 1:
            raise fail(fn.line, f"record method {fn.name} must start with {fam.prefix}_")
        fn.family = fam
        rec = fn.receiver
        if rec and rec.type.name != fam.handle:
            raise fail(fn.line, f"receiver of {fn.name} must be a {fam.handle} handle")
    for t in [p.type for p in fn.params]:
        for sub in t.walk():
            if sub.tag == "result":
                raise fail(fn.line, "result<> is a result type only")
    for sub in fn.result.walk():
        if sub.tag in ("ref", "mut", "callable"):
            raise fail(fn.line, f"{sub.tag}<> cannot be part of a result")
    if fn.result.tag != "result":
        for sub in fn.result.walk():
            if sub.tag == "error":
                raise fail(fn.line, "an error type appears outside result<>")
    elif any(s.tag == "result" for s in fn.result.args[0].walk()):
        raise fail(fn.line, "result<> cannot nest")
    for p in fn.params:
        if p.type.tag != "ref" and p.type.tag != "mut":
            for sub in p.type.walk():
                if sub is not p.type and sub.tag in ("ref", "mut"):
                    raise fail(fn.line, f"{sub.tag}<> must be a whole parameter")
        for sub in p.type.walk():
            if sub is not p.type and sub.tag == "callable":
                raise fail(fn.line, "callable<> must be a whole parameter")
    if "borrow" in fn.flags and not any(p.type.tag in ("ref", "mut") for p in fn.params):
        raise fail(fn.line, "@borrow needs a ref<> or mut<> parameter")


def _check_ids(functions: list[Function], source: str) -> None:
    seen: dict[int, Function] = {}
    last = 0
    for fn in functions:
        where = f"{source}:{fn.line}"
        if fn.id < 1 or fn.id > MAX_ID:
            raise TableError(f"{where}: id {fn.id} outside 1..{MAX_ID}")
        if fn.id in UNASSIGNED:
            raise TableError(f"{where}: id {fn.id} lies in 510..515, which is not assigned")
        if fn.id in seen:
            raise TableError(f"{where}: id {fn.id} already used on line {seen[fn.id].line}")
        if fn.id < last:
            raise TableError(f"{where}: id {fn.id} breaks the ascending order")
        seen[fn.id] = fn
        last = fn.id
    names: dict[tuple[str, str], Function] = {}
    for fn in functions:
        key = (fn.owner, fn.name)
        if key in names:
            raise TableError(f"{source}:{fn.line}: {fn.owner} {fn.name} repeats line "
                             f"{names[key].line}")
        names[key] = fn


# ---------------------------------------------------------------------------------------
# Content hash
# ---------------------------------------------------------------------------------------

def canonical_lines(table: Table) -> list[str]:
    """The canonical form of the table: what both halves must agree on (ids, names, kinds,
    owners, signatures, enumerations, error and handle types). App marks and flags do not
    change the wire and stay out."""
    out = []
    for name, variants in table.enums.items():
        out.append("enum " + name + " " + " ".join(variants))
    for name in table.errors:
        out.append("error " + name)
    for name in table.handles:
        out.append("type " + name)
    for fn in table.functions:
        out.append(f"fn {fn.id} {fn.kind} {fn.owner} {fn.name} {fn.signature()}")
    return out


def fnv1a32(data: bytes) -> int:
    h = 0x811C9DC5
    for b in data:
        h ^= b
        h = (h * 0x01000193) & 0xFFFFFFFF
    return h


def content_hash(table: Table) -> int:
    """The 32-bit content hash, as an unsigned number."""
    return fnv1a32("\n".join(canonical_lines(table)).encode("utf-8"))


def signed32(v: int) -> int:
    return v - (1 << 32) if v >= 1 << 31 else v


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

PRIM_CODEC = {"u8": "U8", "u16": "U16", "u32": "U32", "u64": "U64", "i8": "I8", "i16": "I16",
              "i32": "I32", "i64": "I64", "f32": "F32", "f64": "F64", "bool": "Bool"}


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
        lines.append("    } else {")
        lines.append("      return NotImplemented{};")
        lines.append("    }")
        lines.append("  }")
        lines.append("};")
        return "\n".join(lines)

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
// body: a hand-written body overload outranks it; where none exists, the wire function
// answers "not implemented: <name>".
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
            decls.append(f"bool implemented_{fn.id}() noexcept;")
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
            parts.append(f"bool implemented_{fn.id}() noexcept {{ return kImplemented<F{fn.id}>; }}")
        return f"""// Generated by tools/gen_bridge.py from the function table. Do not edit.
//
// Wire functions: each decodes its arguments, borrows its handles, runs its body or record
// member and encodes the result, through the templates of call.h.
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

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
        impl_cases = "\n".join(f"    case {fn.id}: return implemented_{fn.id}();" for fn in self.t.functions)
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

bool function_implemented(int32_t id) noexcept {{
  switch (id) {{
{impl_cases}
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
# Application header
# ---------------------------------------------------------------------------------------

def app_header(table: Table) -> str:
    """The function ids and the content hash for the application half: one namespace per
    owner, one constant per function named as in the table."""
    by_owner: dict[str, list[Function]] = {}
    for fn in table.functions:
        by_owner.setdefault(fn.owner, []).append(fn)
    blocks = []
    for owner, fns in by_owner.items():
        consts = "\n".join(f"inline constexpr int32_t {cpp_ident(fn.name)} = {fn.id};  // {fn.kind}"
                           for fn in fns)
        blocks.append(f"namespace {owner} {{\n{consts}\n}}  // namespace {owner}")
    h = content_hash(table)
    return f"""// Generated by tools/gen_bridge.py from the function table. Do not edit.
//
// The function ids of the call bridge and the content hash of the table they come from. The
// application compares kContentHash with the library's bridge_content_hash() before any call.
#pragma once

#include <cstdint>

namespace quillon::bridge_ids {{

inline constexpr int32_t kContentHash = {signed32(h)};  // 0x{h:08X}

{chr(10).join(blocks)}

}}  // namespace quillon::bridge_ids
"""


# ---------------------------------------------------------------------------------------
# Command line
# ---------------------------------------------------------------------------------------

def write_if_changed(path: str, text: str) -> None:
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def load(path: str) -> Table:
    with open(path, encoding="utf-8") as f:
        return parse_table(f.read(), os.path.relpath(path))


def main(argv: list[str]) -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    sub = ap.add_subparsers(dest="command", required=True)
    lib = sub.add_parser("library")
    lib.add_argument("--table", required=True)
    lib.add_argument("--out", required=True)
    lib.add_argument("--shards", type=int, default=8)
    app = sub.add_parser("app-header")
    app.add_argument("--table", required=True)
    app.add_argument("--out", required=True)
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
    elif args.command == "app-header":
        os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
        write_if_changed(args.out, app_header(table))
    else:
        kinds = {k: len(table.by_kind(k)) for k in KINDS}
        print(f"{len(table.functions)} functions ({kinds['sync']} sync, {kinds['normal']} normal, "
              f"{kinds['async']} async), {sum(f.app for f in table.functions)} called by the "
              f"application, {len(table.handles)} handle types, hash 0x{content_hash(table):08X}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
