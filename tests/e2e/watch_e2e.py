"""The sysop watches nodes that have no local screen: each door plays a caller
on a loopback telnet line with its standard output at /dev/null, and
`zorbelix --watch N` under a pseudo-terminal (pyte) shows the node's screen
and sends the sysop's keys; `zorbelix --nodes` lists the running doors."""

import grp
import json
import os
import pwd
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

from callers import TelnetCaller, read_waiting_port
from door_files import record, write_drop_file, write_questions
from terminal import DOOR, DoorTerminal
from visits import wait_for_count

ANSI_PROMPT = "Do you want ANSI/GRAPHICS? [y/n] "
ANSWER_PROMPT = "Enter Answer: [1,2,3,4,<Q>uit to TORVANEX]? "
ENTER_PROMPT = "Press your ENTER key to continue "
SHIFT_F1 = b"\x1b[1;2P"
SHIFT_F9 = b"\x1b[20;2~"
DETACH = b"\x1d"  # Ctrl-]
PROMPTLY = 10.0  # a hang guard, not a target
OTHER_USER = "zorbelix-e2e-other"
WATCHERS_GROUP = "zorbelix-e2e-watch"


def the_other_user():
    """A system user and group of the test's own, made once (the tests run as
    root); the user is not in the group unless a test adds it for one run."""
    if subprocess.run(["getent", "group", WATCHERS_GROUP], capture_output=True).returncode:
        subprocess.run(["groupadd", "--system", WATCHERS_GROUP], check=True)
    if subprocess.run(["getent", "passwd", OTHER_USER], capture_output=True).returncode:
        subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                        OTHER_USER], check=True)
    user = pwd.getpwnam(OTHER_USER)
    return user.pw_uid, user.pw_gid, grp.getgrnam(WATCHERS_GROUP).gr_gid


def wait_until(condition, timeout=PROMPTLY, pumps=()):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if condition():
            return True
        for pump in pumps:
            pump(0.02)
        if not pumps:
            time.sleep(0.02)
    return condition()


class WatchCase(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="zorbelix-watch-")
        os.chmod(self.root, 0o755)
        self.run_folder = os.path.join(self.root, "run")
        self.setting = self.run_folder
        self.doors = []
        self.closing = []

    def tearDown(self):
        for c in reversed(self.closing):
            c()
        for p in self.doors:
            if p.poll() is None:
                p.kill()
            p.wait()
            p.stderr.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def socket_path(self, node):
        return os.path.join(self.run_folder, f"node-{node}")

    def door(self, node, seconds=60, as_user=None):
        """Node `node`'s door, headless, its caller connected on telnet; run
        as `as_user` (uid, gid) when given, in folders of that user's."""
        folder = os.path.join(self.root, f"node{node}")
        os.makedirs(folder, exist_ok=True)
        write_questions(folder, [record(f"Question number {i + 1}?", "\\",
                                        ["Alpha", "Beta", "Gamma", "Delta"], "1")
                                 for i in range(25)])
        write_drop_file(folder)
        prefix = []
        if as_user is not None:
            uid, gid = as_user
            os.makedirs(self.run_folder, exist_ok=True)
            for path in (folder, self.run_folder, *[os.path.join(folder, n)
                                                    for n in os.listdir(folder)]):
                os.chown(path, uid, gid)
            prefix = ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups"]
        env = dict(os.environ, ZORBELIX_COM1="listen:127.0.0.1:0",
                   ZORBELIX_RUN_FOLDER=self.setting)
        env.pop("ZORBELIX_SCREEN", None)
        env.pop("ZORBELIX_LOG", None)
        p = subprocess.Popen(prefix + [DOOR, "-n", str(node), f"/D{seconds}"], cwd=folder, env=env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
        self.doors.append(p)
        port = read_waiting_port(p.stderr)
        self.assertIsNotNone(port, "the door says where it waits")
        caller = TelnetCaller.connect(port)
        self.closing.append(caller.hang_up)
        self.assertTrue(caller.wait_for_end(ANSI_PROMPT), caller.text())
        self.assertTrue(os.path.exists(self.socket_path(node)))
        return p, caller

    def watcher(self, node, as_user=None, groups=None, columns=80, rows=25):
        args, program = ["--watch", str(node)], None
        if as_user is not None:
            uid, gid = as_user
            program = "setpriv"
            args = [f"--reuid={uid}", f"--regid={gid}",
                    f"--groups={','.join(map(str, groups))}" if groups else "--clear-groups",
                    DOOR] + args
        w = DoorTerminal(args, self.root, columns=columns, rows=rows, program=program,
                         env={"ZORBELIX_RUN_FOLDER": self.setting})
        self.closing.append(w.close)
        return w

    def log_of(self, door):
        """What a door that has ended said on standard error (its log)."""
        door.wait(PROMPTLY)
        return door.stderr.read().decode("utf-8", "replace")

    def assert_sees_the_caller(self, watcher, caller, where):
        """Rows 1-24 as the caller has them, and the status line on 25."""
        def agree():
            return ([watcher.row(n) for n in range(1, 25)] == caller.rows()
                    and "User: JANE ROE" in watcher.row(25) and "Security: 50" in watcher.row(25))
        self.assertTrue(wait_until(agree, pumps=(watcher.pump, caller.pump)),
                        where + "\nwatcher:\n" + watcher.text() + "\ncaller:\n" + caller.text())

    def assert_no_socket(self, node):
        self.assertFalse(os.path.exists(self.socket_path(node)), f"node-{node} is gone")


class WatchANode(WatchCase):
    def test_the_watcher_sees_every_prompt_as_the_caller_does(self):
        door, caller = self.door(1)
        w = self.watcher(1)
        self.assert_sees_the_caller(w, caller, "the ANSI question")
        caller.send("n")
        for n in range(1, 21):  # the fewest answers that make the top ten
            self.assertTrue(wait_for_count(caller, ANSWER_PROMPT, n), caller.text())
            self.assert_sees_the_caller(w, caller, f"question {n}")
            caller.send("1")
            self.assertTrue(wait_for_count(caller, "You are right!", n), caller.text())
        self.assertTrue(wait_for_count(caller, ANSWER_PROMPT, 21), caller.text())
        caller.send("q")
        self.assertTrue(caller.wait_for_end(ENTER_PROMPT), caller.text())
        self.assert_sees_the_caller(w, caller, "the top ten")
        caller.send("\r")
        self.assertEqual(door.wait(PROMPTLY), 0)
        self.assertEqual(w.wait_exit(PROMPTLY), 0)
        self.assertIn("node 1 has ended", w.text() + w.raw.decode("utf-8", "replace"))
        self.assert_no_socket(1)

    def test_the_sysops_keys_from_a_watcher(self):
        for key, code, reason in ((SHIFT_F9, 0, "the sysop hung up (Shift+F9)"),
                                  (SHIFT_F1, 1, "the sysop sent the caller back (Shift+F1)")):
            with self.subTest(reason=reason):
                door, caller = self.door(1)
                caller.send("n")
                self.assertTrue(caller.wait_for_end(ANSWER_PROMPT), caller.text())
                w = self.watcher(1)
                self.assert_sees_the_caller(w, caller, "the first question")
                w.send(key)
                self.assertEqual(door.wait(PROMPTLY), code)
                self.assertTrue(caller.wait_closed(PROMPTLY))
                self.assertIn(f"end: {reason}; exit code {code}", self.log_of(door))
                self.assertEqual(w.wait_exit(PROMPTLY), 0)
                self.assert_no_socket(1)

    def test_detach_watch_again_and_two_watchers_at_once(self):
        door, caller = self.door(1)
        first, second = self.watcher(1), self.watcher(1)
        for w in (first, second):
            self.assert_sees_the_caller(w, caller, "both watchers")
        first.send(DETACH)
        self.assertEqual(first.wait_exit(PROMPTLY), 0)
        self.assertIn(b"detached from node 1", first.raw)
        # The node plays on as it was, the other watcher with it.
        caller.send("n")
        self.assertTrue(caller.wait_for_end(ANSWER_PROMPT), caller.text())
        self.assert_sees_the_caller(second, caller, "after the first detached")
        again = self.watcher(1)
        self.assert_sees_the_caller(again, caller, "watching again")
        again.send("?")  # a plain key goes to the door as a local key; the game takes none
        caller.send("1")
        self.assertTrue(caller.wait_for("You are right!"), caller.text())
        self.assertIsNone(door.poll())
        second.send(DETACH)
        self.assertEqual(second.wait_exit(PROMPTLY), 0)
        # A watcher ended by a signal puts its terminal back too.
        again.process.send_signal(signal.SIGTERM)
        self.assertEqual(again.wait_exit(PROMPTLY), 0)
        self.assertEqual(again.termios_now(), again.termios_before)
        self.assertIsNone(door.poll())
        self.assertTrue(os.path.exists(self.socket_path(1)))

    def test_a_smaller_terminal_keeps_the_status_line_on_its_last_row(self):
        door, caller = self.door(1)
        caller.send("n")
        self.assertTrue(caller.wait_for_end(ANSWER_PROMPT), caller.text())
        w = self.watcher(1, columns=60, rows=20)
        self.assertTrue(w.wait_until(lambda: w.row(20).startswith("User: JANE ROE")
                                     and "Enter Answer" in w.text()), w.text())

    def test_a_watcher_that_never_reads_holds_nothing_up(self):
        door, caller = self.door(1)
        stuck = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        self.closing.append(stuck.close)
        stuck.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        stuck.connect(self.socket_path(1))
        stuck.send(b"QW\x01\x01\x01\x00W")
        # Every screen of twenty answers is more than its queue takes.
        caller.send("n")
        for n in range(1, 21):
            self.assertTrue(wait_for_count(caller, ANSWER_PROMPT, n), caller.text())
            caller.send("1")
            self.assertTrue(wait_for_count(caller, "You are right!", n), caller.text())
        self.assertTrue(wait_for_count(caller, ANSWER_PROMPT, 21), caller.text())
        # Reading at last, it gets the screens it had room for, then, once it
        # has room again, the screen as it stands.
        stuck.settimeout(PROMPTLY)
        screens = []
        while b"RIGHT: 20 " not in (screens[-1][12::2] if screens else b""):  # the cells' characters
            screens.append(stuck.recv(9000))
        scores = {int(s[12::2].split(b"RIGHT: ")[1].split()[0]) for s in screens
                  if b"RIGHT: " in s[12::2]}
        self.assertLess(len(scores), 21, f"screens were dropped on the way: {sorted(scores)}")
        self.assertIsNone(door.poll(), "the door plays on")

    def test_garbage_and_huge_messages_drop_the_watcher(self):
        door, caller = self.door(1)
        for what, message in (("garbage", b"hello, door"),
                              ("huge", b"QW\x01\x02\x00\x40" + b"x" * 0x4000),
                              ("half a key", b"QW\x01\x01\x01\x00W" + b"QW\x01\x02\x01\x00\x00")):
            with self.subTest(what=what):
                s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
                self.closing.append(s.close)
                s.connect(self.socket_path(1))
                if what == "half a key":
                    s.send(message[:7])
                    s.send(message[7:])
                else:
                    s.send(message)
                s.settimeout(PROMPTLY)
                try:
                    while s.recv(9000):  # the screen, maybe, then the end
                        pass
                except ConnectionResetError:
                    pass  # the end, before the door read all that was sent
        # The node plays on, watched as before.
        w = self.watcher(1)
        self.assert_sees_the_caller(w, caller, "after the garbage")
        caller.send("n")
        self.assertTrue(caller.wait_for_end(ANSWER_PROMPT), caller.text())
        caller.send("q")
        log = self.log_of(door)
        self.assertEqual(door.returncode, 0)
        self.assertEqual(log.count("node 1: a watcher was dropped: it sent"), 3, log)


class ListTheNodes(WatchCase):
    def test_three_doors_at_once(self):
        callers = {}
        for node in (1, 2, 3):
            callers[node] = self.door(node)[1]
        callers[2].send("n")
        self.assertTrue(callers[2].wait_for_end(ANSWER_PROMPT))
        callers[2].send("1")
        self.assertTrue(callers[2].wait_for("You are right!"))
        self.assertTrue(wait_for_count(callers[2], ANSWER_PROMPT, 2))
        env = dict(os.environ, ZORBELIX_RUN_FOLDER=self.setting)
        listing = subprocess.run([DOOR, "--nodes"], env=env, capture_output=True, text=True,
                                 timeout=PROMPTLY)
        self.assertEqual(listing.returncode, 0, listing.stderr)
        lines = listing.stdout.splitlines()
        self.assertEqual(lines[0].split(), ["NODE", "CALLER", "SEC", "PLAYED", "LEFT", "RIGHT",
                                            "WRONG", "IDLE", "LINE"])
        self.assertEqual([line.split()[0] for line in lines[1:]], ["1", "2", "3"], listing.stdout)
        for line in lines[1:]:
            self.assertIn("JANE ROE", line)
            self.assertRegex(line, r"telnet from 127\.0\.0\.1:\d+$")
        as_json = subprocess.run([DOOR, "--nodes", "--json"], env=env, capture_output=True,
                                 text=True, timeout=PROMPTLY)
        nodes = json.loads(as_json.stdout)
        self.assertEqual([n["node"] for n in nodes], [1, 2, 3])
        self.assertEqual({n["caller"] for n in nodes}, {"JANE ROE"})
        self.assertEqual([(n["right"], n["wrong"]) for n in nodes], [(0, 0), (1, 0), (0, 0)])
        self.assertEqual({n["security"] for n in nodes}, {50})
        self.assertTrue(all(n["left"] > 0 and n["idle"] >= 0 for n in nodes), nodes)


class OnlyTheDoorsUser(WatchCase):
    def test_who_may_watch(self):
        uid, gid, watchers = the_other_user()
        for group, groups, allowed in ((None, None, False), (WATCHERS_GROUP, [watchers], True),
                                       (WATCHERS_GROUP, None, False)):
            with self.subTest(group=group, in_the_group=bool(groups)):
                self.setting = self.run_folder + (f",group={group}" if group else "")
                door, caller = self.door(1)
                mode = os.stat(self.socket_path(1)).st_mode & 0o777
                self.assertEqual(mode, 0o660 if group else 0o600)
                w = self.watcher(1, as_user=(uid, gid), groups=groups)
                if allowed:
                    self.assert_sees_the_caller(w, caller, "a member of the group")
                    w.send(SHIFT_F9)
                    self.assertEqual(door.wait(PROMPTLY), 0)
                else:
                    self.assertEqual(w.wait_exit(PROMPTLY), 1)
                    self.assertRegex(w.text(), "Permission denied|only the door's user")
                    self.assertIsNone(door.poll(), "the door plays on")
                    caller.hang_up()
                    self.assertEqual(door.wait(PROMPTLY), 0)
                self.assert_no_socket(1)
                shutil.rmtree(self.run_folder)


    def test_the_peers_credentials_count_where_the_file_mode_lets_it_in(self):
        """Root passes any file mode, but it is not the door's user: the door
        itself refuses it, and plays on."""
        uid, gid, _ = the_other_user()
        door, caller = self.door(1, as_user=(uid, gid))
        w = self.watcher(1)
        self.assertEqual(w.wait_exit(PROMPTLY), 1)
        self.assertIn("let this watcher go", w.text())
        caller.send("n")
        self.assertTrue(caller.wait_for_end(ANSWER_PROMPT), caller.text())
        caller.hang_up()
        log = self.log_of(door)
        self.assertEqual(door.returncode, 0)
        self.assertIn("node 1: a watcher was refused: uid 0 (process ", log)


class TheSocketGoes(WatchCase):
    def test_every_way_a_door_ends(self):
        def quit(door, caller):
            caller.send("n")
            self.assertTrue(caller.wait_for_end(ANSWER_PROMPT), caller.text())
            caller.send("q")

        for way, end in (("quit", quit), ("hang-up", lambda d, c: c.hang_up()),
                         ("SIGTERM", lambda d, c: d.send_signal(signal.SIGTERM))):
            with self.subTest(way=way):
                door, caller = self.door(1)
                end(door, caller)
                self.assertEqual(door.wait(PROMPTLY), 0)
                self.assert_no_socket(1)

    def test_a_killed_doors_socket_is_taken_over_by_the_next(self):
        door, caller = self.door(1)
        door.kill()
        door.wait()
        self.assertTrue(os.path.exists(self.socket_path(1)), "a killed door leaves its socket")
        env = dict(os.environ, ZORBELIX_RUN_FOLDER=self.setting)
        listing = subprocess.run([DOOR, "--nodes"], env=env, capture_output=True, text=True,
                                 timeout=PROMPTLY)
        self.assertEqual(listing.stdout.splitlines()[1:], [], "a stale socket is no running door")
        door, caller = self.door(1)
        w = self.watcher(1)
        self.assert_sees_the_caller(w, caller, "the next door of the node")
        caller.hang_up()
        self.assertEqual(door.wait(PROMPTLY), 0)
        self.assert_no_socket(1)


if __name__ == "__main__":
    unittest.main()
