<?php
// Stranger: message 1, as the series' mail links to it. The phone takes a
// mail's link up to its first character outside "-" to "~", so the mails
// cannot carry "?m=1&room=..." and link here instead.
declare(strict_types=1);
$message = 1;
require __DIR__ . '/chat.php';
