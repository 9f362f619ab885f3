<?php
declare(strict_types=1);

namespace Kurivo;

/** The address of this PC on the class network: the one the other PCs put into url.txt. */
final class LanAddress
{
    public static function find(): ?string
    {
        // gethostbyname() hands back the name itself when it does not resolve.
        $ip = gethostbyname(gethostname());
        if (filter_var($ip, FILTER_VALIDATE_IP) !== false && self::usable($ip)) {
            return $ip;
        }
        // The address a packet towards another network would leave from (a UDP
        // "connect" sends nothing)...
        $s = @stream_socket_client('udp://192.0.2.1:9', $errno, $errstr, 1);
        if ($s !== false) {
            $name = stream_socket_get_name($s, false);
            fclose($s);
            $ip = $name === false ? '' : substr($name, 0, (int) strrpos($name, ':'));
            if ($ip !== '' && self::usable($ip)) {
                return $ip;
            }
        }
        // ...but a computer room's network often has no gateway: then the PC's
        // one address on a network card, if it has just one.
        return function_exists('net_get_interfaces') ? self::sole(@net_get_interfaces() ?: []) : null;
    }

    /**
     * The only IPv4 address other PCs can reach among interfaces as
     * net_get_interfaces() lists them, or null for none or several.
     * @param array<string, array{up?: bool, unicast?: list<array{family?: int, address?: string}>}> $interfaces
     */
    public static function sole(array $interfaces): ?string
    {
        $found = [];
        foreach ($interfaces as $interface) {
            if (!($interface['up'] ?? false)) {
                continue;
            }
            foreach ($interface['unicast'] ?? [] as $a) {
                $ip = $a['address'] ?? '';
                if (($a['family'] ?? 0) === 2 && filter_var($ip, FILTER_VALIDATE_IP, FILTER_FLAG_IPV4) !== false
                    && self::usable($ip)) {
                    $found[$ip] = true;
                }
            }
        }
        return count($found) === 1 ? (string) array_key_first($found) : null;
    }

    private static function usable(string $ip): bool
    {
        return !str_starts_with($ip, '127.') && !str_starts_with($ip, '169.254.') && $ip !== '::1';
    }
}
