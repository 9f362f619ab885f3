<?php
// Keeps nginx or Apache with PHP-FPM (FpmSite) running for a benchmark:
//   php serve.php nginx|apache SETTINGS [DOCROOT] [FPM-WORKERS]
// prints the loopback port once the site answers, and stops it all on
// SIGTERM or SIGINT.
declare(strict_types=1);

require __DIR__ . '/FpmSite.php';

[, $kind, $settings] = $argv;
$site = new Kurivo\Tests\FpmSite($kind, $settings, 0, (int) ($argv[4] ?? 8), ($argv[3] ?? '') !== '' ? $argv[3] : null);
$stop = false;
pcntl_async_signals(true);
foreach ([SIGTERM, SIGINT] as $sig) {
    pcntl_signal($sig, static function () use (&$stop): void { $stop = true; });
}
echo $site->port, "\n";
while (!$stop) {
    usleep(100000);
}
$site->stop();
