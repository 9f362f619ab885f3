#!/usr/bin/python3
"""A full classroom on one machine: N real phones (default 40, both programs
mixed), each a PC of its own, against the real class server. Prints the time
from send to arrival (median, worst), the server's CPU while mail flows, and
the machine's memory per phone. A program, not a test: it asserts nothing
about times.

    /usr/bin/python3 bench/classroom/bench_classroom.py --build BUILD_DIR [--phones 40]

Half the class sits in its inbox while the other half sends, one mail each
to a neighbour, all within a few seconds; then the halves swap. A mail has
arrived when the recipient's inbox, read through AT-SPI, lists it: the
phone's own 20-second poll brings it, and an open inbox shows it when the
new-mail shake ends (about a second later), so the figures include the wait
for that poll, as a class sees it.
"""
from __future__ import annotations

import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "classroom"))

import atspi_reader as ar  # noqa: E402
import classroom  # noqa: E402
import driver  # noqa: E402


def mem_available_kib() -> int:
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1])
    raise RuntimeError("no MemAvailable in /proc/meminfo")


def cpu_seconds(pids: list[int]) -> float:
    tick = os.sysconf("SC_CLK_TCK")
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            # utime, stime, cutime, cstime: fields 14 to 17 of stat.
            total += sum(int(x) for x in fields[11:15])
        except FileNotFoundError:
            continue
    return total / tick


def tree_pss_kib(pid: int) -> int:
    """Proportional memory of a process and all its descendants."""
    children: dict[int, list[int]] = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(entry))
            except (FileNotFoundError, ProcessLookupError):
                continue
    total, todo = 0, [pid]
    while todo:
        p = todo.pop()
        todo += children.get(p, [])
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError, PermissionError):
            continue
    return total


def round_of(senders, recipients, round_no: int, timeout: float) -> list[float]:
    """Each sender mails the recipient at its index; returns the send-to-
    arrival times, in seconds."""
    for r in recipients:
        r.open_box("in")
    tags = {}
    for s, r in zip(senders, recipients):
        subject = f"計測{round_no}-{s.name}から{r.name}へ"
        s.compose(r.name, subject, "時間を計ります")
        tags[r.name] = subject
    sent_at: dict[str, float] = {}
    with driver.HAND:
        for s, r in zip(senders, recipients):
            x, y, w, h = ar.extents(s.c.by_key["soft_left"])
            driver.xdo("mousemove", str(x + w // 2), str(y + h // 2), "click", "1")
            sent_at[r.name] = time.monotonic()
    arrived: dict[str, float] = {}
    end = time.monotonic() + timeout
    while len(arrived) < len(recipients) and time.monotonic() < end:
        for r in recipients:
            if r.name not in arrived:
                # Only the list is read: a whole reading of 20 phones would
                # blunt the timing.
                if tags[r.name] in [item.name for item in ar.list_items(r.c)]:
                    arrived[r.name] = time.monotonic()
        time.sleep(0.2)
    missing = [n for n in tags if n not in arrived]
    if missing:
        print(f"  round {round_no}: no arrival within {timeout:.0f} s at {', '.join(missing)}")
    return [arrived[n] - sent_at[n] for n in arrived]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--phones", type=int, default=40)
    ap.add_argument("--timeout", type=float, default=90)
    args = ap.parse_args()
    classroom.check_machine()

    skins = ["tall" if i % 2 == 0 else "compact" for i in range(args.phones)]
    before = mem_available_kib()
    started = time.monotonic()
    with classroom.Classroom(args.build, skins, web_accessibility=False) as room:
        print(f"{args.phones} phones up in {time.monotonic() - started:.0f} s "
              f"(X display {room.display}, server {room.server_address})")
        # Let start-up settle (first polls, page loads) before reading memory.
        time.sleep(25)
        after = mem_available_kib()
        pss = [tree_pss_kib(p.proc.pid) for p in room.phones]
        # The rest of the room: X server, buses, class server.
        shared = sum(tree_pss_kib(p.pid) for p in room.procs if p not in [ph.proc for ph in room.phones])
        pupils = [driver.Pupil(room, p) for p in room.phones]
        half = len(pupils) // 2
        evens, odds = pupils[0::2][:half], pupils[1::2][:half]
        server = room.server_pids()
        cpu0, t0 = cpu_seconds(server), time.monotonic()
        times = round_of(evens, odds, 1, args.timeout) + round_of(odds, evens, 2, args.timeout)
        cpu1, t1 = cpu_seconds(room.server_pids()), time.monotonic()

        print(f"send to arrival over {len(times)} mails: median {statistics.median(times):.1f} s, "
              f"worst {max(times):.1f} s, best {min(times):.1f} s")
        print(f"class server CPU while the mail flowed: {cpu1 - cpu0:.2f} s in {t1 - t0:.0f} s "
              f"({100 * (cpu1 - cpu0) / (t1 - t0):.1f} % of one core)")
        print(f"memory per phone, the whole room counted (phones with their web engine processes, "
              f"X server, buses, class server; proportional set): "
              f"{(sum(pss) + shared) / args.phones / 1024:.0f} MiB ({(sum(pss) + shared) / 1024:.0f} MiB in all)")
        print(f"machine's MemAvailable fell by {(before - after) / 1024:.0f} MiB, "
              f"{(before - after) / args.phones / 1024:.0f} MiB per phone (other work on the machine moves "
              f"this figure)")
        print(f"phone process tree (phone and its web engine processes), proportional set: "
              f"median {statistics.median(pss) / 1024:.0f} MiB, largest {max(pss) / 1024:.0f} MiB")


if __name__ == "__main__":
    main()
