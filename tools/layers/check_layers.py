#!/usr/bin/env python3
"""Checks that includes run down the floors only.

The build records each library's folder and the libraries it names below it
(layers.txt, one line each: NAME FOLDER DEP...). Every file under src/ and
tools/ belongs to the library whose folder holds it. A quoted include may
reach its own library or one that its library names, directly or through the
libraries below; test code (*_test.cpp, *_fixture.h) may also reach the shared
test support. Anything else is reported with the file, the line and the rule
it breaks, and the check fails.
"""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".cpp")
SCANNED = ("src", "tools")
SUPPORT = os.path.join("tests", "support")


def read_layers(path):
    """NAME -> (folder, [deps]) from the build's record."""
    layers = {}
    with open(path) as f:
        for line in f:
            words = line.split()
            if len(words) >= 2:
                layers[words[0]] = (os.path.normpath(words[1]), words[2:])
    return layers


def closure(layers, name, problems):
    """Every library `name` may reach, itself excluded; a cycle is a problem."""
    seen, stack = set(), list(layers.get(name, ("", []))[1])
    while stack:
        dep = stack.pop()
        if dep == name:
            problems.append(f"{name}: reaches itself through the libraries it names")
            continue
        if dep in seen or dep not in layers:
            continue
        seen.add(dep)
        stack.extend(layers[dep][1])
    return seen


def owner(layers, relative):
    """The library whose folder holds the file, the deepest folder winning."""
    best, depth = None, -1
    for name, (folder, _) in layers.items():
        if relative.startswith(folder + os.sep) and folder.count(os.sep) > depth:
            best, depth = name, folder.count(os.sep)
    return best


def is_test_code(relative):
    base = os.path.basename(relative)
    return base.endswith("_test.cpp") or base.endswith("_fixture.h")


def resolve(root, including, target):
    """The file an include names, relative to root, or None."""
    for base in ("src", "tools", SUPPORT, os.path.dirname(including)):
        candidate = os.path.normpath(os.path.join(base, target))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def check(root, layers):
    problems = []
    reach = {name: closure(layers, name, problems) for name in layers}
    for top in SCANNED:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for file_name in sorted(files):
                if not file_name.endswith(SOURCE_SUFFIXES):
                    continue
                relative = os.path.relpath(os.path.join(folder, file_name), root)
                check_file(root, relative, layers, reach, problems)
    return problems


def check_file(root, relative, layers, reach, problems):
    library = owner(layers, relative)
    if library is None:
        problems.append(f"{relative}: belongs to no library; add its folder to the build")
        return
    with open(os.path.join(root, relative), errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            where = f"{relative}:{number}"
            target = resolve(root, relative, match.group(1))
            if target is None:
                problems.append(f"{where}: \"{match.group(1)}\" names no file")
            elif target.startswith(SUPPORT + os.sep):
                if not is_test_code(relative) and owner(layers, relative) != owner(layers, target):
                    problems.append(f"{where}: only test code may include {target}")
            else:
                reached = owner(layers, target)
                if reached is None:
                    problems.append(f"{where}: {target} belongs to no library")
                elif reached != library and reached not in reach[library]:
                    if library in reach.get(reached, set()):
                        rule = f"{reached} is a floor above {library}"
                    else:
                        rule = f"{library} does not name {reached} among the floors below it"
                    problems.append(f"{where}: includes {match.group(1)}: {rule}")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--layers", required=True, help="the build's layers.txt")
    parser.add_argument("root", help="the source tree")
    args = parser.parse_args(argv)
    problems = check(args.root, read_layers(args.layers))
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) against the floors")
        return 1
    print("every include runs down the floors")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
