"""The layering check on a small tree of its own: it passes on includes that
run down, and names the file, the line and the rule for each that does not."""

import os
import shutil
import tempfile
import unittest

import check_layers

LAYERS = """\
zx_base src/base
zx_left src/left zx_base
zx_right src/right zx_base
zx_top src/top zx_left zx_right
zx_support tests/support zx_top
"""


class LayeringCheck(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="layers-")
        self.addCleanup(shutil.rmtree, self.root)
        self.write("layers.txt", LAYERS)
        self.write("src/base/base.h", "#pragma once\n")
        self.write("src/left/left.h", '#include "base/base.h"\n')
        self.write("src/right/right.h", '#include "base/base.h"\n')
        self.write("src/top/top.cpp", '#include "left/left.h"\n#include "right/right.h"\n')
        self.write("tests/support/fixture_bits.h", '#include "top/top.h"\n')

    def write(self, relative, text):
        path = os.path.join(self.root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def problems(self):
        layers = check_layers.read_layers(os.path.join(self.root, "layers.txt"))
        return check_layers.check(self.root, layers)

    def test_includes_that_run_down_pass(self):
        self.write("src/top/top.h", '#include "base/base.h"\n')  # reached through left
        self.write("src/base/base_test.cpp", '#include "fixture_bits.h"\n')
        self.assertEqual(self.problems(), [])

    def test_each_wrong_include_is_named(self):
        rows = [
            ("an upward include", "src/base/base.cpp", '#include "top/top.cpp"\n',
             "src/base/base.cpp:2: includes top/top.cpp: zx_top is a floor above zx_base"),
            ("an undeclared sibling", "src/left/left.cpp", '#include "right/right.h"\n',
             "src/left/left.cpp:2: includes right/right.h: "
             "zx_left does not name zx_right among the floors below it"),
            ("test support from production code", "src/top/run.cpp",
             '#include "fixture_bits.h"\n',
             "src/top/run.cpp:2: only test code may include tests/support/fixture_bits.h"),
            ("a folder outside the build", "src/stray/x.cpp", "\n",
             "src/stray/x.cpp: belongs to no library; add its folder to the build"),
            ("a missing file", "src/top/gone.cpp", '#include "base/gone.h"\n',
             'src/top/gone.cpp:2: "base/gone.h" names no file'),
        ]
        for name, path, text, expected in rows:
            with self.subTest(name):
                self.write(path, "// a planted include\n" + text)
                self.assertEqual(self.problems(), [expected])
                os.remove(os.path.join(self.root, path))

    def test_a_cycle_of_libraries_is_reported(self):
        self.write("layers.txt", LAYERS.replace("zx_base src/base", "zx_base src/base zx_top"))
        self.assertIn("zx_base: reaches itself through the libraries it names", self.problems())


if __name__ == "__main__":
    unittest.main()
