#!/usr/bin/python3
"""A district on one class server: ROOMS rooms of PHONES phones, each phone
polling every 20 s from its own loopback address and sending mail now and
then, through HAProxy in front of two nginx + PHP-FPM nodes on one database
(PostgreSQL with a streaming standby, or MariaDB). Every server is started
here from Debian's packages, on loopback or on sockets in a temporary
folder, and stopped at the end.

  bench/district/district.py --db pgsql|mysql [--rooms 125] [--phones 40]
                             [--seconds 120] [--faults] [--check]
                             [--clients N] [--poll-seconds 20] [--ports BASE]

--faults kills one web node (SIGKILL) a third into the run and starts it
again; at two thirds it stops the PostgreSQL primary (immediate, as a crash)
and promotes the standby. The nodes reach both through one multi-host
connection string with target_session_attrs=read-write.

Printed: p50/p99/max latency per room and overall, failed requests, the
longest run of failed polls of any phone, and the mails sent, stored,
delivered, lost and doubled. Beside the latencies, what keeps them honest:
the same requests as HAProxy timed them (its log), the latencies by what a
poll asked for (a quiet poll, mail listed, an acknowledgement, a send), and
the client's own delay (how late a poll began after its time, how late a
10 ms timer fired in its event loop) with the machine's load average: a
client that lags adds its lag to every latency it times. --check exits 1
when a mail was lost or doubled (for the small CI version; it never judges
a time). --ports BASE puts the nodes and the balancer on BASE..BASE+2.
"""
import argparse
import asyncio
import glob
import html
import multiprocessing
import os
import random
import re
import resource
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import aiohttp

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ENGINES = os.path.join(REPO, "tests", "server", "engines")
PG_BIN = os.environ.get("PG_BIN", "/usr/lib/postgresql/15/bin")
ROOT = os.geteuid() == 0
POLL_SECONDS = 20.0     # as the phone's timer; --poll-seconds shortens it for the CI version
SEND_EVERY = 6          # a phone sends about once in this many polls
MAILTEXT = re.compile(r'<span id="mailtext">(.*?)</span>', re.S)
ACK = re.compile(r'<input type="hidden" name="ack" value="([0-9a-f]*)">')
HIDDEN = re.compile(r'<input type="hidden" name="([^"]+)"')


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def parse(text):
    """The answer text as the phone cuts it: names, then records."""
    names_end = text.find("#WebMailNameEnd#")
    head, mails = (text[:names_end], text[names_end + 16:]) if names_end >= 0 else ("", text[15:])
    names = [n for n in head.split("#c#")[:-1]]
    records = []
    while True:
        end = mails.find("#s#")
        if end <= 0:
            break
        rec, mails = mails[:end], mails[end + 3:]
        f = rec.split("#c#", 3)
        f += [""] * (4 - len(f))
        records.append({"sender": f[0], "date": f[1], "subject": f[2], "body": f[3]})
    return names, records


class Servers:
    """Everything started for the run, stopped in reverse order."""

    def __init__(self, db, workers, port_base=0):
        self.db = db
        self.workers = workers
        self.tmp = tempfile.mkdtemp(prefix="kurivo-district-")
        os.chmod(self.tmp, 0o755)
        self.procs = {}      # name -> Popen (each in its own process group)
        ports = [port_base, port_base + 1, port_base + 2] if port_base else [free_port() for _ in range(3)]
        self.node_ports = ports[:2]
        self.lb_port = ports[2]

    def as_user(self, user):
        return ["setpriv", f"--reuid={user}", f"--regid={user}", "--init-groups", "--"] if ROOT else []

    def spawn(self, name, cmd, log, **kw):
        out = open(os.path.join(self.tmp, log), "ab")
        self.procs[name] = subprocess.Popen(cmd, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                            start_new_session=True, **kw)

    def stop(self, name, sig=signal.SIGTERM, wait=10):
        p = self.procs.pop(name, None)
        if p is None:
            return
        try:
            os.killpg(p.pid, sig)
        except ProcessLookupError:
            pass
        try:
            p.wait(wait)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()

    def wait_for(self, what, ready, seconds=30):
        until = time.time() + seconds
        while time.time() < until:
            if ready():
                return
            time.sleep(0.1)
        logs = ""
        for f in sorted(os.listdir(self.tmp)):
            if f.endswith((".log", ".err")):
                with open(os.path.join(self.tmp, f), errors="replace") as fh:
                    logs += f"--- {f}\n" + "".join(fh.readlines()[-20:])
        raise RuntimeError(f"{what} did not start\n{logs}")

    # --- databases -------------------------------------------------------
    def pg_dir(self, which):
        return os.path.join(self.tmp, "pg-" + which)

    def start_pg_primary(self):
        d = self.pg_dir("primary")
        os.mkdir(d)
        if ROOT:
            shutil.chown(d, "postgres", "postgres")
        subprocess.run(self.as_user("postgres") + [f"{PG_BIN}/initdb", "-D", d + "/data", "-U", "kurivo",
                       "--auth=trust", "-E", "UTF8", "--locale=C.UTF-8"], check=True, stdout=subprocess.DEVNULL)
        self.start_pg("primary", ["-c", "wal_level=replica", "-c", "max_wal_senders=4"])
        self.psql("primary", "CREATE DATABASE kurivo")

    def psql(self, which, sql):
        return subprocess.run([f"{PG_BIN}/psql", "-h", self.pg_dir(which), "-U", "kurivo", "-d", "postgres", "-qAtc", sql],
                              check=True, capture_output=True, text=True, timeout=60).stdout.strip()

    def start_pg_standby(self):
        d = self.pg_dir("standby")
        os.mkdir(d)
        if ROOT:
            shutil.chown(d, "postgres", "postgres")
        subprocess.run(self.as_user("postgres") + [f"{PG_BIN}/pg_basebackup", "-h", self.pg_dir("primary"),
                       "-U", "kurivo", "-D", d + "/data", "-R", "-X", "stream", "-c", "fast"], check=True)
        with open(d + "/data/postgresql.auto.conf", "a") as f:
            f.write("primary_conninfo = 'host=%s user=kurivo application_name=standby'\n" % self.pg_dir("primary"))
        self.start_pg("standby", [])
        # From now on a commit returns only once the standby has it, so a
        # failover loses no mail that a phone was told about.
        self.psql("primary", "ALTER SYSTEM SET synchronous_standby_names = 'standby'")
        self.psql("primary", "SELECT pg_reload_conf()")
        self.wait_for("synchronous standby", lambda: self.psql(
            "primary", "SELECT count(*) FROM pg_stat_replication WHERE sync_state = 'sync'") == "1")

    def start_pg(self, which, extra):
        d = self.pg_dir(which)
        self.spawn("pg-" + which, self.as_user("postgres") + [
            f"{PG_BIN}/postgres", "-D", d + "/data", "-k", d, "-c", "listen_addresses=", "-c", "max_connections=300",
            "-c", "fsync=off", "-c", "full_page_writes=off", "-c", "hot_standby=on"] + extra, f"pg-{which}.log")
        self.wait_for("postgres " + which, lambda: subprocess.run(
            [f"{PG_BIN}/pg_isready", "-q", "-h", d, "-U", "kurivo", "-d", "postgres"]).returncode == 0)

    def stop_pg_primary(self):
        # Immediate: as if the machine had gone, no shutdown checkpoint.
        self.stop("pg-primary", signal.SIGQUIT)

    def promote_standby(self):
        self.psql("standby", "SELECT pg_promote(true, 30)")

    def start_mysql(self):
        d = os.path.join(self.tmp, "mysql")
        os.makedirs(d + "/tmp")
        if ROOT:
            for p in (d, d + "/tmp"):
                shutil.chown(p, "mysql", "mysql")
        opts = ["--no-defaults", f"--datadir={d}/data", f"--tmpdir={d}/tmp", f"--socket={d}/mysqld.sock",
                "--skip-networking", f"--pid-file={d}/mysqld.pid", f"--log-error={d}/server.log",
                "--innodb-flush-log-at-trx-commit=2", "--innodb-buffer-pool-size=256M", "--max-connections=400"]
        if ROOT:
            opts.append("--user=mysql")
        subprocess.run(["mariadb-install-db"] + opts + ["--auth-root-authentication-method=normal", "--skip-test-db"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.spawn("mysql", ["mariadbd"] + opts, "mysql.out")
        self.wait_for("mariadbd", lambda: subprocess.run(
            ["mariadb-admin", "--no-defaults", "-S", d + "/mysqld.sock", "-u", "root", "ping"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0)
        subprocess.run(["mariadb", "--no-defaults", "-S", d + "/mysqld.sock", "-u", "root", "-e",
                        "CREATE DATABASE kurivo"], check=True)
        return d + "/mysqld.sock"

    # --- the class server ------------------------------------------------
    def settings(self, dsn, user):
        path = os.path.join(self.tmp, "settings.ini")
        with open(path, "w") as f:
            f.write(f'dsn = "{dsn}"\ndb_user = "{user}"\ntimezone = "Asia/Tokyo"\n')
        os.chmod(path, 0o644)
        self.settings_file = path
        return path

    def start_node(self, i):
        # serve.php prints its port (fixed here, so HAProxy finds it again) and keeps the node running.
        self.spawn(f"node{i}", ["php", os.path.join(ENGINES, "serve.php"), "nginx", self.settings_file, "",
                                str(self.workers), str(self.node_ports[i]), "127.0.0.1"], f"node{i}.log")
        self.wait_for(f"node {i}", lambda: self.answers(self.node_ports[i]))

    def kill_node(self, i):
        # The whole process group: serve.php, nginx and PHP-FPM with their workers. The
        # folder serve.php made for them (its site names the node's port) is left to us.
        mine = []
        for d in glob.glob(os.path.join(tempfile.gettempdir(), "kurivo-nginx-*")):
            try:
                with open(os.path.join(d, "site.conf")) as f:
                    if f"listen 127.0.0.1:{self.node_ports[i]};" in f.read():
                        mine.append(d)
            except OSError:
                pass
        self.stop(f"node{i}", signal.SIGKILL)
        for d in mine:
            shutil.rmtree(d, ignore_errors=True)

    @staticmethod
    def answers(port):
        try:
            with socket.create_connection(("127.0.0.1", port), 0.2):
                return True
        except OSError:
            return False

    def start_balancer(self):
        cfg = os.path.join(self.tmp, "haproxy.cfg")
        servers = "\n".join(f"  server node{i} 127.0.0.1:{p} check inter 1s fall 3 rise 2"
                            for i, p in enumerate(self.node_ports))
        with open(cfg, "w") as f:
            f.write(f"""global
  maxconn 6000
  # each request's times as the balancer saw them, beside the client's (see balancer_times)
  log stdout format raw local0
defaults
  mode http
  log global
  log-format "kurivo %Ta %Tr %Tc %ST"
  timeout connect 2s
  timeout client 60s
  timeout server 60s
  # a request that never reached a node goes to the other one; one that did is not repeated
  retries 3
  option redispatch
  option forwardfor
  option http-server-close
  # a node busy with a burst answers its check late, not never: only one that refuses or stays silent is out
  timeout check 5s
frontend phones
  bind 127.0.0.1:{self.lb_port}
  default_backend nodes
backend nodes
  balance roundrobin
  option httpchk GET /index.php
{servers}
""")
        self.spawn("haproxy", ["haproxy", "-db", "-f", cfg], "haproxy.log")
        self.wait_for("haproxy", lambda: self.answers(self.lb_port))

    def balancer_log_size(self):
        try:
            return os.path.getsize(os.path.join(self.tmp, "haproxy.log"))
        except OSError:
            return 0

    def balancer_times(self, since, until):
        """Ta (first byte in to last byte out) and Tr (the node's answer) in ms of the requests the
        balancer logged between two sizes of its log: the server side of the latency, without the client."""
        ta, tr = [], []
        with open(os.path.join(self.tmp, "haproxy.log"), "rb") as f:
            f.seek(since)
            for line in f.read(max(0, until - since)).decode(errors="replace").splitlines():
                w = line.split()
                if len(w) == 5 and w[0] == "kurivo" and w[2] != "-1":
                    ta.append(float(w[1]))
                    tr.append(float(w[2]))
        return ta, tr

    def close(self):
        for name in list(reversed(list(self.procs))):
            self.stop(name)
        shutil.rmtree(self.tmp, ignore_errors=True)


class Phone:
    def __init__(self, room, index, address):
        self.room = room
        self.name = "PC%02d" % index
        self.address = address
        self.ack = ""
        self.pending = None          # (recipient, subject, send id) until an answer arrives
        self.failed_run = 0
        self.longest_failed_run = 0
        self.session = None
        self.id_field = ""           # the page's hidden element for a send's id, if it has one


class District:
    """The phones of some of the rooms, in one client process."""

    def __init__(self, args, url, room_numbers):
        self.args = args
        self.url = url
        self.latencies = {}          # room -> [ms]
        self.failures = 0
        self.failed_at = []
        self.requests = 0
        self.sent = {}               # subject -> recipient (room, name)
        self.delivered = {}          # subject -> times given to its recipient
        self.returned = 0
        self.misdelivered = 0
        self.send_ids_offered = False
        self.rooms = ["r%03d" % (r + 1) for r in room_numbers]
        self.phones = []
        for r, room in zip(room_numbers, self.rooms):
            for p in range(1, args.phones + 1):
                self.phones.append(Phone(room, p, "127.%d.%d.%d" % (1 + r // 250, 1 + r % 250, p)))
        self.by_room = {room: [p for p in self.phones if p.room == room] for room in self.rooms}
        self.serial = 0
        self.start_lag = []          # ms a poll began after its time: this process's own delay
        self.loop_lag = []           # ms a 10 ms timer fired late: how busy this event loop is
        self.by_kind = {}            # what the poll asked the server to do -> [ms] (answered polls)

    async def request(self, phone, send):
        form = {"from": phone.name, "to": "", "subject": "", "body": "", "ack": phone.ack}
        if send is not None:
            to, subject, send_id = send
            form.update({"to": to, "subject": subject, "body": "district " + subject})
            if phone.id_field:
                # The page's element for a send's id, written as the phone writes it: the same
                # for every attempt of one mail.
                form[phone.id_field] = send_id
        if phone.session is None:
            # One connection a phone, from its own address, kept between polls as a browser keeps it.
            phone.session = aiohttp.ClientSession(
                connector=aiohttp.TCPConnector(local_addr=(phone.address, 0), limit=1),
                timeout=aiohttp.ClientTimeout(total=60))
        t0 = time.monotonic()
        ok = False
        try:
            async with phone.session.post(f"{self.url}?room={phone.room}", data=form) as r:
                body = await r.text()
                ok = r.status == 200
        except (aiohttp.ClientError, asyncio.TimeoutError, OSError):
            body = ""
        ms = (time.monotonic() - t0) * 1000
        self.requests += 1
        self.latencies.setdefault(phone.room, []).append(ms)
        if not ok:
            self.failures += 1
            self.failed_at.append(time.monotonic())
            phone.failed_run += 1
            phone.longest_failed_run = max(phone.longest_failed_run, phone.failed_run)
            return False
        phone.failed_run = 0
        m, a = MAILTEXT.search(body), ACK.search(body)
        if m is None or a is None:
            self.failures += 1
            self.failed_at.append(time.monotonic())
            return False
        names, records = parse(html.unescape(m.group(1)))
        for rec in records:
            if rec["sender"] == "kurivo-server":
                self.returned += 1
                continue
            subject = rec["subject"]
            if self.sent.get(subject) != (phone.room, phone.name):
                self.misdelivered += 1
            self.delivered[subject] = self.delivered.get(subject, 0) + 1
        # A send, an acknowledgement of listed mail, or mail listed take the server's full path;
        # a quiet poll is answered from one read.
        kind = "send" if send is not None else "acknowledge" if form["ack"] else "mail listed" if records else "quiet"
        self.by_kind.setdefault(kind, []).append(ms)
        phone.ack = a.group(1)
        phone.id_field = next((n for n in HIDDEN.findall(body) if n != "ack"), "")
        self.send_ids_offered = self.send_ids_offered or phone.id_field != ""
        return True

    def next_send(self, phone):
        if phone.pending is None and random.randrange(SEND_EVERY) == 0:
            peer = random.choice(self.by_room[phone.room])
            self.serial += 1
            subject = "%s-%s-%d" % (phone.room, phone.name, self.serial)
            self.sent[subject] = (phone.room, peer.name)
            phone.pending = (peer.name, subject, "%032x" % random.getrandbits(128))
        return phone.pending

    async def run_phone(self, phone, until):
        # Phones of a room were started together, but their PCs' clocks differ.
        due = time.monotonic() + random.uniform(0, POLL_SECONDS)
        while True:
            await asyncio.sleep(max(0.0, due - time.monotonic()))
            began = time.monotonic()
            if began >= until:
                return
            self.start_lag.append((began - due) * 1000)
            send = self.next_send(phone)
            if await self.request(phone, send) and send is not None:
                phone.pending = None      # answered: the phone shows it as sent
            # The phone's timer starts again once the answer is in.
            due = time.monotonic() + POLL_SECONDS

    async def probe_loop(self, until):
        while time.monotonic() < until:
            t = time.monotonic()
            await asyncio.sleep(0.01)
            self.loop_lag.append((time.monotonic() - t - 0.01) * 1000)

    async def first_polls(self):
        # Each phone's first request names it (its name is checked against
        # the room's, one after the other), as phones start over a few minutes:
        # some 64 at a time over all client processes.
        sem = asyncio.Semaphore(max(4, 64 // self.args.clients))

        async def one(p):
            async with sem:
                for _ in range(5):
                    if await self.request(p, None):
                        return
                raise RuntimeError(f"{p.room}/{p.name} got no answer")
        await asyncio.gather(*(one(p) for p in self.phones))
        self.latencies.clear()
        self.by_kind.clear()
        self.requests = self.failures = 0
        self.failed_at = []

    async def drain(self, seconds):
        """After the run: every phone polls (repeating a send still waiting) until nothing is left."""
        until = time.monotonic() + seconds
        sem = asyncio.Semaphore(64)

        async def one(p):
            async with sem:
                while time.monotonic() < until:
                    before = sum(self.delivered.values())
                    send = p.pending
                    ok = await self.request(p, send)
                    if ok and send is not None:
                        p.pending = None
                    if ok and send is None and sum(self.delivered.values()) == before:
                        return
                    await asyncio.sleep(0.05 if ok else 0.5)
        for _ in range(3):   # a mail sent late by one phone waits for another's next poll
            await asyncio.gather(*(one(p) for p in self.phones))


def pct(v, q):
    v = sorted(v)
    return v[min(len(v) - 1, int(q * len(v)))] if v else float("nan")


def stored_mails(servers, db, dsn_parts):
    """subject -> number of rows, of the phones' own mails."""
    sql = "SELECT subject, COUNT(*) FROM kurivo_mails WHERE sender <> 'kurivo-server' GROUP BY subject"
    if db == "pgsql":
        out = subprocess.run([f"{PG_BIN}/psql", "-h", dsn_parts, "-U", "kurivo", "-d", "kurivo", "-qAtF", "\t", "-c", sql],
                             check=True, capture_output=True, text=True).stdout
    else:
        out = subprocess.run(["mariadb", "--no-defaults", "-S", dsn_parts, "-u", "root", "-N", "-B", "kurivo", "-e", sql],
                             check=True, capture_output=True, text=True).stdout
    rows = {}
    for line in out.splitlines():
        subject, n = line.rsplit("\t", 1)
        rows[subject] = int(n)
    return rows


async def client_async(args, url, room_numbers, ready):
    d = District(args, url, room_numbers)
    await d.first_polls()
    # All client processes start the run together.
    await asyncio.get_running_loop().run_in_executor(None, ready.wait)
    start = time.monotonic()
    until = start + args.seconds
    await asyncio.gather(d.probe_loop(until), *(d.run_phone(p, until) for p in d.phones))
    result = {
        "elapsed": time.monotonic() - start, "requests": d.requests, "failures": d.failures,
        "failed_at": [t - start for t in d.failed_at], "latencies": {r: list(v) for r, v in d.latencies.items()},
        "start_lag": d.start_lag, "loop_lag": d.loop_lag, "by_kind": {k: list(v) for k, v in d.by_kind.items()},
    }
    await d.drain(120)
    for p in d.phones:
        if p.session is not None:
            await p.session.close()
    result.update(send_ids=d.send_ids_offered, sent=d.sent, delivered=d.delivered, returned=d.returned, misdelivered=d.misdelivered,
                  waiting=sum(1 for p in d.phones if p.pending is not None),
                  longest_failed_run=max(p.longest_failed_run for p in d.phones), phones=len(d.phones))
    return result


def client(args, url, room_numbers, ready, out, seed):
    """One client process: its rooms' phones in one event loop; the result goes back through out."""
    random.seed(seed)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    try:
        out.send(asyncio.run(client_async(args, url, room_numbers, ready)))
    except BaseException as e:
        ready.abort()     # the others, and the run, stop at once
        out.send({"error": repr(e)})
        raise


def run_clients(args, servers, url):
    """The phones in --clients processes (one event loop does not keep up with 250 polls a second
    and their latencies would be its own); the faults from here, on the same clock."""
    n = max(1, min(args.clients, args.rooms))
    ready = multiprocessing.Barrier(n + 1)
    procs, pipes = [], []
    for k in range(n):
        mine = [r for r in range(args.rooms) if r % n == k]
        a, b = multiprocessing.Pipe(duplex=False)
        p = multiprocessing.Process(target=client, args=(args, url, mine, ready, b, args.seed * 1000 + k))
        p.start()
        procs.append(p)
        pipes.append(a)
    try:
        print(f"{args.rooms * args.phones} phones in {args.rooms} rooms, {len(procs)} client processes: first polls ...",
              flush=True)
        t = time.monotonic()
        try:
            ready.wait(timeout=600)
        except threading.BrokenBarrierError:
            pass          # a client process failed: its error is read below
        print(f"  named in {time.monotonic() - t:.0f} s", flush=True)
        start = time.monotonic()
        # The balancer's log of the run's requests, without the first polls and the drain.
        window = [servers.balancer_log_size(), None]
        load = [os.getloadavg()[0]]
        watch = threading.Timer(args.seconds, lambda: load.append(os.getloadavg()[0]))
        watch.start()
        ends = threading.Timer(args.seconds + 1, lambda: window.__setitem__(1, servers.balancer_log_size()))
        ends.start()
        events = []
        if args.faults:
            time.sleep(args.seconds / 3)
            events.append((time.monotonic() - start, "web node 0 killed"))
            servers.kill_node(0)
            time.sleep(args.seconds / 6)
            servers.start_node(0)
            events.append((time.monotonic() - start, "web node 0 started again"))
            time.sleep(args.seconds / 6)
            events.append((time.monotonic() - start, "PostgreSQL primary stopped"))
            servers.stop_pg_primary()
            servers.promote_standby()
            events.append((time.monotonic() - start, "standby promoted"))
        results = [a.recv() for a in pipes]
        ends.join()
        watch.join()
    finally:
        for p in procs:
            p.join(30)
            if p.is_alive():
                p.terminate()
                p.join()
    for r in results:
        if "error" in r:
            raise RuntimeError("a client process failed: " + r["error"])
    return events, results, window, load


def main():
    global POLL_SECONDS
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--db", choices=["pgsql", "mysql"], default="pgsql")
    ap.add_argument("--rooms", type=int, default=125)
    ap.add_argument("--phones", type=int, default=40)
    ap.add_argument("--seconds", type=float, default=120)
    ap.add_argument("--workers", type=int, default=16, help="PHP-FPM workers per node")
    ap.add_argument("--faults", action="store_true")
    ap.add_argument("--check", action="store_true", help="exit 1 when a mail was lost or doubled")
    ap.add_argument("--poll-seconds", type=float, default=POLL_SECONDS)
    ap.add_argument("--clients", type=int, default=min(8, max(1, (os.cpu_count() or 2) // 2)),
                    help="client processes")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--ports", type=int, default=0, metavar="BASE",
                    help="the two nodes and the balancer on BASE, BASE+1, BASE+2 (default: free ports)")
    args = ap.parse_args()
    POLL_SECONDS = args.poll_seconds
    if args.faults and args.db != "pgsql":
        ap.error("--faults needs --db pgsql (the standby)")
    random.seed(args.seed)
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

    servers = Servers(args.db, args.workers, args.ports)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))   # the servers are stopped on the way out
    try:
        if args.db == "pgsql":
            servers.start_pg_primary()
            servers.start_pg_standby()
            hosts = servers.pg_dir("primary") + "," + servers.pg_dir("standby")
            servers.settings(f"pgsql:host={hosts};dbname=kurivo;target_session_attrs=read-write", "kurivo")
        else:
            sock = servers.start_mysql()
            servers.settings(f"mysql:unix_socket={sock};dbname=kurivo;charset=utf8mb4", "root")
        for i in (0, 1):
            servers.start_node(i)
        servers.start_balancer()
        url = f"http://127.0.0.1:{servers.lb_port}/webmail/webmail.php"
        events, results, window, load = run_clients(args, servers, url)
        ta, tr = servers.balancer_times(*window)
        where = servers.pg_dir("standby" if args.faults else "primary") if args.db == "pgsql" \
            else os.path.join(servers.tmp, "mysql", "mysqld.sock")
        stored = stored_mails(servers, args.db, where)
    finally:
        servers.close()

    elapsed = max(r["elapsed"] for r in results)
    requests = sum(r["requests"] for r in results)
    failures = sum(r["failures"] for r in results)
    failed_at = sorted(t for r in results for t in r["failed_at"])
    lat = {room: v for r in results for room, v in r["latencies"].items()}
    sent = {s: to for r in results for s, to in r["sent"].items()}
    delivered = {s: n for r in results for s, n in r["delivered"].items()}
    returned = sum(r["returned"] for r in results)
    misdelivered = sum(r["misdelivered"] for r in results)
    waiting = sum(r["waiting"] for r in results)
    phones = sum(r["phones"] for r in results)
    print(f"\n{args.db}, two nginx + PHP-FPM nodes ({args.workers} workers each) behind HAProxy; "
          f"{phones} phones, one poll each per {POLL_SECONDS:.0f} s, {elapsed:.0f} s; "
          f"{len(results)} client processes; the machine's load average {load[0]:.1f} at the start, "
          f"{load[-1]:.1f} at the end ({os.cpu_count()} CPUs)")
    for t, what in events:
        print(f"  at {t:5.1f} s: {what}")
    if failed_at:
        print("failed requests at (s): " + " ".join("%.1f" % t for t in failed_at[:40])
              + (" ..." if len(failed_at) > 40 else ""))
    print(f"requests {requests} ({requests / elapsed:.1f}/s), failed {failures}; "
          f"longest run of failed polls of one phone: {max(r['longest_failed_run'] for r in results)}")
    allv = [x for v in lat.values() for x in v]
    rows = sorted(lat.items())
    p99s = [pct(v, 0.99) for _, v in rows]
    print("per room: p50 %.1f–%.1f ms, p99 %.1f–%.1f ms (median %.1f), max %.1f ms" % (
        min(pct(v, 0.5) for _, v in rows), max(pct(v, 0.5) for _, v in rows), min(p99s), max(p99s),
        statistics.median(p99s), max(max(v) for _, v in rows)))
    if args.rooms <= 10 or os.environ.get("ROOMS_IN_FULL"):
        for room, v in rows:
            print("  %s: %5d polls  p50 %6.1f  p99 %6.1f  max %7.1f ms" % (room, len(v), pct(v, .5), pct(v, .99), max(v)))
    print("overall: p50 %.1f ms, p99 %.1f ms, max %.1f ms" % (pct(allv, .5), pct(allv, .99), max(allv)))
    if ta:
        print("the same requests at the balancer: %d, whole request p50 %.0f ms, p99 %.0f ms; the node's answer"
              " p50 %.0f ms, p99 %.0f ms" % (len(ta), pct(ta, .5), pct(ta, .99), pct(tr, .5), pct(tr, .99)))
    kinds = {}
    for r in results:
        for k, v in r["by_kind"].items():
            kinds.setdefault(k, []).extend(v)
    print("by what a poll asked: " + "; ".join("%s %d, p50 %.1f ms, p99 %.1f ms" % (k, len(kinds[k]), pct(kinds[k], .5),
          pct(kinds[k], .99)) for k in ("quiet", "mail listed", "acknowledge", "send") if k in kinds))
    start_lag = [x for r in results for x in r["start_lag"]]
    loop_lag = [x for r in results for x in r["loop_lag"]]
    print("the client's own delay: a poll began after its time p50 %.1f ms, p99 %.1f ms, max %.1f ms; "
          "a 10 ms timer late p50 %.1f ms, p99 %.1f ms, max %.1f ms" % (
              pct(start_lag, .5), pct(start_lag, .99), max(start_lag, default=float("nan")),
              pct(loop_lag, .5), pct(loop_lag, .99), max(loop_lag, default=float("nan"))))
    lost = sum(1 for s in sent if delivered.get(s, 0) == 0)
    doubled_delivered = sum(1 for s in sent if delivered.get(s, 0) > 1)
    doubled_stored = sum(1 for s in sent if stored.get(s, 0) > 1)
    print(f"mails: sent {len(sent)}, stored {sum(min(1, stored.get(s, 0)) for s in sent)} "
          f"({sum(stored.get(s, 0) for s in sent)} rows), delivered {sum(1 for s in sent if delivered.get(s, 0))}, "
          f"lost {lost}, doubled {max(doubled_delivered, doubled_stored)} "
          f"(stored twice {doubled_stored}, given twice {doubled_delivered}); still waiting to be sent {waiting}; "
          f"returned {returned}, given to the wrong phone {misdelivered}")
    send_ids = any(r["send_ids"] for r in results)
    if not send_ids:
        print("(the webmail page offers no element for a send's id: a send stored whose answer was lost is"
              " stored again when the phone repeats it, and counts as doubled)")
    # Without send ids a repeat is stored again, which no server can tell from a new mail: --check
    # then judges only what the server can keep, losses and mail given twice from one store.
    doubled = doubled_stored if send_ids else 0
    given_twice = sum(1 for s in sent if delivered.get(s, 0) > max(1, stored.get(s, 0) if not send_ids else 1))
    if args.check and (lost or doubled or given_twice or misdelivered or waiting):
        print("FAILED: mail lost or doubled")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
