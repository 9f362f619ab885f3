"""Reads a phone as a screen reader does: through AT-SPI, by the names and
descriptions the phone gives its controls."""
from __future__ import annotations

from dataclasses import dataclass, field

import pyatspi


def find_application(pid: int):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        try:
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def showing(node) -> bool:
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def text_of(node) -> str:
    try:
        return node.queryText().getText(0, -1)
    except Exception:
        return ""


def extents(node) -> tuple[int, int, int, int]:
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


# Labels are told apart by their description, fields and keys by their name.
LABELS = {
    "画面の題名": "title",
    "お知らせ": "banner",
    "差出人または宛先": "address",
    "日時または本文の見出し": "date",
    "左ソフトキー": "soft_left",
    "右ソフトキー": "soft_right",
    "中央上ソフトキー": "soft_up",
    "中央下ソフトキー": "soft_centre",
}
FIELDS = {("combo box", "宛先"): "recipient", ("text", "題名"): "subject", ("text", "本文"): "body",
          ("text", "URL"): "url"}


class Controls:
    """The accessible objects of one phone, found once by name and description."""

    def __init__(self, app):
        self.app = app
        self.by_key: dict[str, object] = {}
        self.keys: dict[str, object] = {}
        self.web = None
        self.mail_panel = None
        self.url_panel = None
        self.list = None
        self._walk(app, 0)
        missing = {"title", "banner", "address", "date", "soft_left", "soft_right", "soft_up", "soft_centre",
                   "recipient", "subject", "body"} - set(self.by_key)
        if missing or self.list is None or self.mail_panel is None:
            raise RuntimeError(f"the phone's accessible tree lacks {sorted(missing)}")

    def _walk(self, node, depth):
        role = node.getRoleName()
        name, desc = node.name, node.description
        if role == "label" and desc in LABELS:
            self.by_key[LABELS[desc]] = node
        elif (role, name) in FIELDS:
            self.by_key[FIELDS[(role, name)]] = node
        elif role == "push button":
            self.keys[name] = node
        elif role == "list" and name == "一覧":
            self.list = node
        elif name == "メール画面":
            self.mail_panel = node
        elif name == "URL入力画面":
            self.url_panel = node
        elif name == "ウェブ画面":
            self.web = node
        if role.startswith("document") or name == "メールのページ" or depth > 6:
            return
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                self._walk(child, depth + 1)


@dataclass
class Reading:
    """What the phone shows at one moment, as its screen reader would say it."""

    screen: str                       # "mail", "url" or "web"
    title: str = ""
    banner: str = ""                  # "" when not shown
    entries: list[str] = field(default_factory=list)
    selected: int = -1
    address: str = ""
    date: str = ""
    body: str = ""
    recipient: str = ""
    subject: str = ""
    soft_keys: dict[str, str] = field(default_factory=dict)
    shown: set[str] = field(default_factory=set)

    def describe(self) -> str:
        lines = [f"screen={self.screen} title={self.title!r} banner={self.banner!r}"]
        if "list" in self.shown:
            lines.append(f"  list (selected {self.selected}): {self.entries!r}")
        for k in ("address", "date", "recipient", "subject", "body"):
            if k in self.shown:
                lines.append(f"  {k}: {getattr(self, k)!r}")
        lines.append(f"  soft keys: {self.soft_keys!r}")
        return "\n".join(lines)


def read(c: Controls) -> Reading:
    if showing(c.mail_panel):
        r = Reading("mail")
    elif c.url_panel is not None and showing(c.url_panel):
        r = Reading("url")
        return r
    else:
        return Reading("web")
    for key, node in c.by_key.items():
        if not showing(node):
            continue
        r.shown.add(key)
        if key in ("title", "banner", "address", "date"):
            setattr(r, key, node.name)
        elif key.startswith("soft_"):
            r.soft_keys[key[5:]] = node.name
        elif key in ("subject", "body", "recipient"):
            setattr(r, key, text_of(node) if key != "recipient" else recipient_text(node))
    if showing(c.list):
        r.shown.add("list")
        for i in range(c.list.childCount):
            item = c.list.getChildAtIndex(i)
            r.entries.append(item.name)
            if item.getState().contains(pyatspi.STATE_SELECTED):
                r.selected = i
    return r


def recipient_text(combo) -> str:
    # The editable combo box holds its edit as a text child.
    for i in range(combo.childCount):
        child = combo.getChildAtIndex(i)
        if child.getRoleName() == "text":
            return text_of(child)
    return text_of(combo)


def list_items(c: Controls) -> list:
    return [c.list.getChildAtIndex(i) for i in range(c.list.childCount)]


def web_links(c: Controls) -> list[tuple[str, object]]:
    """The links of the page on the web screen, as a screen reader lists them."""
    found = []

    def walk(node, depth):
        if depth > 40:
            return
        try:
            role = node.getRoleName()
        except Exception:
            return
        if role == "link":
            found.append((node.name or text_of(node), node))
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                walk(child, depth + 1)

    if c.web is not None:
        walk(c.web, 0)
    return found


def dump(node, depth=0, out=None):
    """The whole tree as text, for a developer looking at a failure."""
    out = [] if out is None else out
    try:
        role = node.getRoleName()
        out.append(f"{'  ' * depth}{role} name={node.name!r} desc={node.description!r} "
                   f"showing={showing(node)} text={text_of(node)!r}")
        if role.startswith("document") or depth > 8:
            return out
        for i in range(node.childCount):
            dump(node.getChildAtIndex(i), depth + 1, out)
    except Exception as e:
        out.append(f"{'  ' * depth}<error {e}>")
    return out


def find_label(app, name: str):
    """A label of the phone by its spoken text, wherever it lies."""
    def walk(node, depth):
        if depth > 6 or node is None:
            return None
        try:
            role = node.getRoleName()
            if role == "label" and node.name == name:
                return node
            if role.startswith("document"):
                return None
            for i in range(node.childCount):
                hit = walk(node.getChildAtIndex(i), depth + 1)
                if hit is not None:
                    return hit
        except Exception:
            return None
        return None
    return walk(app, 0)


def document_of(c: Controls):
    """The page's document node inside the web screen."""
    def walk(node, depth):
        if node is None or depth > 4:
            return None
        if node.getRoleName().startswith("document"):
            return node
        for i in range(node.childCount):
            hit = walk(node.getChildAtIndex(i), depth + 1)
            if hit is not None:
                return hit
        return None
    return walk(c.web, 0) if c.web is not None else None


def document_title(c: Controls) -> str:
    """The title of the page on the web screen, as a screen reader names it."""
    doc = document_of(c)
    return doc.name if doc is not None else ""


PHONE_BOX = "携帯の画面のお知らせ"


def _phone_boxes(node, depth, found):
    """The phone's own boxes, drawn inside its screen, newest last."""
    if node is None or depth > 8:
        return
    try:
        if node.description == PHONE_BOX:
            if showing(node):
                found.append(node)
            return
        if node.getRoleName().startswith("document"):
            return
        for i in range(node.childCount):
            _phone_boxes(node.getChildAtIndex(i), depth + 1, found)
    except Exception:
        return


def message_boxes(app) -> list[tuple[str, object]]:
    """The message boxes the phone has on screen, desktop ones and those
    drawn inside the phone's screen: their text and button."""
    out = []
    windows = []
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        try:
            if w is None or not showing(w):
                continue
            if w.getRoleName() in ("alert", "dialog"):
                windows.append(w)
            else:
                inside = []
                _phone_boxes(w, 0, inside)
                windows.extend(reversed(inside))
        except Exception:
            continue
    for w in windows:
        texts, buttons = [], []

        def walk(node, depth):
            if node is None or depth > 4:
                return
            role = node.getRoleName()
            if role == "push button":
                buttons.append(node)
            elif role == "label" and node.name:
                texts.append(node.name)
            for j in range(node.childCount):
                walk(node.getChildAtIndex(j), depth + 1)
        walk(w, 0)
        out.append((" / ".join(texts), buttons[0] if buttons else None))
    return out
