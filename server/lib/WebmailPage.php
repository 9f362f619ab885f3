<?php
declare(strict_types=1);

namespace Kurivo;

/**
 * The webmail page as the phones load it. Its text, as a browser's innerText
 * gives it, must begin with the first address entry, so the mail text is the
 * first thing in <body>: one inline element whose white-space keeps the line
 * breaks of the bodies. The form comes after it; its inputs show no text and
 * its labels stand after the last record.
 *
 * Form elements by position: 0 sender, 1 recipient, 2 subject, 3 body,
 * 4 the acknowledgement of this answer, 5 "sendid" (empty; a phone that knows
 * it writes the id of the mail it sends, the same for every attempt), then
 * the send button "MailSend".
 */
final class WebmailPage
{
    public static function serve(): void
    {
        // A malformed room is refused before anything is read or written.
        $room = Room::fromRequest();
        header('Content-Type: text/html; charset=UTF-8');
        header('Cache-Control: no-store');
        header('X-Content-Type-Options: nosniff');
        // connect-src: the phone submits the form by a fetch of the page
        // itself and shows the answer in place; the page has no script.
        header("Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; connect-src 'self'; "
            . "form-action 'self'");

        $messages = [];
        $post = $_SERVER['REQUEST_METHOD'] === 'POST';
        if ($post && Origin::foreign($_SERVER)) {
            // Posted by another site's document: nothing is read, stored or taken.
            http_response_code(403);
            $refused = new Answer();
            $refused->messages[] = Origin::REFUSAL;
            echo self::render($refused, $room);
            return;
        }
        $unreadable = $post ? self::unreadable() : null;
        $in = $post && $unreadable === null ? self::postFields() : [];
        // The form's address carries the acknowledgement too, for a request
        // whose fields PHP could not read.
        $ack = $unreadable === null ? (string) ($in['ack'] ?? '') : self::token($_GET['ack'] ?? '');
        $settings = null;
        try {
            $settings = Settings::load();
            $spam = null;
            // Only a mail to the spam lesson's address uses the replies; reading
            // them took a quarter of the time of a poll that changes nothing.
            if (($in['to'] ?? '') === SpamReplies::SENDER) {
                try {
                    $spam = SpamReplies::load($settings->path('spam_replies'));
                } catch (\RuntimeException $e) {
                    error_log('kurivo: ' . $e->getMessage());
                    $messages[] = '迷惑メール教材の返信データが読めません。先生に知らせてください。';
                }
            }
            $db = Store::open($settings);
            $webmail = new Webmail($db, $settings, $spam, $room);
            $address = (string) ($_SERVER['REMOTE_ADDR'] ?? '');
            $answer = $unreadable === null
                ? $webmail->handle($in, $address, time(), self::base())
                : $webmail->handleUnreadable($unreadable, $ack, $address, time());
            array_push($answer->messages, ...$messages);
            $answer->hold = Teacher\RoomNotes::afterPoll($db, $room, (string) ($in['from'] ?? ''), self::base(),
                $address, time());
            self::keepNames($settings, $room, $answer->names, $answer->namesKey);
        } catch (\Throwable $e) {
            error_log('kurivo: ' . $e);
            http_response_code(500);
            // Nothing of the request was kept: the phone's next request must
            // bring the same acknowledgement, and its address list stays.
            $answer = new Answer();
            $answer->ack = self::token($ack);
            $answer->names = $settings === null ? [] : self::lastNames($settings, $room);
            $to = (string) ($in['to'] ?? '');
            if ($to === '' && $unreadable === null) {
                $answer->messages[] = 'サーバーでエラーが起きました。先生に知らせてください。';
            } else {
                // The phone says "sent" whatever the page says: the mail it
                // could not keep comes back at once, in this answer only.
                [$what] = Failure::describe($e);
                $answer->messages[] = "サーバーでエラーが起きたため（{$what}）、メールは送っていません。先生に知らせてください。";
                $zone = $settings?->timezone() ?? new \DateTimeZone(date_default_timezone_get());
                $answer->mails[] = ['sender' => Names::SYSTEM, 'date' => MailText::date(time(), $zone)]
                    + Webmail::notice(MailText::clean((string) ($in['subject'] ?? '')), "サーバーでエラーが起きました（{$what}）。",
                        'しばらくしてから、もう一度送ってください。先生に知らせてください。', $to);
            }
        }
        echo self::render($answer, $room);
    }

    /** @return array<string, string> */
    private static function postFields(): array
    {
        $in = [];
        foreach (['from', 'to', 'subject', 'body', 'ack', 'sendid'] as $k) {
            $v = $_POST[$k] ?? '';
            $in[$k] = is_string($v) ? $v : '';
        }
        return $in;
    }

    /**
     * Why PHP could not read the request's fields, or null: a body over
     * post_max_size leaves no field at all, and max_input_vars drops every
     * field after the limit. Either must not pass for an empty poll.
     */
    private static function unreadable(): ?string
    {
        $length = (int) ($_SERVER['CONTENT_LENGTH'] ?? 0);
        $limit = self::bytes((string) ini_get('post_max_size'));
        if (($limit > 0 && $length > $limit) || ($length > 0 && $_POST === [] && $_FILES === [])) {
            return 'メールが大きすぎて、サーバーが受け取れませんでした。';
        }
        $vars = (int) ini_get('max_input_vars');
        if ($vars > 0 && count($_POST, COUNT_RECURSIVE) >= $vars) {
            return '送られてきた項目が多すぎて、サーバーが受け取れませんでした。';
        }
        return null;
    }

    private static function bytes(string $ini): int
    {
        $n = (int) $ini;
        return match (strtolower(substr(trim($ini), -1))) {
            'g' => $n << 30, 'm' => $n << 20, 'k' => $n << 10, default => $n,
        };
    }

    /** An acknowledgement as the server makes them, or empty. */
    private static function token(mixed $v): string
    {
        return is_string($v) && preg_match('/^[0-9a-f]{32}$/D', $v) ? $v : '';
    }

    /**
     * The rooms' last address lists, kept beside the database (or in the
     * temporary folder for a database server), for an answer the database
     * cannot make: one file for every room, so the folder does not grow with
     * the rooms, holding the lists of the KEPT_ROOMS rooms written last.
     */
    private static function namesFile(Settings $settings): string
    {
        $dsn = $settings->dsn();
        if (str_starts_with($dsn, 'sqlite:') && substr($dsn, 7) !== ':memory:') {
            return substr($dsn, 7) . '.names';
        }
        return sys_get_temp_dir() . '/kurivo-names-' . substr(hash('sha256', $dsn), 0, 16);
    }

    /** How many rooms' lists the file keeps. */
    private const KEPT_ROOMS = 100;

    /** @return array<string, list<string>> room => names, as the file holds them */
    private static function readNames(string $file): array
    {
        $all = json_decode((string) @file_get_contents($file), true);
        return is_array($all) ? $all : [];
    }

    /**
     * @param list<string> $names
     * @param string $key the key the server keeps them under (Lessons::cachedNames): the same list
     *        written once by this web server is not read back and compared at every poll
     */
    private static function keepNames(Settings $settings, Room $room, array $names, string $key = ''): void
    {
        $file = self::namesFile($settings);
        $kept = 'kurivo.kept.' . $file . '#' . $room->id;
        if ($key !== '' && apcu_fetch($kept) === $key) {
            return;
        }
        if ((self::readNames($file)[$room->id] ?? null) === $names) {
            if ($key !== '') {
                apcu_store($kept, $key, 3600);
            }
            return;
        }
        // Rooms written at the same moment must not drop each other's lists.
        $lock = @fopen($file . '.lock', 'c');
        if ($lock === false || !flock($lock, LOCK_EX)) {
            return;
        }
        try {
            $all = self::readNames($file);
            unset($all[$room->id]);
            $all[$room->id] = $names;
            $all = array_slice($all, -self::KEPT_ROOMS, null, true);
            $json = json_encode($all, JSON_UNESCAPED_UNICODE);
            $tmp = $file . '.' . bin2hex(random_bytes(4));
            if ($json === false || @file_put_contents($tmp, $json) === false || !@rename($tmp, $file)) {
                @unlink($tmp);
            }
        } finally {
            flock($lock, LOCK_UN);
            fclose($lock);
        }
    }

    /** @return list<string> */
    private static function lastNames(Settings $settings, Room $room): array
    {
        $names = self::readNames(self::namesFile($settings))[$room->id] ?? null;
        return is_array($names) ? array_values(array_filter($names, 'is_string')) : [];
    }

    /** http://host/path/ of the web root, for links in the spam lesson's mails. */
    private static function base(): string
    {
        $host = (string) ($_SERVER['HTTP_HOST'] ?? '');
        if (!preg_match('/^[A-Za-z0-9.\-]+(:\d+)?$|^\[[0-9A-Fa-f:.]+\](:\d+)?$/', $host)) {
            $host = (string) ($_SERVER['SERVER_NAME'] ?? 'localhost');
        }
        $dir = dirname((string) ($_SERVER['SCRIPT_NAME'] ?? '/webmail/webmail.php'), 2);
        $dir = rtrim(str_replace('\\', '/', $dir), '/');
        return 'http://' . $host . $dir . '/';
    }

    /**
     * The address section as it stands in the page: for a list the server
     * keeps (Answer::$namesKey), made once and kept beside it, since for a
     * school's thousands of names escaping it costs more than the rest of a
     * quiet poll. (Escaping the two sections apart gives the same text: the
     * section ends in ASCII.)
     *
     * @param callable(string): string $h
     */
    private static function addressSectionHtml(Answer $answer, callable $h): string
    {
        if ($answer->namesKey === '') {
            return $h(MailText::addressSection($answer->names));
        }
        $html = apcu_fetch($answer->namesKey . '.html');
        if (!is_string($html)) {
            $html = $h(MailText::addressSection($answer->names));
            apcu_store($answer->namesKey . '.html', $html, 3600);
        }
        return $html;
    }

    /** @param ?Room $room the room the form posts to again; null: the default room */
    public static function render(Answer $answer, ?Room $room = null): string
    {
        $action = ($room ?? Room::default())->withQuery('webmail.php' . ($answer->ack === '' ? '' : '?ack=' . $answer->ack));
        $h = static fn (string $s): string => htmlspecialchars($s, ENT_QUOTES | ENT_SUBSTITUTE | ENT_HTML5, 'UTF-8');
        $notes = '';
        foreach ($answer->messages as $m) {
            // With no mail listed, the notes stand in the mail section: the same rule as for the fields.
            $notes .= '<p class="note">' . $h(MailText::neutralise(CodePage::roundTrip($m))) . '</p>';
        }
        // No white space between the tags before the mail text: it would be
        // text before the first address entry.
        return '<!DOCTYPE html><html lang="ja"><head><meta charset="UTF-8">'
            . '<meta name="viewport" content="width=device-width, initial-scale=1">'
            . '<title>webmail</title><style>'
            . 'body{margin:4px;font:12px sans-serif}'
            . '#mailtext{white-space:pre-wrap;word-break:break-all}'
            . '.note{color:#b00;margin:6px 0}'
            . 'form{margin-top:8px}label{display:block;margin:2px 0}'
            . 'input[type=text],textarea{width:180px;font-size:12px}'
            . '</style></head><body>'
            . '<span id="mailtext">' . self::addressSectionHtml($answer, $h) . $h(MailText::records($answer->mails)) . '</span>'
            . $notes
            . '<form method="post" action="' . $h($action) . '" accept-charset="UTF-8" autocomplete="off">'
            . '<label>差出人 <input type="text" name="from" value=""></label>'
            . '<label>宛先 <input type="text" name="to" value=""></label>'
            . '<label>件名 <input type="text" name="subject" value=""></label>'
            . '<label>本文 <textarea name="body" rows="3"></textarea></label>'
            . '<input type="hidden" name="ack" value="' . $h($answer->ack) . '">'
            . '<input type="hidden" name="sendid" value="">'
            . '<button type="submit" id="MailSend" name="MailSend" value="1">送信</button>'
            . '</form>'
            // After the form and hidden, so that no text of it reaches the answer's text: a phone
            // that does not know it reads the answer as before.
            . ($answer->hold === null ? ''
                : '<div id="kurivo-hold" hidden>' . $h(MailText::neutralise(CodePage::roundTrip($answer->hold))) . '</div>')
            . "</body></html>\n";
    }
}
