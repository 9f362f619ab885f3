<?php
declare(strict_types=1);

use Kurivo\Room;
use Kurivo\Store;
use Kurivo\Tests\Fixture;
use Kurivo\Tests\PhoneParse;
use Kurivo\Tests\ServedFixture;
use Kurivo\Tests\TestServer;
use PHPUnit\Framework\TestCase;

/**
 * Rooms as the phones reach them: the room stays in every address a page
 * leads to, the webmail's form posts back to the same room, and an address
 * with a malformed room is refused before anything is stored.
 */
final class RoomsHttpTest extends TestCase
{
    use ServedFixture;

    /**
     * A request to the webmail page as the phone makes it: a form post to
     * the address the last page's form names.
     *
     * @return array{action: string, text: string, ack: string}
     */
    private function webmail(string $address, array $form, string $ip): array
    {
        $r = $this->server->request($address, $form + ['ack' => ''], $ip);
        $this->assertSame(200, $r['status'], $r['body']);
        $dom = new DOMDocument();
        $this->assertTrue(@$dom->loadHTML($r['body']));
        $xp = new DOMXPath($dom);
        return [
            'action' => self::resolve($address, $xp->query('(//form)[1]')->item(0)->getAttribute('action')),
            'text' => $xp->query('//body/span[@id="mailtext"]')->item(0)->textContent,
            'ack' => $xp->query('//form//input[@name="ack"]')->item(0)->getAttribute('value'),
        ];
    }

    /** @return array<string, mixed> the query of a link */
    private static function query(string $link): array
    {
        parse_str((string) parse_url('http://h/' . $link, PHP_URL_QUERY), $q);
        return $q;
    }

    /** @return array<string, array{string}> */
    public static function rooms(): array
    {
        return ['a room' => ['2-1'], 'the default room' => ['']];
    }

    /**
     * Every lesson page, and every page its links and forms lead to, keeps
     * the room in each of its links and form actions (the default room adds
     * nothing), and each of them works.
     *
     * @dataProvider rooms
     */
    public function testEveryLinkAndFormOfTheLessonPagesKeepsTheRoom(string $room): void
    {
        $with = Room::fromQuery(['room' => $room]);
        $public = dirname(__DIR__, 2) . '/server/public';
        $queue = [['GET', $with->withQuery('index.php')]];
        foreach (glob($public . '/lessons/*/*.php') as $file) {
            $queue[] = ['GET', $with->withQuery(substr($file, strlen($public) + 1))];
        }
        $seen = [];
        $wrong = [];
        while ($queue !== []) {
            [$method, $page] = array_shift($queue);
            if (isset($seen["$method $page"])) {
                continue;
            }
            $seen["$method $page"] = true;
            $r = $this->server->request($page, $method === 'POST' ? ['forward' => '1', 'id' => 'x', 'pw' => 'y'] : null);
            $this->assertSame(200, $r['status'], "$method $page");
            $dom = new DOMDocument();
            $this->assertTrue(@$dom->loadHTML($r['body']), $page);
            $xp = new DOMXPath($dom);
            $targets = [];
            foreach ($xp->query('//a[@href]') as $a) {
                $targets[] = ['GET', $a->getAttribute('href')];
            }
            foreach ($xp->query('//form') as $f) {
                $targets[] = [strtoupper($f->getAttribute('method') ?: 'GET'), $f->getAttribute('action')];
            }
            foreach ($targets as [$m, $link]) {
                $this->assertDoesNotMatchRegularExpression('~^[a-z]+:|^//~i', $link, "$page links out of the server");
                $target = self::resolve($page, $link);
                if ((self::query($target)['room'] ?? '') !== $room) {
                    $wrong[] = "$page: $link";
                }
                $queue[] = [$m, $target];
            }
        }
        $this->assertSame([], $wrong, 'links that lose the room');
        // The walk reached the pages only a form or a link leads to.
        foreach (['POST lessons/phishing/caught.php', 'POST lessons/chain/answer.php', 'POST lessons/chain/prize.php',
                  'POST lessons/privacy/posted.php', 'GET lessons/spam/send_spam_mail.php'] as $page) {
            [$m, $path] = explode(' ', $page);
            $this->assertArrayHasKey($m . ' ' . $with->withQuery($path), $seen);
        }
    }

    /**
     * Phones of two rooms under the same names, through the form each answer
     * leaves on the page: the form keeps the room (and the acknowledgement),
     * each phone gets its room's mail once and sees its room's list.
     */
    public function testWebmailFormKeepsTheRoomAndEachRoomItsOwnMail(): void
    {
        $pages = [];
        $start = ['2-1' => 'webmail/webmail.php?room=2-1', '2-2' => 'webmail/webmail.php?room=2-2'];
        $ip = ['2-1' => ['PC01' => '127.0.0.11', 'PC02' => '127.0.0.12'],
               '2-2' => ['PC01' => '127.0.0.21', 'PC02' => '127.0.0.22']];
        $request = function (string $room, string $name, array $form = []) use (&$pages, $start, $ip): array {
            $page = $pages[$room][$name] ?? ['action' => $start[$room], 'ack' => ''];
            return $pages[$room][$name] = $this->webmail($page['action'], $form + ['from' => $name, 'ack' => $page['ack']],
                $ip[$room][$name]);
        };
        foreach (['2-1', '2-2'] as $room) {
            $request($room, 'PC01');
            $first = $request($room, 'PC02');
            $this->assertSame("webmail/webmail.php?room=$room", $first['action']);
            $request($room, 'PC01', ['to' => 'PC02', 'subject' => "hello from $room"]);
        }
        foreach (['2-2', '2-1'] as $room) {
            $a = $request($room, 'PC02');
            $this->assertSame(['names' => ['PC01', 'PC02'], 'mails' => ["hello from $room"]],
                ['names' => PhoneParse::parse($a['text'])['names'],
                 'mails' => array_column(PhoneParse::parse($a['text'])['mails'], 'subject')]);
            $this->assertSame("webmail/webmail.php?ack={$a['ack']}&room=$room", $a['action']);
            $after = $request($room, 'PC02');
            $this->assertSame([], PhoneParse::parse($after['text'])['mails'], 'given once');
            $this->assertSame("webmail/webmail.php?room=$room", $after['action']);
        }
        // The default room is a room of its own: it has none of these phones.
        $plain = $this->webmail('webmail/webmail.php', ['from' => 'PC03'], '127.0.0.31');
        $this->assertSame(['PC03'], PhoneParse::parse($plain['text'])['names']);
        $this->assertSame('webmail/webmail.php', $plain['action']);
    }

    /** The spam lesson's replies link to the member page of the phone's own room. */
    public function testSpamRepliesLinkToTheMemberPageOfTheRoom(): void
    {
        $page = 'webmail/webmail.php?room=3-2';
        $this->webmail($page, ['from' => 'PC5', 'to' => 'spam_Mail', 'subject' => '会員登録します', 'body' => 'b'], '127.0.0.5');
        $mails = PhoneParse::parse($this->webmail($page, ['from' => 'PC5'], '127.0.0.5')['text'])['mails'];
        $this->assertSame('spam_Mail', $mails[0]['sender'] ?? null);
        $this->assertSame(1, preg_match('~http://\S+~', $mails[0]['body'], $link));
        $this->assertSame($this->server->url('lessons/spam/member.php?room=3-2'), $link[0]);
        $this->assertSame(200, $this->server->request(substr($link[0], strlen($this->server->url(''))))['status']);
    }

    /**
     * An answer the database cannot make gives back the last address list
     * of the phone's own room, and its form keeps the room and the
     * acknowledgement.
     */
    public function testBusyDatabaseGivesBackTheAddressListOfTheRoom(): void
    {
        if (getenv('KURIVO_TEST_DSN')) {
            $this->markTestSkipped('holds the SQLite file of the fixture');
        }
        $this->server->stop();
        $this->fx->remove();
        $this->fx = new Fixture(['timezone' => 'Asia/Tokyo', 'sqlite_busy_timeout_ms' => 200]);
        $this->server = new TestServer($this->fx->settingsFile);
        $room = 'webmail/webmail.php?room=2-1';
        $this->webmail($room, ['from' => 'PC2'], '127.0.0.2');
        $this->webmail($room, ['from' => 'PC1', 'to' => 'PC2', 'subject' => 'once', 'body' => 'b'], '127.0.0.1');
        $given = $this->webmail($room, ['from' => 'PC2'], '127.0.0.2');
        // The default room's list, longer and made last.
        foreach (['PC1', 'PC2', 'PC3'] as $i => $n) {
            $this->webmail('webmail/webmail.php', ['from' => $n], '127.0.1.' . ($i + 1));
        }

        $lock = new PDO('sqlite:' . $this->fx->dir . '/class.sqlite');
        $lock->exec('BEGIN IMMEDIATE');
        try {
            $r = $this->server->request($given['action'], ['from' => 'PC2', 'ack' => $given['ack']], '127.0.0.2');
        } finally {
            $lock->exec('ROLLBACK');
        }
        $this->assertSame(500, $r['status']);
        $dom = new DOMDocument();
        @$dom->loadHTML($r['body']);
        $xp = new DOMXPath($dom);
        $this->assertSame(['PC1', 'PC2'],
            PhoneParse::parse($xp->query('//body/span[@id="mailtext"]')->item(0)->textContent)['names']);
        $this->assertSame("webmail.php?ack={$given['ack']}&room=2-1", $xp->query('//form')->item(0)->getAttribute('action'));
    }

    /** @return array<string, array{string}> raw queries, as a phone's url.txt or a stray browser could send them */
    public static function malformed(): array
    {
        return [
            'a path' => ['room=../x'],
            'a blank' => ['room=a%20b'],
            '33 characters' => ['room=' . str_repeat('a', 33)],
            'an array' => ['room[]=2-1'],
            'markup' => ['room=%3Cscript%3E'],
            'a NUL byte' => ['room=%00'],
        ];
    }

    /**
     * A malformed room gets 400 and its plain refusal on every kind of page,
     * and nothing is stored: no lesson, name, mail, step nor address list.
     *
     * @dataProvider malformed
     */
    public function testMalformedRoomIsRefusedAndTouchesNothing(string $query): void
    {
        // A class in progress, in a room and in the default room, with the teacher's records begun.
        foreach (['webmail/webmail.php?room=2-1', 'webmail/webmail.php'] as $page) {
            $this->webmail($page, ['from' => 'PC01'], '127.0.0.2');
        }
        $this->assertSame(200, $this->server->request('lessons/spam/index.php?room=2-1', null, '127.0.0.2')['status']);
        $before = $this->stored();

        $requests = [['webmail/webmail.php', ['from' => 'PC09', 'ack' => '']], ['webmail/webmail.php', ['from' => 'PC09',
            'to' => 'PC01', 'subject' => 's', 'body' => 'b', 'ack' => '']], ['index.php', null],
            ['lessons/spam/index.php', null], ['lessons/spam/member.php', null], ['lessons/chain/answer.php', ['forward' => '1']]];
        foreach ($requests as [$path, $form]) {
            $r = $this->server->request("$path?$query", $form, '127.0.0.9');
            $this->assertSame(400, $r['status'], "$path?$query");
            $this->assertStringContainsString(Room::REFUSAL, $r['body']);
            $this->assertStringNotContainsString('#WebMailNameEnd#', $r['body']);
        }
        $this->assertSame($before, $this->stored());
    }

    /** @return array<string, mixed> every table of the server and the kept address lists */
    private function stored(): array
    {
        $db = Store::open($this->fx->settings());
        $tables = match ($db->driver) {
            'pgsql' => $db->run("SELECT tablename FROM pg_tables WHERE schemaname = 'public'")->fetchAll(\PDO::FETCH_COLUMN),
            'mysql' => $db->run('SHOW TABLES')->fetchAll(\PDO::FETCH_COLUMN),
            default => $db->run("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'kurivo%'")
                ->fetchAll(\PDO::FETCH_COLUMN),
        };
        sort($tables);
        $this->assertContains('kurivo_lessons', $tables);
        $out = [];
        foreach ($tables as $t) {
            $rows = array_map('json_encode', $db->all("SELECT * FROM $t"));
            sort($rows);
            $out[$t] = $rows;
        }
        foreach (array_merge(glob($this->fx->dir . '/*.names*') ?: [], glob(sys_get_temp_dir() . '/kurivo-names-'
            . substr(hash('sha256', $this->fx->settings()->dsn()), 0, 16) . '*') ?: []) as $f) {
            $out[basename($f)] = file_get_contents($f);
        }
        return $out;
    }
}
