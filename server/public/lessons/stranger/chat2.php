<?php
// Stranger: message 2, as the series' mail links to it. The phone takes a
// mail's link up to its first character outside "-" to "~", so the mails
// cannot carry "?m=2&room=..." and link here instead.
declare(strict_types=1);
$message = 2;
require __DIR__ . '/chat.php';
