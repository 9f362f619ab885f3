<?php
declare(strict_types=1);

use Kurivo\LanAddress;
use PHPUnit\Framework\TestCase;

/** The server's address for url.txt when no route names it (a room's network without a gateway). */
final class LanAddressTest extends TestCase
{
    private static function card(bool $up, string ...$addresses): array
    {
        return ['up' => $up, 'unicast' => array_map(
            static fn (string $a): array => ['family' => str_contains($a, ':') ? 10 : 2, 'address' => $a],
            $addresses
        )];
    }

    /** @return array<string, array{array, ?string}> */
    public static function interfaces(): array
    {
        $lo = self::card(true, '127.0.0.1', '::1');
        return [
            'one card beside loopback' => [['lo' => $lo, 'eth0' => self::card(true, '192.168.1.20', 'fe80::1')], '192.168.1.20'],
            'a card that is down does not count' => [['lo' => $lo, 'eth0' => self::card(true, '10.0.0.5'),
                'wlan0' => self::card(false, '172.16.0.9')], '10.0.0.5'],
            'a link-local address is no class network' => [['lo' => $lo, 'eth0' => self::card(true, '169.254.3.4'),
                'eth1' => self::card(true, '192.168.5.2')], '192.168.5.2'],
            'two networks: not guessed' => [['lo' => $lo, 'eth0' => self::card(true, '192.168.1.20'),
                'eth1' => self::card(true, '10.1.2.3')], null],
            'the same address twice is one' => [['eth0' => self::card(true, '192.168.1.20'),
                'br0' => self::card(true, '192.168.1.20')], '192.168.1.20'],
            'loopback and IPv6 only' => [['lo' => $lo, 'eth0' => self::card(true, 'fe80::1', '2001:db8::5')], null],
            'nothing' => [[], null],
        ];
    }

    /** @dataProvider interfaces */
    public function testTheOneReachableAddressIsTaken(array $interfaces, ?string $expected): void
    {
        self::assertSame($expected, LanAddress::sole($interfaces));
    }

    public function testThisMachineGivesNoLoopbackAddress(): void
    {
        // Whatever this machine's network, what is found is an address other PCs can reach, or nothing.
        $found = LanAddress::find();
        self::assertTrue($found === null || (filter_var($found, FILTER_VALIDATE_IP) !== false
            && !str_starts_with($found, '127.')), (string) $found);
    }
}
