<?php
declare(strict_types=1);

use Kurivo\Tests\ServedFixture;
use PHPUnit\Framework\TestCase;

/** Floods over HTTP: what the server keeps beside the database does not grow with them. */
final class FloodHttpTest extends TestCase
{
    use ServedFixture;

    /** @return list<string> the files of the data folder (the fixture's, which holds the database) */
    private function files(): array
    {
        $files = array_map('basename', glob($this->fx->dir . '/*') ?: []);
        sort($files);
        return $files;
    }

    public function testTheDataFolderDoesNotGrowWithTheRooms(): void
    {
        $poll = fn (int $i) => $this->server->request("webmail/webmail.php?room=r$i", ['from' => 'PC1', 'ack' => ''],
            '127.0.1.' . $i);
        foreach ([1, 2] as $i) {
            $this->assertSame(200, $poll($i)['status']);
        }
        $few = $this->files();
        foreach (range(3, 30) as $i) {
            $this->assertSame(200, $poll($i)['status']);
        }
        $this->assertSame($few, $this->files());
    }
}
