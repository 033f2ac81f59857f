"""zorbelix --check as a sysop runs it before the first caller, the line
docs/sysop.md gives: the built door, in a node's folder that holds the drop
file a visit left, as a user who may read the shared data folder but not
write in it (nobody, when the test runs as root; else the test's own user,
with the folder made read-only), then as one who may."""

import os
import pwd
import shutil
import subprocess
import tempfile
import unittest

import recipes
from door_files import door_env, record, write_questions

DOOR = os.environ.get("E2E_DOOR", "zorbelix")
NOBODY = 65534
PROMPTLY = 60  # a hang guard, not a target


class CheckAsTheBbsUser(unittest.TestCase):
    def setUp(self):
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="zorbelix-check-"))
        # Every folder on the way is one the BBS's user can reach.
        os.chmod(self.root, 0o755)
        self.data = os.path.join(self.root, "data")
        self.node = os.path.join(self.root, "node1")
        os.mkdir(self.data)
        os.mkdir(self.node)
        write_questions(self.data, [record(f"Question {i}?", "\\", ["A", "B", "C", "D"], "1")
                                    for i in range(3)])
        self.drop_file = os.path.join(self.node, "door32.sys")
        with open(self.drop_file, "w", newline="") as f:
            f.write("0\r\n-1\r\n38400\r\nSome BBS\r\n1\r\nJane Roe\r\nJROE\r\n20\r\n60\r\n"
                    "1\r\n1\r\n")
        # A copy of the door that the BBS's user can run, wherever the build is.
        self.door = os.path.join(self.root, "zorbelix")
        shutil.copy(DOOR, self.door)
        os.chmod(self.door, 0o755)
        self.as_root = os.geteuid() == 0
        if self.as_root:
            os.chmod(self.data, 0o755)  # root's, so nobody may only read it
            os.chmod(self.node, 0o777)
        else:
            os.chmod(self.data, 0o555)

    def tearDown(self):
        os.chmod(self.data, 0o755)
        shutil.rmtree(self.root, ignore_errors=True)

    def check(self):
        env = door_env()
        # The BBS's user: nobody as root; without root no other user can be
        # taken, so the test's own runs it.
        bbs_user = "runuser -u nobody -- " if self.as_root else ""
        line = recipes.recipe("check", self.door, self.data,
                              others={"/srv/bbs/node1": self.node, "runuser -u bbs -- ": bbs_user})
        return subprocess.run(["/bin/sh", "-c", line], env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=PROMPTLY)

    def test_a_data_folder_it_cannot_write_is_said_and_left_as_it_was(self):
        before = sorted(os.listdir(self.data))
        done = self.check()
        said = done.stdout.decode()
        self.assertEqual(done.returncode, 1, said + done.stderr.decode())
        user = pwd.getpwuid(NOBODY if self.as_root else os.geteuid()).pw_name
        self.assertEqual(said, (
            f"zorbelix --check: the bulletins' folder {self.data} cannot take new files "
            f"(access denied (5)): make it writable by this user ({user}): chown {user} "
            f"{self.data}; chmod u+w {self.data}.\n"))
        self.assertEqual(sorted(os.listdir(self.data)), before, "nothing made in it")
        self.assertEqual(os.listdir(self.node), ["door32.sys"], "nor where it ran")

    def test_all_is_well_once_the_user_may_write_there(self):
        if self.as_root:
            os.chown(self.data, NOBODY, NOBODY)
        else:
            os.chmod(self.data, 0o755)
        done = self.check()
        said = done.stdout.decode()
        self.assertEqual(done.returncode, 0, said + done.stderr.decode())
        self.assertEqual(said, (
            f"zorbelix --check: all is well: data folder {self.data}; question file "
            f"{self.data}/ZORBELIX.DAT (3 questions); bulletins {self.data}/ZORBELIX.TOP and "
            f"{self.data}/ZORBELIX.CLR; log on standard error (the default); "
            f"drop file {self.drop_file}.\n"))
        self.assertEqual(sorted(os.listdir(self.data)), ["ZORBELIX.DAT"])


if __name__ == "__main__":
    unittest.main()
