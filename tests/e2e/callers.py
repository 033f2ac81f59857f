"""Callers for the door's lines: a scripted telnet client on a loopback
socket, a plain byte-stream caller (a socket, a pipe pair, a pseudo-terminal
master), each feeding a terminal emulator with what the door sends, and a
program such as the real telnet client run under a pseudo-terminal."""

import fcntl
import os
import re
import select
import socket
import struct
import subprocess
import termios
import time

import pyte

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO, SGA, TTYPE, NAWS = 0, 1, 3, 24, 31


class Caller:
    """A caller's terminal: 80 x 24, code page 437, fed by `received`."""

    def __init__(self, rows=24):
        self.screen = pyte.Screen(80, rows)
        self.stream = pyte.Stream(self.screen)
        self.data = b""  # what the door sent, telnet taken out
        self.closed = False
        # Run at every pump: whatever else must keep moving meanwhile (the
        # sysop's terminal, which the door would otherwise block on).
        self.meanwhile = None

    def received(self, data):
        self.data += data
        self.stream.feed(data.decode("cp437"))

    def rows(self):
        return [line.rstrip() for line in self.screen.display]

    def text(self):
        return "\n".join(self.rows())

    # What a transport provides.
    def _read(self, timeout):
        raise NotImplementedError

    def send(self, keys):
        raise NotImplementedError

    def pump(self, timeout=0.05):
        """Takes what has arrived; False once the door has closed the line."""
        if self.meanwhile:
            self.meanwhile()
        if self.closed:
            return False
        data = self._read(timeout)
        if data is None:
            return True
        if data == b"":
            self.closed = True
            return False
        self.take(data)
        return True

    def take(self, data):
        self.received(data)

    def wait_for(self, needle, timeout=15.0):
        needle = needle.encode("cp437") if isinstance(needle, str) else needle
        end = time.monotonic() + timeout
        while needle not in self.data and time.monotonic() < end:
            if not self.pump(0.05):
                break
        return needle in self.data

    def ends_with(self, needle):
        """The door's output ends with `needle`, colour resets after it aside."""
        return re.sub(rb"(\x1b\[[0-9;]*m)+$", b"", self.data).endswith(needle)

    def wait_for_end(self, needle, timeout=15.0):
        """Until the door's output ends with `needle` (a prompt)."""
        needle = needle.encode("cp437") if isinstance(needle, str) else needle
        end = time.monotonic() + timeout
        while not self.ends_with(needle) and time.monotonic() < end:
            if not self.pump(0.05):
                break
        return self.ends_with(needle)

    def send_the_moment(self, text, n, keys, timeout=15.0):
        """Sends `keys` the moment the door's `n`-th `text` has arrived, before
        this terminal takes in what came with it (a fast typist: the door's
        colour reset after a prompt may still be on its way). False when the
        text does not come."""
        needle = text.encode("cp437") if isinstance(text, str) else text
        end = time.monotonic() + timeout
        while self.data.count(needle) < n and time.monotonic() < end and not self.closed:
            if self.meanwhile:
                self.meanwhile()
            data = self._read(0.05)
            if data == b"":
                self.closed = True
            if not data:
                continue
            arrived = (self.data + data).count(needle) >= n
            if arrived:
                self.send(keys)
            self.take(data)
            if arrived:
                return True
        if self.data.count(needle) < n:
            return False
        self.send(keys)
        return True

    def wait_closed(self, timeout=15.0):
        end = time.monotonic() + timeout
        while not self.closed and time.monotonic() < end:
            self.pump(0.05)
        return self.closed


class SocketCaller(Caller):
    """A plain byte stream on a connected socket."""

    def __init__(self, sock, rows=24):
        super().__init__(rows)
        self.sock = sock
        self.sock.setblocking(False)

    @classmethod
    def connect(cls, port, **kw):
        return cls(socket.create_connection(("127.0.0.1", port), timeout=10), **kw)

    def _read(self, timeout):
        ready, _, _ = select.select([self.sock], [], [], timeout)
        if not ready:
            return None
        try:
            return self.sock.recv(65536)
        except BlockingIOError:
            return None
        except OSError:
            return b""  # reset

    def send(self, keys):
        self.sock.sendall(keys.encode("cp437") if isinstance(keys, str) else keys)

    def hang_up(self, reset=False):
        """Closes this end (with a reset instead of a FIN if asked)."""
        if reset and self.sock.fileno() >= 0:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.sock.close()
        self.closed = True


class TelnetCaller(SocketCaller):
    """A scripted telnet client as a BBS terminal negotiates: it takes the
    door's echo, go-ahead suppression and binary, offers its terminal type
    and window size (which the door has no use for), and keeps a record of
    what was negotiated."""

    ACCEPTED = {ECHO, SGA, BINARY}

    def __init__(self, sock, rows=24):
        super().__init__(sock, rows)
        self.heard = []  # (command, option) from the door
        self._pending = b""
        self.send_raw(bytes([IAC, WILL, TTYPE, IAC, WILL, NAWS]))

    def send_raw(self, data):
        self.sock.sendall(data)

    def send(self, keys):
        data = keys.encode("cp437") if isinstance(keys, str) else keys
        self.sock.sendall(data.replace(b"\xff", b"\xff\xff"))

    def take(self, data):
        data = self._pending + data
        self._pending = b""
        out = bytearray()
        i = 0
        while i < len(data):
            b = data[i]
            if b != IAC:
                out.append(b)
                i += 1
                continue
            if i + 1 >= len(data):
                self._pending = data[i:]
                break
            cmd = data[i + 1]
            if cmd == IAC:
                out.append(IAC)
                i += 2
            elif cmd in (WILL, WONT, DO, DONT):
                if i + 2 >= len(data):
                    self._pending = data[i:]
                    break
                opt = data[i + 2]
                self.heard.append((cmd, opt))
                if cmd == WILL:
                    self.send_raw(bytes([IAC, DO if opt in self.ACCEPTED else DONT, opt]))
                elif cmd == DO:
                    self.send_raw(bytes([IAC, WILL if opt == BINARY else WONT, opt]))
                i += 3
            elif cmd == SB:
                end = data.find(bytes([IAC, SE]), i)
                if end < 0:
                    self._pending = data[i:]
                    break
                i = end + 2
            else:
                i += 2
        self.received(bytes(out))


class FdCaller(Caller):
    """A byte stream on descriptors: a pseudo-terminal master, a pipe pair."""

    def __init__(self, read_fd, write_fd=None, rows=24):
        super().__init__(rows)
        self.read_fd = read_fd
        self.write_fd = read_fd if write_fd is None else write_fd

    def _read(self, timeout):
        ready, _, _ = select.select([self.read_fd], [], [], timeout)
        if not ready:
            return None
        try:
            return os.read(self.read_fd, 65536)
        except OSError:
            return b""  # a pseudo-terminal whose other side has gone

    def send(self, keys):
        os.write(self.write_fd, keys.encode("cp437") if isinstance(keys, str) else keys)


def free_port():
    """A loopback port nobody listens on just now (for programs that cannot
    say which port they got)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def waiting_port(text):
    """The port of "Waiting for a caller on 127.0.0.1:PORT"."""
    m = re.search(r"Waiting for a caller on 127\.0\.0\.1:(\d+)", text)
    return int(m.group(1)) if m else None


def read_waiting_port(stream, timeout=10.0):
    """Reads a door's line stream (its standard error) until it says where it
    waits; None when it does not say so in time. Other lines (which screen
    it chose, a setting it did not understand) may come first."""
    # The descriptor itself, not the stream's buffer: several lines may come
    # in one read, and select() would not see those left in a buffer.
    fd = stream.fileno()
    seen = b""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], max(end - time.monotonic(), 0))
        if not ready:
            break
        data = os.read(fd, 4096)
        if not data:
            break
        seen += data
        # Whole lines only: a port number may come in two reads.
        whole = seen[:seen.rfind(b"\n") + 1]
        port = waiting_port(whole.decode("utf-8", "replace"))
        if port is not None:
            return port
    return None


def cpu_seconds(pid):
    """User and system time of a running process."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class PtyProgram(Caller):
    """Any program under a pseudo-terminal, its screen kept by pyte."""

    def __init__(self, argv, rows=24, env=None, cwd=None):
        super().__init__(rows)
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, 80, 0, 0))
        full_env = dict(os.environ, TERM="vt100", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        full_env.update(env or {})
        self.process = subprocess.Popen(
            argv, stdin=slave, stdout=slave, stderr=slave, env=full_env, cwd=cwd,
            start_new_session=True, preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.stream = pyte.ByteStream(self.screen)

    def received(self, data):
        self.data += data
        self.stream.feed(data)

    def _read(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return None
        try:
            return os.read(self.master, 65536)
        except OSError:
            return b""

    def send(self, keys):
        os.write(self.master, keys.encode() if isinstance(keys, str) else keys)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.master)
