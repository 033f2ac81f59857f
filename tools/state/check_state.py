#!/usr/bin/env python3
"""Checks that every global record of the door and its platform is put back at
power-on.

The build's static libraries (libzx_*.a) are read with nm: every writable
data or BSS object they define is state, but for function-local statics and
what the compiler itself keeps. The committed list (power_on_state.txt) names
each one under the reset that puts it back; that reset must be defined in
the very source file that holds the state (so that the two stand side by
side) and must be reached from the tests' power-on (PowerOnReset in
tests/support/power_on.cpp) through the functions it calls. State that
power-on leaves alone on purpose is listed as kept, with why. A symbol the
list does not name, one it names that no library holds any more, and a reset
that is not where its state is or not reached at power-on are each reported,
and the check fails.
"""

import argparse
import os
import re
import subprocess
import sys

WRITABLE_SECTIONS = (".data", ".bss", ".tdata", ".tbss")
READ_ONLY_SECTIONS = (".data.rel.ro",)
POWER_ON = os.path.join("tests", "support", "power_on.cpp")
POWER_ON_FUNCTION = "PowerOnReset"
KEPT = "kept"


def read_layers(path):
    """Library name -> its source folder, from the build's layers.txt."""
    layers = {}
    with open(path) as f:
        for line in f:
            words = line.split()
            if len(words) >= 2:
                layers[words[0]] = words[1]
    return layers


def writable(section):
    if any(section == s or section.startswith(s + ".") for s in READ_ONLY_SECTIONS):
        return False
    return any(section == s or section.startswith(s + ".") for s in WRITABLE_SECTIONS)


def is_state(name):
    """Not a function's own static, a guard, or something the compiler keeps."""
    if name.startswith(("__", ".", "_GLOBAL_", "guard variable", "DW.ref.", "std::")):
        return False
    if ")::" in name or "{lambda" in name or "::__" in name:
        return False  # a function-local static, or one of a lambda's
    return True


def shown(name):
    # llvm-nm shows a variable's ABI tag (std::string's [abi:cxx11]), GNU nm does not.
    return re.sub(r"\[abi:[^\]]*\]", "", name).replace("(anonymous namespace)::", "")


def library_state(archive, nm="nm"):
    """(object file, symbol) for each writable data object the archive defines."""
    out = subprocess.run([nm, "-f", "sysv", "-C", "--defined-only", archive],
                         capture_output=True, text=True, check=True).stdout
    member, found = None, []
    for line in out.splitlines():
        # GNU nm names the member as ARCHIVE[MEMBER], llvm-nm as MEMBER alone.
        m = re.match(r"^Symbols from (?:.*\[(.+)\]|([^\[\]]+)):$", line)
        if m:
            member = m.group(1) or m.group(2)
            continue
        fields = line.split("|")
        if member is None or len(fields) < 7:
            continue
        name, kind, section = fields[0].strip(), fields[3].strip(), fields[6].strip()
        if kind == "OBJECT" and writable(section) and is_state(shown(name)):
            found.append((member, shown(name)))
    return found


def source_of(folder, member):
    """cells.cpp.o -> src/platform/screen/cells.cpp"""
    base = member[:-2] if member.endswith(".o") else member
    return os.path.join(folder, base)


def read_list(path):
    """{(source, symbol): reset or 'kept'}, with the reason of each kept one."""
    listed, reasons, reset = {}, {}, None
    with open(path) as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].rstrip()
            if not line.strip():
                continue
            if not raw[0].isspace():
                reset = line.rstrip(":").strip()
                continue
            if reset is None:
                raise SystemExit(f"{path}:{number}: a symbol before any reset")
            words = line.split(None, 2)
            if len(words) < 2:
                raise SystemExit(f"{path}:{number}: SOURCE SYMBOL expected")
            key = (words[0], words[1])
            listed[key] = reset
            if reset == KEPT:
                if len(words) < 3:
                    raise SystemExit(f"{path}:{number}: kept state says why")
                reasons[key] = words[2]
    return listed, reasons


DEFINITION = re.compile(r"^[A-Za-z_][\w:<>,*& ]*?\b([A-Za-z_]\w*)\s*\(([^;{}]*)\)\s*(?:const\s*)?\{")
CALL = re.compile(r"\b([A-Za-z_]\w*)\s*\(")


def function_bodies(root):
    """Name -> [(file, body)] for every top-level function under src/ and
    tests/support/ (this codebase opens no indented namespace)."""
    bodies = {}
    for top in ("src", os.path.join("tests", "support")):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for file_name in files:
                if not file_name.endswith(".cpp") or file_name.endswith("_test.cpp"):
                    continue
                relative = os.path.relpath(os.path.join(folder, file_name), root)
                with open(os.path.join(root, relative), errors="replace") as f:
                    lines = f.read().splitlines()
                i = 0
                while i < len(lines):
                    m = DEFINITION.match(lines[i])
                    if not m:
                        i += 1
                        continue
                    body, depth, j = [], 0, i
                    while j < len(lines):
                        body.append(lines[j])
                        depth += lines[j].count("{") - lines[j].count("}")
                        if depth <= 0:
                            break
                        j += 1
                    bodies.setdefault(m.group(1), []).append((relative, "\n".join(body)))
                    i = j + 1
    return bodies


def reached_from(bodies, start):
    """Every function a call chain from `start` may reach, by name."""
    seen, stack = set(), [start]
    while stack:
        name = stack.pop()
        if name in seen:
            continue
        seen.add(name)
        for _, body in bodies.get(name, []):
            first = body.find("{")
            for call in CALL.findall(body[first:]):
                if call in bodies and call not in seen:
                    stack.append(call)
    return seen


def check(root, build, list_path, nm="nm"):
    layers = read_layers(os.path.join(build, "layers.txt"))
    listed, _ = read_list(list_path)
    bodies = function_bodies(root)
    reached = reached_from(bodies, POWER_ON_FUNCTION)
    problems, present = [], set()
    for library, folder in sorted(layers.items()):
        archive = os.path.join(build, f"lib{library}.a")
        if not os.path.isfile(archive):
            problems.append(f"{library}: no {archive} to read")
            continue
        for member, symbol in library_state(archive, nm):
            source = source_of(folder, member)
            key = (source, symbol)
            present.add(key)
            reset = listed.get(key)
            if reset is None:
                problems.append(f"{source}: {symbol} ({library}): no power-on reset names it "
                                f"in {os.path.relpath(list_path, root)}")
            elif reset != KEPT:
                if not any(file == source for file, _ in bodies.get(reset, [])):
                    problems.append(f"{source}: {symbol}: its reset {reset} is not defined "
                                    f"beside it, in {source}")
                elif reset not in reached:
                    problems.append(f"{source}: {symbol}: its reset {reset} is not reached "
                                    f"from {POWER_ON_FUNCTION} ({POWER_ON})")
    for key in sorted(set(listed) - present):
        problems.append(f"{key[0]}: {key[1]}: listed, but no library holds it")
    return problems


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the build folder (layers.txt, libzx_*.a)")
    parser.add_argument("--list", required=True, help="the committed list, power_on_state.txt")
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--show", action="store_true",
                        help="print every state symbol found, for writing the list")
    parser.add_argument("root", help="the source tree")
    args = parser.parse_args(argv)
    if args.show:
        layers = read_layers(os.path.join(args.build, "layers.txt"))
        for library, folder in sorted(layers.items()):
            for member, symbol in library_state(os.path.join(args.build, f"lib{library}.a"),
                                                args.nm):
                print(f"  {source_of(folder, member)} {symbol}")
        return 0
    problems = check(args.root, args.build, args.list, args.nm)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} global record(s) without a power-on reset")
        return 1
    print("every global record is put back at power-on")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
