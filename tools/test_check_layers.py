#!/usr/bin/env python3
"""The layering check (check_layers.py) over a copy of app/src with one line planted.

    python3 tools/test_check_layers.py APP_SRC

Each case plants one line (an include, a name of a bridge handle, or a write through a part's
record) into a copy of the tree (the sources and the CMakeLists.txt files) and runs the check: an
upward include, a handle named above the device model or a write through a part's record from the
logic or the screens must fail with its rule named, an allowed one must pass. The unchanged tree passes (the check's own test), so every failure here is the
planted line's.
"""

import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).resolve().parent / 'check_layers.py'
SOURCE = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else 'app/src').resolve()

# (file under app/src, planted line, a part of the expected report or None when allowed)
CASES = [
    # A layer above.
    ('logic/keys/key_table.cpp', '#include "ui/theme/frame_theme.h"', 'logic includes ui'),
    ('logic/shell/welcome.cpp', '#include "screens/page.h"', 'logic includes screens'),
    ('device/device.cpp', '#include "ui/texts.h"', 'device includes ui'),
    ('device/device.cpp', '#include "logic/keys/key_data.h"', 'device includes logic'),
    ('bridge/codec.cpp', '#include "device/device.h"', 'bridge includes device'),
    ('ui/texts.cpp', '#include "screens/page.h"', 'ui includes screens'),
    # The bridge from the toolkit and the screens, but for the printer and the gallery.
    ('ui/texts.cpp', '#include "bridge/core_lib.h"', 'ui includes the bridge'),
    ('screens/keymap/keymap_page.h', '#include "core_lib_generated.h"',
     'screens includes the bridge'),
    ('screens/shell/welcome_page.cpp', '#  include "bridge/future.h"',
     'screens includes the bridge'),
    ('screens/keymap/keymap_page.cpp', '#include "bridge/diagnostics.h"', None),
    ('screens/keymap/keymap_shots.cpp', '#include "bridge/library.h"', None),
    ('ui/shots/sim_devices.h', '#include "bridge/ports.h"', None),
    ('logic/keys/key_table.cpp', '#include "bridge/core_lib.h"', None),
    # Logic modules by their links (logic/l10n links no other module; keymap links keys).
    ('logic/l10n/locale.cpp', '#include "logic/keys/key_data.h"',
     'logic/l10n includes logic/keys, which its target does not link'),
    ('logic/keys/key_table.cpp', '#include "logic/keymap/keyboard_rules.h"',
     'logic/keys includes logic/keymap'),
    ('logic/keymap/special_key.cpp', '#include "logic/keys/key_data.h"', None),
    ('logic/firmware/firmware_info.cpp', '#include "logic/l10n/texts_table.h"', None),
    ('logic/advanced_keys/bindings.cpp', '#include "logic/script/instruction_set.h"',
     'logic/advanced_keys includes logic/script'),
    # Page modules of the screens, and a page folder added later.
    ('screens/keymap/keymap_page.cpp', '#include "screens/advanced_keys/look.h"',
     'page module screens/keymap includes page module screens/advanced_keys'),
    ('screens/firmware/firmware_update_page.cpp', '#include "screens/keymap/keymap_page.h"',
     'page module screens/firmware includes page module screens/keymap'),
    ('screens/lighting/lighting_page.cpp', '#include "screens/keymap/keymap_page.h"',
     'page module screens/lighting includes page module screens/keymap'),
    ('screens/keymap/keymap_page.cpp', '#include "screens/keyboard/keyboard_view.h"', None),
    ('screens/advanced_keys/panels.cpp', '#include "screens/frames/frame_parts.h"', None),
    ('screens/shell/welcome_page.cpp', '#include "screens/keymap/keymap_page.h"', None),
    ('screens/page_catalog.cpp', '#include "screens/firmware/firmware_update_page.h"', None),
    # The bridge's keyboard handles: the bridge and the device model only (and the gallery).
    ('logic/firmware/firmware_upgrade.cpp', 'const client::HidDevice port(id);',
     'logic names client::HidDevice, a bridge handle'),
    ('logic/shell/welcome.h', 'void route(const client::VeyraDevice& device);',
     'logic names client::VeyraDevice, a bridge handle'),
    ('screens/shell/shell_widgets.cpp', 'using client::VeyraDevice;',
     'screens names client::VeyraDevice, a bridge handle'),
    ('screens/frames/sixty_frame_view.cpp', 'auto status = context.currentDevice->getStatus();',
     'screens names currentDevice'),
    ('logic/shell/sixty_frame.cpp', 'if (!context_.currentDevice) return;',
     'logic names currentDevice'),
    ('screens/frames/frames_shots.cpp', 'const client::VeyraDevice keyboard(id);', None),
    ('ui/shots/sim_devices.cpp', 'const client::HidDevice keyboard(id);', None),
    ('device/keyboards.cpp', 'const client::HidDevice keyboard(id);', None),
    ('bridge/handles.cpp', 'const client::VeyraDevice keyboard(id);', None),
    ('logic/shell/welcome.cpp', 'model::VeyraDevice::close(id);', None),
    ('logic/shell/welcome.cpp', '// not a client::VeyraDevice but its id', None),
    ('screens/shell/welcome_page.cpp', '/* currentDevice went */', None),
    # A write through a record of the model's parts, from the logic or the screens.
    ('logic/lighting/page_logic.cpp', '_model->ledEffect.ledEffect->mode(uint8_t{3});',
     "logic writes through a part's record (mode with a value)"),
    ('screens/advanced_keys/panels.cpp',
     'model->advancedKeys.entries()[0]->binding->funcOpt(0, uint8_t{2});',
     "screens writes through a part's record (funcOpt with a value)"),
    ('logic/macros/macro_page.cpp', 'part->keyInfo->keyData(0, data);',
     "logic writes through a part's record (keyData with a value)"),
    ('logic/performance/calibration.cpp', 'zone->ambientLed->brightness(uint8_t{10});',
     "logic writes through a part's record (brightness with a value)"),
    ('screens/settings/settings_tabs.cpp',
     'auto record = std::const_pointer_cast<client::GamePadCfg>(model->gamePad.gamePadCfg.get());',
     'screens casts a record of the bridge to writable'),
    ('logic/keymap/keymap_handler.cpp', 'const_cast<client::KeyInfo&>(*part->keyInfo).valid(1);',
     'logic casts a record of the bridge to writable'),
    # Reads of a part's record, a write of the page's own copy, and the device model itself.
    ('logic/lighting/page_logic.cpp', 'const auto d = part->keyInfo->keyData(1);', None),
    ('logic/lighting/page_logic.cpp', 'auto copy = _model->ledEffect.ledEffect->deepClone();', None),
    ('logic/lighting/page_logic.cpp', 'copy->mode(uint8_t{3});', None),
    ('screens/advanced_keys/editors.cpp', '_info->binding->funcOpt(0, uint8_t{2});', None),
    ('device/device.cpp', 'ledEffect.ledEffect->mode(uint8_t{3});', None),
    ('logic/macros/editor_rules.cpp', 'auto* step = const_cast<MacroInstr*>(selectedStep());', None),
    # Not an include.
    ('device/device.cpp', '// #include "ui/texts.h"', None),
    ('device/device.cpp', '/* #include "screens/page.h" */', None),
]


def run(tree):
    return subprocess.run([sys.executable, str(CHECK), str(tree)], capture_output=True,
                          text=True, check=False)


class CheckLayers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.tree = pathlib.Path(cls.folder.name) / 'src'
        shutil.copytree(SOURCE, cls.tree, ignore=lambda d, names: [
            n for n in names if not (pathlib.Path(d, n).is_dir() or n.endswith(('.h', '.cpp'))
                                     or n == 'CMakeLists.txt')])

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_the_tree_passes(self):
        result = run(self.tree)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_planted_includes(self):
        for relative, line, expected in CASES:
            with self.subTest(file=relative, line=line):
                path = self.tree / relative
                existed = path.exists()
                before = path.read_text(encoding='utf-8') if existed else ''
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(before + '\n' + line + '\n', encoding='utf-8')
                try:
                    result = run(self.tree)
                finally:
                    if existed:
                        path.write_text(before, encoding='utf-8')
                    else:
                        path.unlink()
                if expected is None:
                    self.assertEqual(result.returncode, 0, result.stdout)
                else:
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    self.assertIn(f'{relative}:', result.stdout)
                    self.assertIn(expected, result.stdout)
                    self.assertEqual(len(result.stdout.splitlines()), 1, result.stdout)

    def test_a_link_allows_the_include(self):
        # Linking logic/keys from logic/l10n makes its include of keys one of its own.
        cmake = self.tree / 'logic/l10n/CMakeLists.txt'
        source = self.tree / 'logic/l10n/locale.cpp'
        cmake_before, source_before = cmake.read_text(), source.read_text()
        try:
            source.write_text(source_before + '\n#include "logic/keys/key_data.h"\n')
            self.assertEqual(run(self.tree).returncode, 1)
            cmake.write_text(cmake_before.replace(
                'target_link_libraries(quillon_l10n PUBLIC',
                'target_link_libraries(quillon_l10n PUBLIC quillon_keys'))
            result = run(self.tree)
            self.assertEqual(result.returncode, 0, result.stdout)
        finally:
            cmake.write_text(cmake_before)
            source.write_text(source_before)


if __name__ == '__main__':
    unittest.main(argv=sys.argv[:1])
