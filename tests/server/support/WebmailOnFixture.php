<?php
declare(strict_types=1);

namespace Kurivo\Tests;

use Kurivo\Store;
use Kurivo\Webmail;

/**
 * What the webmail logic tests share: a fixture folder with its settings and
 * database, the store opened on it, and a Webmail without spam replies.
 */
trait WebmailOnFixture
{
    private Fixture $fx;
    private Store $db;

    protected function tearDown(): void
    {
        $this->fx->remove();
    }

    /** @param array<string, scalar> $settings */
    private function webmail(array $settings = []): Webmail
    {
        $this->fx = new Fixture($settings + ['timezone' => 'Asia/Tokyo']);
        $s = $this->fx->settings();
        $this->db = Store::open($s);
        return new Webmail($this->db, $s, null);
    }
}
