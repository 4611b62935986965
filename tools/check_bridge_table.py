#!/usr/bin/env python3
"""Self-check of the call bridge's function table (core/src/bridge_generated/functions.table).

Parses the file with tools/bridge_table.py, the one parser of every bridge tool (which refuses
malformed rows, unknown types, ids out of range or order, and the like), then checks the
figures that both halves of the bridge rely on: the row count, the call kinds, the application
marks, the handle types, the owners, the repeated names and how the synchronous functions
borrow their records.

    python3 tools/check_bridge_table.py [path/to/functions.table]

Prints one line per problem and exits with 1 when there is any; prints a summary and exits with
0 otherwise. Standard library only.
"""

import collections
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import bridge_table  # noqa: E402

DEFAULT_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, 'core', 'src',
                            'bridge_generated', 'functions.table')

MODULES = {'hid_api', 'input_recorder', 'log', 'device', 'gamepad', 'utility', 'screens', 'bridge',
           'lib'}
SNAKE = re.compile(r'[a-z][a-z0-9_]*$')

# Expected figures.
ROW_COUNT = 658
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


def sync_borrow(fn):
    """exclusive, shared or none: how a synchronous function borrows its record."""
    tags = {node.tag for p in fn.params for node in p.type.walk()}
    if 'mut' in tags:
        return 'exclusive'
    if 'ref' in tags:
        return 'shared'
    return 'none'


def check_table(table):
    """The problems of a parsed table against the expected figures, and a summary line."""
    problems = []
    fns = table.functions
    families = table.families

    def bad(fn, what):
        problems.append('line %d (fn %d %s): %s' % (fn.line, fn.id, fn.name, what))

    if len(table.handles) != TYPE_COUNT:
        problems.append('%d handle types, expected %d' % (len(table.handles), TYPE_COUNT))
    if len(fns) != ROW_COUNT:
        problems.append('%d fn rows, expected %d' % (len(fns), ROW_COUNT))
    for fn in fns:
        # Owners: a family for the record methods, a library module for the rest.
        if fn.id in RECORD_IDS:
            if fn.owner not in families:
                bad(fn, 'owner %s is no family' % fn.owner)
        elif fn.owner not in MODULES:
            bad(fn, 'owner %s is no library module' % fn.owner)
        # Parameters: lower snake case; the receiver first and of the family's type.
        for i, p in enumerate(fn.params):
            if not SNAKE.match(p.name):
                bad(fn, 'parameter name "%s" is not lower snake case' % p.name)
            if p.name == 'self':
                if i != 0:
                    bad(fn, 'the receiver is not the first parameter')
                family = families.get(fn.owner)
                if p.type.tag not in ('ref', 'mut', 'own') or family is None or \
                        p.type.name != family.handle:
                    bad(fn, 'the receiver is not a handle of the family\'s type')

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
    apps = sum(1 for fn in fns if fn.app)
    if apps != APP_COUNT:
        problems.append('%d rows marked A, expected %d' % (apps, APP_COUNT))
    borrows = collections.Counter(sync_borrow(fn) for fn in fns if fn.kind == 'sync')
    for k, n in SYNC_BORROWS.items():
        if borrows[k] != n:
            problems.append('%d synchronous rows borrow %s, expected %d' % (borrows[k], k, n))

    summary = ('%d rows (%s), %d marked A, %d types, %d families, %d enums, %d errors; '
               'synchronous borrows: %d exclusive, %d shared, %d none' %
               (len(fns), ', '.join('%d %s' % (kinds[k], k) for k in bridge_table.KINDS), apps,
                len(table.handles), len(families), len(table.enums), len(table.errors),
                borrows['exclusive'], borrows['shared'], borrows['none']))
    return problems, summary


def check(path):
    """Parses the table at `path` and checks it: (problems, summary). Raises OSError when the
    file cannot be read."""
    try:
        table = bridge_table.load(path)
    except bridge_table.TableError as e:
        return e.problems, 'the table does not parse: %d problem(s)' % len(e.problems)
    return check_table(table)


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
