"""The call bridge's function table (core/src/bridge_generated/functions.table): its model, its
one parser, its content hash, and the file writing that its generators share.

Every tool that reads the table (the library half's generator gen_bridge.py, the application
half's generator gen_bridge_app.py and the self-check check_bridge_table.py) reads it through
parse_table() here, so that all of them see the same rows and the same faults.

Grammar (one item per line, "#" starts a comment):

    enum   <Name> <Variant0> <Variant1> ...   variants in tag order
    error  <Name>                             an error type that a result may carry
    type   <HandleName> <CppClass>            a handle type; CppClass is relative to quillon
    family <Prefix> <HandleName>              record-method name prefix -> its handle type
    fn <id> <kind> <app> <owner> <name> (<params>) -> <result> [@flag ...]

Standard library only.
"""

from __future__ import annotations

import dataclasses
import os
import re
from typing import Iterable

PRIMITIVES = ("u8", "u16", "u32", "u64", "i8", "i16", "i32", "i64", "f32", "f64", "bool")
SIMPLE = ("text", "bytes", "unit", "device")
KINDS = ("sync", "normal", "async")
FLAGS = ("borrow",)
UNASSIGNED = range(510, 516)
MAX_ID = 664
# The type constructors and how many type arguments each takes (callable<> has its own form).
ARITY = {"opt": 1, "list": 1, "pair": 2, "triple": 3, "map": 2, "result": 2}

IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*\Z")
PARAM_NAME = re.compile(r"[a-z_][a-z0-9_]*\Z")


class TableError(Exception):
    """A table that cannot be used; `problems` holds one line per fault found."""

    def __init__(self, problems: str | list[str]):
        self.problems = [problems] if isinstance(problems, str) else list(problems)
        super().__init__("\n".join(self.problems))


# ---------------------------------------------------------------------------------------
# Model
# ---------------------------------------------------------------------------------------

@dataclasses.dataclass(frozen=True)
class Type:
    """One bridge type. `tag` is one of: prim, text, bytes, unit, device, opt, list, pair,
    triple, map, enum, error, ref, mut, own, callable, result. `name` is the primitive, enum,
    handle or error name; a callable's `args` are its parameter types, then its result."""

    tag: str
    name: str = ""
    args: tuple["Type", ...] = ()

    def canonical(self) -> str:
        if self.tag == "prim":
            return self.name
        if self.tag in SIMPLE:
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
class Family:
    prefix: str
    handle: str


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
    family: Family | None = None  # set for record methods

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

def _split_top(text: str, sep: str = ",") -> list[str]:
    """Splits at `sep` outside <> and ()."""
    parts, depth, start = [], 0, 0
    for i, c in enumerate(text):
        if c in "<(":
            depth += 1
        elif c in ">)":
            # "->" inside a callable is not a closing bracket
            if not (c == ">" and i > 0 and text[i - 1] == "-"):
                depth -= 1
                if depth < 0:
                    raise TableError(f"unbalanced brackets in {text!r}")
        elif c == sep and depth == 0:
            parts.append(text[start:i])
            start = i + 1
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
        if text in SIMPLE:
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
        if head not in ARITY:
            raise TableError(f"unknown type {text!r}")
        args = _split_top(inner)
        if len(args) != ARITY[head]:
            raise TableError(f"{head} takes {ARITY[head]} type(s): {text!r}")
        if head == "result":
            if args[1] not in self.errors:
                raise TableError(f"result<_,{args[1]}>: {args[1]!r} is not a declared error")
            return Type("result", "", (self.parse(args[0]), Type("error", args[1])))
        return Type(head, "", tuple(self.parse(a) for a in args))


def _check_unit(t: Type, allowed: bool) -> None:
    """unit stands only where no value is needed: as a result, as the value of a result<>
    and as what a callable answers."""
    if t.tag == "unit":
        if not allowed:
            raise TableError("unit where a value is needed")
        return
    if t.tag == "result":
        _check_unit(t.args[0], allowed)
        return
    if t.tag == "callable":
        for a in t.args[:-1]:
            _check_unit(a, False)
        _check_unit(t.args[-1], True)
        return
    for a in t.args:
        _check_unit(a, False)


FN_LINE = re.compile(
    r"fn\s+(?P<id>-?\d+)\s+(?P<kind>\S+)\s+(?P<app>\S+)\s+(?P<owner>\S+)\s+(?P<name>\S+)\s*"
    r"(?P<rest>\(.*)$")


def _split_flags(rest: str) -> tuple[str, list[str]]:
    flags = []
    while True:
        m = re.search(r"\s@(\w+)\s*$", rest)
        if not m:
            break
        flags.insert(0, m.group(1))
        rest = rest[:m.start()]
    return rest.strip(), flags


def _declaration(fields: list[str], enums, errors, handles, families) -> None:
    """Takes one enum, error, type or family line into the declarations."""
    word = fields[0]
    if word == "enum":
        if len(fields) < 3:
            raise TableError("enum needs a name and at least one variant")
        name, variants = fields[1], fields[2:]
        if name in enums:
            raise TableError(f"enum {name} declared twice")
        if len(set(variants)) != len(variants):
            raise TableError(f"enum {name} repeats a variant")
        names = [name] + variants
    elif word == "error":
        if len(fields) != 2:
            raise TableError("error needs exactly one name")
        if fields[1] in errors:
            raise TableError(f"error {fields[1]} declared twice")
        names = [fields[1]]
    elif word == "type":
        if len(fields) != 3:
            raise TableError("type needs a handle name and a C++ class")
        if fields[1] in handles:
            raise TableError(f"handle type {fields[1]} declared twice")
        if fields[2] in handles.values():
            raise TableError(f"C++ class {fields[2]} serves two handle types")
        names = [fields[1], fields[2].replace("::", "_")]
    elif word == "family":
        if len(fields) != 3:
            raise TableError("family needs a prefix and a handle type")
        if fields[1] in families:
            raise TableError(f"family {fields[1]} declared twice")
        names = fields[1:3]
    else:
        raise TableError(f"unknown line kind {word!r}")
    for n in names:
        if not IDENT.match(n):
            raise TableError(f"{n!r} is not a name")
    if word == "enum":
        enums[fields[1]] = fields[2:]
    elif word == "error":
        errors.append(fields[1])
    elif word == "type":
        handles[fields[1]] = fields[2]
    else:
        families[fields[1]] = Family(fields[1], fields[2])


def _function(n: int, line: str, types: _Types, families: dict[str, Family]) -> Function:
    m = FN_LINE.match(line)
    if not m:
        raise TableError("malformed fn line")
    sig, flag_text = _split_flags(m.group("rest"))
    params_text, result_text = _strip_arrow(sig)
    if not (params_text.startswith("(") and params_text.endswith(")")):
        raise TableError("parameters must be in parentheses")
    inner = params_text[1:-1].strip()
    params = []
    for p in (_split_top(inner) if inner else []):
        pname, sep, ptype = p.partition(":")
        pname = pname.strip()
        if not sep or not PARAM_NAME.match(pname):
            raise TableError(f"parameter {p!r} is not 'name: type'")
        t = types.parse(ptype)
        if t.tag == "unit":
            raise TableError(f"parameter {pname} cannot be unit")
        _check_unit(t, False)
        params.append(Param(pname, t))
    if len({p.name for p in params}) != len(params):
        raise TableError("a parameter name repeats")
    result = types.parse(result_text)
    _check_unit(result, True)
    kind, app = m.group("kind"), m.group("app")
    if kind not in KINDS:
        raise TableError(f"kind must be one of {', '.join(KINDS)}")
    if app not in ("A", "-"):
        raise TableError("app mark must be A or -")
    flags = tuple(flag_text)
    for f in flags:
        if f not in FLAGS:
            raise TableError(f"unknown flag @{f}")
    fn = Function(int(m.group("id")), kind, app == "A", m.group("owner"), m.group("name"),
                  params, result, flags, n)
    _check_function(fn, families)
    return fn


def _check_function(fn: Function, families: dict[str, Family]) -> None:
    if not IDENT.match(fn.name):
        raise TableError(f"function name {fn.name!r} is not an identifier")
    if not IDENT.match(fn.owner):
        raise TableError(f"owner {fn.owner!r} is not an identifier")
    if fn.owner in families:
        fam = families[fn.owner]
        if not fn.name.startswith(fam.prefix + "_") or len(fn.name) == len(fam.prefix) + 1:
            raise TableError(f"record method {fn.name} must start with {fam.prefix}_")
        fn.family = fam
        rec = fn.receiver
        if rec and rec.type.name != fam.handle:
            raise TableError(f"receiver of {fn.name} must be a {fam.handle} handle")
    for t in [p.type for p in fn.params]:
        for sub in t.walk():
            if sub.tag == "result":
                raise TableError("result<> is a result type only")
    for sub in fn.result.walk():
        if sub.tag in ("ref", "mut", "callable"):
            raise TableError(f"{sub.tag}<> cannot be part of a result")
    if fn.result.tag != "result":
        for sub in fn.result.walk():
            if sub.tag == "error":
                raise TableError("an error type appears outside result<>")
    elif any(s.tag == "result" for s in fn.result.args[0].walk()):
        raise TableError("result<> cannot nest")
    for p in fn.params:
        if p.type.tag != "ref" and p.type.tag != "mut":
            for sub in p.type.walk():
                if sub is not p.type and sub.tag in ("ref", "mut"):
                    raise TableError(f"{sub.tag}<> must be a whole parameter")
        for sub in p.type.walk():
            if sub is not p.type and sub.tag == "callable":
                raise TableError("callable<> must be a whole parameter")
    if "borrow" in fn.flags and not any(p.type.tag in ("ref", "mut") for p in fn.params):
        raise TableError("@borrow needs a ref<> or mut<> parameter")


def _check_ids(functions: list[Function], source: str) -> list[str]:
    problems = []
    seen: dict[int, Function] = {}
    last = 0
    for fn in functions:
        where = f"{source}:{fn.line}"
        if fn.id < 1 or fn.id > MAX_ID:
            problems.append(f"{where}: id {fn.id} outside 1..{MAX_ID}")
        elif fn.id in UNASSIGNED:
            problems.append(f"{where}: id {fn.id} lies in 510..515, which is not assigned")
        if fn.id in seen:
            problems.append(f"{where}: id {fn.id} already used on line {seen[fn.id].line}")
        elif fn.id < last:
            problems.append(f"{where}: id {fn.id} breaks the ascending order")
        seen.setdefault(fn.id, fn)
        last = max(last, fn.id)
    names: dict[tuple[str, str], Function] = {}
    for fn in functions:
        key = (fn.owner, fn.name)
        if key in names:
            problems.append(f"{source}:{fn.line}: {fn.owner} {fn.name} repeats line "
                            f"{names[key].line}")
        names.setdefault(key, fn)
    return problems


def parse_table(text: str, source: str = "functions.table") -> Table:
    """Parses and validates a table. Raises TableError listing every fault found, each with
    its line."""
    enums: dict[str, list[str]] = {}
    errors: list[str] = []
    handles: dict[str, str] = {}
    families: dict[str, Family] = {}
    fn_lines: list[tuple[int, str]] = []
    problems: list[str] = []

    for n, raw in enumerate(text.splitlines(), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        fields = line.split()
        if fields[0] == "fn":
            fn_lines.append((n, line))
            continue
        try:
            _declaration(fields, enums, errors, handles, families)
        except TableError as e:
            problems.append(f"{source}:{n}: {e}")

    for fam in families.values():
        if fam.handle not in handles:
            problems.append(f"{source}: family {fam.prefix}: {fam.handle} is not a handle type")

    types = _Types(enums, errors, handles)
    functions: list[Function] = []
    for n, line in fn_lines:
        try:
            functions.append(_function(n, line, types, families))
        except TableError as e:
            problems.append(f"{source}:{n}: {e}")

    problems += _check_ids(functions, source)
    if problems:
        raise TableError(problems)
    return Table(enums, errors, handles, families, functions)


def load(path: str) -> Table:
    with open(path, encoding="utf-8") as f:
        return parse_table(f.read(), os.path.relpath(path))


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
# Output
# ---------------------------------------------------------------------------------------

def write_if_changed(path: str, text: str) -> None:
    """Writes `text` to `path` unless the file holds it already, so that an unchanged file
    keeps its time and what depends on it is not rebuilt."""
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)
