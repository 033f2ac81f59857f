"""The bench's counts that the machine's load does not change: where in the
second waiting nodes wake, and what a paced line costs per character. Each
is a step of bench.py, `step(args, table, scratch)`, adding its rows."""

import os
import random
import re
import select
import socket
import subprocess
import time

from nodes import (ANSWER_PROMPT, PROMPTLY, LocalDoor, cpu_ns, door_folder, program_start,
                   questions, voluntary_switches, write_drop_file)
from callers import waiting_port
from door_files import write_questions


# --- where in the second waiting nodes wake ---

# A wait that ended by its time: "ppoll(...) = 0 (Timeout) <0.998>" with
# strace -ttt -T, the start of the call in seconds of the wall clock.
TIMED_OUT = re.compile(r"^(\d+\.\d+) ppoll\(.*\) = 0 \(Timeout\) <(\d+\.\d+)>")


def wake_moments(trace):
    """Fractions of the wall-clock second at which the traced waits ended."""
    out = []
    for line in trace.splitlines():
        m = TIMED_OUT.match(line)
        if m:
            out.append((float(m.group(1)) + float(m.group(2))) % 1.0)
    return out


def most_in_a_window(moments, width):
    """The most moments (fractions of a second) in any window of `width`
    seconds, the window going round the second's end."""
    s = sorted(moments)
    best = 0
    for i, start in enumerate(s):
        n = sum(1 for m in s if (m - start) % 1.0 < width)
        best = max(best, n)
    return best


def wake_phases(args, table, scratch):
    n = args.phase_nodes
    doors = []
    traces = []
    try:
        for _ in range(n):
            # Started at random moments, as callers come.
            time.sleep(random.uniform(0.0, 0.4))
            d = LocalDoor(args.door, door_folder(scratch), decode=False)
            doors.append(d)
        for d in doors:
            d.wait_raw("[y/n]")
            d.send("y")
        for d in doors:
            d.wait_raw("Enter Answer:")
        time.sleep(1.5)
        for i, d in enumerate(doors):
            out = os.path.join(scratch, "phase%d.txt" % i)
            traces.append((subprocess.Popen(["strace", "-ttt", "-T", "-e", "trace=ppoll", "-p",
                                             str(d.pid), "-o", out], stderr=subprocess.DEVNULL),
                           out))
        end = time.monotonic() + args.phase_window
        while time.monotonic() < end:
            for d in doors:
                d.read_once(0)
            time.sleep(0.1)
        phases = []
        for process, out in traces:
            process.terminate()
            process.wait(timeout=30)
            with open(out) as f:
                moments = wake_moments(f.read())
            if moments:
                # A node's wake-ups fall at one moment of the second; the
                # median of them is that moment.
                moments.sort()
                phases.append(moments[len(moments) // 2])
    finally:
        for process, _ in traces:
            if process.poll() is None:
                process.kill()
        for d in doors:
            d.close()
    most = most_in_a_window(phases, 0.050)
    spread = " ".join("%d" % round(p * 1000) for p in sorted(phases))
    table.add(f"{n} nodes waiting: the most of them waking in any 50 ms of the second",
              "%d of %d" % (most, len(phases)), "-", "-", "<= 5", len(phases) == n and most <= 5)
    table.add("  where in the second each wakes, ms", spread, "-", "-", "-", True)


# --- a paced line ---

def paced_line(args, table, scratch):
    """A telnet-less caller on a line paced at 2400 bit/s answering each
    question the moment its prompt is complete: the door's wake-ups and CPU
    per character, the game's time against its character time, and how far
    ahead of its character time any byte came."""
    folder = door_folder(scratch)
    write_questions(folder, questions(args.paced_answers + 10))
    write_drop_file(folder, "JANE ROE", speed=2400, port_speed=2400)
    env = dict(os.environ, ZORBELIX_COM1="listen:127.0.0.1:0,pace=on,telnet=off",
               ZORBELIX_SCREEN="none", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    p = subprocess.Popen([args.door, "/D600"], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         preexec_fn=program_start)
    sock = None
    try:
        port, said = None, b""
        deadline = time.monotonic() + PROMPTLY
        while port is None and time.monotonic() < deadline:
            said += os.read(p.stderr.fileno(), 4096)
            port = waiting_port(said.decode(errors="replace"))
        if port is None:
            raise AssertionError("the door did not say where it waits")
        sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        arrivals = []  # (time, bytes)
        data = bytearray()

        def read_until(needle, count):
            end = time.monotonic() + 120
            while data.count(needle) < count:
                if time.monotonic() > end:
                    raise AssertionError("the paced game stopped")
                ready, _, _ = select.select([sock], [], [], 1.0)
                if ready:
                    chunk = sock.recv(65536)
                    if not chunk:
                        raise AssertionError("the door hung up")
                    arrivals.append((time.monotonic(), len(chunk)))
                    data.extend(chunk)

        read_until(b"[y/n]", 1)
        sock.sendall(b"y")
        prompt = ANSWER_PROMPT.encode()
        read_until(prompt, 1)
        first = len(arrivals)
        t0 = time.monotonic()
        wakes0, cpu0 = voluntary_switches(p.pid), cpu_ns(p.pid)
        sent = 0
        for n in range(args.paced_answers):
            sock.sendall(b"1")
            sent += 1
            read_until(prompt, n + 2)
        elapsed = time.monotonic() - t0
        wakes, cpu = voluntary_switches(p.pid) - wakes0, cpu_ns(p.pid) - cpu0
        sock.sendall(b"q")
    finally:
        if sock:
            sock.close()
        try:
            p.wait(PROMPTLY)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
        p.stderr.close()
    character = 10 / 2400.0
    window = arrivals[first:]
    count = sum(b for _, b in window)
    # Each key takes a character time to come in, too.
    character_time = (count + sent) * character
    # How far ahead of its character time a byte came, counted from any
    # byte before it: from the first byte of arrival i to the last of
    # arrival j the wire takes (bytes - 1) character times.
    ahead = 0.0
    for i in range(len(window)):
        got = 0
        for j in range(i, len(window)):
            got += window[j][1]
            ahead = max(ahead, (got - 1) * character - (window[j][0] - window[i][0]))
    ratio_time = elapsed / character_time
    table.add("a paced line at 2400 bit/s, the door writing: wake-ups per character",
              "%.3f (%d for %d)" % (wakes / count, wakes, count), "-", "-", "<= 0.125",
              wakes / count <= 0.125)
    table.shown("  CPU while it writes, % of a core", "%.3f" % (100.0 * cpu / (elapsed * 1e9)), "-",
                "-", "<= 0.15", 100.0 * cpu / (elapsed * 1e9) <= 0.15)
    table.shown("  the game's time against its character time", "%.2f s" % elapsed,
              "%.2f s" % character_time, "%.4fx" % ratio_time, "within 0.5 %",
                0.995 <= ratio_time <= 1.005)
    table.shown("  the most a byte came before its character time, ms", "%.1f" % (ahead * 1000),
              "-", "-", "<= 60 (a lead of 50, and the bench's reading)",
                ahead <= 0.060)


# --- instructions per answered key ---

def instructions_per_key(args, table, scratch):
    """callgrind's count of what an answered key costs the door on a telnet
    line, without and with the sysop's screen: 60 keys less none, per key."""
    import shutil
    if not shutil.which("valgrind"):
        raise AssertionError("valgrind is not installed")
    from callgrind_keys import play
    keys = args.callgrind_keys
    for screen, what, target in ((False, "no local screen", 400_000),
                                 (True, "the sysop's screen on a terminal", 500_000)):
        out = os.path.join(scratch, "callgrind.%d" % screen)
        try:
            total = play(args.door, keys, out, screen)
            alone = play(args.door, 0, out + ".none", screen)
        except SystemExit as e:
            raise AssertionError(str(e))
        per_key = (total - alone) / keys
        table.add(f"instructions per answered key, telnet line, {what}",
                  "%.0f k" % (per_key / 1000), "-", "-", "<= %d k" % (target // 1000),
                  per_key <= target)
