"""Play over SSH as docs/sysop.md sets it up: Debian's real sshd, started by
the test on a loopback port with a config and a host key of its own and the
page's `Match User trivia` block, and Debian's ssh client logging in by key
under a pseudo-terminal. The caller plays as a guest into the top ten; the
session ends when the door does; a command put on the ssh line is not run.
The user the test makes, it removes."""

import os
import pwd
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

import recipes
from callers import PtyProgram, free_port
from door_files import record, write_questions
from visits import play_to_the_end

DOOR = os.environ.get("E2E_DOOR", "zorbelix")
SSHD = "/usr/sbin/sshd"
USER = "trivia"
PROMPTLY = 20.0  # a hang guard, not a target


def run(args, **kw):
    return subprocess.run(args, capture_output=True, timeout=60, **kw)


@unittest.skipUnless(os.geteuid() == 0, "sshd and a user of its own need root")
@unittest.skipUnless(os.path.exists(SSHD) and shutil.which("ssh"), "OpenSSH is not installed")
class PlayOverSsh(unittest.TestCase):
    def setUp(self):
        try:
            pwd.getpwnam(USER)
            self.skipTest(f"a user {USER} is here already")
        except KeyError:
            pass
        self.root = tempfile.mkdtemp(prefix="zorbelix-ssh-")
        os.chmod(self.root, 0o755)
        self.processes = []
        self.made_run_folder = not os.path.isdir("/run/sshd")
        if self.made_run_folder:
            os.makedirs("/run/sshd", mode=0o755)
        # No password, and not locked: "*" as adduser --disabled-password
        # leaves it, which sshd without PAM lets in by key.
        self.assertEqual(run(["useradd", "--create-home", "--shell", "/bin/sh", "--password", "*",
                              USER]).returncode, 0)
        account = pwd.getpwnam(USER)
        # The door where the user may run it, its data and log the user's.
        self.door = os.path.join(self.root, "zorbelix")
        shutil.copy(DOOR, self.door)
        os.chmod(self.door, 0o755)
        self.data = os.path.join(self.root, "data")
        os.mkdir(self.data)
        write_questions(self.data, [record(f"Question {i}?", "\\", ["A", "B", "C", "D"], "1")
                                    for i in range(3)])
        self.log = os.path.join(self.root, "zorbelix.log")
        open(self.log, "w").close()
        for path in (self.data, self.log, os.path.join(self.data, "ZORBELIX.DAT")):
            os.chown(path, account.pw_uid, account.pw_gid)
        # The caller's key, and the server's.
        self.key = os.path.join(self.root, "caller_key")
        self.host_key = os.path.join(self.root, "host_key")
        for key in (self.key, self.host_key):
            self.assertEqual(run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f",
                                  key]).returncode, 0)
        ssh_folder = os.path.join(account.pw_dir, ".ssh")
        os.makedirs(ssh_folder, mode=0o700, exist_ok=True)
        shutil.copy(self.key + ".pub", os.path.join(ssh_folder, "authorized_keys"))
        for path in (ssh_folder, os.path.join(ssh_folder, "authorized_keys")):
            os.chown(path, account.pw_uid, account.pw_gid)
        os.chmod(os.path.join(ssh_folder, "authorized_keys"), 0o600)

    def tearDown(self):
        for p in self.processes:
            if p.poll() is None:
                p.terminate()
            p.wait()
        run(["userdel", "--remove", USER])
        if self.made_run_folder:
            shutil.rmtree("/run/sshd", ignore_errors=True)
        shutil.rmtree(self.root, ignore_errors=True)

    def start_sshd(self):
        """sshd on a free loopback port (tried again once should another
        take it first), with the page's block at the end of its config."""
        block = recipes.recipe("ssh", self.door, self.data, self.log)
        for attempt in range(2):
            port = free_port()
            config = os.path.join(self.root, "sshd_config")
            with open(config, "w") as f:
                f.write(f"Port {port}\nListenAddress 127.0.0.1\nHostKey {self.host_key}\n"
                        f"PidFile {self.root}/sshd.pid\nUsePAM no\n"
                        "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                        "AuthorizedKeysFile .ssh/authorized_keys\n" + block)
            sshd = subprocess.Popen([SSHD, "-D", "-e", "-f", config], stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            self.processes.append(sshd)
            end = time.monotonic() + PROMPTLY
            while time.monotonic() < end and sshd.poll() is None:
                try:
                    socket.create_connection(("127.0.0.1", port), 1).close()
                    return port
                except OSError:
                    time.sleep(0.05)
        self.fail("sshd listens: " + sshd.stderr.read().decode())

    def ssh(self, port, *command):
        return PtyProgram(["ssh", "-tt", "-p", str(port), "-i", self.key,
                           "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
                           "-o", "BatchMode=yes", "-o", "LogLevel=ERROR",
                           f"{USER}@127.0.0.1"] + list(command), cwd=self.root)

    def test_a_caller_plays_into_the_top_ten_and_gets_no_shell(self):
        port = self.start_sshd()
        ran = os.path.join(self.root, "ran")
        caller = self.ssh(port, "touch", ran)
        self.processes.append(caller.process)
        play_to_the_end(self, caller, name="Ssh Caller", enter="\r", timeout=PROMPTLY)
        self.assertEqual(caller.process.wait(PROMPTLY), 0, "the session ends with the door")
        with open(os.path.join(self.data, "ZORBELIX.TOP"), "rb") as f:
            self.assertIn(b"SSH CALLER", f.read())
        self.assertFalse(os.path.exists(ran), "the command on the ssh line was not run")
        with open(self.log) as f:
            log = f.read()
        self.assertIn("caller: Ssh Caller, security 10", log)
        self.assertIn("end: the caller quit; exit code 0", log)
        caller.close()


if __name__ == "__main__":
    unittest.main()
