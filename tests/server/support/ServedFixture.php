<?php
declare(strict_types=1);

namespace Kurivo\Tests;

/**
 * What the HTTP tests of the class server share: a fixture folder with its
 * settings and database, the server started on it for each test, and
 * links followed as a browser follows them.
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

    /** A link of the page at $from as the browser follows it (relative path and query, no fragment). */
    private static function resolve(string $from, string $link): string
    {
        $link = explode('#', $link)[0];
        [$path, $query] = array_pad(explode('?', $link, 2), 2, null);
        $parts = $path === '' ? explode('/', '/' . explode('?', $from)[0])
            : explode('/', dirname('/' . explode('?', $from)[0]) . '/' . $path);
        $out = [];
        foreach ($parts as $p) {
            if ($p === '..') {
                array_pop($out);
            } elseif ($p !== '' && $p !== '.') {
                $out[] = $p;
            }
        }
        return implode('/', $out) . ($query === null ? '' : '?' . $query);
    }
}
