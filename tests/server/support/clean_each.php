<?php
// Prints what the class server stores for each character of Unicode, one
// line each, in code point order (surrogates and the two line-end
// characters left out), for the browser-engine test to set against the
// phone's own code page round trip.
declare(strict_types=1);

require __DIR__ . '/../../../server/lib/bootstrap.php';

$out = '';
for ($cp = 0; $cp <= 0x10FFFF; $cp++) {
    if (($cp >= 0xD800 && $cp <= 0xDFFF) || $cp === 0x0A || $cp === 0x0D) {
        continue;
    }
    $out .= mb_chr($cp, 'UTF-8') . "\n";
}
// One text through the server's cleaning: the line feeds stay, so each
// character's result stands on its own line.
echo Kurivo\MailText::clean($out);
