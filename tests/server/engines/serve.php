<?php
// Keeps nginx or Apache with PHP-FPM (FpmSite) running for a benchmark:
//   php serve.php nginx|apache SETTINGS [DOCROOT] [FPM-WORKERS] [PORT] [PROXY-ADDRESS]
// prints the loopback port once the site answers (PORT, or a free one), and
// stops it all on SIGTERM or SIGINT. PROXY-ADDRESS: a load balancer in front
// whose X-Forwarded-For names the phone (nginx only).
declare(strict_types=1);

require __DIR__ . '/FpmSite.php';

[, $kind, $settings] = $argv;
$site = new Kurivo\Tests\FpmSite($kind, $settings, (int) ($argv[5] ?? 0), (int) ($argv[4] ?? 8),
    ($argv[3] ?? '') !== '' ? $argv[3] : null, ($argv[6] ?? '') !== '' ? $argv[6] : null);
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
