<?php
// One phone of the concurrent delivery test: polls and sends through the
// webmail logic as the phone's page does, and loses some answers on the way.
//   php delivery_phone.php SETTINGS NAME ADDRESS SEED ROUNDS PEERS BARRIER-DIR
// Prints, as JSON, the mails it sent (stored by the server) and the mails it
// got in the answers it kept.
declare(strict_types=1);

require __DIR__ . '/../../../server/lib/bootstrap.php';

[, $settingsFile, $name, $address, $seed, $rounds, $peers, $barrier] = $argv;
mt_srand((int) $seed);
$peers = explode(',', $peers);
$settings = Kurivo\Settings::load($settingsFile);
$webmail = new Kurivo\Webmail(Kurivo\Store::open($settings), $settings, null);
$sent = [];
$got = [];
$ack = '';   // the acknowledgement on the page the phone shows
$keep = static function (Kurivo\Answer $a) use (&$got, &$ack): void {
    foreach ($a->mails as $m) {
        $got[] = $m['subject'];
    }
    $ack = $a->ack;
};

// Every phone is in the address list before the first mail is sent, so no
// mail goes to a name the server does not know yet.
$await = static function (string $phase) use ($barrier, $name, $peers): void {
    touch("$barrier/$phase-$name");
    for ($t = 0; count(glob("$barrier/$phase-*")) < count($peers) && $t < 1200; $t++) {
        usleep(20000);
    }
};
$keep($webmail->handle(['from' => $name], $address, time()));
$await('start');

for ($i = 0; $i < (int) $rounds; $i++) {
    $in = ['from' => $name, 'ack' => $ack];
    if (mt_rand(1, 100) <= 30) {
        $to = $peers[mt_rand(0, count($peers) - 1)];
        $in += ['to' => $to, 'subject' => "$name-$i", 'body' => "from $name to $to"];
    }
    $a = $webmail->handle($in, $address, time());
    if ($a->sent) {
        $sent[] = ['to' => $to, 'subject' => "$name-$i"];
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
echo json_encode(['sent' => $sent, 'got' => $got], JSON_THROW_ON_ERROR), "\n";
