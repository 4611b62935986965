#!/usr/bin/env python3
"""Self-check of the call bridge's function table (core/src/bridge_generated/functions.table).

Parses the file with the table's grammar and checks the figures that both halves of the bridge
rely on: the id range, the call kinds, the application marks, the handle types, the record
families, the repeated names and how the synchronous functions borrow their records.

    python3 tools/check_bridge_table.py [path/to/functions.table]

Prints one line per problem and exits with 1 when there is any; prints a summary and exits with
0 otherwise. Standard library only.
"""

import collections
import os
import re
import sys

DEFAULT_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, 'core', 'src',
                            'bridge_generated', 'functions.table')

PRIMITIVES = {'u8', 'u16', 'u32', 'u64', 'i8', 'i16', 'i32', 'i64', 'f32', 'f64', 'bool', 'text',
              'bytes', 'device'}
MODULES = {'hid_api', 'input_recorder', 'log', 'device', 'gamepad', 'utility', 'screens', 'bridge',
           'lib'}
KINDS = ('sync', 'normal', 'async')
IDENT = re.compile(r'[A-Za-z_][A-Za-z0-9_]*$')
SNAKE = re.compile(r'[a-z][a-z0-9_]*$')

# Expected figures.
ROW_COUNT = 658
UNASSIGNED = range(510, 516)
KIND_COUNTS = {'sync': 526, 'normal': 45, 'async': 87}
APP_COUNT = 201
TYPE_COUNT = 52
SYNC_BORROWS = {'exclusive': 333, 'shared': 127, 'none': 66}
RECORD_IDS = range(1, 542)
# The only names that occur more than once, each told apart by its owner and id.
REPEATED = {
    'get_device_list': {549: 'hid_api', 550: 'device'},
    'init_app': {571: 'hid_api', 572: 'input_recorder', 573: 'log', 574: 'device'},
    'sub_connection_changed': {660: 'hid_api', 661: 'device'},
    'unsub_connection_changed': {662: 'hid_api', 663: 'device'},
}


class TableError(Exception):
    pass


class Type:
    """One parsed type: a name and its arguments (types), plus the return type of a callable."""

    def __init__(self, name, args=(), ret=None):
        self.name = name
        self.args = list(args)
        self.ret = ret

    def walk(self):
        yield self
        for a in self.args:
            yield from a.walk()
        if self.ret is not None:
            yield from self.ret.walk()

    def __str__(self):
        if self.name == 'callable':
            return 'callable<(%s) -> %s>' % (', '.join(map(str, self.args)), self.ret)
        if self.args:
            return '%s<%s>' % (self.name, ','.join(map(str, self.args)))
        return self.name


class TypeParser:
    """Recursive-descent parser of one type expression."""

    ARITY = {'opt': 1, 'list': 1, 'pair': 2, 'triple': 3, 'map': 2, 'ref': 1, 'mut': 1, 'own': 1,
             'result': 2}

    def __init__(self, text):
        self.text = text
        self.pos = 0

    def fail(self, what):
        raise TableError('%s at column %d of type "%s"' % (what, self.pos + 1, self.text))

    def skip_space(self):
        while self.pos < len(self.text) and self.text[self.pos] == ' ':
            self.pos += 1

    def peek(self, s):
        self.skip_space()
        return self.text.startswith(s, self.pos)

    def expect(self, s):
        if not self.peek(s):
            self.fail('expected "%s"' % s)
        self.pos += len(s)

    def ident(self):
        self.skip_space()
        m = re.compile(r'[A-Za-z_][A-Za-z0-9_]*').match(self.text, self.pos)
        if not m:
            self.fail('expected a type name')
        self.pos = m.end()
        return m.group(0)

    def parse_all(self):
        t = self.parse()
        self.skip_space()
        if self.pos != len(self.text):
            self.fail('unexpected text')
        return t

    def parse(self):
        name = self.ident()
        if name == 'callable':
            self.expect('<')
            self.expect('(')
            args = []
            if not self.peek(')'):
                args.append(self.parse())
                while self.peek(','):
                    self.expect(',')
                    args.append(self.parse())
            self.expect(')')
            self.expect('->')
            ret = self.parse()
            self.expect('>')
            return Type(name, args, ret)
        if name in self.ARITY:
            self.expect('<')
            args = [self.parse()]
            while self.peek(','):
                self.expect(',')
                args.append(self.parse())
            self.expect('>')
            if len(args) != self.ARITY[name]:
                self.fail('%s takes %d type arguments' % (name, self.ARITY[name]))
            return Type(name, args)
        return Type(name)


def split_top(text, sep=','):
    """Splits at `sep` outside <...> and (...)."""
    parts, depth, cur = [], 0, ''
    for i, ch in enumerate(text):
        if ch in '<(':
            depth += 1
        elif ch in '>)' and not (ch == '>' and i > 0 and text[i - 1] == '-'):
            depth -= 1
            if depth < 0:
                raise TableError('unbalanced brackets in "%s"' % text)
        if ch == sep and depth == 0:
            parts.append(cur)
            cur = ''
        else:
            cur += ch
    if depth != 0:
        raise TableError('unbalanced brackets in "%s"' % text)
    parts.append(cur)
    return [p.strip() for p in parts]


FN_LINE = re.compile(r'fn\s+(\d+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s+\((.*)\)\s+->\s+(.*)$')


class Fn:
    def __init__(self, line_no, fid, kind, app, owner, name, params, result, flags):
        self.line_no = line_no
        self.id = fid
        self.kind = kind
        self.app = app
        self.owner = owner
        self.name = name
        self.params = params  # list of (name, Type)
        self.result = result
        self.flags = flags


def parse_fn(line_no, body):
    m = FN_LINE.match(body)
    if not m:
        raise TableError('malformed fn row')
    fid, kind, app, owner, name, params_text, rest = m.groups()
    flags = []
    # Flags follow the result, each "@word".
    fm = re.match(r'(.*?)((?:\s+@[A-Za-z_][A-Za-z0-9_]*)*)$', rest)
    result_text, flag_text = fm.group(1).strip(), fm.group(2)
    flags = flag_text.split()
    params = []
    if params_text.strip():
        for p in split_top(params_text):
            if ':' not in p:
                raise TableError('parameter "%s" has no type' % p)
            pname, ptype = p.split(':', 1)
            params.append((pname.strip(), TypeParser(ptype.strip()).parse_all()))
    result = TypeParser(result_text).parse_all()
    return Fn(line_no, int(fid), kind, app, owner, name, params, result, flags)


def parse(path):
    enums, errors, types, families, fns = {}, set(), {}, {}, []
    problems = []
    with open(path, encoding='utf-8') as f:
        for line_no, raw in enumerate(f, 1):
            body = raw.split('#', 1)[0].strip()
            if not body:
                continue
            words = body.split()
            try:
                if words[0] == 'enum':
                    if len(words) < 3:
                        raise TableError('enum without variants')
                    if words[1] in enums:
                        raise TableError('enum %s declared twice' % words[1])
                    if len(set(words[2:])) != len(words[2:]):
                        raise TableError('enum %s repeats a variant' % words[1])
                    enums[words[1]] = words[2:]
                elif words[0] == 'error':
                    if len(words) != 2:
                        raise TableError('error takes one name')
                    errors.add(words[1])
                elif words[0] == 'type':
                    if len(words) != 3:
                        raise TableError('type takes a handle name and a C++ class')
                    if words[1] in types:
                        raise TableError('type %s declared twice' % words[1])
                    types[words[1]] = words[2]
                elif words[0] == 'family':
                    if len(words) != 3:
                        raise TableError('family takes a prefix and a handle name')
                    if words[1] in families:
                        raise TableError('family %s declared twice' % words[1])
                    families[words[1]] = words[2]
                elif words[0] == 'fn':
                    fns.append(parse_fn(line_no, body))
                else:
                    raise TableError('unknown line kind "%s"' % words[0])
                for w in words[1:3]:
                    if words[0] != 'fn' and not IDENT.match(w.replace('::', '_')):
                        raise TableError('"%s" is not a name' % w)
            except TableError as e:
                problems.append('line %d: %s' % (line_no, e))
    return enums, errors, types, families, fns, problems


def validate_type(node, unit_ok, enums, errors, types, report):
    n = node.name
    if n == 'unit':
        if not unit_ok:
            report('unit where a value is needed')
        return
    if n in ('ref', 'mut', 'own'):
        h = node.args[0]
        if h.args or h.name not in types:
            report('handle %s is no type' % h)
        return
    if n == 'result':
        validate_type(node.args[0], True, enums, errors, types, report)
        err = node.args[1]
        if err.args or err.name not in errors:
            report('error %s is not declared' % err)
        return
    if n == 'callable':
        for a in node.args:
            validate_type(a, False, enums, errors, types, report)
        validate_type(node.ret, True, enums, errors, types, report)
        return
    if n in TypeParser.ARITY:
        for a in node.args:
            validate_type(a, False, enums, errors, types, report)
        return
    if n in PRIMITIVES or n in enums:
        return
    report('unknown type %s' % n)


def sync_borrow(fn):
    """exclusive, shared or none: how a synchronous function borrows its record."""
    names = set()
    for _, t in fn.params:
        for node in t.walk():
            names.add(node.name)
    if 'mut' in names:
        return 'exclusive'
    if 'ref' in names:
        return 'shared'
    return 'none'


def check(path):
    enums, errors, types, families, fns, problems = parse(path)

    def bad(fn, what):
        problems.append('line %d (fn %d %s): %s' % (fn.line_no, fn.id, fn.name, what))

    # Types and families.
    if len(types) != TYPE_COUNT:
        problems.append('%d handle types, expected %d' % (len(types), TYPE_COUNT))
    for prefix, handle in families.items():
        if handle not in types:
            problems.append('family %s names handle type %s, which is no type' % (prefix, handle))

    # Rows.
    if len(fns) != ROW_COUNT:
        problems.append('%d fn rows, expected %d' % (len(fns), ROW_COUNT))
    last = 0
    for fn in fns:
        if fn.id <= last:
            bad(fn, 'id not above the previous row\'s id %d' % last)
        last = max(last, fn.id)
        if not 1 <= fn.id <= 664 or fn.id in UNASSIGNED:
            bad(fn, 'id outside 1..664 or in 510..515')
        if fn.kind not in KINDS:
            bad(fn, 'kind "%s"' % fn.kind)
        if fn.app not in ('A', '-'):
            bad(fn, 'app mark "%s"' % fn.app)
        if not IDENT.match(fn.name):
            bad(fn, 'name is not an identifier')

        # Owners and names.
        if fn.id in RECORD_IDS:
            if fn.owner not in families:
                bad(fn, 'owner %s is no family' % fn.owner)
            elif not fn.name.startswith(fn.owner + '_'):
                bad(fn, 'name does not start with its family prefix %s_' % fn.owner)
        else:
            if fn.owner not in MODULES:
                bad(fn, 'owner %s is no library module' % fn.owner)

        # Parameters.
        seen = set()
        for i, (pname, ptype) in enumerate(fn.params):
            if not SNAKE.match(pname):
                bad(fn, 'parameter name "%s" is not lower snake case' % pname)
            if pname in seen:
                bad(fn, 'parameter name "%s" repeated' % pname)
            seen.add(pname)
            if pname == 'self':
                if i != 0:
                    bad(fn, 'the receiver is not the first parameter')
                if ptype.name not in ('ref', 'mut', 'own') or \
                        ptype.args[0].name != families.get(fn.owner):
                    bad(fn, 'the receiver is not a handle of the family\'s type')

        # Every type used is known; unit only as a result (also of a callable or inside result<>).
        for _, t in fn.params:
            validate_type(t, False, enums, errors, types, lambda what, fn=fn: bad(fn, what))
        validate_type(fn.result, True, enums, errors, types, lambda what, fn=fn: bad(fn, what))

    # Repeated names.
    by_name = collections.defaultdict(list)
    for fn in fns:
        by_name[fn.name].append(fn)
    for name, group in by_name.items():
        if len(group) == 1 and name not in REPEATED:
            continue
        want = REPEATED.get(name)
        got = {fn.id: fn.owner for fn in group}
        if want is None:
            problems.append('name %s occurs %d times (ids %s)' %
                            (name, len(group), ', '.join(str(fn.id) for fn in group)))
        elif got != want:
            problems.append('name %s: ids and owners %s, expected %s' % (name, got, want))

    # Figures.
    kinds = collections.Counter(fn.kind for fn in fns)
    for k, n in KIND_COUNTS.items():
        if kinds[k] != n:
            problems.append('%d %s rows, expected %d' % (kinds[k], k, n))
    apps = sum(1 for fn in fns if fn.app == 'A')
    if apps != APP_COUNT:
        problems.append('%d rows marked A, expected %d' % (apps, APP_COUNT))
    borrows = collections.Counter(sync_borrow(fn) for fn in fns if fn.kind == 'sync')
    for k, n in SYNC_BORROWS.items():
        if borrows[k] != n:
            problems.append('%d synchronous rows borrow %s, expected %d' % (borrows[k], k, n))

    summary = ('%d rows (%s), %d marked A, %d types, %d families, %d enums, %d errors; '
               'synchronous borrows: %d exclusive, %d shared, %d none' %
               (len(fns), ', '.join('%d %s' % (kinds[k], k) for k in KINDS), apps, len(types),
                len(families), len(enums), len(errors), borrows['exclusive'], borrows['shared'],
                borrows['none']))
    return problems, summary


def main(argv):
    path = argv[1] if len(argv) > 1 else DEFAULT_PATH
    try:
        problems, summary = check(path)
    except OSError as e:
        print('cannot read %s: %s' % (path, e))
        return 1
    for p in problems:
        print(p)
    print(summary)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
