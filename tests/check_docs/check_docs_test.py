#!/usr/bin/env python3
"""scripts/check-docs on a small tree of its own: the tree as it should be
passes, and each document that names something that is not so fails with
the line that says what. Run on the host by CTest, without Wine:

    check_docs_test.py PATH/TO/scripts/check-docs
"""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = None

USAGE = r'''
std::string UsageText() {
  return std::string("usage: zarn_demo [--dll PATH] [--module NAME] [--signal ") + SignalNames() + "]\n" +
         "                 [--frames N]\n";
}
int ParseOptions() {
  if (arg == "--help") {}
  if (arg == "--dll") {}
  if (arg == "--module") {}
  if (arg == "--frames") {}
}
'''

CMAKE = '''
set(ZARN_TEST_TIMEOUT 60)
set(ZARN_TEST_TIMEOUT_slow 300)
add_test(NAME scripted COMMAND python3 x.py)
set_tests_properties(scripted PROPERTIES TIMEOUT 90)
'''

ARCHITECTURE = '''# Architecture

The seam is `src/base/platform.h`, read by `base/platform.h` includes;
`scripts/demo` runs it. See [the player](player.md#start).

## How the tests are laid out

Each program has a time limit of 60 s (300 s for `slow`, 90 s for
`scripted`). The tests: `fast`, `slow` and `scripted`.
'''

GUIDE = '''Options
  --dll PATH      another plug-in
  --module NAME   which module
  --signal NAME   a built-in signal: sine or
                  music
  --frames N      how many pictures
'''

SIGNALS = '''
const SignalEntry kSignals[] = {{"sine", Sine, 1.0},
                                {"music", Music, 8.0}};
'''

TREE = {
    "README.md": "Run `scripts/demo`, then `zarn_demo.exe --frames 10`.\n",
    "docs/architecture.md": ARCHITECTURE,
    "docs/player.md": "# Player\n\n`--dll PATH` and `--help`.\n\n    zarn_demo.exe --module carpet\n",
    "docs/user_guide.txt": GUIDE,
    "scripts/demo": "#!/bin/sh\n",
    "src/base/platform.h": "#pragma once\n",
    "tools/demo/player_options.cpp": USAGE,
    "tools/demo/signals.cpp": SIGNALS,
    "tests/CMakeLists.txt": CMAKE,
    "tests/fast/fast_test.cpp": "",
    "tests/slow/slow_test.cpp": "",
    "tests/fakes/fake.cpp": "",
}


def run(tree):
    with tempfile.TemporaryDirectory() as root:
        for rel, text in tree.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout + done.stderr


def changed(rel, old, new):
    tree = dict(TREE)
    assert old in tree[rel], f"{old!r} is not in {rel}"
    tree[rel] = tree[rel].replace(old, new)
    return tree


class CheckDocs(unittest.TestCase):
    def test_the_tree_as_it_should_be_passes(self):
        code, output = run(TREE)
        self.assertEqual((code, output), (0, ""))

    # The document, what it says instead, and the line the check must print.
    FAULTS = [
        ("a file that is gone",
         "docs/architecture.md", "`src/base/platform.h`", "`installer/winamp_ini.nsh`",
         "docs/architecture.md:3: names `installer/winamp_ini.nsh`, which is not in the tree"),
        ("a file named by its tail",
         "docs/architecture.md", "`base/platform.h`", "`base/plat.h`",
         "names `base/plat.h`, which is not in the tree"),
        ("a source file named alone",
         "docs/architecture.md", "`scripts/demo` runs", "`scene.cpp` runs",
         "names `scene.cpp`, which is not in the tree"),
        ("a link to a page that is not there",
         "docs/architecture.md", "(player.md#start)", "(players.md#start)",
         "links to players.md, which is not in the tree"),
        ("a script that is not there",
         "README.md", "Run `scripts/demo`", "Run scripts/play",
         "README.md:1: names scripts/play, which does not exist"),
        ("an option the player does not have, on its command line",
         "README.md", "--frames 10", "--frame 10",
         "README.md:1: names the player option --frame, which its usage text does not have"),
        ("an option the player does not have, in an indented command",
         "docs/player.md", "zarn_demo.exe --module carpet", "zarn_demo.exe --modul carpet",
         "docs/player.md:5: names the player option --modul"),
        ("an option the player does not have, alone on its page",
         "docs/player.md", "`--dll PATH`", "`--library PATH`",
         "docs/player.md:3: names the player option --library"),
        ("an option the player does not have, in the user guide",
         "docs/user_guide.txt", "--dll PATH", "--plugin PATH",
         "docs/user_guide.txt:2: names the player option --plugin"),
        ("an option of the usage text the user guide leaves out",
         "docs/user_guide.txt", "  --frames N      how many pictures\n", "",
         "docs/user_guide.txt:0: leaves out the player option --frames of its usage text"),
        ("a signal of the table the user guide leaves out",
         "docs/user_guide.txt", "                  music\n", "",
         "docs/user_guide.txt:0: its --signal entry leaves out the signal music"),
        ("a test program that is not there",
         "docs/architecture.md", "`fast`, `slow`", "`quick`, `fast`, `slow`",
         "names `quick` among the tests"),
        ("a test the layout leaves out",
         "docs/architecture.md", "`fast`, `slow` and", "`slow` and",
         "the tests' layout leaves out the test `fast`"),
        ("a wrong time limit of one program",
         "docs/architecture.md", "300 s for `slow`", "240 s for `slow`",
         "gives `slow` a time limit of 240 s; tests/CMakeLists.txt sets 300 s"),
        ("a wrong time limit of a test added by hand",
         "docs/architecture.md", "90 s for\n`scripted`", "120 s for\n`scripted`",
         "gives `scripted` a time limit of 120 s; tests/CMakeLists.txt sets 90 s"),
        ("a wrong time limit of every other program",
         "docs/architecture.md", "time limit of 60 s", "time limit of 30 s",
         "gives a time limit of 30 s; tests/CMakeLists.txt sets 60 s"),
        ("a time limit in words the check cannot read",
         "docs/architecture.md", "300 s for `slow`", "`slow` has 300 s",
         "states a time limit (300 s) the check cannot read"),
    ]

    def test_each_false_document_fails(self):
        for what, rel, old, new, expected in self.FAULTS:
            with self.subTest(what):
                code, output = run(changed(rel, old, new))
                self.assertEqual(code, 1, output)
                self.assertIn(expected, output)

    def test_a_usage_option_gone_from_the_player_fails_its_documents(self):
        tree = changed("tools/demo/player_options.cpp", ' [--module NAME]', '')
        tree["tools/demo/player_options.cpp"] = tree["tools/demo/player_options.cpp"].replace(
            'if (arg == "--module") {}', '')
        code, output = run(tree)
        self.assertEqual(code, 1, output)
        self.assertIn("docs/player.md:5: names the player option --module", output)

    def test_what_runs_make_and_patterns_are_not_paths(self):
        tree = changed("README.md", "Run `scripts/demo`",
                       "Run `scripts/demo` (`out/demo/`, `build/tools/zarn_demo.exe`, "
                       "`dist/vis_zarn-VERSION.zip`, `DIR/frame_NNNNN.png`, `C:\\Winamp`, 1/50, `4:3`)")
        self.assertEqual(run(tree), (0, ""))


if __name__ == "__main__":
    CHECK = sys.argv.pop(1)
    unittest.main()
