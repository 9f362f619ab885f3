<?php
declare(strict_types=1);

namespace Kurivo\Tests\Teacher;

use PHPUnit\Framework\TestCase;

/** Who gets into the teacher's page, and what a request without its tokens can do. */
final class AccessTest extends TestCase
{
    private ?ClassServer $class = null;

    protected function tearDown(): void
    {
        $this->class?->stop();
    }

    /** @return array<string, array{array<string, string>}> */
    public static function withoutPassword(): array
    {
        return [
            'nothing set' => [[]],
            'a password typed in instead of its hash' => [['teacher_password_hash' => ClassServer::PASSWORD]],
        ];
    }

    /** @dataProvider withoutPassword */
    public function testWithoutAPasswordThePageOnlySaysHowToSetOne(array $settings): void
    {
        $this->class = new ClassServer($settings, password: false);
        $this->class->poll('PC2', '127.0.0.2', 'PC3', '秘密の件名', '本文');
        $c = $this->class->client();
        $page = $c->request('teacher/index.php');
        // Both ways the password is set: the package's command and the tree's tool.
        self::assertStringContainsString('kurivo-teacher-password', $page['body']);
        self::assertStringContainsString('php tools/teacher-password.php', $page['body']);
        self::assertStringNotContainsString('name="password"', $page['body']);
        self::assertStringNotContainsString('PC2', $page['body']);

        $login = $c->request('teacher/index.php', ['action' => 'login', 'csrf' => 'x', 'password' => ClassServer::PASSWORD]);
        self::assertArrayNotHasKey('kurivo_teacher', $c->cookies);
        self::assertStringNotContainsString('data-csrf', $login['body']);
        foreach (['teacher/api.php', 'teacher/export.php?what=mails', 'teacher/summary.php', 'teacher/seats.php?to=3'] as $path) {
            $r = $c->request($path);
            self::assertNotSame(200, $r['status'], $path);
            self::assertStringNotContainsString('秘密の件名', $r['body'], $path);
        }
    }

    public function testTheSessionCookieIsHttpOnlyStrictAndKeptOnlyAsAHash(): void
    {
        $this->class = new ClassServer();
        $c = $this->class->client();
        $r = $c->logIn(ClassServer::PASSWORD);
        self::assertSame(303, $r['status']);
        $set = implode("\n", array_filter($r['cookies'], static fn (string $h): bool => str_contains($h, 'kurivo_teacher=')));
        self::assertMatchesRegularExpression('/HttpOnly/i', $set);
        self::assertMatchesRegularExpression('/SameSite=Strict/i', $set);
        self::assertMatchesRegularExpression('~path=/teacher/~i', $set);
        $token = $c->cookies['kurivo_teacher'] ?? '';
        self::assertMatchesRegularExpression('/^[0-9a-f]{64}$/', $token);

        $rows = $this->class->store()->all('SELECT token_hash FROM kurivo_teacher_sessions');
        self::assertSame([['token_hash' => hash('sha256', $token)]], $rows);
        self::assertStringNotContainsString($token, $this->class->databaseBytes());

        self::assertSame(200, $c->request('teacher/api.php')['status']);
        // The same cookie from another PC (a pupil's) is no session.
        $other = $this->class->client('127.0.0.9');
        $other->cookies = $c->cookies;
        self::assertSame(403, $other->request('teacher/api.php')['status']);
        // Logging out ends it for good.
        $c->request('teacher/index.php', ['action' => 'logout', 'csrf' => $c->csrf()]);
        $c->cookies['kurivo_teacher'] = $token;
        self::assertSame(403, $c->request('teacher/api.php')['status']);
    }

    public function testWrongPasswordsMakeTheNextTriesWait(): void
    {
        $this->class = new ClassServer();
        $c = $this->class->client('127.0.0.5');
        for ($i = 1; $i <= 3; $i++) {
            $r = $c->logIn('wrong-' . $i);
            self::assertSame(403, $r['status']);
            self::assertStringContainsString('パスワードがちがいます', $r['body']);
        }
        // The right password is not even looked at now.
        $r = $c->logIn(ClassServer::PASSWORD);
        self::assertSame(429, $r['status']);
        self::assertStringContainsString('秒たってから', $r['body']);
        self::assertArrayNotHasKey('kurivo_teacher', $c->cookies);
        // The count lives in the database, so every web node sees it.
        $row = $this->class->store()->one('SELECT failures FROM kurivo_teacher_throttle WHERE address = ?', ['127.0.0.5']);
        self::assertSame(3, (int) $row['failures']);
        // Another PC is not held up by this one's mistakes.
        $teacher = $this->class->client('127.0.0.1');
        self::assertSame(303, $teacher->logIn(ClassServer::PASSWORD)['status']);
    }

    public function testTheWaitGrowsAndEndsWithTheRightPassword(): void
    {
        $f = new \Kurivo\Tests\Fixture(['teacher_password_hash' => password_hash('right-one', PASSWORD_DEFAULT)]);
        try {
            $db = \Kurivo\Store::open($f->settings());
            \Kurivo\Teacher\Schema::ensure($db);
            $at = static fn (int $t): \Kurivo\Teacher\Auth => new \Kurivo\Teacher\Auth($db, $f->settings(), $t, '10.0.0.7');
            $t = 1000;
            foreach ([1, 2] as $n) {
                self::assertSame(['result' => 'wrong', 'wait' => 0], $at($t)->login('nope'), "try $n");
            }
            self::assertSame('wrong', $at($t)->login('nope')['result']);
            $first = $at($t)->wait();
            self::assertGreaterThan(0, $first);
            self::assertSame('wait', $at($t + $first - 1)->login('right-one')['result']);
            self::assertSame('wrong', $at($t + $first)->login('nope')['result']);
            $second = $at($t + $first)->wait();
            self::assertGreaterThan($first, $second);
            self::assertLessThanOrEqual(\Kurivo\Teacher\Auth::MAX_WAIT, $at(0)->delayAfter(100));
            $ok = $at($t + $first + $second)->login('right-one');
            self::assertSame('ok', $ok['result']);
            self::assertSame(0, $at($t + $first + $second)->wait());
            self::assertNull($db->one('SELECT 1 AS x FROM kurivo_teacher_throttle'));
        } finally {
            $f->remove();
        }
    }

    /** @return array<string, array{array<string, string>, ?string}> */
    public static function actionsWithoutToken(): array
    {
        $actions = [
            'send' => ['action' => 'send', 'sender' => '先生', 'to[]' => '*', 'subject' => 'CSRF', 'body' => 'x'],
            'scenario' => ['action' => 'scenario', 'scenario' => 'chain', 'sender' => '', 'to[]' => '*'],
            'new lesson' => ['action' => 'new_lesson'],
            'pause' => ['action' => 'pause', 'on' => '1'],
            'release' => ['action' => 'release', 'name' => 'PC2'],
            'spam' => ['action' => 'spam', 'name' => 'PC2'],
            'withdraw' => ['action' => 'withdraw', 'mail' => '1'],
            'bar' => ['action' => 'bar', 'address' => '127.0.0.3'],
        ];
        $cases = [];
        foreach ($actions as $name => $fields) {
            $cases["$name, no token"] = [$fields, ''];
            $cases["$name, another session's token"] = [$fields, null];
            $cases["$name, the page's token cut short"] = [$fields, 'truncated'];
            $cases["$name, the page's token and more"] = [$fields, 'longer'];
        }
        return $cases;
    }

    /**
     * @dataProvider actionsWithoutToken
     * @param ?string $token '' for none, null for a token of another teacher's session,
     *                       'truncated' / 'longer' for the page's own token less its last character / with one more
     */
    public function testAnActionWithoutItsCsrfTokenChangesNothing(array $fields, ?string $token): void
    {
        $this->class = new ClassServer();
        $this->class->poll('PC3', '127.0.0.3');
        $this->class->poll('PC2', '127.0.0.2', 'PC3', 'まだ', '届いていない');
        $db = $this->class->store();
        $before = $this->snapshot($db);

        $c = $this->class->client();
        $c->logIn(ClassServer::PASSWORD);
        if ($token === null) {
            $other = $this->class->client();
            $other->logIn(ClassServer::PASSWORD);
            $token = $other->csrf();
        } elseif ($token === 'truncated' || $token === 'longer') {
            $own = $c->csrf();
            self::assertSame(64, strlen($own));
            $token = $token === 'truncated' ? substr($own, 0, -1) : $own . '0';
        }
        $fields = array_combine(array_map(static fn ($k) => str_replace('[]', '', $k), array_keys($fields)),
            array_map(static fn ($k, $v) => str_ends_with($k, '[]') ? [$v] : $v, array_keys($fields), $fields));
        $r = $c->act($fields, $token);
        self::assertSame(403, $r['status']);
        self::assertFalse($r['json']['ok']);
        self::assertSame($before, $this->snapshot($db));
        // The same action with the page's own token is taken.
        $ok = $c->act($fields);
        self::assertSame(200, $ok['status'], $ok['body']);
        self::assertNotSame($before, $this->snapshot($db));
    }

    public function testOnlyTheListedAddressesMayLogIn(): void
    {
        $this->class = new ClassServer(['teacher_addresses' => '127.0.0.1, 127.0.0.8']);
        $pupil = $this->class->client('127.0.0.4');
        $r = $pupil->logIn(ClassServer::PASSWORD);
        self::assertSame(403, $r['status']);
        self::assertStringContainsString('このパソコンからは', $r['body']);
        self::assertArrayNotHasKey('kurivo_teacher', $pupil->cookies);
        self::assertSame(303, $this->class->client('127.0.0.8')->logIn(ClassServer::PASSWORD)['status']);
    }

    public function testTheLoginFormNeedsItsOwnToken(): void
    {
        $this->class = new ClassServer();
        $c = $this->class->client();
        $c->request('teacher/index.php');
        $r = $c->request('teacher/index.php', ['action' => 'login', 'csrf' => str_repeat('0', 32), 'password' => ClassServer::PASSWORD]);
        self::assertSame(403, $r['status']);
        self::assertArrayNotHasKey('kurivo_teacher', $c->cookies);
        // Its own token cut short is no token either.
        $own = $c->cookies['kurivo_teacher_login'] ?? '';
        self::assertSame(32, strlen($own));
        foreach ([substr($own, 0, 16), substr($own, 0, -1), substr($own, 0, 1)] as $cut) {
            $r = $c->request('teacher/index.php', ['action' => 'login', 'csrf' => $cut, 'password' => ClassServer::PASSWORD]);
            self::assertSame(403, $r['status'], $cut);
            self::assertArrayNotHasKey('kurivo_teacher', $c->cookies);
        }
    }

    /** @return array<string, mixed> */
    private function snapshot(\Kurivo\Store $db): array
    {
        return [
            'lessons' => $db->all('SELECT id FROM kurivo_lessons ORDER BY id'),
            'phones' => $db->all('SELECT name FROM kurivo_phones ORDER BY name'),
            'mails' => $db->all('SELECT id, sender, recipient FROM kurivo_mails ORDER BY id'),
            'spam' => $db->all('SELECT phone, step FROM kurivo_spam ORDER BY phone, step'),
            'flags' => $db->all('SELECT room, name, value FROM kurivo_teacher_room_flags ORDER BY room, name'),
        ];
    }
}
