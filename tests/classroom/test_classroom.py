#!/usr/bin/python3
"""The classroom in a box, end to end: real phones, each its own PC, send
each other mail through the real class server while a pupil works each
phone through the X server and the test reads the phones through AT-SPI.

    /usr/bin/python3 test_classroom.py --build BUILD_DIR [--phones tall,compact,tall] [-v]

Exit 77 (skipped) when not root; a failure to build the room as root is an
error with the reason.
"""
from __future__ import annotations

import argparse
import collections
import contextlib
import datetime
import os
import re
import subprocess
import sys
import time
import unittest
import zoneinfo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import atspi_reader as ar  # noqa: E402
import classroom  # noqa: E402
import driver  # noqa: E402

ARGS = argparse.Namespace(build="", phones="tall,compact,tall")
ROOM: classroom.Classroom | None = None
PUPILS: list[driver.Pupil] = []
# Every mail a phone must hold in its inbox, exactly once: (sender, subject, body)
# as the receiving phone shows them.
LEDGER: dict[str, list[tuple[str, str, str]]] = collections.defaultdict(list)
SERVER_ZONE = zoneinfo.ZoneInfo("Asia/Tokyo")
SYSTEM_SENDER = "kurivo-server"
# Two kinds of text the phones carry: what the pupil types, and what the
# receiving phone shows. The server shows the page's separator signs in a
# subject or body with a fullwidth ＃, so they cannot split a mail.
MARKERS_SENT = "印#c#と#s#と#WebMailNameEnd#"
MARKERS_SHOWN = "印＃c＃と＃s＃と＃WebMailNameEnd＃"


def setUpModule():
    global ROOM
    ROOM = classroom.Classroom(ARGS.build, ARGS.phones.split(","), settings={"timezone": '"Asia/Tokyo"'})
    try:
        ROOM.__enter__()
        PUPILS.extend(driver.Pupil(ROOM, p) for p in ROOM.phones)
        # The lesson begins with every pupil opening the mail menu, which
        # checks mail and so enters the phone in the class's address list:
        # mail to a phone the server has not seen yet comes back.
        for p in PUPILS:
            p.open_menu()
        for p in PUPILS:
            p.open_box("in")
    except BaseException:
        ROOM.close()
        raise


def tearDownModule():
    if ROOM is not None:
        ROOM.close()
        if os.path.isdir(ROOM.shots):
            print(f"screenshots and logs kept in {ROOM.root}", file=sys.stderr)


def length_limit(key: str) -> int:
    text = open(os.path.join(ROOM.server_dir, "config", "settings.ini"), encoding="utf-8").read()
    return int(re.search(rf"^{key}\s*=\s*(\d+)", text, re.M).group(1))


def fill(prefix: str, n: int, line: int = 0) -> str:
    """A text of exactly n characters: the prefix, then kana, with a line
    break every `line` characters when line > 0."""
    kana = "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
    out = list(prefix)
    i = 0
    while len(out) < n:
        if line and len(out) % line == line - 1:
            out.append("\n")
        else:
            out.append(kana[i % len(kana)])
            i += 1
    return "".join(out[:n])


class ClassroomCase(unittest.TestCase):
    maxDiff = None

    @contextlib.contextmanager
    def showing_phones(self, label: str):
        """On any failure, what every phone showed and where its picture is."""
        try:
            yield
        except BaseException:
            report = [f"--- what each phone showed ({label}) ---"]
            for p in PUPILS + getattr(self, "extra", []):
                with contextlib.suppress(Exception):
                    shot = p.screenshot(label)
                    report.append(f"{p.name} ({p.phone.skin}, {p.phone.address}) screenshot {shot}\n"
                                  f"{p.read().describe()}\n  boxes: {message_boxes(p)}")
            print("\n".join(report), file=sys.stderr)
            raise

    def send(self, sender: driver.Pupil, to: str, subject: str, body: str):
        sender.compose(to, subject, body)
        sender.send()
        sender.wait_for("the mail menu after sending", lambda r: r.title.startswith("メール"))

    def assert_inbox(self, pupil: driver.Pupil, tag: str, want: list[tuple[str, str, str]], timeout: float = 60):
        """The mails whose subject holds the tag: exactly these, each once,
        from the named sender, dated by the server within the last hour."""
        pupil.check_mail(f"{len(want)} mails tagged {tag}",
                         lambda r: sum(tag in e for e in r.entries) >= len(want), timeout)
        got = [m for m in pupil.mails("in") if tag in m["entry"]]
        seen = collections.Counter((m["address"].removeprefix("差出人 "), m["entry"], m["body"]) for m in got)
        self.assertEqual(seen, collections.Counter(want), f"{pupil.name}'s inbox, mails tagged {tag}")
        now = datetime.datetime.now(SERVER_ZONE).replace(tzinfo=None)
        for m in got:
            stamp = re.fullmatch(r"日時 (\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})", m["date"])
            self.assertIsNotNone(stamp, f"date line {m['date']!r}")
            when = datetime.datetime.strptime(stamp.group(1), "%Y/%m/%d %H:%M:%S")
            self.assertLess(abs((now - when).total_seconds()), 3600, m["date"])
        return got

    def assert_ledger(self):
        """Each inbox, apart from the server's and spam_Mail's mail, is
        exactly the ledger: every mail once."""
        for p in PUPILS:
            got = collections.Counter(
                (m["address"].removeprefix("差出人 "), m["entry"], m["body"]) for m in p.mails("in")
                if m["address"] not in (f"差出人 {SYSTEM_SENDER}", "差出人 spam_Mail"))
            want = collections.Counter(LEDGER[p.name])
            self.assertEqual(got, want, f"{p.name}: missing {dict(want - got)}, not in the ledger {dict(got - want)}")

    def assert_outbox(self, pupil: driver.Pupil, tag: str, want: list[tuple[str, str, str]]):
        got = [m for m in pupil.mails("out") if tag in m["entry"]]
        seen = collections.Counter((m["address"].removeprefix("宛先 "), m["entry"], m["body"]) for m in got)
        self.assertEqual(seen, collections.Counter(want), f"{pupil.name}'s outbox, mails tagged {tag}")


def message_boxes(pupil: driver.Pupil) -> list[str]:
    """The message boxes the phone has on screen, by their text."""
    return [text for text, _ in ar.message_boxes(pupil.phone.app)]


class T1Mail(ClassroomCase):
    def test_1_every_pair_both_ways(self):
        """Japanese text, line breaks and separator signs between every
        pair; the longest allowed subject and body between the first two."""
        tag = "【組】"
        long_subject = fill(tag + "最長の題名", length_limit("max_subject_length"))
        long_body = fill("最長の本文です。\n", length_limit("max_body_length"), line=40)
        rows = []
        for s in PUPILS:
            for r in PUPILS:
                if s is not r:
                    rows.append((s, r, f"{tag}{s.name}から{r.name}へ　こんにちは",
                                 f"{r.name}さん、元気？\n二行目です。{MARKERS_SENT}\n\n{s.name}より"))
        rows.append((PUPILS[0], PUPILS[1], long_subject, long_body))
        rows.append((PUPILS[1], PUPILS[0], long_subject, long_body))
        with self.showing_phones("pairs"):
            for s, r, subject, body in rows:
                with self.subTest(sender=s.name, to=r.name, length=len(body)):
                    self.send(s, r.name, subject, body)
            for p in PUPILS:
                want = [(s.name, sub, body.replace(MARKERS_SENT, MARKERS_SHOWN))
                        for s, r, sub, body in rows if r is p]
                self.assert_inbox(p, tag, want)
                LEDGER[p.name] += want
            for p in PUPILS:
                self.assert_outbox(p, tag, [(r.name, sub, body) for s, r, sub, body in rows if s is p])

    def test_2_all_send_in_the_same_second(self):
        """Every phone presses send at once, each to the next phone round
        the room: every mail arrives once, all stored in the same second
        or the next."""
        tag = "【一斉】"
        with self.showing_phones("same-second"):
            ring = list(zip(PUPILS, PUPILS[1:] + PUPILS[:1]))
            for s, r in ring:
                s.compose(r.name, f"{tag}{s.name}より", f"同時に送ります。\n{s.name}")
            # One xdotool command: the clicks follow each other within milliseconds.
            clicks = []
            with driver.HAND:
                for s, _ in ring:
                    s._still()
                    x, y, w, h = ar.extents(s.c.by_key["soft_left"])
                    clicks += ["mousemove", str(x + w // 2), str(y + h // 2), "click", "1"]
                start = time.monotonic()
                driver.xdo(*clicks)
                took = time.monotonic() - start
            self.assertLess(took, 1.0, "the clicks took longer than a second")
            dates = []
            for s, r in ring:
                want = [(s.name, f"{tag}{s.name}より", f"同時に送ります。\n{s.name}")]
                got = self.assert_inbox(r, tag, want)
                LEDGER[r.name] += want
                dates.append(datetime.datetime.strptime(got[0]["date"][3:], "%Y/%m/%d %H:%M:%S"))
            self.assertLessEqual((max(dates) - min(dates)).total_seconds(), 1, dates)


class T2Refusals(ClassroomCase):
    # (case, recipient, subject, body, what the notice must quote)
    ROWS = [
        ("subject too long", "PC02", lambda: fill("【長題】", length_limit("max_subject_length") + 1), "題名が長い"),
        ("body too long", "PC02", lambda: "【長本】本文が長い",
         lambda: fill("長すぎる本文", length_limit("max_body_length") + 1, line=50)),
        ("mistyped recipient", "PC5", lambda: "【宛違】宛先の打ち間違い", "届かないはず"),
    ]

    def _cases(self):
        for case, to, subject, body in self.ROWS:
            yield case, to, subject() if callable(subject) else subject, body() if callable(body) else body

    def test_1_refused_mail_reaches_nobody(self):
        """What the server refuses is never delivered: not to the named
        phone, not to any other."""
        sender = PUPILS[0]
        with self.showing_phones("refused-nobody"):
            for case, to, subject, body in self._cases():
                with self.subTest(case):
                    self.send(sender, to, subject, body)
            # A poll round of every phone later, none holds any of them.
            time.sleep(21)
            for p in PUPILS:
                r = p.open_box("in")
                for case, to, subject, body in self._cases():
                    self.assertNotIn(subject, r.entries, f"{case}: {p.name} got the refused mail")

    def test_2_pupil_is_told(self):
        """Each refused send comes back to the sender as a notice from the
        server that quotes its subject; the teacher's list shows it."""
        sender = PUPILS[0]
        with self.showing_phones("refused-told"):
            # The refusals were sent two poll rounds ago (the test before).
            got = [m for m in sender.mails("in") if m["address"] == f"差出人 {SYSTEM_SENDER}"]
            for case, to, subject, body in self._cases():
                with self.subTest(case):
                    quoted = subject[:20]
                    hits = [m for m in got if quoted in m["entry"] or quoted in m["body"]]
                    self.assertEqual(len(hits), 1, f"{case}: notices quoting {quoted!r}: {got!r}")
            listing = teacher_listing(SYSTEM_SENDER)
            for case, to, subject, body in self._cases():
                self.assertIn(subject[:20], listing, f"{case}: the teacher's list")

    def test_3_taken_name_gets_nothing_of_the_owner(self):
        """A second PC under a name already taken neither reads the owner's
        mail nor sends as the owner."""
        owner = PUPILS[1]
        with self.showing_phones("taken-name"):
            impostor = self._impostor(owner.name)
            self.send(PUPILS[0], owner.name, "【本物】本物あて", "本物だけが読める")
            LEDGER[owner.name].append((PUPILS[0].name, "【本物】本物あて", "本物だけが読める"))
            self.send(impostor, PUPILS[2].name, "【偽物】なりすまし", "偽物から")
            self.assert_inbox(owner, "【本物】", [(PUPILS[0].name, "【本物】本物あて", "本物だけが読める")])
            time.sleep(21)
            r = impostor.open_box("in")
            self.assertNotIn("【本物】本物あて", r.entries)
            r = PUPILS[2].open_box("in")
            self.assertFalse([e for e in r.entries if "【偽物】" in e], r.entries)

    def test_4_taken_name_is_told_once(self):
        """The PC refused for a taken name gets one notice saying so."""
        owner = PUPILS[1]
        with self.showing_phones("taken-name-told"):
            impostor = self._impostor(owner.name)
            impostor.open_box("in")
            impostor.wait_for("a notice from the server",
                              lambda r: any(r.entries), 45)
            time.sleep(21)
            got = [m for m in impostor.mails("in") if m["address"] == f"差出人 {SYSTEM_SENDER}"]
            self.assertEqual(len(got), 1, got)
            self.assertIn(owner.name, got[0]["entry"] + got[0]["body"])

    def _impostor(self, name: str) -> driver.Pupil:
        extra = getattr(T2Refusals, "extra_pupil", None)
        if extra is None:
            phone = ROOM.add_phone(name, "compact", wait=True)
            extra = driver.Pupil(ROOM, phone)
            T2Refusals.extra_pupil = extra
        self.extra = [extra]
        return extra


def teacher_listing(name: str) -> str:
    r = subprocess.run(["php", os.path.join(ROOM.server_dir, "tools", "mails.php"), name],
                       env=dict(os.environ, KURIVO_SETTINGS=ROOM.settings_file), stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, text=True)
    return r.stdout


class T3SpamLesson(ClassroomCase):
    def test_menu_to_first_reply(self):
        """From the lesson menu through the registration page and the
        prefilled mail to spam_Mail, to the first reply and its link."""
        p = PUPILS[-1]
        with self.showing_phones("spam"):
            if p.read().screen != "web":
                p.open_menu()
                p.soft("right")
                p.wait_for("the web screen", lambda r: r.screen == "web")
                # The page's places settle once the view is back on screen.
                time.sleep(1.5)
            click_link(p, "迷惑メール")
            click_link(p, "無料会員登録")
            r = p.wait_for("the prefilled registration mail",
                           lambda r: r.title == "新規メール作成 " + p.name and r.recipient == "spam_Mail", 20)
            self.assertTrue(r.subject, "the registration mail has a subject")
            p.send()
            p.check_mail("the first reply from spam_Mail", lambda r: any("ご登録完了" in e for e in r.entries))
            mail = [m for m in p.mails("in") if "ご登録完了" in m["entry"]]
            self.assertEqual(len(mail), 1, mail)
            self.assertEqual(mail[0]["address"], "差出人 spam_Mail")
            self.assertIn(f"{p.name} 様", mail[0]["body"])
            link = f"http://{ROOM.server_address}:{classroom.SERVER_PORT}/lessons/spam/member.php"
            self.assertIn(link, mail[0]["body"])
            # The first reply is the newest spam mail: select it and open its link.
            r = p.open_box("in")
            p.pick(r.entries.index(mail[0]["entry"]))
            p.wait_for("the 表示 soft key", lambda r: r.soft_keys.get("centre") == "表示")
            p.soft("centre")
            p.wait_for("the member page", lambda r: r.screen == "web")
            driver.ar_wait(lambda: ar.document_title(p.c) == "プレミアム会員ページ", 20)


def click_link(p: driver.Pupil, words: str):
    """Clicks the page's link that holds the words, and again if the page
    did not change (a view just moved back onto the screen may still report
    its old place)."""
    def links():
        # The page's accessible tree is made anew when the web screen comes
        # back: look it up from the application each time (and again later
        # while the phone's screen is still being rebuilt).
        try:
            p.c = ar.Controls(p.phone.app)
        except RuntimeError:
            return []
        return ar.web_links(p.c)

    for _ in range(3):
        try:
            link = driver.ar_wait(lambda: next((n for name, n in links() if words in name), None), 20)
        except TimeoutError:
            raise AssertionError(f"{p.name}: no link {words!r} on the page; links: "
                                 f"{[name for name, _ in links()]}") from None
        # The page reports its places from where the view last stood (it is
        # parked off the screen while a mail screen is up); the view itself
        # knows where it is now, so the link is placed inside the page.
        x, y, w, h = ar.extents(link)
        dx, dy, _, _ = ar.extents(ar.document_of(p.c))
        vx, vy, _, _ = ar.extents(p.c.web)
        with driver.HAND:
            p._still()
            driver.xdo("mousemove", "--sync", str(x - dx + vx + w // 2), str(y - dy + vy + h // 2))
            driver.xdo("click", "1")

        def moved_on():
            if p.read().screen != "web":
                return True
            names = [name for name, _ in links()]
            return names and not any(words in name for name in names)
        with contextlib.suppress(TimeoutError):
            driver.ar_wait(moved_on, 6)
            return


class T4Ledger(ClassroomCase):
    def test_nothing_doubled_later(self):
        """A poll round later still every mail once: each inbox, apart from
        the server's and spam_Mail's, is exactly the ledger."""
        with self.showing_phones("ledger"):
            time.sleep(21)
            self.assert_ledger()
            # With the server up, no key the pupils pressed raised a box.
            self.assertEqual({p.name: p.boxes_seen for p in PUPILS}, {p.name: [] for p in PUPILS})


class T5Outage(ClassroomCase):
    def test_1_server_away_for_a_minute(self):
        """The class server stopped by its process id for a minute mid-lesson
        and started again: every phone shows lost signal meanwhile; a key
        raises at most one box at a time, naming the server's address, and a
        timed poll none; the screens still draw; then every phone recovers by
        itself and nothing is lost or doubled."""
        a, b, c = PUPILS[0], PUPILS[1], PUPILS[-1]
        webmail = f"http://{ROOM.server_address}:{classroom.SERVER_PORT}/"
        with self.showing_phones("outage"):
            self.send(c, a.name, "【停止前】止まる直前", "止まる直前に送った")
            LEDGER[a.name].append((c.name, "【停止前】止まる直前", "止まる直前に送った"))
            os.kill(ROOM.server_proc.pid, 15)
            ROOM.server_proc.wait(10)
            # Whatever still answers is counted against `run` (next test)
            # and then stopped, so that the phones meet a real outage.
            with contextlib.suppress(TimeoutError):
                driver.ar_wait(lambda: not ROOM.server_answers(), 5)
            T5Outage.workers_left = left = ROOM.server_pids()
            for pid in left:
                with contextlib.suppress(ProcessLookupError):
                    os.kill(pid, 9)
            driver.ar_wait(lambda: not ROOM.server_answers(), 10)
            stopped = time.monotonic()
            seen = {p.name: len(p.boxes_seen) for p in PUPILS}

            # A send while the server is away: never reported sent meanwhile.
            b.compose(c.name, "【停止中】止まっている間に", "止まっている間に書いた")
            b.send()
            banners = set()
            end = time.monotonic() + 5
            while time.monotonic() < end:
                banners.add(b.read().banner)
                time.sleep(0.2)
            self.assertNotIn("送信しました", banners, "reported sent while the server was away")
            # The screens draw from the mail in memory.
            for p in PUPILS:
                for which in ("out", "in"):
                    p.open_box(which)
                p.close_boxes()
            last_key = time.monotonic()
            for p in PUPILS:
                for text in p.boxes_seen[seen[p.name]:]:
                    self.assertIn(webmail, text, f"{p.name}: the box does not name the server")
                self.assertLessEqual(p.most_boxes, 1, f"{p.name}: more than one box at a time")
            # Only timed polls now, for more than one interval: no box, 圏外.
            time.sleep(max(0, 23 - (time.monotonic() - last_key)))
            for p in PUPILS:
                self.assertEqual(message_boxes(p), [], f"{p.name}: a timed poll raised a box")
                self.assertTrue(signal_lost(p), f"{p.name} does not show 圏外")
            time.sleep(max(0, 60 - (time.monotonic() - stopped)))

            ROOM.start_server()
            back = time.monotonic()
            for p in PUPILS:
                driver.ar_wait(lambda p=p: not signal_lost(p), 45)
            T5Outage.recovered_after = time.monotonic() - back
            r = b.read()
            if r.title.startswith("新規メール作成") and "止まっている間に書いた" in r.body:
                b.send()   # it stayed in the composer: the pupil sends it again
                print("\n[the mail written during the outage stayed in the composer]", file=sys.stderr)
            else:
                print("\n[the mail written during the outage waited and went out by itself]", file=sys.stderr)
            LEDGER[c.name].append((b.name, "【停止中】止まっている間に", "止まっている間に書いた"))
            self.assert_inbox(a, "【停止前】", [(c.name, "【停止前】止まる直前", "止まる直前に送った")])
            self.assert_inbox(c, "【停止中】", [(b.name, "【停止中】止まっている間に", "止まっている間に書いた")])
            ring = list(zip(PUPILS, PUPILS[1:] + PUPILS[:1]))
            for s, r in ring:
                self.send(s, r.name, f"【復帰】{s.name}より", "戻った")
                LEDGER[r.name].append((s.name, f"【復帰】{s.name}より", "戻った"))
            for s, r in ring:
                self.assert_inbox(r, "【復帰】", [(s.name, f"【復帰】{s.name}より", "戻った")])
            time.sleep(21)
            self.assert_ledger()
            print(f"\n[the phones showed signal again {T5Outage.recovered_after:.1f} s after the server "
                  f"was back]", file=sys.stderr)

    def test_2_run_stops_as_one(self):
        """Stopping `run` by its process id stopped every worker."""
        self.assertEqual(getattr(T5Outage, "workers_left", None), [])


class T6Rooms(ClassroomCase):
    def test_two_rooms_one_server(self):
        """Two PCs of another computer room, whose url.txt names the room,
        one of them under a computer name this room has too: each room's
        mail stays in it, and a name only the other room has is unknown
        here."""
        here, neighbour = PUPILS[0], PUPILS[1]
        twin = driver.Pupil(ROOM, ROOM.add_phone(here.name, "compact", wait=True, room="2-1"))
        other = driver.Pupil(ROOM, ROOM.add_phone("PC21", "tall", wait=True, room="2-1"))
        self.extra = [twin, other]
        with self.showing_phones("rooms"):
            for p in (twin, other):
                p.open_menu()
            self.send(other, here.name, "【教室】隣の教室から", "2-1の中だけ")
            self.send(twin, other.name, "【教室】同じ名前から", "2-1の同名の機械")
            self.send(neighbour, here.name, "【教室】この教室から", "既定の教室の中だけ")
            LEDGER[here.name].append((neighbour.name, "【教室】この教室から", "既定の教室の中だけ"))
            self.send(neighbour, other.name, "【教室】よその名前へ", "届かないはず")
            self.assert_inbox(twin, "【教室】", [(other.name, "【教室】隣の教室から", "2-1の中だけ")])
            self.assert_inbox(other, "【教室】", [(twin.name, "【教室】同じ名前から", "2-1の同名の機械")])
            self.assert_inbox(here, "【教室】", [(neighbour.name, "【教室】この教室から", "既定の教室の中だけ")])
            # The name only the other room has is refused here, with the
            # server's notice to the sender.
            neighbour.check_mail("the notice for a name of the other room",
                                 lambda r: any("よその名前へ" in e for e in r.entries), 60)
            notices = [m for m in neighbour.mails("in") if m["address"] == f"差出人 {SYSTEM_SENDER}"
                       and "よその名前へ" in m["entry"] + m["body"]]
            self.assertEqual(len(notices), 1, notices)
            # A poll round later still exactly those, once each.
            time.sleep(21)
            self.assert_inbox(twin, "【教室】", [(other.name, "【教室】隣の教室から", "2-1の中だけ")])
            self.assert_inbox(other, "【教室】", [(twin.name, "【教室】同じ名前から", "2-1の同名の機械")])
            self.assert_inbox(here, "【教室】", [(neighbour.name, "【教室】この教室から", "既定の教室の中だけ")])


def signal_lost(p: driver.Pupil) -> bool:
    """The status bar's lost-signal mark (shown as 圏外; a screen reader says
    電波 and that the class server cannot be reached) is on screen."""
    node = ar.find_label(p.phone.app, "電波") or ar.find_label(p.phone.app, "圏外")
    return node is not None and ar.showing(node)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the build folder holding app/kurivo-tall and -compact")
    parser.add_argument("--phones", default=ARGS.phones, help="skins of the phones, comma-separated")
    args, rest = parser.parse_known_args()
    ARGS.build, ARGS.phones = args.build, args.phones
    try:
        classroom.check_machine()
    except classroom.CannotBuild as e:
        print(f"classroom test: {e}", file=sys.stderr)
        sys.exit(77 if os.geteuid() != 0 else 1)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
