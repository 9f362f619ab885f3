"""A classroom in a box: the class server and several real phones, each a PC
of its own (network namespace with its own address on one bridge, UTS
namespace with its own computer name, own working folder, url.txt and home),
all on one private X server, read through AT-SPI and driven through X.

Run with Debian's /usr/bin/python3 (pyatspi comes from python3-pyatspi) as
root: network namespaces need it.
"""
from __future__ import annotations

import contextlib
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

import gi

gi.require_version("Atspi", "2.0")

SERVER_PORT = 8080


class CannotBuild(RuntimeError):
    """The machine cannot host the classroom (not root, no namespaces, a
    missing program). The message says what is needed."""


def run(*cmd: str, check: bool = True, **kw) -> subprocess.CompletedProcess:
    return subprocess.run(cmd, check=check, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)


def wait_until(what: str, probe, timeout: float, interval: float = 0.2):
    """Polls probe() until it gives a true value; bounded by timeout."""
    end = time.monotonic() + timeout
    last = None
    while True:
        last = probe()
        if last:
            return last
        if time.monotonic() > end:
            raise TimeoutError(f"gave up after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def check_machine() -> None:
    needed = {
        "ip": "iproute2",
        "unshare": "util-linux",
        "Xvfb": "xvfb",
        "xdotool": "xdotool",
        "xmodmap": "x11-xserver-utils",
        "import": "imagemagick",
        "dbus-daemon": "dbus",
        "php": "php-cli",
    }
    missing = [f"{prog} (Debian package {pkg})" for prog, pkg in needed.items() if not shutil.which(prog)]
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        missing.append("/usr/libexec/at-spi-bus-launcher (Debian package at-spi2-core)")
    if missing:
        raise CannotBuild("the classroom needs: " + ", ".join(missing))
    if os.geteuid() != 0:
        raise CannotBuild(
            "the classroom makes network and UTS namespaces and a bridge, which needs root "
            "(run the test as root, as CI does)"
        )
    probe = f"kvprobe{os.getpid()}"
    r = run("ip", "netns", "add", probe, check=False)
    if r.returncode != 0:
        raise CannotBuild(
            "cannot make a network namespace (`ip netns add` said: " + r.stdout.strip() + "); "
            "the classroom needs root with CAP_SYS_ADMIN and CAP_NET_ADMIN and a kernel with "
            "network namespaces"
        )
    run("ip", "netns", "del", probe, check=False)
    r = run("unshare", "--uts", "true", check=False)
    if r.returncode != 0:
        raise CannotBuild("cannot make a UTS namespace (`unshare --uts` said: " + r.stdout.strip() + ")")


def free_display() -> int:
    for n in range(140, 400):
        if not os.path.exists(f"/tmp/.X{n}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{n}"):
            return n
    raise CannotBuild("no free X display number between 140 and 399")


@dataclass
class Phone:
    name: str            # computer name, PC01 ...
    skin: str            # "tall" or "compact"
    netns: str
    address: str
    folder: str
    proc: subprocess.Popen | None = None
    window: str = ""     # X window id
    rest: tuple[int, int] = (0, 0)
    app: object = None   # its AT-SPI application
    log: str = ""


@dataclass
class Classroom:
    """Builds the room on enter, tears everything down on exit, also when a
    check fails or the harness is interrupted."""

    build_dir: str
    skins: list[str]
    server_dir: str = ""
    settings: dict[str, str] = field(default_factory=dict)
    keep: bool = False
    columns: int = 0
    # The web pages' own accessible tree (links of the lesson pages); costs
    # each phone's web engine some work, so a benchmark may leave it off.
    web_accessibility: bool = True

    def __post_init__(self):
        self.tag = f"kv{os.getpid() % 100000}"
        # A private subnet, one per harness process; the bridge lives in a
        # namespace of its own, so nothing of the room touches the host's network.
        self.subnet = f"10.231.{os.getpid() % 250}"
        self.server_dir = self.server_dir or os.path.join(os.path.dirname(__file__), "..", "..", "server")
        self.server_dir = os.path.realpath(self.server_dir)
        self.build_dir = os.path.realpath(self.build_dir)
        self.closed = False
        self.namespaces: list[str] = []
        self.procs: list[subprocess.Popen] = []
        self.phones: list[Phone] = []
        self.server_proc: subprocess.Popen | None = None
        self.root = ""

    # ---- building -------------------------------------------------------
    def __enter__(self) -> "Classroom":
        check_machine()
        clear_abandoned_rooms()
        try:
            self._build()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _build(self):
        self.root = tempfile.mkdtemp(prefix=f"kurivo-classroom-{self.tag}-")
        with open(os.path.join(self.root, "owner"), "w") as f:
            f.write(f"{os.getpid()} {_start_time(os.getpid())}\n")
        self.shots = os.path.join(self.root, "screenshots")
        os.makedirs(self.shots)
        self.runtime = os.path.join(self.root, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        # The signal handlers turn a kill of the harness into an orderly teardown.
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            signal.signal(sig, _raise_exit)
        self._network()
        self._display()
        self._accessibility_bus()
        self.start_server()
        for i, skin in enumerate(self.skins):
            self.add_phone(f"PC{i + 1:02d}", skin)
        for phone in self.phones:
            self._wait_phone(phone)

    def _ns(self, suffix: str) -> str:
        name = f"{self.tag}{suffix}"
        run("ip", "netns", "add", name)
        self.namespaces.append(name)
        run("ip", "-n", name, "link", "set", "lo", "up")
        return name

    def _network(self):
        self.switch = self._ns("sw")
        run("ip", "-n", self.switch, "link", "add", "br0", "type", "bridge")
        run("ip", "-n", self.switch, "link", "set", "br0", "up")
        self.hosts = 0
        self.server_ns, self.server_address = self._host("srv")

    def _host(self, suffix: str) -> tuple[str, str]:
        """A namespace plugged into the bridge with the next address."""
        ns = self._ns(suffix)
        self.hosts += 1
        port = f"p{self.hosts}"
        address = f"{self.subnet}.{9 + self.hosts}"
        run("ip", "-n", self.switch, "link", "add", port, "type", "veth", "peer", "name", "eth0", "netns", ns)
        run("ip", "-n", self.switch, "link", "set", port, "master", "br0", "up")
        run("ip", "-n", ns, "addr", "add", f"{address}/24", "dev", "eth0")
        run("ip", "-n", ns, "link", "set", "eth0", "up")
        return ns, address

    def _display(self):
        # Room on the desk for the phones the tests add later.
        n = len(self.skins) + 3
        self.columns = self.columns or min(n, 10)
        rows = (n + self.columns - 1) // self.columns
        self.screen = (max(1280, 410 * self.columns), max(1024, 1000 * rows))
        self.display = f":{free_display()}"
        self.xvfb = self._spawn(
            ["Xvfb", self.display, "-screen", "0", f"{self.screen[0]}x{self.screen[1]}x24", "-nolisten", "tcp",
             "-ac", "+extension", "XTEST"],
            "xvfb.log",
        )
        os.environ["DISPLAY"] = self.display
        wait_until("the X server", lambda: run("xdotool", "getdisplaygeometry", check=False).returncode == 0, 20)

    def _accessibility_bus(self):
        # A private session bus on a socket file (abstract sockets belong to
        # one network namespace, files reach every phone); the session bus
        # starts the accessibility bus launcher on the first request.
        bus_conf = os.path.join(self.root, "session.conf")
        with open(bus_conf, "w") as f:
            f.write(
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type>"
                f"<listen>unix:path={self.runtime}/bus</listen>"
                "<auth>EXTERNAL</auth><standard_session_servicedirs/>"
                "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n"
            )
        os.environ["XDG_RUNTIME_DIR"] = self.runtime
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={self.runtime}/bus"
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        self.dbus = self._spawn(["dbus-daemon", "--nofork", "--config-file", bus_conf], "dbus.log")
        wait_until("the session bus", lambda: os.path.exists(f"{self.runtime}/bus"), 10)
        self.atspi = self._spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], "atspi.log")
        wait_until(
            "the accessibility bus",
            lambda: any(n.startswith("bus") for n in os.listdir(os.path.join(self.runtime, "at-spi")))
            if os.path.isdir(os.path.join(self.runtime, "at-spi")) else False,
            15,
        )

    def _spawn(self, cmd: list[str], log: str, **kw) -> subprocess.Popen:
        with open(os.path.join(self.root, log), "ab") as out:
            p = subprocess.Popen(cmd, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                 start_new_session=True, **kw)
        self._record(p)
        return p

    def _record(self, p: subprocess.Popen):
        """Notes a started process with its start time, so that a later
        room can stop it if this harness is killed before its teardown."""
        self.procs.append(p)
        with open(os.path.join(self.root, "processes"), "a") as f:
            f.write(f"{p.pid} {_start_time(p.pid)}\n")

    # ---- the class server ------------------------------------------------
    def start_server(self):
        """Starts server/run in the server's namespace, as the teacher does."""
        if not hasattr(self, "server_data"):
            self.server_data = os.path.join(self.root, "server")
            os.makedirs(self.server_data)
            ini = {
                "dsn": f'"sqlite:{self.server_data}/kurivo.sqlite"',
                "spam_replies": f'"{self.server_dir}/config/spam_replies.json"',
                "timezone": '"Asia/Tokyo"',
            }
            ini.update(self.settings)
            self.settings_file = os.path.join(self.server_data, "settings.ini")
            with open(self.settings_file, "w") as f:
                # The shipped settings, then this room's: the last value counts.
                with open(os.path.join(self.server_dir, "config", "settings.ini"), encoding="utf-8") as shipped:
                    f.write(shipped.read())
                f.write("\n; the classroom test's own\n")
                for k, v in ini.items():
                    f.write(f"{k} = {v}\n")
        env = dict(os.environ, KURIVO_SETTINGS=self.settings_file)
        self.server_proc = self._spawn(
            ["ip", "netns", "exec", self.server_ns, "php", os.path.join(self.server_dir, "run"), str(SERVER_PORT),
             self.server_address],
            "server.log", env=env,
        )
        wait_until("the class server", self.server_answers, 20)

    def server_answers(self) -> bool:
        r = run("ip", "netns", "exec", self.server_ns, "php", "-r",
                f"exit(@fsockopen('{self.server_address}', {SERVER_PORT}, $e, $s, 1) ? 0 : 1);", check=False)
        return r.returncode == 0

    def server_pids(self) -> list[int]:
        r = run("ip", "netns", "pids", self.server_ns, check=False)
        return [int(p) for p in r.stdout.split()]

    @property
    def home_url(self) -> str:
        return f"http://{self.server_address}:{SERVER_PORT}/index.php"

    def room_url(self, room: str) -> str:
        """The home address of one computer room of the school's server."""
        return f"{self.home_url}?room={room}" if room else self.home_url

    # ---- phones ------------------------------------------------------------
    def add_phone(self, name: str, skin: str, wait: bool = False, room: str = "") -> Phone:
        """A new PC with its own namespace, address, computer name, folder and
        home, starting the phone program in its folder; its url.txt names the
        room, or none (the server's default room)."""
        ns, address = self._host(f"h{len(self.phones) + 1}")
        folder = os.path.join(self.root, f"{len(self.phones) + 1:02d}-{name}")
        os.makedirs(os.path.join(folder, "home"))
        with open(os.path.join(folder, "url.txt"), "w", newline="") as f:
            f.write(self.room_url(room) + "\r\n")
        phone = Phone(name=name, skin=skin, netns=ns, address=address, folder=folder)
        program = os.path.join(self.build_dir, "app", f"kurivo-{skin}")
        env = dict(
            os.environ,
            HOME=os.path.join(folder, "home"),
            XDG_CONFIG_HOME=os.path.join(folder, "home", ".config"),
            XDG_CACHE_HOME=os.path.join(folder, "home", ".cache"),
            QT_QPA_PLATFORM="xcb",
            QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
            QT_ACCESSIBILITY="1",
            QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --disable-background-networking --no-first-run"
            + (" --force-renderer-accessibility" if self.web_accessibility else ""),
            LANG="ja_JP.UTF-8" if _has_locale("ja_JP.utf8") else "C.UTF-8",
        )
        phone.log = os.path.join(folder, "phone.log")
        # ip netns exec and unshare exec in place, so the PID is the phone's.
        with open(phone.log, "ab") as out:
            phone.proc = subprocess.Popen(
                ["ip", "netns", "exec", ns, "unshare", "--uts", "sh", "-c", 'hostname "$0" && exec "$1"', name,
                 program],
                cwd=folder, env=env, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                start_new_session=True,
            )
        self._record(phone.proc)
        self.phones.append(phone)
        if wait:
            self._wait_phone(phone)
        return phone

    def _wait_phone(self, phone: Phone):
        from atspi_reader import find_application

        def window():
            # The phone's window: one of its program's class that no other
            # phone of the room has (two PCs of one name look alike to X).
            taken = {p.window for p in self.phones if p is not phone}
            r = run("xdotool", "search", "--onlyvisible", "--class", f"kurivo-{phone.skin}", check=False)
            mine = run("xdotool", "search", "--pid", str(phone.proc.pid), check=False).stdout.split()
            ids = [w for w in r.stdout.split() if w not in taken]
            ids = [w for w in ids if w in mine] or ids
            return ids[0] if len(ids) == 1 else None

        if phone.proc.poll() is not None:
            with open(phone.log, errors="replace") as log:
                raise RuntimeError(f"{phone.name} ended at start: " + log.read()[-2000:])
        phone.window = wait_until(f"the window of {phone.name}", window, 60)
        phone.app = wait_until(f"{phone.name} on the accessibility bus",
                               lambda: find_application(phone.proc.pid), 60, 0.5)
        # Each phone to its own place on the desk, as a pupil drags it there,
        # once it has drawn itself.
        time.sleep(2)
        i = self.phones.index(phone)
        x, y = 410 * (i % self.columns), 1000 * (i // self.columns)
        from driver import drag_window
        drag_window(phone, x, y)

    def stop_phone(self, phone: Phone):
        if phone.proc and phone.proc.poll() is None:
            phone.proc.terminate()
            try:
                phone.proc.wait(10)
            except subprocess.TimeoutExpired:
                phone.proc.kill()
                phone.proc.wait(5)

    # ---- teardown ---------------------------------------------------------
    def close(self):
        if self.closed:
            return
        self.closed = True
        for phone in self.phones:
            with contextlib.suppress(Exception):
                self.stop_phone(phone)
        # Whatever still runs in the room's namespaces (server workers
        # included) was started by this room.
        for ns in self.namespaces:
            for pid in run("ip", "netns", "pids", ns, check=False).stdout.split():
                with contextlib.suppress(ProcessLookupError):
                    os.kill(int(pid), signal.SIGKILL)
        for p in reversed(self.procs):
            if p.poll() is None:
                with contextlib.suppress(ProcessLookupError):
                    os.killpg(p.pid, signal.SIGTERM)
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    with contextlib.suppress(ProcessLookupError):
                        os.killpg(p.pid, signal.SIGKILL)
                    p.wait(5)
        for ns in reversed(self.namespaces):
            run("ip", "netns", "del", ns, check=False)
        self.namespaces.clear()
        if self.root and not self.keep:
            # Screenshots of a failure stay for the developer; the rest goes.
            keep_shots = os.path.isdir(self.shots) and os.listdir(self.shots)
            for entry in os.listdir(self.root):
                path = os.path.join(self.root, entry)
                if keep_shots and entry in ("screenshots",):
                    continue
                if keep_shots and entry.endswith(".log"):
                    continue
                shutil.rmtree(path, ignore_errors=True) if os.path.isdir(path) else os.unlink(path)
            if not keep_shots:
                os.rmdir(self.root)


def _raise_exit(signum, frame):
    raise SystemExit(128 + signum)


def _has_locale(name: str) -> bool:
    r = run("locale", "-a", check=False)
    return name in r.stdout.split()


def _start_time(pid: int) -> str:
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[19]
    except (FileNotFoundError, IndexError):
        return ""


def _alive(pid: int, started: str) -> bool:
    return bool(started) and _start_time(pid) == started


def clear_abandoned_rooms():
    """A harness killed outright (SIGKILL, a lost session) leaves its room
    running. Its folder names the harness and every process it started,
    each with its start time: when the harness is gone, those processes
    (checked by start time, so a reused process id is left alone) and its
    namespaces are stopped."""
    tmp = tempfile.gettempdir()
    for entry in os.listdir(tmp):
        if not entry.startswith("kurivo-classroom-kv"):
            continue
        room = os.path.join(tmp, entry)
        try:
            with open(os.path.join(room, "owner")) as f:
                owner, started = f.read().split()
        except (OSError, ValueError):
            continue
        if _alive(int(owner), started):
            continue
        tag = entry.split("-")[2]
        for ns in run("ip", "netns", "list", check=False).stdout.split("\n"):
            ns = ns.split(" ")[0]
            if re.fullmatch(rf"{tag}(sw|srv|h\d+)", ns):
                for pid in run("ip", "netns", "pids", ns, check=False).stdout.split():
                    with contextlib.suppress(ProcessLookupError):
                        os.kill(int(pid), signal.SIGKILL)
                run("ip", "netns", "del", ns, check=False)
        # Each process was started in a session and group of its own; its
        # group members (the accessibility bus launcher's bus, say) started
        # after it.
        groups: dict[int, int] = {}
        with contextlib.suppress(OSError):
            with open(os.path.join(room, "processes")) as f:
                for line in f:
                    pid, started = line.split()
                    groups[int(pid)] = int(started or 0)
        for entry_pid in os.listdir("/proc"):
            if not entry_pid.isdigit():
                continue
            try:
                with open(f"/proc/{entry_pid}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except (FileNotFoundError, ProcessLookupError):
                continue
            pgid, started = int(fields[2]), int(fields[19])
            if pgid in groups and started >= groups[pgid]:
                with contextlib.suppress(ProcessLookupError):
                    os.kill(int(entry_pid), signal.SIGKILL)
        os.unlink(os.path.join(room, "owner"))
