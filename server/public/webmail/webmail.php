<?php
// The phones' webmail page: every request is a poll, and a send when it names a recipient.
declare(strict_types=1);

require dirname(__DIR__, 2) . '/lib/bootstrap.php';

Kurivo\WebmailPage::serve();
