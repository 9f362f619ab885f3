<?php
declare(strict_types=1);

namespace Kurivo\Tests;

/**
 * What the HTTP tests of the class server share: a fixture folder with its
 * settings and database, and the server started on it for each test.
 */
trait ServedFixture
{
    private Fixture $fx;
    private TestServer $server;

    protected function setUp(): void
    {
        $this->fx = new Fixture(['timezone' => 'Asia/Tokyo']);
        $this->server = new TestServer($this->fx->settingsFile);
    }

    protected function tearDown(): void
    {
        $this->server->stop();
        $this->fx->remove();
    }
}
