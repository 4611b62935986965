#!/usr/bin/env python3
"""Generates the application's half of the call bridge from the function table.

    python3 tools/gen_bridge_app.py TABLE OUT_DIR

Reads core/src/bridge_generated/functions.table with tools/bridge_table.py, the parser that
the library half's generator (tools/gen_bridge.py) uses too (the table must also pass the
self-check of tools/check_bridge_table.py), and writes into OUT_DIR:

    core_lib_generated.h    function ids, the content hash, the enumerations, the handle tags,
                            the record interfaces and their Impl classes, VeyraDevice and
                            HidDevice, the free functions, CoreLibApi and CoreLibApiImpl
    core_lib_generated.cpp  their bodies

Only the rows marked A (the functions that the application calls) get methods. Nothing about a
function id is written anywhere else by hand, and the function ids and the content hash that the
application uses are written here only. Standard library only. A file is rewritten only when its
contents change.
"""

import os
import re
import sys

TOOLS = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, TOOLS)

import bridge_table  # noqa: E402
import check_bridge_table  # noqa: E402

# The application's module path of each library module, as it appears in the CoreLibApiImpl
# method names (coreApi + module path + function).
FREE_MODULE_PATH = {
    'hid_api': 'HidHidApi',
    'input_recorder': 'InputRecorder',
    'log': 'Log',
    'device': 'VeyraDeviceDevice',
    'gamepad': 'Gamepad',
    'utility': 'Utility',
    'screens': 'Utility',
    'bridge': 'Utility',
}
# The namespace of the free functions of each library module in the application.
FREE_NAMESPACE = {
    'hid_api': 'hid_api',
    'input_recorder': 'input_recorder',
    'log': 'log',
    'device': 'device',
    'gamepad': 'gamepad',
    'utility': 'utility',
    'screens': 'utility',
    'bridge': 'utility',
}
# Callback makers that belong to another module than the other makers: the maker of the
# input-event callback is the input recorder's.
MAKER_MODULE = {'create_safe_callback_str': 'input_recorder'}
# Record families outside the structures module.
FAMILY_MODULE_PATH = {
    'RwBytes': 'VeyraDeviceByteConverter',
    'DeviceStatus': 'VeyraDeviceDeviceStatus',
    'InputEvent': 'InputRecorder',
    'GamepadEvent': 'Gamepad',
}
DEFAULT_FAMILY_MODULE_PATH = 'VeyraDeviceStructures'

CPP_NUMBER = {
    'u8': 'uint8_t', 'u16': 'uint16_t', 'u32': 'uint32_t', 'u64': 'uint64_t',
    'i8': 'int8_t', 'i16': 'int16_t', 'i32': 'int32_t', 'i64': 'int64_t',
    'f32': 'double', 'f64': 'double', 'bool': 'bool',
}
CPP_SIMPLE = {'text': 'std::string', 'bytes': 'std::vector<uint8_t>', 'device': 'DeviceId',
              'unit': 'void'}
# The value type of each container, over its arguments' value types.
CPP_CONTAINER = {
    'list': 'std::vector<%s>', 'pair': 'std::pair<%s, %s>', 'triple': 'std::tuple<%s, %s, %s>',
    'map': 'std::map<%s, %s>',
}
# wt::U8 ... wt::F64, wt::Bool.
WIRE_PRIMITIVE = {p: 'wt::' + p.capitalize() for p in bridge_table.PRIMITIVES}
WIRE_SIMPLE = {'text': 'wt::Text', 'bytes': 'wt::Bytes', 'device': 'wt::Device',
               'unit': 'wt::Unit'}
# The wire codec of each container, over its arguments' codecs.
WIRE_CONTAINER = {
    'opt': 'wt::Opt<%s>', 'list': 'wt::List<%s>', 'pair': 'wt::Pair<%s, %s>',
    'triple': 'wt::Triple<%s, %s, %s>', 'map': 'wt::Map<%s, %s>',
}
CPP_KEYWORDS = {'new', 'delete', 'default', 'class', 'template', 'operator', 'namespace'}


class GenError(Exception):
    pass


def camel_words(snake):
    """Upper-camel parts of a snake-case name; a letter after digits starts a word too
    (hall_50um -> Hall 50Um, u128_bool -> U128 Bool)."""
    out = []
    for part in snake.split('_'):
        if not part:
            continue
        m = re.match(r'(\d+)([a-z].*)$', part)
        if m:
            out.append(m.group(1) + m.group(2)[0].upper() + m.group(2)[1:])
        else:
            out.append(part[0].upper() + part[1:])
    return out


def upper_camel(snake):
    return ''.join(camel_words(snake))


def lower_camel(snake):
    s = upper_camel(snake)
    return s[0].lower() + s[1:] if s else s


def handle_class_stem(handle, families_by_type):
    """The application's name of a handle type: the family prefix of a record type
    (AmbientLED -> AmbientLed), otherwise the type's name with its lower-case words and
    'u'-numbers capitalised (SafeCallback2u128bool -> SafeCallback2U128Bool)."""
    if handle in families_by_type:
        return families_by_type[handle]
    tokens = re.findall(r'u\d+|[A-Z][a-z]*?(?=u\d|[A-Z]|\d|$)|\d+|[a-z]+?(?=u\d|[A-Z]|\d|$)',
                        handle)
    if ''.join(tokens) != handle:
        raise GenError('cannot name handle type %s' % handle)
    return ''.join(t[0].upper() + t[1:] for t in tokens)


class Model:
    def __init__(self, t):
        self.enums = t.enums
        self.families = t.families
        self.fns = t.functions
        self.content_hash = bridge_table.signed32(bridge_table.content_hash(t))
        self.families_by_type = {}
        for prefix, family in t.families.items():
            self.families_by_type.setdefault(family.handle, prefix)
        self.app_fns = [fn for fn in t.functions if fn.app]

        # Handle types that the application meets, in table order.
        used = set()
        for fn in self.app_fns:
            for node in self.nodes(fn):
                if node.tag in ('ref', 'mut', 'own'):
                    used.add(node.name)
        self.app_handles = [h for h in t.handles if h in used]
        self.handle_index = {h: i for i, h in enumerate(self.app_handles)}
        self.used_enums = [e for e in t.enums if self.uses_enum(e)]

    @classmethod
    def load(cls, path):
        """The model of the table at `path`, which must pass the table's self-check."""
        t = bridge_table.load(path)
        check_problems, _ = check_bridge_table.check_table(t)
        if check_problems:
            raise GenError('the function table fails its self-check:\n  ' +
                           '\n  '.join(check_problems))
        return cls(t)

    @staticmethod
    def nodes(fn):
        """Every type node of a function's parameters and result."""
        for p in fn.params:
            yield from p.type.walk()
        yield from fn.result.walk()

    def uses_enum(self, name):
        return any(n.tag == 'enum' and n.name == name for fn in self.app_fns
                   for n in self.nodes(fn))

    def stem(self, handle):
        return handle_class_stem(handle, self.families_by_type)


def fn_const_name(fn):
    """The id constant of a row: the debug name of a record method, module_name otherwise."""
    if fn.id < 542:
        return fn.name
    return '%s_%s' % (fn.owner, fn.name)


class Gen:
    def __init__(self, model):
        self.m = model

    # ---- types -------------------------------------------------------------------------
    def interface(self, handle):
        return self.m.stem(handle)

    def tag(self, handle):
        return 'handle_tags::%s' % self.m.stem(handle)

    def value_type(self, t, read_only=False):
        """The application's type of a value; `read_only`: the records in it are const (what a
        read through a const record answers)."""
        n = t.tag
        if n == 'prim':
            return CPP_NUMBER[t.name]
        if n in CPP_SIMPLE:
            return CPP_SIMPLE[n]
        if n == 'enum':
            return t.name
        if n in ('ref', 'mut', 'own'):
            return 'std::shared_ptr<%s%s>' % ('const ' if read_only else '', self.interface(t.name))
        if n == 'opt':
            inner = t.args[0]
            if inner.tag == 'own':
                return self.value_type(inner, read_only)
            return 'std::optional<%s>' % self.value_type(inner, read_only)
        if n in CPP_CONTAINER:
            return CPP_CONTAINER[n] % tuple(self.value_type(a, read_only) for a in t.args)
        if n == 'result':
            return self.value_type(t.args[0], read_only)
        if n == 'callable':
            *params, ret = t.args
            if ret.tag != 'prim' or ret.name != 'bool':
                raise GenError('callables answer a boolean here, not %s' % ret.canonical())
            return 'std::function<Future<bool>(%s)>' % ', '.join(
                self.value_type(a) for a in params)
        raise GenError('no application type for %s' % t.canonical())

    def param_type(self, t):
        if t.tag in ('ref', 'mut', 'own'):
            return '%s&' % self.interface(t.name)
        if t.tag in ('prim', 'enum'):
            return self.value_type(t)
        if t.tag == 'opt' and t.args[0].tag in ('prim', 'enum'):
            return self.value_type(t)
        return 'const %s&' % self.value_type(t)

    def wire(self, t):
        n = t.tag
        if n == 'prim':
            return WIRE_PRIMITIVE[t.name]
        if n in WIRE_SIMPLE:
            return WIRE_SIMPLE[n]
        if n == 'enum':
            return 'wt::Enum<%s>' % t.name
        if n in ('ref', 'mut'):
            return 'wt::Ref<%s>' % self.tag(t.name)
        if n == 'own':
            return 'wt::Own<%s>' % self.tag(t.name)
        if n in WIRE_CONTAINER:
            return WIRE_CONTAINER[n] % tuple(self.wire(a) for a in t.args)
        if n == 'result':
            return self.wire(t.args[0])
        if n == 'callable':
            *params, ret = t.args
            return 'wt::Callable<%s>' % ', '.join([self.wire(ret)] + [self.wire(a) for a in params])
        raise GenError('no wire type for %s' % t.canonical())

    def error_wire(self, fn):
        if fn.result.tag != 'result':
            return 'wt::NoError'
        err = fn.result.args[1].name
        if err == 'HidError':
            return 'wt::HidErrorValue'
        raise GenError('fn %d: the application has no decoder for error %s' % (fn.id, err))

    def result_type(self, fn):
        return self.value_type(fn.result)

    def returns_void(self, fn):
        r = fn.result
        if r.tag == 'result':
            r = r.args[0]
        return r.tag == 'unit'

    def is_async(self, fn):
        return fn.kind != 'sync'

    def api_return(self, fn):
        r = self.result_type(fn)
        return 'Future<%s>' % r if self.is_async(fn) else r

    # ---- naming -----------------------------------------------------------------------
    def is_record(self, fn):
        return fn.id < 542

    def member_part(self, fn):
        return fn.name[len(fn.owner) + 1:]

    def api_method(self, fn):
        if self.is_record(fn):
            module = FAMILY_MODULE_PATH.get(fn.owner, DEFAULT_FAMILY_MODULE_PATH)
            return 'coreApi%s%s%s' % (module, fn.owner, upper_camel(self.member_part(fn)))
        module = FREE_MODULE_PATH[MAKER_MODULE.get(fn.name, fn.owner)]
        return 'coreApi%s%s' % (module, upper_camel(fn.name))

    def record_member(self, fn):
        part = self.member_part(fn)
        if part == 'new':
            return 'create'
        if part.startswith('auto_accessor_get_'):
            part = part[len('auto_accessor_get_'):]
        if part.endswith('_'):
            part = part.rstrip('_')
        name = lower_camel(part)
        if name in CPP_KEYWORDS:
            raise GenError('member name %s of fn %d is a keyword' % (name, fn.id))
        return name

    def free_namespace(self, fn):
        return FREE_NAMESPACE[MAKER_MODULE.get(fn.name, fn.owner)]

    def free_name(self, fn):
        return lower_camel(fn.name)

    def device_method(self, fn):
        name = fn.name
        for prefix in ('veyra_device_', 'hid_device_'):
            if name.startswith(prefix):
                name = name[len(prefix):]
        return lower_camel(name)

    # ---- signatures -------------------------------------------------------------------
    def params(self, params, defaults):
        out = []
        # Trailing optional parameters may be left out.
        optional_from = len(params)
        while optional_from > 0 and params[optional_from - 1].type.tag == 'opt':
            optional_from -= 1
        for i, p in enumerate(params):
            s = '%s %s' % (self.param_type(p.type), lower_camel(p.name))
            if defaults and i >= optional_from:
                s += ' = nullptr' if p.type.args[0].tag == 'own' else ' = std::nullopt'
            out.append(s)
        return ', '.join(out)

    def read_form(self, fn):
        """The const member of a record member (a read through a const record): the same call
        without the new value (its last parameter, when that is optional). Answers (result
        type, parameters, arguments, whether the result holds records), or None for a member
        that has none (an asynchronous one). A copy (deepClone) is the caller's own: it stays
        writable."""
        if self.is_async(fn):
            return None
        rest = list(fn.params[1:])
        if rest and rest[-1].type.tag == 'opt':
            rest = rest[:-1]
        args = ', '.join(lower_camel(p.name) for p in rest)
        if self.record_member(fn) == 'deepClone':
            return self.result_type(fn), rest, args, False
        holds = any(n.tag in ('ref', 'mut', 'own') for n in fn.result.walk())
        return self.value_type(fn.result, read_only=True), rest, args, holds

    def classify(self):
        """Splits the application's rows into record members, device methods, HID methods and
        free functions."""
        m = self.m
        records = {h: [] for h in m.app_handles}
        device, hid, free = [], [], []
        for fn in m.app_fns:
            if self.is_record(fn):
                records[m.families[fn.owner].handle].append(fn)
            elif fn.params and fn.params[0].type.tag == 'device' and fn.owner == 'device':
                device.append(fn)
            elif fn.params and fn.params[0].type.tag == 'device' and fn.owner == 'hid_api':
                hid.append(fn)
            else:
                free.append(fn)
        return records, device, hid, free

    # ---- output -----------------------------------------------------------------------
    def header(self):
        m = self.m
        records, device, hid, free = self.classify()
        L = []
        w = L.append
        w('// Generated by tools/gen_bridge_app.py from core/src/bridge_generated/functions.table.')
        w('// Do not edit: change the table and rebuild.')
        w('#pragma once')
        w('')
        for inc in ('<cstddef>', '<cstdint>', '<functional>', '<map>', '<memory>', '<optional>',
                    '<string>', '<string_view>', '<tuple>', '<utility>', '<vector>'):
            w('#include %s' % inc)
        w('')
        w('#include "bridge/codec.h"')
        w('#include "bridge/future.h"')
        w('#include "bridge/handles.h"')
        w('#include "bridge/platform.h"')
        w('')
        w('namespace quillon::client {')
        w('')
        w('// The 32-bit content hash of the function table; the library answers the same value')
        w('// from bridge_content_hash when both halves come from the same table.')
        w('inline constexpr int32_t kContentHash = %d;' % m.content_hash)
        w('')
        w('// Function ids of the functions that the application calls.')
        w('namespace fn {')
        for fn in m.app_fns:
            w('inline constexpr int32_t %s = %d;' % (fn_const_name(fn), fn.id))
        w('}  // namespace fn')
        w('')
        w('enum class CallKind { Sync, Normal, Async };')
        w('struct AppFunction {')
        w('  int32_t id;')
        w('  CallKind kind;')
        w('  const char* owner;')
        w('  const char* name;')
        w('  const char* api_method;')
        w('};')
        w('// Every function that the application calls, in id order.')
        w('extern const AppFunction kAppFunctions[%d];' % len(m.app_fns))
        w('')
        for e in m.used_enums:
            variants = m.enums[e]
            w('enum class %s : int32_t {' % e)
            for i, v in enumerate(variants):
                w('  %s = %d,' % (v, i))
            w('};')
            w('template <>')
            w('struct EnumTraits<%s> {' % e)
            w('  static constexpr const char* name = "%s";' % e)
            w('  static constexpr size_t count = %d;' % len(variants))
            w('};')
            w('// "%s." followed by the variant\'s name.' % e)
            w('std::string toString(%s value);' % e)
            w('')
        # Forward declarations and tags.
        for h in m.app_handles:
            s = m.stem(h)
            w('class %s;' % s)
            w('class %sImpl;' % s)
        w('')
        w('// The handle types of the application, with their place in kHandleTypeNames.')
        w('namespace handle_tags {')
        for h in m.app_handles:
            s = m.stem(h)
            w('struct %s {' % s)
            w('  using Interface = ::quillon::client::%s;' % s)
            w('  using Impl = ::quillon::client::%sImpl;' % s)
            w('  static constexpr size_t index = %d;' % m.handle_index[h])
            w('  static constexpr const char* library_name = "%s";' % h)
            w('};')
        w('}  // namespace handle_tags')
        w('inline constexpr size_t kHandleTypeCount = %d;' % len(m.app_handles))
        w('// Library name (the suffix of bridge_handle_retain_ and bridge_handle_release_) and')
        w('// application class of each handle type, by index.')
        w('extern const CoreLibWire::TypeName kHandleTypeNames[kHandleTypeCount];')
        w('')

        w('// The read-only view of what a read through a const record answers: its records const.')
        w('namespace read_only {')
        w('template <class T>')
        w('T view(T value) {')
        w('  return value;')
        w('}')
        w('template <class H>')
        w('std::shared_ptr<const H> view(std::shared_ptr<H> record) {')
        w('  return record;')
        w('}')
        w('template <class H>')
        w('std::vector<std::shared_ptr<const H>> view(std::vector<std::shared_ptr<H>> records) {')
        w('  return {records.begin(), records.end()};')
        w('}')
        w('template <class T>')
        w('auto view(std::optional<T> value) -> std::optional<decltype(view(std::move(*value)))> {')
        w('  if (!value) return std::nullopt;')
        w('  return view(std::move(*value));')
        w('}')
        w('}  // namespace read_only')
        w('')
        # Value handles.
        for cls, fns, doc in (('VeyraDevice', device, 'a connected keyboard of the family'),
                              ('HidDevice', hid, 'a HID device, for raw report traffic')):
            w('// The value handle of %s: its device id and nothing else. Equal, and hashed' % doc)
            w('// alike, exactly when the ids are equal; owns no library reference.')
            w('class %s {' % cls)
            w(' public:')
            w('  explicit %s(DeviceId id) : id_(id) {}' % cls)
            w('  const DeviceId& id() const { return id_; }')
            w('  friend bool operator==(const %s&, const %s&) = default;' % (cls, cls))
            w('')
            for fn in fns:
                w('  // %s (%d, %s)' % (fn.name, fn.id, fn.kind))
                w('  %s %s(%s) const;' % (self.api_return(fn), self.device_method(fn),
                                          self.params(fn.params[1:], True)))
            w('')
            w(' private:')
            w('  DeviceId id_;')
            w('};')
            w('')

        # Record interfaces.
        for h in m.app_handles:
            s = m.stem(h)
            w('// The library\'s %s, through its handle; every member is one synchronous call.' % h)
            w('// A const record reads only: each member has a const form, the same call without')
            w('// a new value, whose records are const too (but for a copy, the caller\'s own).')
            w('class %s {' % s)
            w(' public:')
            w('  virtual ~%s() = default;' % s)
            w('  virtual OpaqueHandle& opaque() = 0;')
            for fn in records[h]:
                member = self.record_member(fn)
                if member == 'create':
                    w('  // %s (%d): a new record over the given bytes.' % (fn.name, fn.id))
                    w('  static std::shared_ptr<%s> create(%s);' % (s, self.params(fn.params, True)))
                    continue
                w('  // %s (%d)' % (fn.name, fn.id))
                w('  virtual %s %s(%s) = 0;' % (self.api_return(fn), member,
                                               self.params(fn.params[1:], True)))
                read = self.read_form(fn)
                if read is None:
                    continue
                result, rest, args, holds = read
                call = 'const_cast<%s*>(this)->%s(%s)' % (s, member, args)
                w('  %s %s(%s) const { return %s; }' % (
                    result, member, self.params(rest, True),
                    'read_only::view(%s)' % call if holds else call))
            w('};')
            w('')
        # Impl classes.
        for h in m.app_handles:
            s = m.stem(h)
            w('class %sImpl final : public %s, public OpaqueHandle {' % (s, s))
            w(' public:')
            w('  using OpaqueHandle::OpaqueHandle;')
            w('  OpaqueHandle& opaque() override { return *this; }')
            for fn in records[h]:
                member = self.record_member(fn)
                if member == 'create':
                    continue
                if self.read_form(fn) is not None:
                    w('  using %s::%s;' % (s, member))
                w('  %s %s(%s) override;' % (self.api_return(fn), member,
                                             self.params(fn.params[1:], False)))
            w('};')
            w('')

        # Free functions.
        namespaces = {}
        for fn in free:
            if fn.name == 'init_app':
                continue  # run by CoreLib::init
            namespaces.setdefault(self.free_namespace(fn), []).append(fn)
        for ns, fns in namespaces.items():
            w('namespace %s {' % ns)
            for fn in fns:
                w('// %s (%d, %s)' % (fn.name, fn.id, fn.kind))
                w('%s %s(%s);' % (self.api_return(fn), self.free_name(fn),
                                  self.params(fn.params, True)))
            w('}  // namespace %s' % ns)
            w('')

        # CoreLibApi.
        w('// One method per library function that the application calls.')
        w('class CoreLibApi {')
        w(' public:')
        w('  virtual ~CoreLibApi() = default;')
        for fn in m.app_fns:
            w('  virtual %s %s(%s) = 0;' % (self.api_return(fn), self.api_method(fn),
                                           self.params(fn.params, False)))
        w('};')
        w('')
        w('class CoreLibApiImpl final : public CoreLibApiImplPlatform, public CoreLibApi {')
        w(' public:')
        w('  using CoreLibApiImplPlatform::CoreLibApiImplPlatform;')
        for fn in m.app_fns:
            w('  %s %s(%s) override;' % (self.api_return(fn), self.api_method(fn),
                                         self.params(fn.params, False)))
        w('};')
        w('')
        w('}  // namespace quillon::client')
        w('')
        for cls in ('VeyraDevice', 'HidDevice'):
            w('template <>')
            w('struct std::hash<quillon::client::%s> {' % cls)
            w('  size_t operator()(const quillon::client::%s& d) const noexcept {' % cls)
            w('    return quillon::client::DeviceIdHash{}(d.id());')
            w('  }')
            w('};')
        return '\n'.join(L) + '\n'

    def call_args(self, params):
        return ', '.join(lower_camel(p.name) for p in params)

    def source(self):
        m = self.m
        records, device, hid, free = self.classify()
        L = []
        w = L.append
        w('// Generated by tools/gen_bridge_app.py from core/src/bridge_generated/functions.table.')
        w('// Do not edit: change the table and rebuild.')
        w('#include "core_lib_generated.h"')
        w('')
        w('#include "bridge/core_lib.h"')
        w('')
        w('namespace quillon::client {')
        w('')
        kinds = {'sync': 'CallKind::Sync', 'normal': 'CallKind::Normal', 'async': 'CallKind::Async'}
        w('const AppFunction kAppFunctions[%d] = {' % len(m.app_fns))
        for fn in m.app_fns:
            w('    {%d, %s, "%s", "%s", "%s"},' % (fn.id, kinds[fn.kind], fn.owner, fn.name,
                                                 self.api_method(fn)))
        w('};')
        w('')
        w('const CoreLibWire::TypeName kHandleTypeNames[kHandleTypeCount] = {')
        for h in m.app_handles:
            w('    {"%s", "%sImpl"},' % (h, m.stem(h)))
        w('};')
        w('')
        w('std::unique_ptr<CoreLibWire> CoreLibWire::fromExternalLibrary(')
        w('    std::shared_ptr<LibraryBinding> binding) {')
        w('  return std::make_unique<CoreLibWire>(std::move(binding), kHandleTypeNames, kHandleTypeCount);')
        w('}')
        w('')
        for e in m.used_enums:
            w('std::string toString(%s value) {' % e)
            w('  switch (value) {')
            for v in m.enums[e]:
                w('    case %s::%s:' % (e, v))
                w('      return "%s.%s";' % (e, v))
            w('  }')
            w('  return "%s." + std::to_string(static_cast<int32_t>(value));' % e)
            w('}')
            w('')
        # API methods.
        for fn in m.app_fns:
            ret = self.api_return(fn)
            w('%s CoreLibApiImpl::%s(%s) {' % (ret, self.api_method(fn), self.params(fn.params, False)))
            call = 'callNormal' if self.is_async(fn) else 'callSync'
            enc_params = fn.params
            lam = '[&](ArgumentEncoder& e) {' if enc_params else '[](ArgumentEncoder&) {'
            w('  return %s<%s, %s>(fn::%s, %s' % (call, self.wire(fn.result), self.error_wire(fn),
                                                  fn_const_name(fn), lam))
            for p in enc_params:
                w('    Codec<%s>::encode(e, %s);' % (self.wire(p.type), lower_camel(p.name)))
            w('  });')
            w('}')
            w('')
        # Value-handle methods.
        for cls, fns in (('VeyraDevice', device), ('HidDevice', hid)):
            for fn in fns:
                rest = fn.params[1:]
                args = ', '.join(['id_'] + [lower_camel(p.name) for p in rest])
                w('%s %s::%s(%s) const {' % (self.api_return(fn), cls, self.device_method(fn),
                                             self.params(rest, False)))
                w('  return CoreLib::instance().api().%s(%s);' % (self.api_method(fn), args))
                w('}')
                w('')
        # Record members.
        for h in m.app_handles:
            s = m.stem(h)
            for fn in records[h]:
                member = self.record_member(fn)
                if member == 'create':
                    w('std::shared_ptr<%s> %s::create(%s) {' % (s, s, self.params(fn.params, False)))
                    w('  return CoreLib::instance().api().%s(%s);' % (self.api_method(fn),
                                                                   self.call_args(fn.params)))
                    w('}')
                    w('')
                    continue
                rest = fn.params[1:]
                args = ', '.join(['*this'] + [lower_camel(p.name) for p in rest])
                w('%s %sImpl::%s(%s) {' % (self.api_return(fn), s, member, self.params(rest, False)))
                w('  return CoreLib::instance().api().%s(%s);' % (self.api_method(fn), args))
                w('}')
                w('')
        # Free functions.
        for fn in free:
            if fn.name == 'init_app':
                continue
            ns = self.free_namespace(fn)
            w('%s %s::%s(%s) {' % (self.api_return(fn), ns, self.free_name(fn),
                                   self.params(fn.params, False)))
            w('  return CoreLib::instance().api().%s(%s);' % (self.api_method(fn),
                                                           self.call_args(fn.params)))
            w('}')
            w('')
        w('}  // namespace quillon::client')
        return '\n'.join(L) + '\n'


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2].strip())
        return 2
    table_path, out_dir = argv[1], argv[2]
    try:
        gen = Gen(Model.load(table_path))
        header, source = gen.header(), gen.source()
    except (GenError, bridge_table.TableError, OSError) as e:
        print('gen_bridge_app: %s' % e, file=sys.stderr)
        return 1
    os.makedirs(out_dir, exist_ok=True)
    bridge_table.write_if_changed(os.path.join(out_dir, 'core_lib_generated.h'), header)
    bridge_table.write_if_changed(os.path.join(out_dir, 'core_lib_generated.cpp'), source)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
