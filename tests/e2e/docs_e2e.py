"""The README's tables that describe the code, held against what they
describe: the package sets against tools/packages (which the scripts read),
the command line's options against the built door's --help."""

import os
import re
import subprocess
import unittest

DOOR = os.environ.get("E2E_DOOR", "zorbelix")
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def read(name):
    with open(os.path.join(ROOT, name), encoding="utf-8") as f:
        return f.read()


def between(text, start, end):
    begin = text.index(start) + len(start)
    return text[begin:text.index(end, begin)]


class TheReadme(unittest.TestCase):
    def test_the_package_sets_are_those_the_scripts_install(self):
        sets = dict(re.findall(r"^(\w+): (.*)$", read("tools/packages"), re.MULTILINE))
        table = between(read("README.md"), "<!-- the package sets: tools/packages, a test checks it -->",
                        "<!-- end of the package sets -->")
        shown = dict(re.findall(r"^\| `(\w+)` \| (.*) \|$", table, re.MULTILINE))
        self.assertEqual(shown, sets)

    def test_the_options_are_those_the_door_takes(self):
        helped = subprocess.run([DOOR, "--help"], capture_output=True, timeout=30).stdout.decode()
        taken = set(re.findall(r"(?<![\w-])(--[a-z-]+)", between(helped, "Options", "Settings")))
        table = between(read("README.md"), "| Option | Effect |", "\n\n")
        shown = set()
        for first_cell in re.findall(r"^\| (.*?) \| ", table, re.MULTILINE):
            shown |= set(re.findall(r"(?<![\w-])(--[a-z-]+)", first_cell))
        self.assertEqual(shown, taken)


if __name__ == "__main__":
    unittest.main()
