"""What 60 answered keys cost the door in instructions: the door with no
local screen, a telnet caller on loopback answering 60 questions (each key
waited for until its verdict is out), then quitting; the door runs under
callgrind, which counts instructions rather than seconds, so two builds
compare on one machine whatever else it is doing.

    callgrind_keys.py --door PATH [--keys 60] [--out FILE]

Prints the total of instructions (callgrind's "summary" line) and keeps the
profile in FILE for callgrind_annotate.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from callers import TelnetCaller, read_waiting_port  # noqa: E402
from door_files import write_drop_file, write_questions  # noqa: E402
from nodes import ANSWER_PROMPT, RIGHT, WRONG, questions  # noqa: E402

ANSI_PROMPT = "Do you want ANSI/GRAPHICS? [y/n] "
# A hang guard for a door slowed down by callgrind, not a target.
PATIENTLY = 120.0


def play(door, keys, out):
    folder = tempfile.mkdtemp(prefix="zorbelix-callgrind-")
    try:
        write_questions(folder, questions(keys + 10))
        write_drop_file(folder)
        env = dict(os.environ, ZORBELIX_COM1="listen:127.0.0.1:0", ZORBELIX_SCREEN="none",
                   LANG="C.UTF-8", LC_ALL="C.UTF-8")
        argv = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", door, "/D60"]
        p = subprocess.Popen(argv, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            port = read_waiting_port(p.stderr, timeout=PATIENTLY)
            if port is None:
                raise SystemExit("the door did not say where it waits")
            caller = TelnetCaller.connect(port)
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
            p.wait(PATIENTLY)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
            p.stderr.close()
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
    parser.add_argument("--out", default=os.path.join(tempfile.gettempdir(), "callgrind.keys"))
    args = parser.parse_args()
    print(f"{play(os.path.abspath(args.door), args.keys, args.out)} instructions "
          f"for {args.keys} answered keys")


if __name__ == "__main__":
    main()
