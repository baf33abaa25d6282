#!/usr/bin/env python3
"""DupWard on two hosts that share a board over GlusterFS (tests/multihost/lab)
or MooseFS (tests/multihost/lab-moosefs, with --lab lab-moosefs).

Each host runs 20 nodes.  A node's folder is on the host's local disk and
holds its DUPWARD.CFG, its drop file and its COM1 capture; DUPWARD.DAT, the
joker list, the callers log and the sysop logon screen are symbolic links
into one shared folder on the volume, through that host's own mount.

Rounds (all nodes of both hosts started at once, on a fresh shared folder):
  registration  one new number on every node: exactly one record, every
                other node finds it and locks its caller out
  lockout       a known number on every node: every entry whole in each
                shared file, each caller's once, none interleaved
  forget        --forget on host 1 while host 2's nodes register
  faults        a run holds the DUPWARD.DAT lock on host 1 (its flock held
                by strace) while host 2's nodes wait for it; then the run is
                killed, host 1's FS client is killed, or host 1 is
                partitioned off (on MooseFS, whose master keeps a lost
                client's session and locks until its session is removed,
                the round removes it; and host 1 is cut off for a few
                seconds and let back instead of partitioned off).  Nothing is
                written over, the held-up nodes go on, and every run that
                ends by itself exits 0 with the message of its stage.
  check         --check on a node of host 1, as root and as nobody: it names
                the engine and judges the client's settings it can read
                (FIX on a lab with the engine's default settings), and a run
                with a run log warns of unsafe settings, or does not.

With --survey the same rounds only count what goes wrong (for a lab with
Gluster's default settings) and never fail.  The transcripts and entries
that runs must give are taken from runs on a local disk, so this file holds
none of the program's texts.
"""

import argparse
import collections
import errno
import fcntl
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

LAB = os.environ.get("DWLAB_DIR", "/tmp/dwlab-multihost")
HOSTS = ("h1", "h2")
NODES_PER_HOST = 20
SHARED = ("DUPWARD.DAT", "JOKER.DAT", "CALLERS.LOG", "SYSOP.BBS")
BLOCK_LINES = {"JOKER.DAT": 2, "CALLERS.LOG": 8, "SYSOP.BBS": 16}
RUN_TIME_LIMIT = 150
# Each run of this script has boards of its own on the lab.
BOARD_PREFIX = "%d-" % os.getpid()
# The lab's script (tests/multihost/lab for GlusterFS, lab-moosefs for
# MooseFS), chosen by --lab.
LAB_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lab")
LAB_NAME = "lab"

problems = []
passed = 0
# Every node started, so that none outlives an interrupted run.
started_nodes = []


def check(condition, what):
    global passed
    if condition:
        passed += 1
    else:
        problems.append(what)
        print("  FAILED: " + what, flush=True)
    return condition


def drop_file(name, number, joker_field):
    lines = ["FIELD %d" % (i + 1) for i in range(20)]
    lines[1], lines[2], lines[7] = name, "SECRET-PASSWORD-42", number
    lines[8], lines[11], lines[18] = "Springfield, IL", "1", joker_field
    return "".join(line + "\r\n" for line in lines).encode()


def mask_clock(data):
    data = re.sub(rb"\d\d-\d\d-\d\d\d\d", b"<DATE>", data)
    return re.sub(rb"\d\d:\d\d:\d\d", b"<TIME>", data)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


class Program:
    def __init__(self, build):
        self.dupward = os.path.join(build, "dupward")
        self.doscmd = os.path.join(build, "doscmd")
        for program in (self.dupward, self.doscmd):
            if not os.access(program, os.X_OK):
                sys.exit("drive.py: %s is missing: run scripts/test first" % program)


class Node:
    """One node's folder, its caller and its run."""

    def __init__(self, program, host, index, board, number):
        self.program, self.host, self.index = program, host, index
        self.name = "CALLER %s %02d" % (host.upper(), index)
        self.joker_field = "RECORD %s-%02d" % (host.upper(), index)
        self.number = number
        self.folder = os.path.join(LAB, host, "nodes", board, "NODE%02d" % index)
        os.makedirs(self.folder)
        shared = os.path.join(LAB, host, "mnt", board)
        for name in SHARED:
            os.symlink(os.path.join(shared, name), os.path.join(self.folder, name))
        config = "TRIBBS.SYS\r\nJOKER.DAT\r\nCALLERS.LOG\r\nSYSOP.BBS\r\nY\r\n"
        with open(os.path.join(self.folder, "DUPWARD.CFG"), "w", newline="") as f:
            f.write(config)
        with open(os.path.join(self.folder, "TRIBBS.SYS"), "wb") as f:
            f.write(drop_file(self.name, number, self.joker_field))
        open(os.path.join(self.folder, "COM1.OUT"), "wb").close()
        self.process = None

    def start(self, arguments=(), wrapper=()):
        environment = {"COMSPEC": self.program.doscmd,
                       "COM1": os.path.join(self.folder, "COM1.OUT"),
                       "PATH": "/usr/bin:/bin"}
        started_nodes.append(self)
        self.process = subprocess.Popen(
            list(wrapper) + [self.program.dupward] + list(arguments), cwd=self.folder,
            env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, start_new_session=True)
        self.started = time.monotonic()

    def finish(self):
        try:
            self.output, _ = self.process.communicate(timeout=RUN_TIME_LIMIT)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.output, _ = self.process.communicate()
            self.status = "timed out"
            return
        self.seconds = time.monotonic() - self.started
        self.status = self.process.returncode

    def kill(self):
        os.killpg(self.process.pid, signal.SIGKILL)


class Reference:
    """What runs give on a local disk: the transcripts of a registration, a
    lockout and a failure at the drop file, and each caller's entries."""

    def __init__(self, program):
        self.program = program
        folder = tempfile.mkdtemp(prefix="dwlab-reference-")
        try:
            self.registered = self.run(folder, "REFERENCE CALLER", "555-000-0001", "RECORD R")
            self.record = read(os.path.join(folder, "DUPWARD.DAT"))
            self.locked_out = self.run(folder, "REFERENCE CALLER", "555-000-0001", "RECORD R")
            self.entries = {name: mask_clock(read(os.path.join(folder, name)))
                            for name in BLOCK_LINES}
            os.remove(os.path.join(folder, "TRIBBS.SYS"))
            self.drop_file_failed = self.run(folder, None, None, None)
        finally:
            shutil.rmtree(folder)
        check(self.registered != self.locked_out != self.drop_file_failed,
              "the local runs tell registration, lockout and failure apart")

    def run(self, folder, name, number, joker_field):
        if name is not None:
            with open(os.path.join(folder, "TRIBBS.SYS"), "wb") as f:
                f.write(drop_file(name, number, joker_field))
        with open(os.path.join(folder, "DUPWARD.CFG"), "w", newline="") as f:
            f.write("TRIBBS.SYS\r\nJOKER.DAT\r\nCALLERS.LOG\r\nSYSOP.BBS\r\nY\r\n")
        open(os.path.join(folder, "COM1.OUT"), "wb").close()
        result = subprocess.run(
            [self.program.dupward], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
            env={"COMSPEC": self.program.doscmd, "COM1": os.path.join(folder, "COM1.OUT")},
            start_new_session=True, timeout=RUN_TIME_LIMIT, check=False)
        check(result.returncode == 0, "a local run exits 0")
        return result.stdout

    def caller(self, name, number, joker_field):
        """The caller's entry in each shared file, clock masked."""
        entries = {}
        for file_name, entry in self.entries.items():
            entry = entry.replace(b"REFERENCE CALLER", name.encode())
            entry = entry.replace(b"555-000-0001", number.encode())
            entries[file_name] = entry.replace(b"RECORD R", joker_field.encode())
        return entries

    def record_of(self, node):
        return self.record.replace(b"REFERENCE CALLER", node.name.encode()).replace(
            b"555-000-0001", node.number.encode())


def timing_node(shared, folder, number, known):
    """A node whose shared files are in `shared`, with 1,000 earlier records,
    and the caller's number among them when `known` (a lockout)."""
    os.makedirs(shared)
    records = b"".join(b"555-100-%04d EARLIER CALLER Calling From Home\r\n" % i
                       for i in range(1000))
    if known:
        records += b"%s FIRST CALLER Calling From Home\r\n" % number.encode()
    for name in SHARED:
        with open(os.path.join(shared, name), "wb") as f:
            f.write(records if name == "DUPWARD.DAT" else b"")
    os.makedirs(folder)
    for name in SHARED:
        os.symlink(os.path.join(shared, name), os.path.join(folder, name))
    with open(os.path.join(folder, "DUPWARD.CFG"), "w", newline="") as f:
        f.write("TRIBBS.SYS\r\nJOKER.DAT\r\nCALLERS.LOG\r\nSYSOP.BBS\r\nY\r\n")
    with open(os.path.join(folder, "TRIBBS.SYS"), "wb") as f:
        f.write(drop_file("TIMED CALLER", number, "RECORD T"))


def median_run_seconds(programs, folder, runs):
    """Median wall time of `runs` runs of each of `programs` in `folder`,
    taking turns; after each run every shared file is cut back to its size
    before, so every run does the same."""
    sizes = {name: os.path.getsize(os.path.join(folder, name)) for name in SHARED}
    times = collections.defaultdict(list)
    for _ in range(runs):
        for program in programs:
            start = time.monotonic()
            result = subprocess.run([program.dupward], cwd=folder, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, env={"COMSPEC": "/bin/true"},
                                    check=False)
            times[program].append(time.monotonic() - start)
            check(result.returncode == 0, "a timed run exits 0")
            for name, size in sizes.items():
                os.truncate(os.path.join(folder, name), size)
    return [statistics.median(times[program]) for program in programs]


def timings(programs, runs):
    """Median times of a registration and a lockout, on a local disk and on
    host 1's mount of the volume, for each of `programs` in turn."""
    local = tempfile.mkdtemp(prefix="dwlab-timing-")
    places = {"local disk": local,
              "the lab's volume": os.path.join(LAB, "h1", "mnt", BOARD_PREFIX + "timing")}
    try:
        for kind in ("registration", "lockout"):
            medians = {}
            for place, shared in places.items():
                folder = os.path.join(LAB, "h1", "nodes", BOARD_PREFIX + "timing",
                                      place.replace(" ", "-"), kind)
                timing_node(os.path.join(shared, kind), folder, "555-777-0000",
                            kind == "lockout")
                medians[place] = median_run_seconds(programs, folder, runs)
            for i, program in enumerate(programs):
                print("  a %s takes %.1f ms on the lab's volume, %.1f ms on a local disk"
                      " (%s; median of %d runs each)" % (
                          kind, medians["the lab's volume"][i] * 1000,
                          medians["local disk"][i] * 1000, program.dupward, runs), flush=True)
    finally:
        shutil.rmtree(local)


def blocks(data, lines_per_block):
    """`data` split into blocks of `lines_per_block` CR LF lines; a torn or
    interleaved entry shows up as a block no caller wrote."""
    lines = data.split(b"\r\n")
    tail = lines.pop()
    found = [b"\r\n".join(lines[i:i + lines_per_block]) + b"\r\n"
             for i in range(0, len(lines), lines_per_block)]
    if tail:
        found.append(tail)
    return collections.Counter(found)


def shared_file(board, name, host="h1"):
    return read(os.path.join(LAB, host, "mnt", board, name))


def new_board(board, database=None):
    """A fresh shared folder on the volume, with DUPWARD.DAT when given."""
    os.makedirs(os.path.join(LAB, "h1", "mnt", board))
    if database is not None:
        with open(os.path.join(LAB, "h1", "mnt", board, "DUPWARD.DAT"), "wb") as f:
            f.write(database)


def run_round(program, board, number, database=None):
    """Every node of both hosts at once on a fresh board, all with `number`."""
    new_board(board, database)
    nodes = make_nodes(program, board, lambda host, index: number)
    run_all(nodes)
    return nodes


def count_whole_entries(reference, board, callers):
    """For each shared file: how many of the callers' entries stand whole, and
    how many blocks no caller wrote (torn or interleaved)."""
    counts = {}
    for name, lines in BLOCK_LINES.items():
        found = blocks(mask_clock(shared_file(board, name)), lines)
        expected = collections.Counter(reference.caller(*c)[name] for c in callers)
        whole = sum(min(found[entry], count) for entry, count in expected.items())
        counts[name] = (whole, sum(found.values()) - whole)
    return counts


def check_entries(reference, board, callers, what):
    for name, (whole, other) in count_whole_entries(reference, board, callers).items():
        check(whole == len(callers) and other == 0,
              "%s: %s holds %d of %d entries whole and %d blocks no caller wrote" %
              (what, name, whole, len(callers), other))
    for name in SHARED:
        check(shared_file(board, name, "h1") == shared_file(board, name, "h2"),
              "%s: both hosts read the same %s" % (what, name))


def make_nodes(program, board, number_of, hosts=HOSTS):
    nodes = []
    for host in hosts:
        for index in range(NODES_PER_HOST):
            nodes.append(Node(program, host, index, board, number_of(host, index)))
    return nodes


def run_all(nodes):
    for node in nodes:
        node.start()
    for node in nodes:
        node.finish()


def registration_rounds(program, reference, rounds, survey):
    doubled = 0
    for r in range(rounds):
        board = BOARD_PREFIX + "registration-%d" % r
        number = "555-%03d-1000" % r
        nodes = run_round(program, board, number)
        registered = [n for n in nodes if n.output == reference.registered]
        locked_out = [n for n in nodes if n.output == reference.locked_out]
        database = shared_file(board, "DUPWARD.DAT")
        records = database.count(number.encode())
        doubled += len(registered) > 1
        print("  round %d: %d registered, %d locked out, %d records of the number" %
              (r + 1, len(registered), len(locked_out), records), flush=True)
        if survey:
            continue
        what = "registration round %d" % (r + 1)
        check(all(n.status == 0 for n in nodes), what + ": every run exits 0")
        check(len(registered) == 1 and len(locked_out) == len(nodes) - 1,
              what + ": one node registers the number and every other finds it")
        if len(registered) == 1:
            check(database == reference.record_of(registered[0]),
                  what + ": DUPWARD.DAT holds exactly the one record")
        check_entries(reference, board,
                      [(n.name, n.number, n.joker_field) for n in locked_out], what)
    return doubled


def lockout_rounds(program, reference, rounds, survey):
    torn = 0
    for r in range(rounds):
        board = BOARD_PREFIX + "lockout-%d" % r
        number = "555-%03d-2000" % r
        nodes = run_round(program, board, number,
                          ("%s FIRST CALLER Calling From Home\r\n" % number).encode())
        callers = [(n.name, n.number, n.joker_field) for n in nodes]
        counts = count_whole_entries(reference, board, callers)
        torn += any(whole != len(nodes) or other for whole, other in counts.values())
        print("  round %d: %d locked out; whole entries: %s" % (
            r + 1, sum(n.output == reference.locked_out for n in nodes),
            ", ".join("%s %d (%d other blocks)" % (name, whole, other)
                      for name, (whole, other) in counts.items())), flush=True)
        if survey:
            continue
        what = "lockout round %d" % (r + 1)
        check(all(n.status == 0 and n.output == reference.locked_out for n in nodes),
              what + ": every run exits 0 and locks its caller out")
        check_entries(reference, board, callers, what)
    return torn


def forget_while_registering(program, reference):
    board = BOARD_PREFIX + "forget"
    forgotten = "555-999-0001"
    records = []
    for i in range(20000):
        number = forgotten if i % 100 == 7 else "555-%03d-%04d" % (i // 10000, i % 10000)
        records.append(("%s EARLIER CALLER %d Calling From Home\r\n" % (number, i)).encode())
    new_board(board, b"".join(records))
    sysop = Node(program, "h1", 99, board, forgotten)
    nodes = make_nodes(program, board, lambda host, index: "555-888-%04d" % index, ("h2",))
    sysop.start(["--forget", forgotten])
    run_all(nodes)
    sysop.finish()
    database = shared_file(board, "DUPWARD.DAT")
    kept = b"".join(r for r in records if forgotten.encode() not in r)
    new = sorted(reference.record_of(n) for n in nodes)
    print("  --forget %s: exit %s, %s; %d of %d registrations" % (
        forgotten, sysop.status, sysop.output.decode(errors="replace").strip().splitlines()[-1],
        sum(n.output == reference.registered for n in nodes), len(nodes)), flush=True)
    check(sysop.status == 0 and b"removed 200 records" in sysop.output,
          "--forget removes the 200 records")
    check(all(n.status == 0 and n.output == reference.registered for n in nodes),
          "every node of host 2 registers its number during --forget")
    check(database.startswith(kept) and
          sorted(database[len(kept):].splitlines(keepends=True)) == new,
          "DUPWARD.DAT holds every other record in order, then the 20 new ones")


def lab(*arguments):
    subprocess.run([LAB_SCRIPT] + list(arguments), check=True)


def lock_is_held(board, host="h2"):
    with open(os.path.join(LAB, host, "mnt", board, "DUPWARD.DAT"), "rb") as f:
        try:
            fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError as error:
            if error.errno == errno.EWOULDBLOCK:
                return True
            raise
        fcntl.flock(f, fcntl.LOCK_UN)
        return False


def wait_until(condition, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.1)
    return False


def fault(program, reference, kind, hold_seconds):
    """A run on host 1 holds the DUPWARD.DAT lock (strace holds its flock
    for `hold_seconds`) while host 2's nodes wait for it; then `kind`."""
    board = BOARD_PREFIX + "fault-" + kind
    earlier = b"".join(b"555-100-%04d EARLIER CALLER Calling From Home\r\n" % i
                       for i in range(100))
    new_board(board, earlier)
    number = "555-321-0000"
    holder = Node(program, "h1", 50, board, number)
    holder.start(wrapper=["strace", "-o", "/dev/null", "-e", "trace=flock", "-e",
                          "inject=flock:delay_exit=%d:when=1" % (hold_seconds * 1000000)])
    check(wait_until(lambda: lock_is_held(board), 10), kind + ": the run holds the lock")
    waiting = make_nodes(program, board, lambda host, index: number, ("h2",))
    for node in waiting:
        node.start()
    time.sleep(0.5)
    check(all(n.process.poll() is None for n in waiting),
          kind + ": host 2's nodes wait for the lock")
    started = time.monotonic()
    if kind == "killed-run":
        holder.kill()
    elif kind == "killed-client":
        lab("kill-client", "h1")
        if ENGINES[LAB_NAME].drops_sessions:
            # The master keeps a lost client's session, and its locks, until
            # the sysop removes it.
            time.sleep(1)
            lab("drop-session", "h1")
    elif kind == "partition":
        lab("cut", "h1")
    elif kind == "cut-and-heal":
        lab("cut", "h1")
        time.sleep(CUT_SECONDS)
        lab("heal", "h1")
    for node in waiting:
        node.finish()
    waited = time.monotonic() - started
    if kind == "partition":
        lab("heal", "h1")
    holder.finish()
    if kind == "killed-client":
        lab("mount", "h1")
    elif kind == "partition":
        wait_until(lambda: os.path.exists(os.path.join(LAB, "h1", "mnt", board)), 30)

    registered = [n for n in waiting if n.output == reference.registered]
    locked_out = [n for n in waiting if n.output == reference.locked_out]
    holder_said = ("killed" if holder.status == -signal.SIGKILL else
                   "registered" if holder.output == reference.registered else
                   "the drop-file message" if holder.output == reference.drop_file_failed else
                   "something else")
    print("  %s: the holder %s (exit %s); host 2's nodes went on after %.1f s: %d registered,"
          " %d locked out" % (kind, holder_said, holder.status, waited, len(registered),
                              len(locked_out)), flush=True)
    what = kind
    database = shared_file(board, "DUPWARD.DAT")
    if kind == "cut-and-heal":
        # The host comes back within its session: its run goes on with the
        # lock it held, and registers the number that the others then find.
        check(holder.status == 0 and holder.output == reference.registered,
              what + ": the holder exits 0 and registers the number")
        check(all(n.status == 0 for n in waiting) and len(locked_out) == len(waiting),
              what + ": every waiting node exits 0 and finds the number")
        check(database == earlier + reference.record_of(holder),
              what + ": DUPWARD.DAT holds the earlier records and the holder's record")
    else:
        if kind == "killed-run":
            check(holder.status == -signal.SIGKILL, what + ": the holder was killed")
        else:
            check(holder.status == 0 and holder.output == reference.drop_file_failed,
                  what + ": the holder exits 0 with the drop-file message")
        check(all(n.status == 0 for n in waiting), what + ": every waiting node exits 0")
        check(len(registered) == 1 and len(locked_out) == len(waiting) - 1,
              what + ": one waiting node registers the number, the others find it")
        if len(registered) == 1:
            check(database == earlier + reference.record_of(registered[0]),
                  what + ": DUPWARD.DAT holds the earlier records and the one new record")
    check_entries(reference, board, [(n.name, n.number, n.joker_field) for n in locked_out],
                  what)
    # Host 1 goes on afterwards: its next caller with the number is found.
    after = Node(program, "h1", 51, board, number)
    after.start()
    after.finish()
    check(after.status == 0 and after.output == reference.locked_out,
          what + ": host 1's next run finds the number")
    return waited


class Engine:
    def __init__(self, words, read_as_root, read_as_nobody, faults, drops_sessions=False):
        self.words = words
        self.drops_sessions = drops_sessions
        # Where --check says it read the client's settings, as root and as
        # nobody; None where it cannot read them.
        self.read_as_root, self.read_as_nobody = read_as_root, read_as_nobody
        # The fault rounds: each kind, and how long the holder holds its lock.
        self.faults = faults


# How long host 1 is cut off in a cut-and-heal round: well inside the
# door's lock wait and the MooseFS master's session.
CUT_SECONDS = 4

ENGINES = {
    "lab": Engine("GlusterFS", "the client's .meta", "the client's .meta",
                  (("killed-run", 60), ("killed-client", 3), ("partition", 30))),
    # A killed mfsmount's locks stay with its session on the master for
    # SESSION_SUSTAIN_TIME (a day), unless the sysop removes the session,
    # as the round does; a cut-off host keeps its session and locks, and
    # goes on when it is let back.
    "lab-moosefs": Engine("MooseFS", "the client's .params", None,
                          (("killed-run", 60), ("killed-client", 3), ("cut-and-heal", 2)),
                          drops_sessions=True),
}


def run_check(node, user=None):
    environment = {"COMSPEC": node.program.doscmd, "PATH": "/usr/bin:/bin",
                   "COM1": os.path.join(node.folder, "COM1.OUT")}
    result = subprocess.run([node.program.dupward, "--check"], cwd=node.folder,
                            env=environment, stdin=subprocess.DEVNULL, capture_output=True,
                            user=user, timeout=RUN_TIME_LIMIT, check=False)
    return result.returncode, result.stdout.decode(errors="replace")


def check_round(program, reference, lab_name, default_settings):
    """--check on a node of host 1 as root and as nobody, and a run with a
    run log: on the README's settings the client's are found safe and the
    line warns of nothing; on the engine's defaults each is FIX, and the
    line warns."""
    engine = ENGINES[lab_name]
    board = BOARD_PREFIX + "check"
    new_board(board)
    node = Node(program, "h1", 80, board, "555-444-0001")
    # Files nobody may write as well, so that the check as nobody has only
    # the mount to judge.
    for path in (os.path.join(LAB, "h1", "mnt", board), node.folder):
        os.chmod(path, 0o777)
    os.chmod(os.path.join(node.folder, "COM1.OUT"), 0o666)
    for user, read_from in (("root", engine.read_as_root), ("nobody", engine.read_as_nobody)):
        status, output = run_check(node, None if user == "root" else user)
        # The findings of the mount, with their detail lines.
        lines, shown = [], False
        for line in output.splitlines():
            if not line.startswith(" "):
                shown = engine.words in line or " client" in line
            if shown:
                lines.append(line)
        print("  --check as %s (exit %d):" % (user, status), flush=True)
        for line in lines:
            print("    " + line, flush=True)
        what = "--check as %s" % user
        # FIX for the defaults, nothing else to fix on the README's settings.
        status_right = status == (1 if default_settings else 0)
        check(("on %s:" % engine.words) in output, what + ": names " + engine.words)
        if read_from is None:
            check(status == 0, what + ": exits 0, with nothing it could judge")
            check(("cannot read the %s client's" % engine.words) in output and
                  ("the %s client has" % engine.words) not in output,
                  what + ": says what it cannot read, and judges nothing")
        elif default_settings:
            check(status_right and ("FIX   DUPWARD.CFG line 2, joker list: the %s client has" %
                             engine.words) in output,
                  what + ": says FIX for the client's default settings")
        else:
            check(status_right and ("the %s client's settings (from %s) are safe" %
                             (engine.words, read_from)) in output and
                  ("the %s client has" % engine.words) not in output,
                  what + ": finds the client's settings safe")
    log = os.path.join(node.folder, "RUN.LOG")
    environment = {"COMSPEC": program.doscmd, "COM1": os.path.join(node.folder, "COM1.OUT"),
                   "PATH": "/usr/bin:/bin", "DUPWARD_LOG": log}
    result = subprocess.run([program.dupward], cwd=node.folder, env=environment,
                            stdin=subprocess.DEVNULL, capture_output=True,
                            timeout=RUN_TIME_LIMIT, check=False)
    line = read(log).decode(errors="replace").strip()
    print("  the run log: " + line, flush=True)
    check(result.returncode == 0 and result.stdout == reference.registered,
          "the logged run registers the caller as ever")
    check(("; warning: " in line) == default_settings,
          "the run log line warns" if default_settings else "the run log line warns of nothing")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--lab", default="lab", choices=sorted(ENGINES),
                        help="the lab's script beside this one: lab (GlusterFS), lab-moosefs")
    parser.add_argument("--registration-rounds", type=int, default=5)
    parser.add_argument("--lockout-rounds", type=int, default=5)
    parser.add_argument("--timed-runs", type=int, default=31)
    parser.add_argument("--survey", action="store_true",
                        help="only count what goes wrong; no forget or fault tests")
    parser.add_argument("--faults", metavar="KIND,...",
                        help="the fault rounds to run instead of the engine's own: killed-run, "
                             "killed-client, partition, cut-and-heal")
    parser.add_argument("--default-settings", action="store_true",
                        help="with --survey: the lab has the engine's default settings, which "
                             "--check and the run log must find unsafe")
    parser.add_argument("--timing-only", action="store_true",
                        help="only time runs, taking turns with each --compare build")
    parser.add_argument("--compare", action="append", default=[], metavar="BUILD")
    arguments = parser.parse_args()
    global LAB_SCRIPT, LAB_NAME
    LAB_SCRIPT = os.path.join(os.path.dirname(LAB_SCRIPT), arguments.lab)
    LAB_NAME = arguments.lab
    program = Program(os.path.abspath(arguments.build))
    for host in HOSTS:
        if not os.path.ismount(os.path.join(LAB, host, "mnt")):
            sys.exit("drive.py: nothing is mounted at %s: stand the lab up first (DWLAB_DIR)" %
                     os.path.join(LAB, host, "mnt"))
    if arguments.timing_only:
        timings([program] + [Program(os.path.abspath(b)) for b in arguments.compare],
                arguments.timed_runs)
        return 0

    print("Runs on a local disk, for reference", flush=True)
    reference = Reference(program)
    print("%d registration rounds of %d nodes on %d hosts" % (
        arguments.registration_rounds, NODES_PER_HOST * len(HOSTS), len(HOSTS)), flush=True)
    doubled = registration_rounds(program, reference, arguments.registration_rounds,
                                  arguments.survey)
    print("%d lockout rounds" % arguments.lockout_rounds, flush=True)
    torn = lockout_rounds(program, reference, arguments.lockout_rounds, arguments.survey)
    if arguments.survey:
        print("Survey: %d of %d registration rounds registered the number more than once;"
              " %d of %d lockout rounds left an entry torn or lost" % (
                  doubled, arguments.registration_rounds, torn, arguments.lockout_rounds))
        if arguments.default_settings:
            print("--check on host 1's node, and a run log", flush=True)
            check_round(program, reference, arguments.lab, True)
            print("%d passed, %d failed" % (passed, len(problems)))
            return 1 if problems else 0
        return 0

    print("--forget on host 1 while host 2 registers", flush=True)
    forget_while_registering(program, reference)
    print("Faults while a run on host 1 holds the DUPWARD.DAT lock", flush=True)
    faults = ENGINES[arguments.lab].faults
    if arguments.faults:
        holds = dict(ENGINES["lab"].faults + ENGINES["lab-moosefs"].faults)
        faults = [(kind, holds[kind]) for kind in arguments.faults.split(",")]
    for kind, hold in faults:
        fault(program, reference, kind, hold)

    print("--check on host 1's node, and a run log", flush=True)
    check_round(program, reference, arguments.lab, False)

    print("Time of a run", flush=True)
    timings([program], arguments.timed_runs)
    print("%d passed, %d failed" % (passed, len(problems)))
    return 1 if problems else 0


def stop(signal_number, _):
    raise SystemExit(128 + signal_number)


if __name__ == "__main__":
    for signal_number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signal_number, stop)
    try:
        sys.exit(main())
    finally:
        for node in started_nodes:
            if node.process.poll() is None:
                node.kill()
                node.process.wait()
