"""Drives a phone as a pupil does: the mouse and the keyboard of the X
server, aimed at the places the phone's accessible controls report."""
from __future__ import annotations

import os
import re
import subprocess
import threading
import time

import atspi_reader as ar

# One pupil's hand at a time: the X server has one pointer and one keyboard.
HAND = threading.RLock()


def xdo(*args: str) -> str:
    return subprocess.run(["xdotool", *args], check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True).stdout


def window_position(window: str) -> tuple[int, int]:
    out = xdo("getwindowgeometry", window)
    m = re.search(r"Position: (-?\d+),(-?\d+)", out)
    return int(m.group(1)), int(m.group(2))


class Keymap:
    """Binds the characters to be typed to spare key codes beforehand, so that
    xdotool finds them on the keyboard instead of remapping a key for every
    character (a remap racing the phone's reading of the previous key can
    turn one character into another). Spare: key codes with no symbol, or
    with none that typing here uses (function, keypad and media keys)."""

    KEEP = {"Return", "BackSpace", "Tab", "Escape", "Up", "Down", "Left", "Right", "Home", "End", "Delete",
            "Shift_L", "Shift_R", "Control_L", "Control_R", "Alt_L", "Alt_R", "Caps_Lock", "Num_Lock",
            "ISO_Level3_Shift", "Mode_switch", "Super_L", "Super_R", "Meta_L", "Meta_R"}

    def __init__(self):
        self.codes: dict[int, tuple[str, ...]] = {}   # spare code -> characters bound to it
        self.where: dict[str, int] = {}
        self.loaded = False

    def _load(self):
        out = subprocess.run(["xmodmap", "-pke"], check=True, stdout=subprocess.PIPE, text=True).stdout
        for line in out.splitlines():
            m = re.match(r"keycode\s+(\d+)\s*=\s*(.*)$", line)
            if not m or not 8 < int(m.group(1)) < 256:
                continue
            syms = set(m.group(2).split())
            if syms & self.KEEP or any(len(x) == 1 or x in _ASCII_NAMES for x in syms):
                continue
            self.codes[int(m.group(1))] = ()
        self.loaded = True

    def ensure(self, text: str):
        if not self.loaded:
            self._load()
        wanted = {ch for ch in text if ord(ch) > 0x7E}
        need = sorted(ch for ch in wanted if ch not in self.where)
        if not need:
            return
        # Codes whose characters this text does not use may be bound anew.
        spare = [c for c, chars in self.codes.items() if not set(chars) & wanted]
        if len(need) > 2 * len(spare):
            raise RuntimeError(f"{len(wanted)} different characters in one text, room for {2 * len(spare)}")
        lines = []
        while need:
            pair, need = tuple(need[:2]), need[2:]
            code = spare.pop(0)
            for ch in self.codes[code]:
                self.where.pop(ch, None)
            self.codes[code] = pair
            for ch in pair:
                self.where[ch] = code
            lines.append(f"keycode {code} = " + " ".join(f"U{ord(ch):04X}" for ch in pair))
        subprocess.run(["xmodmap", "-"], input="\n".join(lines) + "\n", check=True, text=True)
        # Every client reloads the keyboard map when told it changed.
        time.sleep(0.5)


# xmodmap's names of the printable ASCII characters.
_ASCII_NAMES = {
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "apostrophe", "parenleft",
    "parenright", "asterisk", "plus", "comma", "minus", "period", "slash", "colon", "semicolon", "less", "equal",
    "greater", "question", "at", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore", "grave",
    "braceleft", "bar", "braceright", "asciitilde",
}


KEYMAP = Keymap()


class Pupil:
    """The pupil at one phone."""

    def __init__(self, room, phone):
        self.room = room
        self.phone = phone
        self.c = ar.Controls(phone.app)
        # Every message box this pupil met, by its text, and the most that
        # stood on screen at one time.
        self.boxes_seen: list[str] = []
        self.most_boxes = 0

    @property
    def name(self) -> str:
        return self.phone.name

    def read(self) -> ar.Reading:
        return ar.read(self.c)

    # ---- the hand --------------------------------------------------------
    def _still(self):
        """Waits until the window stands at its rest place (not mid-shake)."""
        def settled():
            # A shake puts the window off its place every other 30 ms tick:
            # at rest on every look over a quarter of a second is still.
            for _ in range(8):
                if window_position(self.phone.window) != self.phone.rest:
                    return False
                time.sleep(0.03)
            return True
        try:
            ar_wait(settled, 5)
        except TimeoutError:
            pass

    def close_boxes(self) -> list[str]:
        """A pupil reads a message box and presses its button before going
        on; returns the texts of the boxes closed."""
        closed = []
        for _ in range(5):
            boxes = ar.message_boxes(self.phone.app)
            self.most_boxes = max(self.most_boxes, len(boxes))
            if not boxes:
                break
            text, button = boxes[0]
            closed.append(text)
            self.boxes_seen.append(text)
            if button is None:
                raise AssertionError(f"{self.name}: a box without a button: {text!r}")
            self._press_at(button)
            time.sleep(0.3)
        return closed

    def _press_at(self, node):
        with HAND:
            x, y, w, h = ar.extents(node)
            xdo("mousemove", "--sync", str(x + w // 2), str(y + h // 2))
            xdo("click", "1")
            time.sleep(0.15)

    def click(self, node, where: str = "centre"):
        self.close_boxes()
        with HAND:
            self._still()
            x, y, w, h = ar.extents(node)
            if w <= 0 or h <= 0:
                raise RuntimeError(f"{self.name}: {node.name!r} has no place on screen to click")
            xdo("mousemove", "--sync", str(x + w // 2), str(y + h // 2))
            xdo("click", "1")
            time.sleep(0.15)

    def key(self, name: str):
        """A phone key by its spoken name: メールキー, i-netキー, 上キー ..."""
        self.click(self.c.keys[name])

    def soft(self, which: str):
        node = self.c.by_key["soft_" + which]
        if not ar.showing(node):
            raise AssertionError(f"{self.name}: the {which} soft key is not shown\n{self.read().describe()}")
        self.click(node)

    def pick(self, position: int):
        for attempt in range(3):
            items = ar.list_items(self.c)
            if position >= len(items):
                raise AssertionError(f"{self.name}: no list entry {position}\n{self.read().describe()}")
            try:
                self.click(items[position])
                return
            except (NotImplementedError, RuntimeError):
                # The list was refilled (a new-mail shake ended) between
                # reading it and clicking: read it again.
                if attempt == 2:
                    raise
                time.sleep(0.5)

    def focus(self):
        # No window manager here: the keyboard goes where X's input focus
        # is, so the pupil's phone takes it before each key.
        xdo("windowfocus", "--sync", self.phone.window)

    def press(self, *keys: str):
        self.close_boxes()
        with HAND:
            self.focus()
            xdo("key", "--clearmodifiers", *keys)
            time.sleep(0.1)

    def type_into(self, field: str, text: str):
        """Clicks the field and types the text as on the keyboard, line breaks
        with the Enter key."""
        node = self.c.by_key[field]
        with HAND:
            KEYMAP.ensure(text)
            self.click(node)
            self.focus()
            for n, line in enumerate(text.split("\n")):
                if n:
                    xdo("key", "--clearmodifiers", "Return")
                for part in _chunks(line, 200):
                    xdo("type", "--delay", "3", "--clearmodifiers", "--", part)
            time.sleep(0.2)

    # ---- what a pupil does -------------------------------------------------
    def open_menu(self):
        r = self.read()
        if r.screen == "mail" and r.title.startswith("メール"):
            return
        if r.screen == "mail":
            self.soft("right")
        else:
            self.key("メールキー")
        self.wait_for("the mail menu", lambda r: r.screen == "mail" and "list" in r.shown
                      and r.entries[:1] == ["メール受信 Box"])

    def menu_pick(self, position: int, title: str, what: str) -> ar.Reading:
        """Picks a mail menu entry. A phone that starts shaking (new mail)
        just as the pupil clicks can take the click on the wrong entry; the
        pupil then goes back and picks again, once."""
        for attempt in range(2):
            self.open_menu()
            self.pick(position)
            try:
                return self.wait_for(what, lambda r: r.title == title, 8 if attempt == 0 else 15)
            except AssertionError:
                if attempt:
                    raise
        raise AssertionError("unreachable")

    def open_box(self, which: str):
        """"in" or "out": the inbox or the outbox from the mail menu."""
        prefix = "受信 " if which == "in" else "送信 "
        return self.menu_pick(0 if which == "in" else 1, prefix + self.name, f"the {which}box")

    def compose(self, to: str, subject: str, body: str):
        self.menu_pick(2, "新規メール作成 " + self.name, "the composer")
        if to:
            self.type_into("recipient", to)
        if subject:
            self.type_into("subject", subject)
        if body:
            self.type_into("body", body)
        want = (to, subject, body)
        r = self.wait_for("the composer holding what was typed",
                          lambda r: (r.recipient, r.subject, _plain(r.body)) == want, 10)
        return r

    def send(self):
        self.soft("left")

    def check_mail(self, what: str, ok, timeout: float = 60.0) -> ar.Reading:
        """Opens the inbox again and again, as a pupil checks for mail (each
        opening asks the server), until the list satisfies ok."""
        end = time.monotonic() + timeout
        while True:
            self.open_box("in")
            try:
                return self.wait_for(what, ok, min(6.0, max(0.5, end - time.monotonic())))
            except AssertionError:
                if time.monotonic() > end:
                    raise

    def mails(self, which: str) -> list[dict]:
        """Every mail of a box as the viewer shows it, newest first: the first
        entry clicked, the others reached with the down arrow. A mail that
        arrives meanwhile refills the list and shifts every entry, so the walk
        starts again (the server's spam lesson sends mail of its own)."""
        for _ in range(3):
            r = self.open_box(which)
            out = []
            if not r.entries:
                return out
            self.pick(0)
            for i in range(len(r.entries)):
                if i:
                    self.press("Down")
                v = self.wait_for(f"entry {i} on display", lambda v: v.selected == i)
                if v.entries != r.entries:
                    break
                out.append({"entry": v.entries[i], "address": v.address, "date": v.date, "body": _plain(v.body)})
            else:
                if self.open_box(which).entries == r.entries:
                    return out
        raise AssertionError(f"{self.name}: the {which} box kept changing while it was read")

    def wait_for(self, what: str, ok, timeout: float = 15.0) -> ar.Reading:
        last = [None]

        def probe():
            last[0] = self.read()
            return last[0] if ok(last[0]) else None

        try:
            return ar_wait(probe, timeout)
        except TimeoutError:
            raise AssertionError(f"{self.name}: waited {timeout:.0f} s for {what}; the phone showed:\n"
                                 f"{last[0].describe() if last[0] else '(nothing)'}") from None

    def screenshot(self, label: str) -> str:
        path = os.path.join(self.room.shots, f"{label}-{self.name}.png")
        subprocess.run(["import", "-window", self.phone.window, path], check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path


def ar_wait(probe, timeout: float, interval: float = 0.25):
    end = time.monotonic() + timeout
    while True:
        v = probe()
        if v:
            return v
        if time.monotonic() > end:
            raise TimeoutError
        time.sleep(interval)


def _chunks(text: str, n: int):
    for i in range(0, len(text), n):
        yield text[i:i + n]


def _plain(text: str) -> str:
    # Qt's text interface gives paragraph ends as U+2029 in some versions.
    return text.replace("\u2029", "\n").replace("\r\n", "\n")


def drag_window(phone, x: int, y: int, tries: int = 3):
    """Drags the phone by its body to (x, y), as a pupil puts it in place.
    A phone still starting up may lag the mouse: the drag is repeated from
    where the window then stands."""
    for _ in range(tries):
        with HAND:
            xdo("windowraise", phone.window)
            time.sleep(0.2)
            wx, wy = window_position(phone.window)
            if (wx, wy) == (x, y):
                break
            # A point on the phone's body: the bezel left of its screen.
            sx, sy, sw, sh = ar.extents(ar.Controls(phone.app).web)
            gx, gy = max(wx + 2, sx - 12), sy + sh // 2
            xdo("mousemove", "--sync", str(gx), str(gy))
            xdo("mousedown", "1")
            for k in range(1, 11):
                xdo("mousemove", "--sync", str(gx + (x - wx) * k // 10), str(gy + (y - wy) * k // 10))
                time.sleep(0.08)
            time.sleep(0.3)
            xdo("mouseup", "1")
        time.sleep(1.0)
    phone.rest = window_position(phone.window)
    if phone.rest != (x, y):
        raise RuntimeError(f"{phone.name} stands at {phone.rest} after dragging it to {(x, y)}")
