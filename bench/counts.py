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


# --- a door with no local screen, its caller on a loopback socket ---

def start_listening_door(door, folder, line="listen:127.0.0.1:0"):
    """The door on a listening line, with no local screen."""
    env = dict(os.environ, ZORBELIX_COM1=line, ZORBELIX_SCREEN="none", LANG="C.UTF-8",
               LC_ALL="C.UTF-8")
    return subprocess.Popen([door, "/D600"], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            preexec_fn=program_start)


def connect_caller(p):
    """A caller's socket (TCP_NODELAY) on the port the door says it waits at."""
    port, said = None, b""
    deadline = time.monotonic() + PROMPTLY
    while port is None and time.monotonic() < deadline:
        said += os.read(p.stderr.fileno(), 4096)
        port = waiting_port(said.decode(errors="replace"))
    if port is None:
        raise AssertionError("the door did not say where it waits")
    sock = socket.create_connection(("127.0.0.1", port), timeout=10)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return sock


# --- a paced line ---

def paced_line(args, table, scratch):
    """A telnet-less caller on a line paced at 2400 bit/s answering each
    question the moment its prompt is complete: the door's wake-ups and CPU
    per character, the game's time against its character time, and how far
    ahead of its character time any byte came."""
    folder = door_folder(scratch)
    write_questions(folder, questions(args.paced_answers + 10))
    write_drop_file(folder, "JANE ROE", speed=2400, port_speed=2400)
    p = start_listening_door(args.door, folder, "listen:127.0.0.1:0,pace=on,telnet=off")
    sock = None
    try:
        sock = connect_caller(p)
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
        if not screen:
            unwatched = per_key
    # The same node with a sysop watching it all along, reading every screen.
    out = os.path.join(scratch, "callgrind.watched")
    try:
        total = play(args.door, keys, out, watched=True)
        alone = play(args.door, 0, out + ".none", watched=True)
    except SystemExit as e:
        raise AssertionError(str(e))
    added = (total - alone) / keys - unwatched
    table.add("instructions a watcher adds per answered key", "%.1f k" % (added / 1000),
              "%.0f k (unwatched)" % (unwatched / 1000), "+%.2f %%" % (100 * added / unwatched),
              "- (for the record)", True)


# --- many active callers ---

def active_callers(args, table, scratch):
    """Callers on loopback telnet lines, each answering at a random moment
    every two seconds or so, beside as many socket echoes keyed the same way:
    the doors' CPU, per answered key, the key to verdict against the echoes,
    and whether any caller was lost."""
    import selectors
    import statistics
    n, seconds = args.scale_callers, args.scale_seconds
    doors, echoes, callers = [], [], []
    sel = selectors.DefaultSelector()
    try:
        for i in range(n):
            folder = door_folder(scratch)
            write_questions(folder, questions(int(seconds) + 20))
            write_drop_file(folder, "CALLER %03d" % i, speed=19200)
            doors.append(start_listening_door(args.door, folder))
            port_file = os.path.join(scratch, "echo%d.port" % i)
            echoes.append((subprocess.Popen([args.floors, "echo", port_file],
                                            preexec_fn=program_start), port_file))
        for p in doors:
            s = connect_caller(p)
            s.setblocking(False)
            callers.append({"sock": s, "data": bytearray(), "kind": "door", "state": "ansi",
                            "sent_at": None, "next": None, "keys": 0, "times": []})
        for p, port_file in echoes:
            end = time.monotonic() + PROMPTLY
            while not (os.path.exists(port_file) and open(port_file).read().strip()):
                if time.monotonic() > end:
                    raise AssertionError("an echo floor did not start")
                time.sleep(0.01)
            s = socket.create_connection(("127.0.0.1", int(open(port_file).read())))
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            s.setblocking(False)
            callers.append({"sock": s, "data": bytearray(), "kind": "echo", "state": "ready",
                            "sent_at": None, "next": None, "keys": 0, "times": []})
        for c in callers:
            sel.register(c["sock"], selectors.EVENT_READ, c)
        prompt, verdict = ANSWER_PROMPT.encode(), b"You are right!"
        lost = 0
        started = None
        deadline = time.monotonic() + PROMPTLY + seconds + 10
        cpu0 = None
        while time.monotonic() < deadline:
            now = time.monotonic()
            if started is None and all(c["state"] in ("ready", "waiting") for c in callers
                                       if c["kind"] == "door"):
                started = now
                cpu0 = [cpu_ns(p.pid) for p in doors]
                for c in callers:
                    c["next"] = now + random.uniform(0, 2.0)
                    c["times"] = []
            if started is not None and now - started >= seconds:
                break
            for c in callers:
                if started is not None and c["state"] == "ready" and c["next"] and now >= c["next"]:
                    c["sock"].send(b"1" if c["kind"] == "door" else b"k")
                    c["sent_at"] = time.monotonic()
                    c["mark"] = len(c["data"])
                    c["state"] = "waiting"
            for key, _ in sel.select(0.005):
                c = key.data
                try:
                    chunk = c["sock"].recv(65536)
                except BlockingIOError:
                    continue
                if not chunk:
                    sel.unregister(c["sock"])
                    lost += 1
                    continue
                c["data"].extend(chunk)
                if c["kind"] == "door" and c["state"] == "ansi" and b"[y/n]" in c["data"]:
                    c["sock"].send(b"y")
                    c["state"] = "start"
                if c["kind"] == "door" and c["state"] == "start" and prompt in c["data"]:
                    c["state"] = "ready"
                if c["state"] == "waiting":
                    tail = bytes(c["data"][c["mark"]:])
                    at = tail.find(verdict if c["kind"] == "door" else b"k")
                    done = at >= 0
                    if done and c["sent_at"] is not None:
                        c["times"].append((time.monotonic() - c["sent_at"]) * 1000.0)
                        c["sent_at"] = None
                        c["keys"] += 1
                    if done and (c["kind"] == "echo" or tail.find(prompt, at) >= 0):
                        c["state"] = "ready"
                        c["next"] = time.monotonic() + random.uniform(0, 2.0) + 1.0
        if started is None:
            raise AssertionError("the callers did not all reach their prompts")
        elapsed = time.monotonic() - started
        cpu = sum(cpu_ns(p.pid) - c0 for p, c0 in zip(doors, cpu0))
        alive = sum(1 for p in doors if p.poll() is None)
        lost += n - alive
    finally:
        for c in callers:
            c["sock"].close()
        for p in doors:
            if p.poll() is None:
                p.kill()
            p.wait()
            p.stderr.close()
        for p, _ in echoes:
            p.kill()
            p.wait()
    door_times = [t for c in callers if c["kind"] == "door" for t in c["times"]]
    echo_times = [t for c in callers if c["kind"] == "echo" for t in c["times"]]
    keys = len(door_times)
    p99 = lambda xs: sorted(xs)[max(0, int(len(xs) * 0.99) - 1)] if xs else float("nan")
    table.add(f"{n} active callers for {seconds:.0f} s: callers lost", str(lost), "-", "-", "0",
              lost == 0)
    table.shown("  the doors' CPU, % of a core", "%.2f" % (100.0 * cpu / (elapsed * 1e9)), "-",
                "-", "-", True)
    table.shown("  CPU per answered key, us", "%.0f (%d keys)" % (cpu / 1000.0 / max(keys, 1), keys),
                "-", "-", "-", True)
    table.shown("  key to verdict: p99, ms", "%.3f" % p99(door_times),
                "%.3f (%d socket echoes)" % (p99(echo_times), n),
                "%.2fx" % (p99(door_times) / p99(echo_times)) if echo_times else "-", "-", True)
