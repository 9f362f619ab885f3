<?php
// Loads the server's own classes. Every page of public/ requires this file.
declare(strict_types=1);

spl_autoload_register(static function (string $class): void {
    $prefix = 'Kurivo\\';
    if (str_starts_with($class, $prefix)) {
        $file = __DIR__ . '/' . str_replace('\\', '/', substr($class, strlen($prefix))) . '.php';
        if (is_file($file)) {
            require $file;
        }
    }
});
