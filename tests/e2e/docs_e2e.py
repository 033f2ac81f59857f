"""The pages' claims that describe the code, held against what they
describe: the README's package sets against tools/packages (which the
scripts read), its command line's options against the built door's --help,
and the sysop's guide's inetd line and systemd units against the ones the
package ships."""

import os
import re
import subprocess
import unittest

import recipes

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



class TheSysopsGuide(unittest.TestCase):
    def test_the_guest_servers_are_those_the_package_ships(self):
        page = recipes.all_recipes()
        self.assertEqual(page["systemd-socket"], read("packaging/quibblemore.socket"))
        self.assertEqual(page["systemd-service"], read("packaging/quibblemore@.service"))
        shipped = [line for line in read("packaging/inetd.conf").splitlines()
                   if line and not line.startswith("#")]
        self.assertEqual(page["inetd"].splitlines(), shipped)


if __name__ == "__main__":
    unittest.main()
