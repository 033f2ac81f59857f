"""A caller on a telnet socket plays the built door, which listens for it on
loopback; the sysop's screen (under a pseudo-terminal) and the caller's are
compared at every prompt. Then each way a call ends."""

import os
import shutil
import signal
import tempfile
import time
import unittest

from callers import (BINARY, DONT, ECHO, NAWS, SGA, TTYPE, WILL, TelnetCaller, SocketCaller,
                     waiting_port)
from door_files import record, write_drop_file, write_questions
from terminal import DoorTerminal
from visits import CLOSING, NAME_PROMPT, wait_for_count

ANSI_PROMPT = "Do you want ANSI/GRAPHICS? [y/n] "
ANSWER_PROMPT = "Enter Answer: [1,2,3,4,<Q>uit to TORVANEX]? "
ENTER_PROMPT = "Press your ENTER key to continue "
SHIFT_F1 = b"\x1b[1;2P"
SHIFT_F9 = b"\x1b[20;2~"
# A bound for things that should happen at once: a hang guard, not a target.
PROMPTLY = 5.0


def questions(n=25):
    return [record(f"Question number {i + 1}?", "\\", ["Alpha", "Beta", "Gamma", "Delta"], "1")
            for i in range(n)]


class RemoteDoorCase(unittest.TestCase):
    """The door on the sysop's terminal, listening for a caller on loopback."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="zorbelix-remote-")
        self.terminal = None
        self.caller = None
        write_questions(self.folder, questions())
        write_drop_file(self.folder)

    def tearDown(self):
        if self.caller:
            self.caller.hang_up()
        if self.terminal:
            self.terminal.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, *args, line="listen:127.0.0.1:0", caller=TelnetCaller):
        """The door on the sysop's terminal, listening; the caller connected."""
        if self.caller:
            self.caller.hang_up()
        if self.terminal:
            self.terminal.close()
        self.log = os.path.join(self.folder, "door.log")
        if os.path.exists(self.log):
            os.remove(self.log)
        self.terminal = DoorTerminal(list(args), self.folder,
                                     env={"ZORBELIX_COM1": line, "ZORBELIX_LOG": self.log})
        self.assertTrue(self.terminal.wait_for("Waiting for a caller on"), self.terminal.text())
        port = waiting_port(self.terminal.text())
        self.assertIsNotNone(port, self.terminal.text())
        self.caller = caller.connect(port)
        terminal = self.terminal
        self.caller.meanwhile = lambda: terminal.pump(0)
        return self.terminal, self.caller

    def local_rows(self):
        return [self.terminal.row(n) for n in range(1, 25)]

    def assert_screens_agree(self, where):
        """The sysop sees what the caller sees (rows 1-24; 25 is the status
        line), once both have drawn what was sent."""
        end = time.monotonic() + PROMPTLY
        while time.monotonic() < end:
            self.caller.pump(0.02)
            self.terminal.pump(0.02)
            if self.local_rows() == self.caller.rows():
                return
        self.assertEqual(self.local_rows(), self.caller.rows(), where)

    def at_prompt(self, prompt, where):
        self.assertTrue(self.caller.wait_for_end(prompt), where + "\n" + self.caller.text())
        self.assert_screens_agree(where)

    def assert_terminal_restored(self):
        self.assertEqual(self.terminal.termios_now(), self.terminal.termios_before)

    def assert_ended(self, code):
        started = time.monotonic()
        self.assertEqual(self.terminal.wait_exit(timeout=PROMPTLY + 10), code)
        self.assertTrue(self.caller.wait_closed(PROMPTLY), "the caller sees the end")
        self.assert_terminal_restored()
        return time.monotonic() - started

    def assert_logged_end(self, reason, code):
        with open(self.log) as f:
            log = f.read()
        self.assertIn(f": end: {reason}; exit code {code}\n", log)

    def bulletin(self, name):
        with open(os.path.join(self.folder, name), "rb") as f:
            return f.read()



class RemoteDoor(RemoteDoorCase):
    def test_a_whole_game_over_telnet(self):
        t, c = self.start("/D1")
        self.at_prompt(ANSI_PROMPT, "the ANSI question")
        self.assertIn((WILL, ECHO), c.heard)
        self.assertIn((WILL, SGA), c.heard)
        self.assertIn((WILL, BINARY), c.heard)
        self.assertIn((DONT, TTYPE), c.heard, "the door refuses what it does not do")
        self.assertIn((DONT, NAWS), c.heard)
        c.send("y")
        # 12 right, 7 wrong and one time-out: 20 answers, 60 per cent.
        answers = ["1", "2", "1", "", "1", "1", "2"] + ["1"] * 8 + ["2"] * 5
        for n, key in enumerate(answers):
            self.at_prompt(ANSWER_PROMPT, f"question {n + 1}")
            if key:
                c.send(key)
            else:
                self.assertTrue(c.wait_for("Timed Out!", timeout=10), c.text())
        self.at_prompt(ANSWER_PROMPT, "the last question")
        c.send("q")
        self.at_prompt(ENTER_PROMPT, "the top ten with the caller in it")
        self.assertIn("60% ", c.text())
        self.assertIn("JANE ROE", c.text())
        c.send("\r\n")  # a telnet client's Enter
        self.assertTrue(c.wait_for("Returning to TORVANEX.  Please stand by..."), c.text())
        self.assertEqual(t.wait_exit(), 0)
        self.assertTrue(c.wait_closed(PROMPTLY))
        self.assert_terminal_restored()
        self.assertIn(b"You are right!", c.data)
        self.assertIn(b"Sorry, you are wrong!", c.data)
        self.assertIn(b"\x1b[", c.data, "colour after the yes")
        self.assertNotIn(b"UART detected", c.data, "the sysop's lines stay local")
        plain = self.bulletin("ZORBELIX.TOP")
        self.assertIn(b" 60% ", plain)
        self.assertIn(b"JANE ROE", plain)
        colour = self.bulletin("ZORBELIX.CLR")
        self.assertIn(b"JANE ROE", colour)
        self.assertIn(b"\x1b[", colour)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "ZORBELIX.$$$")))

    def test_the_caller_hangs_up_at_a_prompt(self):
        # One that tests the carrier as it waits, and one that waits 45
        # seconds without: both end at once.
        for prompt, keys in ((ANSWER_PROMPT, "n"), (ANSI_PROMPT, "")):
            with self.subTest(prompt=prompt):
                before = b"old bulletin\r\n"
                with open(os.path.join(self.folder, "ZORBELIX.TOP"), "wb") as f:
                    f.write(before)
                t, c = self.start("/D5")
                self.assertTrue(c.wait_for_end(ANSI_PROMPT))
                if keys:
                    c.send(keys)
                self.assertTrue(c.wait_for_end(prompt))
                c.hang_up()
                self.assertLess(self.assert_ended(0), PROMPTLY)
                self.assert_logged_end("the caller hung up", 0)
                self.assertEqual(self.bulletin("ZORBELIX.TOP"), before, "no bulletin touched")
                self.assertFalse(os.path.exists(os.path.join(self.folder, "ZORBELIX.$$$")))

    def test_the_caller_hangs_up_in_the_middle_of_output(self):
        # A reset as the first screen starts to arrive: the door is still
        # writing it, or has it waiting for the caller.
        for reset in (True, False):
            with self.subTest(reset=reset):
                t, c = self.start("/D5")
                self.assertTrue(c.wait_for(b"\xc9\xcd"), "the banner's first corner")
                c.hang_up(reset=reset)
                self.assertLess(self.assert_ended(0), PROMPTLY)

    def test_thirteen_time_outs_hang_up_through_the_modem(self):
        t, c = self.start("/D0")
        self.assertTrue(c.wait_for_end(ANSI_PROMPT))
        c.send("n")
        self.assertTrue(c.wait_closed(60), "the door hung up")
        self.assertEqual(t.wait_exit(PROMPTLY), 0)
        self.assert_terminal_restored()
        self.assertEqual(c.data.count(b"Timed Out!"), 13)
        self.assertTrue(c.data.rstrip().endswith(b"Timed Out!"), c.data[-200:])
        self.assertNotIn(b"\x01", c.data, "the escape went to the modem, not the caller")
        self.assertNotIn(b"ATH", c.data)
        self.assertNotIn(b"Try again", c.data, "the carrier was gone")
        self.assert_logged_end("13 answers timed out in a row; the door hung up", 0)

    def test_the_sysop_hangs_up_with_shift_f9(self):
        t, c = self.start("/D9")
        self.assertTrue(c.wait_for_end(ANSI_PROMPT))
        c.send("n")
        self.assertTrue(c.wait_for_end(ANSWER_PROMPT))
        t.send(SHIFT_F9)
        self.assertTrue(c.wait_closed(10), "the modem hung up")
        self.assertEqual(t.wait_exit(PROMPTLY), 0)
        self.assert_terminal_restored()
        self.assertNotIn(b"\x01", c.data)
        self.assertNotIn(b"ATH", c.data)
        self.assert_logged_end("the sysop hung up (Shift+F9)", 0)

    def test_the_sysop_sends_the_caller_back_with_shift_f1(self):
        t, c = self.start("/D9")
        self.assertTrue(c.wait_for_end(ANSI_PROMPT))
        c.send("n")
        self.assertTrue(c.wait_for_end(ANSWER_PROMPT))
        t.send(SHIFT_F1)
        self.assertLess(self.assert_ended(1), PROMPTLY)
        self.assertIn(b"Your Sysop is returning you to TORVANEX!", c.data)
        self.assert_logged_end("the sysop sent the caller back (Shift+F1)", 1)

    def test_sighup_and_sigterm_end_with_zero(self):
        for sig in (signal.SIGHUP, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                t, c = self.start("/D9")
                self.assertTrue(c.wait_for_end(ANSI_PROMPT))
                t.process.send_signal(sig)
                self.assertLess(self.assert_ended(0), PROMPTLY)
                self.assert_logged_end("signal " + sig.name, 0)

    def test_a_plain_caller_on_a_line_without_telnet(self):
        t, c = self.start("/D9", line="listen:127.0.0.1:0,telnet=off", caller=SocketCaller)
        self.at_prompt(ANSI_PROMPT, "the ANSI question")
        self.assertFalse(c.data.startswith(b"\xff"), "no negotiation")
        c.send("n")
        self.at_prompt(ANSWER_PROMPT, "the first question")
        c.send("q")
        self.assertLess(self.assert_ended(0), PROMPTLY)
        self.assertIn(b"Thank you for playing Quibblemore!", c.data)

    def play_answering_at_once(self, c, name=None):
        """A whole game into the top ten, each key sent the moment its
        prompt's text has arrived (on an ANSI line the colour reset after it
        may still be on its way); each one must be taken at once."""
        if name:
            self.assertTrue(c.send_the_moment(NAME_PROMPT, 1, name + "\r\n"), c.text())
        self.assertTrue(c.send_the_moment(ANSI_PROMPT, 1, "y"), c.text())
        for n in range(1, 21):
            self.assertTrue(c.send_the_moment(ANSWER_PROMPT, n, "1"), c.text())
            self.assertTrue(wait_for_count(c, "You are right!", n),
                            f"answer {n} was lost:\n" + c.text())
        self.assertTrue(c.send_the_moment(ANSWER_PROMPT, 21, "q"), c.text())
        self.assertTrue(c.send_the_moment(ENTER_PROMPT, 1, "\r\n"), c.text())
        self.assertTrue(c.wait_for(CLOSING, PROMPTLY), "the ENTER was lost:\n" + c.text())

    def test_a_paced_line_takes_a_key_typed_the_moment_each_prompt_arrives(self):
        # pace=on at 115200 bit/s: a prompt's last characters are still in the
        # UART when the door begins to wait.
        write_drop_file(self.folder, speed=115200, port_speed=115200)
        for who, args, name in (("a caller", [], None), ("a guest", ["--guest"], "Jane Roe")):
            with self.subTest(who=who):
                t, c = self.start("/D30", *args, line="listen:127.0.0.1:0,pace=on")
                self.play_answering_at_once(c, name)
                self.assertLess(self.assert_ended(0), PROMPTLY)
                self.assert_logged_end("the caller quit", 0)


if __name__ == "__main__":
    unittest.main()
