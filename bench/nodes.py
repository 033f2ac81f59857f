"""The programs the bench measures, each under a real pseudo-terminal 80 x 25:
the built door (locally, or with a telnet caller on a loopback socket) and
the floors beside it. The screens are decoded by a terminal emulator (pyte)."""

import fcntl
import os
import re
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import pyte  # noqa: E402

from callers import TelnetCaller, waiting_port  # noqa: E402
from door_files import record, write_drop_file, write_questions  # noqa: E402
from terminal import ScrollingScreen, ScrollingStream  # noqa: E402

ANSWER_PROMPT = "Enter Answer: [1,2,3,4,<Q>uit to TORVANEX]? "
RIGHT = "You are right!"
WRONG = "Sorry, you are wrong!"
# A bound for things that should happen at once: a hang guard, not a target.
PROMPTLY = 20.0


# The bench keeps to one processor and the programs it measures to the
# others, so that a program's reply never waits for the bench to be
# scheduled off the processor it shares (as a caller on another machine
# would not).
_CPUS = sorted(os.sched_getaffinity(0))
BENCH_CPUS = set(_CPUS[-1:]) if len(_CPUS) > 1 else set(_CPUS)
PROGRAM_CPUS = set(_CPUS[:-1]) if len(_CPUS) > 1 else set(_CPUS)


def keep_to_bench_cpus():
    os.sched_setaffinity(0, BENCH_CPUS)


# --- what /proc says about a process ---

def tasks(pid):
    return os.listdir(f"/proc/{pid}/task")


def voluntary_switches(pid):
    total = 0
    for tid in tasks(pid):
        with open(f"/proc/{pid}/task/{tid}/status") as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches:"):
                    total += int(line.split()[1])
    return total


def cpu_ns(pid):
    """CPU time in nanoseconds: the figure /proc/PID/stat counts in clock
    ticks (10 ms, too coarse for a process that runs microseconds a second),
    as /proc/PID/schedstat gives it exactly."""
    total = 0
    for tid in tasks(pid):
        with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
            total += int(f.read().split()[0])
    return total


def program_start():
    """For a program's process, before it runs: a session of its own and the
    processors the bench leaves it."""
    os.sched_setaffinity(0, PROGRAM_CPUS)


def questions(n=40):
    """Records whose right answer is always 1, so a bench knows its score."""
    return [record(f"Question number {i + 1}?", "\\", ["Alpha", "Beta", "Gamma", "Delta"], "1")
            for i in range(n)]


def door_folder(parent, name=None, remote=False):
    folder = tempfile.mkdtemp(prefix="node-", dir=parent)
    write_questions(folder, questions())
    if name is not None or remote:
        write_drop_file(folder, name or "JANE ROE", speed=2400 if remote else 0)
    return folder


class PtyProgram:
    """A program on the slave side of a pseudo-terminal; its output is read
    from the master side and, when asked, decoded by pyte."""

    def __init__(self, argv, cwd=None, env=None, term="xterm", decode=True, columns=80, rows=25):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        full_env = dict(os.environ, TERM=term, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        full_env.pop("ZORBELIX_SCREEN", None)
        full_env.update(env or {})
        self.decode = decode
        self.screen = ScrollingScreen(columns, rows) if decode else None
        self.stream = ScrollingStream(self.screen) if decode else None
        self.raw = bytearray()
        self.started = time.monotonic()
        self.process = subprocess.Popen(
            argv, cwd=cwd, stdin=slave, stdout=slave, stderr=slave, env=full_env,
            start_new_session=True, preexec_fn=self._child_setup)
        os.close(slave)

    @staticmethod
    def _child_setup():
        program_start()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    @property
    def pid(self):
        return self.process.pid

    def read_once(self, timeout):
        """One read of what has arrived; the time it completed, or None."""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return None
        try:
            data = os.read(self.master, 65536)
        except OSError:
            return None
        at = time.monotonic()
        self.raw += data
        if self.decode:
            self.stream.feed(data)
        return at

    def drain(self, quiet=0.05):
        while self.read_once(quiet) is not None:
            pass

    def rows(self):
        return [line.rstrip() for line in self.screen.display]

    def wait_until(self, condition, timeout=PROMPTLY):
        end = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > end:
                raise AssertionError("timed out; screen:\n" + "\n".join(self.rows()))
            self.read_once(0.05)

    def wait_raw(self, needle, timeout=PROMPTLY, start=0):
        needle = needle.encode() if isinstance(needle, str) else needle
        end = time.monotonic() + timeout
        while self.raw.find(needle, start) < 0:
            if time.monotonic() > end:
                raise AssertionError("timed out waiting for %r" % needle)
            self.read_once(0.05)

    def send(self, data):
        os.write(self.master, data.encode() if isinstance(data, str) else data)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        try:
            os.close(self.master)
        except OSError:
            pass


def at_answer_prompt(rows):
    """The lowest prompt is waiting for its key."""
    prompts = [r for r in rows if r.startswith(ANSWER_PROMPT.rstrip())]
    return bool(prompts) and prompts[-1] == ANSWER_PROMPT.rstrip()


def verdict_shown(rows, key):
    """The answer `key` has its verdict below its prompt. Keys alternate, so
    the prompt of the answer before shows another key."""
    verdict = RIGHT if key == "1" else WRONG
    for i, row in enumerate(rows):
        if row == ANSWER_PROMPT + key:
            return any(r.startswith(verdict) for r in rows[i + 1:i + 4])
    return False


class LocalDoor(PtyProgram):
    """The door in local mode at the answer prompt, ANSI colours on."""

    def __init__(self, door, folder, term="xterm", seconds=600, decode=True, extra_env=None):
        super().__init__([door, "/L", "/D%d" % seconds], cwd=folder, term=term, decode=decode,
                         env=extra_env)

    def to_first_question(self):
        self.wait_raw("[y/n]")
        self.send("y")
        self.wait_raw("Enter Answer:")
        if self.decode:
            self.wait_until(lambda: at_answer_prompt(self.rows()))


class RemoteDoor:
    """The door with a telnet caller on loopback, and the sysop's screen on a
    pseudo-terminal (both decoded)."""

    def __init__(self, door, folder, term="xterm", seconds=600):
        self.local = PtyProgram([door, "/D%d" % seconds], cwd=folder, term=term,
                                env={"ZORBELIX_COM1": "listen:127.0.0.1:0"})
        self.local.wait_until(lambda: waiting_port("\n".join(self.local.rows())) is not None)
        port = waiting_port("\n".join(self.local.rows()))
        self.caller = TelnetCaller(socket.create_connection(("127.0.0.1", port), timeout=10))
        self.caller.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.caller.meanwhile = lambda: self.local.read_once(0)

    @property
    def pid(self):
        return self.local.pid

    def caller_read_once(self, timeout):
        ready, _, _ = select.select([self.caller.sock], [], [], timeout)
        if not ready:
            return None
        try:
            data = self.caller.sock.recv(65536)
        except (BlockingIOError, OSError):
            return None
        at = time.monotonic()
        if data:
            self.caller.take(data)
        return at

    def caller_wait(self, condition, timeout=PROMPTLY):
        end = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > end:
                raise AssertionError("timed out; caller's screen:\n" + self.caller.text())
            self.caller_read_once(0.02)
            self.local.read_once(0)

    def to_first_question(self):
        self.caller_wait(lambda: b"[y/n]" in self.caller.data)
        self.caller.send("y")
        self.caller_wait(lambda: at_answer_prompt(self.caller.rows()))
        self.local.wait_until(lambda: at_answer_prompt(self.local.rows()))

    def close(self):
        try:
            self.caller.hang_up()
        except OSError:
            pass
        self.local.close()


def socket_fds(pid):
    """The descriptors of a process that are sockets."""
    fds = []
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            if os.readlink(f"/proc/{pid}/fd/{fd}").startswith("socket:"):
                fds.append(int(fd))
        except OSError:
            pass
    return fds


def visible_text(stream_bytes):
    """The printable characters of a caller's stream: what the text itself
    takes, with escape sequences, CR and LF left out."""
    text = re.sub(rb"\x1b\[[0-9;?]*[ -/]*[@-~]", b"", stream_bytes)
    return sum(1 for b in text if b >= 0x20 and b != 0x7F)


def make_scratch():
    return tempfile.mkdtemp(prefix="zorbelix-bench-")


def remove_scratch(folder):
    shutil.rmtree(folder, ignore_errors=True)
