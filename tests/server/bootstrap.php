<?php
declare(strict_types=1);

require __DIR__ . '/../../server/lib/bootstrap.php';
require __DIR__ . '/support/PhoneParse.php';
require __DIR__ . '/support/TestServer.php';
require __DIR__ . '/support/Fixture.php';
require __DIR__ . '/support/WebmailOnFixture.php';
require __DIR__ . '/support/ServedFixture.php';
require __DIR__ . '/support/OldSchema.php';
