"""A caller who is cut off: the built door plays one whole game with a top-ten
entry to a scripted caller on a socket a BBS hands it (fd:N, a socketpair),
and the same visit is run again with the caller's end closed right after
byte k of what the door sent, for a fixed-seed sample of k across the visit
(both ends of every screen the door sends between two of the caller's keys,
and points inside them). After each cut the door ends with 0 in a few
seconds, leaves no process behind, hands the descriptor back with its flags
as found, leaves no temporary file, and each bulletin is byte for byte the
old one or the new one.

Every byte of the first screen, the entry and the closing lines is swept on
the emulated PC by test_carrier_sweep, which can stop the door at any byte;
here the door is the real process and the line a real socket, where the
door's output runs ahead of the caller by what the socket holds."""

import concurrent.futures
import fcntl
import os
import random
import re
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

from door_files import record, write_drop_file, write_questions

DOOR = os.environ.get("E2E_DOOR", "zorbelix")
ANSI_PROMPT = b"Do you want ANSI/GRAPHICS? [y/n] "
COLOUR_OFF = b"\x1b[00;40m"
ANSWER_PROMPT = b"Enter Answer: [1,2,3,4,<Q>uit to TORVANEX]? " + COLOUR_OFF
ENTER_PROMPT = b"Press your ENTER key to continue " + COLOUR_OFF
RIGHT_ANSWERS = 20
# A hang guard for a door whose caller is gone: it should end at once.
PROMPTLY = 10.0
# A bound for the visit itself, on a loaded machine with the sanitizers.
VISIT_SECONDS = 60.0
SAMPLE = 40
RUNS_AT_ONCE = 4
OLD_PLAIN = (b">>>>>> QUIBBLEMORE FOR TORVANEX BBS <<<<<<\r\n"
             b"             - Top Ten Review -\r\n"
             b" 90% ..........................OLD ONE..12-21-26\r\n"
             b" 10% ..........................OLD TWO..12-21-26\r\n")
OLD_COLOUR = b"\x1b[31;40;1mOLD COLOUR\x1b[0;40m\r\n"
TEMPORARY = re.compile(r"ZORBELIX\.\$\$.$")


def same_list(a, b):
    """Two bulletins of the same list: the colour one picks a colour for each
    line at random, and a visit that passes midnight dates its entry anew."""
    def plain(text):
        text = re.sub(rb"\x1b\[3\d;40;1m", b"\x1b[3?;40;1m", text)
        return re.sub(rb"\d\d-\d\d-\d\d\r\n", b"..-..-..\r\n", text)
    return plain(a) == plain(b)


class Visit:
    """One visit in a folder of its own: the caller answers each prompt as
    it reads it (colour, twenty right answers, Q, Enter) until it has `cut`
    bytes, and then closes its end; `cut` None plays the visit out."""

    def __init__(self, cut=None):
        self.cut = cut
        self.folder = tempfile.mkdtemp(prefix="zorbelix-cut-")
        write_questions(self.folder, [record("Which comes first?", "\\",
                                             ["Alpha", "Beta", "Gamma", "Delta"], "1")])
        write_drop_file(self.folder)
        for name, data in (("ZORBELIX.TOP", OLD_PLAIN), ("ZORBELIX.CLR", OLD_COLOUR)):
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(data)
        self.data = b""
        self.pauses = []  # where the door waited for the caller
        self.problems = []

    def run(self):
        door_end, caller = socket.socketpair()
        flags = fcntl.fcntl(door_end.fileno(), fcntl.F_GETFL)
        env = dict(os.environ, ZORBELIX_COM1=f"fd:{door_end.fileno()}")
        door = subprocess.Popen([DOOR, "/D30"], cwd=self.folder, env=env,
                                pass_fds=[door_end.fileno()], start_new_session=True,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        try:
            self.play(caller, door)
            caller.close()
            cut_at = time.monotonic()
            try:
                code = door.wait(PROMPTLY if self.cut is not None else VISIT_SECONDS)
            except subprocess.TimeoutExpired:
                self.problems.append(f"still running {PROMPTLY} s after the cut")
                door.kill()
                code = door.wait()
            self.seconds = time.monotonic() - cut_at
            said = door.stderr.read().decode("utf-8", "replace")
            if code != 0:
                self.problems.append(f"exit code {code}: {said[-300:]}")
            try:
                os.killpg(door.pid, 0)
                self.problems.append("a process of the door's is left")
                os.killpg(door.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            if fcntl.fcntl(door_end.fileno(), fcntl.F_GETFL) != flags:
                self.problems.append("the descriptor's flags were not put back")
        finally:
            if door.poll() is None:
                door.kill()
                door.wait()
            door.stderr.close()
            door_end.close()
            caller.close()
        self.plain = self.read("ZORBELIX.TOP")
        self.colour = self.read("ZORBELIX.CLR")
        self.names = sorted(os.listdir(self.folder))
        shutil.rmtree(self.folder, ignore_errors=True)
        return self

    def read(self, name):
        try:
            with open(os.path.join(self.folder, name), "rb") as f:
                return f.read()
        except OSError:
            return None

    def play(self, caller, door):
        answers = 0
        looked = 0
        end = time.monotonic() + VISIT_SECONDS
        while self.cut is None or len(self.data) < self.cut:
            wanted = 65536 if self.cut is None else self.cut - len(self.data)
            # The test holds the door's end too, as a BBS does: the visit is
            # over when the door has ended and said everything.
            ready, _, _ = select.select([caller], [], [], 0.05)
            if not ready:
                if door.poll() is not None:
                    return
                if time.monotonic() > end:
                    self.problems.append(f"the door fell silent after {len(self.data)} bytes")
                    return
                continue
            data = caller.recv(min(wanted, 65536))
            if not data:
                return
            self.data += data
            if self.cut is not None and len(self.data) >= self.cut:
                return
            # Each prompt is answered once it has arrived whole.
            for prompt in (ANSI_PROMPT, ANSWER_PROMPT, ENTER_PROMPT):
                at = self.data.find(prompt, looked)
                if at < 0:
                    continue
                looked = at + len(prompt)
                self.pauses.append(looked)
                if prompt == ANSI_PROMPT:
                    caller.sendall(b"y")
                elif prompt == ANSWER_PROMPT:
                    answers += 1
                    caller.sendall(b"1" if answers <= RIGHT_ANSWERS else b"q")
                else:
                    caller.sendall(b"\r")
                break


class CarrierDrop(unittest.TestCase):
    def test_a_caller_cut_off_anywhere_leaves_the_door_and_the_bulletins_whole(self):
        whole = Visit().run()
        self.assertEqual(whole.problems, [])
        self.assertIn(b"100% ......................JANE ROE..", whole.plain)
        self.assertFalse(same_list(whole.colour, OLD_COLOUR))
        self.assertEqual(len(whole.pauses), RIGHT_ANSWERS + 3, "every prompt was seen")
        size = len(whole.data)

        # The screens between two of the caller's keys, and the cut points.
        starts = [0] + whole.pauses
        ends = whole.pauses + [size]
        cuts = {0, size}
        for start, end in zip(starts, ends):
            cuts.update({start + 1, (start + end) // 2, end})
        picks = random.Random(13)
        while len(cuts) < 3 * len(starts) + 2 + SAMPLE:
            cuts.add(picks.randint(1, size))

        with concurrent.futures.ThreadPoolExecutor(RUNS_AT_ONCE) as pool:
            visits = list(pool.map(lambda k: Visit(k).run(), sorted(cuts)))

        old = new_plain = new_both = 0
        slowest = 0.0
        for v in visits:
            with self.subTest(cut=v.cut):
                plain_new = v.plain is not None and same_list(v.plain, whole.plain)
                plain_old = v.plain == OLD_PLAIN
                colour_new = v.colour is not None and same_list(v.colour, whole.colour)
                colour_old = v.colour == OLD_COLOUR
                self.assertEqual(v.problems, [])
                self.assertTrue(plain_new or plain_old, v.plain)
                self.assertTrue(colour_new or colour_old, v.colour)
                self.assertFalse(colour_new and not plain_new, "the colour one ran ahead")
                self.assertEqual([n for n in v.names if TEMPORARY.match(n)], [])
                self.assertTrue(same_list(v.data, whole.data[:v.cut]),
                                "the caller got the visit's bytes up to the cut")
                slowest = max(slowest, v.seconds)
                if plain_new:
                    new_both += colour_new
                    new_plain += not colour_new
                else:
                    old += 1
        print(f"\nCaller cut off after {len(cuts)} points of a {size}-byte visit on a real "
              f"socket (both ends of each of its {len(starts)} screens, a point inside each, "
              f"{SAMPLE} drawn with a fixed seed). Held at every one: exit code 0 within "
              f"{slowest:.2f} s of the cut, no process left, the descriptor's flags as found, "
              f"no temporary file, the bulletins both old ({old}), the plain one new and the "
              f"colour one old ({new_plain}), both new ({new_both}).")


if __name__ == "__main__":
    unittest.main()
