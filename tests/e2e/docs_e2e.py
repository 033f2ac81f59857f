"""The pages' claims that describe the code, held against what they
describe: the README's package sets against tools/packages (which the
scripts read), its command line's options against the built door's --help,
its exit codes against the door's ends (each case of the table brought about,
each code the code ends with listed), its floors and those of
docs/architecture.md against the build's libraries; the manual page's
synopsis, options and config places against the door; the tests and
commands docs/reliability.md names against the build's; and the sysop's
guide's inetd line and systemd units against the ones the package ships,
its board's texts against the door's."""

import fnmatch
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import unittest

import recipes
from callers import SocketCaller, waiting_port
from door_files import door_env, record, write_drop_file, write_questions
from terminal import DoorTerminal
from visits import wait_for_count

DOOR = os.environ.get("E2E_DOOR", "zorbelix")
BUILD = os.environ.get("E2E_BUILD_DIR", os.path.dirname(DOOR))
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
PROMPTLY = 15.0  # a hang guard, not a target
ANSI_PROMPT = "Do you want ANSI/GRAPHICS? [y/n] "
NAME_PROMPT = "What is your name? "
SHIFT_F1 = b"\x1b[1;2P"
QUESTION = record("Which is one?", "\\", ["One", "Two", "Three", "Four"], "1")


def read(name):
    with open(os.path.join(ROOT, name), encoding="utf-8") as f:
        return f.read()


def between(text, start, end):
    begin = text.index(start) + len(start)
    return text[begin:text.index(end, begin)]


def named_options(text):
    """The options (-d, --dropfile) a text names."""
    return set(re.findall(r"(?<![\w-])(--?[a-z][a-z-]*)", text))


def helped():
    return subprocess.run([DOOR, "--help"], capture_output=True, timeout=30).stdout.decode()


class Folder:
    """A node's folder of its own, with one question unless told otherwise."""

    def __init__(self, questions=True):
        self.path = tempfile.mkdtemp(prefix="zorbelix-docs-")
        if questions:
            write_questions(self.path, [QUESTION])

    def file(self, name, data):
        with open(os.path.join(self.path, name), "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)
        return os.path.join(self.path, name)

    def run(self, args, keys=b"", env=None, program=(), shown_only=False):
        """The door's exit code and all it said, on standard output and error
        (or, shown_only, its plain lines alone)."""
        done = subprocess.run(list(program) + [DOOR] + args, cwd=self.path, input=keys,
                              capture_output=True, timeout=PROMPTLY * 2, env=door_env(env))
        said = done.stdout if shown_only else done.stdout + done.stderr
        return done.returncode, said.decode("cp437")


# How each case of the README's exit-code table comes about, in a folder of
# its own: each returns the door's exit code and what it said.

def a_normal_end(f):
    return f.run(["/L"], keys=b"nq")


def a_signal(sig):
    def case(f):
        door = subprocess.Popen([DOOR, "/L"], cwd=f.path, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=door_env())
        said = b""
        # Plain lines: the prompt without its trailing blank.
        while b"[y/n]" not in said and select.select([door.stdout], [], [], PROMPTLY)[0]:
            data = os.read(door.stdout.fileno(), 4096)
            if not data:
                break
            said += data
        door.send_signal(sig)
        code = door.wait(PROMPTLY)
        door.stdin.close()
        door.stdout.close()
        return code, said.decode("cp437")
    return case


def a_guest(then):
    """A guest on a socket as standard I/O; `then` plays the caller's part."""
    def case(f):
        caller_end, door_end = socket.socketpair()
        door = subprocess.Popen([DOOR, "--guest"], cwd=f.path, stdin=door_end, stdout=door_end,
                                stderr=subprocess.DEVNULL, env=door_env())
        door_end.close()
        caller = SocketCaller(caller_end)
        try:
            then(caller)
            return door.wait(PROMPTLY), caller.data.decode("cp437")
        finally:
            if door.poll() is None:
                door.kill()
                door.wait()
            caller_end.close()
    return case


def hangs_up_at_the_ansi_question(caller):
    assert caller.wait_for_end(NAME_PROMPT, PROMPTLY), caller.text()
    caller.send("Jo\r")
    assert caller.wait_for_end(ANSI_PROMPT, PROMPTLY), caller.text()
    caller.hang_up()


def gives_no_name(caller):
    for n in range(1, 4):
        assert wait_for_count(caller, NAME_PROMPT, n, PROMPTLY), caller.text()
        caller.send("\r")


def on_the_sysops_terminal(args, env, then):
    """The door under a pseudo-terminal; `then` plays the sysop's part."""
    def case(f):
        t = DoorTerminal(args, f.path, env=door_env(env))
        try:
            then(f, t)
            return t.wait_exit(PROMPTLY), t.text()
        finally:
            t.close()
    return case


def presses_shift_f1(f, t):
    assert t.wait_for("[y/n]", PROMPTLY), t.text()
    t.send(SHIFT_F1)


def presses_ctrl_c_while_it_waits_for_a_caller(f, t):
    assert t.wait_for("Waiting for a caller on", PROMPTLY), t.text()
    t.send(b"\x03")


def presses_ctrl_c_while_it_writes(f, t):
    """The caller's line is paced at 300 bit/s, so the banner's first line
    takes the door over a second to write; Ctrl-C goes in as its first
    character reaches the caller."""
    assert t.wait_for("Waiting for a caller on", PROMPTLY), t.text()
    caller = SocketCaller.connect(waiting_port(t.text()))
    caller.meanwhile = lambda: t.pump(0)
    try:
        assert caller.wait_for(b"\xc9", PROMPTLY), caller.text()
        t.send(b"\x03")
        assert not caller.wait_for(b"\xbb", PROMPTLY), "the banner's first line was written whole"
    finally:
        caller.hang_up()


def with_file(name, data, then):
    """`then` with the file `name` holding `data` (or, for None, not there)."""
    def case(f):
        if data is None:
            os.remove(os.path.join(f.path, name))
        else:
            f.file(name, data)
        return then(f)
    return case


def with_drop_file(port, then):
    """A caller on COM`port` at 300 bit/s."""
    def case(f):
        write_drop_file(f.path, speed=300, port=port, port_speed=300)
        return then(f)
    return case


def a_fatal_file_error(f):
    """Every read of ZORBELIX.LMT fails with EIO (strace injecting it)."""
    if not shutil.which("strace"):
        raise unittest.SkipTest("strace is not installed")
    limits = f.file("ZORBELIX.LMT", "10,30\r\n")
    strace = ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=read",
              "-e", "inject=read:error=EIO", "-P", limits]
    # LeakSanitizer cannot run under a tracer.
    return f.run(["/L"], keys=b"nq", env={"ASAN_OPTIONS": "detect_leaks=0"}, program=strace,
                 shown_only=True)


def listening(extra=""):
    return {"ZORBELIX_COM1": "listen:127.0.0.1:0" + extra}


# (code, what the README's row says of it, how it comes about)
EXIT_CASES = [
    ("0", "a normal end", a_normal_end),
    ("0", "a lost carrier", a_guest(hangs_up_at_the_ansi_question)),
    ("0", "a guest who gives no name", a_guest(gives_no_name)),
    ("0", "SIGHUP", a_signal(signal.SIGHUP)),
    ("0", "SIGTERM", a_signal(signal.SIGTERM)),
    ("0", "SIGINT", a_signal(signal.SIGINT)),
    ("0", "SIGQUIT", a_signal(signal.SIGQUIT)),
    ("0", "`--help`", lambda f: f.run(["--help"])),
    ("0", "`--version`", lambda f: f.run(["--version"])),
    ("0", "`--show-config`", lambda f: f.run(["--show-config"])),
    ("0", "`--check` finding nothing wrong", lambda f: f.run(["--check", "/L"])),
    ("1", "no question file", with_file("ZORBELIX.DAT", None, lambda f: f.run(["/L"]))),
    ("1", "one without a whole question",
     with_file("ZORBELIX.DAT", QUESTION[:100], lambda f: f.run(["/L"]))),
    ("1", "no drop file without `/L` or `--guest`", lambda f: f.run([])),
    ("1", "a drop file that cannot be read", lambda f: f.run(["-d", "gone/DOOR32.SYS"])),
    ("1", "has a missing or bad line", with_file("DOOR32.SYS", "3\r\n", lambda f: f.run([]))),
    ("1", "the sysop's Shift+F1", on_the_sysops_terminal(["/L"], {}, presses_shift_f1)),
    ("1", "a COM port other than 1-4", with_drop_file(5, lambda f: f.run([], env=listening()))),
    ("1", "one that leads nowhere", with_drop_file(1, lambda f: f.run([]))),
    ("1", "a line setting that cannot be used",
     with_drop_file(1, lambda f: f.run([], env={"ZORBELIX_COM1": "nowhere:1"}))),
    ("1", "no caller within a listening port's `wait=`",
     with_drop_file(1, lambda f: f.run([], env=listening(",wait=1")))),
    ("1", "an option", lambda f: f.run(["--node", "0", "/L"])),
    ("1", "a door setting", lambda f: f.run(["/L"], env={"ZORBELIX_BBS_NAME": "N" * 41})),
    ("1", "a config file that cannot be read", lambda f: f.run(["--config", "gone.ini", "/L"])),
    ("1", "holds a bad line", with_file("bad.ini", "[door]\nno_such_key = 1\n",
                                         lambda f: f.run(["--config", "bad.ini", "/L"]))),
    ("1", "a log that cannot be opened",
     lambda f: f.run(["/L"], env={"ZORBELIX_LOG": os.path.join(f.path, "gone", "door.log")})),
    ("1", "a data folder that is not there",
     lambda f: f.run(["--data", os.path.join(f.path, "gone"), "/L"])),
    ("1", "`--check` finding a problem", lambda f: f.run(["--check"])),
    ("255", "Ctrl-C on the local keyboard while the door writes a line",
     with_drop_file(1, on_the_sysops_terminal(
         [], listening(",pace=on,telnet=off"), presses_ctrl_c_while_it_writes))),
    ("255", "or while it waits for a caller",
     with_drop_file(1, on_the_sysops_terminal([], listening(),
                                              presses_ctrl_c_while_it_waits_for_a_caller))),
    ("other", "a fatal file error", a_fatal_file_error),
]


def exit_code_rows():
    """The README's exit-code table: code -> the cases it lists, split at the
    commas that stand outside parentheses."""
    table = between(read("README.md"), "| Code | When |\n|---|---|\n", "\n\n")
    rows = {}
    for code, cell in re.findall(r"^\| (\S+) \| (.*) \|$", table, re.MULTILINE):
        items, depth, item = [], 0, ""
        for c in cell:
            depth += {"(": 1, ")": -1}.get(c, 0)
            if c == "," and depth == 0:
                items.append(item.strip())
                item = ""
            else:
                item += c
        rows[code] = items + [item.strip()]
    return rows


def halted_codes():
    """The exit codes the door's sources end with: Halt's argument as a
    number, or a named constant of the same file."""
    codes = set()
    for folder, _, files in os.walk(os.path.join(ROOT, "src")):
        for name in files:
            if not name.endswith(".cpp") or name.endswith("_test.cpp"):
                continue
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                text = f.read()
            constants = dict(re.findall(r"constexpr\s+int\s+(\w+)\s*=\s*(\d+)\s*;", text))
            for argument in re.findall(r"\bHalt\((\w+)\)", text):
                if argument.isdigit():
                    codes.add(int(argument))
                elif argument in constants:
                    codes.add(int(constants[argument]))
    return codes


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


    def test_each_exit_code_is_given_as_the_table_says(self):
        rows = exit_code_rows()
        for code, words, case in EXIT_CASES:
            with self.subTest(words):
                self.assertTrue(any(words in item for item in rows.get(code, [])),
                                f"the README's row for {code} does not say {words!r}")
                f = Folder()
                try:
                    got, said = case(f)
                finally:
                    shutil.rmtree(f.path, ignore_errors=True)
                if code != "other":
                    self.assertEqual(got, int(code), said[-2000:])
                    continue
                # The DOS error number, which the last line names with the
                # operation and the file.
                last = said.rstrip().splitlines()[-1] if said.strip() else ""
                m = re.fullmatch(r"I/O error (\d+) \((\w+) ZORBELIX\.LMT\)", last.strip())
                self.assertTrue(m, said[-2000:])
                self.assertEqual(got, int(m.group(1)))
                self.assertNotIn(got, halted_codes())
        for code, items in rows.items():
            for item in items:
                self.assertTrue(any(c == code and words in item for c, words, _ in EXIT_CASES),
                                f"no case here brings about the README's {item!r} ({code})")

    def test_the_exit_codes_listed_are_those_the_door_ends_with(self):
        numbered = {int(code) for code in exit_code_rows() if code.isdigit()}
        self.assertEqual(numbered, halted_codes())
        self.assertIn("other", exit_code_rows(), "a fatal error's DOS error number")

    def test_the_floors_are_the_builds_libraries(self):
        """From the top, as docs/architecture.md draws them too."""
        floors = top_down_floors()
        layout = between(read("README.md"), "one folder per floor from the top:", "`docs/")
        self.assertEqual(re.findall(r"`([a-z]+)`", layout), floors)


def top_down_floors():
    """The door's and the platform's libraries as the build declares them
    (bottom up, in layers.txt), top first, by folder."""
    with open(os.path.join(BUILD, "layers.txt")) as f:
        folders = [line.split()[1] for line in f if line.split()]
    return [os.path.basename(folder) for folder in reversed(folders) if folder.startswith("src/")]


def man_section(page, name):
    return between(read(page), f"# {name}\n", "\n# ")


def unmarked(text):
    """scdoc's text without its marks for bold, underline and <placeholders>."""
    return re.sub(r"[*_<>]", "", text)


class TheManualPage(unittest.TestCase):
    PAGE = "docs/man/zorbelix.6.scd"

    def test_the_synopsis_is_the_doors_usage(self):
        usage = between(helped(), "Usage:", "A trivia door")
        lines = [" ".join(line.split()) for line in usage.splitlines() if line.strip()]
        synopsis = man_section(self.PAGE, "SYNOPSIS")
        shown = [" ".join(unmarked(line).split()) for line in synopsis.splitlines() if line.strip()]
        self.assertEqual(shown, lines)

    def test_the_options_are_those_the_door_takes(self):
        taken = named_options(between(helped(), "Options", "Settings"))
        items = [line for line in man_section(self.PAGE, "OPTIONS").splitlines()
                 if line and not line.startswith("\t")]
        self.assertEqual(named_options(unmarked("\n".join(items))), taken)

    def test_the_config_places_it_names_are_the_doors(self):
        """Each `*ZORBELIX_X* is *[section] key*`, put in a config file,
        is the setting --show-config says it is."""
        values = {"ZORBELIX_BBS_NAME": "Docs", "ZORBELIX_COM1": "stdio",
                  "ZORBELIX_COM1_UART": "16450", "ZORBELIX_DRIVE_C": tempfile.gettempdir(),
                  "ZORBELIX_LEAGUE_TAG": "DOCS"}
        named = re.findall(r"\*(ZORBELIX_\w+)\* is \*\[(\w+)\] (\w+)\*",
                           man_section(self.PAGE, "SETTINGS").replace("\n", " "))
        self.assertTrue(named)
        f = Folder(questions=False)
        try:
            for setting, section, key in named:
                with self.subTest(setting):
                    self.assertIn(setting, values, "give the test a value for it")
                    f.file("door.ini", f"[{section}]\n{key} = {values[setting]}\n")
                    code, said = f.run(["--config", "door.ini", "--show-config"])
                    self.assertEqual(code, 0, said)
                    self.assertIn(f"{setting}={values[setting]}  (door.ini:2)", said.splitlines())
        finally:
            shutil.rmtree(f.path, ignore_errors=True)

    def test_the_exit_codes_are_those_the_door_ends_with(self):
        listed = re.findall(r"^\*(\d+)\*$", man_section(self.PAGE, "EXIT STATUS"), re.MULTILINE)
        self.assertEqual({int(code) for code in listed}, halted_codes())

    def test_the_question_tools_commands_are_its_own(self):
        usage = subprocess.run([os.path.join(BUILD, "zorbelix-questions"), "--help"],
                               capture_output=True, timeout=30).stdout.decode()
        commands = re.findall(r"^  zorbelix-questions (\w+)", usage, re.MULTILINE)
        synopsis = man_section("docs/man/zorbelix-questions.1.scd", "SYNOPSIS")
        shown = re.findall(r"^\*zorbelix-questions\* \*(\w+)\*", synopsis, re.MULTILINE)
        self.assertEqual(sorted(shown), sorted(commands))


class TheArchitecture(unittest.TestCase):
    def test_the_floors_drawn_are_the_builds_libraries(self):
        drawing = between(read("docs/architecture.md"), "```\n", "```")
        self.assertEqual(re.findall(r"^  ([a-z]+) +[^\s(]", drawing, re.MULTILINE),
                         top_down_floors())


def listed_tests(program, pattern="*"):
    """The Suite.Test names of one of the build's test programs."""
    out = subprocess.run([os.path.join(BUILD, program), "--gtest_list_tests",
                          "--gtest_filter=" + pattern],
                         capture_output=True, timeout=60).stdout.decode()
    names, suite = [], ""
    for line in out.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            suite = line.split()[0]
        else:
            names.append(suite + line.split()[0])
    return names


def ctest_names():
    out = subprocess.run(["ctest", "--test-dir", BUILD, "-N"], capture_output=True,
                         timeout=60).stdout.decode()
    return re.findall(r"^\s*Test\s+#\d+: (\S+)$", out, re.MULTILINE)


# A test a page names: Suite.Test, with a prefix of instances and * as in a
# --gtest_filter; a suite's name has a small letter, as a file's never does.
GTEST_NAME = re.compile(r"`((?:\w+/)?[A-Z]\w*[a-z]\w*\.[\w*/]+)`")
SUITE_NAME = re.compile(r"`(\w+_e2e)`")
COMMAND = re.compile(r"`((?:build/|ctest |tools/)[^`]*)`")


class TheReliabilityPage(unittest.TestCase):
    PAGE = "docs/reliability.md"

    def setUp(self):
        self.gtests = [name for program in sorted(os.listdir(BUILD))
                       if program.startswith("test_") and
                       os.access(os.path.join(BUILD, program), os.X_OK)
                       for name in listed_tests(program)]

    def test_every_test_it_names_is_there(self):
        page = read(self.PAGE)
        named = GTEST_NAME.findall(page)
        self.assertTrue(named)
        for name in named:
            with self.subTest(name):
                self.assertTrue(fnmatch.filter(self.gtests, name), "no such test in the build")
        suites = ctest_names()
        for name in SUITE_NAME.findall(page):
            with self.subTest(name):
                self.assertIn(name, suites)
        targets = re.findall(r"^\s+(fuzz_\w+)\)?$", read("tests/fuzz/CMakeLists.txt"),
                             re.MULTILINE)
        listed = between(page, "Every parser of outside input has a libFuzzer target", "\n\n")
        self.assertEqual(sorted(set(re.findall(r"`(fuzz_\w+)`", listed))), sorted(targets))
        for name in re.findall(r"`(fuzz_\w+)`", page):
            with self.subTest(name):
                self.assertIn(name, targets)

    def test_each_command_runs_the_first_test_of_its_row(self):
        """A row's command, or the one above for "as above", runs the first
        test the row names."""
        command = None
        rows = re.findall(r"^\| (.*) \| (.*) \| (.*) \|$", read(self.PAGE), re.MULTILINE)
        for promise, tests, cell in rows:
            if set(promise) <= set("-") or promise == "Promise":
                continue
            given = COMMAND.findall(cell)
            if given:
                command = given[0]
            elif cell != "as above":
                command = None
            names = GTEST_NAME.findall(tests) or SUITE_NAME.findall(tests)
            if not names:
                continue
            with self.subTest(names[0]):
                self.assertIsNotNone(command, "a row that names a test gives its command")
                self.assertIn(names[0], self.run_by(command))

    def run_by(self, command):
        """The names a command of the page runs, each as the page names it
        when it matches."""
        words = command.split()
        if words[0].startswith("build/default/"):
            program = words[0][len("build/default/"):]
            filters = [w.split("=", 1)[1].strip("'") for w in words if w.startswith("--gtest_filter=")]
            ran = listed_tests(program, filters[0] if filters else "*")
            page = GTEST_NAME.findall(read(self.PAGE))
            return ran + [name for name in page if fnmatch.filter(ran, name)]
        if words[:3] == ["ctest", "--preset", "default"] and "-R" in words:
            pattern = words[words.index("-R") + 1]
            return [name for name in ctest_names() if re.search(pattern, name)]
        self.fail(f"no way here to see what {command!r} runs")


class TheSysopsGuide(unittest.TestCase):
    def test_the_guest_servers_are_those_the_package_ships(self):
        page = recipes.all_recipes()
        self.assertEqual(page["systemd-socket"], read("packaging/quibblemore.socket"))
        self.assertEqual(page["systemd-service"], read("packaging/quibblemore@.service"))
        shipped = [line for line in read("packaging/inetd.conf").splitlines()
                   if line and not line.startswith("#")]
        self.assertEqual(page["inetd"].splitlines(), shipped)

    def test_the_boards_texts_are_the_doors(self):
        """The texts the page quotes for the board its config file names."""
        name = re.search(r"^bbs_name = (.*)$", recipes.all_recipes()["config-file"],
                         re.MULTILINE).group(1)
        sentence = between(recipes.page_text(), "The door names the board in its texts", ")")
        quoted = re.findall(r'"([^"]*)"', sentence)[1:]  # after " BBS"
        self.assertTrue(quoted)
        f = Folder()
        try:
            code, said = f.run(["/L"], keys=b"nq", env={"ZORBELIX_BBS_NAME": name})
        finally:
            shutil.rmtree(f.path, ignore_errors=True)
        self.assertEqual(code, 0, said)
        for text in quoted:
            self.assertIn(text, said)


if __name__ == "__main__":
    unittest.main()
