<?php
// The class server's round trip for the code page agreement test: one UTF-8
// text (hex, "-" for empty) per line in, its CodePage::roundTrip (hex) out.
declare(strict_types=1);

require __DIR__ . '/../../server/lib/CodePage.php';

while (($line = fgets(STDIN)) !== false) {
    $line = rtrim($line, "\n");
    $text = $line === '-' ? '' : (string) hex2bin($line);
    $back = \Kurivo\CodePage::roundTrip($text);
    echo $back === '' ? '-' : bin2hex($back), "\n";
}
