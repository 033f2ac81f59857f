"""The door as a sysop installs it: cmake --install into a folder of its own,
the Debian package built from the same tree and unpacked into a scratch root,
the manual pages, and the installed door playing from an empty folder."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

BUILD = os.environ.get("E2E_BUILD_DIR", "")
VERSION = os.environ.get("E2E_VERSION", "")

INSTALLED = [
    "bin/zorbelix",
    "bin/zorbelix-questions",
    "share/quibblemore/ZORBELIX.DAT",
    "share/quibblemore/questions.txt",
    "share/man/man6/zorbelix.6",
    "share/man/man1/zorbelix-questions.1",
    "share/doc/quibblemore/README.md",
    "share/doc/quibblemore/CHANGELOG.md",
    "share/doc/quibblemore/examples/zorbelix.ini",
    "share/doc/quibblemore/examples/quibblemore.socket",
    "share/doc/quibblemore/examples/quibblemore@.service",
    "share/doc/quibblemore/examples/inetd.conf",
    "share/doc/quibblemore/examples/xinetd.quibblemore",
]


# Every page of docs/, for the sysop who reads the installed README.
DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs")
INSTALLED += sorted("share/doc/quibblemore/" + name for name in os.listdir(DOCS)
                    if name.endswith(".md"))


def run(args, **kw):
    return subprocess.run(args, capture_output=True, timeout=120, **kw)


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
        env = {k: v for k, v in os.environ.items() if not k.startswith("ZORBELIX_")}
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
        for page in ("share/man/man6/zorbelix.6", "share/man/man1/zorbelix-questions.1"):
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
        out = os.path.join(self.scratch, "package")
        made = run(["cpack", "-G", "DEB", "-B", out], cwd=BUILD)
        self.assertEqual(made.returncode, 0, made.stdout.decode() + made.stderr.decode())
        name = f"quibblemore_{VERSION}_amd64.deb"
        deb = os.path.join(out, name)
        self.assertTrue(os.path.isfile(deb), os.listdir(out))
        listed = run(["dpkg", "-c", deb]).stdout.decode()
        for path in INSTALLED:
            self.assertIn("./usr/" + path, listed)
        info = run(["dpkg-deb", "-I", deb]).stdout.decode()
        depends = next(line for line in info.splitlines() if line.startswith(" Depends:"))
        for library in ("libc6", "libtelnet2", "libinih1", "libtinfo6"):
            self.assertIn(library, depends)
        root = os.path.join(self.scratch, "unpacked")
        self.assertEqual(run(["dpkg", "-x", deb, root]).returncode, 0)
        door = os.path.join(root, "usr", "bin", "zorbelix")
        version = run([door, "--version"])
        self.assertEqual(version.stdout.decode(), f"zorbelix {VERSION}\n")
        self.play_from_an_empty_folder(door)


if __name__ == "__main__":
    unittest.main()
