"""A caller's visit as the BBS tests play it: the folders a visit needs (a
data folder with three questions, a log), the door's prompts, and a whole
game into the top ten."""

import os
import shutil
import tempfile
import time
import unittest

from door_files import record, write_questions

NAME_PROMPT = "What is your name? "
ANSI_PROMPT = "Do you want ANSI/GRAPHICS? [y/n] "
ANSWER_PROMPT = "Enter Answer: [1,2,3,4,<Q>uit to TORVANEX]? "
ENTER_PROMPT = "Press your ENTER key to continue "
CLOSING = "Returning to TORVANEX.  Please stand by..."
ANSWERS = 20  # the fewest that enter the top ten
PROMPTLY = 10.0  # a hang guard, not a target


def wait_for_count(caller, text, n, timeout=PROMPTLY):
    """Until the door has sent `text` `n` times."""
    needle = text.encode("cp437")
    end = time.monotonic() + timeout
    while caller.data.count(needle) < n and time.monotonic() < end:
        if not caller.pump(0.05):
            break
    return caller.data.count(needle) >= n


def play_to_the_end(test, caller, name=None, enter="\r", timeout=PROMPTLY):
    """The name (a guest), no ANSI, twenty right answers, quit, the top
    ten's ENTER, the closing lines."""
    if name:
        test.assertTrue(caller.wait_for_end(NAME_PROMPT, timeout), caller.text())
        caller.send(name + enter)
    test.assertTrue(caller.wait_for_end(ANSI_PROMPT, timeout), caller.text())
    caller.send("n")
    for n in range(1, ANSWERS + 1):
        test.assertTrue(wait_for_count(caller, ANSWER_PROMPT, n, timeout), caller.text())
        caller.send("1")
        test.assertTrue(wait_for_count(caller, "You are right!", n, timeout), caller.text())
    test.assertTrue(wait_for_count(caller, ANSWER_PROMPT, ANSWERS + 1, timeout), caller.text())
    caller.send("q")
    test.assertTrue(caller.wait_for_end(ENTER_PROMPT, timeout), caller.text())
    caller.send(enter)
    test.assertTrue(caller.wait_for(CLOSING, timeout), caller.text())


class VisitCase(unittest.TestCase):
    """A scratch root that another user may reach into, with the data folder
    every node shares and a log file's path; processes and closings the test
    starts are put away after it."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="zorbelix-visit-")
        os.chmod(self.root, 0o755)
        self.data = os.path.join(self.root, "data")
        os.mkdir(self.data)
        write_questions(self.data, [record(f"Question {i}?", "\\", ["A", "B", "C", "D"], "1")
                                    for i in range(3)])
        self.log = os.path.join(self.root, "zorbelix.log")
        self.processes = []
        self.closing = []

    def tearDown(self):
        for p in self.processes:
            if p.poll() is None:
                p.kill()
            p.wait()
            if p.stderr:
                p.stderr.close()
        for c in self.closing:
            c()
        shutil.rmtree(self.root, ignore_errors=True)

    def log_file(self):
        with open(self.log, encoding="utf-8") as f:
            return f.read()

    def top_ten(self):
        with open(os.path.join(self.data, "ZORBELIX.TOP"), "rb") as f:
            return f.read()
