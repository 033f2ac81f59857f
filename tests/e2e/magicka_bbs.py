"""A stand-in for the Magicka BBS as it starts a native door, run as a
program of its own (the BBS), as the BBS research page says Magicka does:

- It listens for callers; each caller gets a node process of its own, which
  greets the caller with the BBS's telnet offers, writes door32.sys and
  door.sys (CR LF) into `node<N>/` below the BBS's folder, and runs the
  door's `Command` from doors.ini with the node and the caller's socket
  added to its end, in the BBS's own folder.
- `Stdio = false`: through `/bin/sh -c` (system()), so the door inherits the
  BBS's descriptors 0, 1 and 2 and the caller's raw, blocking socket.
- `Stdio = true`: on a pseudo-terminal of 80 x 24 made for the visit: the
  child makes itself the session leader on it (setsid, TIOCSCTTY) and execs
  the command itself (no shell), its standard error still the BBS's; the
  caller's socket stays open in it and named in door32.sys line 2. The node
  relays the terminal to the caller: from the caller it drops LF and NUL and
  takes telnet commands out; to the caller it doubles 255.
- Once the door has ended the node has the line back: it says so to the
  caller, and then hangs up.

Each node leaves `node<N>/visit.json`: the bytes it read from and wrote to
the socket itself, and the socket's descriptor flags before and after the
door, so a test can tell what else touched the socket.
"""

import argparse
import configparser
import fcntl
import json
import os
import pty
import select
import signal
import socket
import struct
import termios

IAC, WILL, ECHO, SGA = 255, 251, 1, 3
GREETING = bytes([IAC, WILL, ECHO, IAC, WILL, SGA]) + b"Welcome to the BBS.\r\n"
BACK = b"\r\nBack at the BBS.\r\n"


def door32(socket_fd, node, login):
    lines = ["2", str(socket_fd), "38400", "Magicka 0.9", "17", "Jane Roe", login, "20", "60",
             "1", str(node)]
    return ("\r\n".join(lines) + "\r\n").encode()


def door_sys(node, login):
    """The 52 lines Magicka writes; line 14 stands for the caller's password."""
    lines = [""] * 52
    lines[0], lines[1], lines[3] = "COM1:", "38400", str(node)
    lines[9], lines[13], lines[14] = "Jane Roe", "SECRET", "20"
    lines[17], lines[18], lines[19], lines[35] = "3600", "60", "GR", login
    return ("\r\n".join(lines) + "\r\n").encode()


class Relay:
    """The node's copy between the caller's socket and the door's terminal."""

    def __init__(self, sock_fd, master):
        self.sock, self.master = sock_fd, master
        self.read = self.written = 0
        self.iac = 0  # 0 data, 1 after IAC, 2 an option follows, 3 in a subnegotiation

    def from_caller(self, data):
        out = bytearray()
        for c in data:
            if self.iac == 0:
                if c == IAC:
                    self.iac = 1
                elif c not in (0x0A, 0x00):
                    out.append(c)
            elif self.iac == 1:
                self.iac = {IAC: 0, 250: 3}.get(c, 2 if 251 <= c <= 254 else 0)
                if c == IAC:
                    out.append(c)
            elif self.iac == 2:
                self.iac = 0
            elif c == 240:  # SE
                self.iac = 0
        return bytes(out)

    def send(self, data):
        os.write(self.sock, data)
        self.written += len(data)

    def run(self, child):
        door_gone = False
        while True:
            ready, _, _ = select.select([self.master, self.sock], [], [], 0.2)
            if not door_gone and os.waitpid(child, os.WNOHANG)[0] == child:
                door_gone = True
            if self.sock in ready:
                data = os.read(self.sock, 256)
                self.read += len(data)
                if not data:
                    return False  # the caller hung up
                os.write(self.master, self.from_caller(data))
            if self.master in ready:
                try:
                    data = os.read(self.master, 256)
                except OSError:
                    data = b""
                if not data:
                    if not door_gone:
                        os.waitpid(child, 0)
                    return True
                self.send(data.replace(b"\xff", b"\xff\xff"))


def run_node(args, command, stdio, sock, node):
    folder = os.path.join(args.home, f"node{node}")
    os.makedirs(folder, exist_ok=True)
    login = f"CALLER{node}"
    with open(os.path.join(folder, "door32.sys"), "wb") as f:
        f.write(door32(sock, node, login))
    with open(os.path.join(folder, "door.sys"), "wb") as f:
        f.write(door_sys(node, login))
    visit = {"flags_before": fcntl.fcntl(sock, fcntl.F_GETFL)}
    written = len(GREETING)
    os.write(sock, GREETING)
    read = 0
    if not stdio:
        os.system(f"{command} {node} {sock}")
        back = True
    else:
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        child = os.fork()
        if child == 0:
            os.close(master)
            os.dup2(slave, 0)
            os.dup2(slave, 1)
            os.close(slave)
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 1)
            try:
                os.execvp(command, [command, str(node), str(sock)])
            finally:
                os._exit(127)
        os.close(slave)
        relay = Relay(sock, master)
        back = relay.run(child)
        os.close(master)
        read, written = relay.read, written + relay.written
    visit["flags_after"] = fcntl.fcntl(sock, fcntl.F_GETFL)
    if back:
        os.write(sock, BACK)
        written += len(BACK)
    visit.update(read=read, written=written, back=back)
    with open(os.path.join(folder, "visit.json"), "w") as f:
        json.dump(visit, f)
    socket.socket(fileno=sock).close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--home", required=True, help="the BBS's folder")
    parser.add_argument("--doors-ini", required=True)
    parser.add_argument("--door", required=True, help="the door's section in doors.ini")
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--callers", type=int, default=1)
    parser.add_argument("--first-node", type=int, default=1)
    parser.add_argument("--first-socket", type=int, default=0,
                        help="the descriptor the first caller's socket gets, if free")
    args = parser.parse_args()
    ini = configparser.ConfigParser(interpolation=None)
    ini.read(args.doors_ini)
    command = ini[args.door]["Command"]
    stdio = ini[args.door].getboolean("Stdio", fallback=False)
    os.chdir(args.home)

    listener = socket.create_server(("127.0.0.1", 0))
    with open(args.port_file + ".new", "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.rename(args.port_file + ".new", args.port_file)
    nodes = []
    for n in range(args.callers):
        caller, _ = listener.accept()
        fd = caller.detach()
        if args.first_socket:
            wanted = args.first_socket + n
            os.dup2(fd, wanted)
            os.close(fd)
            fd = wanted
        os.set_inheritable(fd, True)
        pid = os.fork()
        if pid == 0:
            listener.close()
            signal.signal(signal.SIGCHLD, signal.SIG_DFL)
            run_node(args, command, stdio, fd, args.first_node + n)
            os._exit(0)
        os.close(fd)
        nodes.append(pid)
    listener.close()
    for pid in nodes:
        os.waitpid(pid, 0)


if __name__ == "__main__":
    main()
