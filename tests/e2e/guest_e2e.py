"""A guest at the name prompt who never gives a name: the door lets the guest
go within its bound whatever is typed (a suite of its own, since the bound is
waited out in full)."""

import time
import unittest

from remote_e2e import RemoteDoorCase
from visits import NAME_PROMPT


class GuestAtTheNamePrompt(RemoteDoorCase):
    def test_a_guest_who_keeps_sending_keys_that_change_nothing_is_let_go(self):
        t, c = self.start("--guest")
        self.assertTrue(c.wait_for_end(NAME_PROMPT), c.text())
        # Backspace on an empty name, an arrow key, Delete: one every few
        # seconds, until the door lets the guest go (or the guard gives up).
        keys = [b"\b", b"\x1b[A", b"\x7f"]
        give_up = time.monotonic() + 120
        sent = 0
        while c.pump(3.0) and time.monotonic() < give_up:
            c.send(keys[sent % len(keys)])
            sent += 1
        self.assertTrue(c.closed, "the door let the guest go")
        self.assertIn(b"Try again when you have time to play the game!", c.data)
        self.assert_ended(0)
        self.assert_logged_end("the guest gave no name", 0)


if __name__ == "__main__":
    unittest.main()
