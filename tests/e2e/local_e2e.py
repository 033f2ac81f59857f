"""The built door, started as a sysop starts it, under a pseudo-terminal."""

import os
import re
import shutil
import termios
import unittest

from door_files import record
from terminal import TerminalCase

QUESTION_FILE = os.environ.get("E2E_QUESTIONS")


class LocalDoor(TerminalCase):
    def assert_terminal_restored(self, t):
        lflag = t.termios_now()[3]
        self.assertTrue(lflag & termios.ECHO, "echo is back on")
        self.assertTrue(lflag & termios.ICANON, "canonical mode is back on")
        self.assertEqual(t.termios_now(), t.termios_before)

    def test_local_game_with_the_bundled_questions(self):
        if not QUESTION_FILE or not os.path.exists(QUESTION_FILE):
            self.skipTest("the bundled question file was not built")
        shutil.copy(QUESTION_FILE, os.path.join(self.folder, "ZORBELIX.DAT"))
        t = self.start("/L")
        self.assertTrue(t.wait_for("Do you want ANSI/GRAPHICS? [y/n]"), t.text())
        self.assertIn("User: Local Usage", t.row(25))
        self.assertIn("Security: 10", t.row(25))
        self.assertIn("Baud: N/A", t.row(25))
        self.assertIn("╔" + "═" * 45 + "╗", t.text())
        self.assertIn("║    >>>>>>>> QUIBBLEMORE <<<<<<<<<           ║", t.text())
        self.assertEqual(t.screen.buffer[24][0].bg, "blue")
        t.send("y")
        self.assertTrue(t.wait_for("Enter Answer:"), t.text())
        self.assertIn("QUESTION:", t.text())
        t.send("q")
        self.assertEqual(t.wait_exit(), 0)
        self.assertIn("Thank you for playing Quibblemore!", t.text())
        self.assertNotIn("Returning to TORVANEX.", t.text())
        # After 'y' the closing banner is drawn in the caller's yellow.
        banner_rows = [i for i, line in enumerate(t.screen.display) if line.startswith("╚")]
        self.assertTrue(banner_rows, t.text())
        corner = t.screen.buffer[banner_rows[-1]][0]
        bright_yellow = corner.fg in ("yellow", "brightyellow", "ffff55", "ffff00") or (
            corner.fg == "brown" and corner.bold)
        self.assertTrue(bright_yellow, (corner.fg, corner.bold))
        self.assert_terminal_restored(t)

    def test_scripted_game_right_wrong_timeout_quit(self):
        self.write_questions([record("What is two plus two?", "\\", ["Three", "Four", "Five", "Six"], "2")])
        t = self.start("/L", "/D1")
        self.assertTrue(t.wait_for("[y/n]"))
        t.send("n")
        self.assertTrue(t.wait_for("Enter Answer:"))
        t.send("2")
        self.assertTrue(t.wait_for("You are right!"), t.text())
        self.assertTrue(t.wait_for("RIGHT: 1"), t.text())
        t.send("3")
        self.assertTrue(t.wait_for("Sorry, you are wrong!"), t.text())
        self.assertTrue(t.wait_for("WRONG: 1"), t.text())
        # No key: the one-second prompt times out.
        self.assertTrue(t.wait_for("Timed Out!", timeout=10), t.text())
        self.assertTrue(t.wait_for("WRONG: 2"), t.text())
        t.send("q")
        self.assertEqual(t.wait_exit(), 0)
        self.assertIn("Thank you for playing Quibblemore!", t.text())
        self.assertIn("<1> Three", t.raw.decode("utf-8", "replace"))
        self.assert_terminal_restored(t)

    def test_missing_question_file(self):
        t = self.start("/L")
        self.assertEqual(t.wait_exit(), 1)
        self.assertIn("Quibblemore data file not found!", t.text())
        self.assertNotIn("Returning to TORVANEX!", t.text())
        self.assert_terminal_restored(t)

    def test_missing_drop_file_without_local(self):
        self.write_questions([record("Q", "\\", ["a", "b", "c", "d"], "1")])
        t = self.start()
        self.assertEqual(t.wait_exit(), 1)
        # The last screen is left on the terminal and the sysop's messages
        # follow it, which may scroll its top away: the lines are looked for
        # in all that the terminal was sent.
        shown = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", t.raw.decode("utf-8", "replace"))
        for line in ("QXDOORS.DAT not found!", "Halting!!!", "Local Usage:",
                     "ZORBELIX /L /D15 /P C:\\QX\\DISPLAY\\DORBUL1"):
            self.assertIn(line, shown)
        self.assertIn("zorbelix --help says more.", t.text())
        self.assert_terminal_restored(t)

    def test_sysop_shift_f1_ends_with_one(self):
        self.write_questions([record("Q", "\\", ["a", "b", "c", "d"], "1")])
        t = self.start("/L")
        self.assertTrue(t.wait_for("[y/n]"))
        t.send(b"\x1b[1;2P")
        self.assertEqual(t.wait_exit(), 1)
        self.assert_terminal_restored(t)

    def test_sigterm_ends_through_the_exit_chain(self):
        self.write_questions([record("Q", "\\", ["a", "b", "c", "d"], "1")])
        t = self.start("/L")
        self.assertTrue(t.wait_for("[y/n]"))
        t.process.terminate()
        self.assertEqual(t.wait_exit(), 0)
        self.assert_terminal_restored(t)

    def test_a_script_with_its_output_thrown_away_still_plays(self):
        """`printf nq | zorbelix /L >/dev/null`: no screen, but the keys are
        taken: the caller quits at the first question (not 13 time-outs)."""
        self.write_questions([record("Q", "\\", ["a", "b", "c", "d"], "1")])
        import subprocess
        result = subprocess.run([os.environ.get("E2E_DOOR", "zorbelix"), "/L", "/D1"],
                                cwd=self.folder, input=b"nq", stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, timeout=30)
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"end: the caller quit; exit code 0", result.stderr)

    def test_no_drop_file_says_where_it_looked_once(self):
        """The door's own lines for a missing drop file where the screen goes
        (once), then on standard error every name looked for, the folder and
        what else to do."""
        self.write_questions([record("Q", "\\", ["a", "b", "c", "d"], "1")])
        import subprocess
        missing = b"QXDOORS.DAT not found!\nHalting!!!\nLocal Usage:\nZORBELIX /L /D15"
        for name, stdout in (("a pipe", subprocess.PIPE), ("nowhere", subprocess.DEVNULL)):
            with self.subTest(name):
                result = subprocess.run([os.environ.get("E2E_DOOR", "zorbelix")], cwd=self.folder,
                                        stdin=subprocess.DEVNULL, stdout=stdout,
                                        stderr=subprocess.PIPE, timeout=30)
                self.assertEqual(result.returncode, 1)
                out = (result.stdout or b"").replace(b"\r", b"")
                # Headless, the log is standard error: each line behind its source.
                err = re.sub(rb"(?m)^zorbelix\[\d+\]: ", b"", result.stderr.replace(b"\r", b""))
                shown = out if stdout == subprocess.PIPE else err
                self.assertEqual(out.count(missing) + err.count(missing), 1, out + err)
                self.assertIn(missing, shown)
                looked = err.find(b"No drop file could be read in " +
                                  os.path.realpath(self.folder).encode())
                self.assertGreater(looked, shown.find(missing) if shown is err else -1, err)
                for needle in (b"QXDOORS.DAT, QXMAIN.DAT, QXMESS.DAT, QXFILE.DAT, DOOR32.SYS "
                               b"and DOOR.SYS", b"-d PATH", b"--guest", b"--help"):
                    self.assertIn(needle, err)

if __name__ == "__main__":
    unittest.main()
