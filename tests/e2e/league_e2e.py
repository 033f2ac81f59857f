"""A league on loopback: a hub and two member boards, each a folder with its
config file, its bulletins and its own real binkd (Debian's), with an
address, a port on 127.0.0.1 and session passwords of its own, started and
stopped by the test. Games are played on the members as a script plays the
door, with a known question file; zorbelix-league exports, `binkd -p -P`
polls carry the packets, imports merge them, and every board's league
bulletin holds the best ten of all games. Then the faults a league meets,
made real: a packet sent twice and one late, a board offline for two rounds,
a packet cut short, one changed on the way, one carrying another board's
entries, names with control bytes."""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest
import zlib

from door_files import door_env, record, write_drop_file, write_questions

DOOR = os.environ.get("E2E_DOOR", "zorbelix")
BUILD = os.environ.get("E2E_BUILD_DIR", "")
LEAGUE = os.path.join(BUILD, "zorbelix-league") if BUILD else "zorbelix-league"
BINKD = "/usr/sbin/binkd"
PROMPTLY = 30.0  # a hang guard, not a target
LEAGUE_NAME = "Loopback League"
TITLE = f"             - League Top Ten: {LEAGUE_NAME} -"
PLACEHOLDER = "  0% .................YOUR NAME COULD BE HERE"
ENTER_PROMPT = "     Press your ENTER key to continue"
ANSI_PROMPT = "     Do you want ANSI/GRAPHICS? [y/n]"


def run(args, **kw):
    return subprocess.run(args, capture_output=True, timeout=120, **kw)


def entry(percentage, name, date):
    """An entry line as the door writes it."""
    return f"{percentage:3d}% " + "." * (30 - len(name)) + name + ".." + date


def keys_for(right):
    """No ANSI, `right` right answers of twenty, quit, ENTER at the review."""
    return "n" + "1" * right + "2" * (20 - right) + "q\r"


def seal(body):
    """A packet as docs/league.md writes it: the first line, then the body."""
    return b"QUIBBLEMORE-LEAGUE 1 %d %08x\n" % (len(body), zlib.crc32(body)) + body


def listening_port(process):
    """The loopback port a process listens on, read back from /proc once it
    does (binkd, given port 0, says only "port 0")."""
    end = time.monotonic() + PROMPTLY
    while time.monotonic() < end and process.poll() is None:
        inodes = set()
        folder = f"/proc/{process.pid}/fd"
        for fd in os.listdir(folder):
            try:
                link = os.readlink(os.path.join(folder, fd))
            except OSError:
                continue
            m = re.match(r"socket:\[(\d+)\]", link)
            if m:
                inodes.add(m.group(1))
        with open("/proc/net/tcp") as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                if fields[3] == "0A" and fields[9] in inodes:
                    return int(fields[1].split(":")[1], 16)
        time.sleep(0.02)
    return None


class Board:
    """A board's folder: its config file for the door and zorbelix-league,
    its binkd's config, inbound, outbound and log, its data and league
    folders."""

    def __init__(self, root, tag, node, hub=False, show_at_end=False, tagged=True):
        self.tag, self.node, self.hub = tag, node, hub
        self.address = f"1:1/{node}"
        self.root = os.path.join(root, tag.lower())
        for name in ("data", "node", "inbound", "inbound-insecure", "tmp", "outbound", "league"):
            os.makedirs(self.path(name))
        write_questions(self.path("data"), [record(f"Question {i}?", "\\", ["A", "B", "C", "D"],
                                                   "1") for i in range(3)])
        lines = [f"[door]", f"data = {self.path('data')}", f"log = {self.path('zorbelix.log')}",
                 "[league]", f"name = {LEAGUE_NAME}", f"address = {self.address}",
                 f"outbound = {self.path('outbound')}", f"inbound = {self.path('inbound')}",
                 f"folder = {self.path('league')}"]
        if tagged:
            lines.append(f"tag = {tag}")
        lines += (["hub = yes", "members = NORTH@1:1/2 SOUTH@1:1/3"] if hub
                  else ["hub_address = 1:1/1"])
        if show_at_end:
            lines.append("show_at_end = yes")
        with open(self.path("zorbelix.ini"), "w") as f:
            f.write("\n".join(lines) + "\n")
        self.binkd = None
        self.port = None

    def path(self, *names):
        return os.path.join(self.root, *names)

    def write_binkd_config(self, links):
        """binkd's config: this board's address and folders, a port of its
        own on loopback, and a node line with a password for each link."""
        lines = [f"domain fidonet {self.path('outbound')} 1", f"address {self.address}@fidonet",
                 f'sysname "{self.tag} BBS"', f'sysop "{self.tag} sysop"', 'location "loopback"',
                 "nodeinfo 115200,TCP,BINKP", "iport 0", "listen 127.0.0.1",
                 f"log {self.path('binkd.log')}", "loglevel 4", "conlog 0",
                 f"pid-file {self.path('binkd.pid')}", f"inbound {self.path('inbound')}",
                 f"inbound-nonsecure {self.path('inbound-insecure')}",
                 f"temp-inbound {self.path('tmp')}"]
        lines += [f"node {address}@fidonet {host} {password}" for address, host, password in links]
        with open(self.path("binkd.cfg"), "w") as f:
            f.write("\n".join(lines) + "\n")

    def start_binkd(self):
        self.binkd = subprocess.Popen([BINKD, "-s", self.path("binkd.cfg")],
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
        self.port = listening_port(self.binkd)
        return self.port

    def stop_binkd(self):
        if self.binkd and self.binkd.poll() is None:
            self.binkd.terminate()
        if self.binkd:
            self.binkd.wait(timeout=PROMPTLY)

    def poll(self, address="1:1/1"):
        """binkd calls the node, sends what waits for it and takes what
        waits here, and ends."""
        done = run([BINKD, "-p", "-P", address, self.path("binkd.cfg")])
        assert done.returncode == 0, self.binkd_log()
        return done

    def binkd_log(self):
        try:
            with open(self.path("binkd.log"), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def league(self, *args):
        return run([LEAGUE, "--config", self.path("zorbelix.ini")] + list(args))

    def play(self, keys, name):
        """A visit as a script plays it: `printf KEYS | zorbelix /L`, the
        caller named by a drop file of a local visit."""
        write_drop_file(self.path("node"), name=name, speed=0)
        env = door_env()
        played = run([DOOR, "--config", self.path("zorbelix.ini"), "/L"], cwd=self.path("node"),
                     env=env, input=keys.encode("latin-1"))
        assert played.returncode == 0, played.stdout.decode() + played.stderr.decode()
        return played.stdout.decode("utf-8", "replace")

    def read(self, *names):
        with open(self.path(*names), "rb") as f:
            return f.read()

    def league_lines(self):
        """The ten entry lines of the plain league bulletin."""
        lines = self.read("data", "ZXLEAGUE.TOP").decode("latin-1").split("\r\n")
        self.title = lines[1]
        return lines[2:12]

    def log(self):
        try:
            with open(self.path("zorbelix.log"), encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def attach(self, name, data):
        """A packet of the test's in this board's league folder, attached for
        the hub as zorbelix-league attaches its own."""
        spool = self.path("league", "out")
        os.makedirs(spool, exist_ok=True)
        with open(os.path.join(spool, name), "wb") as f:
            f.write(data)
        with open(self.path("outbound", "00010001.flo"), "a") as f:
            f.write("^" + os.path.join(spool, name) + "\n")


class TheLeaguesPage(unittest.TestCase):
    def test_its_config_lines_are_settings_the_door_takes(self):
        """Each [league] block of docs/league.md, in a config file of its own,
        is read by the door without a complaint."""
        page = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs",
                            "league.md")
        with open(page, encoding="utf-8") as f:
            blocks = re.findall(r"```ini\n(\[league\]\n.*?)```", f.read(), re.DOTALL)
        self.assertGreaterEqual(len(blocks), 3)
        with tempfile.TemporaryDirectory() as folder:
            for block in blocks:
                config = os.path.join(folder, "zorbelix.ini")
                with open(config, "w") as f:
                    f.write(block)
                env = door_env()
                shown = run([DOOR, "--config", config, "--show-config"], env=env)
                self.assertEqual(shown.returncode, 0, block + shown.stderr.decode())
                self.assertIn("ZORBELIX_LEAGUE_", shown.stdout.decode())


@unittest.skipUnless(os.path.exists(BINKD), "binkd is not installed")
class LeagueOverBinkd(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="zorbelix-league-")
        self.hub = Board(self.root, "HUB", 1, hub=True, tagged=False)
        self.north = Board(self.root, "NORTH", 2, show_at_end=True)
        self.south = Board(self.root, "SOUTH", 3)
        self.members = [self.north, self.south]
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        # The hub never calls: its members call it and collect what it holds.
        self.hub.write_binkd_config([("1:1/2", "-", "north-secret"),
                                     ("1:1/3", "-", "south-secret")])
        self.addCleanup(self.hub.stop_binkd)
        hub_port = self.hub.start_binkd()
        self.assertTrue(hub_port, self.hub.binkd_log())
        for member, password in ((self.north, "north-secret"), (self.south, "south-secret")):
            member.write_binkd_config([("1:1/1", f"127.0.0.1:{hub_port}", password)])
            self.addCleanup(member.stop_binkd)
            self.assertTrue(member.start_binkd(), member.binkd_log())
        self.assertEqual(len({b.port for b in (self.hub, self.north, self.south)}), 3)
        self.date = time.strftime("%m-%d-%y")

    def league(self, board, *args):
        done = board.league(*args)
        self.assertEqual(done.returncode, 0, done.stdout.decode() + done.stderr.decode())
        return done.stdout.decode()

    def round(self, members=None):
        """Each member exports and calls the hub, the hub imports, each member
        calls again and imports."""
        members = self.members if members is None else members
        for m in members:
            self.league(m, "export")
            m.poll()
        self.league(self.hub, "import")
        for m in members:
            m.poll()
            self.league(m, "import")

    def assert_every_board_shows(self, expected):
        want = expected + [PLACEHOLDER] * (10 - len(expected))
        for board in (self.hub, self.north, self.south):
            self.assertEqual(board.league_lines(), want, board.tag)
            self.assertEqual(board.title, TITLE)
        self.assertEqual(self.north.read("data", "ZXLEAGUE.TOP"),
                         self.hub.read("data", "ZXLEAGUE.TOP"))

    def play_games(self, board, games):
        for right, name in games:
            board.play(keys_for(right), name)

    def test_every_board_shows_the_best_ten_of_all_games_naming_its_board(self):
        self.play_games(self.north, [(20, "NORTH A"), (18, "NORTH B"), (15, "NORTH C"),
                                     (12, "NORTH D"), (10, "NORTH E"), (8, "NORTH F"),
                                     (5, "NORTH G")])
        self.play_games(self.south, [(19, "SOUTH A"), (18, "SOUTH B"), (14, "SOUTH C"),
                                     (11, "SOUTH D"), (9, "SOUTH E"), (4, "SOUTH F")])
        self.round()
        d = self.date
        # Equal percentages by tag: NORTH's 90 before SOUTH's.
        best = [entry(100, "NORTH A", d) + "  NORTH", entry(95, "SOUTH A", d) + "  SOUTH",
                entry(90, "NORTH B", d) + "  NORTH", entry(90, "SOUTH B", d) + "  SOUTH",
                entry(75, "NORTH C", d) + "  NORTH", entry(70, "SOUTH C", d) + "  SOUTH",
                entry(60, "NORTH D", d) + "  NORTH", entry(55, "SOUTH D", d) + "  SOUTH",
                entry(50, "NORTH E", d) + "  NORTH", entry(45, "SOUTH E", d) + "  SOUTH"]
        self.assert_every_board_shows(best)
        colour = self.south.read("data", "ZXLEAGUE.CLR").decode("latin-1")
        self.assertEqual(len(re.findall(r"\x1b\[3[1-6];40;1m", colour)), 12)
        for line in colour.split("\r\n")[:12]:
            self.assertLessEqual(len(re.sub(r"\x1b\[[0-9;]*m", "", line)), 79)
        # The board's own bulletin is as the door left it.
        own = self.north.read("data", "ZORBELIX.TOP").decode("latin-1").split("\r\n")
        self.assertEqual(own[2], entry(100, "NORTH A", d))
        self.assertNotIn("NORTH", own[2][45:])
        self.assertEqual(os.listdir(self.hub.path("inbound")), [])
        status = self.league(self.hub, "status")
        self.assertRegex(status, r"NORTH at 1:1/2: last heard \d{4}-\d\d-\d\d [\d:]{8}, list \d+ "
                                 r"of 7 entries")
        self.assertRegex(status, r"SOUTH at 1:1/3: last heard .* of 6 entries")
        shown = self.league(self.south, "show", "--json")
        self.assertIn('{"place": 4, "percentage": 90, "name": "SOUTH B", "date": "' + d +
                      '", "board": "SOUTH", "id": "SOUTH-2"', shown)

        # A visit that enters nothing (twenty wrong answers), on each member:
        # NORTH, with show_at_end = yes, ends with the league's screen and
        # its ENTER prompt; SOUTH ends as it would without the league.
        text = self.north.play(keys_for(0) + "n\r", "NORTH H")
        end = text[text.rindex(ANSI_PROMPT):]
        league_screen = ["", ">>>>>> QUIBBLEMORE FOR TORVANEX BBS <<<<<<", TITLE] + best + [
            "", ENTER_PROMPT]
        self.assertIn("\n".join(league_screen), end, text)
        self.assertLess(end.index(TITLE), end.index("Thank you for playing Quibblemore!"))
        text = self.south.play(keys_for(0) + "n\r", "SOUTH G")
        self.assertNotIn("League Top Ten", text)
        alone = Board(self.root, "ALONE", 9)
        os.remove(alone.path("zorbelix.ini"))
        with open(alone.path("zorbelix.ini"), "w") as f:
            f.write(f"[door]\ndata = {alone.path('data')}\n")
        without = alone.play(keys_for(0) + "n\r", "SOUTH G")
        self.assertEqual(text[text.rindex(ANSI_PROMPT):], without[without.rindex(ANSI_PROMPT):])

    def test_a_call_without_the_links_password_brings_nothing(self):
        """binkd's session password authenticates the link: a caller that
        says it is NORTH but has not NORTH's password gets no packet in."""
        self.play_games(self.north, [(16, "NORTH A")])
        self.round()
        listed = self.hub.read("data", "ZXLEAGUE.TOP")
        intruder = Board(self.root, "INTRUDER", 2)
        intruder.write_binkd_config([("1:1/1", f"127.0.0.1:{self.hub.port}", "guessed")])
        body = (f"league {LEAGUE_NAME}\nfrom NORTH 1:1/2\nlist board\nsequence 4102444800\n"
                f"entry NORTH NORTH-9 {entry(100, 'INTRUDER', self.date)}\n").encode()
        intruder.attach("NORTH-4102444800.zxl", seal(body))
        run([BINKD, "-p", "-P", "1:1/1", intruder.path("binkd.cfg")])
        self.assertIn("NORTH-4102444800.zxl", os.listdir(intruder.path("league", "out")),
                      "not sent")
        self.assertEqual([n for n in os.listdir(self.hub.path("inbound")) if n.endswith(".zxl")],
                         [])
        self.assertEqual(os.listdir(self.hub.path("inbound-insecure")), [])
        self.league(self.hub, "import")
        self.assertEqual(self.hub.read("data", "ZXLEAGUE.TOP"), listed)

    def test_faults_made_real_leave_the_list_as_it_should_be(self):
        d = self.date
        self.play_games(self.north, [(16, "NORTH A")])
        self.play_games(self.south, [(14, "SOUTH A")])
        # NORTH's first list, kept aside as it goes out.
        self.league(self.north, "export")
        spool = self.north.path("league", "out")
        first_name = os.listdir(spool)[0]
        first = self.north.read("league", "out", first_name)
        self.north.poll()
        self.league(self.south, "export")
        self.south.poll()
        self.league(self.hub, "import")
        for m in self.members:
            m.poll()
            self.league(m, "import")
        self.play_games(self.north, [(18, "NORTH B")])
        self.league(self.north, "export")
        second_name = os.listdir(spool)[0]
        second = self.north.read("league", "out", second_name)
        self.north.poll()
        self.league(self.hub, "import")
        for m in self.members:
            m.poll()
            self.league(m, "import")
        both = [entry(90, "NORTH B", d) + "  NORTH", entry(80, "NORTH A", d) + "  NORTH",
                entry(70, "SOUTH A", d) + "  SOUTH"]
        self.assert_every_board_shows(both)
        listed = self.hub.read("data", "ZXLEAGUE.TOP")

        # The second list again, and the first one late, through binkd.
        self.north.attach(second_name, second)
        self.north.attach(first_name, first)
        self.north.poll()
        said = self.league(self.hub, "import")
        self.assertEqual(len(re.findall(r"passed by", said)), 2, said)
        self.assertEqual(self.hub.read("data", "ZXLEAGUE.TOP"), listed)

        # A packet cut short, one changed on the way, one carrying SOUTH's
        # entries from NORTH: each kept in bad with one line in the log.
        changed = bytearray(second)
        changed[-10] ^= 0x01
        body = (f"league {LEAGUE_NAME}\nfrom NORTH 1:1/2\nlist board\nsequence 4102444800\n"
                f"entry SOUTH SOUTH-9 {entry(99, 'SOUTH FAKE', d)}\n").encode()
        faults = {"NORTH-1.zxl": (second[:len(second) // 2], "it is cut short"),
                  "NORTH-2.zxl": (bytes(changed), "its checksum does not match"),
                  "NORTH-3.zxl": (seal(body), "it carries an entry with the tag SOUTH, "
                                              "not the sender's NORTH")}
        for name, (data, _) in faults.items():
            self.north.attach(name, data)
        self.north.poll()
        self.league(self.hub, "import")
        log = self.hub.log()
        for name, (data, why) in faults.items():
            lines = [line for line in log.splitlines() if name + " is refused" in line]
            self.assertEqual(len(lines), 1, log)
            self.assertIn(why, lines[0])
            self.assertEqual(self.hub.read("league", "bad", name), data)
        self.assertEqual(self.hub.read("data", "ZXLEAGUE.TOP"), listed)

        # SOUTH offline for two rounds: it plays and exports, nothing is
        # carried; then it calls again and catches up.
        for right, name in ((19, "SOUTH B"), (17, "SOUTH C")):
            self.play_games(self.south, [(right, name)])
            self.league(self.south, "export")
            self.round(members=[self.north])
        self.assertEqual(len([n for n in os.listdir(self.south.path("league", "out"))
                              if n.endswith(".zxl")]), 1, "its newest list replaced the others")
        self.round()
        self.round()
        self.assert_every_board_shows([entry(95, "SOUTH B", d) + "  SOUTH",
                                       entry(90, "NORTH B", d) + "  NORTH",
                                       entry(85, "SOUTH C", d) + "  SOUTH",
                                       entry(80, "NORTH A", d) + "  NORTH",
                                       entry(70, "SOUTH A", d) + "  SOUTH"])

        # Names with control bytes: a caller's, through a game, and a packet's
        # own, each shown as the board's own bulletin shows them.
        self.play_games(self.north, [(20, "BELL\x07 ESC\x1b[2J")])
        own = self.north.read("data", "ZORBELIX.TOP").decode("latin-1").split("\r\n")
        self.assertEqual(own[2], entry(100, "BELL. ESC.[2J", d))
        self.round()
        self.assertEqual(self.south.league_lines()[0], entry(100, "BELL. ESC.[2J", d) + "  NORTH")
        line = entry(100, "TAB\tCR\rDEL", d) + "\x7f"
        raw = (f"league {LEAGUE_NAME}\nfrom NORTH 1:1/2\nlist board\nsequence 4102444800\n"
               "entry NORTH NORTH-99 " + line + "\n").encode()
        self.north.attach("NORTH-4102444800.zxl", seal(raw))
        self.north.poll()
        self.league(self.hub, "import")
        for m in self.members:
            m.poll()
            self.league(m, "import")
        self.assertEqual(self.north.league_lines()[0],
                         entry(100, "TAB.CR.DEL", d) + ".  NORTH")


if __name__ == "__main__":
    unittest.main()
