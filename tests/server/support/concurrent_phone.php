<?php
// One phone of the concurrent delivery tests: polls and sends through the
// webmail logic in its room, as the phone's page does, and loses some answers.
//   php concurrent_phone.php SETTINGS ROOM NAME ADDRESS SEED ROUNDS PEERS BARRIER-DIR
// ROOM '' is the default room. PEERS are the names of the phone's room (every
// room has the same ones); every phone is in the address list before the
// first mail is sent, so no mail goes to a name the server does not know yet.
// Prints, as JSON, the mails it sent (stored by the server), the mails it got
// in the answers it kept, and every address list that was not its room's.
declare(strict_types=1);

require __DIR__ . '/../../../server/lib/bootstrap.php';

[, $settingsFile, $room, $name, $address, $seed, $rounds, $peers, $barrier] = $argv;
mt_srand((int) $seed);
$peers = explode(',', $peers);
$settings = Kurivo\Settings::load($settingsFile);
$webmail = new Kurivo\Webmail(Kurivo\Store::open($settings), $settings, null, Kurivo\Room::fromQuery(['room' => $room]));
$sent = [];
$got = [];
$foreign = [];
$ack = '';
$keep = static function (Kurivo\Answer $a) use (&$got, &$ack): void {
    foreach ($a->mails as $m) {
        $got[] = $m['subject'];
    }
    $ack = $a->ack;
};
$await = static function (string $phase) use ($barrier, $room, $name, $peers): void {
    touch("$barrier/$phase-$room-$name");
    for ($t = 0; count(glob("$barrier/$phase-$room-*")) < count($peers) && $t < 1500; $t++) {
        usleep(20000);
    }
};
$keep($webmail->handle(['from' => $name], $address, time()));
$await('start');
$sorted = $peers;
sort($sorted, SORT_NATURAL);

for ($i = 0; $i < (int) $rounds; $i++) {
    $in = ['from' => $name, 'ack' => $ack];
    if (mt_rand(1, 100) <= 30) {
        $to = $peers[mt_rand(0, count($peers) - 1)];
        $in += ['to' => $to, 'subject' => "$room/$name-$i", 'body' => "from $name to $to"];
    }
    $a = $webmail->handle($in, $address, time());
    if ($a->names !== $sorted) {
        $foreign[] = $a->names;
    }
    if ($a->sent) {
        $sent[] = ['to' => $to, 'subject' => "$room/$name-$i"];
    }
    if (mt_rand(1, 100) > 25) {
        $keep($a);       // else the answer is lost: the page, and its acknowledgement, stay
    }
}
// Wait until every phone has sent all it will, then take what is left.
$await('sent');
for ($t = 0; $t < 100; $t++) {
    $a = $webmail->handle(['from' => $name, 'ack' => $ack], $address, time());
    $keep($a);
    if ($a->mails === []) {
        break;
    }
}
echo json_encode(['sent' => $sent, 'got' => $got, 'foreign' => $foreign], JSON_THROW_ON_ERROR), "\n";
