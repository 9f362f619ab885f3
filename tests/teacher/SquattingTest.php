<?php
declare(strict_types=1);

namespace Kurivo\Tests\Teacher;

use Kurivo\Answer;
use Kurivo\Settings;
use Kurivo\Store;
use Kurivo\Teacher\Actions;
use Kurivo\Teacher\Classroom;
use Kurivo\Teacher\Recorder;
use Kurivo\Teacher\Refused;
use Kurivo\Teacher\Scenarios;
use Kurivo\Teacher\Schema;
use Kurivo\Tests\Fixture;
use Kurivo\Webmail;
use PHPUnit\Framework\TestCase;

/**
 * A PC that took a classmate's name first (and takes it back the moment it
 * is freed): the class view lists the PCs refused under a taken name, the
 * teacher gives the name to the right one and bars the squatter, whose
 * requests then change nothing.
 */
final class SquattingTest extends TestCase
{
    private const SQUATTER = '10.0.0.66';
    private const RIGHT = '10.0.0.5';
    private Fixture $fixture;
    private Settings $settings;
    private Store $db;
    private Scenarios $scenarios;
    /** @var array<string, string> */
    private array $acks = [];

    protected function setUp(): void
    {
        $this->fixture = new Fixture();
        $this->settings = $this->fixture->settings();
        $this->db = Store::open($this->settings);
        Schema::ensure($this->db);
        $this->scenarios = Scenarios::load(Scenarios::file($this->settings));
    }

    protected function tearDown(): void
    {
        $this->fixture->remove();
    }

    private function poll(string $ip, string $name, int $now, string $to = '', string $subject = ''): Answer
    {
        $a = (new Webmail($this->db, $this->settings, null))->handle(
            ['from' => $name, 'to' => $to, 'subject' => $subject, 'body' => 'b', 'ack' => $this->acks[$ip] ?? ''], $ip, $now);
        $this->acks[$ip] = $a->ack;
        return $a;
    }

    private function act(int $now): Actions
    {
        return new Actions($this->db, $this->settings, $this->scenarios, $now);
    }

    private function state(int $now): array
    {
        return (new Classroom($this->db, $this->settings, $this->scenarios))->state($now);
    }

    /** @return array<string, mixed> every row the webmail and the lesson pages write */
    private function snapshot(): array
    {
        $out = [];
        foreach (['kurivo_lessons', 'kurivo_phones', 'kurivo_mails', 'kurivo_listed', 'kurivo_refused', 'kurivo_spam', 'kurivo_events'] as $t) {
            $out[$t] = $this->db->all("SELECT * FROM $t");
        }
        return $out;
    }

    public function testTheTeacherGivesTheNameToTheRightPcAndBarsTheSquatter(): void
    {
        $this->poll('10.0.0.2', 'PC02', 100);
        $this->poll(self::SQUATTER, 'PC05', 100);
        $this->poll('10.0.0.2', 'PC02', 101, 'PC05', 'for the real PC05');
        $this->assertNotSame([], $this->poll(self::RIGHT, 'PC05', 102)->messages);
        // The teacher frees the name: the squatter polls first and has it again.
        $this->act(103)->releaseName('PC05');
        $this->assertSame([], $this->poll(self::SQUATTER, 'PC05', 103)->messages);
        $this->poll(self::RIGHT, 'PC05', 104);

        $refused = $this->state(105)['refused'];
        $this->assertSame([['name' => 'PC05', 'address' => self::RIGHT, 'holder' => self::SQUATTER]],
            array_map(static fn (array $r): array => array_diff_key($r, ['time' => 1]), $refused));

        $this->assertSame('「PC05」をパソコン ' . self::RIGHT . ' に渡しました。', $this->act(106)->giveName('PC05', self::RIGHT));
        $this->assertSame('パソコン ' . self::SQUATTER . ' をこの授業のあいだ止めました。',
            $this->act(106)->bar(self::SQUATTER));
        $state = $this->state(107);
        $this->assertSame([self::SQUATTER], array_column($state['barred'], 'address'));
        $this->assertSame(['PC02' => '10.0.0.2', 'PC05' => self::RIGHT], array_column($state['phones'], 'address', 'name'));

        // The right PC gets the mail that waited for the name.
        $a = $this->poll(self::RIGHT, 'PC05', 108);
        $this->assertSame([], $a->messages);
        $this->assertSame(['for the real PC05'], array_column($a->mails, 'subject'));

        // Whatever the squatter asks now changes nothing.
        $before = $this->snapshot();
        $asks = [['PC05', ''], ['PC07', ''], ['PC07', 'PC02'], ['PC07', 'spam_Mail'], ['', ''], ['先生', '']];
        foreach ($asks as [$name, $to]) {
            $a = $this->poll(self::SQUATTER, $name, 109, $to, 'spam');
            $this->assertSame(['このパソコンは、先生がこの授業で止めています。先生に知らせてください。'], $a->messages);
            $this->assertSame([], $a->mails);
            $this->assertFalse($a->sent);
        }
        $this->assertFalse(Recorder::record($this->db, self::SQUATTER, 'spam.offer', [], 110));
        $this->assertSame($before, $this->snapshot());

        // Lifted, the PC takes part again like any other.
        $this->act(111)->bar(self::SQUATTER, false);
        $this->assertSame([], $this->poll(self::SQUATTER, 'PC07', 112)->messages);
        $this->assertSame(['PC02', 'PC05', 'PC07'], $this->poll('10.0.0.2', 'PC02', 113)->names);
    }

    public function testBarringFreesTheNamesOfThePc(): void
    {
        $this->poll(self::SQUATTER, 'PC05', 100);
        $this->poll(self::RIGHT, 'PC05', 101);
        $this->assertStringContainsString('名前「PC05」は空きました。', $this->act(102)->bar(self::SQUATTER));
        $this->assertSame([], $this->poll(self::RIGHT, 'PC05', 103)->messages);
        $this->assertSame([], $this->state(104)['refused']);
    }

    /** @return array<string, array{string, string, string}> */
    public static function refusedGifts(): array
    {
        return [
            'a PC that never asked for the name' => ['10.0.0.9', 'PC05', 'は「PC05」を使おうとしていません。'],
            'a barred PC' => [self::RIGHT, 'PC05', 'は止めてあります。'],
            'a PC that holds another name' => ['10.0.0.2', 'PC05', 'は「PC02」を使っています。'],
        ];
    }

    /** @dataProvider refusedGifts */
    public function testANameIsGivenOnlyToAPcThatAskedForIt(string $address, string $name, string $why): void
    {
        $this->poll('10.0.0.2', 'PC02', 100);
        $this->poll(self::SQUATTER, 'PC05', 100);
        $this->poll(self::RIGHT, 'PC05', 101);
        $this->poll('10.0.0.2', 'PC05', 101);
        if ($address === self::RIGHT) {
            $this->act(102)->bar(self::RIGHT);
        }
        $before = $this->snapshot();
        try {
            $this->act(103)->giveName($name, $address);
            $this->fail('given');
        } catch (Refused $e) {
            $this->assertStringContainsString($why, $e->getMessage());
        }
        $this->assertSame($before, $this->snapshot());
    }
}
