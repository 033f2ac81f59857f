"""Runs the built door under a real pseudo-terminal and keeps the screen a
sysop would see, through a terminal emulator (pyte)."""

import fcntl
import os
import select
import struct
import subprocess
import termios
import time

import pyte

DOOR = os.environ.get("ZORBELIX_BIN", "zorbelix")


class DoorTerminal:
    def __init__(self, args, cwd, columns=80, rows=25, env=None, term="screen-256color"):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.termios_before = termios.tcgetattr(self.slave)
        self.screen = pyte.Screen(columns, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.raw = b""
        full_env = dict(os.environ)
        full_env.update({"TERM": term, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
        full_env.pop("ZORBELIX_SCREEN", None)
        if env:
            full_env.update(env)
        self.process = subprocess.Popen(
            [DOOR] + list(args), cwd=cwd, stdin=self.slave, stdout=self.slave, stderr=self.slave,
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
