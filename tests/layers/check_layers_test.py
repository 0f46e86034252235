#!/usr/bin/env python3
"""scripts/check-layers over small source trees, one per way an include can go wrong."""

import importlib.machinery
import importlib.util
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "check-layers"

# Every folder with one header, each including only what its layer may.
CLEAN = {
    "base/json.h": [],
    "platform/keychain.h": ["base/json.h"],
    "storage/vault.h": ["platform/keychain.h", "base/json.h"],
    "bridge/reply.h": ["storage/vault.h"],
    "files/export.h": ["storage/vault.h"],
    "windows/card_window.h": ["bridge/reply.h", "files/export.h"],
    "app/app_delegate.h": ["windows/card_window.h", "bridge/reply.h"],
    "app/menus.h": [],
    "app/cards_host.cpp": ["app/app_delegate.h", "cards/cards_controller.h"],
    "cards/cards_controller.h": ["files/export.h", "bridge/reply.h"],
    "files/source_reveal.cpp": ["files/export.h"],
}


def load_script():
    loader = importlib.machinery.SourceFileLoader("check_layers", str(SCRIPT))
    spec = importlib.util.spec_from_loader("check_layers", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def run(tree):
    with tempfile.TemporaryDirectory() as root:
        for name, includes in tree.items():
            path = Path(root, name)
            path.parent.mkdir(parents=True, exist_ok=True)
            lines = ["// fixture"] + [f'#include "{inc}"' for inc in includes]
            path.write_text("\n".join(lines) + "\n", encoding="utf-8")
        done = subprocess.run([sys.executable, str(SCRIPT), root], capture_output=True, text=True)
        return done.returncode, done.stderr


class CheckLayersTest(unittest.TestCase):
    def test_a_tree_that_keeps_the_layers_passes(self):
        code, errors = run(CLEAN)
        self.assertEqual((code, errors), (0, ""))

    def test_each_wrong_include_is_named_with_its_file_line_and_rule(self):
        cases = [
            ("a platform header reaching up to storage",
             {"platform/screens.h": ["base/json.h", "storage/vault.h"]},
             'src/platform/screens.h:3: #include "storage/vault.h": platform/ (platform) '
             "may not include storage/ (storage), a higher layer"),
            ("platform code reaching a feature",
             {"platform/linux/web_view.cpp": ["bridge/reply.h"]},
             'src/platform/linux/web_view.cpp:2: #include "bridge/reply.h": platform/ '
             "(platform) may not include bridge/ (features), a higher layer"),
            ("a feature its rule does not name",
             {"bridge/dispatcher.cpp": ["windows/card_window.h"]},
             'src/bridge/dispatcher.cpp:2: #include "windows/card_window.h": bridge/ may '
             "include only base/, platform/, storage/; not windows/"),
            ("a feature reaching an app header",
             {"cards/copy.cpp": ["app/menus.h"]},
             'src/cards/copy.cpp:2: #include "app/menus.h": app/menus.h is part of the '
             "composition root (app), which only app may include"),
            ("a feature reaching the composition root's controller",
             {"files/source_request.h": ["files/export.h", "app/app_delegate.h"]},
             'src/files/source_request.h:3: #include "app/app_delegate.h": '
             "app/app_delegate.h is part of the composition root (app), which only app may "
             "include"),
            ("storage reaching the composition root",
             {"storage/import_action.cpp": ["storage/vault.h", "app/app_delegate.h"]},
             'src/storage/import_action.cpp:3: #include "app/app_delegate.h": '
             "app/app_delegate.h is part of the composition root (app), which only app may "
             "include"),
            ("a folder without a rule",
             {"widgets/orb.h": ["base/json.h"]},
             'src/widgets/orb.h:2: #include "base/json.h": folder widgets/ has no rule'),
        ]
        for name, wrong, message in cases:
            with self.subTest(name):
                code, errors = run({**CLEAN, **wrong})
                self.assertEqual(code, 1, errors)
                self.assertIn(message, errors)

    def test_rules_that_allow_a_folder_cycle_or_an_upward_include_fail(self):
        module = load_script()
        cases = [
            ("features in a cycle",
             {"windows": ("features", ["cardlist"])},
             "rules allow the folder cycle cardlist -> windows -> cardlist"),
            ("storage allowed a feature",
             {"storage": ("storage", ["base", "platform", "files"])},
             "rule of storage/ (storage) lets it include files/ (features), a higher layer"),
        ]
        for name, change, message in cases:
            with self.subTest(name):
                saved = dict(module.RULES)
                module.RULES.update(change)
                try:
                    self.assertIn(message, module.check_table())
                finally:
                    module.RULES.clear()
                    module.RULES.update(saved)
        self.assertEqual(module.check_table(), [], "the rules as committed")


if __name__ == "__main__":
    unittest.main()
