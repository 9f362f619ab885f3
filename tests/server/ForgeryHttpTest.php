<?php
declare(strict_types=1);

use Kurivo\Store;
use Kurivo\Tests\PhoneParse;
use Kurivo\Tests\ServedFixture;
use PHPUnit\Framework\TestCase;

/**
 * A page of another site (another PC's, or a file opened in the phone's URL
 * panel) that posts the webmail form or a lesson form from a visitor's
 * phone: refused, with nothing stored and no name taken. A request that
 * says nothing of where it comes from (an older phone) is served as before.
 */
final class ForgeryHttpTest extends TestCase
{
    use ServedFixture;

    /**
     * Headers of a request; PORT stands for the server's own port.
     *
     * @return array<string, array{list<string>, bool}> headers, refused
     */
    public static function origins(): array
    {
        return [
            'another site' => [['Origin: http://evil.example'], true],
            'a file or sandboxed frame' => [['Origin: null'], true],
            'another PC of the room' => [['Origin: http://127.0.0.2:PORT'], true],
            'another port of the server' => [['Origin: http://127.0.0.1:1'], true],
            'the server without its port' => [['Origin: http://127.0.0.1'], true],
            'an origin with a path' => [['Origin: http://127.0.0.1:PORT/webmail/'], true],
            'cross-site without an origin' => [['Sec-Fetch-Site: cross-site'], true],
            'same site but not the same origin' => [['Sec-Fetch-Site: same-site'], true],
            'an origin of another site wins over same-origin' => [['Origin: http://evil.example', 'Sec-Fetch-Site: same-origin'], true],
            'the page itself' => [['Origin: http://127.0.0.1:PORT'], false],
            'the page itself, host in capitals' => [['Origin: http://LOCALHOST:PORT', 'Host: localhost:PORT'], false],
            'same-origin without an origin' => [['Sec-Fetch-Site: same-origin'], false],
            'the user\'s own reload' => [['Sec-Fetch-Site: none'], false],
            'an older phone: neither header' => [[], false],
        ];
    }

    /** The answer text of a webmail page, as the phone reads it. */
    private static function text(string $html): string
    {
        $dom = new DOMDocument();
        @$dom->loadHTML($html);
        return (new DOMXPath($dom))->query('//body/span[@id="mailtext"]')->item(0)->textContent;
    }

    /** @param list<string> $headers */
    private function headers(array $headers): array
    {
        return array_map(fn (string $h): string => str_replace('PORT', (string) $this->server->port, $h), $headers);
    }

    /** @return array{int, int, int} lessons, phones and mails stored */
    private function stored(): array
    {
        $db = Store::open($this->fx->settings());
        $n = static fn (string $t): int => (int) $db->one("SELECT COUNT(*) AS n FROM $t")['n'];
        return [$n('kurivo_lessons'), $n('kurivo_phones'), $n('kurivo_mails')];
    }

    /**
     * The visitor's name as sender, a mail to a classmate and a sign-up to
     * the spam lesson, posted from the visitor's own PC.
     *
     * @dataProvider origins
     * @param list<string> $headers
     */
    public function testOnlyThePageItselfMayPostTheWebmailForm(array $headers, bool $refused): void
    {
        $this->server->request('webmail/webmail.php', ['from' => 'PC3', 'ack' => ''], '127.0.0.3');
        $before = $this->stored();
        foreach (['PC3', 'spam_Mail'] as $to) {
            $r = $this->server->request('webmail/webmail.php',
                ['from' => 'PC2', 'to' => $to, 'subject' => '件名', 'body' => '本文', 'ack' => ''], '127.0.0.2',
                $this->headers($headers));
            $this->assertSame($refused ? 403 : 200, $r['status'], $r['body']);
        }
        if ($refused) {
            $this->assertStringContainsString('ほかのページから送られたため、受けつけませんでした。', $r['body']);
            $this->assertSame(['names' => [], 'mails' => []], PhoneParse::parse(self::text($r['body'])));
            $this->assertSame($before, $this->stored());
            // The name was not taken: the visitor's phone itself still gets it.
            $own = $this->server->request('webmail/webmail.php', ['from' => 'PC2', 'ack' => ''], '127.0.0.2');
            $this->assertSame(['PC2', 'PC3'], PhoneParse::parse(self::text($own['body']))['names']);
        } else {
            [$lessons, $phones, $mails] = $this->stored();
            $this->assertSame([$before[0], $before[1] + 1, $before[2] + 2], [$lessons, $phones, $mails]);
        }
    }

    /**
     * A lesson page loaded by another site's page as an image or a frame
     * records no step; opened as a page (a link followed) it does.
     */
    public function testALessonPageEmbeddedByAnotherSiteRecordsNothing(): void
    {
        $this->server->request('webmail/webmail.php', ['from' => 'PC2', 'ack' => ''], '127.0.0.2');
        $db = Store::open($this->fx->settings());
        \Kurivo\Teacher\Schema::ensure($db);
        $events = static fn (): array => array_column($db->all('SELECT kind FROM kurivo_events ORDER BY id'), 'kind');
        foreach (['image', 'iframe', 'empty', 'script'] as $dest) {
            foreach (['cross-site', 'same-site'] as $site) {
                $r = $this->server->request('lessons/spam/index.php', null, '127.0.0.2',
                    ["Sec-Fetch-Site: $site", "Sec-Fetch-Dest: $dest"]);
                $this->assertSame(200, $r['status']);
            }
        }
        $this->assertSame([], $events());
        $this->server->request('lessons/spam/index.php', null, '127.0.0.2', ['Sec-Fetch-Site: cross-site', 'Sec-Fetch-Dest: document']);
        $this->server->request('lessons/oneclick/index.php', null, '127.0.0.2');
        $this->assertSame(['spam.offer', 'oneclick.site'], $events());
    }

    /** @return array<string, array{string, array<string, string>}> the lesson pages that record a posted step */
    public static function lessonForms(): array
    {
        return [
            'phishing login sent' => ['lessons/phishing/caught.php', ['id' => 'abc', 'pw' => 'secret']],
            'chain mail answer' => ['lessons/chain/answer.php', ['forward' => '1']],
            'prize claimed' => ['lessons/chain/prize.php', ['claim' => '1']],
            'board posting' => ['lessons/privacy/posted.php', ['real' => '山田', 'school' => '第一中']],
        ];
    }

    /**
     * @dataProvider lessonForms
     * @param array<string, string> $form
     */
    public function testALessonFormPostedByAnotherSiteRecordsNothing(string $page, array $form): void
    {
        $this->server->request('webmail/webmail.php', ['from' => 'PC2', 'ack' => ''], '127.0.0.2');
        $events = function (): int {
            $db = Store::open($this->fx->settings());
            \Kurivo\Teacher\Schema::ensure($db);
            return (int) $db->one('SELECT COUNT(*) AS n FROM kurivo_events')['n'];
        };
        foreach ([['Origin: http://evil.example'], ['Sec-Fetch-Site: cross-site'], ['Origin: null']] as $headers) {
            $r = $this->server->request($page, $form, '127.0.0.2', $headers);
            $this->assertSame(403, $r['status'], $page);
            $this->assertStringContainsString('ほかのページから送られたため', $r['body']);
        }
        $this->assertSame(0, $events());
        // The page's own form, and an older phone's, are recorded as before.
        $own = $this->server->request($page, $form, '127.0.0.2', $this->headers(['Origin: http://127.0.0.1:PORT']));
        $this->assertSame(200, $own['status'], $own['body']);
        $this->assertSame(200, $this->server->request($page, $form, '127.0.0.4')['status']);
        $this->assertSame(2, $events());
    }
}
