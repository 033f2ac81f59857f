"""The door's line on what a Linux sysop has: standard I/O under socat and
on a pseudo-terminal as a BBS runs a door, a socket handed over by a parent
process, a pseudo-terminal pair standing in for a serial device, and the
real telnet client as the caller."""

import fcntl
import os
import shutil
import socket
import subprocess
import tempfile
import termios
import time
import unittest

from callers import (FdCaller, PtyProgram, SocketCaller, cpu_seconds, free_port, read_waiting_port)
from door_files import record, write_drop_file, write_questions

DOOR = os.environ.get("E2E_DOOR", "zorbelix")
ANSI_PROMPT = "Do you want ANSI/GRAPHICS? [y/n] "
ANSWER_PROMPT = "Enter Answer: [1,2,3,4,<Q>uit to TORVANEX]? "
CLOSING = "Returning to TORVANEX.  Please stand by..."
PROMPTLY = 5.0  # a hang guard


class HostLines(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="zorbelix-hosts-")
        write_questions(self.folder, [record("Which is first?", "\\", ["A", "B", "C", "D"], "1")])
        write_drop_file(self.folder)
        self.processes = []

    def tearDown(self):
        for p in self.processes:
            if p.poll() is None:
                p.kill()
            p.wait()
            for stream in (p.stdin, p.stdout, p.stderr):
                if stream:
                    stream.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def door(self, line, *args, **popen):
        env = dict(os.environ, ZORBELIX_COM1=line, TERM="xterm")
        env.pop("ZORBELIX_SCREEN", None)
        popen.setdefault("stdin", subprocess.DEVNULL)
        popen.setdefault("stdout", subprocess.DEVNULL)
        popen.setdefault("stderr", subprocess.PIPE)
        p = subprocess.Popen([DOOR, "/D5"] + list(args), cwd=self.folder, env=env, **popen)
        self.processes.append(p)
        return p

    def play_a_question_and_quit(self, caller):
        self.assertTrue(caller.wait_for_end(ANSI_PROMPT), caller.text())
        self.answer_and_quit(caller)

    def answer_and_quit(self, caller):
        caller.send("n")
        self.assertTrue(caller.wait_for_end(ANSWER_PROMPT), caller.text())
        caller.send("1")
        self.assertTrue(caller.wait_for("You are right!"), caller.text())
        self.assertTrue(caller.wait_for_end(ANSWER_PROMPT), caller.text())
        caller.send("q")

    @unittest.skipUnless(shutil.which("socat"), "socat is not installed")
    def test_stdio_under_socat_with_a_door_for_each_caller(self):
        # socat listens on a socket in the test's own folder: a TCP port found
        # free beforehand may be another test's listener by the time socat
        # binds it, and a caller would then reach that test's door.
        path = os.path.join(self.folder, "callers")
        socat = subprocess.Popen(
            ["socat", f"UNIX-LISTEN:{path},fork", f"EXEC:{DOOR} /D5"],
            cwd=self.folder, env=dict(os.environ, ZORBELIX_COM1="stdio"),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(socat)
        end = time.monotonic() + PROMPTLY
        while not os.path.exists(path):
            self.assertIsNone(socat.poll(), "socat runs")
            self.assertLess(time.monotonic(), end, "socat listens")
            time.sleep(0.02)

        def call():
            sock = socket.socket(socket.AF_UNIX)
            sock.connect(path)
            return SocketCaller(sock)

        first = call()
        second = call()
        self.play_a_question_and_quit(first)
        self.assertTrue(first.wait_for(CLOSING), first.text())
        self.assertTrue(first.wait_closed(PROMPTLY))
        self.assertFalse(first.data.startswith(b"\xff"), "a local socket gets no telnet")
        self.assertTrue(second.wait_for_end(ANSI_PROMPT), "the second caller has a door too")
        second.hang_up()
        first.hang_up()

    def test_stdio_on_a_pseudo_terminal_as_a_bbs_runs_it(self):
        master, slave = os.openpty()
        before = termios.tcgetattr(slave)
        p = self.door("stdio", stdin=slave, stdout=slave, stderr=slave, start_new_session=True,
                      preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        caller = FdCaller(master)
        self.assertTrue(caller.wait_for_end(ANSI_PROMPT), caller.text())
        during = termios.tcgetattr(slave)
        self.assertFalse(during[3] & (termios.ICANON | termios.ECHO), "raw while the door runs")
        self.assertNotIn(b"Security:", caller.data, "no local screen on the caller's terminal")
        self.assertNotIn(b"\x1b[?1049h", caller.data)
        self.play_a_question_and_quit(caller)
        # This caller's BBS reads every tenth of a second and stops the moment
        # the door's process has ended.
        while p.poll() is None:
            caller.pump(0)
            time.sleep(0.1)
        self.assertIn(CLOSING.encode(), caller.data, "the closing lines came before the end")
        self.assertEqual(p.wait(), 0)
        self.assertEqual(termios.tcgetattr(slave), before, "the terminal as it was")
        os.close(slave)
        os.close(master)

    def test_inetd_style_a_socket_on_standard_io_without_a_setting(self):
        listener = socket.create_server(("127.0.0.1", 0))
        caller_end = socket.create_connection(listener.getsockname())
        door_end, _ = listener.accept()
        listener.close()
        env = dict(os.environ, ZORBELIX_DOS_VERSION="bogus")  # a line for the sysop
        env.pop("ZORBELIX_COM1", None)
        p = subprocess.Popen([DOOR, "/D5"], cwd=self.folder, env=env, stdin=door_end,
                             stdout=door_end, stderr=door_end)
        self.processes.append(p)
        door_end.close()
        caller = SocketCaller(caller_end)
        self.assertTrue(caller.wait_for_end(ANSI_PROMPT), caller.text())
        self.assertTrue(caller.data.startswith(b"\xff\xfb\x01"), "a TCP socket gets telnet")
        self.assertNotIn(b"not understood", caller.data, "the sysop's lines stay off the line")
        caller.send(b"\xff\xfd\x01\xff\xfd\x03")
        self.answer_and_quit(caller)
        self.assertTrue(caller.wait_for(CLOSING))
        self.assertTrue(caller.wait_closed(PROMPTLY))
        self.assertEqual(p.wait(PROMPTLY), 0)
        caller_end.close()

    def test_a_socket_handed_over_by_the_bbs(self):
        listener = socket.create_server(("127.0.0.1", 0))
        bbs_end = socket.create_connection(listener.getsockname())
        door_end, _ = listener.accept()
        listener.close()
        flags_before = fcntl.fcntl(door_end.fileno(), fcntl.F_GETFL)
        p = self.door(f"fd:{door_end.fileno()}", pass_fds=[door_end.fileno()])
        caller = SocketCaller(bbs_end)
        self.assertTrue(caller.wait_for_end(ANSI_PROMPT))
        self.assertNotIn(b"\xff", caller.data, "no negotiation of the door's own")
        # A waiting door with no keyboard (standard input is /dev/null) sleeps.
        cpu = cpu_seconds(p.pid)
        caller.pump(1.5)
        self.assertLess(cpu_seconds(p.pid) - cpu, 0.3, "no busy loop while it waits")
        # The BBS speaks telnet after all: the door answers from then on.
        caller.send(b"\xff\xfd\x01")
        self.assertTrue(caller.wait_for(b"\xff\xfb\x01"), "WILL ECHO in answer to DO ECHO")
        self.answer_and_quit(caller)
        self.assertTrue(caller.wait_for(CLOSING))
        self.assertEqual(p.wait(PROMPTLY + 5), 0)
        caller.pump(0.3)
        self.assertFalse(caller.closed, "the call stays with the BBS")
        self.assertEqual(fcntl.fcntl(door_end.fileno(), fcntl.F_GETFL), flags_before)
        door_end.close()
        bbs_end.close()

    def test_a_device_line_on_a_pseudo_terminal_pair(self):
        # The test keeps the slave open too: a master with no slave open at
        # all reads as an error.
        master, slave = os.openpty()
        path = os.ttyname(slave)
        p = self.door(path)
        caller = FdCaller(master)
        self.assertTrue(caller.wait_for_end(ANSI_PROMPT), caller.text())
        device = os.open(path, os.O_RDWR | os.O_NOCTTY)
        attrs = termios.tcgetattr(device)
        os.close(device)
        self.assertEqual(attrs[5], termios.B19200, "the drop file's port speed")
        self.assertFalse(attrs[3] & termios.ICANON, "raw")
        caller.send("n")
        self.assertTrue(caller.wait_for_end(ANSWER_PROMPT))
        os.close(master)  # the far side goes away: no carrier
        self.assertEqual(p.wait(PROMPTLY), 0)
        os.close(slave)

    def test_pacing_makes_a_2400_baud_caller_feel_like_one(self):
        write_drop_file(self.folder, speed=2400, port_speed=2400)
        seconds_per_byte = 10 / 2400  # a start bit, 8 data bits, a stop bit
        taken = {}
        for pace in ("on", "off"):
            door_end, caller_end = socket.socketpair()
            p = self.door(f"fd:{door_end.fileno()},pace={pace}", pass_fds=[door_end.fileno()])
            door_end.close()
            caller = SocketCaller(caller_end)
            deadline = time.monotonic() + 15
            while not caller.data and time.monotonic() < deadline and caller.pump(0.01):
                pass
            self.assertTrue(caller.data, f"pace={pace}: the first screen begins")
            start = time.monotonic()
            self.assertTrue(caller.wait_for_end(ANSI_PROMPT, timeout=60), caller.text())
            # The bytes after the first, which the first's arrival times.
            taken[pace] = (time.monotonic() - start, len(caller.data) - 1)
            caller.hang_up()
            self.assertEqual(p.wait(PROMPTLY), 0)
        seconds, count = taken["on"]
        # Only the lower bound: a loaded machine may take longer, never less.
        self.assertGreaterEqual(seconds, 0.8 * count * seconds_per_byte, taken)
        seconds, count = taken["off"]
        self.assertLess(seconds, 0.8 * count * seconds_per_byte, "without pace=on: not paced")

    @unittest.skipUnless(shutil.which("telnet"), "the telnet client is not installed")
    def test_the_real_telnet_client(self):
        p = self.door("listen:127.0.0.1:0")
        port = read_waiting_port(p.stderr)
        self.assertIsNotNone(port, "the door says where it waits")
        telnet = PtyProgram(["telnet", "127.0.0.1", str(port)])
        try:
            self.assertTrue(telnet.wait_for(ANSI_PROMPT.strip()), telnet.text())
            # Character at a time: the door echoes and suppresses go-ahead.
            telnet.send("n")
            self.assertTrue(telnet.wait_for("Enter Answer:"), telnet.text())
            telnet.send("q")
            self.assertTrue(telnet.wait_for("Connection closed by foreign host"), telnet.text())
            self.assertIn(b"Thank you for playing Quibblemore!", telnet.data)
            self.assertEqual(p.wait(PROMPTLY), 0)
        finally:
            telnet.close()


if __name__ == "__main__":
    unittest.main()
