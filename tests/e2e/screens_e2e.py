"""The sysop's side on terminals of every kind: smaller than the door's 80x25
screen, resized mid-game, unable to show a screen at all, or no terminal but
pipes, as a sysop's script runs the door."""

import os
import subprocess
import termios
import unittest

from door_files import record
from terminal import DOOR, TerminalCase

STATUS = "User: Local Usage"
PROMPT = "Enter Answer:"
# Two questions with the same right answer, so that a script of keys gives
# the same verdicts whichever record the game starts at.
QUESTIONS = [
    record("What is two plus two?", "\\", ["Three", "Four", "Five", "Six"], "2"),
    record("How many legs has a bird?", "\\", ["One", "Two", "Three", "Four"], "2"),
]


class Screens(TerminalCase):
    def setUp(self):
        super().setUp()
        self.write_questions(QUESTIONS)

    def assert_restored(self, t):
        self.assertEqual(t.termios_now(), t.termios_before)
        self.assertTrue(t.termios_now()[3] & termios.ECHO)

    def cursor_row(self, t):
        y = t.screen.cursor.y
        return t.screen.display[y] if y < t.screen.lines else ""

    def assert_prompt_and_status_in_view(self, t, prompt):
        """The prompt on the cursor's row, which is on the terminal, and the
        status line on the terminal's last row."""
        rows = t.screen.lines
        self.assertTrue(t.wait_until(lambda: prompt in self.cursor_row(t)
                                     and STATUS in t.row(rows)), t.text())
        self.assertLess(t.screen.cursor.y, rows - 1, "the cursor never sits on the status row")
        self.assertEqual(t.screen.buffer[rows - 1][0].bg, "blue")

    def test_80x24_keeps_the_prompt_and_the_status_line_in_view(self):
        t = self.start("/L", "/D1", columns=80, rows=24)
        self.assert_prompt_and_status_in_view(t, "[y/n]")
        t.send("n")
        # A right answer, a wrong one, a time-out, each followed by a new prompt.
        for key, verdict, score in (("2", "You are right!", "RIGHT: 1"),
                                    ("3", "Sorry, you are wrong!", "WRONG: 1"),
                                    (None, "Timed Out!", "WRONG: 2")):
            self.assert_prompt_and_status_in_view(t, PROMPT)
            if key:
                t.send(key)
            self.assertTrue(t.wait_for(verdict, timeout=10), t.text())
            self.assertTrue(t.wait_for(score), t.text())
        self.assert_prompt_and_status_in_view(t, PROMPT)
        t.send("q")
        self.assertEqual(t.wait_exit(), 0)
        self.assertIn("Thank you for playing Quibblemore!", t.text())
        self.assertIn("the terminal was 80x24", t.text())
        self.assert_restored(t)

    def test_60x20_plays_a_game_to_its_end(self):
        t = self.start("/L", columns=60, rows=20)
        self.assert_prompt_and_status_in_view(t, "[y/n]")
        t.send("y")
        self.assert_prompt_and_status_in_view(t, PROMPT)
        self.assertIn("<1>", t.text())
        t.send("2")
        self.assertTrue(t.wait_for("You are right!"), t.text())
        self.assert_prompt_and_status_in_view(t, PROMPT)
        t.send("q")
        self.assertEqual(t.wait_exit(), 0)
        self.assertIn("Thank you for playing Quibblemore!", t.text())
        # The size is told once the game is over, after the last screen.
        notice = "the terminal was 60x20, smaller than the door's 80x25 screen"
        self.assertIn(notice, t.raw.decode("utf-8", "replace").split("Thank you")[-1])
        self.assert_restored(t)

    def test_a_larger_terminal_keeps_its_own_colours_beside_the_screen(self):
        # screen-256color erases in the terminal's own colours: the door's
        # black blanks are written, what lies beyond its screen is not.
        t = self.start("/L", "/D30", columns=100, rows=30)
        self.assertTrue(t.wait_for("[y/n]"), t.text())
        buffer = t.screen.buffer
        self.assertEqual(buffer[24][0].bg, "blue", "the status line")
        self.assertEqual(buffer[5][79].bg, "black", "the door's screen")
        self.assertEqual(buffer[5][80].bg, "default", "right of the screen")
        self.assertEqual(buffer[29][0].bg, "default", "below the screen")
        t.send("n")
        self.assertTrue(t.wait_for(PROMPT), t.text())
        t.send("q")
        self.assertEqual(t.wait_exit(), 0)

    def test_a_resize_mid_question_redraws_at_once(self):
        t = self.start("/L", "/D30", columns=80, rows=25)
        self.assertTrue(t.wait_for("[y/n]"), t.text())
        t.send("n")
        self.assertTrue(t.wait_for(PROMPT), t.text())
        self.assertIn(STATUS, t.row(25))
        t.resize(70, 18)
        # The door is waiting for the answer: only the resize can redraw it.
        self.assert_prompt_and_status_in_view(t, PROMPT)
        t.resize(80, 25)
        self.assertTrue(t.wait_until(lambda: STATUS in t.row(25)
                                     and "QUESTION:" in t.text()), t.text())
        t.send("2")
        self.assertTrue(t.wait_for("You are right!"), t.text())
        t.send("q")
        self.assertEqual(t.wait_exit(), 0)
        self.assert_restored(t)

    def test_terminals_that_cannot_show_a_screen_get_plain_lines_and_keys(self):
        cases = [
            ("dumb", {"TERM": "dumb"}, "TERM=dumb cannot place the cursor"),
            ("unknown", {"TERM": "nonsense"}, "TERM=nonsense is not a known terminal type"),
            ("none", {"TERM": None}, "TERM is not set"),
        ]
        for name, env, why in cases:
            with self.subTest(name):
                t = self.start("/L", env=env)
                self.assertTrue(t.wait_for("[y/n]"), t.text())
                raw = t.raw.decode("utf-8", "replace")
                self.assertIn("zorbelix: plain lines instead of a screen: " + why, raw)
                self.assertIn(STATUS, raw)
                t.send("n")
                self.assertTrue(t.wait_for(PROMPT), t.text())
                t.send("2")
                self.assertTrue(t.wait_for("You are right!"), t.text())
                t.send("q")
                self.assertEqual(t.wait_exit(), 0)
                self.assertIn("Thank you for playing Quibblemore!", t.text())
                self.assertNotIn("\x1b", t.raw.decode("utf-8", "replace"), "no escape sequences")
                self.assert_restored(t)
                t.close()
                self.terminal = None

    def test_a_piped_game_prints_its_text_in_order_and_ends(self):
        cases = [
            # keys, the texts that must come in this order, the exit code
            ("answered", b"n23q", ["[y/n]", "QUESTION:", "? 2", "You are right!",
                                   "QUESTION:", "? 3", "Sorry, you are wrong!",
                                   "QUESTION:", "? Q", "Thank you for playing Quibblemore!"]),
            ("the keys run out at the answer prompt", b"y2",
             ["[y/n]", "? 2", "You are right!", "QUESTION:", "? Q",
              "Thank you for playing Quibblemore!"]),
            ("no keys at all", b"",
             ["[y/n]", "QUESTION:", "? Q", "Thank you for playing Quibblemore!"]),
        ]
        for name, keys, expected in cases:
            with self.subTest(name):
                env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
                env.pop("ZORBELIX_SCREEN", None)
                result = subprocess.run([DOOR, "/L"], cwd=self.folder, input=keys,
                                        capture_output=True, timeout=30, env=env)
                self.assertEqual(result.returncode, 0, result.stderr)
                out = result.stdout.decode("utf-8")
                at = 0
                for text in expected:
                    found = out.find(text, at)
                    self.assertGreaterEqual(found, 0, f"{text!r} after offset {at} in:\n{out}")
                    at = found + len(text)
                self.assertIn("\u2554" + "\u2550" * 45 + "\u2557", out)
                self.assertEqual(out.count(STATUS), 1, out)
                self.assertNotIn("\x1b", out)
                self.assertIn(b"standard input is not a terminal", result.stderr)

    def test_a_c_locale_shows_ascii(self):
        t = self.start("/L", env={"LANG": "C", "LC_ALL": "C"})
        self.assertTrue(t.wait_for("[y/n]"), t.text())
        text = t.text()
        self.assertIn("+" + "-" * 45 + "+", text)
        self.assertIn("|    >>>>>>>> QUIBBLEMORE <<<<<<<<<           |", text)
        self.assertNotIn("\u2550", t.raw.decode("utf-8", "replace"))
        t.send("q")
        t.send(b"\x1b[1;2P")
        self.assertIn(t.wait_exit(), (0, 1))
        self.assert_restored(t)


if __name__ == "__main__":
    unittest.main()
