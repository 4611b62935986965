#!/usr/bin/env python3
"""Fails when a file of the application includes a header of a layer above its own, or when
the logic or the screens name the bridge's keyboard handles.

    python3 tools/check_layers.py APP_SRC

The application's layers are the folders of app/src, lowest first:

    bridge (the bridge client) -> device (the device model) -> logic -> ui (the toolkit)
    -> screens

A file may include its own layer and the layers below it, never one above. Every target
exports app/src, so the compiler does not stop an upward include; this check does. It reads
the quoted includes of every .h and .cpp under app/src (system and Qt headers are not
checked) and reports:

- an include of a higher layer (the toolkit or the screens from the logic or the device
  model, the logic from the device model, the device model from the bridge, the screens from
  the toolkit);
- the bridge from the toolkit or the screens: a `bridge/...` header or the generated
  `core_lib_generated.h`. The toolkit and the screens reach the keyboard through the device
  model and the logic. Two kinds of file may include it:
    * the screenshot entries (`*_shots.cpp` and app/src/ui/shots/), which start simulated
      keyboards for the gallery;
    * `bridge/diagnostics.h` from any file: it is the application's line printer
      (client::Line, printLine), a leaf that reaches no keyboard, and every layer prints
      through it;
- an include of a logic module (a folder of app/src/logic) from another logic module that
  its target does not link, directly or through the modules it links. The links are read
  from the folders' CMakeLists.txt (add_library and target_link_libraries), so a new module
  and a new link need no change here;
- an include of one page module of the screens from another. The screens' folders are page
  modules (keymap, advanced_keys, firmware and every page folder added later), except the
  shared ones in SHARED_SCREENS: the drawn keyboard that the pages are built from and the
  hosts that show the pages (the frames and the application shell). The files at the top of
  app/src/screens (the page contract page*.h and the page table) are shared too. A page
  module may include the shared code; a shared module may include a page (a host makes and
  shows it); one page never includes another: what two pages share moves into a shared
  module or down into the toolkit or the logic.

Beside the includes, it reads the code (comments left out) of every file of the logic and the
screens for the bridge client's keyboard handles: `client::VeyraDevice` and `client::HidDevice`,
and `currentDevice` / `setCurrentDevice`, the open keyboard's handle that the application
context used to carry (a page publishes its keyboard with VeyraDevice::publishTo).
Only the bridge and the device model hold a handle: the logic and the screens name a
connected keyboard by its plain id (`client::DeviceId`) and ask it through the device model
(device/keyboards.h for a keyboard that is connected, its VeyraDevice model once it is open).
The screenshot entries are excepted, as for the bridge's headers: they start simulated
keyboards.

It also reads the logic and the screens for a write through a record of the device model's
parts. A part hands out its record read-only (`const`): a change is the caller's own copy
(`deepClone`) written through the model's verbs. The compiler refuses a setter on a const record;
this check is the guard beside it, over the code as written:

- a call, on a part's record, of a record member with more arguments than its read takes (the
  read of a field is the call without a new value; `keyData(1)` reads, `keyData(1, data)` and
  `mode(2)` write). The members and the arguments of their reads come from the function table
  (core/src/bridge_generated/functions.table, through tools/gen_bridge_app.py). A part's record
  is named by its field: the fields that only parts have (`keyInfo`, `analogKeyInfo`,
  `gamePadCfg`, `optionalBytes`, `rfConfig`, `ambientLed`, `colorTable`, `ledInfo`, and the key
  data `keyData` of a part's key), a single part's field through its part
  (`ledEffect.ledEffect`, `systemInfo.systemInfo`, `deviceInfo.deviceInfo`), and any field of an
  entry of a list part (`advancedKeys.entries()[i]->binding`, `scripts.entries()[i]->script`);
- a `const_cast` or `std::const_pointer_cast` to a record of the bridge (`client::...`): the
  way around the const record.

An include that none of these places is left alone: a file of the same folder included by
its own name, and the library's own headers (`quillon/...` from core/include, such as the
header-only table of physical keys that the library and every layer share). The rules have
no exceptions: where a file needs a piece from beside or above it, the piece moves down.
"""

import pathlib
import re
import sys

LAYERS = ['bridge', 'device', 'logic', 'ui', 'screens']
RANK = {name: i for i, name in enumerate(LAYERS)}

# The folders of app/src/screens that are not page modules (see above).
SHARED_SCREENS = {
    'keyboard',  # the drawn keyboard, which the key-map and advanced-key pages are built from
    'frames',    # both models' frames, which show the pages
    'shell',     # the application's shell: start, welcome page, the navigator between them
}

# The line printer, usable from every layer.
PRINTER = 'bridge/diagnostics.h'

# The bridge's keyboard handles, which only the bridge and the device model name.
HANDLE = re.compile(r'\bclient::(?:VeyraDevice|HidDevice)\b|\bcurrentDevice\b|\bsetCurrentDevice\b')

# A record of a part, and the member called on it: a field that only parts have, a single
# part's field through its part, or a field of an entry of a list part.
PART_FIELDS = r'(?:keyInfo|analogKeyInfo|gamePadCfg|optionalBytes|rfConfig|ambientLed|colorTable|ledInfo|keyData)'
SINGLE_PARTS = (r'(?:deviceInfo\s*\.\s*deviceInfo|systemInfo\s*\.\s*systemInfo|deviceOptions\s*\.\s*optionalBytes'
                r'|rfOptions\s*\.\s*rfConfig|ledEffect\s*\.\s*ledEffect|gamePad\s*\.\s*gamePadCfg)')
ENTRY = r'entries\s*\(\s*\)\s*(?:\[[^\]]*\]|\.\s*(?:at\s*\([^)]*\)|front\s*\(\s*\)|back\s*\(\s*\)))\s*->\s*\w+'
PART_RECORD_CALL = re.compile(r'(?:(?:\.|->)\s*' + PART_FIELDS + r'\b|\b' + SINGLE_PARTS + r'\b|' + ENTRY +
                              r')\s*->\s*(\w+)\s*\(')
CONST_CAST = re.compile(r'\b(?:const_cast|const_pointer_cast)\s*<\s*(?:const\s+)?(?:quillon::)?client::')

TOOLS = pathlib.Path(__file__).resolve().parent
TABLE = TOOLS.parent / 'core' / 'src' / 'bridge_generated' / 'functions.table'

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"]+)"', re.M)
TARGET_CALL = re.compile(r'\b(add_library|target_link_libraries)\s*\(([^)]*)\)', re.S)


def code_only(text):
    # Includes inside comments are not includes.
    text = re.sub(r'//[^\n]*', '', text)
    return re.sub(r'/\*.*?\*/', lambda m: '\n' * m.group(0).count('\n'), text, flags=re.S)


def place_of(relative):
    """(layer, module) of a path relative to app/src, or None outside the layers."""
    parts = pathlib.PurePosixPath(relative).parts
    if not parts:
        return None
    if parts[0] == 'core_lib_generated.h':
        return ('bridge', None)
    if parts[0] not in RANK:
        return None
    layer = parts[0]
    module = None
    if layer in ('logic', 'screens') and len(parts) > 2:
        module = parts[1]
    return (layer, module)


def is_shots_entry(relative):
    path = pathlib.PurePosixPath(relative)
    return path.name.endswith('_shots.cpp') or path.parts[:2] == ('ui', 'shots')


def logic_links(src):
    """For each logic module, the logic modules it links, directly or not."""
    logic = src / 'logic'
    folder_of_target = {}
    direct = {}
    for cmake in sorted(logic.glob('*/CMakeLists.txt')):
        module = cmake.parent.name
        text = re.sub(r'#[^\n]*', '', cmake.read_text(encoding='utf-8'))
        for call, args in TARGET_CALL.findall(text):
            words = args.split()
            if not words:
                continue
            if call == 'add_library':
                folder_of_target[words[0]] = module
            else:
                direct.setdefault(words[0], set()).update(
                    w for w in words[1:] if w.startswith('quillon_'))
    modules = {}
    for target, module in folder_of_target.items():
        deps = {folder_of_target[d] for d in direct.get(target, ()) if d in folder_of_target}
        modules.setdefault(module, set()).update(deps)
    closed = {}
    for module in modules:
        seen, todo = set(), list(modules[module])
        while todo:
            m = todo.pop()
            if m not in seen:
                seen.add(m)
                todo.extend(modules.get(m, ()))
        closed[module] = seen
    return closed


def resolve(including, name):
    """The included header relative to app/src: by its own name beside the including file
    (left alone), or as written from app/src."""
    if (including.parent / name).exists() and '/' not in name:
        return None
    return name


def violation(relative, header, links):
    here = place_of(relative)
    there = place_of(header)
    if here is None or there is None:
        return None
    (layer, module), (to_layer, to_module) = here, there
    if RANK[to_layer] > RANK[layer]:
        return f'{layer} includes {to_layer}, a layer above it'
    if to_layer == 'bridge' and RANK[layer] >= RANK['ui']:
        if header == PRINTER or is_shots_entry(relative):
            return None
        return (f'{layer} includes the bridge: reach the keyboard through the device model '
                '(only the screenshot entries and the line printer bridge/diagnostics.h may)')
    if layer == 'logic' and to_layer == 'logic' and module and to_module and module != to_module:
        if to_module not in links.get(module, set()):
            return (f'logic/{module} includes logic/{to_module}, which its target does not link '
                    f'(app/src/logic/{module}/CMakeLists.txt)')
    if layer == 'screens' and to_layer == 'screens' and module != to_module:
        if (module and to_module and module not in SHARED_SCREENS
                and to_module not in SHARED_SCREENS):
            return (f'page module screens/{module} includes page module screens/{to_module}: '
                    'move what they share into a shared module or down a layer')
    return None


def handle_violation(relative, name):
    layer = pathlib.PurePosixPath(relative).parts[0]
    if layer not in ('logic', 'screens') or is_shots_entry(relative):
        return None
    if name in ('currentDevice', 'setCurrentDevice'):
        return (f'{layer} names currentDevice: the open keyboard is reached through its model '
                '(device/device.h), not through a handle in the application context')
    return (f'{layer} names {name}, a bridge handle of the keyboard: name it by client::DeviceId '
            'and reach it through the device model (device/keyboards.h, device/device.h)')


def record_reads(table=TABLE):
    """For each member of a record that the application calls, by its name in the application,
    the most arguments that a read of it takes (of all records with a member of that name)."""
    sys.path.insert(0, str(TOOLS))
    import gen_bridge_app  # noqa: E402  (beside this file)
    gen = gen_bridge_app.Gen(gen_bridge_app.Model.load(str(table)))
    records, _, _, _ = gen.classify()
    reads = {}
    for fns in records.values():
        for fn in fns:
            member = gen.record_member(fn)
            form = gen.read_form(fn) if member != 'create' else None
            if form is None:
                continue
            reads[member] = max(reads.get(member, 0), len(form[1]))
    return reads


def argument_count(text, open_paren):
    """The number of arguments of the call whose '(' is at `open_paren` (0 for none)."""
    depth = 0
    count = 0
    seen = False
    quote = None
    i = open_paren
    while i < len(text):
        c = text[i]
        if quote:
            if c == '\\':
                i += 1
            elif c == quote:
                quote = None
        elif c in '"\'':
            quote = c
            seen = True
        elif c in '([{':
            depth += 1
            if depth > 1:
                seen = True
        elif c in ')]}':
            depth -= 1
            if depth == 0:
                return count + (1 if seen else 0)
        elif c == ',' and depth == 1:
            count += 1
        elif not c.isspace() and depth >= 1:
            seen = True
        i += 1
    return count + (1 if seen else 0)


def record_write_violations(relative, text, reads):
    """The writes through a part's record, and the casts away from a const record, in a file
    of the logic or the screens: (offset, report)."""
    layer = pathlib.PurePosixPath(relative).parts[0]
    if layer not in ('logic', 'screens'):
        return []
    out = []
    for m in PART_RECORD_CALL.finditer(text):
        member = m.group(1)
        if member not in reads:
            continue
        given = argument_count(text, m.end() - 1)
        if given > reads[member]:
            out.append((m.start(), f'{layer} writes through a part\'s record ({member} with a value): '
                        'change a copy (deepClone) and write it through the model\'s verbs'))
    for m in CONST_CAST.finditer(text):
        out.append((m.start(), f'{layer} casts a record of the bridge to writable: a part\'s record is '
                    'read-only; change a copy (deepClone) and write it through the model\'s verbs'))
    return out


def main(args):
    if len(args) != 1 or not pathlib.Path(args[0]).is_dir():
        print(__doc__.split('\n\n')[1])
        return 2
    src = pathlib.Path(args[0]).resolve()
    for layer in LAYERS:
        if not (src / layer).is_dir():
            print(f'{src}: no folder {layer}/ (is this app/src?)')
            return 2
    links = logic_links(src)
    reads = record_reads()
    bad = []
    for path in sorted(list(src.rglob('*.h')) + list(src.rglob('*.cpp'))):
        relative = path.relative_to(src).as_posix()
        text = code_only(path.read_text(encoding='utf-8', errors='replace'))
        for m in INCLUDE.finditer(text):
            header = resolve(path, m.group(1))
            if header is None:
                continue
            why = violation(relative, header, links)
            if why is None:
                continue
            line = text.count('\n', 0, m.start()) + 1
            bad.append(f'{path}:{line}: #include "{header}": {why}')
        for offset, why in record_write_violations(relative, text, reads):
            line = text.count('\n', 0, offset) + 1
            bad.append(f'{path}:{line}: {why}')
        for m in HANDLE.finditer(text):
            why = handle_violation(relative, m.group(0))
            if why is None:
                continue
            line = text.count('\n', 0, m.start()) + 1
            bad.append(f'{path}:{line}: {why}')
    for b in bad:
        print(b)
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
