"""Runs the built door under a real pseudo-terminal and keeps the screen a
sysop would see, through a terminal emulator (pyte)."""

import fcntl
import os
import select
import shutil
import struct
import subprocess
import tempfile
import termios
import time
import unittest

import pyte

DOOR = os.environ.get("E2E_DOOR", "zorbelix")


class ScrollingScreen(pyte.Screen):
    """pyte's screen with CSI S and CSI T (scroll up and down inside the
    margins, the cursor staying where it is), which pyte 0.8 lacks and ncurses
    sends whenever the door's window scrolls."""

    def _scroll(self, count, up):
        top, bottom = self.margins or pyte.screens.Margins(0, self.lines - 1)
        for _ in range(min(max(count or 1, 1), bottom - top + 1)):
            rows = range(top, bottom) if up else range(bottom, top, -1)
            for y in rows:
                self.buffer[y] = self.buffer[y + 1 if up else y - 1]
            self.buffer.pop(bottom if up else top, None)
        self.dirty.update(range(self.lines))

    def scroll_up(self, count=None, *args, **kwargs):
        self._scroll(count, True)

    def scroll_down(self, count=None, *args, **kwargs):
        # CSI T with several parameters is xterm's mouse tracking: not a scroll.
        if not args:
            self._scroll(count, False)


class ScrollingStream(pyte.ByteStream):
    csi = dict(pyte.ByteStream.csi, S="scroll_up", T="scroll_down")


class DoorTerminal:
    def __init__(self, args, cwd, columns=80, rows=25, env=None, term="screen-256color",
                 program=None):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.termios_before = termios.tcgetattr(self.slave)
        self.screen = ScrollingScreen(columns, rows)
        self.stream = ScrollingStream(self.screen)
        self.raw = b""
        full_env = dict(os.environ)
        full_env.update({"TERM": term, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
        full_env.pop("ZORBELIX_SCREEN", None)
        # A value of None takes the variable out of the door's environment.
        for name, value in (env or {}).items():
            if value is None:
                full_env.pop(name, None)
            else:
                full_env[name] = value
        self.process = subprocess.Popen(
            [program or DOOR] + list(args), cwd=cwd, stdin=self.slave, stdout=self.slave, stderr=self.slave,
            env=full_env, start_new_session=True,
            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))

    def pump(self, timeout=0.05):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:
            return False
        self.raw += data
        self.stream.feed(data)
        return bool(data)

    def text(self):
        return "\n".join(self.screen.display)

    def row(self, n):
        """Row n, 1-based, trailing blanks removed."""
        return self.screen.display[n - 1].rstrip()

    def wait_for(self, needle, timeout=20.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if needle in self.text():
                return True
            self.pump(0.05)
            if self.process.poll() is not None:
                while self.pump(0.05):
                    pass
                return needle in self.text()
        return needle in self.text()

    def wait_until(self, condition, timeout=20.0):
        """Pumps until condition() holds; False when the time runs out first."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if condition():
                return True
            self.pump(0.05)
        return condition()

    def resize(self, columns, rows):
        """A new window size, as a terminal window being dragged: the door gets
        SIGWINCH, the emulated screen takes the new size."""
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.screen.resize(rows, columns)

    def send(self, data):
        os.write(self.master, data if isinstance(data, bytes) else data.encode())

    def wait_exit(self, timeout=30.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            self.pump(0.05)
            code = self.process.poll()
            if code is not None:
                while self.pump(0.1):
                    pass
                return code
        self.process.kill()
        raise AssertionError("the door did not end; screen:\n" + self.text())

    def termios_now(self):
        return termios.tcgetattr(self.slave)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.master)
        os.close(self.slave)


class TerminalCase(unittest.TestCase):
    """A test that runs the door under a pseudo-terminal in a folder of its
    own, with its question records there."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="zorbelix-e2e-")
        self.terminal = None

    def tearDown(self):
        if self.terminal:
            self.terminal.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, *args, **kw):
        self.terminal = DoorTerminal(list(args), self.folder, **kw)
        return self.terminal

    def write_questions(self, records):
        with open(os.path.join(self.folder, "ZORBELIX.DAT"), "wb") as f:
            for r in records:
                f.write(r)
