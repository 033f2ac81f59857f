"""The built door where the sysop's files fail it: its message for the sysop
comes after the screen has ended, a disk that refuses the bulletin's writes
(strace injecting ENOSPC into the real process) keeps the old ones, and
whatever stands at a file's name (a FIFO, a device, a huge file) or blocks
its output never holds the door."""

import fcntl
import os
import re
import shutil
import signal
import subprocess
import tempfile
import termios
import time
import unittest

from door_files import door_env, record
from terminal import DOOR, DoorTerminal, TerminalCase

TEMPORARY_NAMES = ["ZORBELIX.$$$"] + ["ZORBELIX.$$%d" % d for d in range(10)]
OLD_PLAIN = (b">>>>>> QUIBBLEMORE FOR TORVANEX BBS <<<<<<\r\n"
             b"             - Top Ten Review -\r\n"
             b" 60% ...........................OLD..12-22-26\r\n")
OLD_COLOUR = b"\x1b[31;40;1mOLD COLOUR\x1b[0;40m\r\n"
ONE_QUESTION = record("One is the answer", "\\", ["One", "Two", "Three", "Four"], "1")


class BulletinCase(TerminalCase):
    def setUp(self):
        super().setUp()
        self.write_questions([ONE_QUESTION])

    def path(self, name):
        return os.path.join(self.folder, name)

    def wait_for_prompt(self, t, right, timeout=20.0):
        """Waits for the answer prompt at the cursor with `right` answers
        scored: the door draws it once it has dropped earlier keys."""
        def shown():
            return (f"RIGHT: {right} " in t.text()
                    and "Enter Answer:" in t.screen.display[t.screen.cursor.y])
        for _ in range(int(timeout / 0.05)):
            if shown():
                return True
            t.pump(0.05)
        return shown()

    def play_to_the_top_ten(self, t):
        """Twenty right answers, the entry, and the door's end."""
        self.assertTrue(t.wait_for("[y/n]"), t.text())
        t.send("n")
        for right in range(20):
            self.assertTrue(self.wait_for_prompt(t, right), t.text())
            t.send("1")
        self.assertTrue(self.wait_for_prompt(t, 20), t.text())
        t.send("q")
        self.assertTrue(t.wait_for("Press your ENTER key"), t.text())
        self.assertIn("CONGRATULATIONS", t.text())
        t.send("\r")
        self.assertEqual(t.wait_exit(), 0)


class SysopMessages(BulletinCase):

    def test_a_display_path_that_names_a_folder_is_told_after_the_screen(self):
        os.mkdir(self.path("QX"))
        t = self.terminal = DoorTerminal(["/L", "/P", "QX/"], self.folder)
        # The review cannot be had, so there is no ANSI question.
        self.assertTrue(t.wait_for("Enter Answer:"), t.text())
        t.send("q")
        self.assertEqual(t.wait_exit(), 0)
        said = t.raw.decode("utf-8", "replace").rstrip()
        self.assertTrue(said.endswith("QX/.BBS cannot be read: path not found (3); the review is "
                                      "left out."), said[-300:])
        self.assertEqual(os.listdir(self.path("QX")), [], "no hidden .BBS, .CLR or .LCK")

    @unittest.skipUnless(shutil.which("strace"), "strace is not installed")
    def test_writes_refused_with_enospc_keep_the_old_bulletins(self):
        with open(self.path("ZORBELIX.TOP"), "wb") as f:
            f.write(OLD_PLAIN)
        with open(self.path("ZORBELIX.CLR"), "wb") as f:
            f.write(OLD_COLOUR)
        # Every write to a bulletin being written fails as on a full disk;
        # the door's own output to the terminal is not touched.
        watched = []
        for name in TEMPORARY_NAMES:
            watched += ["-P", self.path(name)]
        strace = ["-f", "-qq", "-o", "/dev/null", "-e", "trace=write",
                  "-e", "inject=write:error=ENOSPC"] + watched
        # LeakSanitizer cannot run under a tracer; the sanitizer build's other
        # checks still do.
        t = self.terminal = DoorTerminal(strace + [DOOR, "/L"], self.folder, program="strace",
                                         env={"ASAN_OPTIONS": "detect_leaks=0"})
        self.play_to_the_top_ten(t)
        with open(self.path("ZORBELIX.TOP"), "rb") as f:
            self.assertEqual(f.read(), OLD_PLAIN)
        with open(self.path("ZORBELIX.CLR"), "rb") as f:
            self.assertEqual(f.read(), OLD_COLOUR)
        self.assertEqual(sorted(os.listdir(self.folder)),
                         ["ZORBELIX.CLR", "ZORBELIX.DAT", "ZORBELIX.LCK", "ZORBELIX.TOP"])
        said = t.raw.decode("utf-8", "replace")
        self.assertIn("is not saved: the bulletin ZORBELIX.TOP cannot be written: disk full (39)",
                      said)


class PowerCut(BulletinCase):
    @unittest.skipUnless(shutil.which("strace"), "strace is not installed")
    def test_the_folder_is_synced_after_the_bulletin_is_renamed(self):
        trace = self.path("trace")
        strace = ["-f", "-qq", "-y", "-o", trace,
                  "-e", "trace=rename,renameat,renameat2,fsync,fdatasync"]
        t = self.terminal = DoorTerminal(strace + [DOOR, "/L"], self.folder, program="strace",
                                         env={"ASAN_OPTIONS": "detect_leaks=0"})
        self.play_to_the_top_ten(t)
        with open(trace) as f:
            calls = [line for line in f if "= 0" in line]
        folder = os.path.realpath(self.folder)
        for bulletin in ("ZORBELIX.TOP", "ZORBELIX.CLR"):
            renamed = [i for i, line in enumerate(calls)
                       if line.split()[1].startswith("rename") and bulletin + '"' in line]
            self.assertTrue(renamed, "".join(calls))
            synced = [line for line in calls[renamed[-1] + 1:]
                      if line.split()[1].startswith("fsync(") and f"<{folder}>)" in line]
            self.assertTrue(synced, f"no sync of {folder} after {bulletin}:\n" + "".join(calls))
        with open(self.path("ZORBELIX.TOP"), "rb") as f:
            self.assertIn(b"100% ", f.read())


HANG_GUARD = 30.0  # seconds; a door that is refused ends in milliseconds


class Headless(unittest.TestCase):
    """The door without a terminal, as a BBS starts it, in a folder of its
    own: what it writes on standard output and error is kept."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="zorbelix-e2e-")
        with open(self.path("ZORBELIX.DAT"), "wb") as f:
            f.write(ONE_QUESTION)
        self.processes = []

    def tearDown(self):
        for p in self.processes:
            if p.poll() is None:
                p.kill()
                p.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def start(self, args, env=None, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
              program=DOOR):
        full_env = door_env()
        full_env.update({"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
        full_env.update(env or {})
        p = subprocess.Popen([program] + args, cwd=self.folder, env=full_env, stdin=stdin,
                             stdout=stdout, stderr=subprocess.PIPE, start_new_session=True)
        self.processes.append(p)
        return p

    def ended(self, p, keys=None):
        """The door's exit code, its standard output and error, after `keys`
        on its standard input; a door still running after the guard is
        ended, and the test fails."""
        try:
            out, err = p.communicate(keys, timeout=HANG_GUARD)
        except subprocess.TimeoutExpired:
            p.kill()
            p.communicate()
            self.fail("the door hung")
        return p.returncode, (out or b"").decode("utf-8", "replace"), err.decode("utf-8", "replace")


# write(2) as /proc/PID/syscall numbers it.
WRITE_CALL = {"x86_64": "1", "aarch64": "64"}.get(os.uname().machine)


def wait_until_blocked_in_write(test, process, pump):
    """Waits until the door sleeps in write(), pumping with pump(seconds)."""
    def blocked():
        try:
            with open(f"/proc/{process.pid}/syscall") as f:
                return f.read().split()[0] == WRITE_CALL
        except (OSError, IndexError):
            return False
    if WRITE_CALL is None:
        test.skipTest("write(2)'s number is not known here")
    for _ in range(int(HANG_GUARD / 0.01)):
        if blocked() or process.poll() is not None:
            break
        pump(0.01)
    test.assertTrue(blocked(), "the door never waited on its output")


TO_THE_TOP_TEN = b"n" + b"1" * 20 + b"q\r"


class NotAFile(Headless):
    """A FIFO without a writer, a device or a huge file at each name the door
    opens: refused at once with its line, or passed by as the door meant to, never a
    door that hangs."""

    def test_what_is_not_a_file_is_refused_or_passed_by(self):
        def fifo(name):
            return lambda: os.mkfifo(self.path(name))

        def huge(name):
            def make():
                with open(self.path(name), "wb") as f:
                    f.truncate(1 << 30)
            return make

        def gone_then(make):
            def both():
                os.remove(self.path("ZORBELIX.DAT"))
                make()
            return both
        rows = [
            # name, what is made, arguments, keys, exit code, (where, what is said)
            ("the plain bulletin", fifo("ZORBELIX.TOP"), ["/L"], b"q", 0,
             ("log", "Top ten: the bulletin ZORBELIX.TOP cannot be read: access denied (5); "
                     "the review is left out.")),
            ("the colour bulletin", fifo("ZORBELIX.CLR"), ["/L"], TO_THE_TOP_TEN, 0,
             ("log", "Top ten: the colour bulletin ZORBELIX.CLR cannot be written: access "
                     "denied (5); the plain one holds the new list.")),
            ("the lock", fifo("ZORBELIX.LCK"), ["/L"], TO_THE_TOP_TEN, 0,
             ("log", "the lock file ZORBELIX.LCK cannot be opened: access denied (5).")),
            ("the temporary", fifo("ZORBELIX.$$$"), ["/L"], TO_THE_TOP_TEN, 0,
             ("log", "top ten: Local Usage with 100% of 20 answers entered at place 1")),
            ("the limit file", fifo("ZORBELIX.LMT"), ["/L"], b"nq", 0,
             ("log", "end: the caller quit; exit code 0")),
            ("the question file", gone_then(fifo("ZORBELIX.DAT")), ["/L"], b"", 1,
             ("log", "Quibblemore data file not found!")),
            ("the log", fifo("door.log"), ["/L"], b"", 1,
             ("stderr", "ZORBELIX_LOG={log} cannot be used: it is a FIFO, not a file or a "
                        "character device.")),
            ("the config file", fifo("zorbelix.ini"), ["--config", "zorbelix.ini", "/L"], b"", 1,
             ("stderr", "zorbelix.ini: the config file cannot be read: it is a FIFO, not a file")),
            ("a drop file given", fifo("door32.sys"), ["-d", "door32.sys"], b"", 1,
             ("log", "The drop file door32.sys cannot be read (DOS error 5).")),
            # Not found, since it is no file.
            ("a drop file found", fifo("DOOR32.SYS"), [], b"", 1,
             ("log", "No drop file could be read in")),
            ("a device as the drop file", lambda: None, ["-d", "/dev/zero"], b"", 1,
             ("log", "The drop file /dev/zero cannot be read (DOS error 5).")),
            ("a drop file of 1 GB", huge("door32.sys"), ["-d", "door32.sys"], b"", 1,
             ("log", "The drop file door32.sys cannot be read: it is larger than 64 KiB.")),
        ]
        for name, make, args, keys, expected, (where, said) in rows:
            with self.subTest(row=name):
                self.tearDown()
                self.setUp()
                log = self.path("door.log")
                make()
                p = self.start(args, env={"ZORBELIX_LOG": log}, stdin=subprocess.PIPE)
                code, _, err = self.ended(p, keys=keys)
                self.assertEqual(code, expected, err)
                if where == "log":
                    with open(log) as f:
                        text = f.read()
                else:
                    text = err
                self.assertIn(said.format(log=log), text)


class Termination(Headless):
    def test_sigterm_ends_a_door_whose_output_nobody_reads(self):
        # Standard output a pipe that is full and never read, as a BBS that
        # stopped reading the door leaves it.
        out_r, out_w = os.pipe()
        self.addCleanup(os.close, out_r)
        fcntl.fcntl(out_w, fcntl.F_SETFL, os.O_NONBLOCK)
        try:
            while True:
                os.write(out_w, b"x" * 4096)
        except BlockingIOError:
            pass
        fcntl.fcntl(out_w, fcntl.F_SETFL, 0)
        p = self.start(["/L"], stdout=out_w)
        os.close(out_w)
        wait_until_blocked_in_write(self, p, time.sleep)
        p.send_signal(signal.SIGTERM)
        code, _, err = self.ended(p)
        self.assertEqual(code, 0, err)


class StoppedTerminal(TerminalCase):
    def test_sigterm_ends_a_door_whose_terminal_is_stopped(self):
        # Output stopped on the terminal (as Ctrl-S stops it) holds the
        # door's next screen in write(), and its end's too.
        self.write_questions([ONE_QUESTION])
        t = self.start("/L")
        self.assertTrue(t.wait_for("[y/n]"), t.text())
        termios.tcflow(t.slave, termios.TCOOFF)
        t.send("n")
        wait_until_blocked_in_write(self, t.process, t.pump)
        t.process.send_signal(signal.SIGTERM)
        try:
            self.assertEqual(t.process.wait(timeout=HANG_GUARD), 0)
        except subprocess.TimeoutExpired:
            self.fail("the door hung")
        self.assertEqual(t.termios_now(), t.termios_before, "the modes are put back")


class ClosedSocket(Headless):
    def test_a_socket_descriptor_that_is_not_open_is_refused_before_anything_is_opened(self):
        # Descriptor 3 is closed (Popen closes all but 0-2), so the log
        # would take that number if it were opened first.
        p = self.start(["--guest", "--socket", "3"], env={"ZORBELIX_LOG": self.path("door.log")})
        code, out, err = self.ended(p)
        self.assertEqual(code, 1, err)
        self.assertEqual(err, "zorbelix: --socket 3: descriptor 3 is not open.\n")
        self.assertEqual(out, "")
        self.assertEqual(os.listdir(self.folder), ["ZORBELIX.DAT"], "no log, nothing written")


class OwnFiles(Headless):
    @unittest.skipUnless(shutil.which("strace"), "strace is not installed")
    def test_every_file_the_door_opens_is_closed_on_exec(self):
        with open(self.path("zorbelix.ini"), "w") as f:
            f.write("[door]\nscreen = plain\n")
        trace = self.path("trace")
        calls = "open,openat,creat,socket,socketpair,pipe,pipe2,accept,accept4"
        # The config file, the log, the questions, the bulletins, the lock
        # and the temporaries: a game that enters the top ten. Each call's
        # stack (-k) tells the sanitizers' own calls from the door's.
        p = self.start(["-f", "-qq", "-k", "-o", trace, "-e", "trace=" + calls, DOOR,
                        "--config", "zorbelix.ini", "/L"],
                       env={"ZORBELIX_LOG": self.path("door.log"),
                            "ASAN_OPTIONS": "detect_leaks=0"},
                       stdin=subprocess.PIPE, program="strace")
        code, _, err = self.ended(p, keys=TO_THE_TOP_TEN)
        self.assertEqual(code, 0, err)
        with open(self.path("ZORBELIX.TOP"), "rb") as f:
            self.assertIn(b"LOCAL USAGE", f.read())
        opened = []
        with open(trace) as f:
            for line in f:
                if line.startswith(" > "):
                    opened[-1][1].append(line)
                else:
                    opened.append((line, []))
        # Library files (ld.so, terminfo, locales) and the sanitizers'
        # runtime (which probes memory through pipes) are not the door's.
        system = ('"/usr/', '"/lib', '"/etc/')
        runtime = ("__sanitizer::", "__asan::", "__ubsan::", "__lsan::")
        own = [call for call, stack in opened
               if re.search(r"= \d+$", call.strip()) and not any(s in call for s in system)
               and not any(r in frame for frame in stack for r in runtime)]
        self.assertTrue(any("zorbelix.ini" in call for call in own), "".join(own))
        kept_on_exec = [call for call in own if "CLOEXEC" not in call]
        self.assertEqual(kept_on_exec, [], "".join(own))


class FullLog(Headless):
    def test_a_log_on_a_full_disk_is_said_once_on_standard_error(self):
        p = self.start(["/L"], env={"ZORBELIX_LOG": "/dev/full"}, stdin=subprocess.PIPE)
        code, out, err = self.ended(p, keys=b"nq")
        self.assertEqual(code, 0, err)
        self.assertIn("Thank you for playing", out)
        told = [line for line in err.splitlines() if "/dev/full" in line]
        self.assertEqual(told, ["The log /dev/full cannot be written: No space left on device; "
                                "its lines are lost while that lasts."], err)


class Midnight(TerminalCase):
    def setUp(self):
        super().setUp()
        self.write_questions([ONE_QUESTION])

    @unittest.skipUnless(shutil.which("faketime"), "faketime is not installed")
    def test_an_answer_prompt_across_midnight_times_out(self):
        # The host clock, through libfaketime, a few seconds before midnight.
        t = self.terminal = DoorTerminal(
            ["-f", "@2026-12-22 23:59:56", DOOR, "/L", "/D3"], self.folder, program="faketime",
            env={"ASAN_OPTIONS": "verify_asan_link_order=0"})
        self.assertTrue(t.wait_for("[y/n]"), t.text())
        t.send("n")
        self.assertTrue(t.wait_for("Enter Answer:"), t.text())
        self.assertTrue(t.wait_for("Timed Out!", timeout=15), "the prompt never ended:\n" + t.text())
        self.assertTrue(t.wait_for("WRONG: 1"), t.text())
        # Past midnight the play time counts on from the start.
        self.assertNotIn("-1", t.text())
        self.assertIn("You have been playing 0 minutes with 20 remaining.", t.text())
        t.send("q")
        self.assertEqual(t.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
