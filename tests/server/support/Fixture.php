<?php
declare(strict_types=1);

namespace Kurivo\Tests;

/** A scratch folder with its own settings file and database. */
final class Fixture
{
    public readonly string $dir;
    public readonly string $settingsFile;

    /** @param array<string, scalar> $settings */
    public function __construct(array $settings = [], ?array $spamReplies = null)
    {
        $this->dir = sys_get_temp_dir() . '/kurivo-test-' . bin2hex(random_bytes(6));
        mkdir($this->dir, 0700, true);
        $settings += ['dsn' => 'sqlite:' . $this->dir . '/class.sqlite'];
        if ($spamReplies !== null) {
            file_put_contents($this->dir . '/spam.json', json_encode($spamReplies, JSON_UNESCAPED_UNICODE));
            $settings += ['spam_replies' => $this->dir . '/spam.json'];
        }
        $ini = '';
        foreach ($settings as $k => $v) {
            $ini .= $k . ' = ' . (is_bool($v) ? ($v ? 'On' : 'Off') : '"' . $v . '"') . "\n";
        }
        $this->settingsFile = $this->dir . '/settings.ini';
        file_put_contents($this->settingsFile, $ini);
    }

    public function settings(): \Kurivo\Settings
    {
        return \Kurivo\Settings::load($this->settingsFile);
    }

    public function remove(): void
    {
        foreach (glob($this->dir . '/*') ?: [] as $f) {
            unlink($f);
        }
        rmdir($this->dir);
    }
}
