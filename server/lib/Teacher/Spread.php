<?php
declare(strict_types=1);

namespace Kurivo\Teacher;

/**
 * How a chain mail went round the class. Each mail that carries it is an
 * edge from its sender to its recipient, in the order the server took them;
 * a pupil's first receipt hangs the pupil under the one it came from. A
 * reply (Re:) to someone who sent it to the pupil is an answer, not a
 * pass-on; every other pupil's mail that carries it to a pupil or to its
 * fake sender passes it on.
 */
final class Spread
{
    /**
     * @param array{subject: string, lineage: list<string>} $scenario
     * @param list<array{id: int|string, sender: string, recipient: string, subject: string, body: string, created_at: int|string, delivered_at: int|string|null}> $mails
     *        in the order they were sent
     * @param list<string> $phones the pupils' names; any other sender is a starting point (the teacher)
     * @param list<string> $teacher the teacher's names: a pupil's mail to one of them hands the chain in, not on
     * @return array{nodes: list<array{name: string, parent: ?string, depth: int, origin: bool, forwards: int, received: bool}>,
     *               edges: list<array{from: string, to: string, id: int, at: int, first: bool, delivered: ?int}>,
     *               forwarded: list<string>, received: list<string>}
     */
    public static function of(array $scenario, array $mails, array $phones, array $teacher = []): array
    {
        $isTeacher = array_fill_keys($teacher, true);
        $isPhone = array_fill_keys($phones, true);
        $parent = [];      // name => the one it first came from (null: a starting point)
        $order = [];       // names in the order they joined
        $gaveTo = [];      // name => [names that sent it to this one]
        $forwards = [];
        $received = [];
        $edges = [];
        $origin = [];
        $join = static function (string $name, ?string $from) use (&$parent, &$order): void {
            if (!array_key_exists($name, $parent)) {
                $parent[$name] = $from;
                $order[] = $name;
            }
        };
        foreach ($mails as $m) {
            if (!Scenarios::carries($scenario, (string) $m['subject'], (string) $m['body'])) {
                continue;
            }
            $from = (string) $m['sender'];
            $to = (string) $m['recipient'];
            if ($from === $to) {
                continue;
            }
            if (!isset($isPhone[$from])) {
                $origin[$from] = true;
                $join($from, null);
            } else {
                if ((in_array($to, $gaveTo[$from] ?? [], true) || isset($origin[$to])) && Scenarios::isReply((string) $m['subject'])) {
                    continue; // an answer to the one it came from; sent on (Fw:, or typed anew) it is passed on
                }
                if (isset($isTeacher[$to])) {
                    continue; // shown to the teacher
                }
                // A pupil who passes it on without having got it typed it out: a start of its own.
                $join($from, null);
                $forwards[$from] = ($forwards[$from] ?? 0) + 1;
            }
            $first = !array_key_exists($to, $parent);
            $join($to, $from);
            $gaveTo[$to][] = $from;
            if ($m['delivered_at'] !== null) {
                $received[$to] = true;
            }
            $edges[] = ['from' => $from, 'to' => $to, 'id' => (int) $m['id'], 'at' => (int) $m['created_at'], 'first' => $first,
                        'delivered' => $m['delivered_at'] === null ? null : (int) $m['delivered_at']];
        }
        $depth = [];
        $depthOf = static function (string $n) use (&$depthOf, &$depth, $parent): int {
            if (!isset($depth[$n])) {
                $depth[$n] = $parent[$n] === null ? 0 : $depthOf($parent[$n]) + 1;
            }
            return $depth[$n];
        };
        $nodes = [];
        foreach ($order as $n) {
            $nodes[] = [
                'name' => $n,
                'parent' => $parent[$n],
                'depth' => $depthOf($n),
                'origin' => isset($origin[$n]),
                'forwards' => $forwards[$n] ?? 0,
                'received' => isset($received[$n]),
            ];
        }
        return [
            'nodes' => $nodes,
            'edges' => $edges,
            'forwarded' => array_keys($forwards),
            'received' => array_keys($received),
        ];
    }
}
