"""The built door where the sysop's files fail it: its message for the sysop
comes after the screen has ended, and a disk that refuses the bulletin's
writes (strace injecting ENOSPC into the real process) keeps the old ones."""

import os
import shutil
import unittest

from door_files import record
from terminal import DOOR, DoorTerminal, TerminalCase

TEMPORARY_NAMES = ["ZORBELIX.$$$"] + ["ZORBELIX.$$%d" % d for d in range(10)]
OLD_PLAIN = (b">>>>>> QUIBBLEMORE FOR TORVANEX BBS <<<<<<\r\n"
             b"             - Top Ten Review -\r\n"
             b" 60% ...........................OLD..12-22-26\r\n")
OLD_COLOUR = b"\x1b[31;40;1mOLD COLOUR\x1b[0;40m\r\n"
ONE_QUESTION = record("One is the answer", "\\", ["One", "Two", "Three", "Four"], "1")


class SysopMessages(TerminalCase):
    def setUp(self):
        super().setUp()
        self.write_questions([ONE_QUESTION])

    def path(self, name):
        return os.path.join(self.folder, name)

    def wait_for_prompt(self, t, right, timeout=20.0):
        """Waits for the answer prompt at the cursor with `right` answers
        scored: the door draws it once it has dropped earlier keys."""
        def shown():
            return (f"RIGHT: {right} " in t.text()
                    and "Enter Answer:" in t.screen.display[t.screen.cursor.y])
        for _ in range(int(timeout / 0.05)):
            if shown():
                return True
            t.pump(0.05)
        return shown()

    def test_a_display_path_that_names_a_folder_is_told_after_the_screen(self):
        os.mkdir(self.path("QX"))
        t = self.terminal = DoorTerminal(["/L", "/P", "QX/"], self.folder)
        # The review cannot be had, so there is no ANSI question.
        self.assertTrue(t.wait_for("Enter Answer:"), t.text())
        t.send("q")
        self.assertEqual(t.wait_exit(), 0)
        said = t.raw.decode("utf-8", "replace").rstrip()
        self.assertTrue(said.endswith("QX/.BBS cannot be read: path not found (3); the review is "
                                      "left out."), said[-300:])
        self.assertEqual(os.listdir(self.path("QX")), [], "no hidden .BBS, .CLR or .LCK")

    @unittest.skipUnless(shutil.which("strace"), "strace is not installed")
    def test_writes_refused_with_enospc_keep_the_old_bulletins(self):
        with open(self.path("ZORBELIX.TOP"), "wb") as f:
            f.write(OLD_PLAIN)
        with open(self.path("ZORBELIX.CLR"), "wb") as f:
            f.write(OLD_COLOUR)
        # Every write to a bulletin being written fails as on a full disk;
        # the door's own output to the terminal is not touched.
        watched = []
        for name in TEMPORARY_NAMES:
            watched += ["-P", self.path(name)]
        strace = ["-f", "-qq", "-o", "/dev/null", "-e", "trace=write",
                  "-e", "inject=write:error=ENOSPC"] + watched
        # LeakSanitizer cannot run under a tracer; the sanitizer build's other
        # checks still do.
        t = self.terminal = DoorTerminal(strace + [DOOR, "/L"], self.folder, program="strace",
                                         env={"ASAN_OPTIONS": "detect_leaks=0"})
        self.assertTrue(t.wait_for("[y/n]"), t.text())
        t.send("n")
        for right in range(20):
            self.assertTrue(self.wait_for_prompt(t, right), t.text())
            t.send("1")
        self.assertTrue(self.wait_for_prompt(t, 20), t.text())
        t.send("q")
        self.assertTrue(t.wait_for("Press your ENTER key"), t.text())
        self.assertIn("CONGRATULATIONS", t.text())
        t.send("\r")
        self.assertEqual(t.wait_exit(), 0)
        with open(self.path("ZORBELIX.TOP"), "rb") as f:
            self.assertEqual(f.read(), OLD_PLAIN)
        with open(self.path("ZORBELIX.CLR"), "rb") as f:
            self.assertEqual(f.read(), OLD_COLOUR)
        self.assertEqual(sorted(os.listdir(self.folder)),
                         ["ZORBELIX.CLR", "ZORBELIX.DAT", "ZORBELIX.LCK", "ZORBELIX.TOP"])
        said = t.raw.decode("utf-8", "replace")
        self.assertIn("is not saved: the bulletin ZORBELIX.TOP cannot be written: disk full (39)",
                      said)


class Midnight(TerminalCase):
    def setUp(self):
        super().setUp()
        self.write_questions([ONE_QUESTION])

    @unittest.skipUnless(shutil.which("faketime"), "faketime is not installed")
    def test_an_answer_prompt_across_midnight_times_out(self):
        # The host clock, through libfaketime, a few seconds before midnight.
        t = self.terminal = DoorTerminal(
            ["-f", "@2026-12-22 23:59:56", DOOR, "/L", "/D3"], self.folder, program="faketime",
            env={"ASAN_OPTIONS": "verify_asan_link_order=0"})
        self.assertTrue(t.wait_for("[y/n]"), t.text())
        t.send("n")
        self.assertTrue(t.wait_for("Enter Answer:"), t.text())
        self.assertTrue(t.wait_for("Timed Out!", timeout=15), "the prompt never ended:\n" + t.text())
        self.assertTrue(t.wait_for("WRONG: 1"), t.text())
        # Past midnight the play time counts on from the start.
        self.assertNotIn("-1", t.text())
        self.assertIn("You have been playing 0 minutes with 20 remaining.", t.text())
        t.send("q")
        self.assertEqual(t.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
