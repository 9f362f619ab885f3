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
 * 4 the acknowledgement of this answer, then the send button "MailSend".
 */
final class WebmailPage
{
    public static function serve(): void
    {
        header('Content-Type: text/html; charset=UTF-8');
        header('Cache-Control: no-store');
        header('X-Content-Type-Options: nosniff');
        header("Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");

        $messages = [];
        try {
            $settings = Settings::load();
            $spam = null;
            try {
                $spam = SpamReplies::load($settings->path('spam_replies'));
            } catch (\RuntimeException $e) {
                error_log('kurivo: ' . $e->getMessage());
                $messages[] = '迷惑メール教材の返信データが読めません。先生に知らせてください。';
            }
            $webmail = new Webmail(Store::open($settings), $settings, $spam);
            $in = $_SERVER['REQUEST_METHOD'] === 'POST' ? self::postFields() : [];
            $answer = $webmail->handle($in, (string) ($_SERVER['REMOTE_ADDR'] ?? ''), time(), self::base());
            array_push($answer->messages, ...$messages);
        } catch (\Throwable $e) {
            error_log('kurivo: ' . $e);
            http_response_code(500);
            $answer = new Answer();
            $answer->messages[] = 'サーバーでエラーが起きました。先生に知らせてください。';
        }
        echo self::render($answer);
    }

    /** @return array<string, string> */
    private static function postFields(): array
    {
        $in = [];
        foreach (['from', 'to', 'subject', 'body', 'ack'] as $k) {
            $v = $_POST[$k] ?? '';
            $in[$k] = is_string($v) ? $v : '';
        }
        return $in;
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

    public static function render(Answer $answer): string
    {
        $h = static fn (string $s): string => htmlspecialchars($s, ENT_QUOTES | ENT_SUBSTITUTE | ENT_HTML5, 'UTF-8');
        $notes = '';
        foreach ($answer->messages as $m) {
            $notes .= '<p class="note">' . $h(MailText::neutralise($m)) . '</p>';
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
            . '<span id="mailtext">' . $h($answer->text()) . '</span>'
            . $notes
            . '<form method="post" action="webmail.php" accept-charset="UTF-8" autocomplete="off">'
            . '<label>差出人 <input type="text" name="from" value=""></label>'
            . '<label>宛先 <input type="text" name="to" value=""></label>'
            . '<label>件名 <input type="text" name="subject" value=""></label>'
            . '<label>本文 <textarea name="body" rows="3"></textarea></label>'
            . '<input type="hidden" name="ack" value="' . $h($answer->ack) . '">'
            . '<button type="submit" id="MailSend" name="MailSend" value="1">送信</button>'
            . "</form></body></html>\n";
    }
}
