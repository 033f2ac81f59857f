"""The door under BBSes set up as their own sysops set them up, each harness
doing what the BBS research page says its BBS does, with the recipes of
docs/sysop.md as the page gives them: Magicka's terminal made for the visit
with the caller's socket left open beside it, its socket mode with the node
and the socket added to the command, two nodes on the sysop's console; and
the starts that must not fail in silence (inetd with a log that cannot be
opened, an entry that cannot be saved, a local drop file beside a listening
line, a port the PC does not have)."""

import fcntl
import json
import os
import re
import select
import socket
import struct
import subprocess
import tempfile
import termios
import time
import unittest

import pyte

import recipes
from callers import TelnetCaller, free_port
from door_files import door_env, write_drop_file
from visits import ANSI_PROMPT, VisitCase, play_to_the_end

DOOR = os.environ.get("E2E_DOOR", "zorbelix")
HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"
CANNOT_START = b"Sorry, this door cannot start now; the sysop has been told.\r\n"
NOT_SAVED = "Your entry could not be saved this time; the sysop has been told."
PROMPTLY = 15.0  # a hang guard, not a target
NOBODY = 65534


def as_nobody():
    """The door run as a user who owns nothing here (the test runs as root)."""
    return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"]


def tcp_pair():
    """The caller's end and the door's end of a loopback TCP connection."""
    with socket.create_server(("127.0.0.1", 0)) as listener:
        caller_end = socket.create_connection(listener.getsockname())
        door_end, _ = listener.accept()
    return caller_end, door_end


def play_to_the_top_ten(test, caller, enter="\r\n"):
    play_to_the_end(test, caller, enter=enter, timeout=PROMPTLY)


class CountingCaller(TelnetCaller):
    """A telnet caller that counts every byte it sends and receives on the
    socket, telnet commands included."""

    def __init__(self, sock):
        self.sent = 0
        self.got = 0
        super().__init__(sock)

    def send_raw(self, data):
        self.sent += len(data)
        super().send_raw(data)

    def send(self, keys):
        data = keys.encode("cp437") if isinstance(keys, str) else keys
        self.sent += len(data.replace(b"\xff", b"\xff\xff"))
        super().send(keys)

    def _read(self, timeout):
        data = super()._read(timeout)
        if data:
            self.got += len(data)
        return data


class Scratch(VisitCase):
    def popen(self, argv, **kw):
        env = door_env()
        env.update(kw.pop("env", {}))
        p = subprocess.Popen(argv, env=env, **kw)
        self.processes.append(p)
        return p


class Magicka(Scratch):
    """Magicka in its folder (`home`), the door set up by the page's recipes."""

    def setUp(self):
        super().setUp()
        self.home = os.path.join(self.root, "magicka")
        os.makedirs(os.path.join(self.home, "doors"))
        self.bbs_output = os.path.join(self.root, "bbs.out")

    def recipe(self, name):
        return recipes.recipe(name, DOOR, self.data, self.log,
                              others={"/home/bbs/magicka": self.home})

    def set_up_door(self, form, stdio, exec_the_door=True):
        """The wrapper script and doors.ini, or the one-line doors.ini."""
        if form == "wrapper":
            script = self.recipe("magicka-wrapper")
            if not exec_the_door:
                # Magicka's own guide has the script run the door as a child.
                script = script.replace("\nexec ", "\n")
            path = os.path.join(self.home, "doors", "quibblemore.sh")
            with open(path, "w") as f:
                f.write(script)
            os.chmod(path, 0o755)
            ini = self.recipe("magicka-doors-ini")
            ini = ini.replace("Stdio = true", f"Stdio = {'true' if stdio else 'false'}")
        else:
            ini = self.recipe("magicka-one-line")
            self.assertFalse(stdio, "the one line is for socket mode only")
        self.doors_ini = os.path.join(self.home, "doors.ini")
        with open(self.doors_ini, "w") as f:
            f.write(ini)

    def bbs_command(self, callers, first_node=3, first_socket=7):
        return [PYTHON, os.path.join(HERE, "magicka_bbs.py"), "--home", self.home,
                "--doors-ini", self.doors_ini, "--door", "Quibblemore", "--port-file",
                os.path.join(self.root, "port"), "--callers", str(callers), "--first-node",
                str(first_node), "--first-socket", str(first_socket)]

    def start_bbs_as_a_daemon(self, callers=1):
        """Standard input /dev/null, standard output and error the BBS's log."""
        out = open(self.bbs_output, "wb")
        self.closing.append(out.close)
        return self.popen(self.bbs_command(callers), stdin=subprocess.DEVNULL, stdout=out,
                          stderr=out, cwd=self.home)

    def bbs_port(self, bbs=None, timeout=PROMPTLY):
        path = os.path.join(self.root, "port")
        end = time.monotonic() + timeout
        while not os.path.exists(path):
            self.assertLess(time.monotonic(), end, "the BBS listens")
            if bbs is not None:
                self.assertIsNone(bbs.poll(), "the BBS runs")
            time.sleep(0.02)
        with open(path) as f:
            return int(f.read())

    def call(self, port, caller_class=TelnetCaller):
        caller = caller_class(socket.create_connection(("127.0.0.1", port), timeout=10))
        self.closing.append(caller.sock.close)
        return caller

    def visit(self, node):
        with open(os.path.join(self.home, f"node{node}", "visit.json")) as f:
            return json.load(f)

    def wait_for_visit(self, node):
        path = os.path.join(self.home, f"node{node}", "visit.json")
        end = time.monotonic() + PROMPTLY
        while not os.path.exists(path):
            self.assertLess(time.monotonic(), end, "the node has the line back")
            time.sleep(0.02)
        return self.visit(node)

    def test_stdio_mode_plays_on_the_terminal_made_for_the_visit(self):
        """The door on the terminal Magicka made for it and relays, the
        caller's socket open beside it and named in door32.sys line 2: every
        byte on the socket is the BBS's, its flags stay, and the BBS has the
        line back when the door ends."""
        for name, exec_the_door in (("the door leads the session", True),
                                    ("behind a shell that runs it", False)):
            with self.subTest(name):
                self.setUp()
                self.set_up_door("wrapper", stdio=True, exec_the_door=exec_the_door)
                bbs = self.start_bbs_as_a_daemon()
                caller = self.call(self.bbs_port(bbs), CountingCaller)
                play_to_the_top_ten(self, caller, enter="\r\n")
                self.assertTrue(caller.wait_for("Back at the BBS.", PROMPTLY), caller.text())
                self.assertTrue(caller.wait_closed(PROMPTLY))
                self.assertEqual(bbs.wait(PROMPTLY), 0)
                visit = self.visit(3)
                self.assertEqual(visit["read"], caller.sent, "the door read nothing of the socket")
                self.assertEqual(visit["written"], caller.got, "nor wrote to it")
                self.assertEqual(visit["flags_after"], visit["flags_before"])
                # What a door on the socket and a screen on the terminal both
                # sending made of the caller's screen.
                for mixed in (b"\r\r\n", b"\x1b(B", "╔".encode()):
                    self.assertNotIn(mixed, caller.data)
                self.assertIn(b"CALLER3", self.top_ten())
                log = self.log_file()
                self.assertIn("a terminal whose session began for this visit", log)
                self.assertIn("socket 7 too", log)
                self.assertIn("end: the caller quit; exit code 0", log)
                self.assertNotIn("SECRET", log)
                self.tearDown()

    def test_socket_mode_with_the_node_and_the_socket_added(self):
        """Magicka adds " 3 7" to the command and runs it through /bin/sh -c
        in its own folder: the wrapper and the one line both play to the top
        ten on the socket, the BBS has the line back after, and nothing of
        the game lands in the BBS's standard output, a log file here."""
        for form, line in (("wrapper", "DOOR32.SYS line 2 (fd:7)"),
                           ("one-line", "--socket 7 (fd:7,telnet=on)")):
            with self.subTest(form):
                self.setUp()
                self.set_up_door(form, stdio=False)
                bbs = self.start_bbs_as_a_daemon()
                caller = self.call(self.bbs_port(bbs))
                play_to_the_top_ten(self, caller)
                self.assertTrue(caller.wait_for("Back at the BBS.", PROMPTLY), caller.text())
                self.assertEqual(bbs.wait(PROMPTLY), 0)
                visit = self.visit(3)
                self.assertEqual(visit["flags_after"], visit["flags_before"],
                                 "the socket goes back to the BBS as it was")
                self.assertIn(b"CALLER3", self.top_ten())
                log = self.log_file()
                self.assertIn(f"caller: CALLER3, security 20, 60 minutes, ANSI, 38400 bit/s "
                              f"on COM1: {line}", log)
                self.assertIn("node 3: end: the caller quit; exit code 0", log)
                with open(self.bbs_output, "rb") as f:
                    output = f.read()
                for game in (b"QUESTION", b"Enter Answer", b"Quibblemore"):
                    self.assertNotIn(game, output)
                self.tearDown()

    def test_two_nodes_on_the_sysops_console(self):
        """Magicka in the foreground of the sysop's login, in socket mode:
        each door gets the console as its descriptors 0, 1 and 2. The first
        draws its screen there; the second runs without one and says so; the
        console's modes are as they were once both are done."""
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.closing.append(lambda: os.close(master))
        screen = pyte.Screen(80, 25)
        stream = pyte.ByteStream(screen)
        shown = bytearray()

        def pump(timeout=0.02):
            while select.select([master], [], [], timeout)[0]:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    return
                shown.extend(data)
                stream.feed(data)
                timeout = 0

        env = {"TERM": "xterm", "LANG": "C.UTF-8", "PS1": "sysop$ ", "HOME": self.root,
               "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        login = self.popen(["/bin/sh", "-i"], stdin=slave, stdout=slave, stderr=slave,
                           env=env, cwd=self.home, start_new_session=True,
                           preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        end = time.monotonic() + PROMPTLY
        while b"sysop$ " not in shown:
            self.assertLess(time.monotonic(), end, "the login's prompt")
            pump(0.05)
        modes_before = termios.tcgetattr(slave)
        self.set_up_door("wrapper", stdio=False)
        os.write(master, (" ".join(self.bbs_command(callers=2, first_node=1, first_socket=0))
                          + "\n").encode())
        port = self.bbs_port()
        first = self.call(port)
        first.meanwhile = pump
        self.assertTrue(first.wait_for_end(ANSI_PROMPT, PROMPTLY), first.text())
        second = self.call(port)
        second.meanwhile = pump
        play_to_the_top_ten(self, second)
        play_to_the_top_ten(self, first)
        for caller in (first, second):
            self.assertTrue(caller.wait_for("Back at the BBS.", PROMPTLY))
        end = time.monotonic() + PROMPTLY
        while not shown.endswith(b"sysop$ ") and time.monotonic() < end:
            pump(0.05)
        self.assertTrue(shown.endswith(b"sysop$ "), "the BBS has ended: the login's prompt")
        console = bytes(shown)
        status = rb"User: (\x1b\[[0-9;]*m)*CALLER%d"
        self.assertRegex(console, status % 1, "the first node's screen, with its status line")
        self.assertIsNone(re.search(status % 2, console), "nothing of the second node's")
        self.assertEqual(console.count(b"UART detected."), 1, "one node's start on the console")
        self.assertEqual(termios.tcgetattr(slave), modes_before, "the console as it was")
        log = self.log_file()
        self.assertRegex(log, r"node 2: no local screen: /dev/pts/\d+ shows the screen of "
                              r"process \d+, another node")
        self.assertNotIn("node 1: no local screen", log)
        for n in (1, 2):
            self.assertIn(f"node {n}: end: the caller quit; exit code 0", log)
            self.assertIn(f"CALLER{n}".encode(), self.top_ten())
        os.write(master, b"exit\n")
        login.wait(PROMPTLY)
        os.close(slave)


class Starts(Scratch):
    """Starts that must end at once and be said."""

    def strace(self, argv):
        """`argv` under strace, noting every bind and listen."""
        trace = os.path.join(self.root, "trace")
        return ["strace", "-f", "-qq", "-e", "signal=none", "-e", "trace=bind,listen", "-o",
                trace] + argv, trace

    def test_the_start_with_a_listening_com1(self):
        """With COM1 a listening line: a drop file that says the visit is
        local plays at once and opens no port; a port the PC does not have is
        refused before anything listens or takes a caller."""
        door32_local = "0\r\n-1\r\n0\r\nSome BBS\r\n1\r\nJane Roe\r\nJROE\r\n50\r\n45\r\n0\r\n1\r\n"
        door_sys = [""] * 52
        for line, value in ((1, "COM5:"), (2, "38400"), (4, "1"), (10, "John Doe"), (15, "30"),
                            (18, "2700"), (19, "45"), (20, "GR")):
            door_sys[line - 1] = value
        door_sys_com5 = "\r\n".join(door_sys) + "\r\n"
        rows = [
            ("a local QXDOORS.DAT", {"QXDOORS.DAT": None}, dict(speed=0), 0, None),
            ("a local DOOR32.SYS", {"DOOR32.SYS": door32_local}, None, 0, None),
            ("QXDOORS.DAT on COM5", {"QXDOORS.DAT": None}, dict(speed=2400, port=5), 1,
             "COM5 cannot be used: only COM1-COM4 exist."),
            ("DOOR.SYS on COM5:", {"DOOR.SYS": door_sys_com5}, None, 1,
             "COM5 cannot be used: only COM1-COM4 exist."),
        ]
        for name, files, drop_file, code, said in rows:
            with self.subTest(name):
                node = tempfile.mkdtemp(dir=self.root)
                for file_name, text in files.items():
                    if text is None:
                        write_drop_file(node, **drop_file)
                    else:
                        with open(os.path.join(node, file_name), "w", newline="") as f:
                            f.write(text)
                run_folder = os.path.join(node, "run")
                argv, trace = self.strace([DOOR, "--data", self.data, "/D1"])
                done = subprocess.run(
                    argv, cwd=node, input=b"nq", capture_output=True, timeout=PROMPTLY * 2,
                    env=door_env(dict(
                        ZORBELIX_COM1=f"listen:127.0.0.1:{free_port()}",
                        ZORBELIX_SCREEN="plain", ZORBELIX_RUN_FOLDER=run_folder,
                        # LeakSanitizer cannot run under a tracer.
                        ASAN_OPTIONS="detect_leaks=0")))
                # The door's plain screen on standard output, its messages on error.
                said_all = done.stdout.decode("cp437") + done.stderr.decode("utf-8", "replace")
                self.assertEqual(done.returncode, code, said_all)
                self.assertNotIn("Waiting for a caller", said_all)
                with open(trace) as f:
                    traced = f.read()
                self.assertNotIn("AF_INET", traced, "no port opened")
                # What listens is the node's own socket for a watcher, and
                # only once the visit plays.
                node_socket = f'bind(3, {{sa_family=AF_UNIX, sun_path="{run_folder}/node-1"}}'
                binds = re.findall(r"bind\((\d+), .*", traced)
                listens = re.findall(r"listen\((\d+),", traced)
                if code == 0:
                    self.assertEqual(len(binds), 1, traced)
                    self.assertIn(node_socket, traced)
                    self.assertEqual(listens, binds[:1], traced)
                else:
                    self.assertEqual((binds, listens), ([], []), traced)
                self.assertIn(said or "Thank you for playing Quibblemore!", said_all)

    @unittest.skipUnless(os.geteuid() == 0, "a mount namespace of its own needs root")
    def test_inetd_with_a_log_that_cannot_be_opened(self):
        """The socket is standard input, output and error; the log the door's
        user cannot open. The caller reads one line, the door ends with 1,
        and the system log has the reason: a socket of the test's own at
        /dev/log, in a mount namespace of the door's own."""
        syslog_path = os.path.join(self.root, "syslog")
        syslog = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        syslog.bind(syslog_path)
        os.chmod(syslog_path, 0o666)
        self.closing.append(syslog.close)
        with open(self.log, "w"):
            pass
        os.chmod(self.log, 0o600)  # root's; the door runs as nobody
        line = recipes.recipe("inetd", DOOR, self.data, self.log)
        fields = line.split()
        program, argv = fields[5], fields[6:]
        own_dev = (f"mount --make-rprivate / && mount -t tmpfs -o mode=755 tmpfs /dev && "
                   f"mknod -m 666 /dev/null c 1 3 && ln -s {syslog_path} /dev/log && "
                   f"exec {' '.join(as_nobody())} \"$@\"")
        caller_end, door_end = socket.socketpair()
        self.closing.append(caller_end.close)
        door = self.popen(["unshare", "-m", "sh", "-c", own_dev, "sh", program] + argv[1:],
                          stdin=door_end, stdout=door_end, stderr=door_end, cwd=self.root)
        door_end.close()
        self.assertEqual(door.wait(PROMPTLY), 1)
        caller_end.settimeout(PROMPTLY)
        said = b""
        while True:
            data = caller_end.recv(4096)
            if not data:
                break
            said += data
        self.assertEqual(said, CANNOT_START)
        syslog.settimeout(PROMPTLY)
        told = syslog.recv(4096).decode("utf-8", "replace")
        self.assertRegex(told, r"^<\d+>.* zorbelix\[\d+\]: ZORBELIX_LOG=" + re.escape(self.log) +
                         r" cannot be used: Permission denied\.$")

    def test_an_entry_that_cannot_be_saved(self):
        """A guest who reaches the top ten where the door's user cannot write
        the data folder: the congratulation, then the line that says it was
        not saved, and the bulletin as it was."""
        old = b">>>>>> QUIBBLEMORE FOR TORVANEX BBS <<<<<<\r\n             - Top Ten Review -\r\n" \
              b" 60% ..................................OLD WINNER  01-01-27\r\n"
        with open(os.path.join(self.data, "ZORBELIX.TOP"), "wb") as f:
            f.write(old)
        if os.geteuid() == 0:
            prefix = as_nobody()
        else:
            prefix = []
            os.chmod(self.data, 0o555)
            self.closing.insert(0, lambda: os.chmod(self.data, 0o755))
        caller_end, door_end = tcp_pair()
        self.closing.append(caller_end.close)
        door = self.popen(prefix + [DOOR, "--guest", "--data", self.data, "/D2"],
                          stdin=door_end, stdout=door_end, stderr=subprocess.PIPE, cwd=self.root,
                          env={"ZORBELIX_LOG": "stderr"})
        door_end.close()
        caller = TelnetCaller(caller_end)
        self.assertTrue(caller.wait_for_end("What is your name? ", PROMPTLY), caller.text())
        caller.send("Hopeful\r\n")
        play_to_the_top_ten(self, caller)
        self.assertEqual(door.wait(PROMPTLY), 0)
        text = caller.data.decode("cp437")
        congratulated = text.find("CONGRATULATIONS... You have entered the TOP TEN WINNERS!")
        self.assertGreater(congratulated, 0)
        self.assertGreater(text.find(NOT_SAVED), congratulated)
        review = text[text.find(NOT_SAVED):]
        self.assertIn("OLD WINNER", review)
        self.assertNotIn("HOPEFUL", review)
        self.assertEqual(self.top_ten(), old)
        self.assertIn("is not saved", door.stderr.read().decode())


class TheRecipes(unittest.TestCase):
    def test_every_recipe_on_the_page_is_run(self):
        """Each recipe of docs/sysop.md is taken from the page by a test: its
        name stands in an end-to-end test as a string."""
        sources = ""
        for name in os.listdir(HERE):
            if name.endswith("_e2e.py"):
                with open(os.path.join(HERE, name), encoding="utf-8") as f:
                    sources += f.read()
        for name in recipes.all_recipes():
            self.assertTrue(f'"{name}"' in sources, f"no test runs the recipe {name}")


if __name__ == "__main__":
    unittest.main()
