<?php
// Stranger: message 3, as the series' mail links to it. The phone takes a
// mail's link up to its first character outside "-" to "~", so the mails
// cannot carry "?m=3&room=..." and link here instead.
declare(strict_types=1);
$message = 3;
require __DIR__ . '/chat.php';
