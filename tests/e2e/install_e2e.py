"""The door as a sysop installs it: cmake --install into a folder of its own
and uninstall, the Debian package built from the same tree and unpacked into
a scratch root, the manual pages, the installed door playing from an empty
folder; and, as root on a machine without it, the package installed for
real: its user and folders, its guest server's units started as they stand
(under systemd-socket-activate, no systemd running), then removed and
purged, and what stays."""

import fcntl
import os
import pwd
import re
import shutil
import socket
import stat
import subprocess
import tempfile
import time
import unittest

from callers import TelnetCaller, free_port
from door_files import door_env, record, write_questions
from visits import play_to_the_end

BUILD = os.environ.get("E2E_BUILD_DIR", "")
VERSION = os.environ.get("E2E_VERSION", "")

INSTALLED = [
    "bin/zorbelix",
    "bin/zorbelix-questions",
    "bin/zorbelix-league",
    "share/quibblemore/ZORBELIX.DAT",
    "share/quibblemore/questions.txt",
    "share/man/man6/zorbelix.6",
    "share/man/man1/zorbelix-questions.1",
    "share/man/man1/zorbelix-league.1",
    "share/doc/quibblemore/README.md",
    "share/doc/quibblemore/CHANGELOG.md",
    "share/doc/quibblemore/examples/zorbelix.ini",
    "share/doc/quibblemore/examples/inetd.conf",
    "share/doc/quibblemore/examples/xinetd.quibblemore",
    "lib/systemd/system/quibblemore.socket",
    "lib/systemd/system/quibblemore@.service",
    "lib/tmpfiles.d/quibblemore.conf",
]


# Every page of docs/, for the sysop who reads the installed README.
DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs")
INSTALLED += sorted("share/doc/quibblemore/" + name for name in os.listdir(DOCS)
                    if name.endswith(".md"))


def run(args, **kw):
    return subprocess.run(args, capture_output=True, timeout=120, **kw)


def make_package(out):
    """The build tree's Debian package, made in `out`."""
    made = run(["cpack", "-G", "DEB", "-B", out], cwd=BUILD)
    assert made.returncode == 0, made.stdout.decode() + made.stderr.decode()
    deb = os.path.join(out, f"quibblemore_{VERSION}_amd64.deb")
    assert os.path.isfile(deb), os.listdir(out)
    return deb


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not BUILD:
            raise unittest.SkipTest("no build tree given")
        cls.scratch = tempfile.mkdtemp(prefix="zorbelix-install-")
        cls.prefix = os.path.join(cls.scratch, "root")
        done = run(["cmake", "--install", BUILD, "--prefix", cls.prefix])
        assert done.returncode == 0, done.stderr.decode()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def play_from_an_empty_folder(self, door):
        """A scripted game in plain lines: the installed door finds its
        bundled questions beside itself; the bulletins land in the folder it
        plays in, never in the share folder."""
        folder = tempfile.mkdtemp(prefix="play-", dir=self.scratch)
        env = door_env()
        env["ZORBELIX_SCREEN"] = "plain"
        played = run([door, "/L", "/D2"], cwd=folder, env=env, input=b"n1q")
        text = played.stdout.decode("utf-8", "replace")
        self.assertEqual(played.returncode, 0, text + played.stderr.decode())
        self.assertIn("QUESTION:", text)
        self.assertIn("Thank you for playing Quibblemore!", text)
        share = os.path.join(os.path.dirname(os.path.dirname(door)), "share", "quibblemore")
        self.assertEqual(sorted(os.listdir(share)), ["ZORBELIX.DAT", "questions.txt"])

    def test_every_file_is_in_place(self):
        for path in INSTALLED:
            self.assertTrue(os.path.isfile(os.path.join(self.prefix, path)), path)

    def test_uninstall_takes_out_what_install_put_in(self):
        prefix = os.path.join(self.scratch, "again")
        done = run(["cmake", "--install", BUILD, "--prefix", prefix])
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        done = run(["cmake", "--build", BUILD, "--target", "uninstall"])
        self.assertEqual(done.returncode, 0, done.stdout.decode() + done.stderr.decode())
        left = [os.path.relpath(os.path.join(folder, name), prefix)
                for folder, folders, files in os.walk(prefix) for name in files + folders]
        self.assertFalse([p for p in left if "quibblemore" in p or os.path.isfile(
            os.path.join(prefix, p))], left)

    def test_the_installed_door_plays_from_an_empty_folder(self):
        self.play_from_an_empty_folder(os.path.join(self.prefix, "bin", "zorbelix"))

    def test_the_manual_pages_render_without_warnings(self):
        for page in ("share/man/man6/zorbelix.6", "share/man/man1/zorbelix-questions.1",
                     "share/man/man1/zorbelix-league.1"):
            shown = run(["man", "--warnings", "-l", os.path.join(self.prefix, page)],
                        env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="0"))
            self.assertEqual(shown.returncode, 0, page)
            self.assertEqual(shown.stderr.decode(), "", page)
            # Without the overstrikes that make bold and underline.
            text = re.sub(rb".\x08", b"", shown.stdout).decode("utf-8", "replace")
            for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "SEE ALSO"):
                self.assertIn("\n" + heading + "\n", text, page)
            self.assertNotIn("_", text.split("SYNOPSIS")[1].split("DESCRIPTION")[0],
                             "no markup left in the synopsis")

    def test_the_debian_package(self):
        deb = make_package(os.path.join(self.scratch, "package"))
        listed = run(["dpkg", "-c", deb]).stdout.decode()
        for path in INSTALLED:
            self.assertIn("./usr/" + path, listed)
        info = run(["dpkg-deb", "-I", deb]).stdout.decode()
        depends = next(line for line in info.splitlines() if line.startswith(" Depends:"))
        for library in ("libc6", "libtelnet2", "libinih1", "libtinfo6", "adduser"):
            self.assertIn(library, depends)
        root = os.path.join(self.scratch, "unpacked")
        self.assertEqual(run(["dpkg", "-x", deb, root]).returncode, 0)
        door = os.path.join(root, "usr", "bin", "zorbelix")
        version = run([door, "--version"])
        self.assertEqual(version.stdout.decode(), f"zorbelix {VERSION}\n")
        self.play_from_an_empty_folder(door)



def unit_values(path):
    """The Key=value lines of a systemd unit."""
    values = {}
    with open(path) as f:
        for line in f:
            key, equals, value = line.strip().partition("=")
            if equals and not key.startswith("#"):
                values[key] = value
    return values


def owner_and_mode(path):
    st = os.stat(path)
    return pwd.getpwuid(st.st_uid).pw_name, stat.S_IMODE(st.st_mode)


@unittest.skipUnless(os.geteuid() == 0 and BUILD, "installing a package takes root")
class ThePackageInstalled(unittest.TestCase):
    """dpkg -i, the guest server, dpkg -r, dpkg -P, on this machine: only
    where nothing of the door is installed, so that no sysop's data is
    touched; what the test makes, it takes away."""

    DATA, LOG, RUN = "/var/lib/quibblemore", "/var/log/quibblemore", "/run/quibblemore"

    def setUp(self):
        # Two trees tested at once on one machine take turns here, rather than
        # meet in dpkg's lock or in each other's installed files.
        locks = "/run/lock" if os.path.isdir("/run/lock") else tempfile.gettempdir()
        self.turn = open(os.path.join(locks, "quibblemore-package-test"), "w")
        self.addCleanup(self.turn.close)
        fcntl.flock(self.turn, fcntl.LOCK_EX)
        if run(["dpkg-query", "-W", "-f=${Status}", "quibblemore"]).stdout.startswith(b"install"):
            self.skipTest("the door's package is installed here already")
        for path in (self.DATA, self.LOG, self.RUN, "/usr/bin/zorbelix"):
            if os.path.lexists(path):
                self.skipTest(f"{path} is there already")
        self.user_made = run(["getent", "passwd", "quibblemore"]).returncode != 0
        self.scratch = tempfile.mkdtemp(prefix="zorbelix-package-")
        self.deb = make_package(self.scratch)
        self.processes = []

    def tearDown(self):
        for p in self.processes:
            if p.poll() is None:
                p.terminate()
            p.wait()
        run(["dpkg", "--purge", "quibblemore"])
        for path in (self.DATA, self.LOG, self.RUN):
            shutil.rmtree(path, ignore_errors=True)
        if self.user_made:
            run(["deluser", "--system", "quibblemore"])
        shutil.rmtree(self.scratch, ignore_errors=True)

    def dpkg(self, *args):
        done = run(["dpkg"] + list(args))
        said = done.stdout.decode() + done.stderr.decode()
        self.assertEqual(done.returncode, 0, said)
        return said

    def play_a_guest_through_the_units(self):
        """The installed socket and service as they stand: the socket's
        Accept=yes and the service's ExecStart=, User= and WorkingDirectory=
        (a free loopback port for the socket's 2323)."""
        units = "/usr/lib/systemd/system"
        socket_unit = unit_values(os.path.join(units, "quibblemore.socket"))
        service = unit_values(os.path.join(units, "quibblemore@.service"))
        self.assertEqual((socket_unit["ListenStream"], socket_unit["Accept"]), ("2323", "yes"))
        self.assertEqual((service["StandardInput"], service["StandardOutput"]),
                         ("socket", "socket"))
        user = service["User"]
        as_the_user = ["setpriv", f"--reuid={user}", f"--regid={service['Group']}",
                       "--init-groups"]
        for attempt in range(2):
            port = free_port()
            activate = subprocess.Popen(
                ["systemd-socket-activate", "-l", f"127.0.0.1:{port}", "--inetd", "-a"] +
                as_the_user + service["ExecStart"].split() + ["/D2"],
                cwd=service["WorkingDirectory"], stdout=subprocess.DEVNULL,
                stderr=subprocess.PIPE)
            self.processes.append(activate)
            caller = None
            end = time.monotonic() + 10
            while caller is None and time.monotonic() < end and activate.poll() is None:
                try:
                    caller = TelnetCaller(socket.create_connection(("127.0.0.1", port), 5))
                except OSError:
                    time.sleep(0.05)
            if caller:
                break
        self.assertIsNotNone(caller, "systemd-socket-activate took a port")
        play_to_the_end(self, caller, name="Packaged Guest", enter="\r\n")
        self.assertTrue(caller.wait_closed(10))
        caller.sock.close()

    def test_install_play_remove_purge(self):
        self.dpkg("-i", self.deb)
        account = pwd.getpwnam("quibblemore")
        self.assertLess(account.pw_uid, 1000, "a system user")
        self.assertEqual(account.pw_dir, self.DATA)
        self.assertIn("nologin", account.pw_shell)
        self.assertEqual(owner_and_mode(self.DATA), ("quibblemore", 0o755))
        self.assertEqual(owner_and_mode(self.LOG), ("quibblemore", 0o750))
        self.assertEqual(owner_and_mode(self.RUN), ("quibblemore", 0o750))
        # A question file of the sysop's own in the data folder.
        write_questions(self.DATA, [record(f"Question {i}?", "\\", ["A", "B", "C", "D"], "1")
                                    for i in range(3)])
        self.play_a_guest_through_the_units()
        bulletin = os.path.join(self.DATA, "ZORBELIX.TOP")
        with open(bulletin, "rb") as f:
            self.assertIn(b"PACKAGED GUEST", f.read())
        self.assertEqual(owner_and_mode(bulletin)[0], "quibblemore")

        self.dpkg("-r", "quibblemore")
        self.assertFalse(os.path.exists("/usr/bin/zorbelix"))
        self.assertTrue(os.path.isfile(bulletin), "removing keeps the sysop's data")
        said = self.dpkg("-P", "quibblemore")
        self.assertFalse(os.path.exists(self.LOG), "the empty log folder goes with the purge")
        self.assertFalse(os.path.exists(self.RUN), "the run folder goes with the purge")
        self.assertTrue(os.path.isfile(bulletin), "a folder that holds files stays")
        self.assertIn(f"quibblemore: kept {self.DATA}", said)
        self.assertNotIn(f"kept {self.LOG}", said)


if __name__ == "__main__":
    unittest.main()
