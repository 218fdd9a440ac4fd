"""The mutation tool's own parts: the lines a diff added, and each operator
on lines of the kinds this project has. Run by CTest (mutate_tool):
    python3 tests/mutate/mutate_test.py scripts/mutate
"""

import os
import subprocess
import sys
import tempfile
import threading
import time
import types
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "..", "scripts", "mutate")
# The script has no .py name: its text is run as the body of a module,
# registered first so that its dataclasses can find their module.
mutate = types.ModuleType("mutate")
mutate.__file__ = SCRIPT
sys.modules["mutate"] = mutate
with open(SCRIPT, encoding="utf-8") as source:
    exec(compile(source.read(), SCRIPT, "exec"), mutate.__dict__)


def mutated_lines(path, line):
    """The mutated texts of one line given alone, and their descriptions."""
    return [(m.mutated, m.change) for m in mutate.mutants_for_file(path, line, {1})]


def texts(path, line):
    return [text for text, _ in mutated_lines(path, line)]


DIFF = """\
diff --git a/src/plugin/a.cpp b/src/plugin/a.cpp
index 1111111..2222222 100644
--- a/src/plugin/a.cpp
+++ b/src/plugin/a.cpp
@@ -3,0 +4,2 @@ int F()
+  if (x) return 1;
+  return 0;
@@ -10 +12 @@ int G()
-  old();
+  new_call();
@@ -20,2 +21,0 @@ int H()
-  gone();
-  gone();
diff --git a/src/old.cpp b/src/old.cpp
deleted file mode 100644
--- a/src/old.cpp
+++ /dev/null
@@ -1,2 +0,0 @@
-int a;
-int b;
diff --git a/installer/zarn.nsi b/installer/zarn.nsi
new file mode 100644
--- /dev/null
+++ b/installer/zarn.nsi
@@ -0,0 +1,3 @@
+Name "x"
+++ count
+Section
"""


class AddedLines(unittest.TestCase):
    def test_the_new_files_line_numbers_of_each_hunk(self):
        added = mutate.parse_added_lines(DIFF)
        # A line starting '++' added to a new file is content, not a header.
        self.assertEqual(added, {"src/plugin/a.cpp": {4, 5, 12},
                                 "installer/zarn.nsi": {1, 2, 3}})

    def test_only_cpp_and_nsis_files_of_the_three_areas(self):
        cases = [("src/plugin/a.cpp", True), ("tools/host/x.h", True),
                 ("installer/zarn.nsi", True), ("installer/ini_tool.cpp", True),
                 ("tests/plugin/a_test.cpp", False), ("docs/x.md", False),
                 ("tools/bench/summarize.py", False), ("tools/CMakeLists.txt", False),
                 ("srcx/a.cpp", False)]
        for path, expected in cases:
            with self.subTest(path=path):
                self.assertEqual(mutate.mutable_path(path), expected)

    def test_files_chosen_by_pattern(self):
        lines = {"src/plugin/a.cpp": {1}, "tools/host/b.cpp": {2}, "installer/zarn.nsi": {3}}
        self.assertEqual(mutate.select_files(lines, None), lines)
        self.assertEqual(mutate.select_files(lines, ["tools/*"]), {"tools/host/b.cpp": {2}})
        self.assertEqual(mutate.select_files(lines, ["*.nsi", "src/plugin/*"]),
                         {"src/plugin/a.cpp": {1}, "installer/zarn.nsi": {3}})

    def test_only_the_lines_asked_for_are_mutated(self):
        text = "bool A() { return true; }\nbool B() { return true; }\n"
        found = mutate.mutants_for_file("src/a.cpp", text, {2})
        self.assertEqual([m.line for m in found], [2])


class CppOperators(unittest.TestCase):
    def test_each_operand_of_a_logical_operator_dropped(self):
        cases = [
            ("  if (a && b) {", {"  if (b) {", "  if (a) {"}),
            ("  return x > 0 || y;", {"  return y;", "  return x > 0;"}),
            # '&&' binds tighter than '||': its operands stop at the '||'.
            ("  ok = a || b && c;", {"  ok = b && c;", "  ok = a;",
                                     "  ok = a || c;", "  ok = a || b;"}),
            ("  if (F(a, b) && (c || d))", {"  if ((c || d))", "  if (F(a, b))",
                                            "  if (F(a, b) && (d))",
                                            "  if (F(a, b) && (c))"}),
            # The other operand on the line before: only this one can go.
            ("      && b) {", set()),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                got = {t for t, _ in mutate.logical_operand_mutants(line, line)}
                self.assertEqual(got, expected)

    def test_a_chain_gives_each_operand_dropped_once(self):
        got = texts("src/a.cpp", "  if (a || b || c)")
        self.assertEqual(got, ["  if (b || c)", "  if (a || c)", "  if (a || b)",
                               "  if (!(a || b || c))"])

    def test_a_condition_negated_where_it_closes_on_its_line(self):
        self.assertIn("  if (!(a < b)) {", texts("src/a.cpp", "  if (a < b) {"))
        self.assertIn("  while (!(Next(&x)))", texts("src/a.cpp", "  while (Next(&x))"))
        self.assertEqual(mutate.negate_mutants("  if (a &&", "  if (a &&"), [])

    def test_relations_swapped_but_not_template_brackets_or_shifts(self):
        cases = [
            ("  if (n < size)", "  if (n <= size)"),
            ("  if (n <= size)", "  if (n < size)"),
            ("  if (n > size)", "  if (n >= size)"),
            ("  if (n >= size)", "  if (n > size)"),
            ("  if (n == size)", "  if (n != size)"),
            ("  if (n != size)", "  if (n == size)"),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual([t for t, _ in mutate.relation_mutants(line, line)],
                                 [expected])
        for line in ("  std::vector<int> v;", "  x = y << 2;",
                     "  auto p = static_cast<int>(y);", "  a->b = 1;"):
            with self.subTest(line=line):
                self.assertEqual(mutate.relation_mutants(line, line), [])
        changes = [
            ("  if (n >= size)", "`n >= size` -> `n > size`"),
            ("  if (lstrlenA(name) >= static_cast<int>(N))",
             "`lstrlenA(name) >= static_cast<int>(N)` -> `lstrlenA(name) > static_cast<int>(N)`"),
            ("  ok = c != ' ' && x;", "`c != ' '` -> `c == ' '`"),
            ("  if (a[i + 1] < b)", "`a[i + 1] < b` -> `a[i + 1] <= b`"),
        ]
        for line, expected in changes:
            with self.subTest(line=line):
                masked = mutate.mask_cpp_lines([line])[0]
                _, change = mutate.relation_mutants(line, masked)[0]
                self.assertEqual(change, expected)

    def test_nothing_inside_strings_or_comments(self):
        line = '  Log("a < b && c");  // if (x == y) return true;'
        self.assertEqual(texts("src/a.cpp", line), ['  (void)0;'])
        block = "/* if (a && b)\n   return true; */\nint x;"
        self.assertEqual(mutate.mutants_for_file("src/a.cpp", block, {1, 2}), [])
        self.assertEqual(mutate.mutants_for_file("src/a.cpp", "#if A > 1 && B\n", {1}), [])

    def test_return_values_and_exit_codes(self):
        cases = [
            ("  return true;", "  return false;"),
            ("  return false;", "  return true;"),
            ("  return TRUE;", "  return FALSE;"),
            ("  return S_OK;", "  return E_FAIL;"),
            ("    return hr;", "    return S_OK;"),
            ("  return 0;", "  return 1;"),
            ("  return 3;", "  return 0;"),
            ("  ExitProcess(2);", "  ExitProcess(0);"),
            ("  exit(0);", "  exit(1);"),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertIn(expected, [t for t, _ in mutate.return_value_mutants(line, line)])
        self.assertEqual(mutate.return_value_mutants("  return count;", "  return count;"), [])

    def test_a_call_statement_dropped_but_not_a_declaration_or_assignment(self):
        cases = [
            ("  ReleaseField(&surface);", ["  (void)0;"]),
            ("    g_context->Teardown();", ["    (void)0;"]),
            ("  box.Close();", ["  (void)0;"]),
            ("  delete[] buffer;", ["  (void)0;"]),
            ("  (void)SetEvent(h);", ["  (void)0;"]),
            ("  int n = Count();", []),
            ("  DWORD written(0);", []),
            ("  return Close();", []),
            ("  return (Close());", []),
            ("  while (Next(&x));", []),
            ("  if (x) Close();", []),
            ("  Log(a,", []),
            ("  F(a) + G(b);", []),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual([t for t, _ in mutate.drop_call_mutants(line, line)],
                                 expected)

    def test_bounds_moved_by_one(self):
        self.assertEqual([t for t, _ in mutate.bound_mutants(
            "  if (n > size - 1)", "  if (n > size - 1)")], ["  if (n > size)"])
        self.assertEqual([t for t, _ in mutate.bound_mutants(
            "  char b[N + 1];", "  char b[N + 1];")], ["  char b[N];"])
        self.assertEqual(mutate.bound_mutants("  x = y - 10;", "  x = y - 10;"), [])
        self.assertEqual([t for t, _ in mutate.array_size_mutants(
            "  wchar_t path[MAX_PATH];", "  wchar_t path[MAX_PATH];")],
            ["  wchar_t path[(MAX_PATH) - 1];"])
        self.assertEqual(mutate.array_size_mutants("  x = a[i];", "  x = a[i];"), [])

    def test_every_mutant_differs_from_its_line_and_applies_to_it(self):
        text = "int F(int a, int b) {\n  if (a < b && b > 0)\n    return 1;\n  Done();\n}\n"
        found = mutate.mutants_for_file("src/a.cpp", text, {1, 2, 3, 4, 5})
        self.assertTrue(found)
        for m in found:
            with self.subTest(change=m.change):
                self.assertNotEqual(m.mutated, m.original)
                changed = mutate.apply_mutant(text, m).split("\n")
                self.assertEqual(changed[m.line - 1], m.mutated)
                self.assertEqual(len(changed), len(text.split("\n")))
        stale = mutate.Mutant("src/a.cpp", 2, "  other", "x", "c")
        with self.assertRaises(ValueError):
            mutate.apply_mutant(text, stale)


class NsisOperators(unittest.TestCase):
    def test_tests_negated_and_their_relations_swapped(self):
        got = texts("installer/zarn.nsi", "  ${If} $R4 >= 0")
        self.assertEqual(got, ["  ${IfNot} $R4 >= 0", "  ${If} $R4 > 0"])
        got = texts("installer/zarn.nsi", "  ${ElseIf} $R0 == 10")
        self.assertEqual(got, ["  ${ElseIfNot} $R0 == 10", "  ${ElseIf} $R0 != 10"])
        self.assertIn("  ${If} $R0 <> 1", texts("installer/zarn.nsi", "  ${If} $R0 = 1"))

    def test_an_and_or_clause_dropped(self):
        got = texts("installer/zarn.nsi", "  ${AndIf} $R0 != $Plugins")
        self.assertIn("  ; (dropped)", got)
        self.assertIn("  ${AndIfNot} $R0 != $Plugins", got)
        self.assertIn("  ${OrIf} ${FileExists} x",
                      texts("installer/zarn.nsi", "  ${OrIfNot} ${FileExists} x"))

    def test_statements_dropped_and_exit_codes_changed(self):
        self.assertEqual(texts("installer/zarn.nsi", '  Delete "$R0\\x.exe"'),
                         ["  ; (dropped)"])
        self.assertEqual(texts("installer/zarn.nsi", "    Call ZarnSetAside"),
                         ["    ; (dropped)"])
        self.assertEqual(texts("installer/zarn.nsi", "!define ZARN_EXIT_FAILED 2"),
                         ["!define ZARN_EXIT_FAILED 3"])
        self.assertIn("  SetErrorLevel 0", texts("installer/zarn.nsi", "  SetErrorLevel 5"))

    def test_nothing_in_comments_or_strings(self):
        self.assertEqual(texts("installer/zarn.nsi", "; ${If} $R0 == 1"), [])
        self.assertEqual(texts("installer/zarn.nsi", '  DetailPrint "${If} a == b"'), [])
        self.assertEqual(texts("installer/zarn.nsi", '  !define NAME "Zarn"'), [])
        # '#' inside a word is not a comment.
        self.assertIn("  ${If} a#b != $R0", texts("installer/zarn.nsi", "  ${If} a#b == $R0"))


class Sampling(unittest.TestCase):
    def test_a_fixed_sample_in_order_and_none_when_under_the_cap(self):
        items = list(range(100))
        a = mutate.sample(items, 10, 7)
        self.assertEqual(a, mutate.sample(items, 10, 7))
        self.assertEqual(len(a), 10)
        self.assertEqual(a, sorted(a))
        self.assertNotEqual(a, mutate.sample(items, 10, 8))
        self.assertEqual(mutate.sample(items, 200, 1), items)
        self.assertEqual(mutate.sample(items, None, 1), items)


class Targets(unittest.TestCase):
    def test_the_test_programs_or_everything(self):
        b = "/w/build"
        wine = "/w/scripts/wine-run"
        settings = {"name": "settings", "command": [wine, b + "/tests/test_settings.exe", "-x"]}
        plugin = {"name": "plugin", "command": [wine, b + "/tests/test_plugin.exe"]}
        python = {"name": "mutate_tool", "command": ["/usr/bin/python3", "/w/t.py"]}
        bash = {"name": "small_fs", "command": ["/usr/bin/bash", "/w/small_fs.sh"]}
        soak = {"name": "leak", "command": [wine, b + "/tools/soak/zarn_soak.exe",
                                            "--dll", "Z:" + b + "/tools/vis_zarn_leak16k.dll"]}
        other_tree = {"name": "x", "command": [wine, "/elsewhere/build/tests/test_x.exe"]}
        cases = [
            ([settings, plugin], ["test_plugin", "test_settings", "vis_zarn"]),
            ([settings, python], ["test_settings", "vis_zarn"]),
            ([settings, bash], None),
            ([soak], None),
            ([other_tree], None),
            ([{"name": "empty", "command": []}], None),
        ]
        for tests, expected in cases:
            with self.subTest(tests=[t["name"] for t in tests]):
                self.assertEqual(mutate.targets_for_tests(tests, b), expected)


class TestsEnvironment(unittest.TestCase):
    def test_a_script_a_test_starts_runs_inside_the_lock_the_copys_session_holds(self):
        lib = os.path.join(os.path.dirname(SCRIPT), "lib.sh")
        with tempfile.TemporaryDirectory() as tree:
            os.makedirs(os.path.join(tree, "scripts"))
            os.makedirs(os.path.join(tree, "build"))
            with open(lib, encoding="utf-8") as f, \
                    open(os.path.join(tree, "scripts", "lib.sh"), "w", encoding="utf-8") as out:
                out.write(f.read())
            lock = os.path.join(tree, "build", ".run.lock")
            # The copy's session: a process that holds the tree's lock.
            holder = subprocess.Popen(["flock", lock, "bash", "-c", "echo held; cat"],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                      start_new_session=True)
            try:
                self.assertEqual(holder.stdout.readline().strip(), "held")
                self.assertNotEqual(subprocess.run(["flock", "-n", lock, "true"]).returncode, 0,
                                    "the lock was not taken")
                build = os.path.join(tree, "build")
                clean = {k: v for k, v in os.environ.items() if not k.startswith("ZARN_")}
                env = mutate.tests_env(clean, {"ZARN_TREE_LOCK": build,
                                               "ZARN_LOCK_HOLDER": build, "DISPLAY": ":9"})
                self.assertEqual(env["DISPLAY"], ":9")
                run = subprocess.run(["bash", "-c", f"source {tree}/scripts/lib.sh; echo inside"],
                                     env=env, capture_output=True, text=True, timeout=30)
                self.assertEqual(run.stdout.strip(), "inside", run.stderr)
            finally:
                holder.stdin.close()
                holder.wait(timeout=30)


class Processes(unittest.TestCase):
    def test_a_run_past_its_bound_is_ended_with_its_whole_group(self):
        procs = mutate.Processes()
        with tempfile.TemporaryDirectory() as folder:
            child_pid = os.path.join(folder, "child")
            # The shell's child stands for a test program under CTest.
            script = f"sleep 600 >/dev/null 2>&1 & echo $! > {child_pid}; wait"
            status, _, timed_out = procs.run(["sh", "-c", script], timeout=1)
            self.assertTrue(timed_out)
            self.assertIsNone(status)
            with open(child_pid) as f:
                pid = int(f.read())
            try:
                self.assertFalse(alive(pid), "the group's other process outlived the bound")
            finally:
                if alive(pid):
                    os.kill(pid, 9)

    def test_an_interrupt_asks_first_so_that_make_can_delete_its_half_made_file(self):
        procs = mutate.Processes()
        with tempfile.TemporaryDirectory() as folder:
            ready = os.path.join(folder, "ready")
            marker = os.path.join(folder, "marker")
            child = ("import signal, sys\n"
                     "def term(*_):\n"
                     f"    open({marker!r}, 'w').write('asked')\n"
                     "    sys.exit(0)\n"
                     "signal.signal(signal.SIGTERM, term)\n"
                     f"open({ready!r}, 'w').close()\n"
                     "signal.pause()\n")
            outcome = []
            runner = threading.Thread(target=lambda: outcome.append(
                procs.run([sys.executable, "-c", child], timeout=60)))
            runner.start()
            deadline = time.monotonic() + 30
            while not os.path.exists(ready) and time.monotonic() < deadline:
                time.sleep(0.01)
            self.assertTrue(os.path.exists(ready), "the child did not start within 30 s")
            procs.stop_all()
            runner.join(timeout=30)
            self.assertFalse(runner.is_alive())
            with open(marker) as f:
                self.assertEqual(f.read(), "asked")
            # Nothing new starts once the run is being stopped.
            with self.assertRaises(KeyboardInterrupt):
                procs.run(["true"], timeout=10)


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A child of an ended shell is reaped by init; until then it is a zombie.
    with open(f"/proc/{pid}/stat") as f:
        return f.read().split(")")[-1].split()[0] != "Z"


class Report(unittest.TestCase):
    def test_the_figure_counts_hangs_as_caught_and_leaves_out_what_did_not_build(self):
        m = [mutate.Mutant("src/a.cpp", k, "x", "y", f"change {k}") for k in range(6)]
        results = [(m[0], "caught"), (m[1], "hang"), (m[2], "survived"),
                   (m[3], "no build"), (m[4], "caught"), (m[5], "not built")]
        import io
        import contextlib
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            status = mutate.report(results, [], False, 7)
        self.assertEqual(status, 1)
        text = out.getvalue()
        self.assertIn("src/a.cpp:2: change 2", text)
        self.assertNotIn("src/a.cpp:0: change 0", text)
        self.assertIn("caught 3 of 4 tried (1 by a hang); skipped 1: did not build; "
                      "1 in files the tests' programs do not build; 1 not run", text)
        self.assertNotIn("src/a.cpp:5", text)


if __name__ == "__main__":
    unittest.main()
