"""What a node costs the machine, beside the floors measured in the same run:
one table of figures, floors and ratios. Run through tools/bench, which
builds the release door and the floors first.

    bench.py --door PATH --floors PATH [--quick]
"""

import argparse
import os
import platform
import random
import re
import select
import signal
import statistics
import subprocess
import sys
import time

from nodes import (LocalDoor, PtyProgram, RemoteDoor, at_answer_prompt, cpu_ns, door_folder,
                   keep_to_bench_cpus, make_scratch, program_start, remove_scratch, socket_fds,
                   verdict_shown, visible_text, voluntary_switches, write_drop_file)

import socket

from counts import active_callers, instructions_per_key, paced_line, wake_phases


# --- what /proc says about a process ---

def stat_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def memory_kib(pid):
    """Private memory (smaps Private_*) and peak RSS, in KiB."""
    private = 0
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Private_"):
                private += int(line.split()[1])
    with open(f"/proc/{pid}/status") as f:
        peak = next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))
    return private, peak


def private_dirty_kib(pid):
    with open(f"/proc/{pid}/smaps_rollup") as f:
        return sum(int(line.split()[1]) for line in f if line.startswith("Private_Dirty"))


class Strace:
    """strace on a running process, started and stopped around a window."""

    def __init__(self, pid, args, out):
        self.out = out
        self.process = subprocess.Popen(["strace", "-p", str(pid), "-o", out] + args,
                                        stderr=subprocess.PIPE)
        # Attached once it says so: the window starts there.
        line = self.process.stderr.readline()
        if b"attached" not in line:
            raise AssertionError("strace did not attach: %r" % line)

    def stop(self):
        self.process.send_signal(signal.SIGINT)
        self.process.wait(timeout=30)
        with open(self.out) as f:
            return f.read()


def strace_calls(summary):
    for line in summary.splitlines():
        fields = line.split()
        if fields and fields[-1] == "total":
            return int(fields[3])
    return 0


WRITE_LINE = re.compile(r"^(?:\d+ +)?(write|writev|sendto|sendmsg)\((\d+),.*\) += (\d+)")


def writes_by_fd(trace):
    """fd -> [bytes of each write]."""
    out = {}
    for line in trace.splitlines():
        m = WRITE_LINE.match(line)
        if m:
            out.setdefault(int(m.group(2)), []).append(int(m.group(3)))
    return out


# --- the table ---

class Table:
    """Rows of figures. A held row is a count the machine's load does not
    change, and its target decides the bench's exit; a timed row is shown
    against its floor with its spread and its target, but not held, since
    the machine is shared."""

    def __init__(self):
        self.rows = []

    def add(self, measure, door, floor, ratio, target, ok, held=True):
        # A figure shown for the record has no target to meet.
        if target.startswith("-"):
            met = ""
        elif held:
            met = "yes" if ok else "NO"
        else:
            met = "(yes)" if ok else "(no)"
        self.rows.append((measure, door, floor, ratio, target, met))

    def shown(self, measure, door, floor, ratio, target, ok):
        self.add(measure, door, floor, ratio, target, ok, held=False)

    def print(self):
        head = ("measure", "door", "floor, same run", "ratio", "target", "met")
        widths = [max(len(str(r[i])) for r in self.rows + [head]) for i in range(len(head))]
        def line(r):
            return "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"
        print(line(head))
        print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
        for r in self.rows:
            print(line(r))
        sys.stdout.flush()

    def held_rows_met(self):
        return all(r[5] != "NO" for r in self.rows)


def ratio(a, b):
    return "%.2fx" % (a / b) if b else "-"


def ratio_spread(door, floor, rounds=5, pick=statistics.median):
    """The ratio of `pick` of the door's samples to the floor's, and its
    spread: the lowest and highest over `rounds` runs of consecutive samples
    (door and floor were taken in turn)."""
    n = min(len(door), len(floor))
    size = max(1, n // rounds)
    each = []
    for at in range(0, n - size + 1, size):
        f = pick(floor[at:at + size])
        if f:
            each.append(pick(door[at:at + size]) / f)
    whole = pick(floor[:n])
    text = ratio(pick(door[:n]), whole)
    if len(each) > 1:
        text += " (%.2f-%.2f)" % (min(each), max(each))
    return text


def drain_for(programs, seconds):
    """Keeps reading what the programs write while time passes."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for p in programs:
            p.read_once(0)
        time.sleep(min(0.2, max(end - time.monotonic(), 0)))


# --- the measures ---

def waiting(args, table, scratch):
    door = LocalDoor(args.door, door_folder(scratch))
    floor = PtyProgram([args.floors, "poll"], decode=False)
    siblings, floor_sibling = [], None
    try:
        door.to_first_question()
        # Other nodes and a second floor, started once the first is
        # waiting: the pages of a program and its libraries are shared
        # between nodes, as on a BBS with several lines, and only what each
        # node has to itself counts as its private memory. (Started later,
        # with the program in the page cache, the sibling maps whole windows
        # around each page it touches, so none of the first one's pages of
        # the program stays its alone by chance.)
        siblings = [LocalDoor(args.door, door_folder(scratch), decode=False) for _ in range(3)]
        floor_sibling = PtyProgram([args.floors, "poll"], decode=False)
        for sibling in siblings:
            sibling.wait_raw("[y/n]")
            sibling.send("y")
        for sibling in siblings:
            sibling.wait_raw("Enter Answer:")
        drain_for([door, floor], 1.0)
        window = args.window
        before = [(voluntary_switches(p.pid), cpu_ns(p.pid), stat_ticks(p.pid)) for p in (door, floor)]
        t0 = time.monotonic()
        drain_for([door, floor], window)
        elapsed = time.monotonic() - t0
        after = [(voluntary_switches(p.pid), cpu_ns(p.pid), stat_ticks(p.pid)) for p in (door, floor)]
        wake = [(a[0] - b[0]) / elapsed for a, b in zip(after, before)]
        cpu = [100.0 * (a[1] - b[1]) / (elapsed * 1e9) for a, b in zip(after, before)]
        table.add("waiting at the answer prompt: wake-ups/s", "%.2f" % wake[0],
                  "%.2f (C program in poll)" % wake[1], ratio(wake[0], wake[1]), "<= 1.1x",
                  wake[0] <= 1.1 * max(wake[1], 1.0))
        table.shown("waiting: CPU, % of a core", "%.4f" % cpu[0], "%.4f" % cpu[1],
                    ratio(cpu[0], cpu[1]), "<= 0.05", cpu[0] <= 0.05)
        # What each further node costs is the pages it writes; the first
        # node's whole private memory (the program's text counts there once)
        # is shown beside it.
        mem = [memory_kib(p.pid) for p in (door, floor)]
        dirty = [private_dirty_kib(p.pid) for p in (door, floor)]
        table.add("written memory per node (smaps Private_Dirty), KiB", dirty[0], dirty[1],
                  ratio(dirty[0], dirty[1]), "<= 448", dirty[0] <= 448)
        table.shown("  the first node's private memory (Private_*), KiB", mem[0][0], mem[1][0],
                    ratio(mem[0][0], mem[1][0]), "-", True)
        table.shown("  peak RSS, MiB", "%.1f" % (mem[0][1] / 1024), "%.1f" % (mem[1][1] / 1024),
                    ratio(mem[0][1], mem[1][1]), "<= 4.5", mem[0][1] <= 4.5 * 1024)
        # Tracing adds wake-ups of its own: a window of its own.
        traces = [Strace(p.pid, ["-c"], os.path.join(scratch, "c%d.txt" % i))
                  for i, p in enumerate((door, floor))]
        t0 = time.monotonic()
        drain_for([door, floor], args.strace_window)
        elapsed = time.monotonic() - t0
        calls = [strace_calls(t.stop()) / elapsed for t in traces]
        table.add("waiting: system calls/s", "%.1f" % calls[0], "%.1f" % calls[1],
                  ratio(calls[0], calls[1]), "<= 5", calls[0] <= 5)
    finally:
        for p in [door, floor, floor_sibling] + siblings:
            if p:
                p.close()


def answer(remote, key):
    """One answer on a remote door; returns when the next prompt is up on both
    sides."""
    remote.caller.send(key)
    remote.caller_wait(lambda: verdict_shown(remote.caller.rows(), key)
                       and at_answer_prompt(remote.caller.rows()))
    remote.local.wait_until(lambda: verdict_shown(remote.local.rows(), key)
                            and at_answer_prompt(remote.local.rows()))


def screens(args, table, scratch):
    """Writes and bytes of one question screen (the verdict and the next
    question up to its prompt) to the sysop's terminal and to the caller."""
    for term in ("xterm", "screen-256color"):
        remote = RemoteDoor(args.door, door_folder(scratch, remote=True), term=term)
        try:
            remote.to_first_question()
            sockets = socket_fds(remote.pid)
            terminal_writes, terminal_bytes, line_writes, line_bytes, text = [], [], [], [], []
            for n in range(args.screens):
                key = "12"[n % 2]
                time.sleep(0.05)
                mark = len(remote.caller.data)
                trace = Strace(remote.pid, ["-s", "0", "-e", "trace=write,writev,sendto,sendmsg",
                                            "-e", "signal=none"],
                               os.path.join(scratch, "w.txt"))
                answer(remote, key)
                time.sleep(0.05)
                remote.local.drain(0.02)
                by_fd = writes_by_fd(trace.stop())
                terminal = by_fd.get(1, [])
                line = [b for fd in sockets for b in by_fd.get(fd, [])]
                terminal_writes.append(len(terminal))
                terminal_bytes.append(sum(terminal))
                line_writes.append(len(line))
                line_bytes.append(sum(line))
                text.append(visible_text(remote.caller.data[mark:]))
        finally:
            remote.close()
        shown = statistics.mean(text)
        table.add(f"one question screen to the terminal ({term}): writes",
                  "%d (max of %d)" % (max(terminal_writes), args.screens), "-", "-", "<= 3",
                  max(terminal_writes) <= 3)
        mean_bytes = statistics.mean(terminal_bytes)
        if term == "xterm":
            table.add(f"one question screen to the terminal ({term}): bytes",
                      "%.0f" % mean_bytes, "%.0f visible" % shown, ratio(mean_bytes, shown),
                      "<= 1.5x visible", mean_bytes <= 1.5 * shown)
        else:
            # No back-colour erase: the PC's black blanks are written as
            # spaces (see docs/performance.md).
            table.add(f"one question screen to the terminal ({term}, no bce): bytes",
                      "%.0f" % mean_bytes, "%.0f visible" % shown, ratio(mean_bytes, shown),
                      "- (shown)", True)
        if term == "xterm":
            table.add("one question screen to a telnet caller: socket writes",
                      "%d (max of %d)" % (max(line_writes), args.screens), "-", "-", "<= 3",
                      max(line_writes) <= 3)
            table.add("one question screen to a telnet caller: bytes",
                      "%.0f" % statistics.mean(line_bytes), "%.0f visible" % shown,
                      ratio(statistics.mean(line_bytes), shown), "-", True)


def percentile(samples, p):
    s = sorted(samples)
    k = max(0, min(len(s) - 1, int(round(p / 100.0 * len(s) + 0.5)) - 1))
    return s[k]


class Side:
    """One end the bench types at: how to send a key, read once, and tell
    that the key's answer is complete and that the next may come."""

    def __init__(self, send, read_once, done, ready):
        self.send, self.read_once, self.done, self.ready = send, read_once, done, ready
        self.times = []

    def answer(self, key):
        end = time.monotonic() + 20
        while not self.ready():
            if time.monotonic() > end:
                raise AssertionError("no prompt")
            self.read_once(0.05)
        # A person's key comes while the program waits for it.
        time.sleep(random.uniform(0.01, 0.03))
        t0 = time.monotonic()
        self.send(key)
        while True:
            at = self.read_once(5.0)
            if at is None:
                raise AssertionError("no answer to the key")
            if self.done(key):
                self.times.append((at - t0) * 1000.0)
                return


def timed_answers(door, floor, count):
    """Times from each key's write to the read that completes its verdict
    (or its echo), the door's and the floor's keys taken in turn, so that
    whatever else the machine does falls on both alike."""
    for n in range(count):
        key = "12"[n % 2]
        door.answer(key)
        floor.answer(key)
    return door.times, floor.times


def cat_floor():
    cat = PtyProgram(["sh", "-c", "stty raw -echo && echo ready && exec cat"])
    cat.wait_raw("ready")
    echoed = {"n": 0}

    def done(key):
        return cat.raw.count(key.encode()) > echoed["n"]

    def send(key):
        echoed["n"] = cat.raw.count(key.encode())
        cat.send(key)
    return cat, Side(send, cat.read_once, done, lambda: True)


def echo_floor(args, scratch):
    port_file = os.path.join(scratch, "echo.port")
    echo = subprocess.Popen([args.floors, "echo", port_file], preexec_fn=program_start)
    end = time.monotonic() + 10
    while not os.path.exists(port_file) or not open(port_file).read().strip():
        if time.monotonic() > end:
            echo.kill()
            raise AssertionError("the echo floor did not start")
        time.sleep(0.01)
    sock = socket.create_connection(("127.0.0.1", int(open(port_file).read())))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    import pyte
    stream = pyte.Stream(pyte.Screen(80, 24))
    got = {"data": b"", "n": 0}

    def read(timeout):
        ready, _, _ = select.select([sock], [], [], timeout)
        if not ready:
            return None
        data = sock.recv(65536)
        at = time.monotonic()
        got["data"] += data
        stream.feed(data.decode("cp437"))
        return at

    def send(key):
        got["n"] = got["data"].count(key.encode())
        sock.sendall(key.encode())
    side = Side(send, read, lambda k: got["data"].count(k.encode()) > got["n"], lambda: True)

    def close():
        sock.close()
        echo.kill()
        echo.wait()
    return close, side


def key_to_verdict(args, table, scratch):
    count = args.answers
    # The sysop's terminal, against cat in raw mode echoing on a terminal.
    door = LocalDoor(args.door, door_folder(scratch))
    cat = None
    try:
        door.to_first_question()
        cat, cat_side = cat_floor()
        local, cat_times = timed_answers(
            Side(door.send, door.read_once, lambda k: verdict_shown(door.rows(), k),
                 lambda: at_answer_prompt(door.rows())), cat_side, count)
    finally:
        door.close()
        if cat:
            cat.close()
    report_latency(table, "key to verdict, sysop's terminal", local, cat_times, "raw cat")

    # A telnet caller on loopback, against a socket echo.
    remote = RemoteDoor(args.door, door_folder(scratch, remote=True))
    close_echo = None
    try:
        remote.to_first_question()

        def remote_read(timeout):
            remote.local.read_once(0)
            return remote.caller_read_once(timeout)
        close_echo, echo_side = echo_floor(args, scratch)
        line, echo_times = timed_answers(
            Side(remote.caller.send, remote_read, lambda k: verdict_shown(remote.caller.rows(), k),
                 lambda: at_answer_prompt(remote.caller.rows())), echo_side, count)
    finally:
        remote.close()
        if close_echo:
            close_echo()
    report_latency(table, "key to verdict, telnet caller", line, echo_times, "socket echo")


def report_latency(table, what, door, floor, floor_name):
    for name, p, allowance in (("median", 50, 0.1), ("p99", 99, 0.5)):
        d, f = percentile(door, p), percentile(floor, p)
        table.shown(f"{what}: {name}, ms ({len(door)} answers)", "%.3f" % d,
                    "%.3f (%s)" % (f, floor_name),
                    ratio_spread(door, floor, pick=lambda xs, p=p: percentile(xs, p)),
                    "<= floor + %.1f ms" % allowance, d <= f + allowance)


def many_waiting(args, table, scratch):
    n = args.nodes
    doors, floors = [], []
    try:
        for _ in range(n):
            doors.append(LocalDoor(args.door, door_folder(scratch), decode=False))
            floors.append(PtyProgram([args.floors, "poll"], decode=False))
        for d in doors:
            d.wait_raw("[y/n]")
            d.send("y")
        for d in doors:
            d.wait_raw("Enter Answer:")
        everyone = doors + floors
        drain_for(everyone, 1.5)
        before = [(cpu_ns(p.pid), stat_ticks(p.pid)) for p in everyone]
        t0 = time.monotonic()
        drain_for(everyone, args.window)
        elapsed = time.monotonic() - t0
        after = [(cpu_ns(p.pid), stat_ticks(p.pid)) for p in everyone]
        used = [a[0] - b[0] for a, b in zip(after, before)]
        ticks = [a[1] - b[1] for a, b in zip(after, before)]
        tick = os.sysconf("SC_CLK_TCK")
        door_stat = 100.0 * sum(ticks[:n]) / tick / elapsed
        floor_stat = 100.0 * sum(ticks[n:]) / tick / elapsed
        table.shown(f"{n} nodes waiting: total CPU (/proc/PID/stat), % of a core",
                    "%.2f" % door_stat, "%.2f (%d poll floors)" % (floor_stat, n), "-", "<= 0.5",
                    door_stat <= 0.5)
        # The same time to the nanosecond: here even the floors show, so the
        # ratio is what tells.
        door_cpu = 100.0 * sum(used[:n]) / (elapsed * 1e9)
        floor_cpu = 100.0 * sum(used[n:]) / (elapsed * 1e9)
        table.shown(f"{n} nodes waiting: total CPU (schedstat), % of a core", "%.3f" % door_cpu,
                    "%.3f (%d poll floors)" % (floor_cpu, n), ratio(door_cpu, floor_cpu),
                    "<= 0.5, or <= 1.1x the floor", door_cpu <= max(0.5, 1.1 * floor_cpu))
    finally:
        for p in doors + floors:
            p.close()


def start_up(args, table, scratch):
    folder = door_folder(scratch)
    door_times, true_times = [], []
    true_path = subprocess.run(["sh", "-c", "command -v true"], capture_output=True,
                               text=True).stdout.strip() or "/bin/true"
    for _ in range(args.starts):
        t0 = time.monotonic()
        p = PtyProgram([true_path], decode=False)
        p.process.wait()
        true_times.append(time.monotonic() - t0)
        p.close()
        t0 = time.monotonic()
        d = LocalDoor(args.door, folder, decode=False)
        d.wait_raw("[y/n]")
        door_times.append(time.monotonic() - t0)
        d.close()
    dm, tm = statistics.median(door_times), statistics.median(true_times)
    table.shown(f"start to the first prompt, median of {args.starts}, ms", "%.2f" % (dm * 1000),
                "%.2f (true, started the same way)" % (tm * 1000),
                ratio_spread(door_times, true_times), "<= 1.5x", dm <= 1.5 * tm)


def finishing(args, table, scratch):
    """32 nodes at their answer prompts after 40 answers each, node i with
    8 + i right; Q on all at once. Times Q to the last node's review prompt
    and checks that the bulletin holds the best ten."""
    n, answers = args.finishers, 40
    shared = os.path.join(scratch, "lists")
    os.makedirs(shared)
    bulletin = os.path.join(shared, "TOP")
    nodes = []
    try:
        for i in range(n):
            folder = door_folder(scratch)
            write_drop_file(folder, "NODE %02d" % i, speed=0)
            p = PtyProgram([args.door, "/D600", "/P", bulletin], cwd=folder)
            nodes.append(p)
        for p in nodes:
            p.wait_raw("[y/n]")
            p.send("y")
        plans = [["1"] * (8 + i) + ["2"] * (answers - 8 - i) for i in range(n)]
        for plan in plans:
            random.shuffle(plan)
        left = [list(plan) for plan in plans]
        waiting_for = [None] * n  # key whose verdict is awaited
        while any(left) or any(w is not None for w in waiting_for):
            masters = {p.master: i for i, p in enumerate(nodes)}
            ready, _, _ = select.select(list(masters), [], [], 5.0)
            if not ready:
                raise AssertionError("the nodes stopped answering")
            for fd in ready:
                i = masters[fd]
                p = nodes[i]
                p.read_once(0)
                rows = p.rows()
                if waiting_for[i] is not None and verdict_shown(rows, waiting_for[i]):
                    waiting_for[i] = None
                if waiting_for[i] is None and left[i] and at_answer_prompt(rows):
                    waiting_for[i] = left[i].pop(0)
                    p.send(waiting_for[i])
        for p in nodes:
            p.wait_until(lambda: at_answer_prompt(p.rows()))
        # The bench's own files (32 folders of questions and drop files) go
        # to disk first, so that the first sync of a bulletin does not carry
        # them.
        os.sync()
        drain_for(nodes, 0.5)
        marks = [len(p.raw) for p in nodes]
        # From here on the bytes are only searched: decoding 32 screens in
        # one process would be what the figure measures.
        for p in nodes:
            p.decode = False
        t0 = time.monotonic()
        for p in nodes:
            p.send("q")
        done = [None] * n
        while None in done:
            if time.monotonic() - t0 > 30:
                raise AssertionError("a node did not show its review")
            masters = {p.master: i for i, p in enumerate(nodes) if done[i] is None}
            ready, _, _ = select.select(list(masters), [], [], 5.0)
            for fd in ready:
                i = masters[fd]
                at = nodes[i].read_once(0)
                tail = bytes(nodes[i].raw[marks[i]:])
                if at is not None and (b"ENTER key to continue" in tail or b"[y/n]" in tail):
                    done[i] = at
        last = (max(done) - t0) * 1000.0
        names = []
        with open(bulletin + ".BBS", "rb") as f:
            for line in f.read().decode("cp437").splitlines():
                m = re.search(r"NODE (\d\d)", line)
                if m:
                    names.append(int(m.group(1)))
        best = list(range(n - 1, n - 11, -1))
        right = names == best
        table.shown(f"{n} nodes finishing at once: last review after Q, ms", "%.0f" % last,
                    "-", "-", "<= 100", last <= 100)
        table.add("  the bulletin after them", "the best ten" if right else "not the best ten",
                  "-", "-", "the best ten", right)
        if not right:
            table.add("  the bulletin's nodes, best first", " ".join(map(str, names)), "-", "-",
                      " ".join(map(str, best)), False)
    finally:
        for p in nodes:
            p.close()


def machine():
    model = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            model = next(l.split(":", 1)[1].strip() for l in f if l.startswith("model name"))
    except (OSError, StopIteration):
        pass
    load = os.getloadavg()
    return "%s, %d cores, Linux %s, load %.2f %.2f %.2f" % (
        model, os.cpu_count(), platform.release(), load[0], load[1], load[2])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--door", required=True)
    parser.add_argument("--floors", required=True)
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--only", default="", help="comma-separated: waiting,screens,keys,nodes,start,finish,"
                        "phase,paced,instructions,scale")
    args = parser.parse_args()
    quick = args.quick
    keep_to_bench_cpus()
    # A program just built is dirty in the page cache until it is written
    # back, and smaps counts those pages as the process's own dirty ones.
    os.sync()
    args.window = 8.0 if quick else 20.0
    args.strace_window = 3.0 if quick else 10.0
    args.screens = 4 if quick else 10
    args.answers = 60 if quick else 200
    args.nodes = 100
    args.starts = 20 if quick else 60
    args.finishers = 32
    args.phase_nodes = 20
    args.phase_window = 3.0 if quick else 5.0
    args.paced_answers = 4 if quick else 10
    args.callgrind_keys = 20 if quick else 60
    args.scale_callers = 50 if quick else 300
    args.scale_seconds = 15.0 if quick else 60.0
    print("machine:", machine())
    print("run:", "quick" if quick else "full", time.strftime("%Y-%m-%d %H:%M"))
    sys.stdout.flush()
    table = Table()
    scratch = make_scratch()
    steps = [("waiting", waiting), ("screens", screens), ("keys", key_to_verdict),
             ("nodes", many_waiting), ("start", start_up),
             ("finish", finishing), ("phase", wake_phases), ("paced", paced_line),
             ("instructions", instructions_per_key), ("scale", active_callers)]
    only = set(filter(None, args.only.split(",")))
    try:
        for name, step in steps:
            if only and name not in only:
                continue
            t0 = time.monotonic()
            try:
                step(args, table, scratch)
            except AssertionError as e:
                table.add(name + ": could not be measured", str(e).splitlines()[0][:60], "-", "-",
                          "measured", False)
            print("  (%s took %.0f s)" % (name, time.monotonic() - t0), file=sys.stderr)
    finally:
        remove_scratch(scratch)
    print()
    table.print()
    return 0 if table.held_rows_met() else 1


if __name__ == "__main__":
    sys.exit(main())
