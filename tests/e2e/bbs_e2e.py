"""The door started as each BBS starts a native door, with no script around
it: the drop files each writes, the caller on a descriptor it hands over, on
a pseudo-terminal, behind a server the door connects to, or on standard I/O
(inetd, systemd). Each plays a game to the end and checks the exit code, the
top ten in the shared data folder and the sysop's log. No BBS is installed:
each harness does what its BBS does. Each takes its BBS's line from
docs/sysop.md, puts in what that BBS puts in and starts it as that BBS
does: split into words, through the shell the BBS uses, or as a program and
its arguments."""

import fcntl
import json
import os
import re
import select
import shlex
import shutil
import socket
import struct
import subprocess
import termios
import time
import unittest

import recipes
from callers import FdCaller, SocketCaller, TelnetCaller, waiting_port
from door_files import door_env
from visits import (ANSI_PROMPT, ANSWER_PROMPT, ANSWERS, CLOSING, ENTER_PROMPT, PROMPTLY,
                    VisitCase, play_to_the_end, wait_for_count)

DOOR = os.environ.get("E2E_DOOR", "zorbelix")


def door32(comm, handle, time_left="45", alias="JROE", real="Jane Roe", emulation="1", node="1",
           eol="\r\n"):
    lines = [str(comm), str(handle), "38400", "Some BBS 1.0", "17", real, alias, "50",
             str(time_left), emulation, node]
    return (eol.join(lines) + eol).encode()


def door_sys(node="2", eol="\n"):
    """The 52-line DOOR.SYS; line 14 is the caller's password, which no log
    may show."""
    lines = [""] * 52
    lines[0] = "COM1:"
    lines[1] = "38400"
    lines[3] = node
    lines[9] = "John Doe"
    lines[13] = "SECRET-PASSWORD"
    lines[14] = "30"
    lines[17] = "2700"
    lines[18] = "45"
    lines[19] = "GR"
    lines[35] = "JDOE"
    return (eol.join(lines) + eol).encode()


def with_codes(line, codes):
    """A BBS's %X codes put in; a code this harness has no value for fails."""
    def put(m):
        if m.group(1) not in codes:
            raise KeyError(f"no value for %{m.group(1)} in {line!r}")
        return codes[m.group(1)]
    return re.sub(r"%(.)", put, line)


def hjson_config(text):
    """An ENiGMA door's `config` block in the page's shape: `key: value` a
    line (a JSON string or a quoteless one), `args: [...]` JSON strings over
    several lines."""
    found = {}
    for key, value in re.findall(r"^\s*(\w+):[ \t]*(\[[^\]]*\]|.*?)[ \t]*$", text, re.MULTILINE):
        if value.startswith(("[", '"')):
            found[key] = json.loads(value)
        elif value != "{":
            found[key] = value
    return found


def enigma_argv(config, values):
    """`cmd`, then `args` with each {name} put in, as ENiGMA spawns a door."""
    def put(m):
        return values[m.group(1)]
    return [config["cmd"]] + [re.sub(r"\{(\w+)\}", put, arg) for arg in config["args"]]


def unit_settings(text):
    """A systemd unit's Key=value settings, by section."""
    sections, section = {}, None
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("["):
            section = sections.setdefault(line.strip("[]"), {})
        elif "=" in line and not line.startswith(("#", ";")):
            key, _, value = line.partition("=")
            section[key.strip()] = value.strip()
    return sections


def environment_and_command(line):
    """A shell's simple command: the NAME=value words before it are its
    environment."""
    words = shlex.split(line)
    env = {}
    while words and re.match(r"[A-Za-z_][A-Za-z0-9_]*=", words[0]):
        name, _, value = words.pop(0).partition("=")
        env[name] = value
    return env, words


class BbsHandOver(VisitCase):
    def node(self, name, files):
        folder = os.path.join(self.root, name)
        os.mkdir(folder)
        for file_name, data in files.items():
            with open(os.path.join(folder, file_name), "wb") as f:
                f.write(data)
        return folder

    def recipe(self, name, others=None):
        """The page's recipe with this test's door, data folder and log."""
        return recipes.recipe(name, DOOR, self.data, self.log, "/D2", others)

    def split_command(self, name, codes):
        """A recipe with its BBS's codes put in, split into words as a BBS
        that runs no shell does."""
        return shlex.split(with_codes(self.recipe(name), codes))

    def wwiv_command(self, name, codes):
        """WWIV runs a chain's line with /bin/bash -c."""
        return ["/bin/bash", "-c", with_codes(self.recipe(name), codes)]

    def enigma_command(self, name, io, values):
        """ENiGMA's cmd and args with its values put in, and the folder
        ENiGMA starts the door in: the config's cwd, else cmd's. The config
        must ask for the I/O and drop file that the caller's harness gives."""
        config = hjson_config(self.recipe(name))
        self.assertEqual((config["io"], config["dropFileType"]), (io, "DOOR32"), name)
        return enigma_argv(config, values), config.get("cwd") or os.path.dirname(config["cmd"])

    def systemd_service(self):
        return unit_settings(self.recipe("systemd-service"))["Service"]

    def start(self, argv, env=None, **popen):
        full_env = door_env()
        full_env["TERM"] = "xterm"
        full_env.update(env or {})
        popen.setdefault("stdin", subprocess.DEVNULL)
        popen.setdefault("stdout", subprocess.DEVNULL)
        popen.setdefault("stderr", subprocess.PIPE)
        p = subprocess.Popen(argv, env=full_env, **popen)
        self.processes.append(p)
        return p

    def socket_pair(self):
        """The BBS's end and the door's end of a loopback TCP connection."""
        listener = socket.create_server(("127.0.0.1", 0))
        bbs_end = socket.create_connection(listener.getsockname())
        door_end, _ = listener.accept()
        listener.close()
        self.closing += [bbs_end.close, door_end.close]
        return bbs_end, door_end

    def pseudo_terminal(self, cooked=False):
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        if cooked:
            attrs = termios.tcgetattr(slave)
            attrs[3] |= termios.ICANON | termios.ECHO
            termios.tcsetattr(slave, termios.TCSANOW, attrs)
        self.closing += [lambda: os.close(master)]
        return master, slave

    def on_the_terminal_in(self, folder, argv, slave, env=None):
        p = self.start(argv, env, cwd=folder, stdin=slave, stdout=slave, stderr=slave,
                       start_new_session=True,
                       preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        return p

    def play_to_the_end(self, caller, name=None, enter="\r"):
        play_to_the_end(self, caller, name, enter)

    def assert_played(self, process, caller_name, log_text, *in_log):
        self.assertEqual(process.wait(PROMPTLY), 0, log_text)
        top = self.top_ten()
        self.assertIn(b"100% ", top)
        self.assertIn(caller_name.upper().encode(), top)
        self.assertTrue(os.path.exists(os.path.join(self.data, "ZORBELIX.CLR")))
        for needle in ("start: zorbelix ", f"caller: {caller_name}, ",
                       f"top ten: {caller_name} with 100% of {ANSWERS} answers entered at place ",
                       "end: the caller quit; exit code 0") + in_log:
            self.assertIn(needle, log_text)
        self.assertEqual(log_text.count("start: zorbelix "), 1, "one start")
        self.assertNotIn("SECRET", log_text)

    def test_synchronet_socket_mode(self):
        bbs_end, door_end = self.socket_pair()
        fd = door_end.fileno()
        node = self.node("node1", {"door32.sys": door32(2, fd, eol="\n")})
        argv = self.split_command("synchronet-socket", {
            "f": os.path.join(node, "door32.sys"), "#": "1", "H": str(fd)})
        # Standard input and output /dev/null, standard error the BBS's log,
        # every other descriptor closed.
        p = self.start(argv, cwd=node, pass_fds=[fd])
        caller = SocketCaller(bbs_end)
        self.play_to_the_end(caller)
        self.assertEqual(p.wait(PROMPTLY), 0)
        caller.pump(0.3)
        self.assertFalse(caller.closed, "the call stays with the BBS")
        self.assertFalse(caller.data.startswith(b"\xff"), "telnet was off")
        log = p.stderr.read().decode()
        self.assert_played(p, "JROE", log, "node 1: start", "(DOOR32.SYS)",
                           f"on COM1: --socket {fd} (fd:{fd},telnet=off), a TCP socket, telnet off")

    def test_on_the_callers_pseudo_terminal(self):
        """Synchronet's standard mode, ENiGMA's stdio mode, Mystic: DOOR32.SYS
        and DOOR.SYS in the node's folder, the caller on a terminal of 80 x 24
        that the door leads. Each row gives the command and the folder its BBS
        starts it in."""
        def synchronet(node):
            return self.split_command("synchronet-standard", {
                "f": os.path.join(node, "door.sys"), "#": "2"}), node

        def enigma(node):
            return self.enigma_command("enigma-stdio", "stdio", {
                "dropFilePath": os.path.join(node, "DOOR32.SYS"), "node": "3"})

        def mystic(node):
            # Found in the folder it runs in; handle 1 is standard I/O.
            return self.split_command("mystic", {"N": "4"}), node

        rows = [
            ("SynchronetStandard", synchronet, "JDOE", "(DOOR.SYS)", "standard input and output",
             {"door.sys": door_sys(eol="\n"), "door32.sys": door32(0, -1, eol="\n")}),
            ("EnigmaStdio", enigma, "JROE", "(DOOR32.SYS)", "standard input and output",
             {"DOOR32.SYS": door32(2, -1, time_left="546"), "DOOR.SYS": door_sys(eol="\r\n")}),
            ("Mystic", mystic, "JROE", "(DOOR32.SYS)", "DOOR32.SYS line 2 (standard I/O)",
             {"DOOR32.SYS": door32(2, 1, node="4")}),
        ]
        for name, command, caller_name, format_name, line, files in rows:
            with self.subTest(name):
                node = self.node(name, files)
                self.log = os.path.join(self.root, name + ".log")
                argv, cwd = command(node)
                master, slave = self.pseudo_terminal()
                p = self.on_the_terminal_in(cwd, argv, slave)
                caller = FdCaller(master)
                self.play_to_the_end(caller)
                self.assertNotIn(b"Security:", caller.data, "no local screen on the caller's")
                self.assertNotIn(b"zorbelix[", caller.data, "no log line either")
                self.assert_played(p, caller_name, self.log_file(), format_name,
                                   f"on COM1: {line} (stdio), a terminal, telnet off")

    def test_wwiv_stdio_on_a_cooked_terminal_that_stops_reading_at_the_end(self):
        # Line 2 names the BBS's own socket, which the door does not have.
        node = self.node("temp", {"door32.sys": door32(0, 9, time_left="3600", eol="\n")})
        argv = self.wwiv_command("wwiv-stdio", {"E": os.path.join(node, "door32.sys"), "N": "1"})
        master, slave = self.pseudo_terminal(cooked=True)
        p = self.on_the_terminal_in(node, argv, slave)
        caller = FdCaller(master)
        self.assertTrue(caller.wait_for_end(ANSI_PROMPT), caller.text())
        caller.send("n")
        for n in range(1, ANSWERS + 1):
            self.assertTrue(wait_for_count(caller, ANSWER_PROMPT, n), caller.text())
            caller.send("1")
            self.assertTrue(wait_for_count(caller, "You are right!", n), caller.text())
        self.assertTrue(wait_for_count(caller, ANSWER_PROMPT, ANSWERS + 1))
        caller.send("q")
        self.assertTrue(caller.wait_for_end(ENTER_PROMPT), caller.text())
        caller.send("\r")
        # This BBS stops copying the terminal the moment the door has gone.
        while p.poll() is None:
            caller.pump(0.02)
        self.assertIn(CLOSING.encode(), caller.data, "the closing lines came before the end")
        # The drop file asks for colours; the terminal's own echo would come
        # first, straight after the prompt.
        plain = re.sub(rb"\x1b\[[0-9;]*m", b"", caller.data)
        self.assertEqual(plain.count(b"]? 1\r\n"), ANSWERS, "each key echoed once, by the door")
        self.assert_played(p, "JROE", self.log_file(), "60 minutes (the drop file gave seconds)")

    def test_wwiv_socket_mode(self):
        bbs_end, door_end = self.socket_pair()
        fd = door_end.fileno()
        # What else a door of this BBS inherits: its listening socket and a
        # node lock; only line 2 is the caller.
        listening = socket.create_server(("127.0.0.1", 0))
        lock = open(os.path.join(self.root, "node1.lock"), "w")
        self.closing += [listening.close, lock.close]
        node = self.node("temp", {"door32.sys": door32(0, fd, time_left="3600", eol="\n")})
        argv = self.wwiv_command("wwiv-socket", {"E": os.path.join(node, "door32.sys"), "N": "1"})
        p = self.start(argv, cwd=node, pass_fds=[listening.fileno(), lock.fileno(), fd])
        caller = TelnetCaller(bbs_end)
        self.play_to_the_end(caller, enter="\r\n")
        self.assertEqual(p.wait(PROMPTLY), 0)
        log = p.stderr.read().decode()
        self.assert_played(p, "JROE", log, "60 minutes (the drop file gave seconds)",
                           f"on COM1: DOOR32.SYS line 2 (fd:{fd},telnet=on), a TCP socket, "
                           "telnet on")

    def start_on_node3_socket(self):
        """A door on a socket handed over with --socket, node 3, its
        DOOR32.SYS found in the node's folder it runs in, the data in one
        folder: a line written here, not one of the page's."""
        bbs_end, door_end = self.socket_pair()
        fd = door_end.fileno()
        node = self.node("node3", {"door32.sys": door32(2, fd, node="3")})
        p = self.start([DOOR, "-n", "3", "--socket", str(fd), "--telnet", "auto"], cwd=node,
                       pass_fds=[fd], env={"ZORBELIX_DATA": self.data})
        return bbs_end, fd, p

    def test_a_socket_handed_over_with_socket_node_3_found_in_the_nodes_folder(self):
        bbs_end, fd, p = self.start_on_node3_socket()
        caller = TelnetCaller(bbs_end)
        self.play_to_the_end(caller, enter="\r\n")
        self.assertEqual(p.wait(PROMPTLY), 0)
        log = p.stderr.read().decode()
        self.assert_played(p, "JROE", log, "node 3: start",
                           f"--socket {fd} (fd:{fd},telnet=auto), a TCP socket, telnet auto")

    def test_a_caller_who_hangs_up_at_the_top_ten_is_in_it(self):
        bbs_end, _, p = self.start_on_node3_socket()
        caller = SocketCaller(bbs_end)
        self.assertTrue(caller.wait_for_end(ANSI_PROMPT), caller.text())
        caller.send("n")
        for n in range(1, ANSWERS + 1):
            self.assertTrue(wait_for_count(caller, ANSWER_PROMPT, n), caller.text())
            caller.send("1")
        self.assertTrue(wait_for_count(caller, ANSWER_PROMPT, ANSWERS + 1), caller.text())
        caller.send("q")
        self.assertTrue(caller.wait_for_end(ENTER_PROMPT), caller.text())
        bbs_end.shutdown(socket.SHUT_RDWR)
        self.assertEqual(p.wait(PROMPTLY), 0)
        log = p.stderr.read().decode()
        self.assertIn("top ten: JROE with 100% of 20 answers entered at place 1\n", log)
        self.assertIn("end: the caller hung up; exit code 0\n", log)

    def test_enigma_socket_mode(self):
        """The door connects to the server ENiGMA opened for it; ENiGMA
        spawns it on a terminal of its own in this mode too, and reads that
        terminal only to throw what comes away."""
        server = socket.create_server(("127.0.0.1", 0))
        self.closing.append(server.close)
        port = server.getsockname()[1]
        node = self.node("node5", {"door32.sys": door32(2, -1, time_left="546", node="5")})
        argv, cwd = self.enigma_command("enigma-socket", "socket", {
            "dropFilePath": os.path.join(node, "door32.sys"), "node": "5", "srvPort": str(port)})
        master, slave = self.pseudo_terminal()
        p = self.on_the_terminal_in(cwd, argv, slave)
        thrown_away = FdCaller(master)
        end = time.monotonic() + PROMPTLY
        while not select.select([server], [], [], 0)[0]:
            self.assertLess(time.monotonic(), end, "the door connects")
            thrown_away.pump(0.05)
        door_end, _ = server.accept()
        self.closing.append(door_end.close)
        caller = SocketCaller(door_end)
        caller.meanwhile = lambda: thrown_away.pump(0)
        self.play_to_the_end(caller)
        end = time.monotonic() + PROMPTLY
        while p.poll() is None and time.monotonic() < end:
            thrown_away.pump(0.05)
        self.assert_played(p, "JROE", self.log_file(), "546 minutes",
                           f"--connect 127.0.0.1:{port} (connect:127.0.0.1:{port}), a TCP socket")

    def inetd_line(self):
        """The server program and its argv (argv[0] first) of the page's
        inetd.conf line; its user field is not acted on here."""
        _service, socket_type, protocol, wait, _user, server, *argv = self.recipe("inetd").split()
        self.assertEqual((socket_type, protocol, wait), ("stream", "tcp", "nowait"),
                         "one caller's connection a door, which this harness hands over")
        return server, argv

    def test_a_guest_on_standard_io(self):
        """inetd: the caller's socket is standard input, output and error;
        systemd's Accept=yes: the streams its service names, the socket and
        the journal (this test's pipe). The user each line names may not
        exist here: the door runs as this test's user."""
        for name in ("inetd", "systemd"):
            with self.subTest(name):
                caller_end, door_end = self.socket_pair()
                self.log = os.path.join(self.root, name + ".log")
                if name == "inetd":
                    server, argv = self.inetd_line()
                    popen = dict(executable=server, stdin=door_end, stdout=door_end,
                                 stderr=door_end)
                else:
                    service = self.systemd_service()
                    argv = shlex.split(service["ExecStart"])
                    streams = {"socket": door_end, "journal": subprocess.PIPE}
                    popen = {stream: streams[service["Standard" + setting]] for stream, setting in
                             (("stdin", "Input"), ("stdout", "Output"), ("stderr", "Error"))}
                p = self.start(argv, {"ZORBELIX_GUEST_MINUTES": "20"}, cwd=self.root, **popen)
                door_end.close()
                caller = TelnetCaller(caller_end)
                self.play_to_the_end(caller, name="  Guest Tester", enter="\r\n")
                self.assertTrue(caller.wait_closed(PROMPTLY))
                self.assertNotIn(b"zorbelix[", caller.data, "no log line to the caller")
                log = p.stderr.read().decode() if p.stderr else self.log_file()
                self.assert_played(p, "Guest Tester", log, "a guest without a drop file",
                                   "caller: Guest Tester, security 10, 20 minutes",
                                   "a TCP socket, telnet on")

    def standard_error_until(self, p, done):
        """What `p` writes to standard error, read until its whole lines
        satisfy `done`."""
        said = b""
        end = time.monotonic() + PROMPTLY
        while not done(said[:said.rfind(b"\n") + 1].decode()):
            ready, _, _ = select.select([p.stderr], [], [], max(end - time.monotonic(), 0))
            self.assertTrue(ready, "standard error so far: " + said.decode())
            data = os.read(p.stderr.fileno(), 4096)
            self.assertTrue(data, "standard error ended: " + said.decode())
            said += data
        return said

    @unittest.skipUnless(shutil.which("systemd-socket-activate"), "systemd is not installed")
    def test_under_systemd_socket_activation(self):
        """The page's two units for real: systemd-socket-activate listens as
        the socket unit says and starts ExecStart= for each caller on the
        caller's socket, its standard error (the journal) this test's pipe.
        It takes no port 0, so a free loopback port stands for ListenStream=,
        found first and tried again once on a clash. The service's user may
        not exist here: the door runs as this test's user."""
        listening = unit_settings(recipes.all_recipes()["systemd-socket"])["Socket"]
        self.assertRegex(listening["ListenStream"], r"^\d+$", "a port, on every address")
        service = self.systemd_service()
        activate = ["-a"] if listening["Accept"] == "yes" else []
        if (service["StandardInput"], service["StandardOutput"]) == ("socket", "socket"):
            activate.append("--inetd")
        for attempt in range(2):
            probe = socket.create_server(("127.0.0.1", 0))
            port = probe.getsockname()[1]
            probe.close()
            p = self.start(["systemd-socket-activate", "-l", f"127.0.0.1:{port}"] + activate +
                           shlex.split(service["ExecStart"]), cwd=self.root)
            caller = None
            end = time.monotonic() + PROMPTLY
            while caller is None and time.monotonic() < end and p.poll() is None:
                try:
                    caller = TelnetCaller.connect(port)
                except OSError:
                    time.sleep(0.05)
            if caller:
                break
            p.kill()
        self.assertIsNotNone(caller, "systemd-socket-activate took a port")
        self.closing.append(caller.hang_up)
        self.play_to_the_end(caller, name="Socket Guest", enter="\r\n")
        self.assertTrue(caller.wait_closed(PROMPTLY))
        said = self.standard_error_until(p, lambda text: "end: " in text)
        p.terminate()
        p.wait(PROMPTLY)
        log = (said + p.stderr.read()).decode()
        with open(os.path.join(self.data, "ZORBELIX.TOP"), "rb") as f:
            self.assertIn(b"SOCKET GUEST", f.read())
        for needle in ("a guest without a drop file", "a TCP socket, telnet on",
                       "end: the caller quit; exit code 0"):
            self.assertIn(needle, log)

    def test_a_stand_alone_telnet_server(self):
        env, argv = environment_and_command(
            self.recipe("stand-alone", {"0.0.0.0:2323": "127.0.0.1:0"}))
        p = self.start(argv, env, cwd=self.root)
        said = self.standard_error_until(p, lambda text: waiting_port(text) is not None)
        port = waiting_port(said.decode())
        caller = TelnetCaller.connect(port)
        self.closing.append(caller.hang_up)
        self.play_to_the_end(caller, name="Net Caller", enter="\r\n")
        self.assertTrue(caller.wait_closed(PROMPTLY))
        log = (said + p.stderr.read()).decode()
        self.assert_played(p, "Net Caller", log, "ZORBELIX_COM1=listen:127.0.0.1:0, a TCP socket, telnet on")

    def test_the_config_file(self):
        """The page's config file, given with --config to a local game in a
        folder of its own: the questions and the bulletin in its data folder,
        the log in its file, the board's name in the banner."""
        config = os.path.join(self.root, "zorbelix.ini")
        with open(config, "w", encoding="utf-8") as f:
            f.write(recipes.recipe("config-file", None, self.data, self.log))
        folder = self.node("play", {})
        p = self.start([DOOR, "--config", config, "/L", "/D2"], {"ZORBELIX_SCREEN": "plain"},
                       cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        out, err = p.communicate(b"nq", timeout=PROMPTLY)
        shown = out.decode("utf-8", "replace")
        self.assertEqual(p.returncode, 0, shown + err.decode())
        self.assertIn("Question ", shown, "the questions of the data folder")
        self.assertIn("Trivia Game For Starlight BBS Doors", shown)
        self.assertNotIn("BBS BBS", shown)
        self.assertTrue(os.path.exists(os.path.join(self.data, "ZORBELIX.TOP")))
        self.assertEqual(os.listdir(folder), [], "nothing written where it plays")
        log = self.log_file()
        self.assertEqual(log.count("start: zorbelix "), 1, log)
        self.assertIn("end: the caller quit; exit code 0", log)
        self.assertNotIn("zorbelix[", shown, "the log is in its file")


if __name__ == "__main__":
    unittest.main()
