"""The power-on check on a small tree of its own, with nm's answer made up:
it passes when every record is listed under a reset beside it that power-on
reaches, and names the record for each fault planted."""

import os
import shutil
import stat
import sys
import tempfile
import unittest

import check_state

NM_HEADER = """

Symbols from {archive}{member}:

Name                  Value           Class        Type         Size             Line  Section

"""


def nm_row(name, section=".bss", kind="OBJECT", cls="b"):
    return f"{name}|0000000000000000|   {cls}  |{kind:>18}|0000000000000004|     |{section}\n"


class PowerOnCheck(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="state-")
        self.addCleanup(shutil.rmtree, self.root)
        self.build = os.path.join(self.root, "build")
        self.write("build/layers.txt", "zx_lib src/lib\n")
        self.write("build/libzx_lib.a", "")
        self.write("src/lib/a.cpp", "namespace {\nint g_count = 0;\n}\n\n"
                   "void ResetA() { g_count = 0; }\n")
        self.write("tests/support/power_on.cpp",
                   "namespace fixture {\nvoid PowerOnReset() {\n  ResetA();\n}\n}\n")
        self.symbols = [nm_row("(anonymous namespace)::g_count"),
                        nm_row("kTable", section=".data.rel.ro"),
                        nm_row("Count()::seen"),
                        nm_row("guard variable for Count()::seen"),
                        nm_row("ResetA()", section=".text", kind="FUNC", cls="T")]
        self.list = "ResetA:\n  src/lib/a.cpp g_count\n"

    def write(self, relative, text):
        path = os.path.join(self.root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def problems(self, archive="libzx_lib.a[{}]"):
        # GNU nm names a member inside its archive; llvm-nm (the clang build) alone.
        header = NM_HEADER.replace("{archive}{member}", archive.format("a.cpp.o"))
        out = header + "".join(self.symbols)
        self.write("nm.out", out)
        nm = os.path.join(self.root, "fake-nm")
        self.write("fake-nm", f"#!/bin/sh\ncat {os.path.join(self.root, 'nm.out')}\n")
        os.chmod(nm, os.stat(nm).st_mode | stat.S_IXUSR)
        self.write("list.txt", self.list)
        return check_state.check(self.root, self.build, os.path.join(self.root, "list.txt"), nm)

    def test_a_listed_record_whose_reset_power_on_reaches_passes(self):
        self.assertEqual(self.problems(), [])

    def test_each_fault_is_named(self):
        rows = [
            ("a record nothing resets",
             lambda: self.symbols.append(nm_row("g_new", section=".data", cls="D")),
             "src/lib/a.cpp: g_new (zx_lib): no power-on reset names it in list.txt"),
            ("a reset that power-on does not reach",
             lambda: self.write("tests/support/power_on.cpp", "void PowerOnReset() {}\n"),
             "src/lib/a.cpp: g_count: its reset ResetA is not reached from PowerOnReset "
             "(tests/support/power_on.cpp)"),
            ("a reset that is not beside its record",
             lambda: setattr(self, "list", "ResetB:\n  src/lib/a.cpp g_count\n"),
             "src/lib/a.cpp: g_count: its reset ResetB is not defined beside it, in "
             "src/lib/a.cpp"),
            ("a record listed that no library holds",
             lambda: setattr(self, "list", self.list + "  src/lib/a.cpp g_gone\n"),
             "src/lib/a.cpp: g_gone: listed, but no library holds it"),
        ]
        for name, plant, expected in rows:
            with self.subTest(name):
                self.setUp()
                plant()
                self.assertEqual(self.problems(), [expected])

    def test_llvm_nm_layout_is_read_as_gnu_nm_is(self):
        self.symbols[0] = nm_row("(anonymous namespace)::g_count[abi:cxx11]")
        self.assertEqual(self.problems(archive="{}"), [])
        self.symbols.append(nm_row("g_new[abi:cxx11]", section=".data", cls="D"))
        self.assertEqual(self.problems(archive="{}"),
                         ["src/lib/a.cpp: g_new (zx_lib): no power-on reset names it in list.txt"])

    def test_kept_state_says_why(self):
        self.list = "kept:\n  src/lib/a.cpp g_count\n"
        with self.assertRaises(SystemExit):
            self.problems()
        self.list = "kept:\n  src/lib/a.cpp g_count a count that only grows\n"
        self.assertEqual(self.problems(), [])


if __name__ == "__main__":
    unittest.main()
