"""What 60 answered keys cost the door in instructions: the door with no
local screen, a telnet caller on loopback answering 60 questions (each key
waited for until its verdict is out), then quitting; the door runs under
callgrind, which counts instructions rather than seconds, so two builds
compare on one machine whatever else it is doing.

    callgrind_keys.py --door PATH [--keys 60] [--out FILE] [--screen] [--watched] [--per-key]

With --screen the door also draws the sysop's screen on a terminal (a
pseudo-terminal 80 x 25, TERM=xterm, read as it comes). With --per-key the
door is run a second time with no answers, and what 60 keys cost beyond it
is given per key: start-up and the end are then left out.

Prints the total of instructions (callgrind's "summary" line) and keeps the
profile in FILE for callgrind_annotate. With --watched a sysop watches the
node all along (as `zorbelix --watch` would, reading every screen); either
way the door offers its screen in a run folder of the run's own.
"""

import argparse
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from callers import TelnetCaller, read_waiting_port, waiting_port  # noqa: E402
from door_files import write_drop_file, write_questions  # noqa: E402
from nodes import ANSWER_PROMPT, RIGHT, WRONG, PtyProgram, questions  # noqa: E402

ANSI_PROMPT = "Do you want ANSI/GRAPHICS? [y/n] "
# A hang guard for a door slowed down by callgrind, not a target.
PATIENTLY = 120.0


def watch(run_folder):
    """A watcher of node 1 that reads every screen the door sends; returns
    what reads them, to be called while the caller waits."""
    watcher = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
    watcher.connect(os.path.join(run_folder, "node-1"))
    watcher.send(b"QW\x01\x01\x01\x00W")  # hello: the screen, please
    watcher.setblocking(False)

    def read_all():
        try:
            while watcher.recv(9000):
                pass
        except BlockingIOError:
            pass
    return watcher, read_all


def play(door, keys, out, screen=False, watched=False):
    folder = tempfile.mkdtemp(prefix="zorbelix-callgrind-")
    watcher = None
    try:
        write_questions(folder, questions(keys + 10))
        write_drop_file(folder)
        run_folder = os.path.join(folder, "run")
        argv = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", door, "/D60"]
        if screen:
            local = PtyProgram(argv, cwd=folder, env={"ZORBELIX_COM1": "listen:127.0.0.1:0",
                                                      "ZORBELIX_RUN_FOLDER": run_folder})
            local.wait_until(lambda: waiting_port("\n".join(local.rows())) is not None, PATIENTLY)
            port = waiting_port("\n".join(local.rows()))
            p = local.process
        else:
            env = dict(os.environ, ZORBELIX_COM1="listen:127.0.0.1:0", ZORBELIX_SCREEN="none",
                       ZORBELIX_RUN_FOLDER=run_folder, LANG="C.UTF-8", LC_ALL="C.UTF-8")
            local = None
            p = subprocess.Popen(argv, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            port = read_waiting_port(p.stderr, timeout=PATIENTLY)
        try:
            if port is None:
                raise SystemExit("the door did not say where it waits")
            caller = TelnetCaller.connect(port)
            if local:
                caller.meanwhile = lambda: local.read_once(0)
            if watched:
                watcher, read_screens = watch(run_folder)
                if local:
                    read_terminal = caller.meanwhile
                    caller.meanwhile = lambda: (read_terminal(), read_screens())
                else:
                    caller.meanwhile = read_screens
            if not caller.wait_for_end(ANSI_PROMPT, PATIENTLY):
                raise SystemExit("no ANSI question:\n" + caller.text())
            caller.send("y")
            for n in range(keys):
                if not caller.wait_for_end(ANSWER_PROMPT, PATIENTLY):
                    raise SystemExit(f"no prompt for answer {n + 1}:\n" + caller.text())
                key = "1" if n % 2 == 0 else "2"
                seen = caller.data.count((RIGHT if key == "1" else WRONG).encode())
                caller.send(key)
                verdict = (RIGHT if key == "1" else WRONG).encode()
                while caller.data.count(verdict) <= seen:
                    if not caller.pump(PATIENTLY):
                        raise SystemExit(f"no verdict for answer {n + 1}")
            caller.wait_for_end(ANSWER_PROMPT, PATIENTLY)
            caller.send("q")
            caller.wait_closed(PATIENTLY)
            end = time.monotonic() + PATIENTLY
            while p.poll() is None and time.monotonic() < end:
                if local:
                    local.read_once(0.1)
                else:
                    time.sleep(0.1)
            p.wait(1)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
            if local:
                local.close()
            else:
                p.stderr.close()
            if watcher:
                watcher.close()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    with open(out) as f:
        for line in f:
            m = re.match(r"summary:\s+(\d+)", line)
            if m:
                return int(m.group(1))
    raise SystemExit("callgrind wrote no summary")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--door", required=True)
    parser.add_argument("--keys", type=int, default=60)
    parser.add_argument("--watched", action="store_true")
    parser.add_argument("--out", default=os.path.join(tempfile.gettempdir(), "callgrind.keys"))
    parser.add_argument("--screen", action="store_true")
    parser.add_argument("--per-key", action="store_true")
    args = parser.parse_args()
    door = os.path.abspath(args.door)
    total = play(door, args.keys, args.out, args.screen, args.watched)
    print(f"{total} instructions for {args.keys} answered keys"
          + (", watched" if args.watched else ""))
    if args.per_key:
        alone = play(door, 0, args.out + ".none", args.screen, args.watched)
        print(f"{alone} with none; {(total - alone) // args.keys} per answered key")


if __name__ == "__main__":
    main()
