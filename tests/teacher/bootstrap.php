<?php
declare(strict_types=1);

require __DIR__ . '/../server/bootstrap.php';
require __DIR__ . '/support/ClassServer.php';
